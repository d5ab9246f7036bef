// The process entry: builds the tray menu, makes the registrations in their order, hands the
// compiled configuration to the shell and runs the event loop on the main thread.
#include <cstdio>

#include "application.hpp"
#include "commands/dispatcher.hpp"
#include "lifecycle.hpp"
#include "tray_image.hpp"

namespace {

constexpr int start_failure_status = 101;

orvalia::Status setup(orvalia::Application& app) {
  if (orvalia::Window* main = app.window("main")) (void)main->native().show();
  return orvalia::Status::success();
}

}  // namespace

int main() {
  using namespace orvalia;
  ApplicationBuilder builder;
  builder.tray(make_tray_menu())
      .on_tray_event(handle_tray_event)
      .on_window_event(handle_window_event)
      .setup(setup)
      .invoke_handler(dispatch_command);

  auto app = builder.build(build_config(), make_platform(), tray_image_rgba);
  if (!app) {
    std::fprintf(stderr, "Error al iniciar Orvalia Desktop: %s\n", app.error().text.c_str());
    return start_failure_status;
  }
  app.value()->run();
}
