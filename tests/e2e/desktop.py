"""Desktop pieces around the client on a session's Xvfb: a private D-Bus session bus, a window
manager, the StatusNotifier and XEmbed tray hosts, and what the X server says about a window.

    bus = SessionBus(session)                     # a dbus-daemon of the session's own
    start_window_manager(session)                 # openbox
    start_status_notifier_host(session, bus)      # watcher and host on that bus
    client = session.start_client(env=bus.env())
    window_state(session.display, window)         # {"mapped", "maximized", "minimized", "active", ...}

Everything is started through the session, which stops it by id when it ends; every wait is bounded.
"""
import os
import re
import subprocess

from harness import wait_until

WATCHER = "org.kde.StatusNotifierWatcher"
WATCHER_PATH = "/StatusNotifierWatcher"


def _run(argv: list[str], env: dict, timeout: float = 15) -> subprocess.CompletedProcess:
    return subprocess.run(argv, env=env, capture_output=True, text=True, timeout=timeout, stdin=subprocess.DEVNULL)


class SessionBus:
    """A session bus for this session alone, and `gdbus` calls on it."""

    def __init__(self, session, timeout: float = 15):
        self.session = session
        self.socket = os.path.join(session.home, "session-bus")
        self.address = f"unix:path={self.socket}"
        self.daemon = session.start_client(
            ["dbus-daemon", "--session", "--nofork", "--nopidfile", f"--address={self.address}"],
            env=session.user_env())
        wait_until(lambda: os.path.exists(self.socket) and self.has_owner("org.freedesktop.DBus"), timeout,
                   interval=0.1, what="the session bus")

    def env(self, **overrides) -> dict:
        """The session's user environment, on this bus."""
        return self.session.user_env(DBUS_SESSION_BUS_ADDRESS=self.address, **overrides)

    def call(self, destination: str, path: str, method: str, *args: str, timeout: float = 10) -> str:
        """The reply of a method call in GVariant text; raises CalledProcessError on an error reply."""
        result = _run(["gdbus", "call", "--session", "--dest", destination, "--object-path", path,
                       "--method", method, "--timeout", str(int(timeout)), "--", *args], self.env(),
                      timeout=timeout + 5)
        if result.returncode != 0:
            raise subprocess.CalledProcessError(result.returncode, method, result.stdout, result.stderr)
        return result.stdout.strip()

    def has_owner(self, name: str) -> bool:
        try:
            return self.call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner",
                             name) == "(true,)"
        except (subprocess.CalledProcessError, subprocess.TimeoutExpired):
            return False

    def property(self, destination: str, path: str, interface: str, name: str) -> str:
        return self.call(destination, path, "org.freedesktop.DBus.Properties.Get", interface, name)


def registered_items(bus: SessionBus) -> list[str]:
    """The bus names the StatusNotifier watcher knows items by."""
    try:
        reply = bus.property(WATCHER, WATCHER_PATH, WATCHER, "RegisteredStatusNotifierItems")
    except subprocess.CalledProcessError:
        return []
    return re.findall(r"'([^']*)'", reply)


def start_status_notifier_host(session, bus: SessionBus, timeout: float = 15) -> tuple:
    """The watcher, then the host that registers with it; returns both clients."""
    watcher = session.start_client(["status-notifier-watcher"], env=bus.env())
    wait_until(lambda: bus.has_owner(WATCHER), timeout, interval=0.1, what="the StatusNotifier watcher")
    host = session.start_client(["gtk-sni-tray-standalone"], env=bus.env())

    def host_registered() -> bool:
        try:
            return "true" in bus.property(WATCHER, WATCHER_PATH, WATCHER, "IsStatusNotifierHostRegistered")
        except subprocess.CalledProcessError:
            return False

    wait_until(host_registered, timeout, interval=0.1, what="the StatusNotifier host")
    return watcher, host


def start_window_manager(session, timeout: float = 15):
    """Openbox on the session's display: it closes windows, minimizes, maximizes and keeps focus."""
    wm = session.start_client(["openbox"], env=session.user_env())
    wait_until(lambda: "window id" in _run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"],
                                           session.display.env()).stdout,
               timeout, interval=0.1, what="the window manager")
    return wm


def start_xembed_tray(session, timeout: float = 15):
    """Trayer, an XEmbed system tray, at the bottom right of the screen."""
    tray = session.start_client(["trayer", "--edge", "bottom", "--align", "right", "--widthtype", "pixel",
                                 "--width", "120", "--height", "32"], env=session.user_env())
    wait_until(lambda: xembed_icons(session.display) is not None, timeout, interval=0.1, what="the XEmbed tray")
    return tray


def xembed_icons(display) -> list[dict] | None:
    """The client windows (those with a class) embedded in trayer's panel, each with its root
    position and size; None while there is no panel."""
    tree = _run(["xwininfo", "-root", "-tree"], display.env()).stdout.splitlines()
    panel = next((i for i, line in enumerate(tree) if '"panel": ("panel" "trayer")' in line), None)
    if panel is None:
        return None
    depth = len(tree[panel]) - len(tree[panel].lstrip())
    icons = []
    for line in tree[panel + 1:]:
        if len(line) - len(line.lstrip()) <= depth:
            break
        found = re.search(r'^\s*(0x[0-9a-f]+) .*: \(".*\s(\d+)x(\d+)\+-?\d+\+-?\d+\s+\+(-?\d+)\+(-?\d+)$', line)
        if found:
            window, width, height, x, y = found.groups()
            icons.append({"window": int(window, 16), "x": int(x), "y": int(y),
                          "width": int(width), "height": int(height)})
    return icons


# ---- What the X server says about a window, and what a user does to it --------------------------

def window_state(display, window: int) -> dict:
    """mapped (viewable), maximized, minimized (per the window manager), active, geometry."""
    mapped = "IsViewable" in _run(["xwininfo", "-id", str(window)], display.env()).stdout
    net_state = display.property(window, "_NET_WM_STATE") or []
    active = _run(["xdotool", "getactivewindow"], display.env()).stdout.strip()
    return {"mapped": mapped,
            "maximized": {"_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ"} <= set(net_state),
            "minimized": "_NET_WM_STATE_HIDDEN" in net_state,
            "active": active == str(window),
            "geometry": display.geometry(window)}


def wait_for_state(display, window: int, timeout: float = 10, **expected) -> dict:
    """Waits until every given field of window_state has the given value; returns the state."""
    last = {}

    def matches():
        last.update(window_state(display, window))
        return all(last[key] == value for key, value in expected.items())

    try:
        wait_until(matches, timeout, interval=0.1, what=f"window state {expected}")
    except TimeoutError as e:
        raise TimeoutError(f"{e}; last state {last}") from None
    return dict(last)


def xdo(display, *args: str) -> None:
    _run(["xdotool", *args], display.env()).check_returncode()


def wmctrl(display, *args: str) -> None:
    _run(["wmctrl", *args], display.env()).check_returncode()
