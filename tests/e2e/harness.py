"""End-to-end harness: the real client under Xvfb, against the demo servers, inside the sandbox.

A test script calls `enter_sandbox()` first (it re-runs the script inside demo/sandbox.py unless it
already runs there), then opens a `Session`:

    with Session("startup") as session:
        client = session.start_client()
        session.servers.wait_for_page(client, "login")     # the login page has loaded
        window = session.display.wait_for_window("Orvalia")
        session.display.geometry(window)                  # {"x":…, "y":…, "width":…, "height":…}
        session.servers.requests()                        # what the servers saw, in order
        client.stop()

Test classes whose tests share one client run derive from `SessionTest` and override `prepare`.

A session owns a fresh Xvfb, a session bus, the demo servers, fresh XDG folders and every client
it starts, and stops them all, by id, when it ends. Its files (server and client logs, screenshots) stay in the
artifacts folder (`session.artifacts`), under $ORVALIA_E2E_ARTIFACTS or build/e2e-artifacts.

Test pages: put them in a folder passed as `Session(pages=[…])` (tests/e2e/pages is always
served); they are served on every demo host and port. A page reports results with
`report(name, data)` from /e2e/report.js, and the test waits with
`session.servers.wait_for_report(name)`. To make the client open a test page, serve it in place of
the login page: `session.servers.set_routes([{"path": "/login", "file": "e2e/my_page.html"}])`
before starting the client.

Every wait here is bounded and raises TimeoutError when its time is up.
"""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(REPO, "demo"))

import hosts  # noqa: E402
import processes  # noqa: E402
import sandbox  # noqa: E402
from processes import wait_until  # noqa: E402,F401 - part of the harness API

TEST_PAGES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "pages")
USER_AGENT = "OrvaliaDesktop-Kovra"
START_FAILURE_STATUS = 101
START_FAILURE_PREFIX = "Error al iniciar Orvalia Desktop: "


def enter_sandbox() -> None:
    """Re-runs the calling script inside the sandbox (and exits with its status) unless inside."""
    if not sandbox.inside():
        sys.exit(sandbox.run([sys.executable, os.path.abspath(sys.argv[0]), *sys.argv[1:]]))


def client_binary() -> str:
    return os.environ.get("ORVALIA_CLIENT") or os.path.join(REPO, "build", "orvalia-desktop")


def artifacts_root() -> str:
    return os.environ.get("ORVALIA_E2E_ARTIFACTS") or os.path.join(REPO, "build", "e2e-artifacts")


def _read_jsonl(path: str) -> list[dict]:
    try:
        with open(path, encoding="utf-8") as f:
            return [json.loads(line) for line in f if line.endswith("\n")]
    except FileNotFoundError:
        return []


class Servers:
    """The demo servers (demo/server.py) in a process of their own, and what they saw."""

    def __init__(self, folder: str, pages=(), timeout: float = 15):
        self.state = os.path.join(folder, "server-state")
        os.makedirs(self.state, exist_ok=True)
        argv = [sys.executable, os.path.join(REPO, "demo", "server.py"), "--state", self.state]
        for root in [*pages, TEST_PAGES]:
            argv += ["--pages", root]
        self.process = processes.spawn_daemon(argv, ready_path=os.path.join(self.state, "ready"),
                                              log_path=os.path.join(folder, "server.log"),
                                              what="the demo servers to listen", timeout=timeout)

    def stop(self) -> None:
        processes.stop(self.process)

    # ---- What the servers saw -------------------------------------------------------------------

    def requests(self) -> list[dict]:
        """Every request so far, in arrival order (fields: see demo/server.py)."""
        return _read_jsonl(os.path.join(self.state, "requests.jsonl"))

    def wait_for_request(self, match, timeout: float = 30, what: str = "a matching request") -> dict:
        return wait_until(lambda: next((r for r in self.requests() if match(r)), None), timeout, what=what)

    def wait_for_page(self, client: "Client", page: str = "login", timeout: float = 60) -> dict:
        """The load beacon of `page` sent after the client started; fails at once if it exits."""
        def loaded():
            if not client.running():
                raise RuntimeError(f"the client exited with status {client.process.returncode} before page "
                                   f"{page!r} loaded; its standard error:\n{client.stderr()}")
            return next((r for r in self.requests() if r["t"] >= client.started_at
                         and r["path"].startswith(f"/__beacon?page={page}")), None)
        return wait_until(loaded, timeout, what=f"the beacon of page {page!r}")

    def reports(self) -> list[dict]:
        """Every report posted to /__report, in arrival order; `body` holds the posted JSON."""
        return _read_jsonl(os.path.join(self.state, "reports.jsonl"))

    def wait_for_report(self, name: str, timeout: float = 30) -> dict:
        """The body of the first report whose body has this `name`."""
        found = wait_until(lambda: next((r for r in self.reports()
                                         if isinstance(r["body"], dict) and r["body"].get("name") == name), None),
                           timeout, what=f"report {name!r}")
        return found["body"]

    def set_routes(self, routes: list[dict]) -> None:
        """Replaces the canned responses (see demo/server.py); takes effect at the next request."""
        path = os.path.join(self.state, "routes.json")
        with open(path + ".tmp", "w", encoding="utf-8") as f:
            json.dump(routes, f)
        os.replace(path + ".tmp", path)


