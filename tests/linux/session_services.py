#!/usr/bin/python3
"""Runs a command inside a private D-Bus session bus with an unlocked Secret Service
(gnome-keyring) and, when asked, a notification server that records what it receives.

    session_services.py [--notifications FILE [--body-markup] [--hold-capabilities]] -- COMMAND...

The bus activates nothing, so only the services started here answer. XDG_DATA_HOME,
XDG_CONFIG_HOME and XDG_RUNTIME_DIR point into a private folder that is removed at the end
unless --home names a folder to keep (a later run can reuse the keyring there). The command
finds the notifications file, emptied first, in ORVALIA_TEST_NOTIFICATIONS, the file with a line for each
question about the server's capabilities in ORVALIA_TEST_CAPABILITY_QUESTIONS and, with
--hold-capabilities, the file whose creation lets the server answer those questions in
ORVALIA_TEST_CAPABILITY_RELEASE. ORVALIA_TEST_BUS_PID is the bus daemon's process id. Every process
started here is stopped by its id; the command's exit status is returned."""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
START_TIMEOUT = 15  # seconds

BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path={socket}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""


def wait_for_name(env, name):
    deadline = time.monotonic() + START_TIMEOUT
    while time.monotonic() < deadline:
        probe = subprocess.run(
            ["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
             "org.freedesktop.DBus.NameHasOwner", "string:" + name],
            env=env, capture_output=True, text=True, timeout=START_TIMEOUT)
        if "boolean true" in probe.stdout:
            return
        time.sleep(0.1)
    raise RuntimeError(name + " did not appear on the session bus")


def stop(process):
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(timeout=5)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait(timeout=5)


def start_keyring(env, control_directory, log_path=None):
    """An unlocked Secret Service (gnome-keyring) on the session bus of `env`, with its keyrings in
    env's XDG_DATA_HOME; returns its process once the service answers. Its diagnostics go to
    `log_path` when given."""
    with open(log_path or os.devnull, "ab") as log:
        keyring = subprocess.Popen(["gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets",
                                    "--control-directory=" + control_directory],
                                   env=env, stdin=subprocess.PIPE, stdout=log, stderr=log if log_path else None)
    try:
        keyring.stdin.write(b"test-keyring-password")
        keyring.stdin.close()
        wait_for_name(env, "org.freedesktop.secrets")
    except BaseException:
        stop(keyring)
        raise
    return keyring


def start_notification_recorder(env, out, body_markup=False, questions=None, hold_capabilities=None):
    """A notification server on the session bus of `env` that appends what it receives to `out`
    (see notification_recorder.py for the other arguments); returns its process once it owns its
    name."""
    argv = ["/usr/bin/python3", os.path.join(HERE, "notification_recorder.py"), "--out", out]
    argv += ["--body-markup"] if body_markup else []
    argv += ["--questions", questions] if questions else []
    argv += ["--hold-capabilities", hold_capabilities] if hold_capabilities else []
    recorder = subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL)
    try:
        wait_for_name(env, "org.freedesktop.Notifications")
    except BaseException:
        stop(recorder)
        raise
    return recorder


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--notifications", help="file that receives the notifications, one JSON a line")
    parser.add_argument("--body-markup", action="store_true")
    parser.add_argument("--hold-capabilities", action="store_true",
                        help="the notification server answers GetCapabilities only once released")
    parser.add_argument("--home", help="folder for the XDG folders, kept after the run")
    parser.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    command = args.command[1:] if args.command[:1] == ["--"] else args.command
    if not command:
        parser.error("no command")

    home = args.home or tempfile.mkdtemp(prefix="orvalia-session-")
    runtime = tempfile.mkdtemp(prefix="orvalia-runtime-")  # sockets: a short path
    os.chmod(runtime, 0o700)
    env = dict(os.environ)
    env.update(XDG_DATA_HOME=os.path.join(home, "data"), XDG_CONFIG_HOME=os.path.join(home, "config"),
               XDG_RUNTIME_DIR=runtime)
    for folder in (env["XDG_DATA_HOME"], env["XDG_CONFIG_HOME"]):
        os.makedirs(folder, exist_ok=True)
    config = os.path.join(runtime, "bus.conf")
    with open(config, "w", encoding="utf-8") as out:
        out.write(BUS_CONFIG.format(socket=os.path.join(runtime, "bus")))
    env["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + os.path.join(runtime, "bus")

    started = []
    try:
        started.append(subprocess.Popen(["dbus-daemon", "--nofork", "--config-file=" + config], env=env,
                                        stdin=subprocess.DEVNULL))
        wait_for_name(env, "org.freedesktop.DBus")
        env["ORVALIA_TEST_BUS_PID"] = str(started[0].pid)
        started.append(start_keyring(env, os.path.join(runtime, "keyring")))
        if args.notifications:
            open(args.notifications, "w").close()
            questions = os.path.join(runtime, "capability-questions")
            release = os.path.join(runtime, "capability-release") if args.hold_capabilities else None
            started.append(start_notification_recorder(env, args.notifications, args.body_markup, questions, release))
            env["ORVALIA_TEST_NOTIFICATIONS"] = os.path.abspath(args.notifications)
            env["ORVALIA_TEST_CAPABILITY_QUESTIONS"] = questions
            if release:
                env["ORVALIA_TEST_CAPABILITY_RELEASE"] = release
        return subprocess.run(command, env=env, check=False).returncode
    finally:
        for process in reversed(started):
            stop(process)
        shutil.rmtree(runtime, ignore_errors=True)
        if not args.home:
            shutil.rmtree(home, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
