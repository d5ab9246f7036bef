#pragma once
// Toasts on the Linux port: the desktop's notification service (org.freedesktop.Notifications on
// the session bus), given the toast's identity as the application name, its title and body, no
// icon, no actions and the hint that suppresses sound.
#include "platform.hpp"

namespace orvalia::linux_port {

class FreedesktopToaster final : public Toaster {
 public:
  unsigned windows_major_version() const override { return 10; }
  void show(const Toast& toast) override;
};

}  // namespace orvalia::linux_port
