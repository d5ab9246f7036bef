#include "tray_icon.hpp"

#include <shellapi.h>

#include "icon_image.hpp"
#include "wide_text.hpp"
#include "window_class.hpp"

namespace orvalia::windows_port {

namespace {

constexpr UINT icon_id = 1;

Error failure(const char* what) { return Error{std::string(what) + " (error " + std::to_string(GetLastError()) + ")"}; }

}  // namespace

Result<std::unique_ptr<Win32TrayIcon>> Win32TrayIcon::create(const TrayDefinition& definition,
                                                             std::span<const std::uint8_t> icon_rgba,
                                                             std::function<void(const TrayEvent&)> on_event) {
  std::unique_ptr<Win32TrayIcon> self(new Win32TrayIcon());
  self->m_on_event = std::move(on_event);
  self->m_taskbar_created = RegisterWindowMessageW(L"TaskbarCreated");
  self->m_icon = icon_from_rgba(icon_rgba);
  if (!self->m_icon) return failure("cannot make the tray image an icon");

  self->m_menu = CreatePopupMenu();
  if (!self->m_menu) return failure("cannot create the tray menu");
  for (const TrayMenuEntry& entry : definition.menu) {
    if (entry.kind == TrayMenuEntry::Kind::separator) {
      AppendMenuW(self->m_menu, MF_SEPARATOR, 0, nullptr);
      continue;
    }
    self->m_item_ids.push_back(entry.id);
    const std::wstring title = to_wide(entry.title).value_or(L"?");
    if (!AppendMenuW(self->m_menu, MF_STRING, self->m_item_ids.size(), title.c_str())) {
      return failure("cannot fill the tray menu");
    }
  }

  if (!register_window_class<Win32TrayIcon>(tray_window_class)) return failure("cannot register the tray window");
  // Top-level and never shown: the taskbar's re-creation is broadcast to top-level windows only.
  self->m_window = CreateWindowExW(WS_EX_TOOLWINDOW, tray_window_class, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                   GetModuleHandleW(nullptr), self.get());
  if (!self->m_window) return failure("cannot create the tray window");
  if (!self->add()) return failure("cannot add the icon to the notification area");
  return self;
}

Win32TrayIcon::~Win32TrayIcon() {
  if (m_shown) {
    NOTIFYICONDATAW data = icon_data();
    Shell_NotifyIconW(NIM_DELETE, &data);
  }
  if (m_window) DestroyWindow(m_window);
  if (m_menu) DestroyMenu(m_menu);
  if (m_icon) DestroyIcon(m_icon);
}

// The image and the callback message; no tooltip (NIF_TIP is never set).
NOTIFYICONDATAW Win32TrayIcon::icon_data() const {
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof(data);
  data.hWnd = m_window;
  data.uID = icon_id;
  data.uFlags = NIF_MESSAGE | NIF_ICON;
  data.uCallbackMessage = tray_callback_message;
  data.hIcon = m_icon;
  return data;
}

// The taskbar is also announced as re-created while it still holds the icon (Windows does so when
// the scale changes): adding fails then, and the icon is brought up to date instead.
bool Win32TrayIcon::add() {
  NOTIFYICONDATAW data = icon_data();
  m_shown = Shell_NotifyIconW(NIM_ADD, &data) != FALSE || Shell_NotifyIconW(NIM_MODIFY, &data) != FALSE;
  return m_shown;
}

void Win32TrayIcon::raise(TrayEventKind kind, std::string item_id) {
  if (m_on_event) m_on_event(TrayEvent{kind, std::move(item_id)});
}

// The menu's bottom edge at the cursor. The icon's window must be the foreground window, or the
// menu would not close when the user clicks elsewhere; the empty message afterwards lets a second
// right click open it again at once.
void Win32TrayIcon::open_menu() {
  POINT cursor{};
  GetCursorPos(&cursor);
  SetForegroundWindow(m_window);
  const UINT flags = TPM_RETURNCMD | TPM_NONOTIFY | TPM_BOTTOMALIGN | TPM_LEFTALIGN | TPM_RIGHTBUTTON;
  const auto chosen = static_cast<std::size_t>(TrackPopupMenu(m_menu, flags, cursor.x, cursor.y, 0, m_window, nullptr));
  PostMessageW(m_window, WM_NULL, 0, 0);
  if (chosen >= 1 && chosen <= m_item_ids.size()) raise(TrayEventKind::menu_item_chosen, m_item_ids[chosen - 1]);
}

LRESULT Win32TrayIcon::handle_message(HWND window, UINT message, WPARAM w, LPARAM l) {
  if (message == tray_callback_message) {
    switch (LOWORD(l)) {
      case WM_LBUTTONUP:
        raise(TrayEventKind::left_click);
        break;
      case WM_RBUTTONUP:
        raise(TrayEventKind::right_click);
        open_menu();
        break;
      case WM_LBUTTONDBLCLK:
        raise(TrayEventKind::double_click);
        break;
      default:
        break;
    }
    return 0;
  }
  if (message == m_taskbar_created && m_taskbar_created != 0) {
    add();
    return 0;
  }
  return DefWindowProcW(window, message, w, l);
}

}  // namespace orvalia::windows_port
