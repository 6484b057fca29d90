#!/usr/bin/env bash
# The main job: build everything, build the sample package with the stand-in
# engine, and run it under Wine as a user would start it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
exec /usr/bin/python3 scripts/run-sample.py "$@"
