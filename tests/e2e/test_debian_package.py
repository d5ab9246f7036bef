#!/usr/bin/env python3
"""The Linux client's Debian package: installed with apt-get from the file, the installed client
starts the demo from its installed path, and removing the package leaves none of its files.

    ORVALIA_DEB=path.deb python3 tests/e2e/test_debian_package.py   (root; enters the sandbox by itself)

It changes the machine's package state: the package is purged again however the test ends, and
a package left behind by an interrupted earlier run is purged first.
"""
import os
import subprocess
import unittest

import harness

harness.enter_sandbox()

PACKAGE = "orvalia-desktop"
APT = ["apt-get", "-y", "-o", "DPkg::Lock::Timeout=300"]


def run(*argv: str) -> str:
    done = subprocess.run(argv, stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=600,
                          env=dict(os.environ, DEBIAN_FRONTEND="noninteractive"))
    if done.returncode != 0:
        raise AssertionError(f"{argv}: {done.stdout}{done.stderr}")
    return done.stdout


def purge() -> None:
    subprocess.run(["dpkg", "--purge", PACKAGE], stdin=subprocess.DEVNULL, capture_output=True, timeout=300)


class DebianPackageTest(harness.SessionTest):
    session_name = "debian-package"

    @classmethod
    def prepare(cls):
        purge()
        cls.addClassCleanup(purge)
        run(*APT, "install", "--no-install-recommends", os.path.abspath(os.environ["ORVALIA_DEB"]))
        cls.files = [path for path in run("dpkg", "-L", PACKAGE).splitlines() if path and path != "/."]
        cls.client = cls.session.start_client(["/usr/bin/orvalia-desktop"])
        cls.session.servers.wait_for_page(cls.client, "login")
        cls.window = cls.session.display.wait_for_window("Orvalia")
        cls.client.stop()
        run(*APT, "remove", PACKAGE)
        cls.left = [path for path in cls.files if os.path.lexists(path) and not os.path.isdir(path)]
        cls.left_folders = [path for path in cls.files if os.path.isdir(path) and not os.listdir(path)]

    def test_package_holds_the_client_its_desktop_entry_and_icons(self):
        for path in ("/usr/bin/orvalia-desktop", "/usr/share/applications/com.orvalia.desktop.desktop",
                     "/usr/share/icons/hicolor/32x32/apps/com.orvalia.desktop.png",
                     "/usr/share/icons/hicolor/128x128/apps/com.orvalia.desktop.png",
                     "/usr/share/icons/hicolor/256x256/apps/com.orvalia.desktop.png"):
            self.assertIn(path, self.files)

    def test_installed_client_shows_the_login_page(self):
        self.assertTrue(self.window)

    def test_removal_leaves_none_of_its_files(self):
        self.assertEqual(self.left, [])
        self.assertEqual(self.left_folders, [])


if __name__ == "__main__":
    unittest.main()
