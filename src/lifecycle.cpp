#include "lifecycle.hpp"

namespace orvalia {

namespace {

constexpr std::string_view main_label = "main";

// Shows the window, restores it when minimized and brings it to the front.
void bring_back(Window& window) {
  (void)window.native().show();
  (void)window.native().unminimize();
  (void)window.native().focus();
}

}  // namespace

TrayDefinition make_tray_menu() {
  using Kind = TrayMenuEntry::Kind;
  return TrayDefinition{{
      {Kind::item, "open", "Abrir"},
      {Kind::item, "hide", "Ocultar"},
      {Kind::separator, "", ""},
      {Kind::item, "quit", "Salir"},
  }};
}

void handle_tray_event(Application& app, const TrayEvent& event) {
  switch (event.kind) {
    case TrayEventKind::menu_item_chosen: {
      if (event.item_id == "quit") app.exit(0);
      Window* window = app.window(main_label);
      if (!window) return;
      if (event.item_id == "open") bring_back(*window);
      else if (event.item_id == "hide") (void)window->native().hide();
      return;
    }
    case TrayEventKind::left_click:
      if (Window* window = app.window(main_label)) bring_back(*window);
      return;
    case TrayEventKind::right_click:
    case TrayEventKind::double_click:
      return;
  }
}

void handle_window_event(Application& app, Window& window, WindowEvent& event) {
  if (event.kind != WindowEventKind::close_requested) return;
  // A hidden window comes back through the tray icon only; where no tray shows the icon, the
  // window is minimized instead, so that the taskbar can still bring it back.
  const TrayIcon* tray = app.tray();
  if (tray && tray->shown()) (void)window.native().hide();
  else (void)window.native().minimize();
  event.veto();
}

}  // namespace orvalia
