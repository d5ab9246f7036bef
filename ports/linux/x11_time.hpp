#pragma once
// The time stamp of window requests made outside any input event (tray clicks over D-Bus, menu
// items). Kept apart because the X11 headers define names that clash with the core's.
#include <gdk/gdk.h>

namespace orvalia::linux_port {

// The X server's current time for a window on X11 (a round trip), else GDK_CURRENT_TIME. A current
// time lets the window manager's focus-stealing prevention take the request as the user's; with
// no time at all it may refuse to raise the window.
guint32 current_server_time(GdkWindow* window);

}  // namespace orvalia::linux_port
