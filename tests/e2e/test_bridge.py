#!/usr/bin/env python3
"""The page bridge in the real engine: globals, answers, events, forged calls and the origin policy.

    python3 tests/e2e/test_bridge.py [TestClass]      (root; enters the sandbox by itself)
"""
import json
import unittest
import urllib.parse

import desktop
import harness
from harness import hosts

harness.enter_sandbox()

DOCS = ("https://docs.orvalia.com/desktop/remote-access/configuration",
        "https://docs.orvalia.com/desktop/remote-access/api")
NOT_ENABLED = "The `{}` module is not enabled. You must enable one of its APIs in the allowlist."
SCOPE = "Not allowed by the scope"


class BridgePageTest(harness.SessionTest):
    """One client run on a page that probes the bridge from the inside."""

    session_name = "bridge"

    @classmethod
    def prepare(cls):
        cls.session.servers.set_routes([{"path": "/login", "file": "e2e/bridge_probe.html"}])
        cls.client = cls.session.start_client()
        wait = cls.session.servers.wait_for_report
        cls.globals = wait("bridge-globals")["data"]
        cls.answers = wait("bridge-answers")["data"]
        cls.events = wait("bridge-events")["data"]
        cls.forged = wait("bridge-forged")["data"]
        cls.subframe = wait("bridge-subframe")["data"]
        cls.isolation = wait("bridge-isolation")["data"]
        cls.loose = wait("bridge-loose-arguments")["data"]
        cls.sources = wait("bridge-sources")["data"]
        errors = [r["body"] for r in cls.session.servers.reports() if r["body"].get("name") == "page-error"
                  and "handler failed" not in r["body"]["data"]["message"]]
        assert not errors, errors

    def test_globals_are_defined_as_fixed_frozen_or_plain(self):
        fixed = {"writable": False, "enumerable": False, "configurable": False}
        g = self.globals
        for name in ("ipc", "__KOVRA_IPC__", "__KOVRA_PATTERN__"):
            self.assertEqual({k: g[name][k] for k in fixed}, fixed, name)
            self.assertTrue(g[name]["frozen"], name)
        for name in ("__KOVRA_POST_MESSAGE__", "__KOVRA_METADATA__"):
            self.assertEqual({k: g[name][k] for k in fixed}, fixed, name)
        for name in ("__KOVRA__", "__KOVRA_INVOKE__"):
            self.assertTrue(g[name]["writable"] and g[name]["enumerable"] and g[name]["configurable"], name)
        self.assertEqual(g["pattern"], {"pattern": "brownfield"})
        self.assertEqual(g["metadata"], {"__windows": [{"label": "main"}], "__currentWindow": {"label": "main"}})
        self.assertFalse(g["ipcReplaced"])
        self.assertTrue(g["namespacesFrozen"])
        self.assertFalse(g["apiFrozen"])
        for namespace in ("kovra", "event", "app", "cli", "clipboard", "dialog", "fs", "globalShortcut", "http",
                          "notification", "os", "path", "process", "shell", "updater", "window"):
            self.assertIn(namespace, g["namespaces"])
        self.assertEqual(g["convertFileSrc"], "https://asset.localhost/%2Fa%20b%2Fc.png")
        self.assertEqual(g["kovraConvertFileSrc"], "https://stream.localhost/x")
        self.assertEqual(g["eventNames"], ["kovra://resize", "kovra://update-status"])

    def test_every_call_gets_its_own_answer(self):
        a = self.answers
        self.assertEqual(a["unknown"], {"error": "command no_such_command not found"})
        self.assertTrue(a["burstMatched"])
        self.assertEqual(a["queued"], {"error": "command queued_command not found"})
        self.assertEqual(a["badType"], {"error": "Error: Invalid argument type."})
        self.assertEqual(a["app"], {"ok": "0.1.0"})  # the App group answers an admitted page
        self.assertEqual(a["fs"], {"error": NOT_ENABLED.format("Fs")})
        self.assertEqual(a["plugin"], {"error": "plugin demo not found"})
        self.assertEqual(a["permissionWrite"], "Readonly property")

    def test_listeners_run_newest_first_and_by_label(self):
        e = self.events
        self.assertEqual(e["order"], ["second", "first"])
        # Page emits carry the emitting window's label; a listener of window "other" hears none.
        self.assertEqual(e["labels"], [["main", "main"], ["global", "main", {"n": 1}],
                                       ["main", "main"], ["global", "main", {"n": 2}]])
        self.assertEqual(e["once"], [1])
        self.assertEqual(e["throwing"], 2)  # a once-handler that throws stays registered
        self.assertIn("Event name must include only alphanumeric characters", e["badName"]["error"])
        self.assertEqual(e["accented"], {"ok": None})

    def test_a_throwing_listener_silences_no_other(self):
        i = self.isolation
        self.assertEqual(i["order"], ["throwing", "older"])
        self.assertEqual(i["errors"], [{"message": "Error: handler failed: isolated failure",
                                        "source": hosts.APP_URL}])
        self.assertEqual(i["update"], "settled")

    def test_missing_or_null_arguments_throw_nothing(self):
        loose = dict(self.loose)
        self.assertEqual(loose.pop("invokeNull"), {"error": "Error: Invalid argument type."})
        self.assertEqual(loose, {"alertNone": "undefined", "alertNull": "undefined", "confirmNone": "promise",
                                 "confirmNull": "promise", "messageNone": "promise", "askNull": "promise",
                                 "confirmDialogNone": "promise"})

    def test_no_function_source_shows_a_hidden_name(self):
        self.assertEqual(self.sources["hiddenFunctions"], 1)  # the event dispatch
        self.assertEqual(self.sources["leaking"], [])

    def test_a_subframe_cannot_reach_the_native_side(self):
        self.assertEqual(self.subframe, {"api": "object", "ipc": "undefined", "invokeQueue": "undefined",
                                         "invoke": "TypeError"})

    def test_forged_calls_are_dropped_with_one_line_each(self):
        self.assertEqual(self.forged, {"answered": False, "callbackLeft": True})
        stderr = self.client.stderr()
        self.assertIn("received ipc message without a __KOVRA_INVOKE_KEY__\n", stderr)
        self.assertIn("bad __KOVRA_INVOKE_KEY__ value received in ipc message\n", stderr)


