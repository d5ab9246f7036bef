#!/usr/bin/env python3
"""Runs a program beside the demo servers, inside the sandbox (root; enters it by itself).

    python3 tests/e2e/with_demo_servers.py NAME -- PROGRAM [ARG...]

The program finds the servers' state folder (where it writes routes.json) in ORVALIA_DEMO_STATE,
a folder of files they serve (route "file" entries name files there) in ORVALIA_DEMO_FILES, and
the update host's name in ORVALIA_DEMO_UPDATE_HOST. Logs stay in the artifacts folder NAME. The
exit status is the program's; it is stopped after `--timeout` seconds (default 600).
"""
import argparse
import os
import shutil
import subprocess
import sys

import harness

harness.enter_sandbox()


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("name")
    parser.add_argument("--timeout", type=float, default=600)
    if "--" not in sys.argv:
        parser.error("give the program after --")
    split = sys.argv.index("--")
    args = parser.parse_args(sys.argv[1:split])
    argv = sys.argv[split + 1:]

    folder = os.path.join(harness.artifacts_root(), args.name)
    shutil.rmtree(folder, ignore_errors=True)  # a ready file of an earlier run must not count
    os.makedirs(folder)
    files = os.path.join(folder, "served-files")
    os.makedirs(files, exist_ok=True)
    servers = harness.Servers(folder, pages=[files])
    try:
        env = dict(os.environ, ORVALIA_DEMO_STATE=servers.state, ORVALIA_DEMO_FILES=files,
                   ORVALIA_DEMO_UPDATE_HOST=harness.hosts.host("update").name)
        return subprocess.run(argv, env=env, stdin=subprocess.DEVNULL, timeout=args.timeout).returncode
    finally:
        servers.stop()


if __name__ == "__main__":
    sys.exit(main())
