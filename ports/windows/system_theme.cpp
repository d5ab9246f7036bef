/*
 * Reads the current user's AppsUseLightTheme value. Only a readable DWORD of 0 gives dark, and a
 * missing or unreadable value gives light.
 */
#include "system_theme.hpp"

#include <windows.h>

namespace orvalia::windows_port {

Theme system_theme() {
  DWORD light = 1;
  DWORD size = sizeof(light);
  const LSTATUS status =
      RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                   L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &light, &size);
  return status == ERROR_SUCCESS && light == 0 ? Theme::dark : Theme::light;
}

}  // namespace orvalia::windows_port
