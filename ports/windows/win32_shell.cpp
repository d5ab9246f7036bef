#include "win32_shell.hpp"

#include "tray_icon.hpp"

namespace orvalia::windows_port {

// Per-monitor DPI awareness (version 2) comes with the executable's manifest; set here as well for
// programs built without it. A process whose awareness is already set keeps it.
Status Win32Shell::start_event_loop() {
  SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
  auto queue = MainThreadQueue::create();
  if (!queue) return queue.error();
  m_queue = std::move(queue).value();
  return Status::success();
}

Result<std::unique_ptr<TrayIcon>> Win32Shell::create_tray(const TrayDefinition& definition,
                                                          std::span<const std::uint8_t> icon_rgba,
                                                          std::function<void(const TrayEvent&)> on_event) {
  auto tray = Win32TrayIcon::create(definition, icon_rgba, std::move(on_event));
  if (!tray) return tray.error();
  return std::unique_ptr<TrayIcon>(std::move(tray).value());
}

Result<std::unique_ptr<NativeWindow>> Win32Shell::create_window(const WebViewOptions& options,
                                                                WindowObserver& observer) {
  auto window = Win32Window::create(options, observer, m_content);
  if (!window) return window.error();
  return std::unique_ptr<NativeWindow>(std::move(window).value());
}

// Tasks posted before the loop exists would have no thread to run them: the core posts only after
// start_event_loop.
void Win32Shell::post_to_main(std::function<void()> task) { m_queue->post(std::move(task)); }

void Win32Shell::run_event_loop() {
  MSG message{};
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  ExitProcess(0);  // not reached: nothing quits the loop, "Salir" ends the process directly
}

}  // namespace orvalia::windows_port
