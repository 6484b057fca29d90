#!/usr/bin/env bash
# Download benchmark: a 256 MiB file from nginx on 127.0.0.1, fetched in the
# same run by our download under Wine (DownloadProbe.exe), by a plain WinINet
# loop under Wine and by curl; prints MB/s of each, the ratio of ours to curl
# (goal: 0.8 or more), and the peak memory of ours for 16 MiB and for the
# large file (goal: flat). See bench/download_bench.py.
#   BENCH_DOWNLOAD_MB  size of the large file in MiB (default 256)
#   BENCH_RUNS         runs of each, the best kept (default 3)
#   BENCH_DIR          scratch folder (default /tmp/stub-download-bench; removed at the end)
#   BENCH_WINDOWS      Windows tree with DownloadProbe.exe (default build/windows)
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${BENCH_DIR:-/tmp/stub-download-bench}
windows=${BENCH_WINDOWS:-build/windows}
[ -f "$windows/build.ninja" ] || cmake --preset windows >/dev/null
cmake --build "$windows" -j "$(nproc 2>/dev/null || echo 2)" --target DownloadProbe >/dev/null
rm -rf "$dir"
mkdir -p "$dir"
trap 'rm -rf "$dir"' EXIT
python3 bench/download_bench.py "$windows" "$dir"
