#pragma once
// The monitors as Windows lists them, in physical pixels, with the one holding a window.
#include <windows.h>

#include "platform.hpp"

namespace orvalia::windows_port {

Monitors list_monitors(HWND window);

// The scale factor of a DPI: 1.0 at 96 DPI.
inline double scale_of(UINT dpi) { return dpi == 0 ? 1.0 : static_cast<double>(dpi) / USER_DEFAULT_SCREEN_DPI; }

}  // namespace orvalia::windows_port
