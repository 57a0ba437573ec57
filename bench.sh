#!/usr/bin/env bash
# Builds Release into build-release and runs every benchmark.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
# Static and unbatched, as the figures in the issues were measured.
VELMOR_BUILD_DIR=build-release VELMOR_BUILD_TYPE=Release VELMOR_BUILD_TARGET=velmor_bench \
  VELMOR_CMAKE_ARGS="-DVELMOR_BUILD_BENCH=ON -DVELMOR_SHARED=OFF -DVELMOR_UNITY=OFF" ./setup.sh
export QT_QPA_PLATFORM=offscreen
./build-release/velmor_bench "$@"
