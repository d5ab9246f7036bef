#!/usr/bin/env python3
"""The client's update path under Wine against a local update host serving the release script's
output: the update-path driver (the update check of this build's configuration and the update
operation, with the Windows port's services) downloads, verifies, stages and starts the real
installer through ShellExecuteW, and the newer version is then in place and relaunched with the
client's arguments. Both manifest forms and both installers: the per-platform manifest offering the
zipped MSI (started through msiexec), the single-platform one offering the bare setup program.

    ORVALIA_TEST_RELEASES=DIR ORVALIA_TEST_DRIVER=driver.exe python3 tests/windows/update_loop_test.py
(root, in the prepared Wine prefix; enters the demo sandbox by itself)
"""
import base64
import json
import os
import shutil
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "e2e"))
import harness  # noqa: E402
import update_offer  # noqa: E402
from wine_install import Prefix, RELEASES, msiexec, release_file, stand_in, wait_until, windows_path, wine  # noqa: E402

harness.enter_sandbox()

# Wine's sockets are made by its server, in the server's network namespace: the prepared prefix's
# server runs outside the sandbox, where the update host is not. A copy of the prefix gets a server
# of its own, started in here. The copy is of the prefix as scripts/windows-test.sh made it: the one
# in use may hold on disk a registry from the middle of an earlier test (an MSI of 0.2.0 still
# registered, which makes installing 0.1.0 a refused downgrade).
PREPARED_PREFIX = os.environ["WINEPREFIX"]
CLEAN_PREFIX = PREPARED_PREFIX + "-clean"
os.environ["WINEPREFIX"] = PREPARED_PREFIX + "-update-loop"

UPDATE_HOST = harness.hosts.host("update")
# Without spaces or quotes: Wine's msiexec drops the doubled quotes that keep an argument with a
# space whole inside LAUNCHAPPARGS (Windows' keeps them).
CLIENT_ARGUMENTS = ["--from-update", "-x=1"]


class UpdateLoopTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if not os.path.isdir(CLEAN_PREFIX):
            raise FileNotFoundError(f"{CLEAN_PREFIX}: the prefix as made (scripts/windows-test.sh makes it)")
        shutil.rmtree(os.environ["WINEPREFIX"], ignore_errors=True)
        subprocess.run(["cp", "-a", CLEAN_PREFIX, os.environ["WINEPREFIX"]], check=True, timeout=300)
        # A display for the installers' progress windows (the passive mode shows one).
        cls.display = harness.processes.VirtualDisplay()
        cls.addClassCleanup(cls.display.stop)
        os.environ["DISPLAY"] = cls.display.name
        # Its helper processes must not inherit a pipe that a later command's output is read from.
        for command in (["wineserver", "-p"], ["wine", "cmd", "/c", "exit", "0"]):
            subprocess.run(command, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, check=True, timeout=120)
        # The prefix's virtual desktop made before the first installer: a program's first window
        # would otherwise race its creation and fail (msiexec then ends with an error).
        subprocess.Popen(["wine", "explorer", "/desktop=Default,1600x1000"], stdin=subprocess.DEVNULL,
                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_until(lambda: subprocess.run(["xdotool", "search", "--name", "Wine desktop"],
                                          capture_output=True, timeout=30).returncode == 0,
                   30, "Wine's virtual desktop")
        cls.addClassCleanup(cls.remove_prefix)
        cls.prefix = Prefix()
        folder = os.path.join(harness.artifacts_root(), "windows-update-loop")
        shutil.rmtree(folder, ignore_errors=True)  # the request log of an earlier run must not count
        os.makedirs(folder)
        cls.servers = harness.Servers(folder, pages=[os.path.join(RELEASES, "0.2.0")])

    @classmethod
    def tearDownClass(cls):
        cls.servers.stop()

    @staticmethod
    def remove_prefix():
        subprocess.run(["wineserver", "-k"], stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
        shutil.rmtree(os.environ["WINEPREFIX"], ignore_errors=True)

    def offer(self, manifest_name: str, package: str | None = None) -> str:
        """Serves the 0.2.0 release's manifest at the 0.1.0 client's endpoint, and its package;
        returns the package's name."""
        with open(release_file("0.2.0", manifest_name), encoding="utf-8") as f:
            manifest = json.load(f)
        entry = manifest["platforms"]["windows-x86_64"] if "platforms" in manifest else manifest
        if package:  # offer another of the release's packages, with its own signature
            entry["url"] = entry["url"].rsplit("/", 1)[0] + "/" + package
            with open(release_file("0.2.0", package + ".minisig"), "rb") as f:
                entry["signature"] = base64.b64encode(f.read()).decode()
        name = entry["url"].rsplit("/", 1)[1]
        self.servers.set_routes(update_offer.offer_routes(manifest, name))
        return name

    def run_driver(self) -> str:
        env = dict(os.environ, ORVALIA_TEST_CA_FILE=windows_path(os.path.join(harness.sandbox.folder(), "ca.pem")),
                   ORVALIA_TEST_RESOLVE=f"{UPDATE_HOST.name}:443:{UPDATE_HOST.address}")
        done = wine(os.environ["ORVALIA_TEST_DRIVER"], *CLIENT_ARGUMENTS, env=env)
        output = done.stdout.decode(errors="replace")
        self.assertEqual(done.returncode, 0, output + done.stderr.decode(errors="replace"))
        return output

    def updated(self, via: str) -> None:
        prefix = self.prefix
        prefix.forget_launches()
        output = self.run_driver()
        self.assertIn('{"status":"DOWNLOADED","error":null}', output)
        wait_until(lambda: prefix.installed_client() == stand_in("0.2.0"), 120, "0.2.0 to be installed")
        launch = prefix.wait_for_launch()
        self.assertEqual([entry["arguments"] for entry in launch], [CLIENT_ARGUMENTS])
        self.assertEqual(launch[0]["executable"].lower(), windows_path(prefix.client).lower())
        fetched = [r for r in self.servers.requests() if r["path"] == f"/packages/{via}"]
        self.assertEqual(len(fetched), 1)

    def test_per_platform_manifest_offering_the_zipped_msi(self):
        done = msiexec("/i", windows_path(release_file("0.1.0", "{msi}")), "/qn")
        self.assertEqual(done.returncode, 0, done.stderr.decode(errors="replace"))
        self.assertEqual(self.prefix.installed_client(), stand_in("0.1.0"))
        package = self.offer("latest.json")
        self.assertTrue(package.endswith(".msi.zip"))
        self.updated(package)
        msiexec("/x", windows_path(release_file("0.2.0", "{msi}")), "/qn")
        wait_until(lambda: not os.path.exists(self.prefix.app_folder), 30, "the MSI's files to go")

    def test_single_platform_manifest_offering_the_bare_setup_program(self):
        self.assertEqual(wine(windows_path(release_file("0.1.0", "{setup}")), "/S").returncode, 0)
        self.assertEqual(self.prefix.installed_client(), stand_in("0.1.0"))
        package = self.offer("latest-windows-x86_64.json", os.path.basename(release_file("0.2.0", "{setup}")))
        self.updated(package)
        wine(windows_path(os.path.join(self.prefix.app_folder, "uninstall.exe")), "/S")
        wait_until(lambda: not os.path.exists(self.prefix.app_folder), 30, "the setup program's files to go")


if __name__ == "__main__":
    unittest.main()
