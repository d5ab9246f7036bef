#!/usr/bin/env python3
"""The tray icon and the window's life: a close only hides the window, the icon and its menu bring
it back as it was, "Salir" ends the client. StatusNotifier (on a private session bus, the menu and
the icon driven over D-Bus and by clicks on the host) and XEmbed (trayer, driven by clicks). Where
no tray shows the icon, a close minimizes the window instead.

    python3 tests/e2e/test_tray.py [TestClass]      (root; enters the sandbox by itself)
"""
import os
import re
import subprocess
import time
import unittest

import desktop
import harness
from desktop import wait_for_state, window_state, wmctrl, xdo

harness.enter_sandbox()

ITEM_PATH = "/StatusNotifierItem"
ITEM = "org.kde.StatusNotifierItem"
MENU_PATH = "/MenuBar"
MENU = "com.canonical.dbusmenu"
EXIT_BOUND = 5  # seconds "Salir" may take to end the process
ICON_FILE = os.path.join(harness.REPO, "icons", "icon.ico")


def page_states(servers) -> list[dict]:
    """The state page's reports, oldest first."""
    return sorted((r["body"]["data"] for r in servers.reports()
                   if isinstance(r["body"], dict) and r["body"].get("name") == "tray-state"),
                  key=lambda data: data["seq"])


def wait_for_page(servers, timeout: float = 30, **expected) -> dict:
    """The newest report of the state page once it has every given value."""
    def newest():
        states = page_states(servers)
        return states and all(states[-1].get(k) == v for k, v in expected.items()) and states[-1]
    return harness.wait_until(newest, timeout, interval=0.1, what=f"the page to report {expected}")


def start_on_state_page(session):
    """The client on the state page, its window and the page's first report."""
    session.servers.set_routes([{"path": "/login", "file": "e2e/tray_state.html"}])
    client = session.start_client()
    window = session.display.wait_for_window("Orvalia")
    first = wait_for_page(session.servers, timeout=60, why="ready")
    return client, window, first


def type_into_page(session, window: int, text: str) -> None:
    """Types at the end of the page's text field."""
    xdo(session.display, "windowactivate", "--sync", str(window))
    xdo(session.display, "mousemove", "--window", str(window), "40", "14", "click", "1")
    xdo(session.display, "key", "End")
    xdo(session.display, "type", "--delay", "30", text)


def login_loads(servers) -> int:
    return sum(1 for r in servers.requests() if r["path"] == "/login?desktop=1")


def icon_argb() -> list[int]:
    """The 32 x 32 image of the icon file as ARGB bytes, in the order StatusNotifier hosts read."""
    rgba = subprocess.run(["convert", ICON_FILE + "[0]", "-depth", "8", "rgba:-"], capture_output=True,
                          check=True, timeout=30).stdout
    out = []
    for i in range(0, len(rgba), 4):
        out += [rgba[i + 3], rgba[i], rgba[i + 1], rgba[i + 2]]
    return out


def item_name(client) -> str:
    return f"org.kde.StatusNotifierItem-{client.pid}-1"


def wait_for_item(session, client) -> str:
    """The client's StatusNotifier item, once the watcher has it."""
    harness.wait_until(lambda: item_name(client) in desktop.registered_items(session), 15, interval=0.1,
                       what="the item to be registered")
    return item_name(client)


