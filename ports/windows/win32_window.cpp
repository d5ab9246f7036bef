#include "win32_window.hpp"

#include <windowsx.h>

#include "icon_image.hpp"
#include "message_box.hpp"
#include "monitor_list.hpp"
#include "system_theme.hpp"
#include "wide_text.hpp"
#include "window_class.hpp"
#include "window_frame.hpp"

namespace orvalia::windows_port {

namespace {

Error failure(const char* what) { return Error{std::string(what) + " (error " + std::to_string(GetLastError()) + ")"}; }

PhysicalSize size_of(const RECT& r) {
  return {static_cast<std::uint32_t>(r.right - r.left), static_cast<std::uint32_t>(r.bottom - r.top)};
}

// Which of the mouse buttons Windows treats as the primary one is the user's setting.
bool primary_button_down() {
  const int button = GetSystemMetrics(SM_SWAPBUTTON) ? VK_RBUTTON : VK_LBUTTON;
  return (GetAsyncKeyState(button) & 0x8000) != 0;
}

// A caption and a system menu, as a normal window has, so that the taskbar, snapping, the
// minimize and maximize animations and Alt+F4 behave as usual; the non-client area that would
// draw them is reduced to nothing (WM_NCCALCSIZE).
DWORD style_of(const WindowConfig& config) {
  DWORD style = WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_CLIPCHILDREN;
  if (config.maximizable) style |= WS_MAXIMIZEBOX;
  if (config.minimizable) style |= WS_MINIMIZEBOX;
  return style;
}

DWORD extended_style_of(const WindowConfig& config) {
  DWORD style = config.skip_taskbar ? WS_EX_TOOLWINDOW : WS_EX_APPWINDOW;
  if (config.always_on_top) style |= WS_EX_TOPMOST;
  return style;
}

}  // namespace

Result<std::unique_ptr<Win32Window>> Win32Window::create(const WebViewOptions& options, WindowObserver& observer,
                                                         WebContent content) {
  const WindowConfig& config = *options.window;
  std::unique_ptr<Win32Window> self(new Win32Window(config, observer));
  if (!register_window_class<Win32Window>(main_window_class, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)))) {
    return failure("cannot register the window class");
  }
  const std::wstring title = to_wide(config.title).value_or(L"");
  // Created hidden at the position Windows chooses, then sized in the pixels of the monitor it
  // landed on: the configured size is in logical pixels.
  self->m_window = CreateWindowExW(extended_style_of(config), main_window_class, title.c_str(), style_of(config),
                                   CW_USEDEFAULT, CW_USEDEFAULT, config.width, config.height, nullptr, nullptr,
                                   GetModuleHandleW(nullptr), self.get());
  if (!self->m_window) return failure("cannot create the window");
  const UINT dpi = GetDpiForWindow(self->m_window);
  SetWindowPos(self->m_window, nullptr, 0, 0, MulDiv(config.width, dpi, USER_DEFAULT_SCREEN_DPI),
               MulDiv(config.height, dpi, USER_DEFAULT_SCREEN_DPI),
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);

  if ((self->m_icon = icon_from_rgba(options.icon_rgba))) {
    SendMessageW(self->m_window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(self->m_icon));
    SendMessageW(self->m_window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(self->m_icon));
  }
  self->m_theme = system_theme();
  GetWindowRect(self->m_window, &self->m_reported);

  // Nothing is shown before the web view exists: a start without a web engine leaves no window.
  if (content == WebContent::web_view) {
    if (Status opened = self->open_web_view(options); !opened) return opened.error();
  }
  if (config.visible) {
    ShowWindow(self->m_window, config.maximized ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL);
    if (config.focus) (void)self->focus();
  } else if (config.maximized) {
    WINDOWPLACEMENT placement{};
    placement.length = sizeof(placement);
    GetWindowPlacement(self->m_window, &placement);
    placement.flags |= WPF_RESTORETOMAXIMIZED;
    placement.showCmd = SW_HIDE;
    SetWindowPlacement(self->m_window, &placement);
  }
  return self;
}

Status Win32Window::open_web_view(const WebViewOptions& options) {
  windows::WebViewHostCallbacks callbacks;
  callbacks.on_message = [this](std::string_view text, std::string_view) { m_observer.on_page_message(text); };
  callbacks.on_left_mouse_down = [this] { on_left_mouse_down(); };
  callbacks.on_mouse_move = [this] { on_mouse_move(); };
  auto view = windows::WebViewHost::create(m_window, options, std::move(callbacks));
  if (!view) return view.error();
  m_view = std::move(view).value();
  fit_web_view();
  return Status::success();
}

