#!/usr/bin/env bash
# Builds (through setup.sh) and runs every test headless.
#   --sanitize          builds into build-asan with AddressSanitizer and UndefinedBehaviorSanitizer
#   --sanitize=thread   builds into build-tsan with ThreadSanitizer (suppressions: tests/tsan.supp)
# Further arguments go to ctest.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
case "${1:-}" in
  --sanitize|--sanitize=address)
    shift
    export VELMOR_BUILD_DIR=build-asan VELMOR_SANITIZE=address
    export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1" UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
    ;;
  --sanitize=thread)
    shift
    export VELMOR_BUILD_DIR=build-tsan VELMOR_SANITIZE=thread
    export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/tests/tsan.supp"
    ;;
  --sanitize=*)
    echo "test.sh: unknown sanitizer ${1#--sanitize=} (address or thread)" >&2
    exit 2
    ;;
esac
./setup.sh
export QT_QPA_PLATFORM=offscreen
cd "${VELMOR_BUILD_DIR:-build}"
ctest --output-on-failure -j "${VELMOR_JOBS:-$(nproc)}" --timeout 300 "$@"
