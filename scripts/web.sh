#!/usr/bin/env bash
# The web edition. Builds the page (savestate/ and layout/ as WebAssembly, with the page's static
# files) into build-web/site/, installing emscripten and fetching Debian's own zlib source
# (checked by apt against the archive's signed index) where they are missing.
#
#   bash scripts/web.sh          builds the page and serves it at http://127.0.0.1:8080/ (PORT)
#   bash scripts/web.sh build    only builds it
#   bash scripts/web.sh test     builds it and runs its tests: the core under node, the page in
#                                headless Chromium (Debian's), both against vazode (build/vazode)
#   bash scripts/web.sh bench    builds it and prints the page's benchmark figures
set -euo pipefail
cd "$(dirname "$0")/.."
mode=${1:-serve}

as_root=()
if [ "$(id -u)" -ne 0 ]; then
  as_root=(sudo)
fi
apt_install() {
  DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get -o DPkg::Lock::Timeout=600 install -y -q "$@" ||
    { "${as_root[@]}" apt-get -o DPkg::Lock::Timeout=600 update -q && DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get -o DPkg::Lock::Timeout=600 install -y -q "$@"; }
}
command -v emcc >/dev/null || apt_install emscripten
command -v node >/dev/null || apt_install nodejs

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
echo "The page is built in build-web/site/"

# The browser and the test tools, exactly as the lock file pins them; npm never runs their install
# scripts (nor downloads a browser of its own).
browser_tools() {
  [ -x build/vazode ] || { echo "web.sh $mode compares with build/vazode: build it first (scripts/build.sh)" >&2; exit 1; }
  [ -x /usr/bin/chromium ] || apt_install chromium
  if ! cmp -s web/package-lock.json web/node_modules/.installed-from-lock 2>/dev/null; then
    (cd web && npm ci --ignore-scripts --no-audit --no-fund && cp package-lock.json node_modules/.installed-from-lock)
  fi
  unset NODE_PATH
}

case "$mode" in
build) ;;
serve)
  exec node web/serve.mjs build-web/site "${PORT:-8080}"
  ;;
test)
  browser_tools
  # emscripten 3.1.6's loader mis-fetches a local .wasm under a node that has fetch.
  node --no-experimental-fetch web/tests/core.test.mjs build-web build/vazode samples
  (cd web && node tests/page.test.mjs ../build-web/site ../build/vazode ../samples ../tests/data)
  ;;
bench)
  browser_tools
  node bench/web.mjs build-web/site build/vazode samples/party-fceux.fc0
  ;;
*)
  echo "usage: bash scripts/web.sh [build|test|bench]" >&2
  exit 2
  ;;
esac
