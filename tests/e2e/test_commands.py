#!/usr/bin/env python3
"""The six application commands and the laravel:notify event in the real client, with a real
Secret Service (gnome-keyring, unlocked) and a notification server that records what it receives.

    python3 tests/e2e/test_commands.py [TestClass]      (root; enters the sandbox by itself)
"""
import json
import os
import shutil
import sys
import time
import unittest

import harness

sys.path.insert(0, os.path.join(harness.REPO, "tests", "linux"))
import session_services  # noqa: E402

harness.enter_sandbox()

FALLBACK_IDENTITY = "{1AC14E77-02E7-4E5D-B744-2EB1AE5198B7}\\WindowsPowerShell\\v1.0\\powershell.exe"
STORAGE_UNREACHABLE = "Couldn't access platform secure storage: Windows ERROR_NO_SUCH_LOGON_SESSION"
KEY = "llave \U0001F511"


def probe_route(report, steps):
    """The login page as a probe that runs one step function of commands_probe.js and reports."""
    page = ('<!doctype html><meta charset="utf-8"><script src="/e2e/report.js"></script>'
            f'<script src="/e2e/commands_probe.js"></script><script>probe("{report}", {steps});</script>')
    return [{"path": "/login", "headers": {"Content-Type": "text/html; charset=utf-8"}, "body": page}]


def invalid(key, command, reason):
    return {"error": f"invalid args `{key}` for command `{command}`: {reason}"}


class CommandsTest(harness.SessionTest):
    """Two runs of the client on one keyring: the build-tree binary, then a copy installed elsewhere."""

    session_name = "commands"
    services: list = []  # processes started beside the session, stopped after it

    @classmethod
    def prepare(cls):
        session = cls.session
        env = session.user_env()
        cls.notifications_file = os.path.join(session.artifacts, "notifications.jsonl")
        cls.autostart_entry = os.path.join(env["XDG_CONFIG_HOME"], "autostart", "OrvaliaDesktop.desktop")
        cls.services = []
        try:
            cls.services.append(session_services.start_keyring(env, os.path.join(session.home, "keyring"),
                                                               os.path.join(session.artifacts, "keyring.log")))
            cls.services.append(session_services.start_notification_recorder(env, cls.notifications_file))
            servers = session.servers

            servers.set_routes(probe_route("commands-first-run", "firstRun"))
            first = session.start_client(env=env)
            cls.first = servers.wait_for_report("commands-first-run", timeout=60)["data"]
            cls.wait_for_notifications(4)
            time.sleep(1)  # room for a toast that should not come
            cls.first_toasts = cls.notifications()
            cls.entry_after_first = cls.read_entry()
            first.stop()

            cls.installed = os.path.join(session.home, "opt", "orvalia-desktop")
            os.makedirs(os.path.dirname(cls.installed))
            shutil.copy2(harness.client_binary(), cls.installed)
            servers.set_routes(probe_route("commands-second-run", "secondRun"))
            session.start_client([cls.installed], env=env)
            cls.second = servers.wait_for_report("commands-second-run", timeout=60)["data"]
            cls.second_toasts = cls.wait_for_notifications(len(cls.first_toasts) + 1)
            cls.entry_after_second = cls.read_entry()
        except BaseException:
            cls.stop_services()
            raise

    @classmethod
    def tearDownClass(cls):
        super().tearDownClass()
        cls.stop_services()

    @classmethod
    def stop_services(cls):
        for service in reversed(cls.services):
            session_services.stop(service)

    @classmethod
    def notifications(cls):
        try:
            with open(cls.notifications_file, encoding="utf-8") as f:
                return [json.loads(line) for line in f if line.endswith("\n")]
        except FileNotFoundError:
            return []

    @classmethod
    def wait_for_notifications(cls, count):
        def enough():
            seen = cls.notifications()
            return seen if len(seen) >= count else None
        return harness.wait_until(enough, 30, what=f"{count} notifications")

    @classmethod
    def read_entry(cls):
        """The autostart entry's keys, values exactly as written."""
        try:
            with open(cls.autostart_entry, encoding="utf-8") as f:
                lines = f.read().splitlines()
        except FileNotFoundError:
            return None
        return dict(line.split("=", 1) for line in lines if "=" in line and not line.startswith(("#", "[")))

    def test_binding_failures_are_answered_with_their_texts(self):
        r = self.first
        self.assertEqual(r["unknown"], {"error": "command Save_sanctum_token not found"})
        self.assertEqual(r["missingToken"], invalid("token", "save_sanctum_token",
                                                    "command save_sanctum_token missing required key token"))
        self.assertEqual(r["nullToken"], invalid("token", "save_sanctum_token", "invalid type: null, expected a string"))
        self.assertEqual(r["numberToken"], invalid("token", "save_sanctum_token",
                                                   "invalid type: floating point `1.5`, expected a string"))
        self.assertEqual(r["noTitleNoBody"], invalid("title", "show_native_notification",
                                                     "command show_native_notification missing required key title"))
        self.assertEqual(r["numericBody"], invalid("body", "show_native_notification",
                                                   "invalid type: integer `2`, expected a string"))
        self.assertEqual(r["enabledOne"], invalid("enabled", "set_autostart",
                                                  "invalid type: integer `1`, expected a boolean"))
        self.assertEqual(r["enabledText"], invalid("enabled", "set_autostart",
                                                   'invalid type: string "true", expected a boolean'))

    def test_vault_keeps_one_token(self):
        r = self.first
        self.assertEqual((r["loadBefore"], r["clearBefore"]), ({"ok": None}, {"ok": None}))
        self.assertEqual((r["saveKey"], r["loadKey"]), ({"ok": None}, {"ok": KEY}))
        self.assertEqual(r["saveTooLong"],
                         {"error": "Attribute 'password' is longer than platform limit of 2560 chars"})
        self.assertEqual(r["loadAfterTooLong"], {"ok": KEY})
        self.assertEqual((r["saveLongest"], r["loadLongest"]), ({"ok": None}, {"ok": "\U0001F511" * 640}))
        self.assertEqual((r["saveEmpty"], r["loadEmpty"]), ({"ok": None}, {"ok": ""}))
        self.assertEqual(r["saveKept"], {"ok": None})

    def test_token_saved_in_one_run_is_loaded_in_the_next(self):
        self.assertEqual(self.second["loadKept"], {"ok": "kept-for-the-next-run"})
        self.assertEqual((self.second["clear"], self.second["loadCleared"]), ({"ok": None}, {"ok": None}))

    def test_toasts_of_command_and_event_arrive_and_malformed_events_show_nothing(self):
        self.assertEqual((self.first["notifyCommand"], self.first["notifyEmpty"]), ({"ok": None}, {"ok": None}))
        toasts = self.first_toasts
        self.assertEqual(sorted((t["summary"], t["body"]) for t in toasts),
                         sorted([("Tom & <Jerry>", 'a < b & "c"'), ("", ""), ("Event title", "Event body"),
                                 ("Pair title", "Pair body")]))
        for toast in toasts:
            self.assertEqual(toast["app_name"], FALLBACK_IDENTITY)  # run from the build tree
            self.assertEqual(toast["hints"], {"suppress-sound": True})
            self.assertEqual((toast["app_icon"], toast["actions"], toast["expire_timeout"]), ("", [], -1))

    def test_installed_copy_shows_toasts_under_the_application_identifier(self):
        self.assertEqual(self.second["notifyInstalled"], {"ok": None})
        last = self.second_toasts[-1]
        self.assertEqual((last["app_name"], last["summary"], last["body"]),
                         ("com.orvalia.desktop", "Installed copy", "second run"))

    def test_launch_at_login_on_status_off_status(self):
        r = self.first
        self.assertEqual(r["statusBefore"], {"ok": False})
        self.assertEqual((r["autostartOn"], r["statusOn"]), ({"ok": None}, {"ok": True}))
        self.assertEqual((r["autostartOff"], r["statusOff"]), ({"ok": None}, {"ok": False}))
        self.assertEqual(r["autostartOffAgain"], {"error": "No such file or directory (os error 2)"})
        # Off leaves the approval, so the entry stays, hidden and without a command.
        self.assertNotIn("Exec", self.entry_after_first)
        self.assertEqual(self.entry_after_first["Hidden"], "true")

        self.assertEqual((self.second["autostartOn"], self.second["statusOn"]), ({"ok": None}, {"ok": True}))
        entry = self.entry_after_second
        self.assertEqual(entry["Exec"], f'"{self.installed}"')
        self.assertEqual((entry["Hidden"], entry["X-GNOME-Autostart-enabled"]), ("false", "true"))
        self.assertEqual(entry["X-Orvalia-Startup-Approved"], "02" + "00" * 11)


