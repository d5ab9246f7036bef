#!/usr/bin/env python3
"""Start-up benchmark: the client side by side with a bare WebKitGTK window on the same page.

    python3 tests/bench/startup.py [--runs N]      (root; enters the demo sandbox by itself)

Inside the sandbox, under one Xvfb, against the demo servers, it starts each program N times in
turn (after one unmeasured warm-up run of each) and measures:
- exec -> loaded: from just before the program is started to the login page's load beacon
  arriving at the demo server;
- memory 1 s after load: RSS and PSS summed over the program's process group (the UI process and
  the web engine's network and web processes).
Each program keeps one profile folder across its runs, as a user's client does.
"""
import argparse
import os
import statistics
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "e2e"))
import harness  # noqa: E402
from harness import hosts  # noqa: E402

SETTLE_SECONDS = 1.0


def measure(session: harness.Session, argv: list[str], data_home: str) -> dict:
    client = session.start_client(argv, env=session.user_env(data_home=data_home))
    try:
        beacon = session.servers.wait_for_page(client, "login", timeout=90)
        loaded_ms = (beacon["t"] - client.started_at) * 1000
        time.sleep(SETTLE_SECONDS)
        memory = client.memory()
    finally:
        client.stop()
    return {"loaded_ms": loaded_ms, "memory": memory}


def role(process_name: str) -> str:
    if "WebProcess" in process_name:
        return "web"
    if "NetworkProcess" in process_name:
        return "network"
    if process_name in ("orvalia-desktop", "bare_webview"):
        return "ui"
    return "other"


def summary(runs: list[dict]) -> dict:
    times = [r["loaded_ms"] for r in runs]
    mib = lambda kib: kib / 1024  # noqa: E731
    row = {
        "exec -> loaded, median (ms)": statistics.median(times),
        "exec -> loaded, mean (ms)": statistics.mean(times),
        "exec -> loaded, min (ms)": min(times),
        "exec -> loaded, max (ms)": max(times),
        "RSS after load, total (MiB)": statistics.median(mib(r["memory"]["rss_kib"]) for r in runs),
        "PSS after load, total (MiB)": statistics.median(mib(r["memory"]["pss_kib"]) for r in runs),
    }
    for name in ("ui", "network", "web"):
        row[f"  RSS of {name} process (MiB)"] = statistics.median(
            mib(sum(p["rss_kib"] for p in r["memory"]["processes"] if role(p["name"]) == name)) for r in runs)
    row["processes"] = statistics.median(len(r["memory"]["processes"]) for r in runs)
    row["  of which other"] = statistics.median(
        sum(1 for p in r["memory"]["processes"] if role(p["name"]) == "other") for r in runs)
    return row


def main() -> int:
    default_bare = os.path.join(os.path.dirname(harness.client_binary()), "tests", "bench", "bare_webview")
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runs", type=int, default=10)
    parser.add_argument("--client", default=harness.client_binary())
    parser.add_argument("--bare", default=default_bare)
    args = parser.parse_args()
    for path in (args.client, args.bare):
        if not os.access(path, os.X_OK):
            parser.error(f"{path} is not built (cmake --build build)")
    harness.enter_sandbox()

    programs = {"client": lambda home: [args.client],
                "bare window": lambda home: [args.bare, hosts.APP_URL, os.path.join(home, "bare-profile")]}
    results = {name: [] for name in programs}
    with harness.Session("bench-startup") as session:
        homes = {name: os.path.join(session.home, name.replace(" ", "-")) for name in programs}
        for run in range(args.runs + 1):  # run 0 warms up the caches and makes the profiles
            for name, argv in programs.items():
                result = measure(session, argv(homes[name]), homes[name])
                if run > 0:
                    results[name].append(result)
                print(f"run {run}{' (warm-up)' if run == 0 else ''} {name}: {result['loaded_ms']:.0f} ms, "
                      f"RSS {result['memory']['rss_kib'] / 1024:.0f} MiB", file=sys.stderr, flush=True)

    rows = {name: summary(runs) for name, runs in results.items()}
    names = list(rows)
    print(f"\nStart-up, {args.runs} runs each after one warm-up, sandbox + Xvfb, page {hosts.APP_URL}")
    print(f"{'':34}" + "".join(f"{name:>14}" for name in names))
    for metric in rows[names[0]]:
        print(f"{metric:34}" + "".join(f"{rows[name][metric]:>14.0f}" for name in names))
    return 0


if __name__ == "__main__":
    sys.exit(main())
