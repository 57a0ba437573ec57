#!/usr/bin/env bash
# Builds (through setup.sh) and runs every test headless. `--sanitize` builds into build-asan with
# AddressSanitizer and UndefinedBehaviorSanitizer and runs the suite there.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
if [[ "${1:-}" == "--sanitize" ]]; then
  shift
  export VELMOR_BUILD_DIR=build-asan VELMOR_SANITIZE=1
  export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1" UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
fi
./setup.sh
export QT_QPA_PLATFORM=offscreen
cd "${VELMOR_BUILD_DIR:-build}"
ctest --output-on-failure -j "${VELMOR_JOBS:-$(nproc)}" --timeout 300 "$@"
