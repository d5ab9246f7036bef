#!/usr/bin/env python3
"""Start-up of the real client: what it requests, the window it shows, its profile, its failures.

    python3 tests/e2e/test_startup.py [TestClass]      (root; enters the sandbox by itself)
"""
import os
import re
import stat
import sys
import time
import unittest

import desktop
import harness
from harness import hosts

harness.enter_sandbox()

APP_HOST = hosts.host("app").name
UPDATE_HOST = hosts.host("update").name


class StartupTest(harness.SessionTest):
    """One run of the client on the demo login page."""

    session_name = "startup"

    @classmethod
    def prepare(cls):
        cls.client = cls.session.start_client()
        cls.session.servers.wait_for_page(cls.client, "login")
        cls.window = cls.session.display.wait_for_window("Orvalia")
        cls.session.display.wait_for_content(cls.window)
        cls.session.screenshot("startup.png")
        # The web view's requests; the update host is also asked by the native updater, which
        # presents its own user agent.
        cls.requests = [r for r in cls.session.servers.requests() if r["host"].split(":")[0] != UPDATE_HOST]

    def test_first_request_is_the_login_page(self):
        first = self.requests[0]
        self.assertEqual((first["method"], first["scheme"], first["host"], first["port"], first["path"]),
                         ("GET", "https", APP_HOST, 443, "/login?desktop=1"))

    def test_every_request_carries_only_the_client_user_agent(self):
        paths = {r["path"].split("?")[0] for r in self.requests}
        self.assertTrue({"/login", "/login.js", "/__beacon"} <= paths, paths)  # document, script, fetch
        for request in self.requests:
            self.assertEqual(request["user_agents"], [harness.USER_AGENT], request["path"])

    def test_window_is_frameless_at_1280_by_800(self):
        display = self.session.display
        self.assertEqual(display.title(self.window), "Orvalia")
        geometry = display.geometry(self.window)
        self.assertEqual((geometry["width"], geometry["height"]), (1280, 800))
        self.assertEqual(display.motif_decorations(self.window), 0)
        # Client-side decorations would draw a frame inside the window and announce its extents.
        self.assertIsNone(display.property(self.window, "_GTK_FRAME_EXTENTS"))

    def test_window_resizes_from_its_edges_only(self):
        display = self.session.display
        start = display.geometry(self.window)

        def drag(x, y, dx, dy):
            desktop.xdo(display, "mousemove", str(x), str(y), "mousedown", "1")
            time.sleep(0.3)  # the press reaches the native side through the page
            for step in range(1, 6):
                desktop.xdo(display, "mousemove", str(x + dx * step // 5), str(y + dy * step // 5))
                time.sleep(0.05)
            desktop.xdo(display, "mouseup", "1")

        # Inside the page, away from the border: nothing changes.
        drag(start["x"] + 400, start["y"] + 400, 100, 60)
        time.sleep(0.5)
        self.assertEqual(display.geometry(self.window)["width"], start["width"])
        # The bottom-right corner, inside the 5-pixel band.
        drag(start["x"] + start["width"] - 2, start["y"] + start["height"] - 2, 100, 60)
        expected = (start["width"] + 100, start["height"] + 60)

        def size():
            geometry = display.geometry(self.window)
            return geometry["width"], geometry["height"]

        try:
            harness.wait_until(lambda: size() == expected, 10, what="the window to grow")
        except TimeoutError:
            self.fail(f"the window is {size()}, expected {expected}")

    def test_keeps_running(self):
        self.assertTrue(self.client.running())


class PageViewTest(unittest.TestCase):
    """What the page itself sees, from a probe page served in place of the login page."""

    def test_page_sees_the_application_url_and_user_agent(self):
        with harness.Session("page-view") as session:
            session.servers.set_routes([{"path": "/login", "file": "e2e/startup_probe.html"}])
            session.start_client()
            probe = session.servers.wait_for_report("startup-probe", timeout=60)["data"]
        self.assertEqual(probe, {"href": hosts.APP_URL, "userAgent": harness.USER_AGENT})


class ProfileTest(unittest.TestCase):
    """The profile folder: where it is made, and that cookies outlive a run."""

    def run_until_loaded(self, session, env):
        started = session.servers.requests()
        client = session.start_client(env=env)
        session.servers.wait_for_page(client, "login")
        client.stop()
        return [r for r in session.servers.requests()[len(started):] if r["path"] == "/login?desktop=1"]

    def test_cookie_set_in_one_run_is_sent_in_the_next(self):
        with harness.Session("profile-cookie") as session:
            data_home = os.path.join(session.home, "not", "yet", "there")  # parents are made too
            env = session.user_env(data_home=data_home)
            first = self.run_until_loaded(session, env)
            profile = os.path.join(data_home, "com.orvalia.desktop")
            self.assertTrue(os.path.isdir(profile))
            self.assertEqual(oct(stat.S_IMODE(os.stat(profile).st_mode)), oct(0o700))  # cookies: owner only
            second = self.run_until_loaded(session, env)
        self.assertEqual(first[0]["cookies"], [])
        self.assertEqual(second[0]["cookies"], ["orvalia_visits=1"])

    def test_default_location_is_under_home(self):
        with harness.Session("profile-default") as session:
            env = session.user_env(XDG_DATA_HOME=None)
            self.run_until_loaded(session, env)
            profile = os.path.join(env["HOME"], ".local", "share", "com.orvalia.desktop")
            self.assertTrue(os.path.isdir(profile), profile)


class StartFailureTest(unittest.TestCase):
    """A start failure ends the process with 101 and one diagnostic, and loads nothing."""

    def test_start_failures(self):
        with harness.Session("start-failure") as session:
            blocker = os.path.join(session.home, "a-file")
            open(blocker, "w").close()
            cases = {
                "profile folder cannot be made": session.user_env(data_home=os.path.join(blocker, "data")),
                "no display": session.user_env(DISPLAY=None),
            }
            for name, env in cases.items():
                with self.subTest(name):
                    client = session.start_client(env=env)
                    status = client.wait_exit(timeout=60)
                    self.assertEqual(status, harness.START_FAILURE_STATUS)
                    diagnostics = re.findall(f"^{re.escape(harness.START_FAILURE_PREFIX)}.+$", client.stderr(),
                                             re.MULTILINE)
                    self.assertEqual(len(diagnostics), 1, client.stderr())
            self.assertEqual(session.servers.requests(), [])


if __name__ == "__main__":
    unittest.main(verbosity=2)
