#include "gtk_shell.hpp"

#include <gtk/gtk.h>

#include <cstdlib>

#include "gtk_window.hpp"
#include "tray_icon.hpp"

namespace orvalia::linux_port {

Status GtkShell::start_event_loop() {
  if (!gtk_init_check(nullptr, nullptr)) return Error{"cannot open the display"};
  return Status::success();
}

Result<std::unique_ptr<TrayIcon>> GtkShell::create_tray(const TrayDefinition& definition,
                                                        std::span<const std::uint8_t> icon_rgba,
                                                        std::function<void(const TrayEvent&)> on_event) {
  auto tray = create_tray_icon(definition, icon_rgba, std::move(on_event));
  if (!tray) return tray.error();
  return std::unique_ptr<TrayIcon>(std::move(tray).value());
}

Result<std::unique_ptr<NativeWindow>> GtkShell::create_window(const WebViewOptions& options, WindowObserver& observer) {
  auto window = GtkWebWindow::create(options, observer);
  if (!window) return window.error();
  return std::unique_ptr<NativeWindow>(std::move(window).value());
}

// g_idle_add is the one thread-safe door into the GTK loop; idle sources of one priority run in
// the order they were added.
void GtkShell::post_to_main(std::function<void()> task) {
  if (!m_tasks.push(std::move(task))) return;
  // One idle source runs every waiting task, a slice per turn of the loop; it stays while tasks
  // are left after its slice.
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        return static_cast<MainThreadTasks*>(data)->run_some() ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
      },
      &m_tasks, nullptr);
}

void GtkShell::run_event_loop() {
  gtk_main();
  std::exit(0);  // not reached: nothing quits the loop, "Salir" ends the process directly
}

}  // namespace orvalia::linux_port
