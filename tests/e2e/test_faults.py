#!/usr/bin/env python3
"""Faults around the real client, as a user meets them: the page's web process dies, and the disk
that an update is staged on is full. The client keeps running, says what went wrong, and loses
nothing.

    python3 tests/e2e/test_faults.py [TestClass]      (root; enters the sandbox by itself)
"""
import json
import os
import signal
import subprocess
import sys
import tempfile
import time

import harness
import test_update

sys.path.insert(0, os.path.join(harness.REPO, "demo"))
sys.path.insert(0, os.path.join(harness.REPO, "tests", "linux"))
import processes  # noqa: E402
import session_services  # noqa: E402

harness.enter_sandbox()


def web_processes(client: harness.Client) -> list[int]:
    found = []
    for pid in processes.group_members(client.pid):
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                if b"WebKitWebProcess" in f.read().split(b"\0")[0]:
                    found.append(pid)
        except FileNotFoundError:
            pass
    return found


class WebProcessCrashTest(harness.SessionTest):
    """The page's web process is killed while a call is pending: the window goes back to the login
    page, the bridge answers the new page, and the pending call's answer reaches no callback."""

    session_name = "faults-web-process"

    @classmethod
    def prepare(cls):
        session = cls.session
        def routes(first):
            return [{"path": "/login", "file": "e2e/crash_probe.html"},
                    {"path": "/e2e/crash-phase", "headers": {"Content-Type": "application/json"},
                     "body": json.dumps({"first": first})},
                    {"path": "/e2e/held", "stall_before_head": True, "stall_seconds": 4}]
        session.servers.set_routes(routes(True))
        cls.client = session.start_client()
        cls.first = session.servers.wait_for_report("crash-probe-first", timeout=60)["data"]
        session.servers.wait_for_request(lambda r: r["path"] == "/e2e/held", what="the held request")
        session.servers.set_routes(routes(False))
        killed = web_processes(cls.client)
        for pid in killed:
            os.kill(pid, signal.SIGKILL)
        cls.killed = killed
        cls.reloaded = session.servers.wait_for_report("crash-probe-reloaded", timeout=60)["data"]
        cls.warnings = session.servers.wait_for_report("crash-probe-warnings", timeout=60)["data"]["warnings"]
        cls.old_answers = [r for r in session.servers.reports() if r["body"].get("name") == "crash-probe-old-answer"]
        cls.running = cls.client.running()

    def test_the_window_comes_back_to_the_login_page_and_answers_it(self):
        self.assertTrue(self.killed)
        self.assertEqual(self.first, {"version": "0.1.0", "command": False})
        self.assertEqual(self.reloaded["version"], "0.1.0")
        self.assertEqual(self.reloaded["command"], False)
        self.assertTrue(self.reloaded["url"].startswith("https://app.orvalia.test/login"), self.reloaded["url"])
        self.assertTrue(self.running)

    def test_the_answer_of_a_call_made_before_reaches_no_callback_and_comes_once(self):
        self.assertEqual(self.old_answers, [])
        self.assertEqual(len(self.warnings), 1, self.warnings)


NO_SERVER_PAGE = """<!doctype html><meta charset="utf-8"><script src="/e2e/report.js"></script><script>
'use strict';
const api = window.__KOVRA__;
const settle = (promise) => promise.then((value) => ({ ok: value === undefined ? null : value }),
                                         (error) => ({ error: String(error) }));
(async () => {
  const out = { notify: [] };
  for (let i = 0; i < 20; i++) {
    out.notify.push(await settle(api.invoke('show_native_notification', { title: `t${i}`, body: 'b' })));
    await api.event.emit('laravel:notify', { title: `e${i}`, body: 'b' });
  }
  out.after = await settle(api.invoke('get_autostart_status'));
  report('no-notification-server', out);
})().catch((error) => report('page-error', { message: String(error) }));
</script>"""


