#!/usr/bin/env python3
"""Stub.exe under Wine as a user runs it: the wall time from starting the
launcher to the start of its setup engine, for a small package and for a
large one, with the progress window shown and with /hide.

- The launcher's own overhead, for the small package: that wall time less the
  fixed pauses the setup run prescribes before the engine starts (the first
  timer tick, the pauses before and after the extraction and the
  extraction's own closing pause: 3.5 s in all) and less what Wine needs to
  start any program (the stand-in engine started directly). What remains is
  start-up, space check, checksum, extraction and the engine's start.
- The large package's extraction as the user waits for it: its wall time less
  the small package's, each the best of the runs, the runs of the two
  interleaved, once with the window and once with /hide. Start-up, pauses and
  Wine's own costs are the same for both packages and drop out.
- Peak memory: the launcher process's largest resident set (Wine's own
  libraries included; the small package's peak shows that floor).
- With --plain-probe, plain zlib inflate of the large package's records as a
  minimal Windows program (ExtractProbe.exe --plain, its own timing), in the
  same rounds as the launcher's runs.

usage: launcher_timing.py --stubpack STUBPACK --windows WINDOWS_TREE --scratch DIR
                          [--large-files DIR] [--runs N] [--plain-probe EXTRACTPROBE]

Runs under the WINEPREFIX of the environment (its wineserver already up);
starts its own Xvfb when DISPLAY is not set. --large-files is a folder of
setup files (the extraction benchmark's payload); the stand-in engine is
copied into it. Prints readable lines, then for the large package the lines
WindowSeconds=, WindowPeak=, HideSeconds=, HidePeak=, SmallPeak= (bytes) and
with --plain-probe PlainSeconds= and PlainPeak= for the benchmark script. The goal for the small package's overhead is under
100 ms.
"""
import argparse
import os
import shutil
import subprocess
import sys
import threading
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
FIXED_WAITS_MS = 1000 + 1000 + 500 + 1000
EPOCH_AS_FILETIME = 116444736000000000
GOAL_SMALL_MS = 100
RUN_LIMIT_S = 1800


def started_ns(report):
    """The engine's own start stamp from its report, as Unix nanoseconds."""
    for line in report.read_text(errors="replace").splitlines():
        if line.startswith("STARTED="):
            return (int(line[8:]) - EPOCH_AS_FILETIME) * 100
    raise RuntimeError(f"no STARTED line in {report}")


def windows_path(p):
    return "Z:" + str(Path(p).resolve()).replace("/", "\\")


def timed_start(exe, env, report, *args):
    """(milliseconds from starting exe under Wine to the engine's start,
    the launcher process's peak resident set in bytes)."""
    if report.exists():
        report.unlink()
    e = dict(env, FAKE_ENGINE_REPORT=windows_path(report))
    t0 = time.time_ns()
    proc = subprocess.Popen(["wine", str(exe), *args], env=e, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    killer = threading.Timer(RUN_LIMIT_S, proc.kill)
    killer.start()
    try:
        # wine execs the program in this process, so its usage is the launcher's.
        _, status, usage = os.wait4(proc.pid, 0)
    finally:
        killer.cancel()
    proc.returncode = os.waitstatus_to_exitcode(status)
    if not report.exists():
        raise RuntimeError(f"{exe} did not start its engine (exit code {proc.returncode})")
    return (started_ns(report) - t0) / 1e6, usage.ru_maxrss * 1024


def plain_run(probe, package, out, env):
    """(milliseconds, peak bytes) of plain zlib inflate of the package's
    records under Wine, as the probe measures them itself."""
    shutil.rmtree(out, ignore_errors=True)
    r = subprocess.run(["wine", str(probe), windows_path(package), windows_path(out), "--plain"], env=env,
                       capture_output=True, text=True, timeout=RUN_LIMIT_S)
    shutil.rmtree(out, ignore_errors=True)
    fields = dict(line.strip().split("=", 1) for line in r.stdout.splitlines() if "=" in line)
    if r.returncode != 0 or "Seconds" not in fields:
        raise RuntimeError(f"{probe} --plain failed (exit code {r.returncode})")
    return float(fields["Seconds"]) * 1000, int(fields.get("PeakMemory", 0))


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
    ap.add_argument("--plain-probe")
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
        small = build(a.stubpack, stub, small_files, scratch / "Small.exe")

        # Starting a program under Wine at all, to its first instruction.
        subprocess.run(["wine", str(engine)], env=env, timeout=300)  # warm the prefix
        base = min(timed_start(engine, env, report)[0] for _ in range(a.runs))
        timed_start(small, env, report)  # warms the cache
        small_ms = min(timed_start(small, env, report)[0] for _ in range(a.runs))
        overhead = small_ms - FIXED_WAITS_MS - base
        print(f"launcher overhead: Wine's start of a program {base:.0f} ms, fixed waits {FIXED_WAITS_MS} ms "
              f"(both subtracted); small package ({small.stat().st_size / 1048576:.1f} MiB): start to engine "
              f"{small_ms:.0f} ms, own overhead {overhead:.0f} ms (goal < {GOAL_SMALL_MS} ms)")
        if not a.large_files:
            return 0

        shutil.copy(engine, Path(a.large_files) / "FakeEngine.exe")
        large = build(a.stubpack, stub, a.large_files, scratch / "Large.exe")
        size = large.stat().st_size / 1048576
        modes = (("Window", "with its progress window", ()), ("Hide", "with /hide", ("/hide",)))
        # One round: the plain program, then each mode's small and large
        # package; rounds repeat, the best of each kept, so that a drift of
        # the machine's speed reaches every contender alike.
        best, peak = {}, {}

        def keep(key, ms, bytes_):
            best[key] = min(best.get(key, ms), ms)
            peak[key] = max(peak.get(key, 0), bytes_)

        for _, _, args in modes:
            timed_start(large, env, report, *args)  # the first runs warm the cache
        if a.plain_probe:
            plain_run(a.plain_probe, large, scratch / "plain-out", env)
        for _ in range(a.runs):
            if a.plain_probe:
                keep("Plain", *plain_run(a.plain_probe, large, scratch / "plain-out", env))
            for mode, _, args in modes:
                keep(mode + "Small", *timed_start(small, env, report, *args))
                keep(mode, *timed_start(large, env, report, *args))
        for mode, shown, _ in modes:
            seconds = (best[mode] - best[mode + "Small"]) / 1000
            print(f"Stub.exe {shown}: start to engine {best[mode]:.0f} ms for the {size:.0f} MiB package, "
                  f"{best[mode + 'Small']:.0f} ms for the small one: {seconds:.2f} s for the large package's own "
                  f"work, peak memory {peak[mode] / 1048576:.1f} MiB")
            print(f"{mode}Seconds={seconds:.3f}")
            print(f"{mode}Peak={peak[mode]}")
        print(f"SmallPeak={max(peak['WindowSmall'], peak['HideSmall'])}")
        if a.plain_probe:
            print(f"PlainSeconds={best['Plain'] / 1000:.3f}")
            print(f"PlainPeak={peak['Plain']}")
    finally:
        if xvfb is not None:
            xvfb.terminate()
            xvfb.wait(timeout=30)
    return 0


if __name__ == "__main__":
    sys.exit(main())
