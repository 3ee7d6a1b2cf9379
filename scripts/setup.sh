#!/usr/bin/env bash
# Installs the Debian packages the editor and its tests need, only those that are missing:
#     setup.sh          everything the tests need too (the emulators, Xvfb, clang …)
#     setup.sh editor   only what building and starting the editor needs
#     setup.sh lint     only shellcheck, for scripts/lint.sh
# Runs apt-get as root, through sudo otherwise. With VELMORA_SETUP_LOG set, apt's output goes
# to that file instead of the terminal.
set -euo pipefail

# What configuring the project and building the editor need (the test framework included, since
# the project is configured with its tests; dpkg-dev for the same hardening flags as the tests).
editor_packages=(
  g++ make cmake pkg-config dpkg-dev
  libgtest-dev
  qt6-base-dev
  libjpeg62-turbo-dev
  zlib1g-dev
  libcli11-dev
  nlohmann-json3-dev
  fonts-wine
)

packages=(
  "${editor_packages[@]}"
  clang libclang-rt-14-dev clang-format
  shellcheck
  desktop-file-utils
  appstream
  shared-mime-info
  libxml2-utils
  groff-base
  fceux
  mednafen
  retroarch
  libretro-nestopia
  libretro-core-info
  dbus-daemon
  xvfb
  x11-utils
  lintian
  strace
  faketime
  exfatprogs
  exfat-fuse
)

case "${1:-}" in
editor) packages=("${editor_packages[@]}") ;;
lint) packages=(shellcheck) ;;
esac

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
as_root=()
if [ "$(id -u)" -ne 0 ]; then
  as_root=(sudo)
fi
# Another apt-get (an update timer, a second session) is waited for, not failed on.
wait_for_lock=(-o DPkg::Lock::Timeout=600)
install_missing() {
  "${as_root[@]}" apt-get "${wait_for_lock[@]}" update -q
  DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get "${wait_for_lock[@]}" install -y -q "${missing[@]}"
}
if [ -n "${VELMORA_SETUP_LOG:-}" ]; then
  if ! install_missing >"$VELMORA_SETUP_LOG" 2>&1; then
    echo "Installing failed; apt's log is $VELMORA_SETUP_LOG:" >&2
    tail -n 20 "$VELMORA_SETUP_LOG" >&2
    exit 1
  fi
else
  install_missing
fi
