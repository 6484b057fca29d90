#!/usr/bin/env bash
# Extraction benchmark. Builds a package of mixed data (about BENCH_MB
# megabytes: compressible text, random bytes, long runs of zeros, many small
# files) and prints, from one run, MB/s and peak memory of:
#   - the native extraction (stubunpack), the same with every record streamed
#     through zlib (--zlib: the path of records too large to be decoded
#     whole), and plain zlib inflate of the same records writing the same
#     files natively (the old limit for this format);
#   - 7z x of a zip of the same files (Debian's p7zip, natively: a peer
#     users pick);
#   - under Wine (bench/launcher_timing.py, the contenders' runs in rounds):
#     plain zlib inflate as a minimal Windows program (ExtractProbe.exe
#     --plain), and Stub.exe as a user runs it, with its progress window and
#     with /hide, from its start to its engine's start, less a small
#     package's time in the same run;
# their ratios, the checksum's MB/s against a plain sequential read of a
# 50 MiB file, and the launcher's own overhead for a small package.
# Goals (printed, not enforced): Stub.exe with its window >= 1.2 x plain zlib
# under Wine; native extraction >= 1.5 x plain zlib natively; checksum >= 0.8
# of the plain read; peak memory < 64 MiB; the small package's overhead
# < 100 ms under Wine.
#   BENCH_MB        payload size in MiB (default 300)
#   BENCH_RUNS      runs of each contender, the best kept (default 3)
#   BENCH_DIR       scratch folder (default /tmp/stub-bench; removed at the end)
#   BENCH_NATIVE    release host tree (default build/native-release)
#   BENCH_WINDOWS   Windows tree with Stub.exe and ExtractProbe.exe (default build/windows)
#   BENCH_NO_WINE=1 skip the Wine runs
set -euo pipefail
cd "$(dirname "$0")/.."
mb=${BENCH_MB:-300}
runs=${BENCH_RUNS:-3}
dir=${BENCH_DIR:-/tmp/stub-bench}
native=${BENCH_NATIVE:-build/native-release}
windows=${BENCH_WINDOWS:-build/windows}
jobs=$(nproc 2>/dev/null || echo 2)

if [ ! -f "$native/build.ninja" ]; then
  if [ "$native" = build/native-release ]; then cmake --preset native-release >/dev/null
  else cmake -S . -B "$native" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSTUB_SANITIZE=OFF >/dev/null; fi
fi
cmake --build "$native" -j "$jobs" --target stubpack stubunpack >/dev/null
if [ -z "${BENCH_NO_WINE:-}" ]; then cmake --build "$windows" -j "$jobs" --target Stub ExtractProbe FakeEngine >/dev/null; fi
stubpack=$native/tools/stubpack/stubpack
unpack=$native/tools/stubpack/stubunpack
[ -f "$windows/Stub.exe" ] || { echo "bench: $windows/Stub.exe is missing: build the windows tree" >&2; exit 2; }
command -v 7z >/dev/null || { echo "bench: 7z is missing: run scripts/setup.sh" >&2; exit 2; }

rm -rf "$dir"
mkdir -p "$dir"
wineserver_pid=""
xvfb_pid=""
cleanup() {
  # The prefix's own processes (the services wineboot started among them)
  # outlive a killed server: end them first, then what this script started.
  if [ -n "$wineserver_pid" ]; then timeout 60 wineserver -k >/dev/null 2>&1 || true; fi
  for pid in $wineserver_pid $xvfb_pid; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
  rm -rf "$dir"
}
trap cleanup EXIT

echo "bench: making a ${mb} MiB payload, its package and a zip of it; $(uptime | sed 's/.*load/load/')"
python3 bench/make_payload.py "$dir/files" "$mb"
"$stubpack" --stub "$windows/Stub.exe" --files "$dir/files" --engine Engine.exe --out "$dir/Setup.exe" \
  --seed 1 >/dev/null
# Deflate at the builder's level 1, so both decode the same kind of stream.
(cd "$dir/files" && 7z a -tzip -mx=1 -bd "$dir/files.zip" . >/dev/null)
payload=$(du -sb "$dir/files" | cut -f1)
count=$(find "$dir/files" -type f | wc -l)

field() { sed -n "s/^$1=//p" | tr -d '\r' | tail -1; }
# Each run several times, the runs of the contenders interleaved, the best
# time kept (page cache and write-back then treat every contender alike).
declare -A secs mem
labels=()
keep() {  # label, seconds, peak bytes
  local label=$1 s=$2 m=$3
  if [ -z "${secs[$label]:-}" ]; then labels+=("$label"); secs[$label]=$s; mem[$label]=$m; fi
  if awk "BEGIN{exit !($s < ${secs[$label]})}"; then secs[$label]=$s; fi
  if [ "$m" -gt "${mem[$label]}" ]; then mem[$label]=$m; fi
}
run() {  # label, then the command; the command prints Seconds= and PeakMemory=
  local label=$1; shift
  sync
  local out; out=$("$@" 2>/dev/null)
  keep "$label" "$(echo "$out" | field Seconds)" "$(echo "$out" | field PeakMemory)"
  rm -rf "$dir/out"
}