class NoSecretServiceTest(harness.SessionTest):
    """A client whose session bus cannot be reached."""

    session_name = "commands-no-store"

    @classmethod
    def prepare(cls):
        session = cls.session
        session.servers.set_routes(probe_route("commands-no-store", "noStore"))
        session.start_client(env=session.user_env(DBUS_SESSION_BUS_ADDRESS="unix:path=" +
                                                  os.path.join(session.home, "no-bus")))
        cls.answers = session.servers.wait_for_report("commands-no-store", timeout=60)["data"]

    def test_vault_commands_fail_with_the_storage_text(self):
        failure = {"error": STORAGE_UNREACHABLE}
        self.assertEqual(self.answers, {"save": failure, "load": failure, "clear": failure})


class SessionBusLossTest(unittest.TestCase):
    """The session bus goes away under a client that uses the Secret Service and toasts: the vault
    answers that it cannot reach the storage, and the client goes on."""

    def test_client_outlives_its_session_bus(self):
        with harness.Session("commands-bus-loss") as session:
            env = session.user_env()
            notifications = os.path.join(session.artifacts, "notifications.jsonl")
            services = [session_services.start_keyring(env, os.path.join(session.home, "keyring")),
                        session_services.start_notification_recorder(env, notifications)]
            try:
                session.servers.set_routes(probe_route("bus-loss-after", "busLoss"))
                client = session.start_client(env=env)
                before = session.servers.wait_for_report("bus-loss-before", timeout=60)["data"]
                self.assertEqual(before, {"save": {"ok": None}, "notify": {"ok": None}})
                harness.wait_until(lambda: os.path.exists(notifications) and os.path.getsize(notifications), 15,
                                   what="the first toast")
                session.bus.stop()

                def answered():
                    if not client.running():
                        raise AssertionError(f"the client ended with {client.process.returncode}")
                    return next((r["body"]["data"] for r in session.servers.reports()
                                 if r["body"].get("name") == "bus-loss-after"), None)
                after = harness.wait_until(answered, 60, what="the page's answers after the loss")
                self.assertEqual(after, {"load": {"error": STORAGE_UNREACHABLE}, "notify": {"ok": None}})
                time.sleep(1)  # room for a late end of the process
                self.assertTrue(client.running(), client.stderr())
            finally:
                for service in reversed(services):
                    session_services.stop(service)


if __name__ == "__main__":
    unittest.main()
