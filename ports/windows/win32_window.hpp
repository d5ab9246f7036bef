#pragma once
// A frameless top-level window hosting the web view: no native frame or title bar, the resize band
// of window_frame.hpp, per-monitor DPI, and the window requests and events of the core. Main
// thread only.
#include <windows.h>

#include <memory>

#include "platform.hpp"
#include "webview2/webview_host.hpp"

namespace orvalia::windows_port {

inline constexpr wchar_t main_window_class[] = L"OrvaliaWindow";

// What fills the client area. `none` leaves it empty: for tests of the window and the tray alone,
// where no web engine is installed.
enum class WebContent { web_view, none };

class Win32Window final : public NativeWindow {
 public:
  static Result<std::unique_ptr<Win32Window>> create(const WebViewOptions& options, WindowObserver& observer,
                                                     WebContent content);
  ~Win32Window() override;
  Win32Window(const Win32Window&) = delete;
  Win32Window& operator=(const Win32Window&) = delete;

  std::string url() const override;
  Status show() override;
  Status hide() override;
  Status unminimize() override;
  Status minimize() override;
  Status focus() override;
  Status maximize() override;
  Status unmaximize() override;
  Status start_dragging() override;
  Status close() override;
  WindowFacts facts() const override;
  Monitors monitors() const override;
  void evaluate_script(const std::string& script) override;
  void ask(const MessageBoxOptions& options, std::function<void(bool)> on_answer) override;

  LRESULT handle_message(HWND window, UINT message, WPARAM w, LPARAM l);

 private:
  Win32Window(const WindowConfig& config, WindowObserver& observer) : m_config(config), m_observer(observer) {}
  Status open_web_view(const WebViewOptions& options);
  void emit(WindowEventKind kind);
  void fit_web_view();
  LRESULT edge_under(POINT screen) const;
  void on_left_mouse_down();
  void on_mouse_move();
  void on_size_or_move();

  const WindowConfig& m_config;
  WindowObserver& m_observer;
  HWND m_window = nullptr;
  HICON m_icon = nullptr;
  std::unique_ptr<windows::WebViewHost> m_view;
  Theme m_theme = Theme::light;
  RECT m_reported{};  // the rectangle last reported in moved and resized events
};

}  // namespace orvalia::windows_port
