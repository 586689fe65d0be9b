#!/usr/bin/env bash
# Installs the Debian 12 packages the project needs, when any is missing. Needs root (or sudo).
set -euo pipefail

PACKAGES=(
  build-essential cmake pkg-config git
  qt6-base-dev qt6-svg-dev qt6-qpa-plugins libgl-dev libxcb1-dev
  qt6-httpserver-dev qt6-websockets-dev
  chromium
  libmariadb-dev mariadb-server
  libemf2svg-dev libwmf-dev
  fonts-urw-base35 fonts-dejavu-core
  xvfb xauth x11-utils xdotool
  libbenchmark-dev
  clang libclang-rt-14-dev
  iproute2
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "install-deps: installing ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
  SUDO=()
elif command -v sudo >/dev/null 2>&1; then
  SUDO=(sudo)
else
  echo "install-deps: missing packages (${missing[*]}) and not root; run as root" >&2
  exit 1
fi
"${SUDO[@]}" apt-get update -qq
# The package scripts must not try to start services on machines without an init system.
DEBIAN_FRONTEND=noninteractive "${SUDO[@]}" apt-get install -y -qq "${missing[@]}" >/dev/null
