#!/usr/bin/env bash
# Builds the web edition's core (savestate/ and layout/ as WebAssembly) into build-web/ and checks
# that it stores the same bytes as vazode. Installs emscripten and fetches Debian's own zlib
# source (checked by apt against the archive's signed index) where they are missing.
set -euo pipefail
cd "$(dirname "$0")/.."

as_root=()
if [ "$(id -u)" -ne 0 ]; then
  as_root=(sudo)
fi
install() {
  DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -q "$@"
}
if ! command -v emcc >/dev/null; then
  install emscripten || { "${as_root[@]}" apt-get update -q && install emscripten; }
fi

zlib_source=build-web/zlib-source
if [ ! -f "$zlib_source/inflate.c" ]; then
  if ! apt-get source --download-only --print-uris zlib >/dev/null 2>&1; then
    # The archive's source packages, beside its binary ones.
    "${as_root[@]}" tee /etc/apt/sources.list.d/velmora-source.sources >/dev/null <<'SOURCES'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SOURCES
    "${as_root[@]}" apt-get update -q
  fi
  rm -rf build-web/zlib-download && mkdir -p build-web/zlib-download
  (cd build-web/zlib-download && apt-get source -q --download-only zlib)
  rm -rf "$zlib_source" && mkdir -p "$zlib_source"
  tar -xjf build-web/zlib-download/zlib_*.orig.tar.bz2 -C "$zlib_source" --strip-components=1
fi

# emscripten's tools load Debian's acorn, which a node from elsewhere does not find by itself.
export NODE_PATH=/usr/share/nodejs
emcmake cmake -S web -B build-web -DZLIB_SOURCE_DIR="$PWD/$zlib_source"
cmake --build build-web -j"$(nproc)"

# emscripten 3.1.6's loader mis-fetches a local .wasm under a node that has fetch.
node --no-experimental-fetch web/tests/core.test.mjs build-web build/vazode samples
