#!/usr/bin/env bash
# Installs the peer libraries that the benchmarks measure our generators
# against (libnoise for the Perlin height field, GDAL and its gdaldem tool
# for the gradient maps, SAGA's saga_cmd for its fill-sinks beside the
# flooding). Never called by the build or the tests: without a peer, its
# benchmark prints our figures alone.
# Idempotent and non-interactive.
set -euo pipefail
"$(dirname "$0")/../scripts/apt-ensure.sh" libnoise-dev
"$(dirname "$0")/../scripts/apt-ensure.sh" libgdal-dev gdal-bin
"$(dirname "$0")/../scripts/apt-ensure.sh" saga