class StatusNotifierTrayTest(harness.SessionTest):
    """One client with a StatusNotifier host and a window manager; trayer waits as the fallback."""

    session_name = "tray-sni"

    @classmethod
    def prepare(cls):
        desktop.start_window_manager(cls.session)
        desktop.start_xembed_tray(cls.session)
        cls.host = desktop.start_status_notifier_host(cls.session)
        cls.client, cls.window, first = start_on_state_page(cls.session)
        cls.load = first["load"]
        cls.item = wait_for_item(cls.session, cls.client)
        type_into_page(cls.session, cls.window, "hola")
        wait_for_page(cls.session.servers, typed="hola")
        cls.menu_ids = dict((label, int(id_)) for id_, label in
                            re.findall(r"\((\d+), \{'label': <'(\w+)'>", cls.layout()))
        wait_for_state(cls.session.display, cls.window, mapped=True, active=True)

    @classmethod
    def tearDownClass(cls):
        cls.session.screenshot("tray-sni.png")
        super().tearDownClass()

    @classmethod
    def call(cls, path: str, method: str, *args: str) -> str:
        return desktop.call(cls.session, cls.item, path, method, *args)

    @classmethod
    def layout(cls) -> str:
        return cls.call(MENU_PATH, f"{MENU}.GetLayout", "0", "-1", "[]")

    def choose(self, label: str) -> None:
        self.call(MENU_PATH, f"{MENU}.Event", str(self.menu_ids[label]), "clicked", "<0>", "0")

    def activate(self) -> None:
        self.call(ITEM_PATH, f"{ITEM}.Activate", "0", "0")

    def state(self, **expected) -> dict:
        return wait_for_state(self.session.display, self.window, **expected)

    def shown_normal(self) -> dict:
        """Brings the window back to a shown, normal state at (150, 90), where the window manager
        would not place it by itself; returns its state."""
        display = self.session.display
        self.choose("Abrir")
        if window_state(display, self.window)["maximized"]:
            wmctrl(display, "-i", "-r", str(self.window), "-b", "remove,maximized_vert,maximized_horz")
        self.state(mapped=True, active=True, minimized=False, maximized=False)
        xdo(display, "windowmove", str(self.window), "150", "90")
        return self.state(geometry={"x": 150, "y": 90, "width": 1280, "height": 800})

    def assert_same_page(self) -> None:
        """The page was neither reloaded nor reset: its first load goes on with what was typed."""
        typed = page_states(self.session.servers)[-1]["typed"]
        type_into_page(self.session, self.window, "x")
        wait_for_page(self.session.servers, load=self.load, typed=typed + "x")
        self.assertTrue(typed.startswith("hola"), typed)
        self.assertEqual(login_loads(self.session.servers), 1)

    def test_item_and_menu_on_the_bus(self):
        properties = self.call(ITEM_PATH, "org.freedesktop.DBus.Properties.GetAll", ITEM)
        for expected in ("'Title': <''>", "'Status': <'Active'>", "'Menu': <objectpath '/MenuBar'>",
                         "'ItemIsMenu': <false>", "'Category': <'ApplicationStatus'>"):
            self.assertIn(expected, properties)
        pixmap = re.search(r"'IconPixmap': <\[\(32, 32, \[byte ([^\]]*)\]\)\]>", properties)
        self.assertIsNotNone(pixmap, properties[:300])
        self.assertEqual([int(b, 16) for b in pixmap.group(1).split(", ")], icon_argb())

        layout = self.layout()
        entries = re.findall(r"\((\d+), \{('label': <'\w+'>|'type': <'separator'>)", layout)
        self.assertEqual([e[1] for e in entries],
                         ["'label': <'Abrir'>", "'label': <'Ocultar'>", "'type': <'separator'>", "'label': <'Salir'>"])
        version = desktop.get_property(self.session, self.item, MENU_PATH, MENU, "Version")
        self.assertEqual(version, "(<uint32 3>,)")
        with self.assertRaises(subprocess.CalledProcessError):  # an id the menu does not have
            self.call(MENU_PATH, f"{MENU}.Event", "99", "clicked", "<0>", "0")

    def test_close_hides_and_abrir_brings_the_same_page_back(self):
        display = self.session.display
        closes = {
            "window manager close": lambda: wmctrl(display, "-i", "-c", str(self.window)),
            "Alt+F4": lambda: xdo(display, "windowactivate", "--sync", str(self.window), "key", "alt+F4"),
        }
        for name, close in closes.items():
            with self.subTest(name):
                before = self.shown_normal()
                seen = page_states(self.session.servers)[-1]["closeRequests"]
                close()
                self.state(mapped=False)
                wait_for_page(self.session.servers, closeRequests=seen + 1)  # the page heard the request
                self.assertTrue(self.client.running())
                self.choose("Abrir")
                after = self.state(mapped=True, active=True)
                self.assertEqual(after["geometry"], before["geometry"])  # same size, same place
                self.assert_same_page()

    def test_left_click_shows_restores_and_raises(self):
        display = self.session.display
        cover = []

        def behind_another_window():
            cover.append(self.session.start_client(["xmessage", "-geometry", "1500x900+0+40", "covering"]))
            harness.wait_until(lambda: not window_state(display, self.window)["active"], 10, interval=0.1,
                               what="another window to take the focus")

        cases = {
            "hidden": lambda: (self.choose("Ocultar"), self.state(mapped=False)),
            "minimized": lambda: (xdo(display, "windowminimize", str(self.window)), self.state(minimized=True)),
            "behind another window": behind_another_window,
        }
        try:
            for name, arrange in cases.items():
                with self.subTest(name):
                    self.shown_normal()
                    arrange()
                    self.activate()
                    self.state(mapped=True, minimized=False, active=True)
        finally:
            for client in cover:
                client.stop()
        self.assert_same_page()

    def test_a_click_on_the_host_icon_shows_the_window(self):
        display = self.session.display
        self.shown_normal()
        self.choose("Ocultar")
        self.state(mapped=False)
        bar = int(xdo(display, "search", "--onlyvisible", "--class", "gtk-sni-tray-standalone").split()[0])
        where = display.geometry(bar)
        xdo(display, "mousemove", str(where["x"] + 15), str(where["y"] + 15), "click", "1")
        self.state(mapped=True, active=True)

    def test_ocultar_keeps_size_place_and_maximized(self):
        display = self.session.display
        before = self.shown_normal()
        self.choose("Ocultar")
        self.state(mapped=False)
        self.choose("Ocultar")  # already hidden: nothing changes
        self.choose("Abrir")
        self.assertEqual(self.state(mapped=True, active=True, maximized=False)["geometry"], before["geometry"])

        wmctrl(display, "-i", "-r", str(self.window), "-b", "add,maximized_vert,maximized_horz")
        maximized = self.state(maximized=True)
        self.choose("Ocultar")
        self.state(mapped=False)
        self.choose("Abrir")
        self.assertEqual(self.state(mapped=True, active=True, maximized=True)["geometry"], maximized["geometry"])
        self.assertEqual(self.shown_normal()["geometry"], before["geometry"])

    def test_context_menu_request_opens_the_menu(self):
        display = self.session.display
        self.shown_normal()
        menus = lambda: xdo(display, "search", "--onlyvisible", "--class", "orvalia-desktop").split()  # noqa: E731
        before = len(menus())
        self.call(ITEM_PATH, f"{ITEM}.ContextMenu", "600", "500")
        harness.wait_until(lambda: len(menus()) > before, 10, interval=0.1, what="the tray menu")
        xdo(display, "key", "Down", "Down", "Return")  # "Ocultar"
        self.state(mapped=False)
        self.activate()
        self.state(mapped=True, active=True)

    def test_icon_comes_back_after_the_tray_host_restarts(self):
        pixmap_before = desktop.get_property(self.session, self.item, ITEM_PATH, ITEM, "IconPixmap")
        self.assertEqual(desktop.xembed_icons(self.session.display), [])
        for process in reversed(self.host):
            process.stop()
        # No StatusNotifier host any more: the XEmbed icon stands in.
        harness.wait_until(lambda: desktop.xembed_icons(self.session.display), 15, interval=0.1,
                           what="the XEmbed icon")
        type(self).host = desktop.start_status_notifier_host(self.session)
        wait_for_item(self.session, self.client)
        harness.wait_until(lambda: desktop.xembed_icons(self.session.display) == [], 15, interval=0.1,
                           what="the XEmbed icon to go")
        self.assertEqual(desktop.get_property(self.session, self.item, ITEM_PATH, ITEM, "IconPixmap"), pixmap_before)
        self.shown_normal()
        self.choose("Ocultar")
        self.state(mapped=False)
        self.activate()
        self.state(mapped=True, active=True)


