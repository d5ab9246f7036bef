"""What the installer tests share: the releases that make_test_releases.sh made, Wine commands in the
prepared prefix (WINEPREFIX, from scripts/windows-test.sh), and where an install lands there."""
import json
import os
import subprocess
import tempfile
import time

RELEASES = os.environ.get("ORVALIA_TEST_RELEASES", "")
APP_FOLDER = ("Programs", "Orvalia Zezuzir")
SHORTCUT = ("Microsoft", "Windows", "Start Menu", "Programs", "Orvalia Zezuzir.lnk")
LAUNCHES = "orvalia-stand-in-launches.jsonl"


def release_file(version: str, name: str) -> str:
    prefix = f"orvalia-zezuzir_{version}_x64"
    return os.path.join(RELEASES, version, name.format(msi=f"{prefix}_en-US.msi", setup=f"{prefix}-setup.exe"))


def stand_in(version: str) -> bytes:
    with open(os.path.join(RELEASES, f"client-{version}.exe"), "rb") as f:
        return f.read()


def wine(*args: str, timeout: float = 180, env: dict | None = None) -> subprocess.CompletedProcess:
    return subprocess.run(["wine", *args], stdin=subprocess.DEVNULL, capture_output=True, timeout=timeout,
                          env=env)


def msiexec(*args: str) -> subprocess.CompletedProcess:
    """Wine's msiexec with a verbose log. Wine gives only the low byte of its status (1603, the
    installer's "fatal error", comes back as 67), so a failure carries the log's last lines as its
    stderr."""
    with tempfile.TemporaryDirectory() as folder:
        log = os.path.join(folder, "msiexec.log")
        done = wine("msiexec", *args, "/l*v", windows_path(log))
        if done.returncode != 0:
            try:
                with open(log, "rb") as f:
                    text = f.read().replace(b"\0", b"").decode(errors="replace")
            except FileNotFoundError:
                text = "(msiexec wrote no log)"
            tail = "\n".join(text.splitlines()[-60:])
            done.stderr = f"msiexec {' '.join(args)}: status {done.returncode}\n{tail}".encode()
        return done


def windows_path(unix_path: str) -> str:
    return subprocess.run(["winepath", "-w", unix_path], capture_output=True, text=True, check=True,
                          timeout=60).stdout.strip()


class Prefix:
    """The user's folders in the Wine prefix, as Unix paths (Wine's layout of a user profile)."""

    def __init__(self):
        profile = os.path.join(os.environ["WINEPREFIX"], "drive_c", "users", os.environ["USER"])
        self.local = os.path.join(profile, "AppData", "Local")
        self.roaming = os.path.join(profile, "AppData", "Roaming")
        self.temp = os.path.join(profile, "Temp")
        for folder in (self.local, self.roaming, self.temp):
            if not os.path.isdir(folder):
                raise FileNotFoundError(f"{folder}: not a prepared Wine prefix (scripts/windows-test.sh)")

    @property
    def app_folder(self) -> str:
        return os.path.join(self.local, *APP_FOLDER)

    @property
    def client(self) -> str:
        return os.path.join(self.app_folder, "orvalia-desktop.exe")

    @property
    def shortcut(self) -> str:
        return os.path.join(self.roaming, *SHORTCUT)

    def installed_client(self) -> bytes | None:
        try:
            with open(self.client, "rb") as f:
                return f.read()
        except FileNotFoundError:
            return None

    def forget_launches(self) -> None:
        try:
            os.remove(os.path.join(self.temp, LAUNCHES))
        except FileNotFoundError:
            pass

    def launches(self) -> list[dict]:
        try:
            with open(os.path.join(self.temp, LAUNCHES), encoding="utf-8") as f:
                return [json.loads(line) for line in f if line.strip()]
        except FileNotFoundError:
            return []

    def wait_for_launch(self, timeout: float = 60) -> list[dict]:
        return wait_until(self.launches, timeout, "the client's launch")


def wait_until(probe, timeout: float, what: str):
    deadline = time.monotonic() + timeout
    while True:
        value = probe()
        if value:
            return value
        if time.monotonic() > deadline:
            raise TimeoutError(f"waited {timeout} s for {what}")
        time.sleep(0.25)
