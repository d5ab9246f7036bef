#pragma once
// The application shell of the Windows port: the message loop on the main thread, the window, the
// tray icon and the one way for workers to reach the main thread.
#include <memory>

#include "main_thread_queue.hpp"
#include "platform.hpp"
#include "win32_window.hpp"

namespace orvalia::windows_port {

class Win32Shell final : public Shell {
 public:
  explicit Win32Shell(WebContent content = WebContent::web_view) : m_content(content) {}

  Status start_event_loop() override;
  Result<std::unique_ptr<TrayIcon>> create_tray(const TrayDefinition& definition,
                                                std::span<const std::uint8_t> icon_rgba,
                                                std::function<void(const TrayEvent&)> on_event) override;
  Result<std::unique_ptr<NativeWindow>> create_window(const WebViewOptions& options, WindowObserver& observer) override;
  void post_to_main(std::function<void()> task) override;
  [[noreturn]] void run_event_loop() override;

 private:
  WebContent m_content;
  std::unique_ptr<MainThreadQueue> m_queue;  // made by start_event_loop, on the main thread
};

}  // namespace orvalia::windows_port
