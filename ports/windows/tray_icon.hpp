#pragma once
// The notification-area icon: the tray image, no tooltip, the menu of the tray definition at the
// cursor on a right click. Its messages arrive at a hidden top-level window of its own, which also
// hears the taskbar's re-creation (message-only windows get no broadcasts). Main thread only.
#include <windows.h>

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform.hpp"

namespace orvalia::windows_port {

// The class of the icon's hidden window, and the message the notification area sends it (with
// the mouse message in the low word of lParam).
inline constexpr wchar_t tray_window_class[] = L"OrvaliaTrayWindow";
inline constexpr UINT tray_callback_message = WM_APP + 2;

class Win32TrayIcon final : public TrayIcon {
 public:
  static Result<std::unique_ptr<Win32TrayIcon>> create(const TrayDefinition& definition,
                                                      std::span<const std::uint8_t> icon_rgba,
                                                      std::function<void(const TrayEvent&)> on_event);
  ~Win32TrayIcon() override;
  Win32TrayIcon(const Win32TrayIcon&) = delete;
  Win32TrayIcon& operator=(const Win32TrayIcon&) = delete;

  bool shown() const override { return m_shown; }

  LRESULT handle_message(HWND window, UINT message, WPARAM w, LPARAM l);

 private:
  Win32TrayIcon() = default;
  NOTIFYICONDATAW icon_data() const;
  bool add();
  void open_menu();
  void raise(TrayEventKind kind, std::string item_id = {});

  HWND m_window = nullptr;
  HICON m_icon = nullptr;
  HMENU m_menu = nullptr;
  std::vector<std::string> m_item_ids;  // menu command n is m_item_ids[n - 1]
  std::function<void(const TrayEvent&)> m_on_event;
  UINT m_taskbar_created = 0;
  bool m_shown = false;
};

}  // namespace orvalia::windows_port
