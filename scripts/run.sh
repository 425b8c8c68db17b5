#!/usr/bin/env bash
# The README's run command: builds the library and the clip program (release preset), makes a shaky
# 1280x720 NV21 clip, stabilises it through the video stabiliser's public interface as a host would,
# writes the result as raw NV21 and prints the frames per second and the residual shake before and after.
# Arguments are passed to the program (for example --frames 120).
set -euo pipefail
cd "$(dirname "$0")/.."

. scripts/lib/packages.sh
ensure_packages cmake ninja-build g++ libbenchmark-dev libsimde-dev

cmake --preset release >/dev/null
cmake --build --preset release --target stabilise_clip -j "$(nproc)" >/dev/null
out=build/release/clip
mkdir -p "${out}"
exec build/release/tools/stabilise_clip --size 1280x720 --frames 60 \
  --input "${out}/shaky_1280x720_nv21.yuv" --output "${out}/stabilised_1152x648_nv21.yuv" "$@"