class NavigationTest(harness.SessionTest):
    """One client run whose page reloads with calls in flight and then leaves for a page the policy
    refuses, which tries to hear the window's events through the listeners the first page left."""

    session_name = "bridge-navigation"

    @classmethod
    def prepare(cls):
        foreign = hosts.url("foreign", "/e2e/bridge_foreign.html")
        first = hosts.url("app", "/e2e/bridge_reload.html") + "?next=" + urllib.parse.quote(foreign, safe="")
        cls.session.servers.set_routes([{"path": "/login", "host": hosts.host("app").name,
                                         "body": f"<script>location.replace({json.dumps(first)})</script>"}])
        cls.client = cls.session.start_client()
        wait = cls.session.servers.wait_for_report
        cls.reload = wait("bridge-reload", timeout=60)["data"]
        cls.planted = wait("foreign-ready")["data"]["planted"]
        display = cls.session.display
        window = display.wait_for_window("Orvalia")
        geometry = display.geometry(window)
        desktop.xdo(display, "windowsize", str(window), str(geometry["width"] - 120), str(geometry["height"] - 60))
        cls.heard = wait("foreign-heard")["data"]

    def test_each_call_is_answered_at_most_once_across_a_reload(self):
        first, second = self.reload["first"], self.reload["second"]
        self.assertEqual(len(first), 60)
        for i, call in enumerate(first):  # answered in the old document, warned of in the new, or lost
            self.assertLessEqual(call["calls"] + call["warnings"], 1, i)
        self.assertEqual(second, [{"calls": 1, "warnings": 0}] * 60)

    def test_a_refused_page_hears_no_window_events(self):
        self.assertEqual(self.planted, [])
        self.assertTrue(self.heard["resized"])
        self.assertEqual(self.heard["heard"], [])


class OriginTourTest(harness.SessionTest):
    """One client run that walks through every kind of origin and asks each what it may reach."""

    STOPS = (
        ("own", hosts.url("app", "/e2e/bridge_origin.html")),
        ("port", hosts.url("app", "/e2e/bridge_origin.html", port=8443)),
        ("apex", hosts.url("apex", "/e2e/bridge_origin.html")),
        ("sub", hosts.url("sub", "/e2e/bridge_origin.html")),
        ("http", hosts.url("app", "/e2e/bridge_origin.html", scheme="http")),
        ("ip", f"https://{hosts.host('app').address}/e2e/bridge_origin.html"),
        ("foreign", hosts.url("foreign", "/e2e/bridge_origin.html")),
    )

    session_name = "bridge-origins"

    @classmethod
    def prepare(cls):
        urls = [f"{url}?stop={stop}" for stop, url in cls.STOPS]
        first = urls[0] + "".join(f"&next={u.replace('?', '%3F').replace('=', '%3D')}" for u in urls[1:])
        cls.session.servers.set_routes([{"path": "/login", "host": hosts.host("app").name,
                                         "body": f"<script>location.replace({json.dumps(first)})</script>"}])
        cls.client = cls.session.start_client()
        cls.stops = {stop: cls.session.servers.wait_for_report(f"origin-{stop}")["data"] for stop, _ in cls.STOPS}

    def test_own_and_admitted_pages(self):
        own = self.stops["own"]
        self.assertEqual(own["command"], {"error": "command no_such_command not found"})
        self.assertEqual(own["builtin"], {"ok": None})
        self.assertEqual(own["plugin"], {"error": "plugin demo not found"})
        for stop in ("port", "apex"):
            self.assertEqual(self.stops[stop]["command"], {"error": "command no_such_command not found"}, stop)
            self.assertEqual(self.stops[stop]["builtin"], {"ok": None}, stop)
            self.assertEqual(self.stops[stop]["plugin"], {"error": SCOPE}, stop)

    def test_other_origins_are_refused_with_their_url(self):
        for stop in ("sub", "http", "ip", "foreign"):
            report = self.stops[stop]
            for destination in ("command", "builtin", "plugin"):
                text = report[destination]["error"]
                self.assertTrue(text.startswith(f"Scope not defined for URL `{report['origin']}/"), (stop, text))
                self.assertTrue(text.endswith(f"`. See {DOCS[0]} and {DOCS[1]}"), (stop, text))


if __name__ == "__main__":
    unittest.main(verbosity=2)