class Display:
    """Window queries on an X display (a session's Xvfb, or any DISPLAY value)."""

    def __init__(self, name: str):
        self.name = name

    def _run(self, *argv: str, timeout: float = 15) -> subprocess.CompletedProcess:
        env = dict(os.environ, DISPLAY=self.name)
        return subprocess.run(argv, env=env, capture_output=True, text=True, timeout=timeout,
                              stdin=subprocess.DEVNULL)

    def find_windows(self, name: str) -> list[int]:
        """Visible windows whose title is exactly `name`."""
        result = self._run("xdotool", "search", "--onlyvisible", "--name", f"^{re.escape(name)}$")
        return [int(line) for line in result.stdout.split()]

    def wait_for_window(self, name: str = "Orvalia", timeout: float = 30) -> int:
        windows = wait_until(lambda: self.find_windows(name), timeout, interval=0.2,
                             what=f"a visible window named {name!r}")
        return windows[0]

    def title(self, window: int) -> str:
        return self._run("xdotool", "getwindowname", str(window)).stdout.rstrip("\n")

    def geometry(self, window: int) -> dict:
        out = self._run("xdotool", "getwindowgeometry", "--shell", str(window)).stdout
        values = dict(line.split("=", 1) for line in out.split())
        return {"x": int(values["X"]), "y": int(values["Y"]),
                "width": int(values["WIDTH"]), "height": int(values["HEIGHT"])}

    def property(self, window: int, name: str) -> list[str] | None:
        """The values of an X property of the window, or None when it is not set."""
        out = self._run("xprop", "-id", str(window), name).stdout.strip()
        if "=" not in out:
            return None
        return [value.strip() for value in out.split("=", 1)[1].split(",")]

    def motif_decorations(self, window: int) -> int | None:
        """The decorations field of _MOTIF_WM_HINTS, or None when the window does not set it."""
        hints = self.property(window, "_MOTIF_WM_HINTS")
        if not hints or not int(hints[0], 0) & 0x2:  # flag 2: the decorations field is valid
            return None
        return int(hints[2], 0)

    def colour_count(self, window: int | None = None) -> int:
        """How many distinct colours the screen (or one window) shows now."""
        target = "root" if window is None else str(window)
        out = self._run("import", "-window", target, "-format", "%k", "info:", timeout=30).stdout
        return int(out) if out.strip().isdigit() else 0

    def wait_for_content(self, window: int, timeout: float = 30) -> None:
        """Waits until the window shows more than one colour: its page has been painted."""
        wait_until(lambda: self.colour_count(window) > 1, timeout, interval=0.2,
                   what="the window to show its page")

    def screenshot(self, path: str, window: int | None = None) -> str:
        """Saves the whole screen (or one window) as an image; returns the path."""
        target = "root" if window is None else str(window)
        self._run("import", "-window", target, path, timeout=30).check_returncode()
        return path


class SessionBus:
    """A private D-Bus session bus, as a desktop session has one."""

    def __init__(self, folder: str, log_path: str, timeout: float = 15):
        self.path = os.path.join(folder, "session-bus")
        self.address = f"unix:path={self.path}"
        self.process = processes.spawn_daemon(
            ["dbus-daemon", "--session", "--nofork", "--nopidfile", f"--address={self.address}"],
            ready_path=self.path, log_path=log_path, what="the session bus to listen", timeout=timeout)

    def stop(self) -> None:
        processes.stop(self.process)


