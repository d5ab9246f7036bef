#pragma once
// The frame a frameless window still has: the resize band along the inside of its edges, 5 pixels
// at 96 DPI scaled with the monitor's DPI, and the client area it keeps when maximized.
#include <windows.h>

namespace orvalia::windows_port {

// The band's width in physical pixels at the given DPI.
int resize_band(UINT dpi);

// The hit-test code of the band under a screen point (HTLEFT, HTTOPRIGHT, ...), or HTCLIENT.
LRESULT resize_edge_at(POINT screen, const RECT& window, int band);

// The cursor that shows the edge's resizing direction; null for HTCLIENT.
HCURSOR resize_cursor(LRESULT edge);

// A maximized window's rectangle reaches past the monitor by the width of the frame it would have:
// the client area is the work area of the monitor it is maximized on.
void fit_maximized_client(RECT& client);

}  // namespace orvalia::windows_port