class NoNotificationServerTest(harness.SessionTest):
    """A session bus on which no notification server runs: the command still answers null, the
    event shows nothing, and nothing waits for a server."""

    session_name = "faults-no-notification-server"

    @classmethod
    def prepare(cls):
        session = cls.session
        session.servers.set_routes([{"path": "/login", "headers": {"Content-Type": "text/html; charset=utf-8"},
                                     "body": NO_SERVER_PAGE}])
        cls.client = session.start_client()
        cls.answers = session.servers.wait_for_report("no-notification-server", timeout=60)["data"]
        cls.running = cls.client.running()

    def test_every_command_answers_and_the_client_goes_on(self):
        self.assertEqual(self.answers["notify"], [{"ok": None}] * 20)
        self.assertEqual(self.answers["after"], {"ok": False})
        self.assertTrue(self.running)


VAULT_PAGE = """<!doctype html><meta charset="utf-8"><script src="/e2e/report.js"></script><script>
'use strict';
// Saves a token, then saves and loads it without pause until the test has ended the Secret
// Service and said so; tries to save another token while it is gone; loads once it is back.
const api = window.__KOVRA__;
const settle = (promise) => promise.then((value) => ({ ok: value === undefined ? null : value }),
                                         (error) => ({ error: String(error) }));
const phase = async () => (await (await fetch('/e2e/vault-phase', { cache: 'no-store' })).json()).phase;
(async () => {
  const saved = await settle(api.invoke('save_sanctum_token', { token: 'kept' }));
  await report('vault-ready', { saved });
  const during = [];
  while (await phase() === 'up') {
    during.push(await settle(api.invoke('save_sanctum_token', { token: 'kept' })));
    during.push(await settle(api.invoke('load_sanctum_token')));
  }
  const other = await settle(api.invoke('save_sanctum_token', { token: 'other' }));
  const loadWhileGone = await settle(api.invoke('load_sanctum_token'));
  await report('vault-gone', { during, other, loadWhileGone });
  while (await phase() !== 'back') await new Promise((resolve) => setTimeout(resolve, 100));
  report('vault-back', { load: await settle(api.invoke('load_sanctum_token')) });
})().catch((error) => report('page-error', { message: String(error) }));
</script>"""


class SecretServiceLossTest(harness.SessionTest):
    """The Secret Service is killed while the page saves and loads its token: each call answers,
    failures with the storage's text, and once the service is back the token saved before is
    there."""

    session_name = "faults-secret-service"
    SERVICES = "/usr/share/dbus-1/services"

    @classmethod
    def setUpClass(cls):
        # Nothing starts the service on demand: it is back when the test starts it again. (The
        # sandbox's mount namespace is the test's own.)
        cls.no_services = tempfile.mkdtemp(prefix="orvalia-no-services-")
        subprocess.run(["mount", "--bind", cls.no_services, cls.SERVICES], check=True)
        try:
            super().setUpClass()
        except BaseException:
            subprocess.run(["umount", cls.SERVICES], check=False)
            raise

    @classmethod
    def tearDownClass(cls):
        super().tearDownClass()
        subprocess.run(["umount", cls.SERVICES], check=False)
        os.rmdir(cls.no_services)

    @classmethod
    def prepare(cls):
        session = cls.session
        env = session.user_env()
        control = os.path.join(session.home, "keyring")

        def routes(phase):
            return [{"path": "/login", "headers": {"Content-Type": "text/html; charset=utf-8"}, "body": VAULT_PAGE},
                    {"path": "/e2e/vault-phase", "headers": {"Content-Type": "application/json"},
                     "body": json.dumps({"phase": phase})}]
        keyring = session_services.start_keyring(env, control, os.path.join(session.artifacts, "keyring.log"))
        try:
            session.servers.set_routes(routes("up"))
            cls.client = session.start_client(env=env)
            cls.ready = session.servers.wait_for_report("vault-ready", timeout=60)["data"]
            time.sleep(0.5)  # the page is saving and loading now
            keyring.kill()
            keyring.wait(timeout=10)
            session.servers.set_routes(routes("gone"))
            cls.gone = session.servers.wait_for_report("vault-gone", timeout=60)["data"]
            keyring = session_services.start_keyring(env, control, os.path.join(session.artifacts, "keyring-2.log"))
            session.servers.set_routes(routes("back"))
            cls.back = session.servers.wait_for_report("vault-back", timeout=60)["data"]
            cls.running = cls.client.running()
        finally:
            session_services.stop(keyring)

    def test_calls_answer_with_the_storage_text_while_the_service_is_gone(self):
        self.assertEqual(self.ready, {"saved": {"ok": None}})
        self.assertGreater(len(self.gone["during"]), 2)
        for answer in self.gone["during"]:
            self.assertIn(answer.get("ok", "x"), (None, "kept", "x"), answer)
            if "error" in answer:
                self.assertTrue(answer["error"].startswith(("Couldn't access platform secure storage: ",
                                                            "Platform secure storage failure: ")), answer)
        for answer in (self.gone["other"], self.gone["loadWhileGone"]):
            self.assertTrue(answer.get("error", "").startswith("Couldn't access platform secure storage: "), answer)
        self.assertTrue(self.running)

    def test_the_token_saved_before_is_there_when_the_service_is_back(self):
        self.assertEqual(self.back, {"load": {"ok": "kept"}})


