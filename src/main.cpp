// The process entry: builds the tray menu, makes the registrations in their order, hands the
// compiled configuration to the shell and runs the event loop on the main thread.
#include <cstdio>
#include <memory>

#include "application.hpp"
#include "commands/native_commands.hpp"
#include "lifecycle.hpp"
#include "tray_image.hpp"

namespace {

constexpr int start_failure_status = 101;

}  // namespace

int main() {
  using namespace orvalia;

  // Made by the setup step, which runs while the application is built, before the event loop
  // delivers the first page call.
  std::unique_ptr<NativeCommands> commands;

  ApplicationBuilder builder;
  builder.tray(make_tray_menu())
      .on_tray_event(handle_tray_event)
      .on_window_event(handle_window_event)
      .setup([&commands](Application& app) {
        commands = std::make_unique<NativeCommands>(app);
        if (Window* main = app.window("main")) (void)main->native().show();
        return Status::success();
      })
      .invoke_handler([&commands](PageCall call) { commands->dispatch(call); });

  auto app = builder.build(build_config(), make_platform(), tray_image_rgba);
  if (!app) {
    std::fprintf(stderr, "Error al iniciar Orvalia Desktop: %s\n", app.error().text.c_str());
    return start_failure_status;
  }
  app.value()->run();
}
