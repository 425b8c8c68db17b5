#!/usr/bin/env bash
# Installs what the build needs and runs every check: the native build (GCC, AddressSanitizer and
# UndefinedBehaviorSanitizer), the ThreadSanitizer build (concurrency tests only), the ARMv7-A cross build
# (clang, tests under qemu-arm), the fuzz build (clang, libFuzzer: every harness over its corpus and a short
# run), the release build (shared object, tools, benchmarks) and the cross-target equality check (the
# programs of scripts/equal_bytes.txt give the same bytes natively and under qemu-arm) and the install check
# (the release and ARMv7-A builds installed into temporary prefixes, and two consumer programs built against
# each copy, one through find_package and one through pkg-config, run natively and under qemu-arm). Prints
# the time of each step and exits non-zero on any failure.
#
# Usage: scripts/test.sh [native|tsan|armv7|fuzz|release|equal|install ...]   (no argument: all of them)
# JOBS sets the parallel jobs (default: the processor count); FUZZ_SECONDS the short fuzzing run of each
# harness (default 20).
set -euo pipefail
cd "$(dirname "$0")/.."

. scripts/lib/packages.sh
. scripts/lib/equal_bytes.sh
. scripts/lib/install_check.sh
ensure_packages cmake ninja-build g++ g++-arm-linux-gnueabihf binutils-arm-linux-gnueabihf qemu-user googletest \
  libbenchmark-dev libsimde-dev libyuv-dev libopencv-dev clang libclang-rt-14-dev python3-numpy python3-skimage \
  python3-pil pkgconf

jobs=${JOBS:-$(nproc)}
export JOBS=${jobs}
status=0
timings=()

configure() {
  cmake --preset "$1" >/dev/null
}

run_step() {
  local step=$1
  case "${step}" in
    native | tsan | armv7)
      configure "${step}" && cmake --build --preset "${step}" -j "${jobs}" && ctest --preset "${step}" -j "${jobs}"
      ;;
    fuzz)
      scripts/fuzz.sh "${FUZZ_SECONDS:-20}"
      ;;
    release)
      configure release && cmake --build --preset release -j "${jobs}"
      ;;
    equal)
      # The programs of the list in both trees (already there after the native and armv7 steps).
      local targets
      targets=$(equal_bytes_programs | tr '\n' ' ')
      # shellcheck disable=SC2086
      configure native && cmake --build --preset native -j "${jobs}" --target ${targets} >/dev/null &&
        configure armv7 && cmake --build --preset armv7 -j "${jobs}" --target ${targets} >/dev/null &&
        equal_bytes_check
      ;;
    install)
      install_check
      ;;
    *)
      echo "unknown step ${step}"
      return 1
      ;;
  esac
}

steps=("$@")
[ ${#steps[@]} -eq 0 ] && steps=(native tsan armv7 fuzz release equal install)
total_start=${SECONDS}
for step in "${steps[@]}"; do
  echo "=== ${step}"
  start=${SECONDS}
  if run_step "${step}"; then
    result=passed
  else
    result=FAILED
    status=1
  fi
  timings+=("$(printf '%-8s %-6s %5d s' "${step}" "${result}" $((SECONDS - start)))")
  echo "=== ${step} ${result} in $((SECONDS - start)) s"
done
echo "=== times (${jobs} jobs)"
printf '%s\n' "${timings[@]}"
echo "total             $((SECONDS - total_start)) s"
exit ${status}