INSTALLER = "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$ORVALIA_E2E_INSTALLER_LOG\"\n"


class FullStagingDiskTest(test_update.UpdateSession):
    """An accepted update whose staging folder lies on a full file system: the page hears "ERROR"
    with the system's text, no installer starts, and the client keeps running."""

    session_name = "faults-full-staging"

    @classmethod
    def prepare(cls):
        session = cls.session
        padding = "#" * 6_000_000 + "\n"  # far more than the file system holds
        offer = cls.offer_zip("orvalia-setup.exe", (INSTALLER + padding).encode(), None)
        cls.log = os.path.join(session.home, "installer.log")
        test_update.accessibility.start_bus(session)
        cls.tmp = os.path.join(session.home, "small-tmp")
        os.makedirs(cls.tmp)
        subprocess.run(["mount", "-t", "tmpfs", "-o", "size=2m,mode=0700", "tmpfs", cls.tmp], check=True)
        try:
            page = [{"path": "/login", "file": "e2e/full_staging_probe.html"}]
            session.servers.set_routes(page + offer.routes)
            cls.client = session.start_client(env=session.user_env(TMPDIR=cls.tmp, ORVALIA_E2E_INSTALLER_LOG=cls.log))
            session.servers.wait_for_report("update-probe-ready", timeout=60)
            cls.answer("Yes")
            harness.wait_until(lambda: os.statvfs(cls.tmp).f_bavail == 0, 60, what="the staging disk to fill")
            harness.wait_until(lambda: not cls.client.running() or cls.staged_size_settled(), 30,
                               what="the staging to stop")
            cls.staged = sorted(os.path.relpath(os.path.join(d, f), cls.tmp)
                                for d, _, files in os.walk(cls.tmp) for f in files)
            for name in cls.staged:  # room again for the engine's own files
                os.remove(os.path.join(cls.tmp, name))
            session.servers.set_routes(page + [{"path": "/e2e/report-now", "body": "now"}])
            cls.statuses = session.servers.wait_for_report("full-staging-statuses", timeout=60)["data"]
            cls.running = cls.client.running()
        finally:
            cls.client.stop()
            subprocess.run(["umount", cls.tmp], check=False)

    @classmethod
    def staged_size_settled(cls):
        sizes = []
        for _ in range(2):
            sizes.append(sum(os.path.getsize(os.path.join(d, f)) for d, _, files in os.walk(cls.tmp) for f in files))
            time.sleep(0.5)
        return sizes[0] == sizes[1]

    def test_the_page_hears_error_with_the_systems_text_and_no_installer_starts(self):
        self.assertEqual([s["status"] for s in self.statuses], ["DOWNLOADED", "ERROR"])
        error = self.statuses[-1]["error"]
        self.assertTrue(error.startswith("Kovra API error: cannot write "), error)
        self.assertTrue(error.endswith("orvalia-setup.exe: No space left on device (os error 28)"), error)
        self.assertFalse(os.path.exists(self.log))
        self.assertTrue(self.running)


if __name__ == "__main__":
    import unittest
    unittest.main()
