#!/usr/bin/env bash
# Installs every Debian package the project needs; does nothing when all are there.
set -euo pipefail
PACKAGES=(
  cmake ninja-build g++ pkg-config clang libclang-rt-14-dev
  libgtest-dev
  qt6-base-dev qt6-image-formats-plugins shared-mime-info
  fonts-dejavu-core fonts-droid-fallback
  libcurl4-openssl-dev
  tzdata
  libgsf-1-dev libgsf-bin
  poppler-utils python3
  libcups2-dev cups printer-driver-cups-pdf
  xvfb xauth x11-utils imagemagick
)
missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
