#!/usr/bin/env python3
"""Peak memory and main-thread time of large page messages, each case in a fresh process.

    python3 tests/bench/page_message_memory.py [--runs N] [--bench PATH] [CASE ...]

A case is <megabytes>:<keyless|keyed>; the default cases are a keyless 90 MB message, a keyless
30 MB one and a keyed 30 MB one. Needs build/tests/bench/orvalia_page_message_bench. Prints, per
case, the medians of the main thread's time in the bridge, the peak resident size and what stays
resident afterwards, beside the resident size before the message.
"""
import argparse
import json
import os
import statistics
import subprocess

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
BENCH = os.path.join(REPO, "build", "tests", "bench", "orvalia_page_message_bench")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--bench", default=BENCH)
    parser.add_argument("cases", nargs="*", default=["90:keyless", "30:keyless", "30:keyed"])
    args = parser.parse_args()
    print(f"{'case':<12} {'main thread s':>14} {'before MiB':>11} {'peak MiB':>9} {'kept MiB':>9}")
    for case in args.cases:
        megabytes, mode = case.split(":")
        runs = [json.loads(subprocess.run([args.bench, megabytes, mode], check=True, capture_output=True,
                                          text=True, timeout=600).stdout) for _ in range(args.runs)]
        median = {key: statistics.median(run[key] for run in runs)
                  for key in ("main_thread_s", "rss_before_mib", "peak_mib", "kept_mib")}
        print(f"{case:<12} {median['main_thread_s']:>14.3f} {median['rss_before_mib']:>11.1f} "
              f"{median['peak_mib']:>9.1f} {median['kept_mib']:>9.1f}")


if __name__ == "__main__":
    main()
