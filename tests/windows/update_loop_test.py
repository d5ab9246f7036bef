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
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "e2e"))
import harness  # noqa: E402
from wine_install import Prefix, RELEASES, release_file, stand_in, wait_until, windows_path, wine  # noqa: E402

harness.enter_sandbox()

UPDATE_HOST = harness.hosts.host("update")
CLIENT_ARGUMENTS = ["--from-update", "two words"]


class UpdateLoopTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.prefix = Prefix()
        folder = os.path.join(harness.artifacts_root(), "windows-update-loop")
        os.makedirs(folder, exist_ok=True)
        cls.servers = harness.Servers(folder, pages=[os.path.join(RELEASES, "0.2.0")])

    @classmethod
    def tearDownClass(cls):
        cls.servers.stop()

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
        self.servers.set_routes([
            {"host": UPDATE_HOST.name, "path": "/desktop/windows/0.1.0", "status": 200,
             "headers": {"Content-Type": "application/json"}, "body": json.dumps(manifest)},
            {"host": UPDATE_HOST.name, "path": f"/packages/{name}", "file": name,
             "headers": {"Content-Type": "application/octet-stream"}},
        ])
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
        self.assertEqual(wine("msiexec", "/i", windows_path(release_file("0.1.0", "{msi}")), "/qn").returncode, 0)
        self.assertEqual(self.prefix.installed_client(), stand_in("0.1.0"))
        package = self.offer("latest.json")
        self.assertTrue(package.endswith(".msi.zip"))
        self.updated(package)
        wine("msiexec", "/x", windows_path(release_file("0.2.0", "{msi}")), "/qn")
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
