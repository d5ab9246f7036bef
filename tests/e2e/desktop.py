"""Desktop pieces around the client on a session's Xvfb and session bus: a window manager, the
StatusNotifier and XEmbed tray hosts, D-Bus calls, and what the X server says about a window.

    start_window_manager(session)                 # openbox
    start_status_notifier_host(session)           # watcher and host on the session's bus
    client = session.start_client()
    call(session, destination, path, method, *args)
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


def _display_env(display) -> dict:
    return dict(os.environ, DISPLAY=display.name)


# ---- The session bus -------------------------------------------------------------------------------

def call(session, destination: str, path: str, method: str, *args: str, timeout: float = 10) -> str:
    """The reply of a method call on the session's bus in GVariant text; raises
    CalledProcessError on an error reply."""
    result = _run(["gdbus", "call", "--session", "--dest", destination, "--object-path", path,
                   "--method", method, "--timeout", str(int(timeout)), "--", *args], session.user_env(),
                  timeout=timeout + 5)
    if result.returncode != 0:
        raise subprocess.CalledProcessError(result.returncode, method, result.stdout, result.stderr)
    return result.stdout.strip()


def get_property(session, destination: str, path: str, interface: str, name: str) -> str:
    return call(session, destination, path, "org.freedesktop.DBus.Properties.Get", interface, name)


def has_owner(session, name: str) -> bool:
    try:
        return call(session, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner",
                    name) == "(true,)"
    except (subprocess.CalledProcessError, subprocess.TimeoutExpired):
        return False


# ---- Tray hosts and the window manager ---------------------------------------------------------------

def registered_items(session) -> list[str]:
    """The bus names the StatusNotifier watcher knows items by."""
    try:
        reply = get_property(session, WATCHER, WATCHER_PATH, WATCHER, "RegisteredStatusNotifierItems")
    except subprocess.CalledProcessError:
        return []
    return re.findall(r"'([^']*)'", reply)


def start_status_notifier_host(session, timeout: float = 15) -> tuple:
    """The watcher, then the host that registers with it; returns both clients."""
    watcher = session.start_client(["status-notifier-watcher"])
    wait_until(lambda: has_owner(session, WATCHER), timeout, interval=0.1, what="the StatusNotifier watcher")
    host = session.start_client(["gtk-sni-tray-standalone"])

    def host_registered() -> bool:
        try:
            return "true" in get_property(session, WATCHER, WATCHER_PATH, WATCHER, "IsStatusNotifierHostRegistered")
        except subprocess.CalledProcessError:
            return False

    wait_until(host_registered, timeout, interval=0.1, what="the StatusNotifier host")
    return watcher, host


def start_window_manager(session, timeout: float = 15):
    """Openbox on the session's display: it closes windows, minimizes, maximizes and keeps focus."""
    wm = session.start_client(["openbox"])
    wait_until(lambda: "window id" in _run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"],
                                           _display_env(session.display)).stdout,
               timeout, interval=0.1, what="the window manager")
    return wm


def start_xembed_tray(session, timeout: float = 15):
    """Trayer, an XEmbed system tray, at the bottom right of the screen."""
    tray = session.start_client(["trayer", "--edge", "bottom", "--align", "right", "--widthtype", "pixel",
                                 "--width", "120", "--height", "32"])
    wait_until(lambda: xembed_icons(session.display) is not None, timeout, interval=0.1, what="the XEmbed tray")
    return tray


def xembed_icons(display) -> list[dict] | None:
    """The client windows (those with a class) embedded in trayer's panel, each with its root
    position and size; None while there is no panel."""
    tree = _run(["xwininfo", "-root", "-tree"], _display_env(display)).stdout.splitlines()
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
    mapped = "IsViewable" in _run(["xwininfo", "-id", str(window)], _display_env(display)).stdout
    net_state = display.property(window, "_NET_WM_STATE") or []
    active = _run(["xdotool", "getactivewindow"], _display_env(display)).stdout.strip()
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


def xdo(display, *args: str) -> str:
    """Runs xdotool on the display; returns what it printed."""
    result = _run(["xdotool", *args], _display_env(display))
    result.check_returncode()
    return result.stdout


def wmctrl(display, *args: str) -> None:
    _run(["wmctrl", *args], _display_env(display)).check_returncode()
