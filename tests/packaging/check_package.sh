#!/usr/bin/env bash
# Makes the Debian package of the build, unpacks it into a scratch root and checks the tree: the
# files a desktop needs, their validators, the dependencies, and both programs run from it.
#   check_package.sh BUILD_DIR SOURCE_DIR MAKE_SCREENSHOTS
set -euo pipefail
build=$1 source=$2 make_screenshots=$3
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

"${CPACK:-cpack}" -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/out" > "$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log"; fail "cpack"; }
debs=("$scratch"/out/*.deb)
[ ${#debs[@]} -eq 1 ] || fail "expected one package, got ${debs[*]}"
deb=${debs[0]}
root=$scratch/root
dpkg-deb -x "$deb" "$root"

expected=(
  usr/bin/vazode
  usr/bin/velmora-vazode
  usr/share/applications/org.velmora.vazode.desktop
  usr/share/icons/hicolor/scalable/apps/org.velmora.vazode.svg
  usr/share/man/man1/vazode.1.gz
  usr/share/man/man1/velmora-vazode.1.gz
  usr/share/metainfo/org.velmora.vazode.metainfo.xml
  usr/share/mime/packages/velmora-vazode.xml
)
actual=$(cd "$root" && find . -type f | sed 's|^\./||' | sort)
[ "$actual" = "$(printf '%s\n' "${expected[@]}" | sort)" ] ||
  fail "package tree differs: $(diff <(echo "$actual") <(printf '%s\n' "${expected[@]}" | sort))"

depends=$(dpkg-deb -f "$deb" Depends)
for needed in fonts-wine libqt6widgets6 libjpeg62-turbo zlib1g; do
  [[ $depends == *"$needed"* ]] || fail "Depends lacks $needed: $depends"
done
[[ $depends != *-dev* ]] || fail "Depends names a development package: $depends"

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
for glob in '*.ss*' '*.st*' '*.rs*' '*.fc*' '*.mc*' '*.state*' '*.nst'; do
  grep -qF ":$glob" "$share/mime/globs2" || fail "no MIME type for $glob"
done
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
echo "package ok: $(basename "$deb")"
