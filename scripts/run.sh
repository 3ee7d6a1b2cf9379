#!/usr/bin/env bash
# Installs what the editor needs that is missing, builds the editor alone, and starts it with the
# arguments given: bash scripts/run.sh samples/party-fceux.fc0 opens that file; build/vazode is
# built beside it, to try from the checkout. It builds in
# build/ with the same flags as the test command (scripts/test.sh), so that neither command
# compiles again what the other built.
set -euo pipefail
caller=$PWD
cd "$(dirname "$0")/.."
root=$PWD
mkdir -p build

echo "Installing what is missing (apt's log: build/setup.log) ..."
VELMORA_SETUP_LOG="$root/build/setup.log" bash scripts/setup.sh editor

echo "Configuring build/ ..."
if ! cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORA_WERROR=ON \
  >build/configure.log 2>&1; then
  cat build/configure.log >&2
  exit 1
fi

echo "Building the editor and vazode ..."
cmake --build build -j"$(nproc)" --target velmora-vazode vazode

echo "Starting the editor"
cd "$caller"
exec "$root/build/velmora-vazode" "$@"
