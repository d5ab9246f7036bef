#!/usr/bin/env python3
"""The updater in the real client: the start-up check against the local update host, the question
box read on the accessibility bus and answered with the pointer, the status and progress events in
the page, and an accepted update downloaded, verified, staged and launched (or, for a Windows
installer, refused by Linux with the system's error).

    python3 tests/e2e/test_update.py [TestClass]      (root; enters the sandbox by itself)
"""
import json
import os
import random
import sys
import time
import unittest
import zipfile

import accessibility
import harness

sys.path.insert(0, os.path.join(harness.REPO, "demo"))
import update_offer  # noqa: E402

harness.enter_sandbox()

TITLE = "A new version of Orvalia Zezuzir is available! "
ENDPOINT = "/desktop/linux/0.1.0"


def question(version: str, notes: str) -> str:
    return (f"Orvalia Zezuzir {version} is now available -- you have 0.1.0.\n\nWould you like to install it "
            f"now?\n\nRelease Notes:\n{notes}")


def probe_routes(*extra: dict) -> list[dict]:
    return [{"path": "/login", "file": "e2e/update_probe.html"}, *extra]


def trigger(trigger_id: int, times: int = 1) -> dict:
    return {"path": "/e2e/update-trigger", "headers": {"Content-Type": "application/json"},
            "body": json.dumps({"id": trigger_id, "times": times})}


def zip_package(path: str, name: str, content: bytes) -> str:
    with zipfile.ZipFile(path, "w", zipfile.ZIP_STORED) as archive:
        archive.writestr(name, content)
    return path


def package_routes(offer, pieces: int = 16384) -> list[dict]:
    """The offer's routes, its package sent in pieces so that the download has several."""
    return [dict(route, pieces=pieces) if route["path"].startswith("/packages/") else route for route in offer.routes]


class UpdateSession(harness.SessionTest):
    """A client with an accessibility bus and TMPDIR in the session, on the probe page."""

    @classmethod
    def start(cls, offer_routes: list[dict], argv=None, **env):
        session = cls.session
        accessibility.start_bus(session)
        cls.tmp = os.path.join(session.home, "tmp")
        os.makedirs(cls.tmp)
        session.servers.set_routes(probe_routes(*offer_routes))
        cls.client = session.start_client(argv, env=session.user_env(TMPDIR=cls.tmp, **env))

    @classmethod
    def offer_zip(cls, entry: str, content: bytes, notes: str | None):
        """Offers a ZIP holding one file, signed with the demo key, from demo servers that serve it."""
        session = cls.session
        folder = os.path.join(session.home, "offer")
        os.makedirs(folder)
        package = zip_package(os.path.join(folder, "orvalia-zezuzir-0.2.0.zip"), entry, content)
        offer = update_offer.make_offer(folder, package=package, notes=notes)
        session.servers.stop()
        session.servers = harness.Servers(session.artifacts, pages=[folder])
        return offer

    @classmethod
    def event(cls, n: int, timeout: float = 30) -> dict:
        return cls.session.servers.wait_for_report(f"update-event-{n}", timeout=timeout)["data"]

    @classmethod
    def answer(cls, button: str) -> dict:
        """Reads the question box (title from the X server, text from the accessibility bus) and
        clicks one of its buttons."""
        window = cls.session.display.wait_for_window(TITLE, timeout=60)
        box = accessibility.wait_for_box(cls.session)
        seen = {"title": cls.session.display.title(window), "labels": box["labels"],
                "buttons": [b["name"] for b in box["buttons"]]}
        accessibility.click(cls.session, box, button)
        accessibility.wait_for_no_box(cls.session)
        return seen


