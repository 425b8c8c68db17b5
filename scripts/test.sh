#!/usr/bin/env bash
# Installs what the build needs, builds the native (sanitizers), ThreadSanitizer and ARMv7-A presets,
# runs every test (the ARM tests under qemu-arm) and builds the benchmarks. Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(cmake ninja-build g++ g++-arm-linux-gnueabihf qemu-user googletest libbenchmark-dev libsimde-dev libyuv-dev
          binutils-arm-linux-gnueabihf)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}" >/dev/null
fi

jobs=$(nproc)
status=0
run_preset() {
  local preset=$1
  echo "=== preset ${preset}"
  cmake --preset "${preset}" >/dev/null &&
    cmake --build --preset "${preset}" -j "${jobs}" &&
    ctest --preset "${preset}" -j "${jobs}" || { echo "preset ${preset} FAILED"; status=1; }
}
presets=("$@")
[ ${#presets[@]} -eq 0 ] && presets=(native tsan armv7)
for preset in "${presets[@]}"; do
  run_preset "${preset}"
done
if [ $# -eq 0 ]; then
  echo "=== preset release (benchmarks build)"
  { cmake --preset release >/dev/null && cmake --build --preset release -j "${jobs}"; } ||
    { echo "release build FAILED"; status=1; }
fi
exit ${status}
