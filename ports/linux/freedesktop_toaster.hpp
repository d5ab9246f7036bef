#pragma once
// Toasts on the Linux port: the desktop's notification service (org.freedesktop.Notifications on
// the session bus), given the toast's identity as the application name, its title and body, no
// icon, no actions and the hint that suppresses sound.
//
// Nothing here waits for the service, so a server that hangs never holds a worker of the pool:
// the calls are asynchronous and their answers are taken on the thread that iterates GLib's
// default main context (the main thread). The service is asked once per connection whether it
// reads markup in bodies; toasts that come before its answer wait for it. The connection is the
// toaster's own (losing the bus does not end the process) and is made again once it has closed.
#include <memory>
#include <mutex>

#include "platform.hpp"

namespace orvalia::linux_port {

class FreedesktopToaster final : public Toaster {
 public:
  unsigned windows_major_version() const override { return 10; }
  void show(const Toast& toast) override;

 private:
  class Channel;

  std::mutex m_lock;  // guards m_channel
  std::shared_ptr<Channel> m_channel;
};

}  // namespace orvalia::linux_port