class UpdateStatusTest(UpdateSession):
    """One client run: declined at start-up, then page requests with each answer of the host, then
    an accepted offer of a Windows installer that Linux cannot start."""

    session_name = "update"

    @classmethod
    def prepare(cls):
        session = cls.session
        cls.msi_content = update_offer.MSI_MAGIC + random.Random(5).randbytes(200_000)
        cls.offer = cls.offer_zip("Orvalia Zezuzir_0.2.0_x64_en-US.msi", cls.msi_content, "Signed demo release.")
        cls.package_size = os.path.getsize(cls.offer.package)
        cls.start(package_routes(cls.offer))

        cls.declined = cls.answer_when_ready("No")
        time.sleep(1)  # room for an event that must not come

        servers = session.servers
        servers.set_routes(probe_routes(trigger(1)))  # the host's own answer: 204
        cls.up_to_date = cls.event(1)
        servers.set_routes(probe_routes(trigger(2), {"path": ENDPOINT, "status": 404, "body": "no"}))
        cls.not_found = cls.event(2)
        servers.set_routes(probe_routes(trigger(3, times=2)))
        cls.twice = [cls.event(3), cls.event(4)]

        servers.set_routes(probe_routes(trigger(4), *package_routes(cls.offer)))
        cls.accepted = cls.answer("Yes")
        cls.after_yes = []
        n = 5
        while True:
            event = cls.event(n)
            cls.after_yes.append(event)
            n += 1
            if event["event"] == "kovra://update-status" and event["payload"]["status"] == "ERROR":
                break
        cls.still_running = cls.client.running()
        cls.requests = servers.requests()

    @classmethod
    def answer_when_ready(cls, button):
        cls.session.servers.wait_for_report("update-probe-ready", timeout=60)
        return cls.answer(button)

    def test_start_up_check_asks_with_the_exact_title_and_text(self):
        self.assertEqual(self.declined["title"], TITLE)
        self.assertIn(question("0.2.0", "Signed demo release."), self.declined["labels"])
        self.assertEqual(self.declined["buttons"], ["Yes", "No"])

    def test_no_sends_nothing_and_page_requests_report_their_status(self):
        status = "kovra://update-status"
        self.assertEqual(self.up_to_date, {"event": status, "payload": {"status": "UPTODATE", "error": None}})
        self.assertEqual(self.not_found, {"event": status, "payload": {
            "status": "ERROR", "error": "Could not fetch a valid release JSON from the remote"}})
        self.assertEqual(self.twice, [self.up_to_date, self.up_to_date])

    def test_the_host_is_asked_with_the_check_headers(self):
        checks = [r for r in self.requests if r["path"] == ENDPOINT]
        self.assertEqual(len(checks), 6)  # start-up, four page requests (one of them twice)
        for request in checks:
            headers = dict((name.lower(), value) for name, value in request["headers"])
            self.assertEqual((headers["accept"], headers["user-agent"]), ("application/json", "kovra/updater"))
            self.assertEqual(request["host"], harness.hosts.host("update").name)

    def test_accepted_update_is_downloaded_with_progress_then_verified_and_staged(self):
        self.assertEqual(self.accepted["title"], TITLE)
        events = self.after_yes
        progress = [e["payload"] for e in events if e["event"] == "kovra://update-download-progress"]
        statuses = [e["payload"] for e in events if e["event"] == "kovra://update-status"]
        self.assertGreater(len(progress), 1)
        self.assertEqual(sum(p["chunkLength"] for p in progress), self.package_size)
        self.assertEqual({p["contentLength"] for p in progress}, {self.package_size})
        self.assertEqual(list(events[-2:]), [
            {"event": "kovra://update-status", "payload": {"status": "DOWNLOADED", "error": None}},
            {"event": "kovra://update-status", "payload": {
                "status": "ERROR", "error": "`No such file or directory (os error 2)`"}}])
        self.assertEqual(len(statuses), 2)
        # Verified and staged: the archive's installer in a fresh ".tmp" directory.
        staged = [d for d in os.listdir(self.tmp) if d.startswith(".tmp")]
        self.assertEqual(len(staged), 1)
        self.assertEqual(len(staged[0]), 10)
        msi = os.path.join(self.tmp, staged[0], "Orvalia Zezuzir_0.2.0_x64_en-US.msi")
        with open(msi, "rb") as f:
            self.assertEqual(f.read(), self.msi_content)

    def test_a_failed_launch_leaves_the_client_running(self):
        self.assertTrue(self.still_running)


INSTALLER = """#!/bin/sh
# A stand-in installer: notes its arguments where the test looks.
printf '%s\\n' "$@" > "$ORVALIA_E2E_INSTALLER_LOG"
"""


class UpdateLaunchTest(UpdateSession):
    """An accepted update whose installer Linux can run: it starts with the setup program's
    parameters and the client ends with status 0."""

    session_name = "update-launch"

    @classmethod
    def prepare(cls):
        session = cls.session
        offer = cls.offer_zip("orvalia-setup.exe", INSTALLER.encode(), None)
        cls.log = os.path.join(session.home, "installer.log")
        cls.start(offer.routes, argv=[harness.client_binary(), "--from-e2e", "two words"],
                  ORVALIA_E2E_INSTALLER_LOG=cls.log)
        cls.accepted = cls.answer("Yes")
        cls.status = cls.client.wait_exit(timeout=60)
        harness.wait_until(lambda: os.path.exists(cls.log), 15, what="the installer's log")

    def test_question_without_notes_ends_with_their_heading(self):
        self.assertIn(question("0.2.0", ""), self.accepted["labels"])

    def test_installer_runs_with_the_setup_parameters_and_the_client_exits_0(self):
        self.assertEqual(self.status, 0)
        with open(self.log, encoding="utf-8") as f:
            arguments = f.read().splitlines()
        self.assertEqual(arguments, ["/P", "/R", "/NS", "/UPDATE", "/ARGS", "--from-e2e", "two", "words"])
        staged = [d for d in os.listdir(self.tmp) if d.startswith(".tmp")]
        self.assertEqual(len(staged), 1)
        self.assertTrue(os.path.isfile(os.path.join(self.tmp, staged[0], "orvalia-setup.exe")))


if __name__ == "__main__":
    unittest.main()
