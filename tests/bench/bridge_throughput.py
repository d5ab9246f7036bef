#!/usr/bin/env python3
"""Bridge throughput in the real engine: the full bridge path beside the port's bare channel.

    python3 tests/bench/bridge_throughput.py [--runs N]     (root; enters the sandbox by itself)

Builds nothing: needs build/orvalia-bridge-bench-client. For each run and each mode (bare, full)
it starts the bench client on tests/bench/pages/bench/bridge.html, which measures sequential round
trips and a burst of 10,000 concurrent calls on the command path (an application command answered
on the main thread) and on the facility path (App getVersion, answered from the worker pool), the
delivery of a 1 MB JSON answer and a session token saved and loaded back (through an unlocked
gnome-keyring; on the bare channel, two echoes), and prints the medians side by side with the
full/bare ratio. On the bare channel both paths are the same echo.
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


def measure(mode: str) -> dict:
    with harness.Session(f"bench-bridge-{mode}", pages=[PAGES]) as session:
        env = session.user_env()
        keyring = session_services.start_keyring(env, os.path.join(session.home, "keyring"),
                                                 os.path.join(session.artifacts, "keyring.log"))
        try:
            session.servers.set_routes([{"path": "/login", "file": "bench/bridge.html"}])
            session.start_client([CLIENT, mode], env=env)
            return session.servers.wait_for_report("bridge-throughput", timeout=300)["data"]
        finally:
            session_services.stop(keyring)


def main() -> int:
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=3)
    runs = parser.parse_args().runs
    results = {"bare": [], "full": []}
    for _ in range(runs):
        for mode in results:
            results[mode].append(measure(mode))
    rows = (("command, sequential: calls/s", "sequentialPerSecond", True),
            ("command, burst of 10,000: calls/s", "burstPerSecond", True),
            ("facility, sequential: calls/s", "facilitySequentialPerSecond", True),
            ("facility, burst of 10,000: calls/s", "facilityBurstPerSecond", True),
            ("1 MB answer: ms", "bigAnswerMs", False), ("token save + load: ms", "tokenRoundTripMs", False))
    print(f"{'median of ' + str(runs) + ' runs':36}{'bare channel':>14}{'full bridge':>14}{'full/bare':>11}")
    for title, key, higher_is_better in rows:
        bare = statistics.median(r[key] for r in results["bare"])
        full = statistics.median(r[key] for r in results["full"])
        ratio = full / bare if higher_is_better else bare / full
        print(f"{title:36}{bare:14.1f}{full:14.1f}{ratio:11.2f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
