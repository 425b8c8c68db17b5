#!/usr/bin/env bash
# The README's run command: builds the library and the clip program (release preset), makes a shaky
# 1280x720 NV21 clip, stabilises it through the video stabiliser's public interface as a host would,
# writes the result as raw NV21 and prints the frames per second and the residual shake before and after.
# Arguments are passed to the program (for example --frames 120).
#
# scripts/run.sh photostab runs the multi-frame photo stabiliser through its public interface on a burst
# of 8 frames of 1920x1080 NV21 made from a photo of Debian's python3-skimage data (shifted, rotated,
# noise of sigma 10), and prints the time of a run on one and on every worker and the merged luma's PSNR
# against the clean photo beside the noisy frame's and OpenCV's. Further arguments go to the benchmark.
set -euo pipefail
cd "$(dirname "$0")/.."

. scripts/lib/packages.sh
ensure_packages cmake ninja-build g++ libbenchmark-dev libsimde-dev

case "${1:-}" in
  photostab)
    shift
    ensure_packages libyuv-dev libopencv-dev python3-skimage
    cmake --preset release >/dev/null
    cmake --build --preset release --target bench_imagestab_stabilizer3_istab3_bench -j "$(nproc)" >/dev/null
    exec build/release/bench/bench_imagestab_stabilizer3_istab3_bench "$@"
    ;;
esac

cmake --preset release >/dev/null
cmake --build --preset release --target stabilise_clip -j "$(nproc)" >/dev/null
out=build/release/clip
mkdir -p "${out}"
exec build/release/tools/stabilise_clip --size 1280x720 --frames 60 \
  --input "${out}/shaky_1280x720_nv21.yuv" --output "${out}/stabilised_1152x648_nv21.yuv" "$@"
