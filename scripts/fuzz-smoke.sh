#!/usr/bin/env bash
# Builds the fuzz preset (clang, libFuzzer, ASan, UBSan) and runs every
# tests/fuzz/*_fuzz target for a few seconds from its committed corpus
# (tests/fuzz/corpus/<name without _fuzz>). New inputs go to a scratch copy,
# so the committed corpus stays small. Exit status: that of the first
# target that found a problem, else 0.
#   FUZZ_SECONDS   seconds per target (default 5)
#   FUZZ_BUILD_DIR build tree (default build/fuzz, the preset's)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-5}
build=${FUZZ_BUILD_DIR:-build/fuzz}
jobs=$(nproc 2>/dev/null || echo 2)

if [ ! -f "$build/build.ninja" ]; then
  if [ "$build" = build/fuzz ]; then
    cmake --preset fuzz >/dev/null
  else
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
      -DCMAKE_CXX_COMPILER=clang++ -DSTUB_FUZZ=ON >/dev/null
  fi
fi
cmake --build "$build" -j "$jobs"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
for src in tests/fuzz/*_fuzz.cpp; do
  [ -e "$src" ] || continue
  name=$(basename "$src" .cpp)
  seeds=tests/fuzz/corpus/${name%_fuzz}
  mkdir -p "$scratch/$name"
  [ -d "$seeds" ] && cp -r "$seeds/." "$scratch/$name/"
  echo "fuzz: $name for ${seconds}s"
  "$build/$name" -max_total_time="$seconds" -rss_limit_mb=512 -malloc_limit_mb=128 -max_len=65536 \
    -timeout=20 -print_final_stats=0 -artifact_prefix="$scratch/" "$scratch/$name" 2>"$scratch/$name.log" || {
    tail -40 "$scratch/$name.log"
    mkdir -p build/fuzz-artifacts && cp "$scratch"/crash-* "$scratch"/leak-* "$scratch"/oom-* "$scratch"/timeout-* \
      build/fuzz-artifacts/ 2>/dev/null || true
    echo "fuzz: $name found a problem (inputs kept in build/fuzz-artifacts)"
    exit 1
  }
  grep -E '^#[0-9]+.*DONE' "$scratch/$name.log" | tail -1 || true
done
