#pragma once
// The command dispatcher: the one door from the page to native code, with the fixed table of
// the six application commands. It holds no state of its own.
#include "../bridge/page_call.hpp"
#include "launch_at_login.hpp"
#include "notifications.hpp"
#include "token_vault.hpp"

namespace orvalia {

class CommandDispatcher {
 public:
  // The services outlive the dispatcher.
  CommandDispatcher(TokenVault& vault, const Notifications& notifications, LaunchAtLogin& launch_at_login);

  // Main thread. Answers the call exactly once before returning; a command whose arguments do
  // not bind never reaches its body.
  void dispatch(const PageCall& call);

 private:
  struct Command;
  static const Command* find(std::string_view name);

  TokenVault& m_vault;
  const Notifications& m_notifications;
  LaunchAtLogin& m_launch_at_login;
};

}  // namespace orvalia
