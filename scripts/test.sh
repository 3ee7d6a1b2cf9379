#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test; makes the Debian package and installs it
# for real; builds the web edition and tests it in node, headless Chromium and Firefox ESR against
# vazode; then builds the core once more under the address and undefined-behaviour sanitizers and
# runs its tests again; last, runs each fuzz target for a bounded number of inputs.
set -euo pipefail
cd "$(dirname "$0")/.."
# The saves of the tests keep their backups here, not in the home of whoever runs them.
export XDG_STATE_HOME="$PWD/build/test-state"
bash scripts/build.sh -DVELMORA_WERROR=ON
ctest --test-dir build --output-on-failure -j"$(nproc)"
build/tests/make_screenshots build/screenshots
bash scripts/package.sh
bash scripts/web.sh test

cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DVELMORA_SANITIZE=ON -DVELMORA_UI=OFF \
  -DVELMORA_WERROR=ON
cmake --build build-sanitize -j"$(nproc)"
ctest --test-dir build-sanitize --output-on-failure -j"$(nproc)"

bash scripts/fuzz.sh
