#!/usr/bin/env python3
"""The built-in facilities from the page, in the real client: App answers and refusals, Window
queries and requests checked against the X window, Shell open reaching a recording default handler,
the yes/no box answered by a user, and HTTP requests to the web application host.

    python3 tests/e2e/test_facilities.py [TestClass]      (root; enters the sandbox by itself)
"""
import json
import os
import time
import unittest

import accessibility
import desktop
import harness
from desktop import wait_for_state, xdo
from harness import hosts

harness.enter_sandbox()

HERE = os.path.dirname(os.path.abspath(__file__))
RECORDER = os.path.join(HERE, "record_arguments.py")
DRAG_SOURCE = os.path.join(HERE, "drag_source.py")
APP = hosts.url("app", "")
DOC = "https://docs.orvalia.com/desktop/allowlist"
NOT_ENABLED = "The `{}` module is not enabled. You must enable one of its APIs in the allowlist."
NOT_ALLOWED = f"API not in the allowlist ({DOC})"
NAMED = "'{}' not in the allowlist (" + DOC + ")"
SCOPE_PATTERN = r"^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+"
ODD_ADDRESS = f"{APP}/open this/\"quoted\" 'single';semi?x=1&y=$(z)"
WINDOW_AT = (200, 60)
SOURCE_AT = (20, 900)  # the drag source, below the client's window

JSON_BODY = '{"hello": "world", "n": 1}'
TEXT_BODY = "h\u00e9llo w\u00f6rld"


def install_recording_handlers(home: str, env: dict) -> dict:
    """A desktop entry that is the user's default handler of mailto: and https: addresses, and a
    `firefox` on the search path; both record their arguments. Returns the record files."""
    records = {"default": os.path.join(home, "default-handler.jsonl"), "firefox": os.path.join(home, "firefox.jsonl")}
    applications = os.path.join(env["XDG_DATA_HOME"], "applications")
    os.makedirs(applications, exist_ok=True)
    with open(os.path.join(applications, "orvalia-recorder.desktop"), "w", encoding="utf-8") as f:
        f.write("[Desktop Entry]\nType=Application\nName=Recorder\n"
                f"Exec=/usr/bin/python3 {RECORDER} {records['default']} %u\n"
                "MimeType=x-scheme-handler/mailto;x-scheme-handler/https;\n")
    os.makedirs(env["XDG_CONFIG_HOME"], exist_ok=True)
    with open(os.path.join(env["XDG_CONFIG_HOME"], "mimeapps.list"), "w", encoding="utf-8") as f:
        f.write("[Default Applications]\nx-scheme-handler/mailto=orvalia-recorder.desktop\n"
                "x-scheme-handler/https=orvalia-recorder.desktop\n")
    bin_dir = os.path.join(home, "bin")
    os.makedirs(bin_dir, exist_ok=True)
    firefox = os.path.join(bin_dir, "firefox")
    with open(firefox, "w", encoding="utf-8") as f:
        f.write(f"#!/bin/sh\nexec /usr/bin/python3 {RECORDER} {records['firefox']} \"$@\"\n")
    os.chmod(firefox, 0o755)
    env["PATH"] = bin_dir + os.pathsep + env.get("PATH", "")
    return records


def recorded(path: str, count: int, timeout: float = 15) -> list[list[str]]:
    def lines():
        try:
            with open(path, encoding="utf-8") as f:
                found = [json.loads(line) for line in f if line.endswith("\n")]
        except FileNotFoundError:
            return None
        return found if len(found) >= count else None
    return harness.wait_until(lines, timeout, interval=0.1, what=f"{count} records in {path}")


