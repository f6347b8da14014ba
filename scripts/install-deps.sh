#!/usr/bin/env bash
# Installs whatever the build and the tests need and is not installed yet.
# Idempotent and non-interactive; does nothing when everything is present.
set -euo pipefail
packages=(
  cmake ninja-build ccache mold g++ pkg-config
  libwxgtk3.2-dev libgl1-mesa-dev libglu1-mesa-dev
  libsquish-dev libpng-dev libjpeg-dev libexpat1-dev libarchive-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth libxtst6 openbox x11-utils libglib2.0-dev
  adwaita-icon-theme
  alsa-utils
)
"$(dirname "$0")/apt-ensure.sh" "${packages[@]}"
