#!/usr/bin/env bash
# Builds the Debian package into build/package/ and installs it for real with apt-get (as root,
# through sudo otherwise); then starts both programs from where the package put them: each one's
# --version, and the editor once as its menu entry starts it, on a sample, ended by its PID.
set -euo pipefail
cd "$(dirname "$0")/.."
[ -f build/CPackConfig.cmake ] || bash scripts/build.sh
rm -rf build/package
cpack -G DEB --config build/CPackConfig.cmake -B build/package > build/package.log 2>&1 ||
  { cat build/package.log; exit 1; }
deb=$(ls "$PWD"/build/package/velmora-vazode_*.deb)
as_root=()
if [ "$(id -u)" -ne 0 ]; then
  as_root=(sudo)
fi
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -q --reinstall "$deb"

vazode --version
env -u DISPLAY -u WAYLAND_DISPLAY velmora-vazode --version
grep -q 'application/x-nesticle-save-state' /usr/share/mime/globs2 ||
  { echo "the installed MIME database lacks the save-state types" >&2; exit 1; }

# The menu entry's command, with the sample for %f, on Qt's offscreen platform: it must still
# be running after a few seconds.
entry=/usr/share/applications/org.velmora.vazode.desktop
command=$(sed -n 's/^Exec=//p' "$entry")
sample=$PWD/samples/party-nesticle.st0
read -r -a words <<< "${command//%f/$sample}"
QT_QPA_PLATFORM=offscreen "${words[@]}" > build/menu-entry.log 2>&1 &
pid=$!
sleep 3
if ! kill -0 "$pid" 2>/dev/null; then
  cat build/menu-entry.log
  echo "the editor started from its menu entry ended at once" >&2
  exit 1
fi
kill "$pid"
for _ in $(seq 50); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
kill -9 "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
echo "installed and started: $(basename "$deb")"
