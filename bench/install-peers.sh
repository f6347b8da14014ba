#!/usr/bin/env bash
# Installs the peer libraries that the benchmarks measure our calculations
# against, each called in process: libnoise for the Perlin height field,
# GDAL for the slope, the hillshade and the TIFF read, SAGA's library and its
# tools for the fill-sinks beside the lakes. Never called by the build or the
# tests: without a peer, its benchmark prints our figures alone.
# Idempotent and non-interactive.
set -euo pipefail
"$(dirname "$0")/../scripts/apt-ensure.sh" libnoise-dev
"$(dirname "$0")/../scripts/apt-ensure.sh" libgdal-dev
"$(dirname "$0")/../scripts/apt-ensure.sh" saga libsaga-dev
