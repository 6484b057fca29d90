#!/usr/bin/env bash
# The main job: build everything, then under Wine run the sample package with
# the stand-in engine as a user would start it, a web launcher that fetches
# its setup from a local nginx, and one whole update by the agent.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
exec /usr/bin/python3 scripts/run-sample.py "$@"
