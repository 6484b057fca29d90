#!/usr/bin/env python3
"""Runs a command and prints its wall time and peak memory, as the other
runs of the benchmark print them: Seconds= and PeakMemory= (bytes, the
largest resident set of the command and the children it waited for).

usage: timed_run.py COMMAND [ARG ...]
"""
import os
import subprocess
import sys
import time


def main():
    t0 = time.perf_counter()
    proc = subprocess.Popen(sys.argv[1:], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(proc.pid, 0)
    seconds = time.perf_counter() - t0
    code = os.waitstatus_to_exitcode(status)
    if code != 0:
        print(f"timed_run: {sys.argv[1]} ended with exit code {code}", file=sys.stderr)
        return code
    print(f"Seconds={seconds:.3f}")
    print(f"PeakMemory={usage.ru_maxrss * 1024}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
