#!/usr/bin/env bash
# Builds the two Debian packages (vazode, velmora-vazode) into build/package/ and installs them
# for real with apt-get (as root, through sudo otherwise), waiting for the package manager's lock
# where another apt holds it; then starts both programs from where the packages put them: each
# one's --version, and the editor as its menu entry starts it, on a sample, under its own Xvfb,
# until its window is on the screen; every process ended by its PID. Then removes both and
# installs them again, so that removing leaves nothing behind.
set -euo pipefail
cd "$(dirname "$0")/.."
[ -f build/CPackConfig.cmake ] || bash scripts/build.sh
rm -rf build/package
cpack -G DEB --config build/CPackConfig.cmake -B build/package > build/package.log 2>&1 ||
  { cat build/package.log; exit 1; }
debs=("$PWD"/build/package/vazode_*.deb "$PWD"/build/package/velmora-vazode_*.deb)
as_root=()
if [ "$(id -u)" -ne 0 ]; then
  as_root=(sudo)
fi
apt_get() {
  DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get -o DPkg::Lock::Timeout=600 -y -q "$@"
}
apt_get install --reinstall "${debs[@]}"

vazode --version
env -u DISPLAY -u WAYLAND_DISPLAY velmora-vazode --version
grep -q 'application/x-nesticle-save-state' /usr/share/mime/globs2 ||
  { echo "the installed MIME database lacks the save-state types" >&2; exit 1; }
[ -f /usr/share/bash-completion/completions/vazode ] || { echo "no completion for vazode" >&2; exit 1; }

# Ends a process by its PID: asked, then killed, each wait bounded.
end_process() {
  local pid=$1
  kill "$pid" 2>/dev/null || true
  for _ in $(seq 50); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -9 "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}

# The menu entry's command, with the sample for %f, on a display of its own: its window must
# show, titled as the editor titles it.
exec {display_fd}<> <(:)
Xvfb -displayfd "$display_fd" -screen 0 1024x768x24 -nolisten tcp > build/xvfb.log 2>&1 &
xvfb=$!
read -r -t 20 -u "$display_fd" display_number || { cat build/xvfb.log; end_process "$xvfb"; exit 1; }
entry=/usr/share/applications/org.velmora.vazode.desktop
command=$(sed -n 's/^Exec=//p' "$entry")
sample=$PWD/samples/party-nesticle.st0
read -r -a words <<< "${command//%f/$sample}"
DISPLAY=:$display_number "${words[@]}" > build/menu-entry.log 2>&1 &
editor=$!
shown=no
for _ in $(seq 200); do
  if DISPLAY=:$display_number xwininfo -root -tree 2>/dev/null | grep -q '"Velmora Vazode'; then
    shown=yes
    break
  fi
  kill -0 "$editor" 2>/dev/null || break
  sleep 0.1
done
end_process "$editor"
end_process "$xvfb"
if [ "$shown" != yes ]; then
  cat build/menu-entry.log
  echo "the editor started from its menu entry showed no window" >&2
  exit 1
fi

# Removed, nothing of them stays; installed again for whoever uses this machine next.
apt_get remove --purge vazode velmora-vazode
for file in /usr/bin/vazode /usr/bin/velmora-vazode /usr/share/doc/vazode /usr/share/doc/velmora-vazode \
  /usr/share/mime/packages/velmora-vazode.xml /usr/share/bash-completion/completions/vazode; do
  [ ! -e "$file" ] || { echo "removing the packages left $file" >&2; exit 1; }
done
! grep -q 'application/x-nesticle-save-state' /usr/share/mime/globs2 ||
  { echo "the MIME database still knows the save-state types after the removal" >&2; exit 1; }
apt_get install "${debs[@]}"
echo "installed, started, removed and installed again: ${debs[*]##*/}"
