#pragma once
// The tray menu exported over D-Bus in the com.canonical.dbusmenu form that StatusNotifier hosts
// draw themselves. Main thread only.
#include <gio/gio.h>

#include <functional>
#include <string>

#include "platform.hpp"

namespace orvalia::linux_port {

class DBusMenu {
 public:
  // Receives the identifier of the item the user chose.
  using ChosenHandler = std::function<void(const std::string& item_id)>;

  DBusMenu(const TrayDefinition& definition, ChosenHandler on_chosen);
  ~DBusMenu();
  DBusMenu(const DBusMenu&) = delete;
  DBusMenu& operator=(const DBusMenu&) = delete;

  // Exports the menu at the path on the connection (one export at a time).
  Status export_on(GDBusConnection* connection, const char* object_path);

 private:
  static void on_method(GDBusConnection*, const char* sender, const char* path, const char* interface,
                        const char* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                        gpointer self);
  static GVariant* on_get_property(GDBusConnection*, const char* sender, const char* path, const char* interface,
                                   const char* property, GError** error, gpointer self);

  GVariant* layout(int id, int depth, const char* const* names) const;
  GVariant* properties(int id, const char* const* names) const;
  bool is_known(int id) const { return id >= 0 && id <= static_cast<int>(m_entries.size()); }
  // Returns whether the id names a node of the menu.
  bool dispatch_event(int id, const char* event_id);

  std::vector<TrayMenuEntry> m_entries;  // item id N is m_entries[N - 1]; 0 is the root
  ChosenHandler m_on_chosen;
  GDBusConnection* m_connection = nullptr;
  guint m_registration = 0;
};

}  // namespace orvalia::linux_port
