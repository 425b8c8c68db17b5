#!/usr/bin/env bash
# Installs what the build needs, builds the native (sanitizers), ThreadSanitizer and ARMv7-A presets,
# runs every test (the ARM tests under qemu-arm) and builds the benchmarks. Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."

. scripts/lib/packages.sh
ensure_packages cmake ninja-build g++ g++-arm-linux-gnueabihf qemu-user googletest libbenchmark-dev libsimde-dev \
  libyuv-dev binutils-arm-linux-gnueabihf libopencv-dev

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
