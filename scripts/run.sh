#!/usr/bin/env bash
# Installs what is missing, builds, and starts the editor.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh -DVELMORA_WERROR=OFF
exec build/velmora-vazode