for _ in $(seq "$runs"); do
  run "native extraction" "$unpack" "$dir/Setup.exe" "$dir/out"
  run "native, zlib only" "$unpack" "$dir/Setup.exe" "$dir/out" --zlib
  run "native plain zlib" "$unpack" "$dir/Setup.exe" "$dir/out" --plain
  run "7z x of the zip" python3 bench/timed_run.py 7z x -y -bd "-o$dir/out" "$dir/files.zip"
done

if [ -z "${BENCH_NO_WINE:-}" ]; then
  # A display from the start: the prefix's desktop process, started with the
  # first program, keeps the display it found for every later window.
  if [ -z "${DISPLAY:-}" ]; then
    Xvfb -displayfd 3 -nolisten tcp -screen 0 1024x768x24 3>"$dir/display" >/dev/null 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 300); do [ -s "$dir/display" ] && break; sleep 0.1; done
    [ -s "$dir/display" ] || { echo "bench: Xvfb did not report a display" >&2; exit 2; }
    export DISPLAY=":$(cat "$dir/display")"
  fi
  export WINEPREFIX="$dir/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64
  mkdir -p "$WINEPREFIX"
  wineserver -f -p >/dev/null 2>&1 &
  wineserver_pid=$!
  wine wineboot -i >/dev/null 2>&1
  # No window manager runs under Xvfb: unmanaged windows spare Wine its wait
  # for each window it hides, as the tests do.
  wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
  timing=$(python3 bench/launcher_timing.py --stubpack "$stubpack" --windows "$windows" \
    --scratch "$dir/launcher" --large-files "$dir/files" --runs "$runs" --plain-probe "$windows/ExtractProbe.exe")
  keep "Wine plain zlib" "$(echo "$timing" | field PlainSeconds)" "$(echo "$timing" | field PlainPeak)"
  keep "Stub.exe, window" "$(echo "$timing" | field WindowSeconds)" "$(echo "$timing" | field WindowPeak)"
  keep "Stub.exe, /hide" "$(echo "$timing" | field HideSeconds)" "$(echo "$timing" | field HidePeak)"
  small_peak=$(echo "$timing" | field SmallPeak)
  rm -rf "$dir/launcher"
fi

# Checksum: a 50 MiB file read once to warm the cache, then best of three.
head -c 52428800 "$dir/Setup.exe" >"$dir/fifty.bin"
rm -rf "$dir/files" "$dir/files.zip" "$dir/Setup.exe"
"$unpack" --read "$dir/fifty.bin" >/dev/null
best() {
  local b=""
  for _ in 1 2 3; do
    local s; s=$("$@" | field Seconds)
    if [ -z "$b" ] || awk "BEGIN{exit !($s < $b)}"; then b=$s; fi
  done
  echo "$b"
}
sum_s=$(best "$unpack" --checksum "$dir/fifty.bin")
read_s=$(best "$unpack" --read "$dir/fifty.bin")

echo
printf "payload: %d bytes (%.0f MiB) in %d files; best of %d runs each\n" "$payload" \
  "$(awk "BEGIN{print $payload/1048576}")" "$count" "$runs"
printf "%-22s %10s %12s %14s\n" "run" "seconds" "MB/s" "peak memory"
declare -A rate
for label in "${labels[@]}"; do
  s=${secs[$label]} m=${mem[$label]}
  mbs=$(awk "BEGIN{printf \"%.1f\", $payload/1e6/$s}")
  rate[$label]=$mbs
  printf "%-22s %10s %12s %11.1f MiB\n" "$label" "$s" "$mbs" "$(awk "BEGIN{print $m/1048576}")"
done
ratio() { awk "BEGIN{printf \"%.2f\", $1/$2}"; }
echo
echo "native extraction / native plain zlib: $(ratio "${rate[native extraction]}" "${rate[native plain zlib]}") (goal >= 1.5)"
echo "native extraction / 7z x:              $(ratio "${rate[native extraction]}" "${rate[7z x of the zip]}")"
if [ -n "${rate[Stub.exe, window]:-}" ]; then
  echo "Stub.exe, window / Wine plain zlib:    $(ratio "${rate[Stub.exe, window]}" "${rate[Wine plain zlib]}") (goal >= 1.2)"
  echo "Stub.exe, /hide / Wine plain zlib:     $(ratio "${rate[Stub.exe, /hide]}" "${rate[Wine plain zlib]}")"
  echo "Stub.exe, window / 7z x (native):      $(ratio "${rate[Stub.exe, window]}" "${rate[7z x of the zip]}")"
fi
sum_mbs=$(awk "BEGIN{printf \"%.1f\", 52.4288/$sum_s}")
read_mbs=$(awk "BEGIN{printf \"%.1f\", 52.4288/$read_s}")
echo "checksum of 50 MiB: $sum_mbs MB/s, plain read $read_mbs MB/s, ratio $(ratio "$sum_mbs" "$read_mbs") (goal >= 0.8)"
echo "peak memory goal: under 64 MiB for each extraction"
if [ -n "${small_peak:-}" ]; then
  printf "  (Stub.exe under Wine with a small package, Wine's own floor: %.1f MiB)\n" \
    "$(awk "BEGIN{print $small_peak/1048576}")"
fi
if [ -n "${timing:-}" ]; then echo; echo "$timing" | grep -v '='; fi
