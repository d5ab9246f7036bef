// The process entry: builds the tray menu, makes the registrations in their order, hands the
// compiled configuration to the shell and runs the event loop on the main thread.
#include <cstdio>
#include <memory>

#include "application.hpp"
#include "commands/dispatcher.hpp"
#include "lifecycle.hpp"
#include "tray_image.hpp"

namespace {

using namespace orvalia;

constexpr int start_failure_status = 101;

// The services behind the six commands, and their dispatcher.
struct NativeCommands {
  NativeCommands(Application& app, CredentialStore& credentials, Registry& registry, Toaster& toaster)
      : vault(make_session_token_vault(credentials, app.config().identifier, app.config().version)),
        notifications(app.system(), toaster, app.pool(), app.config().identifier),
        launch_at_login(app.system(), registry),
        dispatcher(vault, notifications, launch_at_login) {}

  TokenVault vault;
  Notifications notifications;
  LaunchAtLogin launch_at_login;
  CommandDispatcher dispatcher;
};

}  // namespace

int main() {
  Platform platform = make_platform();
  // The platform moves into the application; the services keep their addresses.
  CredentialStore& credentials = *platform.credentials;
  Registry& registry = *platform.registry;
  Toaster& toaster = *platform.toaster;

  // Made by the setup step, because toasts need the application's worker pool. The setup step
  // runs while the application is built, before the event loop delivers the first page call.
  std::unique_ptr<NativeCommands> commands;

  ApplicationBuilder builder;
  builder.tray(make_tray_menu())
      .on_tray_event(handle_tray_event)
      .on_window_event(handle_window_event)
      .setup([&](Application& app) {
        commands = std::make_unique<NativeCommands>(app, credentials, registry, toaster);
        const Notifications& notifications = commands->notifications;
        app.bridge().listen("laravel:notify", std::nullopt, [&notifications](const std::optional<std::string>& payload) {
          notifications.on_notify_event(payload);
        });
        if (Window* main = app.window("main")) (void)main->native().show();
        return Status::success();
      })
      .invoke_handler([&commands](PageCall call) { commands->dispatcher.dispatch(call); });

  auto app = builder.build(build_config(), std::move(platform), tray_image_rgba);
  if (!app) {
    std::fprintf(stderr, "Error al iniciar Orvalia Desktop: %s\n", app.error().text.c_str());
    return start_failure_status;
  }
  app.value()->run();
}
