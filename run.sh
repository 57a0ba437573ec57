#!/usr/bin/env bash
# Builds (through setup.sh) and plays the app's scripted tour on the simulated desktop, writing
# screenshots and the log into ./tour.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
./setup.sh
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
rm -rf tour
./build/velmor --tour tour "$@"
echo "tour written to $(pwd)/tour:"
ls -1 tour
