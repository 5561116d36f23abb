#!/usr/bin/env bash
# Installs every Debian package Tavelo needs to build, run and test.
# Idempotent and non-interactive: packages already present are skipped, and
# 'apt-get update' runs once, only when something must be installed.
set -euo pipefail

PACKAGES=(
  # build and tests
  build-essential cmake ninja-build pkg-config ccache
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  clang
  # window system
  qt6-base-dev qt6-base-dev-tools libgl-dev qt6-translations-l10n
  # the screen's colour profile on the X root window
  libxcb1-dev
  # imaging
  libvips-dev libjpeg62-turbo-dev libtiff-dev libopenjp2-7-dev libcairo2-dev
  libraw-dev libexiv2-dev libdcmtk-dev libjxr-dev liblcms2-dev
  # HEIC files with an embedded thumbnail, written by the tests as a phone would
  libheif-dev
  # digests and signatures
  libssl-dev
  # threads
  libtbb-dev
  # running the window headless, and test oracles
  xvfb xauth imagemagick xdotool openbox
  # outside readers and reference tools for the image tests and benchmarks
  dcmtk libopenjp2-tools poppler-utils libjxr-tools libraw-bin libjpeg-turbo-progs libvips-tools
  # reads the ratings and labels written to XMP sidecars, as other photo programs do
  libimage-exiftool-perl
  # real camera photos for the browsing benchmark (bench/make_photo_folder.sh)
  lomiri-wallpapers-16.04
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
echo "Dependencies installed."
