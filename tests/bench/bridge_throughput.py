#!/usr/bin/env python3
"""Bridge throughput in the real engine: the full bridge path beside the port's bare channel.

    python3 tests/bench/bridge_throughput.py [--runs N] [--before CLIENT]
                                                          (root; enters the sandbox by itself)

Builds nothing: needs build/orvalia-bridge-bench-client. For each run and each mode (bare, full)
it starts the bench client on tests/bench/pages/bench/bridge.html, which measures sequential round
trips and a burst of 10,000 concurrent calls on the command path (an application command answered
on the main thread) and on the facility path (App getVersion, answered from the worker pool), the
delivery of a 1 MB JSON answer and a session token saved and loaded back (through an unlocked
gnome-keyring; on the bare channel, two echoes), and prints the medians side by side with the
full/bare ratio. On the bare channel both paths are the same echo. --before adds the full bridge of
another build of the bench client (for example one built from the main branch), measured in the
same runs, for a change's before and after side by side.
"""
import argparse
import os
import statistics
import sys

TESTS = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(TESTS, "e2e"))
sys.path.insert(0, os.path.join(TESTS, "linux"))
import harness  # noqa: E402
import session_services  # noqa: E402

harness.enter_sandbox()

PAGES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "pages")
CLIENT = os.path.join(harness.REPO, "build", "orvalia-bridge-bench-client")


def measure(mode: str, client: str = CLIENT) -> dict:
    with harness.Session(f"bench-bridge-{mode}", pages=[PAGES]) as session:
        env = session.user_env()
        keyring = session_services.start_keyring(env, os.path.join(session.home, "keyring"),
                                                 os.path.join(session.artifacts, "keyring.log"))
        try:
            session.servers.set_routes([{"path": "/login", "file": "bench/bridge.html"}])
            session.start_client([client, "bare" if mode == "bare" else "full"], env=env)
            return session.servers.wait_for_report("bridge-throughput", timeout=300)["data"]
        finally:
            session_services.stop(keyring)


def main() -> int:
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--before", help="another build's bench client, measured as a third column")
    args = parser.parse_args()
    runs = args.runs
    clients = {"bare": CLIENT, "full": CLIENT}
    if args.before:
        clients["before"] = os.path.abspath(args.before)
    results = {mode: [] for mode in clients}
    for _ in range(runs):
        for mode, client in clients.items():
            results[mode].append(measure(mode, client))
    rows = (("command, sequential: calls/s", "sequentialPerSecond", True),
            ("command, burst of 10,000: calls/s", "burstPerSecond", True),
            ("facility, sequential: calls/s", "facilitySequentialPerSecond", True),
            ("facility, burst of 10,000: calls/s", "facilityBurstPerSecond", True),
            ("1 MB answer: ms", "bigAnswerMs", False), ("token save + load: ms", "tokenRoundTripMs", False))
    before = "before" in results
    print(f"{'median of ' + str(runs) + ' runs':36}{'bare channel':>14}{'full bridge':>14}{'full/bare':>11}"
          + (f"{'before':>14}{'before/bare':>13}" if before else ""))
    for title, key, higher_is_better in rows:
        median = {mode: statistics.median(r[key] for r in results[mode]) for mode in results}

        def ratio(mode):
            return median[mode] / median["bare"] if higher_is_better else median["bare"] / median[mode]
        line = f"{title:36}{median['bare']:14.1f}{median['full']:14.1f}{ratio('full'):11.2f}"
        if before:
            line += f"{median['before']:14.1f}{ratio('before'):13.2f}"
        print(line)
    return 0


if __name__ == "__main__":
    sys.exit(main())
