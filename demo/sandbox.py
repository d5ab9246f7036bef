#!/usr/bin/env python3
"""Runs a command where the demo host names resolve to loopback and a throw-away test CA is trusted.

    python3 demo/sandbox.py [--xvfb] -- COMMAND [ARG...]

The command runs in private mount and network namespaces (root is needed): the loopback interface
is up with one address per demo host (demo/hosts.py), a private hosts file is bind-mounted over
/etc/hosts and a CA bundle (the system's CAs plus a CA made for this run) over
/etc/ssl/certs/ca-certificates.crt, which is the only trust store the client's TLS stack reads. The
client itself holds no test switch: outside this sandbox it trusts the system's store only.

The CA's private key is deleted as soon as it has signed the one server certificate; the
certificate, its key, the hosts file and the bundle live in a temporary folder that is removed when
the command ends. Inside, ORVALIA_SANDBOX names that folder (server.pem, server.key, ca.pem).

X11 works from inside through the display's socket file in /tmp/.X11-unix (the abstract socket
belongs to the outer network namespace). With --xvfb and no DISPLAY, an Xvfb is started inside for
the command, and ORVALIA_VIRTUAL_DISPLAY=1 tells the command so.
"""
import argparse
import os
import shutil
import signal
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import hosts  # noqa: E402
import processes  # noqa: E402

SYSTEM_BUNDLE = "/etc/ssl/certs/ca-certificates.crt"
ENV_FOLDER = "ORVALIA_SANDBOX"


def inside() -> bool:
    return bool(os.environ.get(ENV_FOLDER))


def folder() -> str:
    """The sandbox's material folder; only valid inside."""
    return os.environ[ENV_FOLDER]


def _openssl(*args: str, cwd: str) -> None:
    subprocess.run(["openssl", *args], cwd=cwd, check=True, stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=60)


def make_trust_material(work: str) -> None:
    """Writes ca.pem, server.pem, server.key, hosts and bundle.pem into `work`."""
    curve = ("-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes")
    _openssl("req", "-x509", *curve, "-keyout", "ca.key", "-out", "ca.pem", "-days", "2",
             "-subj", "/CN=Orvalia demo CA (this run only)",
             "-addext", "basicConstraints=critical,CA:TRUE",
             "-addext", "keyUsage=critical,keyCertSign,cRLSign", cwd=work)
    names = [f"DNS:{h.name}" for h in hosts.HOSTS] + [f"IP:{h.address}" for h in hosts.HOSTS]
    with open(os.path.join(work, "server.ext"), "w") as f:
        f.write("basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\n"
                "extendedKeyUsage=serverAuth\nsubjectAltName=" + ",".join(names) + "\n")
    _openssl("req", "-new", *curve, "-keyout", "server.key", "-out", "server.csr",
             "-subj", f"/CN={hosts.host('app').name}", cwd=work)
    _openssl("x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
             "-CAcreateserial", "-out", "server.pem", "-days", "2", "-extfile", "server.ext", cwd=work)
    os.remove(os.path.join(work, "ca.key"))  # nothing else can ever be signed by this CA

    with open(os.path.join(work, "hosts"), "w") as f:
        f.write("127.0.0.1 localhost\n::1 localhost\n")
        for h in hosts.HOSTS:
            f.write(f"{h.address} {h.name}\n")
    with open(os.path.join(work, "bundle.pem"), "wb") as out:
        with open(SYSTEM_BUNDLE, "rb") as system:
            shutil.copyfileobj(system, out)
        with open(os.path.join(work, "ca.pem"), "rb") as ca:
            out.write(b"\n" + ca.read())


def _exit_status(returncode: int) -> int:
    """A child's status as a shell reports it: 128 + N for death by signal N."""
    return returncode if returncode >= 0 else 128 - returncode


def run(command: list[str], *, xvfb: bool = False) -> int:
    """Runs the command inside a new sandbox and returns its exit status."""
    if os.geteuid() != 0:
        print("sandbox: must run as root (it makes namespaces and bind mounts)", file=sys.stderr)
        return 2
    work = tempfile.mkdtemp(prefix="orvalia-sandbox-")
    try:
        make_trust_material(work)
        inner = [sys.executable, os.path.abspath(__file__), "--inner", work]
        if xvfb:
            inner.append("--xvfb")
        child = subprocess.Popen(["unshare", "--mount", "--net", "--propagation", "private", "--",
                                  *inner, "--", *command])
        # Ctrl-C reaches the whole foreground group; this process only waits for the command.
        previous = signal.signal(signal.SIGINT, signal.SIG_IGN)
        try:
            return _exit_status(child.wait())
        finally:
            signal.signal(signal.SIGINT, previous)
    finally:
        shutil.rmtree(work, ignore_errors=True)


def _enter(work: str, command: list[str], xvfb: bool) -> int:
    """Inside the new namespaces: network, hosts, trust, display; then the command."""
    commands = [["ip", "link", "set", "lo", "up"]]
    commands += [["ip", "addr", "add", f"{h.address}/32", "dev", "lo"] for h in hosts.HOSTS]
    commands += [["mount", "--bind", os.path.join(work, "hosts"), "/etc/hosts"],
                 ["mount", "--bind", os.path.join(work, "bundle.pem"), SYSTEM_BUNDLE]]
    for argv in commands:
        subprocess.run(argv, check=True, stdin=subprocess.DEVNULL, timeout=30)

    env = dict(os.environ)
    env[ENV_FOLDER] = work
    display = None
    if xvfb and not env.get("DISPLAY"):
        display = processes.VirtualDisplay()
        env = display.env(env)
        env["ORVALIA_VIRTUAL_DISPLAY"] = "1"
    try:
        child = subprocess.Popen(command, env=env)
        forward = lambda signum, _frame: child.send_signal(signum)  # noqa: E731
        signal.signal(signal.SIGTERM, forward)
        signal.signal(signal.SIGINT, signal.SIG_IGN)  # the command got it too, from the terminal
        return _exit_status(child.wait())
    finally:
        if display:
            display.stop()


def main() -> int:
    if len(sys.argv) > 2 and sys.argv[1] == "--inner":
        rest = sys.argv[3:]
        xvfb = bool(rest) and rest[0] == "--xvfb"
        command = rest[rest.index("--") + 1:]
        return _enter(sys.argv[2], command, xvfb)
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--xvfb", action="store_true", help="start Xvfb inside when DISPLAY is unset")
    parser.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    command = args.command[1:] if args.command[:1] == ["--"] else args.command
    if not command:
        parser.error("no command given")
    return run(command, xvfb=args.xvfb)


if __name__ == "__main__":
    sys.exit(main())
