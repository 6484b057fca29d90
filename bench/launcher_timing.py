#!/usr/bin/env python3
"""The launcher's own overhead under Wine: the wall time from the start of
Stub.exe to the start of its setup engine, less the fixed pauses the setup
run prescribes before the engine starts (the first timer tick, the pauses
before and after the extraction and the extraction's own closing pause: 3.5 s
in all) and less what Wine needs to start any program (measured with the
stand-in engine started directly). What remains is the launcher's work:
start-up, space check, checksum, extraction, the engine's start.

usage: launcher_overhead.py --stubpack STUBPACK --windows WINDOWS_TREE --scratch DIR
                            [--large-files DIR] [--runs N]

Runs under the WINEPREFIX of the environment (its wineserver already up);
starts its own Xvfb when DISPLAY is not set. --large-files is a folder of
setup files (the extraction benchmark's 1 GiB payload); the stand-in engine
is copied into it. Prints one line per package; the goal for the small one
is under 100 ms.
"""
import argparse
import os
import shutil
import subprocess
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
FIXED_WAITS_MS = 1000 + 1000 + 500 + 1000
EPOCH_AS_FILETIME = 116444736000000000
GOAL_SMALL_MS = 100


def started_ns(report):
    """The engine's own start stamp from its report, as Unix nanoseconds."""
    for line in report.read_text(errors="replace").splitlines():
        if line.startswith("STARTED="):
            return (int(line[8:]) - EPOCH_AS_FILETIME) * 100
    raise RuntimeError(f"no STARTED line in {report}")


def windows_path(p):
    return "Z:" + str(Path(p).resolve()).replace("/", "\\")


def timed_start(exe, env, report, *args):
    """Milliseconds from starting exe under Wine to the engine's start."""
    if report.exists():
        report.unlink()
    e = dict(env, FAKE_ENGINE_REPORT=windows_path(report))
    t0 = time.time_ns()
    r = subprocess.run(["wine", str(exe), *args], env=e, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       timeout=1800)
    if not report.exists():
        raise RuntimeError(f"{exe} did not start its engine (exit code {r.returncode})")
    return (started_ns(report) - t0) / 1e6


def build(stubpack, stub, files, out):
    subprocess.run([str(stubpack), "--stub", str(stub), "--files", str(files), "--engine", "FakeEngine.exe",
                    "--out", str(out), "--seed", "1"], check=True, stdout=subprocess.DEVNULL)
    return out


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--stubpack", required=True)
    ap.add_argument("--windows", required=True)
    ap.add_argument("--scratch", required=True)
    ap.add_argument("--large-files")
    ap.add_argument("--runs", type=int, default=3)
    a = ap.parse_args()
    windows = Path(a.windows)
    scratch = Path(a.scratch)
    scratch.mkdir(parents=True, exist_ok=True)
    engine = windows / "FakeEngine.exe"
    stub = windows / "Stub.exe"
    report = scratch / "engine-report.txt"

    env = dict(os.environ)
    xvfb = None
    if not env.get("DISPLAY"):
        sys.path.insert(0, str(ROOT / "tests/e2e"))
        from winelib import start_xvfb  # noqa: E402
        xvfb, env["DISPLAY"] = start_xvfb()
    try:
        small_files = scratch / "small-files"
        small_files.mkdir(exist_ok=True)
        shutil.copy(engine, small_files / "FakeEngine.exe")
        (small_files / "ReadMe.txt").write_text("A small package.\r\n")
        packages = [("small", build(a.stubpack, stub, small_files, scratch / "Small.exe"), a.runs)]
        if a.large_files:
            shutil.copy(engine, Path(a.large_files) / "FakeEngine.exe")
            packages.append(("1 GiB", build(a.stubpack, stub, a.large_files, scratch / "Large.exe"), 1))

        # Starting a program under Wine at all, to its first instruction.
        subprocess.run(["wine", str(engine)], env=env, timeout=300)  # warm the prefix
        base = min(timed_start(engine, env, report) for _ in range(a.runs))
        print(f"launcher overhead: Wine's start of a program {base:.0f} ms (subtracted below), "
              f"fixed waits {FIXED_WAITS_MS} ms (subtracted below)")
        for label, package, runs in packages:
            timed_start(package, env, report) if runs > 1 else None  # the first run warms the cache
            wall = min(timed_start(package, env, report) for _ in range(runs))
            overhead = wall - FIXED_WAITS_MS - base
            goal = f" (goal < {GOAL_SMALL_MS} ms)" if label == "small" else ""
            size = package.stat().st_size / 1048576
            print(f"launcher overhead, {label} package ({size:.1f} MiB): start to engine {wall:.0f} ms, "
                  f"own overhead {overhead:.0f} ms{goal}")
    finally:
        if xvfb is not None:
            xvfb.terminate()
            xvfb.wait(timeout=30)
    return 0


if __name__ == "__main__":
    sys.exit(main())
