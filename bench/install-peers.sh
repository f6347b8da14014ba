#!/usr/bin/env bash
# Installs the peer libraries that the benchmarks measure our generators
# against (libnoise for the Perlin height field). Never called by the build
# or the tests: without a peer, its benchmark prints our figures alone.
# Idempotent and non-interactive.
set -euo pipefail
packages=(libnoise-dev)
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
