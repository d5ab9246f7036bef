#pragma once
// The services behind the six application commands and their dispatcher, made from the
// application's services once it is built: in the setup step. The notification service is the
// application's, shared with the Notification facility.
#include "../application.hpp"
#include "dispatcher.hpp"
#include "launch_at_login.hpp"
#include "notifications.hpp"
#include "token_vault.hpp"

namespace orvalia {

class NativeCommands {
 public:
  // Also listens to the page event "laravel:notify" from any window. Lives as long as the
  // application.
  explicit NativeCommands(Application& app);
  NativeCommands(const NativeCommands&) = delete;
  NativeCommands& operator=(const NativeCommands&) = delete;

  // Main thread. Answers the call exactly once before returning.
  void dispatch(const PageCall& call) { m_dispatcher.dispatch(call); }

 private:
  TokenVault m_vault;
  const Notifications& m_notifications;
  LaunchAtLogin m_launch_at_login;
  CommandDispatcher m_dispatcher;
};

}  // namespace orvalia
