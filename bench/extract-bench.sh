#!/usr/bin/env bash
# Extraction and checksum benchmark. Builds a package of mixed data (about
# BENCH_MB megabytes: compressible text, random bytes, long runs of zeros,
# many small files) and prints, from one run: MB/s and peak memory of the
# native extraction, of the same under Wine (ExtractProbe.exe, the Win32
# binding), of plain zlib inflate of the same records writing the same files
# (the limit for this format) natively and under Wine, their ratios, and
# checksum MB/s against a plain sequential read of the same 50 MiB file.
# Under Wine it also prints the launcher's own overhead (bench/launcher_overhead.py):
# the time from starting Stub.exe to the start of its engine, less the fixed
# pauses of the setup run, for a small package and for the benchmark's one.
# Goals (printed, not enforced): extraction >= 0.9 of the limit natively,
# >= 0.8 under Wine; checksum >= 0.8 of the plain read; peak memory < 64 MiB;
# launcher overhead for the small package < 100 ms under Wine.
#   BENCH_MB        payload size in MiB (default 1024)
#   BENCH_DIR       scratch folder (default /tmp/stub-bench; removed at the end)
#   BENCH_NATIVE    release host tree (default build/native-release)
#   BENCH_WINDOWS   Windows tree with Stub.exe and ExtractProbe.exe (default build/windows)
#   BENCH_NO_WINE=1 skip the Wine runs
set -euo pipefail
cd "$(dirname "$0")/.."
mb=${BENCH_MB:-1024}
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

rm -rf "$dir"
mkdir -p "$dir"
wineserver_pid=""
cleanup() {
  if [ -n "$wineserver_pid" ]; then kill "$wineserver_pid" 2>/dev/null || true; wait "$wineserver_pid" 2>/dev/null || true; fi
  rm -rf "$dir"
}
trap cleanup EXIT

echo "bench: making a ${mb} MiB payload and its package"
python3 bench/make_payload.py "$dir/files" "$mb"
"$stubpack" --stub "$windows/Stub.exe" --files "$dir/files" --engine Engine.exe --out "$dir/Setup.exe" \
  --seed 1 >/dev/null
payload=$(du -sb "$dir/files" | cut -f1)

field() { sed -n "s/^$1=//p" | tr -d '\r' | tail -1; }
# Each run twice, the runs interleaved, the better time kept (page cache
# and write-back then treat every contender alike).
declare -A secs mem
labels=()
run() {  # label, then the command; the command prints Seconds= and PeakMemory=
  local label=$1; shift
  sync
  local out; out=$("$@" 2>/dev/null)
  local s m; s=$(echo "$out" | field Seconds); m=$(echo "$out" | field PeakMemory)
  if [ -z "${secs[$label]:-}" ]; then labels+=("$label"); secs[$label]=$s; mem[$label]=$m; fi
  if awk "BEGIN{exit !($s < ${secs[$label]})}"; then secs[$label]=$s; fi
  if [ "$m" -gt "${mem[$label]}" ]; then mem[$label]=$m; fi
  rm -rf "$dir/out"
}

for _ in 1 2; do
  run "native extraction" "$unpack" "$dir/Setup.exe" "$dir/out"
  run "native plain inflate" "$unpack" "$dir/Setup.exe" "$dir/out" --plain
done

if [ -z "${BENCH_NO_WINE:-}" ]; then
  export WINEPREFIX="$dir/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64
  mkdir -p "$WINEPREFIX"
  wineserver -f -p >/dev/null 2>&1 &
  wineserver_pid=$!
  wine wineboot -i >/dev/null 2>&1
  probe="$windows/ExtractProbe.exe"
  for _ in 1 2; do
    run "Wine extraction" wine "$probe" "Z:$dir/Setup.exe" "Z:$dir/out"
    run "Wine plain inflate" wine "$probe" "Z:$dir/Setup.exe" "Z:$dir/out" --plain
  done
  overhead=$(python3 bench/launcher_overhead.py --stubpack "$stubpack" --windows "$windows" \
    --scratch "$dir/overhead" --large-files "$dir/files")
  rm -rf "$dir/overhead"
fi

# Checksum: a 50 MiB file read once to warm the cache, then best of three.
head -c 52428800 "$dir/Setup.exe" >"$dir/fifty.bin"
rm -rf "$dir/files" "$dir/Setup.exe"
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
printf "payload: %d bytes (%.0f MiB)\n" "$payload" "$(awk "BEGIN{print $payload/1048576}")"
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
echo "native extraction / plain inflate: $(ratio "${rate[native extraction]}" "${rate[native plain inflate]}") (goal >= 0.9)"
if [ -n "${rate[Wine extraction]:-}" ]; then
  echo "Wine extraction / plain inflate:   $(ratio "${rate[Wine extraction]}" "${rate[Wine plain inflate]}") (goal >= 0.8)"
fi
sum_mbs=$(awk "BEGIN{printf \"%.1f\", 52.4288/$sum_s}")
read_mbs=$(awk "BEGIN{printf \"%.1f\", 52.4288/$read_s}")
echo "checksum of 50 MiB: $sum_mbs MB/s, plain read $read_mbs MB/s, ratio $(ratio "$sum_mbs" "$read_mbs") (goal >= 0.8)"
echo "peak memory goal: under 64 MiB for each extraction"
if [ -n "${overhead:-}" ]; then echo; echo "$overhead"; fi
