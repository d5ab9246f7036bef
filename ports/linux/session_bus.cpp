/*
 * Opens a private session-bus connection. It resolves the session address, can refuse one that
 * would autolaunch a bus, and then connects as an authenticated message-bus client, blocking until
 * the bus answers.
 */
#include "session_bus.hpp"

#include <cstring>

namespace orvalia::linux_port {

GDBusConnection* open_session_bus(Autolaunch autolaunch, GError** error) {
  gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, error);
  if (!address) return nullptr;
  // An address with this prefix means a bus launched on demand; 11 is the prefix's length, so only
  // the prefix is compared.
  if (autolaunch == Autolaunch::refused && std::strncmp(address, "autolaunch:", 11) == 0) {
    g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no session bus is running");
    g_free(address);
    return nullptr;
  }
  // Exit-on-close is off for every connection but the shared one.
  GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
      address,
      GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                           G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, error);
  g_free(address);
  return connection;
}

}  // namespace orvalia::linux_port