// Nothing reaches the core once the window is being taken down.
Win32Window::~Win32Window() {
  if (m_window) SetWindowLongPtrW(m_window, GWLP_USERDATA, 0);
  m_view.reset();
  if (m_window) DestroyWindow(m_window);
  if (m_icon) DestroyIcon(m_icon);
}

std::string Win32Window::url() const { return m_view ? m_view->url() : std::string(); }

void Win32Window::emit(WindowEventKind kind) {
  WindowEvent event;
  event.kind = kind;
  m_observer.on_window_event(event);
}

void Win32Window::fit_web_view() {
  if (!m_view) return;
  RECT client{};
  GetClientRect(m_window, &client);
  m_view->set_bounds(client);
}

// ---- Window requests: carried out before they return ---------------------------------------------

// A hidden window keeps its placement: shown again, it has the position, size and maximized or
// minimized state it had.
Status Win32Window::show() {
  if (!IsWindowVisible(m_window)) ShowWindow(m_window, SW_SHOW);
  if (!IsIconic(m_window)) SetForegroundWindow(m_window);
  return Status::success();
}

Status Win32Window::hide() {
  ShowWindow(m_window, SW_HIDE);
  return Status::success();
}

Status Win32Window::unminimize() {
  if (IsIconic(m_window)) ShowWindow(m_window, SW_RESTORE);
  return Status::success();
}

Status Win32Window::minimize() {
  ShowWindow(m_window, SW_MINIMIZE);
  return Status::success();
}

// Windows lets a process take the foreground only in some situations (it received the last input,
// among others). A press and release of Alt counts as input to this process, so the second
// request is granted where the first was refused.
Status Win32Window::focus() {
  if (!IsWindowVisible(m_window) || IsIconic(m_window) || GetForegroundWindow() == m_window) {
    return Status::success();
  }
  if (!SetForegroundWindow(m_window)) {
    INPUT alt[2]{};
    alt[0].type = alt[1].type = INPUT_KEYBOARD;
    alt[0].ki.wVk = alt[1].ki.wVk = VK_MENU;
    alt[1].ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(2, alt, sizeof(INPUT));
    SetForegroundWindow(m_window);
  }
  return Status::success();
}

Status Win32Window::maximize() {
  ShowWindow(m_window, SW_MAXIMIZE);
  return Status::success();
}

Status Win32Window::unmaximize() {
  if (IsZoomed(m_window)) ShowWindow(m_window, SW_RESTORE);
  return Status::success();
}

// Hands the pressed button to the system's move loop, as a press on a title bar would. A press
// already released (a click) has nothing to drag.
Status Win32Window::start_dragging() {
  if (!primary_button_down()) return Status::success();
  POINT cursor{};
  GetCursorPos(&cursor);
  ReleaseCapture();
  PostMessageW(m_window, WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(cursor.x, cursor.y));
  return Status::success();
}

// The same message as the system's close command, so that the observer decides.
Status Win32Window::close() {
  if (!PostMessageW(m_window, WM_CLOSE, 0, 0)) return failure("cannot ask the window to close");
  return Status::success();
}

WindowFacts Win32Window::facts() const {
  WindowFacts facts;
  RECT window{}, client{};
  GetWindowRect(m_window, &window);
  GetClientRect(m_window, &client);
  POINT origin{0, 0};
  ClientToScreen(m_window, &origin);
  facts.outer_position = {window.left, window.top};
  facts.outer_size = size_of(window);
  facts.inner_position = {origin.x, origin.y};
  facts.inner_size = size_of(client);
  facts.scale_factor = scale_of(GetDpiForWindow(m_window));
  facts.minimized = IsIconic(m_window);
  facts.maximized = IsZoomed(m_window);
  facts.focused = GetForegroundWindow() == m_window;
  facts.decorated = m_config.decorations;
  facts.resizable = m_config.resizable;
  facts.maximizable = m_config.maximizable;
  facts.minimizable = m_config.minimizable;
  facts.closable = m_config.closable;
  facts.visible = IsWindowVisible(m_window);
  wchar_t title[512]{};
  GetWindowTextW(m_window, title, static_cast<int>(std::size(title)));
  facts.title = from_wide_replacing(title);
  facts.theme = m_theme;
  return facts;
}

Monitors Win32Window::monitors() const { return list_monitors(m_window); }

void Win32Window::evaluate_script(const std::string& script) {
  if (m_view) m_view->evaluate_script(script);
}

void Win32Window::ask(const MessageBoxOptions& options, std::function<void(bool)> on_answer) {
  const bool first = ask_yes_no(m_window, options);
  if (on_answer) on_answer(first);
}

// ---- The resize band: hit testing here, and the web view layer's mouse strings over the page ------