class XEmbedTrayTest(unittest.TestCase):
    """Without a session bus the icon sits in the XEmbed tray; clicks on it drive the window."""

    def test_clicks_and_menu_on_the_icon_then_salir(self):
        with harness.Session("tray-xembed", session_bus=False) as session:
            display = session.display
            desktop.start_window_manager(session)
            desktop.start_xembed_tray(session)
            client, window, _ = start_on_state_page(session)
            icons = harness.wait_until(lambda: desktop.xembed_icons(display), 15, interval=0.1,
                                       what="the icon in the tray")
            self.assertEqual(len(icons), 1)
            x, y = icons[0]["x"] + icons[0]["width"] // 2, icons[0]["y"] + icons[0]["height"] // 2
            state = lambda **expected: wait_for_state(display, window, **expected)  # noqa: E731

            def popup_menu():
                """Right click; returns once the menu is on screen."""
                shown = lambda: xdo(display, "search", "--onlyvisible", "--class", "orvalia-desktop").split()  # noqa: E731
                before = len(shown())
                xdo(display, "mousemove", str(x), str(y), "click", "3")
                harness.wait_until(lambda: len(shown()) > before, 10, interval=0.1, what="the tray menu")

            wmctrl(display, "-i", "-c", str(window))
            state(mapped=False)
            xdo(display, "mousemove", str(x), str(y), "click", "1")
            state(mapped=True, active=True)

            popup_menu()
            session.screenshot("tray-xembed-menu.png")
            xdo(display, "key", "Down", "Down", "Return")  # "Ocultar"
            state(mapped=False)

            popup_menu()
            xdo(display, "key", "Escape")  # dismissed: nothing happens
            time.sleep(0.5)
            self.assertFalse(window_state(display, window)["mapped"])

            xdo(display, "mousemove", str(x), str(y), "click", "--repeat", "2", "--delay", "80", "1")
            state(mapped=True, active=True)

            popup_menu()
            xdo(display, "key", "Up", "Return")  # "Salir", the last item
            self.assertEqual(client.wait_exit(timeout=EXIT_BOUND), 0)


