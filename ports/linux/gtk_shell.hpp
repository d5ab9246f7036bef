#pragma once
// The application shell of the Linux port: the GTK event loop on the main thread, windows, the
// tray icon and the one way for workers to reach the main thread.
#include "main_thread_tasks.hpp"
#include "platform.hpp"

namespace orvalia::linux_port {

class GtkShell final : public Shell {
 public:
  Status start_event_loop() override;
  Result<std::unique_ptr<TrayIcon>> create_tray(const TrayDefinition& definition,
                                                std::span<const std::uint8_t> icon_rgba,
                                                std::function<void(const TrayEvent&)> on_event) override;
  Result<std::unique_ptr<NativeWindow>> create_window(const WebViewOptions& options, WindowObserver& observer) override;
  void post_to_main(std::function<void()> task) override;
  [[noreturn]] void run_event_loop() override;

 private:
  MainThreadTasks m_tasks;
};

}  // namespace orvalia::linux_port
