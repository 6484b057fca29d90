#!/usr/bin/env bash
# Builds a private pair of trees, build/NAME/native and build/NAME/windows,
# with the settings of the native and windows presets, so that several people
# can build and test one checkout side by side. Test with:
#   ctest --test-dir build/NAME/native
#   STUB_BUILD_DIR=build/NAME /usr/bin/python3 -m pytest tests/e2e -q
set -euo pipefail
cd "$(dirname "$0")/.."
name=${1:?usage: scripts/dev-build.sh NAME}
jobs=$(nproc 2>/dev/null || echo 2)
[ -f "build/$name/native/build.ninja" ] ||
  cmake -S . -B "build/$name/native" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSTUB_SANITIZE=ON >/dev/null
[ -f "build/$name/windows/build.ninja" ] ||
  cmake -S . -B "build/$name/windows" -G Ninja -DCMAKE_BUILD_TYPE=MinSizeRel \
    -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" >/dev/null
cmake --build "build/$name/native" -j "$jobs"
cmake --build "build/$name/windows" -j "$jobs"
