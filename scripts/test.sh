#!/usr/bin/env bash
# Installs what is missing, checks every shell script with shellcheck, builds, and runs every test;
# makes the Debian package and installs it for real; builds the web edition and tests it in node,
# headless Chromium and Firefox ESR against vazode; then builds the core once more under the
# address and undefined-behaviour sanitizers and runs its tests again; last, runs each fuzz target
# for a bounded number of inputs. Each phase tells its time as it ends, and all of them at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/phases.sh
# The saves of the tests keep their backups here, not in the home of whoever runs them.
export XDG_STATE_HOME="$PWD/build/test-state"
phase setup bash scripts/setup.sh
phase lint bash scripts/lint.sh
phase build bash scripts/build.sh -DVELMORA_WERROR=ON
phase ctest ctest --test-dir build --output-on-failure -j"$(nproc)"
phase screenshots build/tests/make_screenshots build/screenshots
phase package bash scripts/package.sh
# Not a phase of its own: web.sh tells its setup, its build and each of its suites into the same
# table, and a phase around them would count their time twice.
bash scripts/web.sh test

phase "sanitize build"
cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DVELMORA_SANITIZE=ON -DVELMORA_UI=OFF \
  -DVELMORA_WERROR=ON
cmake --build build-sanitize -j"$(nproc)"
phase "sanitize ctest" ctest --test-dir build-sanitize --output-on-failure -j"$(nproc)"

phase fuzzing bash scripts/fuzz.sh
