#pragma once
// Connections of the port's own to the session bus. The shared connection (g_bus_get) ends the
// process when the bus goes away; these do not, so losing the bus costs the services on it and
// never the client.
#include <gio/gio.h>

namespace orvalia::linux_port {

enum class Autolaunch {
  allowed,  // a bus that has to be launched for us is launched, as the shared connection would
  refused,  // such a bus would serve us alone
};

// A new connection, or null with the reason in error (which may be null). Blocks until the bus has
// greeted it.
GDBusConnection* open_session_bus(Autolaunch autolaunch, GError** error = nullptr);

}  // namespace orvalia::linux_port