class FacilitiesTest(harness.SessionTest):
    """One client on the probe page, with a window manager, a tray host (a close then hides the
    window), an accessibility bus and recording handlers of addresses."""

    session_name = "facilities"

    @classmethod
    def prepare(cls):
        session = cls.session
        desktop.start_window_manager(session)
        desktop.start_status_notifier_host(session)
        accessibility.start_bus(session)
        env = session.user_env()
        cls.records = install_recording_handlers(session.home, env)
        cls.routes = [
            {"path": "/login", "file": "e2e/facilities_probe.html"},
            {"path": "/e2e/http/json", "body": JSON_BODY,
             "headers": {"Content-Type": "application/json", "X-Twice": ["one", "two"]}},
            {"path": "/e2e/http/text", "body": TEXT_BODY, "headers": {"Content-Type": "text/plain; charset=utf-8"}},
        ]
        cls.command_id = 0
        session.servers.set_routes(cls.routes)
        cls.client = session.start_client(env=env)
        cls.window = session.display.wait_for_window("Orvalia")
        xdo(session.display, "windowmove", "--sync", str(cls.window), *map(str, WINDOW_AT))
        wait = session.servers.wait_for_report
        cls.app = wait("facilities-app", timeout=60)["data"]
        cls.shell = wait("facilities-shell")["data"]
        cls.http = wait("facilities-http")["data"]

    @classmethod
    def tearDownClass(cls):
        errors = [r["body"]["data"] for r in cls.session.servers.reports() if r["body"].get("name") == "page-error"]
        cls.session.screenshot("facilities.png")
        super().tearDownClass()
        assert not errors, errors

    @classmethod
    def send_command(cls, action: str, **fields) -> int:
        """Gives the page one command to run; returns its number."""
        cls.command_id += 1
        body = json.dumps({"id": cls.command_id, "action": action, **fields})
        cls.session.servers.set_routes(cls.routes + [{"path": "/e2e/facilities-command", "body": body,
                                                      "headers": {"Content-Type": "application/json"}}])
        return cls.command_id

    @classmethod
    def command(cls, action: str, timeout: float = 30, **fields):
        """Has the page run one command; returns what it reported."""
        number = cls.send_command(action, **fields)
        return cls.session.servers.wait_for_report(f"facilities-command-{number}", timeout)["data"]

    def manage(self, *types: str) -> list:
        return self.command("manage", types=list(types))

    def query(self, until=lambda facts: True, timeout: float = 15) -> dict:
        """The page's window facts once they satisfy `until`."""
        last = {}

        def facts():
            last.update(self.command("query"))
            return until(last)
        try:
            harness.wait_until(facts, timeout, interval=0.2, what="the page to see the window's new state")
        except TimeoutError as e:
            raise TimeoutError(f"{e}; last facts {last}") from None
        return dict(last)

    def x_state(self, **expected) -> dict:
        return wait_for_state(self.session.display, self.window, **expected)

    # ---- App, refusals and dialogs that show nothing ------------------------------------------------

    def test_app_answers(self):
        a = self.app
        self.assertEqual(a["version"], {"ok": "0.1.0"})
        self.assertEqual(a["name"], {"ok": "Orvalia Zezuzir"})
        self.assertEqual(a["kovraVersion"], {"ok": "1.8.3"})
        self.assertEqual(a["show"], {"error": NOT_ALLOWED})
        self.assertEqual(a["getVersion"], {"error": "unknown variant `getVersion`, expected one of `getAppVersion`, "
                                                    "`getAppName`, `getKovraVersion`, `show`, `hide`"})

    def test_refusals_carry_their_texts(self):
        a = self.app
        self.assertEqual(a["fs"], {"error": NOT_ENABLED.format("Fs")})
        self.assertEqual(a["fsLower"], {"error": NOT_ENABLED.format("fs")})
        self.assertEqual(a["clipboard"], {"error": NOT_ENABLED.format("Clipboard")})
        self.assertEqual(a["createWebview"], {"error": NOT_ALLOWED})
        self.assertEqual(a["setTitle"], {"error": NAMED.format("window > setTitle")})
        self.assertEqual(a["setMaximizable"], {"error": NAMED.format("window")})
        self.assertEqual(a["isMaximized"], {"ok": False})
        self.assertEqual(a["otherLabel"], {"error": "webview not found: invalid label or it was closed"})
        self.assertEqual(a["open"], {"error": NOT_ALLOWED})
        self.assertEqual(a["execute"], {"error": NOT_ALLOWED})

    def test_alert_and_message_show_nothing(self):
        self.assertEqual(self.app["alert"], "undefined")
        self.assertEqual(self.app["message"], {"error": NAMED.format("dialog > message")})
        self.assertEqual(self.app["confirm"], {"error": NAMED.format("dialog > confirm")})
        self.assertEqual(accessibility.boxes(self.session), [])

    def test_notifications_are_granted(self):
        self.assertEqual(self.app["permission"], "granted")
        self.assertEqual(self.app["requestPermission"], {"ok": "granted"})
        self.assertEqual(self.app["notification"], {"ok": None})

    # ---- Window ------------------------------------------------------------------------------------

    def test_facts_are_the_x_window(self):
        facts = self.query()
        x = self.session.display.geometry(self.window)
        self.assertEqual(facts["innerPosition"], {"x": x["x"], "y": x["y"]})
        self.assertEqual(facts["innerSize"], {"width": x["width"], "height": x["height"]})
        # Frameless: the frame is the client area.
        self.assertEqual(facts["outerPosition"], facts["innerPosition"])
        self.assertEqual(facts["outerSize"], facts["innerSize"])
        self.assertEqual(facts["scaleFactor"], 1)
        self.assertEqual((facts["isDecorated"], facts["isResizable"], facts["isFullscreen"]), (False, True, False))
        self.assertEqual((facts["title"], facts["theme"]), ("Orvalia", "light"))
        screen = {"position": {"x": 0, "y": 0}, "size": {"width": 1600, "height": 1000}, "scaleFactor": 1}
        for monitor in (facts["currentMonitor"], facts["primaryMonitor"], *facts["availableMonitors"]):
            self.assertEqual({k: monitor[k] for k in screen}, screen)
            self.assertTrue(monitor["name"] is None or isinstance(monitor["name"], str))

    def test_position_and_size_read_back(self):
        display = self.session.display
        xdo(display, "windowmove", "--sync", str(self.window), "240", "90")
        xdo(display, "windowsize", "--sync", str(self.window), "1000", "700")
        facts = self.query(lambda f: f["innerSize"] == {"width": 1000, "height": 700}
                           and f["innerPosition"] == {"x": 240, "y": 90})
        self.assertEqual(facts["outerSize"], {"width": 1000, "height": 700})
        xdo(display, "windowmove", "--sync", str(self.window), *map(str, WINDOW_AT))
        xdo(display, "windowsize", "--sync", str(self.window), "1280", "800")

    def test_requests_change_the_x_window(self):
        steps = (
            ("maximize", {"maximized": True}, {"isMaximized": True}),
            ("unmaximize", {"maximized": False}, {"isMaximized": False}),
            ("toggleMaximize", {"maximized": True}, {"isMaximized": True}),
            ("toggleMaximize", {"maximized": False}, {"isMaximized": False}),
            ("minimize", {"minimized": True}, {"isMinimized": True}),
            ("unminimize", {"minimized": False, "mapped": True}, {"isMinimized": False}),
            ("hide", {"mapped": False}, {"isVisible": False}),
            ("show", {"mapped": True}, {"isVisible": True}),
            # The close button's road: the window-event handler hides the window, with a tray icon shown.
            ("close", {"mapped": False}, {"isVisible": False}),
            ("show", {"mapped": True}, {"isVisible": True}),
            ("setFocus", {"active": True}, {"isFocused": True}),
        )
        for request, x_expected, page_expected in steps:
            with self.subTest(request):
                self.assertEqual(self.manage(request), [{"ok": None}])
                self.x_state(**x_expected)
                self.query(lambda f: all(f[k] == v for k, v in page_expected.items()))
        self.assertTrue(self.client.running())

    def test_the_drag_region_moves_and_maximizes_the_window(self):
        display = self.session.display
        self.x_state(mapped=True, maximized=False)
        start = display.geometry(self.window)
        x, y = start["x"] + 300, start["y"] + 20  # on the drag region at the top of the page
        xdo(display, "mousemove", str(x), str(y), "mousedown", "1")
        time.sleep(0.3)  # the press reaches the native side through the page
        for step in range(1, 6):
            xdo(display, "mousemove", str(x + 20 * step), str(y + 12 * step))
            time.sleep(0.05)
        xdo(display, "mouseup", "1")
        moved = harness.wait_until(lambda: (lambda g: g if (g["x"], g["y"]) == (start["x"] + 100, start["y"] + 60)
                                            else None)(display.geometry(self.window)),
                                   10, what="the window to follow the pointer")
        self.assertEqual((moved["width"], moved["height"]), (start["width"], start["height"]))

        # A double press: the first press's drag has nothing to follow once the button is up.
        xdo(display, "mousemove", str(x + 100), str(y + 60), "click", "--repeat", "2", "--delay", "80", "1")
        self.x_state(maximized=True)
        # Presses at the same place of the window within the double-click time would count on as a
        # third and a fourth.
        time.sleep(1)
        maximized = display.geometry(self.window)
        xdo(display, "mousemove", str(maximized["x"] + 300), str(maximized["y"] + 20), "click", "--repeat", "2",
            "--delay", "80", "1")
        self.x_state(maximized=False)
        xdo(display, "windowmove", "--sync", str(self.window), *map(str, WINDOW_AT))

    # ---- Shell -------------------------------------------------------------------------------------

    def test_open_hands_each_address_to_the_default_handler_as_one_argument(self):
        self.assertEqual(self.shell["mailto"], {"ok": None})
        self.assertEqual(self.shell["odd"], {"ok": None})
        opened = recorded(self.records["default"], 2)
        self.assertCountEqual(opened, [["mailto:ab@example.org"], [ODD_ADDRESS]])

    def test_a_named_opener_gets_the_address_as_its_one_argument(self):
        self.assertEqual(self.shell["withOpener"], {"ok": None})
        self.assertEqual(recorded(self.records["firefox"], 1), [[f"{APP}/with-firefox"]])

    def test_open_refusals(self):
        scope = ("shell error: failed to open: Scoped command argument at position 0 was found, but failed regex "
                 f"validation {SCOPE_PATTERN}")
        self.assertEqual(self.shell["oneLetter"], {"error": scope})
        self.assertEqual(self.shell["file"], {"error": scope})
        self.assertEqual(self.shell["unknownOpener"], {"error": "unknown program name: bash"})

    # ---- Dialog ------------------------------------------------------------------------------------

    def ask(self, message: str, options: dict | None, title: str, button: str) -> tuple:
        """Asks from the page and answers the box titled `title` with the button, as a user does;
        returns what the box showed and the page's answer."""
        number = self.send_command("ask", message=message, options=options)
        display = self.session.display
        window = display.wait_for_window(title, timeout=30)
        box = accessibility.wait_for_box(self.session)
        xprop = display._run("xprop", "-id", str(window), "WM_TRANSIENT_FOR", "_NET_WM_STATE").stdout
        seen = {"labels": box["labels"], "buttons": [b["name"] for b in box["buttons"]],
                "over": int(xprop.split("window id # ")[1].split()[0], 16) if "window id # " in xprop else None,
                "modal": "_NET_WM_STATE_MODAL" in xprop}
        accessibility.click(self.session, box, button)
        accessibility.wait_for_no_box(self.session)
        answer = self.session.servers.wait_for_report(f"facilities-command-{number}")["data"]
        return seen, answer

    def test_ask_shows_a_box_over_the_window_and_answers_the_users_choice(self):
        seen, answer = self.ask("¿Continuar con la cita?", {"title": "Pregunta", "okLabel": "Sí",
                                                            "cancelLabel": "Ahora no", "type": "warning"},
                                "Pregunta", "Sí")
        self.assertIn("¿Continuar con la cita?", seen["labels"])
        self.assertEqual(seen["buttons"], ["Sí", "Ahora no"])
        self.assertEqual((seen["over"], seen["modal"]), (self.window, True))
        self.assertEqual(answer, {"ok": True})

        seen, answer = self.ask("Solo el mensaje", None, "Orvalia Zezuzir", "No")
        self.assertEqual(seen["buttons"], ["Yes", "No"])
        self.assertEqual(answer, {"ok": False})

    # ---- Http --------------------------------------------------------------------------------------

    def echoed(self, result: dict) -> dict:
        self.assertIn("ok", result, result)
        self.assertEqual(result["ok"]["status"], 200)
        return result["ok"]["data"]

    def test_requests_to_the_application_host(self):
        h = self.http
        self.assertEqual(h["clientId"], "number")
        response = h["json"]["ok"]
        self.assertEqual(response["data"], json.loads(JSON_BODY))
        self.assertEqual(response["url"], f"{APP}/e2e/http/json?q=a%20b%26c")
        self.assertEqual(response["status"], 200)
        self.assertTrue(response["ok"])
        self.assertEqual(response["headers"]["content-type"], "application/json")
        self.assertEqual(response["rawHeaders"]["x-twice"], ["one", "two"])
        self.assertEqual(h["text"]["ok"]["data"], TEXT_BODY)
        self.assertEqual(h["bytes"]["ok"]["data"], list(TEXT_BODY.encode()))

    def test_bodies_reach_the_host(self):
        h = self.http
        post_json = self.echoed(h["postJson"])
        self.assertEqual(post_json["method"], "POST")
        self.assertEqual(json.loads(post_json["body"]), {"a": [1, "é"]})
        self.assertEqual(post_json["headers"]["content-type"], "application/json")
        self.assertEqual(post_json["headers"]["x-probe"], "yes")
        self.assertEqual(self.echoed(h["postText"])["body"], "plain text")
        self.assertEqual(self.echoed(h["postBytes"])["bodyBytes"], [0, 1, 254, 255])
        form = self.echoed(h["postForm"])
        self.assertEqual(form["headers"]["content-type"], "application/x-www-form-urlencoded")
        self.assertEqual(sorted(form["body"].split("&")), ["city=Lima", "name=Ana"])

    def test_requests_outside_the_scope_are_refused(self):
        h = self.http
        refused = "url not allowed on the configured scope: {}"
        self.assertEqual(h["foreign"], {"error": refused.format("https://foreign.test/e2e/http/json")})
        self.assertEqual(h["plainHttp"], {"error": refused.format("http://app.orvalia.test/e2e/http/json")})
        self.assertEqual(h["apex"], {"error": refused.format("https://orvalia.test/e2e/http/json")})
        self.assertEqual(h["notDropped"], {"error": "path not allowed on the configured scope: /etc/hostname"})
        self.assertEqual(h["dropped"], {"error": "http client dropped or not initialized"})
        self.assertEqual(h["droppedForeign"], {"error": refused.format("https://foreign.test/e2e/http/json")})
        foreign_requests = [r for r in self.session.servers.requests()
                            if r["path"].startswith("/e2e/http/") and not r["host"].startswith("app.")]
        self.assertEqual(foreign_requests, [])

    def test_a_dropped_file_travels_in_a_form(self):
        path = os.path.join(self.session.home, "dropped note.txt")
        with open(path, "w", encoding="utf-8") as f:
            f.write("contenido del archivo")
        self.drop_file(path)
        result = self.command("sendDropped")
        self.assertEqual(result["path"], path)
        body = self.echoed(result["form"])
        self.assertTrue(body["headers"]["content-type"].startswith("multipart/form-data; boundary="))
        self.assertIn('Content-Disposition: form-data; name="upload"; filename="nota.txt"\r\n'
                      "Content-Type: text/plain\r\n\r\ncontenido del archivo\r\n", body["body"])
        self.assertIn('Content-Disposition: form-data; name="note"\r\n\r\nhola\r\n', body["body"])
        # The same file named through its folder's parent.
        self.assertEqual(result["parent"]["error"], "path not allowed on the configured scope: " + os.path.join(
            os.path.dirname(path), "..", os.path.basename(os.path.dirname(path)), os.path.basename(path)))

    def drop_file(self, path: str) -> None:
        """Drags the file from another program's window onto the client's and waits for the page to
        hear the drop."""
        display = self.session.display
        self.x_state(mapped=True, minimized=False)
        source = self.session.start_client(["/usr/bin/python3", DRAG_SOURCE, "--title", "file source",
                                            "--uri", "file://" + path.replace(" ", "%20")])
        try:
            window = display.wait_for_window("file source")
            xdo(display, "windowmove", "--sync", str(window), *map(str, SOURCE_AT))
            where = display.geometry(window)
            start = (where["x"] + where["width"] // 2, where["y"] + where["height"] // 2)
            client = display.geometry(self.window)
            end = (client["x"] + 400, client["y"] + 300)
            xdo(display, "mousemove", *map(str, start), "mousedown", "1")
            for i in range(1, 13):
                xdo(display, "mousemove", str(start[0] + (end[0] - start[0]) * i // 12),
                    str(start[1] + (end[1] - start[1]) * i // 12))
                time.sleep(0.05)
            for wiggle in (3, 0, 3, 0):
                time.sleep(0.15)
                xdo(display, "mousemove", str(end[0] + wiggle), str(end[1]))
            xdo(display, "mouseup", "1")
        finally:
            source.stop()


if __name__ == "__main__":
    unittest.main(verbosity=2)
