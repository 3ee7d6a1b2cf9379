#!/usr/bin/env bash
# Installs what is missing, builds, and runs the benchmark: one line a figure, its anchor and the
# ratio of the two (least and median of many rounds, each timing both in turns); then the web
# edition's figures.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
build/bench/bench
bash scripts/web.sh bench
