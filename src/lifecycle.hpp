#pragma once
// The resident-client behaviour: the tray menu, the tray handler and the window-event handler.
#include "application.hpp"

namespace orvalia {

// "Abrir", "Ocultar", a separator, "Salir".
TrayDefinition make_tray_menu();

// Main thread. Every window request's failure is ignored and the next request still made.
void handle_tray_event(Application& app, const TrayEvent& event);

// Main thread. A close request, from any source, hides the window (minimizes it while no tray
// shows the icon) and vetoes the close.
void handle_window_event(Application& app, Window& window, WindowEvent& event);

}  // namespace orvalia
