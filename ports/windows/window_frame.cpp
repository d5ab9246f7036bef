/*
 * Computes the frameless window's edge geometry: the DPI-scaled resize band, which band a screen
 * point lies in, the cursor for that band, and the client rectangle of a maximized window.
 */
#include "window_frame.hpp"

namespace orvalia::windows_port {

// MulDiv rounds to the nearest integer, so at 144 DPI 5 * 144 / 96 = 7.5 gives an 8-pixel band.
int resize_band(UINT dpi) { return MulDiv(5, static_cast<int>(dpi), USER_DEFAULT_SCREEN_DPI); }

LRESULT resize_edge_at(POINT screen, const RECT& window, int band) {
  if (screen.x < window.left || screen.x >= window.right || screen.y < window.top || screen.y >= window.bottom) {
    return HTCLIENT;
  }
  const bool left = screen.x < window.left + band, right = screen.x >= window.right - band;
  const bool top = screen.y < window.top + band, bottom = screen.y >= window.bottom - band;
  // Top and bottom are tested first, so a point inside both a horizontal and a vertical band
  // yields a corner code.
  if (top) return left ? HTTOPLEFT : right ? HTTOPRIGHT : HTTOP;
  if (bottom) return left ? HTBOTTOMLEFT : right ? HTBOTTOMRIGHT : HTBOTTOM;
  if (left) return HTLEFT;
  if (right) return HTRIGHT;
  return HTCLIENT;
}

HCURSOR resize_cursor(LRESULT edge) {
  switch (edge) {
    case HTLEFT:
    case HTRIGHT:
      return LoadCursorW(nullptr, IDC_SIZEWE);
    case HTTOP:
    case HTBOTTOM:
      return LoadCursorW(nullptr, IDC_SIZENS);
    case HTTOPLEFT:
    case HTBOTTOMRIGHT:
      return LoadCursorW(nullptr, IDC_SIZENWSE);
    case HTTOPRIGHT:
    case HTBOTTOMLEFT:
      return LoadCursorW(nullptr, IDC_SIZENESW);
    default:
      return nullptr;
  }
}

void fit_maximized_client(RECT& client) {
  MONITORINFO monitor{};
  monitor.cbSize = sizeof(monitor);
  // When the monitor information cannot be read, the rectangle is left as it was.
  if (GetMonitorInfoW(MonitorFromRect(&client, MONITOR_DEFAULTTONEAREST), &monitor)) client = monitor.rcWork;
}

}  // namespace orvalia::windows_port
