#pragma once
// Toasts on Windows: the core's toast document handed to the Windows Runtime's toast notifier
// under the toast's identity. Nothing is reported: a system without the notification runtime, an
// identity it does not know, or a document it refuses, all end in no toast.
#include "platform.hpp"

namespace orvalia::windows_port {

class ToastNotifier final : public Toaster {
 public:
  // RtlGetVersion's, which no compatibility setting of the executable changes; 0 if it fails.
  unsigned windows_major_version() const override;
  void show(const Toast& toast) override;
};

}  // namespace orvalia::windows_port