LRESULT Win32Window::edge_under(POINT screen) const {
  if (!m_config.resizable || IsZoomed(m_window)) return HTCLIENT;
  RECT window{};
  GetWindowRect(m_window, &window);
  return resize_edge_at(screen, window, resize_band(GetDpiForWindow(m_window)));
}

// The web view covers the client area and takes the mouse, so the window's own hit testing never
// sees the band: the page reports presses and moves, and the window starts the resize itself.
void Win32Window::on_left_mouse_down() {
  POINT cursor{};
  GetCursorPos(&cursor);
  const LRESULT edge = edge_under(cursor);
  if (edge == HTCLIENT) return;
  ReleaseCapture();
  PostMessageW(m_window, WM_NCLBUTTONDOWN, static_cast<WPARAM>(edge), MAKELPARAM(cursor.x, cursor.y));
}

void Win32Window::on_mouse_move() {
  POINT cursor{};
  GetCursorPos(&cursor);
  if (HCURSOR cursor_image = resize_cursor(edge_under(cursor))) SetCursor(cursor_image);
}

// ---- Window events, after the window's own handling ---------------------------------------------

void Win32Window::on_size_or_move() {
  if (IsIconic(m_window)) return;  // a minimized window is parked off screen; nothing moved
  RECT now{};
  GetWindowRect(m_window, &now);
  const RECT before = std::exchange(m_reported, now);
  if (now.right - now.left != before.right - before.left || now.bottom - now.top != before.bottom - before.top) {
    WindowEvent event;
    event.kind = WindowEventKind::resized;
    event.width = now.right - now.left;
    event.height = now.bottom - now.top;
    m_observer.on_window_event(event);
  }
  if (now.left != before.left || now.top != before.top) {
    WindowEvent event;
    event.kind = WindowEventKind::moved;
    event.x = now.left;
    event.y = now.top;
    m_observer.on_window_event(event);
  }
}

LRESULT Win32Window::handle_message(HWND window, UINT message, WPARAM w, LPARAM l) {
  switch (message) {
    case WM_NCCALCSIZE:  // the client area is the whole window: no frame, no title bar
      if (w && IsZoomed(window)) fit_maximized_client(reinterpret_cast<NCCALCSIZE_PARAMS*>(l)->rgrc[0]);
      return 0;
    case WM_NCHITTEST:
      return edge_under(POINT{GET_X_LPARAM(l), GET_Y_LPARAM(l)});
    case WM_SIZE:
      if (m_view) {
        m_view->set_visible(w != SIZE_MINIMIZED && IsWindowVisible(window));
        fit_web_view();
      }
      on_size_or_move();
      return 0;
    case WM_MOVE:
      if (m_view) m_view->notify_parent_moved();
      on_size_or_move();
      return 0;
    case WM_SHOWWINDOW:
      if (m_view) m_view->set_visible(w && !IsIconic(window));
      break;
    case WM_ACTIVATE:  // the keyboard focus goes into the page; without one, where Windows puts it
      emit(LOWORD(w) == WA_INACTIVE ? WindowEventKind::blurred : WindowEventKind::focused);
      if (LOWORD(w) == WA_INACTIVE || !m_view || IsIconic(window)) break;
      m_view->focus();
      return 0;
    case WM_DPICHANGED: {
      const RECT& suggested = *reinterpret_cast<const RECT*>(l);
      SetWindowPos(window, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
                   suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
      WindowEvent event;
      event.kind = WindowEventKind::scale_changed;
      event.scale_factor = scale_of(LOWORD(w));
      event.width = suggested.right - suggested.left;
      event.height = suggested.bottom - suggested.top;
      m_observer.on_window_event(event);
      return 0;
    }
    case WM_SETTINGCHANGE:
      if (l && lstrcmpW(reinterpret_cast<const wchar_t*>(l), L"ImmersiveColorSet") == 0) {
        const Theme theme = system_theme();
        if (theme != m_theme) {
          m_theme = theme;
          WindowEvent event;
          event.kind = WindowEventKind::theme_changed;
          event.theme = theme;
          m_observer.on_window_event(event);
        }
      }
      break;
    case WM_CLOSE: {
      WindowEvent event;
      event.kind = WindowEventKind::close_requested;
      m_observer.on_window_event(event);
      if (!event.vetoed()) DestroyWindow(window);
      return 0;
    }
    case WM_DESTROY:
      emit(WindowEventKind::destroyed);
      return 0;
    case WM_NCDESTROY:
      m_window = nullptr;
      break;
    default:
      break;
  }
  return DefWindowProcW(window, message, w, l);
}

}  // namespace orvalia::windows_port
