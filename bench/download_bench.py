#!/usr/bin/env python3
"""The download benchmark: one file (BENCH_DOWNLOAD_MB MiB, 256 by default)
served by nginx on 127.0.0.1 is fetched, in the same run and interleaved, by
our download under Wine (DownloadProbe: HTTP_DownloadFile_Incremental with
its progress window), by a plain WinINet loop under Wine (1 MiB reads, no
bar, no checks: the limit of any download there) and by curl. Each is run
BENCH_RUNS times (3) and its best time kept. Prints MB/s of each, the
ratio of ours to curl (goal: 0.8 or more) and to the plain loop, and the
peak memory of ours for a 16 MiB file and the large one (goal: flat with
the file size).

usage: download_bench.py WINDOWS_TREE SCRATCH_DIR

Starts and stops, by pid, everything it uses: nginx, a Wine prefix and
server under SCRATCH_DIR, and Xvfb when DISPLAY is not set.
"""
import os
import shutil
import subprocess
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "tests" / "e2e"))
from httplib import Nginx, write_content  # noqa: E402
from winelib import start_xvfb  # noqa: E402

GOAL_RATIO = 0.8


def fields(text):
    out = {}
    for line in text.splitlines():
        key, sep, value = line.partition("=")
        if sep:
            out[key] = value.strip()
    return out


def main():
    windows, scratch = Path(sys.argv[1]).resolve(), Path(sys.argv[2]).resolve()
    mb = int(os.environ.get("BENCH_DOWNLOAD_MB", "256"))
    runs = int(os.environ.get("BENCH_RUNS", "3"))
    probe = windows / "DownloadProbe.exe"
    docroot, out = scratch / "docroot", scratch / "out"
    out.mkdir(parents=True, exist_ok=True)
    print(f"bench: writing a {mb} MiB file and a 16 MiB one")
    write_content(docroot / "large.bin", mb << 20, seed=1)
    write_content(docroot / "small.bin", 16 << 20, seed=2)
    size = mb << 20

    env = dict(os.environ, WINEPREFIX=str(scratch / "prefix"), WINEDEBUG="-all",
               WINEDLLOVERRIDES="mscoree,mshtml=", WINEARCH="win64")
    for name in ("http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY"):
        env.pop(name, None)
    xvfb = None
    if not env.get("DISPLAY"):
        xvfb, env["DISPLAY"] = start_xvfb()
    nginx = Nginx(scratch / "nginx", docroot)
    server = subprocess.Popen(["wineserver", "-f", "-p"], env=env, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL)
    try:
        subprocess.run(["wine", "wineboot", "-i"], env=env, check=True, timeout=300,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        nginx.start()

        def wine(*args):
            r = subprocess.run(["wine", str(probe), *args], env=env, timeout=1800, text=True,
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
            return fields(r.stdout)

        def target(name):
            path = out / name
            path.unlink(missing_ok=True)
            subprocess.run(["sync"])
            return "Z:" + str(path).replace("/", "\\"), path

        best, memory = {}, {}

        def keep(label, seconds, path):
            if path.stat().st_size != size:
                raise RuntimeError(f"{label} fetched {path.stat().st_size} bytes, not {size}")
            best[label] = min(best.get(label, seconds), seconds)

        url = nginx.url("large.bin")
        for _ in range(runs):
            win, path = target("ours.bin")
            r = wine(url, win)
            if r.get("Error"):
                raise RuntimeError("our download failed: " + r["Error"])
            keep("our download (Wine)", float(r["Seconds"]), path)
            memory["large"] = max(memory.get("large", 0), int(r["PeakMemory"]))
            win, path = target("raw.bin")
            r = wine("--raw", url, win)
            keep("plain WinINet loop (Wine)", float(r["Seconds"]), path)
            _, path = target("curl.bin")
            r = subprocess.run(["curl", "-s", "-o", str(path), "-w", "%{time_total}", url], check=True,
                               timeout=1800, text=True, stdout=subprocess.PIPE)
            keep("curl", float(r.stdout), path)
        win, path = target("small.bin")
        r = wine(nginx.url("small.bin"), win)
        memory["small"] = int(r["PeakMemory"])
    finally:
        nginx.stop()
        subprocess.run(["wineserver", "-k"], env=env, timeout=60, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        try:
            server.wait(timeout=30)
        except subprocess.TimeoutExpired:
            server.kill()
        if xvfb:
            xvfb.terminate()
            xvfb.wait()

    print()
    print(f"file: {size} bytes ({mb} MiB) from nginx on 127.0.0.1, best of {runs}")
    print(f"{'run':28} {'seconds':>9} {'MB/s':>9}")
    rate = {}
    for label, seconds in best.items():
        rate[label] = size / 1e6 / seconds
        print(f"{label:28} {seconds:9.3f} {rate[label]:9.1f}")
    ours = rate["our download (Wine)"]
    ratio = ours / rate["curl"]
    print()
    print(f"our download / curl: {ratio:.2f} (goal >= {GOAL_RATIO}: {'met' if ratio >= GOAL_RATIO else 'NOT met'})")
    print(f"our download / plain WinINet loop: {ours / rate['plain WinINet loop (Wine)']:.2f}")
    print(f"peak memory of ours: {memory['small'] / 1048576:.1f} MiB for 16 MiB, "
          f"{memory['large'] / 1048576:.1f} MiB for {mb} MiB (goal: flat with the file size)")


if __name__ == "__main__":
    main()
