#!/usr/bin/env bash
# Builds the fuzz targets of fuzz/ with clang, libFuzzer, AddressSanitizer and UBSan into
# build-fuzz/ and runs each for SECONDS (default 60). Not part of the tests or of CI.
#
#   ./fuzz.sh [SECONDS] [TARGET...]     e.g. ./fuzz.sh 600 DockPreferencesFuzzer
#
# Each target starts from its seeds in fuzz/corpus/<target>/ and grows its own corpus in
# build-fuzz/corpus/<target>/. A crash, an input needing more than 256 MB, or a sanitizer report
# stops the target and leaves the input in build-fuzz/findings/<target>/; an input running over 1 s
# is kept there and fails the script when it does so again replayed alone. Inputs are at most 64 KB.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"

SECONDS_EACH="${1:-60}"
shift || true

# The project's packages and clang 16 (the first clang whose std::source_location works with the
# system's C++ library), without the normal build.
VELMOR_EXTRA_PACKAGES="clang-16 libclang-rt-16-dev" VELMOR_PACKAGES_ONLY=1 ./setup.sh
BUILD_DIR=build-fuzz
if [[ ! -f "$BUILD_DIR/build.ninja" ]]; then
  CC=clang-16 CXX=clang++-16 cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMOR_FUZZ=ON \
    -DVELMOR_BUILD_TESTS=OFF -DVELMOR_BUILD_BENCH=OFF -DVELMOR_UNITY=OFF >/dev/null
fi
cmake --build "$BUILD_DIR" -j "${VELMOR_JOBS:-$(nproc)}" --target velmor_fuzzers

TARGETS=("$@")
if ((${#TARGETS[@]} == 0)); then
  for f in fuzz/*Fuzzer.cpp; do TARGETS+=("$(basename "$f" .cpp)"); done
fi

export QT_QPA_PLATFORM=offscreen
# A small quarantine keeps the process's own footprint well below the memory limit.
export ASAN_OPTIONS="detect_leaks=0:quarantine_size_mb=16:malloc_context_size=10"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
failed=()
for target in "${TARGETS[@]}"; do
  corpus="$BUILD_DIR/corpus/$target" findings="$BUILD_DIR/findings/$target"
  mkdir -p "$corpus" "$findings" "fuzz/corpus/$target"
  echo "fuzz: $target for ${SECONDS_EACH}s"
  # One worker process: a crash, an out-of-memory or a sanitizer report ends the run; an input over
  # the time limit is kept and the run goes on, since on a busy machine a stall can pass for one.
  status=0
  "$BUILD_DIR/$target" -fork=1 -ignore_timeouts=1 -ignore_crashes=0 -ignore_ooms=0 \
    -max_total_time="$SECONDS_EACH" -max_len=65536 -timeout=1 -malloc_limit_mb=256 -rss_limit_mb=1024 \
    -artifact_prefix="$findings/" "$corpus" "fuzz/corpus/$target" >"$BUILD_DIR/$target.log" 2>&1 || status=$?
  grep -E "^#[0-9]+: cov" "$BUILD_DIR/$target.log" | tail -1 | sed "s/^/  /" || true
  if grep -qE "ERROR: (AddressSanitizer|UndefinedBehaviorSanitizer|libFuzzer: (deadly|out-of-memory|malloc))|runtime error|ABORTING|SUMMARY: libFuzzer: (deadly|out-of-memory)" "$BUILD_DIR/$target.log" || ((status != 0)); then
    failed+=("$target")
    echo "fuzz: $target FAILED, see $BUILD_DIR/$target.log and $findings/" >&2
    continue
  fi
  # A kept slow input counts only when it is slow again when replayed alone, three times.
  for slow in "$findings"/timeout-*; do
    [[ -e "$slow" ]] || continue
    if "$BUILD_DIR/$target" -timeout=1 "$slow" "$slow" "$slow" >"$slow.replay.log" 2>&1; then
      echo "  $(basename "$slow"): over 1 s once, not when replayed ($(grep -o 'in [0-9]* ms' "$slow.replay.log" | tr '\n' ' '))"
      mv "$slow" "$slow.stall"
    else
      failed+=("$target")
      echo "fuzz: $target FAILED, $slow runs over 1 s (see $slow.replay.log)" >&2
    fi
  done
done
if ((${#failed[@]})); then
  echo "fuzz: findings in ${failed[*]}" >&2
  exit 1
fi
echo "fuzz: no findings"
