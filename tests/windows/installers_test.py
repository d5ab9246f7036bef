#!/usr/bin/env python3
"""The release's installers under Wine: the MSI through Wine's msiexec (install, the next version
replacing the installed one, the updater's properties, uninstall) and the setup program with the
installer program's silent switch and with the arguments the updater passes.

    ORVALIA_TEST_RELEASES=DIR python3 tests/windows/installers_test.py   (in the prepared prefix)
"""
import os
import tempfile
import unittest

from wine_install import Prefix, msiexec, release_file, stand_in, wait_until, windows_path, wine


class InstallerTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.prefix = Prefix()

    def run_ok(self, *args: str) -> None:
        done = msiexec(*args[1:]) if args[0] == "msiexec" else wine(*args)
        self.assertEqual(done.returncode, 0, f"{args}: {done.stdout!r} {done.stderr!r}")

    def run_batch(self, line: str) -> None:
        with tempfile.TemporaryDirectory() as folder:
            batch = os.path.join(folder, "run.bat")
            with open(batch, "w", encoding="utf-8", newline="\r\n") as f:
                f.write(f"@{line}\nexit /b %ERRORLEVEL%\n")
            self.run_ok("cmd", "/c", windows_path(batch))

    def assert_installed(self, version: str) -> None:
        self.assertEqual(self.prefix.installed_client(), stand_in(version), f"the client of {version}")

    def assert_gone(self) -> None:
        wait_until(lambda: not os.path.exists(self.prefix.app_folder), 30, "the install folder to go")
        self.assertFalse(os.path.exists(self.prefix.shortcut))


class MsiTest(InstallerTest):
    def test_installs_replaces_with_the_next_version_launches_and_uninstalls(self):
        prefix = self.prefix
        prefix.forget_launches()
        self.run_ok("msiexec", "/i", windows_path(release_file("0.1.0", "{msi}")), "/qn")
        self.assert_installed("0.1.0")
        self.assertTrue(os.path.isfile(prefix.shortcut))
        self.assertIn("orvalia-desktop.exe".encode("utf-16-le"), open(prefix.shortcut, "rb").read())
        self.assertEqual(prefix.launches(), [])  # no AUTOLAUNCHAPP: nothing started

        # The command line as the updater writes it; a batch file hands it to msiexec as it is.
        # (An argument with a space would come doubly quoted inside LAUNCHAPPARGS; Wine's msiexec
        # drops those quotes, Windows' keeps them.)
        self.run_batch(f'msiexec /i "{windows_path(release_file("0.2.0", "{msi}"))}" /qn AUTOLAUNCHAPP=True '
                       'LAUNCHAPPARGS="--from-test -x=1"')
        self.assert_installed("0.2.0")
        self.assertTrue(os.path.isfile(prefix.shortcut))
        launch = prefix.wait_for_launch()
        self.assertEqual(len(launch), 1)
        self.assertEqual(launch[0]["arguments"], ["--from-test", "-x=1"])
        self.assertEqual(launch[0]["executable"].lower(), windows_path(prefix.client).lower())

        # Had 0.1.0 stayed registered beside 0.2.0, its files would outlive this.
        self.run_ok("msiexec", "/x", windows_path(release_file("0.2.0", "{msi}")), "/qn")
        self.assert_gone()


class SetupProgramTest(InstallerTest):
    def test_installs_silently_then_updates_with_the_updater_arguments_and_relaunches(self):
        prefix = self.prefix
        prefix.forget_launches()
        self.run_ok(windows_path(release_file("0.1.0", "{setup}")), "/S")
        self.assert_installed("0.1.0")
        self.assertTrue(os.path.isfile(prefix.shortcut))
        self.assertEqual(prefix.launches(), [])

        # The quiet mode's arguments (the passive mode's /P needs a display for its progress page).
        self.run_ok(windows_path(release_file("0.2.0", "{setup}")), "/S", "/R", "/NS", "/UPDATE", "/ARGS",
                    "--from-test", "/R")
        self.assert_installed("0.2.0")
        launch = prefix.wait_for_launch()
        self.assertEqual([entry["arguments"] for entry in launch], [["--from-test", "/R"]])
        self.assertEqual(launch[0]["executable"].lower(), windows_path(prefix.client).lower())

        self.run_ok(windows_path(os.path.join(prefix.app_folder, "uninstall.exe")), "/S")
        self.assert_gone()


if __name__ == "__main__":
    unittest.main()
