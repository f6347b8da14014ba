#!/usr/bin/env bash
# Installs whatever the build and the tests need and is not installed yet.
# Idempotent and non-interactive; does nothing when everything is present.
set -euo pipefail
packages=(
  cmake ninja-build ccache g++ pkg-config
  libwxgtk3.2-dev libgl1-mesa-dev libglu1-mesa-dev
  libsquish-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth libxtst6
)
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}"
sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