class Client:
    """A program (the client by default) started in a process group of its own."""

    def __init__(self, argv: list[str], env: dict, log_prefix: str):
        self.stdout_path = log_prefix + ".stdout"
        self.stderr_path = log_prefix + ".stderr"
        self.started_at = time.monotonic()
        with open(self.stdout_path, "wb") as out, open(self.stderr_path, "wb") as err:
            self.process = processes.spawn(argv, env=env, stdout=out, stderr=err)
        self.pid = self.process.pid

    def running(self) -> bool:
        return self.process.poll() is None

    def wait_exit(self, timeout: float = 30) -> int:
        return self.process.wait(timeout=timeout)

    def stop(self) -> int | None:
        """Ends the program and its web engine helpers."""
        return processes.stop(self.process)

    def stderr(self) -> str:
        with open(self.stderr_path, encoding="utf-8", errors="replace") as f:
            return f.read()

    def memory(self) -> dict:
        """RSS and PSS of the program and its web engine helpers (see processes.group_memory)."""
        return processes.group_memory(self.pid)


class Session:
    """Xvfb, a session bus, the demo servers and fresh user folders for one test; ends everything
    it started."""

    def __init__(self, name: str, pages=(), display: bool = True, session_bus: bool = True):
        self.artifacts = os.path.join(artifacts_root(), name)
        shutil.rmtree(self.artifacts, ignore_errors=True)
        os.makedirs(self.artifacts)
        self.home = tempfile.mkdtemp(prefix=f"orvalia-e2e-{name}-")
        self._clients: list[Client] = []
        self.xvfb = None
        self.display = None
        self.bus = None
        self.servers = None
        try:
            if display:
                self.xvfb = processes.VirtualDisplay(log_path=os.path.join(self.artifacts, "xvfb.log"))
                self.display = Display(self.xvfb.name)
            if session_bus:
                self.bus = SessionBus(self.home, os.path.join(self.artifacts, "session-bus.log"))
            self.servers = Servers(self.artifacts, pages)
        except BaseException:
            self.close()
            raise

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def close(self) -> None:
        for client in self._clients:
            client.stop()
        if self.bus:
            self.bus.stop()
        if self.servers:
            self.servers.stop()
        if self.xvfb:
            self.xvfb.stop()
        shutil.rmtree(self.home, ignore_errors=True)

    def user_env(self, data_home: str | None = None, **overrides) -> dict:
        """A user's environment with folders of this session: HOME, XDG_* (XDG_DATA_HOME =
        `data_home`, default HOME/.local/share), DISPLAY of the session's Xvfb and the address of
        its session bus. An override of None removes the variable."""
        env = {key: value for key, value in os.environ.items()
               if not key.startswith(("XDG_", "DBUS_", "WAYLAND_"))}
        home = os.path.join(self.home, "home")
        runtime = os.path.join(self.home, "runtime")
        os.makedirs(home, exist_ok=True)
        os.makedirs(runtime, mode=0o700, exist_ok=True)
        env.update(HOME=home, XDG_RUNTIME_DIR=runtime,
                   XDG_CONFIG_HOME=os.path.join(home, ".config"), XDG_CACHE_HOME=os.path.join(home, ".cache"),
                   XDG_DATA_HOME=data_home or os.path.join(home, ".local", "share"))
        if self.display:
            env["DISPLAY"] = self.display.name
        if self.bus:
            env["DBUS_SESSION_BUS_ADDRESS"] = self.bus.address
        for key, value in overrides.items():
            if value is None:
                env.pop(key, None)
            else:
                env[key] = value
        return env

    def start_client(self, argv: list[str] | None = None, env: dict | None = None) -> Client:
        """Starts the client (or another program given by argv) with `env` (default: user_env())."""
        argv = argv or [client_binary()]
        log_prefix = os.path.join(self.artifacts, f"{os.path.basename(argv[0])}-{len(self._clients) + 1}")
        client = Client(argv, env if env is not None else self.user_env(), log_prefix)
        self._clients.append(client)
        return client

    def screenshot(self, name: str = "screen.png", window: int | None = None) -> str:
        """Saves a screenshot into the artifacts folder and says where on standard output."""
        path = self.display.screenshot(os.path.join(self.artifacts, name), window)
        print(f"screenshot: {path}", flush=True)
        return path


class SessionTest(unittest.TestCase):
    """A test class whose tests share one session: `prepare` (a classmethod to override) starts
    the client and gathers what the tests check; the session closes after the last test, or at
    once when `prepare` fails."""

    session_name = "session"
    pages = ()
    session: Session

    @classmethod
    def prepare(cls) -> None:
        pass

    @classmethod
    def setUpClass(cls):
        cls.session = Session(cls.session_name, pages=cls.pages)
        try:
            cls.prepare()
        except BaseException:
            cls.session.close()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.session.close()
