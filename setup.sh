#!/usr/bin/env bash
# Installs what the build, tests, fonts and benchmarks need (only when something is missing),
# then configures and builds. Safe to run again: quick when everything is in place.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"

PACKAGES=(
  build-essential cmake ninja-build ccache lld pkg-config git
  qt6-base-dev qt6-base-dev-tools libgl-dev libxkbcommon-dev libqt6svg6
  libplist-dev
  libxcb1-dev libxcb-res0-dev libxcb-composite0-dev libxcb-damage0-dev libxcb-shm0-dev libxcb-xfixes0-dev libxcb-xinput-dev libxcb-xkb-dev
  libxcb-randr0-dev libxcb-xtest0-dev libxkbcommon-x11-dev
  xvfb openbox xterm xdotool x11-utils xcompmgr xdg-utils trayer
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  fonts-wqy-microhei fonts-materialdesignicons-webfont fonts-dejavu-core
)

# Scripts that need more (fuzz.sh) name it in VELMOR_EXTRA_PACKAGES.
read -r -a EXTRA_PACKAGES <<< "${VELMOR_EXTRA_PACKAGES:-}"
PACKAGES+=("${EXTRA_PACKAGES[@]}")

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  SUDO=""
  if [[ $(id -u) -ne 0 ]]; then SUDO="sudo"; fi
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# fuzz.sh needs the packages but builds elsewhere, with another compiler.
if [[ -n "${VELMOR_PACKAGES_ONLY:-}" ]]; then exit 0; fi

BUILD_DIR="${VELMOR_BUILD_DIR:-build}"
BUILD_TYPE="${VELMOR_BUILD_TYPE:-Debug}"
EXTRA=()
# VELMOR_SANITIZE: "address" (AddressSanitizer with UBSan) or "thread" (ThreadSanitizer).
if [[ -n "${VELMOR_SANITIZE:-}" ]]; then EXTRA+=("-DVELMOR_SANITIZE=$VELMOR_SANITIZE"); fi
# More cache settings for a build folder's first configuration (bench.sh's Release build, say).
read -r -a CONFIGURE_ARGS <<< "${VELMOR_CMAKE_ARGS:-}"
EXTRA+=("${CONFIGURE_ARGS[@]}")

if [[ ! -f "$BUILD_DIR/build.ninja" ]]; then
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE="$BUILD_TYPE" "${EXTRA[@]}" >/dev/null
fi
JOBS="${VELMOR_JOBS:-$(nproc)}"
cmake --build "$BUILD_DIR" -j "$JOBS" ${VELMOR_BUILD_TARGET:+--target "$VELMOR_BUILD_TARGET"}
