#!/usr/bin/env bash
# The web edition. Builds the page (savestate/ and layout/ as WebAssembly, with the page's static
# files) into build-web/site/, installing emscripten and fetching Debian's own zlib source
# (checked by apt against the archive's signed index) where they are missing.
#
#   bash scripts/web.sh          builds the page and serves it at http://127.0.0.1:8080/ (PORT)
#   bash scripts/web.sh build    only builds it
#   bash scripts/web.sh test     builds it and runs its tests: the core under node, the page in
#                                headless Chromium and Firefox ESR (Debian's), side by side where
#                                there are two cores, against vazode (build/vazode)
#   bash scripts/web.sh bench    builds it and prints the page's benchmark figures
#
# Each phase tells its time as it ends, and all of them at the end (scripts/phases.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
mode=${1:-serve}
source scripts/phases.sh
source scripts/web-tools.sh

phase "web setup"

command -v emcc >/dev/null || apt_install emscripten

zlib_source=build-web/zlib-source
if [ ! -f "$zlib_source/inflate.c" ]; then
  apt_source=()
  if ! apt-get source --download-only --print-uris zlib >/dev/null 2>&1; then
    # The archives' source packages, beside the binary ones the machine already takes from them.
    # The configuration that names them is private to build-web/ (its own sources, lists and
    # cache) so that the machine's apt configuration and lists stay as they were; apt still checks
    # every index against the same keyrings as the machine's entries.
    apt_private=$PWD/build-web/apt
    rm -rf "$apt_private" && mkdir -p "$apt_private"/sources.list.d "$apt_private"/lists/partial "$apt_private"/cache
    : >"$apt_private/sources.list"
    # An update's hooks act on the machine's own state, not this configuration's.
    printf '#clear APT::Update::Pre-Invoke;\n#clear APT::Update::Post-Invoke;\n#clear APT::Update::Post-Invoke-Success;\n' >"$apt_private/apt.conf"
    apt_source=(-c "$apt_private/apt.conf" -o "Dir::Etc::SourceList=$apt_private/sources.list"
      -o "Dir::Etc::SourceParts=$apt_private/sources.list.d" -o "Dir::State::Lists=$apt_private/lists"
      -o "Dir::Cache=$apt_private/cache")
    machine_list='' machine_parts=''
    eval "$(apt-config shell machine_list Dir::Etc::SourceList/f machine_parts Dir::Etc::SourceParts/d)"
    # Each "deb" entry becomes a "deb-src" one with the same URIs, suites, components and Signed-By.
    # shellcheck disable=SC2016 # awk's own fields
    one_line='{ sub(/#.*/, "") }
      $1 == "deb" {
        i = 2; signed = ""
        if ($2 ~ /^\[/) {
          for (; i <= NF; i++) {
            option = $i; gsub(/[][]/, "", option)
            if (tolower(option) ~ /^signed-by=/) signed = substr(option, 11)
            if ($i ~ /\]$/) { i++; break }
          }
        }
        if (i + 1 > NF || $i ~ /^cdrom:/) next
        print "Types: deb-src"; print "URIs: " $i; print "Suites: " $(i + 1)
        components = ""
        for (j = i + 2; j <= NF; j++) components = components " " $j
        if (components != "") print "Components:" components
        if (signed != "") print "Signed-By: " signed
        print ""
      }'
    # shellcheck disable=SC2016
    deb822='function value(field) { v = field; sub(/^[^:]*:/, "", v); gsub(/\n/, " ", v); return v }
      function flush() {
        if (value(f["types"]) ~ /(^|[ \t])deb([ \t]|$)/ && tolower(value(f["enabled"])) !~ /^[ \t]*no/ &&
            f["uris"] != "" && f["suites"] != "" && value(f["uris"]) !~ /cdrom:/) {
          print "Types: deb-src"; print f["uris"]; print f["suites"]
          if (f["components"] != "") print f["components"]
          if (f["signed-by"] != "") print f["signed-by"]
          print ""
        }
        split("", f); key = ""
      }
      /^#/ { next }
      /^[ \t]*$/ { flush(); next }
      /^[ \t]/ { if (key != "") f[key] = f[key] "\n" $0; next }
      { key = tolower(substr($0, 1, index($0, ":") - 1)); f[key] = $0 }
      END { flush() }'
    {
      if [ -f "$machine_list" ]; then awk "$one_line" "$machine_list"; fi
      for file in "$machine_parts"/*.list; do if [ -f "$file" ]; then awk "$one_line" "$file"; fi; done
      for file in "$machine_parts"/*.sources; do if [ -f "$file" ]; then awk "$deb822" "$file"; fi; done
    } >"$apt_private/sources.list.d/source.sources"
    if [ ! -s "$apt_private/sources.list.d/source.sources" ]; then
      echo "web.sh: apt has no deb entry to take zlib's source package from" >&2
      exit 1
    fi
    apt-get "${apt_source[@]}" update -q
  fi
  # An archive need not serve every version its indexes list (a mirror may lack the security pool's
  # sources); apt checks whichever comes against its signed index, so the first that comes will do.
  fetched=
  for version in "" $(apt-cache "${apt_source[@]}" showsrc --only-source zlib | awk '/^Version:/ && !seen[$2]++ { print "=" $2 }'); do
    rm -rf build-web/zlib-download && mkdir -p build-web/zlib-download
    if (cd build-web/zlib-download && apt-get "${apt_source[@]}" source -q --download-only "zlib$version"); then
      fetched=1
      break
    fi
  done
  [ -n "$fetched" ] || { echo "web.sh: apt could fetch no version of zlib's source package" >&2; exit 1; }
  rm -rf "$zlib_source" && mkdir -p "$zlib_source"
  tar -xjf build-web/zlib-download/zlib_*.orig.tar.bz2 -C "$zlib_source" --strip-components=1
fi

phase "web build"
# The page's modules are bundled by esbuild, which the lock file pins with the test tools.
web_node_modules
# emscripten's tools load Debian's acorn, which a node from elsewhere does not find by itself.
export NODE_PATH=/usr/share/nodejs
emcmake cmake -S web -B build-web -DZLIB_SOURCE_DIR="$PWD/$zlib_source"
cmake --build build-web -j"$(nproc)"
echo "The page is built in build-web/site/"
phase_end

# The browsers, and the test tools exactly as the lock file pins them (scripts/web-tools.sh).
browser_tools() {
  [ -x build/vazode ] || { echo "web.sh $mode compares with build/vazode: build it first (scripts/build.sh)" >&2; exit 1; }
  [ -x /usr/bin/chromium ] || apt_install chromium
  [ -x /usr/bin/firefox-esr ] || apt_install firefox-esr
  web_node_modules
  unset NODE_PATH
  # The vazode runs that the tests compare with keep their backups with the build, not in the
  # player's own folder.
  export XDG_STATE_HOME="$PWD/build-web/test-state"
}

case "$mode" in
build) ;;
serve)
  # exec runs no exit trap, so the table is told before.
  phases_summary
  exec node web/serve.mjs build-web/site "${PORT:-8080}"
  ;;
test)
  phase "web test setup" browser_tools
  phase "web server" node web/tests/serve.test.mjs build-web
  # emscripten 3.1.6's loader mis-fetches a local .wasm under a node that has fetch.
  phase "web core" node --no-experimental-fetch web/tests/core.test.mjs build-web build/vazode samples
  # Each browser's run has its own server on a free port, its own scratch folder and browser
  # home (mkdtemp) and writes nothing into the site, so the two can run at once.
  page_suite() {
    cd web && exec node tests/page.test.mjs "$1" ../build-web/site ../build/vazode ../samples ../tests/data
  }
  side_by_side "web page" page_suite chromium firefox
  # The real FCEUmm and Nestopia cores, as EmulatorJS runs them, load what vazode wrote.
  phase "web cores"
  (cd web && VAZODE=../build/vazode node --test tests/cores.test.mjs)
  phase_end
  ;;
bench)
  phase "web test setup" browser_tools
  node bench/web.mjs build-web/site build/vazode samples/party-fceux.fc0
  ;;
*)
  echo "usage: bash scripts/web.sh [build|test|bench]" >&2
  exit 2
  ;;
esac
