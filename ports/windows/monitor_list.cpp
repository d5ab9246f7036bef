/*
 * Collects the monitors that EnumDisplayMonitors reports, each with its device name, rectangle in
 * physical pixels and scale factor. It also marks the primary monitor and the one nearest the
 * given window, which the callback receives through an Enumeration passed as its LPARAM.
 */
#include "monitor_list.hpp"

#include <shellscalingapi.h>

#include "wide_text.hpp"

namespace orvalia::windows_port {

namespace {

struct Enumeration {
  HMONITOR current = nullptr;
  Monitors* out = nullptr;
};

BOOL CALLBACK add_monitor(HMONITOR monitor, HDC, LPRECT, LPARAM data) {
  auto& enumeration = *reinterpret_cast<Enumeration*>(data);
  MONITORINFOEXW info{};
  info.cbSize = sizeof(info);
  // A monitor whose information cannot be read is skipped, and enumeration goes on.
  if (!GetMonitorInfoW(monitor, &info)) return TRUE;
  MonitorInfo entry;
  if (info.szDevice[0] != L'\0') entry.name = from_wide_replacing(info.szDevice);
  entry.position = {info.rcMonitor.left, info.rcMonitor.top};
  entry.size = {static_cast<std::uint32_t>(info.rcMonitor.right - info.rcMonitor.left),
                static_cast<std::uint32_t>(info.rcMonitor.bottom - info.rcMonitor.top)};
  UINT dpi_x = USER_DEFAULT_SCREEN_DPI, dpi_y = USER_DEFAULT_SCREEN_DPI;
  // Only the x DPI is used, and on failure it falls back to 96, which is a scale of 1.0.
  if (FAILED(GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &dpi_x, &dpi_y))) dpi_x = USER_DEFAULT_SCREEN_DPI;
  entry.scale_factor = scale_of(dpi_x);
  Monitors& out = *enumeration.out;
  // The index is taken before push_back, so it is the index of the entry about to be added.
  if (info.dwFlags & MONITORINFOF_PRIMARY) out.primary = out.all.size();
  if (monitor == enumeration.current) out.current = out.all.size();
  out.all.push_back(std::move(entry));
  return TRUE;
}

}  // namespace

Monitors list_monitors(HWND window) {
  Monitors monitors;
  Enumeration enumeration{MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitors};
  EnumDisplayMonitors(nullptr, nullptr, add_monitor, reinterpret_cast<LPARAM>(&enumeration));
  return monitors;
}

}  // namespace orvalia::windows_port
