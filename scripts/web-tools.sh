# shellcheck shell=bash # sourced by web.sh and lint.sh, never run
# What the web edition's scripts install, shared so that the browser tests and the linter take the
# same packages the same way:
#
#     apt_install PACKAGE...   installs Debian packages, through sudo when not root, updating apt's
#                              lists only when the install fails without
#     web_node_modules         web/node_modules exactly as web/package-lock.json pins it, with
#                              Debian's node and npm where they are missing

as_root=()
if [ "$(id -u)" -ne 0 ]; then
  as_root=(sudo)
fi
apt_install() {
  DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get -o DPkg::Lock::Timeout=600 install -y -q "$@" ||
    { "${as_root[@]}" apt-get -o DPkg::Lock::Timeout=600 update -q && DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get -o DPkg::Lock::Timeout=600 install -y -q "$@"; }
}

# npm never runs the packages' install scripts (nor downloads a browser of its own), and takes no
# optional package, so nothing installed is a binary built for one platform. The copy of the lock
# kept beside the packages tells whether they are still the ones it pins.
web_node_modules() {
  command -v node >/dev/null || apt_install nodejs
  # Debian's nodejs comes without npm; a node from elsewhere may bring its own.
  command -v npm >/dev/null || apt_install npm
  if ! cmp -s web/package-lock.json web/node_modules/.installed-from-lock 2>/dev/null; then
    (cd web && npm ci --omit=optional --ignore-scripts --no-audit --no-fund && cp package-lock.json node_modules/.installed-from-lock)
  fi
}
