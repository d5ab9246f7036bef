#!/usr/bin/env python3
"""The updater's package steps beside the command-line tools, measured side by side in one run:

- verifying a package (default 100 MB) in process, already in memory as after a download
  (Google Benchmark, orvalia_update_bench), beside `minisign -V` on the same file (hyperfine), for
  a prehashed and a legacy signature;
- downloading it over loopback HTTPS from the demo update host into memory
  (orvalia-update-download), beside `curl` writing to /dev/null and to a file in memory (tmpfs),
  all through hyperfine, with the peak resident memory of each.

    python3 tests/bench/update_package.py [--size-mb 100] [--runs 10]   (root; enters the sandbox)

Needs a built tree (cmake --build build). Peak resident memory comes from the kernel's accounting
of each finished process.
"""
import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile

TESTS = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(TESTS, "e2e"))
import harness  # noqa: E402

harness.enter_sandbox()

DOWNLOAD = os.path.join(harness.REPO, "build", "orvalia-update-download")
VERIFY = os.path.join(harness.REPO, "build", "tests", "bench", "orvalia_update_bench")


def run(*argv: str) -> None:
    subprocess.run(argv, check=True, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, timeout=600)


def hyperfine(folder: str, name: str, runs: int, commands: dict) -> list[dict]:
    export = os.path.join(folder, f"{name}.json")
    argv = ["hyperfine", "--style", "none", "-N", "--warmup", "2", "--runs", str(runs), "--export-json", export]
    for label, command in commands.items():
        argv += ["-n", label, command]
    subprocess.run(argv, check=True, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, timeout=3600)
    with open(export) as f:
        return json.load(f)["results"]


def peak_memory_kib(command: str) -> int:
    process = subprocess.Popen(command, shell=True, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(process.pid, 0)
    if status != 0:
        raise RuntimeError(f"{command} failed")
    return usage.ru_maxrss


def report(title: str, rows: list[tuple[str, float, float, int | None]], size_mb: int) -> None:
    """Rows of (label, mean seconds, standard deviation, peak KiB); the first is the reference."""
    print(f"\n{title}")
    for label, mean, stddev, peak in rows:
        memory = f"   peak {peak / 1024:6.1f} MiB" if peak else ""
        print(f"  {label:<36} {mean * 1000:8.1f} ms ± {stddev * 1000:5.1f}   {size_mb / mean:7.0f} MB/s{memory}")
    reference = rows[0]
    for label, mean, _, _ in rows[1:]:
        print(f"  speed of {label} / {reference[0]}: {reference[1] / mean:.2f}")


def timed(folder: str, name: str, runs: int, commands: dict) -> list[tuple[str, float, float, int]]:
    results = hyperfine(folder, name, runs, commands)
    return [(r["command"], r["mean"], r["stddev"], peak_memory_kib(commands[r["command"]])) for r in results]


def in_process(folder: str, runs: int, package: str, pub: str) -> dict:
    """Google Benchmark's mean and standard deviation (seconds) of each verification."""
    out = os.path.join(folder, "in-process.json")
    subprocess.run([VERIFY, package, os.path.join(folder, "prehashed.sig"), os.path.join(folder, "legacy.sig"), pub,
                    f"--benchmark_repetitions={runs}", "--benchmark_out_format=json", f"--benchmark_out={out}"],
                   check=True, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, timeout=3600)
    with open(out) as f:
        rows = json.load(f)["benchmarks"]
    stats = {}
    for row in rows:
        if row.get("run_type") == "aggregate" and row["aggregate_name"] in ("mean", "stddev"):
            form = row["run_name"].split("/")[1]
            stats.setdefault(form, {})[row["aggregate_name"]] = row["real_time"] / 1000  # ms to s
    return stats


def main() -> int:
    parser = argparse.ArgumentParser()
    parser.add_argument("--size-mb", type=int, default=100)
    parser.add_argument("--runs", type=int, default=10)
    args = parser.parse_args()
    for tool in (DOWNLOAD, VERIFY):
        if not os.path.exists(tool):
            parser.error(f"build {tool} first")

    folder = tempfile.mkdtemp(prefix="orvalia-bench-update-")
    in_memory = f"/dev/shm/orvalia-bench-{os.getpid()}.bin"
    servers = None
    try:
        package = os.path.join(folder, "package.bin")
        with open(package, "wb") as f:
            for _ in range(args.size_mb):
                f.write(os.urandom(1 << 20))
        pub, key = os.path.join(folder, "bench.pub"), os.path.join(folder, "bench.key")
        run("minisign", "-G", "-W", "-p", pub, "-s", key)
        for form, flags in (("prehashed", []), ("legacy", ["-l"])):
            run("minisign", "-S", *flags, "-s", key, "-m", package, "-x", os.path.join(folder, f"{form}.sig"))

        verify_commands = {f"minisign -V ({form})": f"minisign -V -q -m {package} -p {pub} -x {folder}/{form}.sig"
                           for form in ("prehashed", "legacy")}
        minisign = {row[0]: row for row in timed(folder, "minisign", args.runs, verify_commands)}
        ours = in_process(folder, args.runs, package, pub)
        for form in ("prehashed", "legacy"):
            reference = minisign[f"minisign -V ({form})"]
            report(f"Verifying {args.size_mb} MB, {form} signature", [
                reference, (f"updater, in process ({form})", ours[form]["mean"], ours[form]["stddev"], None)],
                args.size_mb)

        servers = harness.Servers(folder, pages=[folder])
        url = harness.hosts.url("update", "/package.bin")
        commands = {"curl to /dev/null": f"curl -sS --fail -o /dev/null {url}",
                    "curl to tmpfs": f"curl -sS --fail -o {in_memory} {url}",
                    "updater download to memory": f"{DOWNLOAD} {url}"}
        report(f"Downloading {args.size_mb} MB over loopback HTTPS", timed(folder, "download", args.runs, commands),
               args.size_mb)
        return 0
    finally:
        if servers:
            servers.stop()
        shutil.rmtree(folder, ignore_errors=True)
        if os.path.exists(in_memory):
            os.remove(in_memory)


if __name__ == "__main__":
    sys.exit(main())