class NoTrayTest(unittest.TestCase):
    """Where nothing shows the icon, a close minimizes the window, which the taskbar can still bring
    back; once a tray host shows the icon, a close hides the window again."""

    def close_then_expect(self, session, window, **expected):
        wait_for_state(session.display, window, mapped=True, minimized=False)
        wmctrl(session.display, "-i", "-c", str(window))
        return wait_for_state(session.display, window, **expected)

    def restore(self, session, window):
        wmctrl(session.display, "-i", "-a", str(window))
        wait_for_state(session.display, window, mapped=True, minimized=False, active=True)

    def test_status_notifier_host_appears(self):
        with harness.Session("tray-none-sni") as session:
            desktop.start_window_manager(session)
            client, window, _ = start_on_state_page(session)
            self.close_then_expect(session, window, minimized=True)
            self.assertTrue(client.running())
            self.restore(session, window)

            desktop.start_status_notifier_host(session)
            wait_for_item(session, client)
            harness.wait_until(lambda: self.hides_on_close(session, window), 15, interval=0.5,
                               what="a close to hide the window")
            self.assertTrue(client.running())

    def test_xembed_tray_appears(self):
        with harness.Session("tray-none-xembed", session_bus=False) as session:
            desktop.start_window_manager(session)
            client, window, _ = start_on_state_page(session)
            self.close_then_expect(session, window, minimized=True)
            self.restore(session, window)

            desktop.start_xembed_tray(session)
            harness.wait_until(lambda: desktop.xembed_icons(session.display), 15, interval=0.1,
                               what="the icon in the tray")
            harness.wait_until(lambda: self.hides_on_close(session, window), 15, interval=0.5,
                               what="a close to hide the window")
            self.assertTrue(client.running())

    def hides_on_close(self, session, window) -> bool:
        """Closes the window: True when it was hidden, False (after restoring it) when minimized.
        The tray's news can reach the client a moment after the host shows up."""
        state = self.close_then_expect(session, window, mapped=False)
        if not state["minimized"]:
            return True
        self.restore(session, window)
        return False


class QuitTest(unittest.TestCase):
    """"Salir" ends the client with status 0 while its window is hidden."""

    def test_salir_while_hidden(self):
        with harness.Session("tray-quit") as session:
            desktop.start_status_notifier_host(session)
            client, window, _ = start_on_state_page(session)
            item = wait_for_item(session, client)
            desktop.call(session, item, MENU_PATH, f"{MENU}.Event", "2", "clicked", "<0>", "0")  # "Ocultar"
            wait_for_state(session.display, window, mapped=False)
            try:
                desktop.call(session, item, MENU_PATH, f"{MENU}.Event", "4", "clicked", "<0>", "0")  # "Salir"
            except subprocess.CalledProcessError:
                pass  # the process may end before its answer leaves
            self.assertEqual(client.wait_exit(timeout=EXIT_BOUND), 0)


if __name__ == "__main__":
    unittest.main(verbosity=2)
