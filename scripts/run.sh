#!/usr/bin/env bash
# The README's run command: builds the library and the clip program (release preset), makes a shaky
# 1280x720 NV21 clip, stabilises it through the video stabiliser's public interface as a host would,
# writes the result as raw NV21 and prints the frames per second and the residual shake before and after.
# Arguments are passed to the program (for example --frames 120).
#
# scripts/run.sh nightportrait | noisereduction runs that engine of the night-portrait build through its
# public interface on the photos of Debian's python3-skimage data and on one large frame, and prints the
# time per photo or frame and the quality (PSNR): the noise reduction against the clean luma at luma
# levels 1 to 4, the night portrait's aligned frame against the unmoved frame. Further arguments go to
# the benchmark program.
set -euo pipefail
cd "$(dirname "$0")/.."

. scripts/lib/packages.sh
ensure_packages cmake ninja-build g++ libbenchmark-dev libsimde-dev

case "${1:-}" in
  nightportrait | noisereduction)
    engine=$1
    shift
    ensure_packages libyuv-dev libopencv-dev python3-skimage
    cmake --preset release >/dev/null
    cmake --build --preset release --target bench_photo_engines_nightportrait_bench -j "$(nproc)" >/dev/null
    if [ "${engine}" = nightportrait ]; then filter='BM_NightPortrait'; else filter='BM_NoiseReduction'; fi
    exec build/release/bench/bench_photo_engines_nightportrait_bench --benchmark_filter="${filter}" "$@"
    ;;
esac

cmake --preset release >/dev/null
cmake --build --preset release --target stabilise_clip -j "$(nproc)" >/dev/null
out=build/release/clip
mkdir -p "${out}"
exec build/release/tools/stabilise_clip --size 1280x720 --frames 60 \
  --input "${out}/shaky_1280x720_nv21.yuv" --output "${out}/stabilised_1152x648_nv21.yuv" "$@"
