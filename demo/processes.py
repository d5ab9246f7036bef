"""Starting and stopping the demo's processes: each one in a process group of its own, ended by id.

A process started here gets SIGKILL when the Python process that started it dies, so that nothing
outlives a killed test. The client's web engine helpers share its process group, which is why
`stop` ends the whole group and waits until it is empty.
"""
import ctypes
import os
import select
import signal
import subprocess
import time

_PR_SET_PDEATHSIG = 1
_libc = ctypes.CDLL(None, use_errno=True)


def _die_with_parent() -> None:
    _libc.prctl(_PR_SET_PDEATHSIG, signal.SIGKILL)


def spawn(argv, *, env=None, stdout=None, stderr=None, pass_fds=()) -> subprocess.Popen:
    """Starts argv as the leader of a new process group (and session)."""
    return subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL, stdout=stdout, stderr=stderr,
                            pass_fds=pass_fds, start_new_session=True, preexec_fn=_die_with_parent)


def spawn_daemon(argv, *, ready_path: str, log_path: str, what: str, timeout: float = 15) -> subprocess.Popen:
    """Starts a server process and waits until it has made `ready_path`; stops it and raises when
    it exits first or the time is up."""
    with open(log_path, "ab") as log:
        process = spawn(argv, stdout=log, stderr=log)
    try:
        wait_until(lambda: os.path.exists(ready_path) or process.poll() is not None, timeout, what=what)
        if process.poll() is not None:
            raise RuntimeError(f"{os.path.basename(argv[0])} exited with {process.returncode}; see {log_path}")
    except BaseException:
        stop(process)
        raise
    return process


def group_members(pgid: int) -> list[int]:
    """The ids of the live processes in a process group."""
    members = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        if fields[0] != "Z" and int(fields[2]) == pgid:
            members.append(int(entry))
    return members


def group_memory(pgid: int) -> dict:
    """RSS and PSS (KiB) of each live process of a group and summed over it:
    {"rss_kib", "pss_kib", "processes": [{"pid", "name", "rss_kib", "pss_kib"}, ...]}."""
    total = {"rss_kib": 0, "pss_kib": 0, "processes": []}
    for pid in group_members(pgid):
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                name = os.path.basename(f.read().split(b"\0", 1)[0].decode(errors="replace"))
            with open(f"/proc/{pid}/smaps_rollup") as f:
                fields = dict(line.split(":", 1) for line in f if line[:1].isupper())
        except OSError:
            continue  # it has just exited
        entry = {"pid": pid, "name": name, "rss_kib": int(fields["Rss"].split()[0]),
                 "pss_kib": int(fields["Pss"].split()[0])}
        total["processes"].append(entry)
        total["rss_kib"] += entry["rss_kib"]
        total["pss_kib"] += entry["pss_kib"]
    return total


def _signal_group(pgid: int, sig: int) -> None:
    try:
        os.killpg(pgid, sig)
    except ProcessLookupError:
        pass


def stop(process: subprocess.Popen, *, grace: float = 3.0) -> int | None:
    """Ends the process and every member of its group: SIGTERM, then SIGKILL after `grace` seconds.

    Returns the leader's exit status (negative for a signal)."""
    pgid = process.pid  # spawn() made it the group leader
    _signal_group(pgid, signal.SIGTERM)
    deadline = time.monotonic() + grace
    try:
        process.wait(timeout=grace)
    except subprocess.TimeoutExpired:
        pass
    while group_members(pgid) and time.monotonic() < deadline:
        time.sleep(0.05)
    _signal_group(pgid, signal.SIGKILL)
    try:
        process.wait(timeout=5)
    except subprocess.TimeoutExpired:
        pass
    deadline = time.monotonic() + 5
    while group_members(pgid) and time.monotonic() < deadline:
        time.sleep(0.05)
    return process.returncode


def wait_until(condition, timeout: float, interval: float = 0.05, what: str = "condition"):
    """Polls `condition` until it returns a true value, which is returned; TimeoutError after `timeout` s."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() >= deadline:
            raise TimeoutError(f"timed out after {timeout:g} s waiting for {what}")
        time.sleep(interval)


class VirtualDisplay:
    """An Xvfb server on the first free display number; `name` is the DISPLAY value."""

    def __init__(self, size: str = "1600x1000x24", log_path: str | None = None, timeout: float = 15):
        read_end, write_end = os.pipe()
        log = open(log_path or os.devnull, "ab")
        try:
            # -noreset: an X server resets when its last client leaves, and a client that connects
            # during the reset can wait forever for the connection reply.
            self.process = spawn(["Xvfb", "-displayfd", str(write_end), "-screen", "0", size,
                                  "-nolisten", "tcp", "-noreset"], stdout=log, stderr=log,
                                 pass_fds=(write_end,))
        finally:
            os.close(write_end)
            log.close()
        # Xvfb writes the number, then a line break in a second write: closing the pipe before that
        # arrives makes Xvfb fail, so read the whole line.
        line = b""
        deadline = time.monotonic() + timeout
        try:
            while not line.endswith(b"\n") and time.monotonic() < deadline:
                ready, _, _ = select.select([read_end], [], [], max(0.0, deadline - time.monotonic()))
                chunk = os.read(read_end, 64) if ready else b""
                if not chunk:
                    break
                line += chunk
        finally:
            os.close(read_end)
        number = line.decode().strip() if line.endswith(b"\n") else ""
        if not number:
            stop(self.process)
            raise RuntimeError(f"Xvfb did not report a display within {timeout:g} s")
        self.name = f":{number}"

    def env(self, base=None) -> dict:
        env = dict(os.environ if base is None else base)
        env["DISPLAY"] = self.name
        env.pop("WAYLAND_DISPLAY", None)
        return env

    def stop(self) -> None:
        stop(self.process)
