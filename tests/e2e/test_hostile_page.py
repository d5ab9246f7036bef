#!/usr/bin/env python3
"""A hostile page in the real client: a million calls sent without waiting, 100,000 more through the
page API, strings with unpaired surrogates, and one event listened to a million times. Every answer the page gets is right, the
tray answers while the floods run, and the client's memory stays bounded; the peak is written to
the test's artifacts (hostile-page/memory.json).

    python3 tests/e2e/test_hostile_page.py [TestClass]      (root; enters the sandbox by itself)
"""
import json
import os
import threading
import time

import desktop
import harness
import test_tray

harness.enter_sandbox()

VERSION = "0.1.0"
# The size of each flood; smaller values make a quick look at the same paths.
COUNT = int(os.environ.get("ORVALIA_HOSTILE_COUNT", "1000000"))
API_COUNT = int(os.environ.get("ORVALIA_HOSTILE_API_COUNT", "100000"))
PAGE = os.path.join(harness.REPO, "tests", "e2e", "pages", "e2e", "hostile_page.html")
LISTENER_LIMIT = 65536
TOO_MANY_LISTENERS = f"too many event listeners in this window (the limit is {LISTENER_LIMIT})"
TOO_MANY_CALLS = "too many calls in flight from this window (the limit is 16384)"


def peak_rss_kib(pid: int) -> int:
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    raise AssertionError("no VmHWM")


class TrayProbe:
    """Asks the tray item for its menu over and over while a flood runs; keeps the slowest answer."""

    def __init__(self, session, item: str):
        self.session, self.item = session, item
        self.slowest = 0.0
        self.answers = 0
        self.failures = []
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._run, daemon=True)

    def _run(self):
        while not self._stop.is_set():
            started = time.monotonic()
            try:
                desktop.call(self.session, self.item, test_tray.MENU_PATH, f"{test_tray.MENU}.GetLayout", "0", "-1", "[]",
                             timeout=20)
                self.answers += 1
            except Exception as error:  # noqa: BLE001 - kept for the report
                self.failures.append(repr(error))
            self.slowest = max(self.slowest, time.monotonic() - started)
            self._stop.wait(0.2)

    def __enter__(self):
        self._thread.start()
        return self

    def __exit__(self, *exc):
        self._stop.set()
        self._thread.join(timeout=30)


class HostilePageTest(harness.SessionTest):
    session_name = "hostile-page"

    @classmethod
    def prepare(cls):
        session = cls.session
        desktop.start_window_manager(session)
        cls.host = desktop.start_status_notifier_host(session)
        with open(PAGE, encoding="utf-8") as f:
            page = f.read().replace("const COUNT = 1000000;", f"const COUNT = {COUNT};") \
                .replace("const API_COUNT = 100000;", f"const API_COUNT = {API_COUNT};")
        session.servers.set_routes([{"path": "/login", "headers": {"Content-Type": "text/html; charset=utf-8"},
                                     "body": page}])
        cls.client = session.start_client()
        cls.item = test_tray.wait_for_item(session, cls.client)
        servers = session.servers
        cls.memory_samples = []

        def flood(start: str, done: str) -> tuple[dict, TrayProbe]:
            servers.wait_for_report(start, timeout=60)
            with TrayProbe(session, cls.item) as probe:
                deadline = time.monotonic() + 220
                while time.monotonic() < deadline:
                    if any(r["body"].get("name") in (done, "page-error") for r in servers.reports()):
                        break
                    cls.memory_samples.append(cls.client.memory())
                    time.sleep(0.5)
            return servers.wait_for_report(done, timeout=5)["data"], probe

        cls.calls, cls.calls_probe = flood("hostile-calls-start", "hostile-calls")
        cls.api_calls = servers.wait_for_report("hostile-api-calls", timeout=120)["data"]
        cls.surrogates = servers.wait_for_report("hostile-surrogates", timeout=60)["data"]
        cls.listeners, cls.listeners_probe = flood("hostile-listeners-start", "hostile-listeners")
        cls.running = cls.client.running()
        cls.peak_kib = peak_rss_kib(cls.client.pid)
        group_peak = max(cls.memory_samples, key=lambda m: m["rss_kib"])
        report = {
            "client_peak_rss_kib": cls.peak_kib,
            "group_peak_rss_kib": group_peak["rss_kib"],
            "group_peak_processes": group_peak["processes"],
            "calls": cls.calls,
            "api_calls": cls.api_calls,
            "listeners": cls.listeners,
            "tray_slowest_seconds": {"calls": cls.calls_probe.slowest, "listeners": cls.listeners_probe.slowest},
            "tray_answers": {"calls": cls.calls_probe.answers, "listeners": cls.listeners_probe.answers},
        }
        with open(os.path.join(session.artifacts, "memory.json"), "w") as f:
            json.dump(report, f, indent=2)
        print(json.dumps({k: v for k, v in report.items() if k != "group_peak_processes"}), flush=True)

    def test_a_million_calls_are_each_answered_rightly(self):
        tally = self.calls["tally"]
        self.assertEqual(sum(tally.values()), COUNT)
        # Each answer is the version, or the refusal of a call beyond the limit in flight.
        self.assertLessEqual(set(tally), {f"ok:{json.dumps(VERSION)}", f"error:{TOO_MANY_CALLS}"}, tally)
        self.assertGreater(tally.get(f"ok:{json.dumps(VERSION)}", 0), 0)

    def test_calls_through_the_page_api_each_get_their_own_answer(self):
        # So many calls in flight at once would share random answer ids, and a shared id hands one
        # call's answer to another or none at all.
        self.assertEqual(self.api_calls["tally"], {f"ok:{json.dumps(VERSION)}": API_COUNT})

    def test_unpaired_surrogates_read_as_replacement_characters(self):
        self.assertEqual(self.surrogates["emitted"], {"ok": None})
        self.assertEqual(self.surrogates["heard"], [{"text": "a\ufffdb", "pair": "\U0001F600", "low": "\ufffd"}])
        self.assertIn("Event name must include only", self.surrogates["badName"]["error"])
        self.assertEqual(self.surrogates["version"], {"ok": VERSION})

    def test_a_million_listens_stop_at_the_limit_and_the_ones_kept_hear(self):
        tally = self.listeners["tally"]
        kept = min(COUNT, LISTENER_LIMIT)
        expected = {"ok:id": kept}
        if COUNT > kept:
            expected[f"error:{TOO_MANY_LISTENERS}"] = COUNT - kept
        self.assertEqual(tally, expected)
        self.assertEqual(self.listeners["heard"], kept)
        self.assertEqual(self.listeners["after"], {"ok": VERSION})

    def test_the_client_stays_responsive_and_bounded(self):
        self.assertTrue(self.running)
        for probe in (self.calls_probe, self.listeners_probe):
            self.assertEqual(probe.failures, [])
            self.assertGreater(probe.answers, 0)
            self.assertLess(probe.slowest, 5.0)
        # Far above the client's own needs at rest (about 150 MB), far below what a million
        # unbounded calls or listener entries would take.
        self.assertLess(self.peak_kib, 1024 * 1024)


if __name__ == "__main__":
    import unittest
    unittest.main()
