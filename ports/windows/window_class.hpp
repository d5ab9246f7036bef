#pragma once
// One window procedure for every window the port owns: the object behind a window is handed over
// in CreateWindowExW's last argument, kept in the window's user data, and asked for each message.
#include <windows.h>

namespace orvalia::windows_port {

// Registers the class once per process; T has `LRESULT handle_message(HWND, UINT, WPARAM, LPARAM)`.
// Messages before WM_NCCREATE and after WM_NCDESTROY take the default handling.
template <class T>
bool register_window_class(const wchar_t* name, HBRUSH background = nullptr, UINT style = 0) {
  WNDCLASSEXW existing{};
  existing.cbSize = sizeof(existing);
  if (GetClassInfoExW(GetModuleHandleW(nullptr), name, &existing)) return true;
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof(window_class);
  window_class.style = style;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.lpszClassName = name;
  window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  window_class.hbrBackground = background;
  window_class.lpfnWndProc = [](HWND window, UINT message, WPARAM w, LPARAM l) -> LRESULT {
    if (message == WM_NCCREATE) {
      const auto* create = reinterpret_cast<const CREATESTRUCTW*>(l);
      SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<T*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (message == WM_NCDESTROY) SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    return self ? self->handle_message(window, message, w, l) : DefWindowProcW(window, message, w, l);
  };
  return RegisterClassExW(&window_class) != 0;
}

}  // namespace orvalia::windows_port
