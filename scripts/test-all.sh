#!/usr/bin/env bash
# Every test: native unit tests under ASan and UBSan, the fuzz smoke runs,
# then (under Wine, with Xvfb) the Windows-side unit tests and the end-to-end
# tests. The last line printed is the test runner's summary.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh

echo "== native unit tests"
ctest --preset native -j "$(nproc 2>/dev/null || echo 2)"

if [ -x scripts/fuzz-smoke.sh ]; then
  echo "== fuzz smoke runs"
  scripts/fuzz-smoke.sh
fi

echo "== Windows-side and end-to-end tests under Wine"
exec /usr/bin/python3 -m pytest tests/e2e -q -p no:cacheprovider "$@"
