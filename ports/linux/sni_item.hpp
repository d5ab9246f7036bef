#pragma once
// The tray icon as a StatusNotifierItem of our own on the session bus, with its dbusmenu menu.
// A host's primary activation (Activate) is the left click; its ContextMenu request, which hosts
// that do not draw the exported menu make on a right click, opens the tray menu at the point it
// names. Main thread only.
#include <gio/gio.h>

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "dbus_menu.hpp"
#include "platform.hpp"
#include "tray_popup_menu.hpp"

namespace orvalia::linux_port {

class StatusNotifierItem {
 public:
  // Exports the item and its menu on the connection under a bus name of the item's own; the image
  // is 32 x 32 RGBA.
  static Result<std::unique_ptr<StatusNotifierItem>> create(GDBusConnection* connection,
                                                            const TrayDefinition& definition,
                                                            std::span<const std::uint8_t> icon_rgba,
                                                            std::function<void(const TrayEvent&)> on_event);
  ~StatusNotifierItem();
  StatusNotifierItem(const StatusNotifierItem&) = delete;
  StatusNotifierItem& operator=(const StatusNotifierItem&) = delete;

  // Asks the watcher now on the bus to show the item; a watcher that restarted knows nothing of it.
  void register_with_watcher();

 private:
  StatusNotifierItem(GDBusConnection* connection, const TrayDefinition& definition,
                     std::span<const std::uint8_t> icon_rgba, std::function<void(const TrayEvent&)> on_event);

  void send_registration();
  void choose(const std::string& item_id);
  static void on_registration_answer(GObject* source, GAsyncResult* result, gpointer self);
  static void on_method(GDBusConnection*, const char* sender, const char* path, const char* interface,
                        const char* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                        gpointer self);
  static GVariant* on_get_property(GDBusConnection*, const char* sender, const char* path, const char* interface,
                                   const char* property, GError** error, gpointer self);

  GDBusConnection* m_connection;
  std::function<void(const TrayEvent&)> m_on_event;
  DBusMenu m_menu;
  TrayPopupMenu m_popup;
  std::vector<std::uint8_t> m_argb;  // the image as ARGB32 in network byte order
  std::string m_bus_name;
  guint m_registration = 0;
  guint m_name_owner = 0;
  GCancellable* m_cancellable;  // cancels a registration call still under way when the item goes
  guint m_retry = 0;            // the timer of the next registration attempt
  int m_attempts_left = 0;
};

}  // namespace orvalia::linux_port
