#!/usr/bin/env bash
# Makes the two Debian packages of the build, unpacks them into a scratch root and checks them: each
# one's tree, its dependencies, lintian, the hardening, the files a desktop needs and their
# validators, the MIME names, and both programs run from the tree.
#   check_package.sh BUILD_DIR SOURCE_DIR MAKE_SCREENSHOTS
set -euo pipefail
build=$1 source=$2 make_screenshots=$3
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

"${CPACK:-cpack}" -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/out" > "$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log"; fail "cpack"; }
cli_deb=$(ls "$scratch"/out/vazode_*.deb)
editor_deb=$(ls "$scratch"/out/velmora-vazode_*.deb)
debs=("$scratch"/out/*.deb)
[ ${#debs[@]} -eq 2 ] || fail "expected two packages: $(ls "$scratch"/out)"
root=$scratch/root
dpkg-deb -x "$cli_deb" "$root"
dpkg-deb -x "$editor_deb" "$root"

# Each package's own tree.
tree_of() { dpkg-deb -c "$1" | awk '$1 !~ /^d/ {print $6}' | sed 's|^\./||' | sort; }
cli_files=(
  usr/bin/vazode
  usr/share/bash-completion/completions/vazode
  usr/share/doc/vazode/changelog.gz
  usr/share/doc/vazode/copyright
  usr/share/man/man1/vazode.1.gz
)
editor_files=(
  usr/bin/velmora-vazode
  usr/share/applications/org.velmora.vazode.desktop
  usr/share/doc/velmora-vazode/changelog.gz
  usr/share/doc/velmora-vazode/copyright
  usr/share/icons/hicolor/scalable/apps/org.velmora.vazode.svg
  usr/share/man/man1/velmora-vazode.1.gz
  usr/share/metainfo/org.velmora.vazode.metainfo.xml
  usr/share/mime/packages/velmora-vazode.xml
)
tree_is() {
  local package=$1 deb=$2 actual wanted
  shift 2
  actual=$(tree_of "$deb")
  wanted=$(printf '%s\n' "$@" | sort)
  [ "$actual" = "$wanted" ] || fail "$package package tree differs: $(diff <(echo "$actual") <(echo "$wanted"))"
}
tree_is cli "$cli_deb" "${cli_files[@]}"
tree_is editor "$editor_deb" "${editor_files[@]}"

cli_depends=$(dpkg-deb -f "$cli_deb" Depends)
[[ $cli_depends == *zlib1g* && $cli_depends != *qt* && $cli_depends != *jpeg* ]] ||
  fail "vazode depends on what it does not use: $cli_depends"
depends=$(dpkg-deb -f "$editor_deb" Depends)
for needed in fonts-wine libqt6widgets6 libjpeg62-turbo zlib1g; do
  [[ $depends == *"$needed"* ]] || fail "Depends lacks $needed: $depends"
done
[[ "$cli_depends $depends" != *-dev* ]] || fail "Depends names a development package: $depends"

# What Debian asks of a package: no lintian error or warning, pedantic tags included; the
# programs hardened (fortified, stack-protected, full RELRO, immediate binding) and stripped of
# the compiler's notes.
if command -v lintian > /dev/null; then
  tags=$(lintian --pedantic --fail-on none "$cli_deb" "$editor_deb" 2>&1 | grep -E '^(E|W): ' || true)
  [ -z "$tags" ] || fail "lintian: $tags"
fi
for program in "$root/usr/bin/vazode" "$root/usr/bin/velmora-vazode"; do
  # Read whole before they are searched: grep -q would end readelf early under pipefail.
  dynamic=$(readelf -d "$program") segments=$(readelf -lW "$program")
  symbols=$(readelf -W --dyn-syms "$program") sections=$(readelf -SW "$program")
  [[ $dynamic == *BIND_NOW* ]] || fail "$program binds lazily"
  [[ $segments == *GNU_RELRO* ]] || fail "$program has no RELRO"
  [[ $symbols == *__stack_chk_fail* ]] || fail "$program has no stack protector"
  [[ $symbols =~ __[a-z]+_chk@ ]] || fail "$program is not fortified"
  [[ $sections != *" .comment "* ]] || fail "$program keeps .comment"
done

share=$root/usr/share
desktop-file-validate "$share/applications/org.velmora.vazode.desktop"
appstreamcli validate --no-net --pedantic "$share/metainfo/org.velmora.vazode.metainfo.xml" \
  > "$scratch/appstream.log" || { cat "$scratch/appstream.log"; fail "appstreamcli"; }
xmllint --noout "$share/icons/hicolor/scalable/apps/org.velmora.vazode.svg"
for page in "$share"/man/man1/*.1.gz; do
  warnings=$(zcat "$page" | LC_ALL=C.UTF-8 groff -man -ww -z -Tutf8 2>&1)
  [ -z "$warnings" ] || fail "$page: $warnings"
done

# The file manager's view: the MIME database made of the package file knows every pattern, and
# the desktop entry opens every type it declares.
update-mime-database "$share/mime" > "$scratch/mime.log" 2>&1 || { cat "$scratch/mime.log"; fail "update-mime-database"; }
# Of each kind, the emulator's own names are claimed, and no everyday name is.
shopt -s nocasematch
claimed() {
  local name=$1 glob
  while IFS=: read -r _ _ glob _; do
    # shellcheck disable=SC2053 # a glob, matched as one
    [[ $name == $glob ]] && return 0
  done < <(grep -v '^#' "$share/mime/globs2")
  return 1
}
for name in party.ss0 party.st9 party.rs1 party.fc0 party.fcs party.mc3 party.mca party.state \
  party.state4 party.state.auto party.nst; do
  claimed "$name" || fail "no MIME type claims $name"
done
for name in build.stderr run.stats notes.stuff config.ssh server.fcgi list.mcfunction; do
  ! claimed "$name" || fail "a save-state type claims $name"
done
shopt -u nocasematch
types=$(sed -n 's/^MimeType=//p' "$share/applications/org.velmora.vazode.desktop" | tr ';' '\n' |
  grep . | sort)
[ "$types" = "$(cut -d: -f2 "$share/mime/globs2" | grep . | grep -v '^#' | sort -u)" ] ||
  fail "the desktop entry's types differ from the MIME package's"

# The screenshot the software centre shows is the one the tests take, at its size.
QT_QPA_PLATFORM=offscreen "$make_screenshots" "$scratch/screenshots" > /dev/null 2>&1
size=$(grep -o 'width="[0-9]*" height="[0-9]*"' "$share/metainfo/org.velmora.vazode.metainfo.xml")
png=$scratch/screenshots/main-window.png
[ -f "$png" ] || fail "no screenshot main-window.png"
width=$((16#$(od -An -tx1 -j16 -N4 "$png" | tr -d ' \n')))
height=$((16#$(od -An -tx1 -j20 -N4 "$png" | tr -d ' \n')))
[ "$size" = "width=\"$width\" height=\"$height\"" ] || fail "screenshot is ${width}x$height: $size"

# Both programs from the unpacked tree, with no display.
env -u DISPLAY -u WAYLAND_DISPLAY "$root/usr/bin/velmora-vazode" --version | grep -q '^velmora-vazode 1\.'
"$root/usr/bin/vazode" --version | grep -q '^vazode 1\.'
"$root/usr/bin/vazode" show "$source/samples/party-nesticle.st0" --json | grep -q '"Orrin '
echo "packages ok: $(basename "$cli_deb") $(basename "$editor_deb")"
