#!/usr/bin/env bash
# The README's run command. Builds the library and the programs it needs (release preset) and runs an
# engine through its public interface as a host would; outputs land under build/release/.
#
#   scripts/run.sh [stabilise] [ARGS]  (the default) makes a shaky 1280x720 NV21 clip, stabilises it and
#                                      prints the frames per second and the residual shake before and after;
#                                      ARGS go to the program (for example --frames 120).
#   scripts/run.sh denoise [FRAMES]    makes a 1280x720 NV21 clip from a photo of the image-data package
#                                      (slow pan, small shake), clean and with Gaussian noise, denoises the
#                                      noisy clip at levels 2 and 2 and prints luma and chroma PSNR against
#                                      the clean clip and the frames per second, then the same for ffmpeg's
#                                      hqdn3d at its defaults.
#   scripts/run.sh wdr [FRAMES]        equalises a darkened copy of that clip at the host adapter's settings
#                                      and prints the frames per second and the luma's mean and 5th and 95th
#                                      percentiles before and after.
#   scripts/run.sh nightportrait | noisereduction [ARGS]
#                                      runs that engine of the night-portrait build on the photos of the
#                                      image-data package and on one large frame, and prints the time per photo
#                                      or frame and the PSNR (the noise reduction against the clean luma at
#                                      luma levels 1 to 4, the night portrait's aligned frame against the
#                                      unmoved frame); ARGS go to the benchmark program.
#   scripts/run.sh photostab [ARGS]    merges a burst of 8 frames of 1920x1080 NV21 made from a photo of the
#                                      image-data package (shifted, rotated, noise of sigma 10) through the
#                                      photo stabiliser and prints the time of a run on one and on every
#                                      worker and the merged luma's PSNR against the clean photo beside the
#                                      noisy frame's and OpenCV's; ARGS go to the benchmark program.
#   scripts/run.sh hushwell [ARGS]     merges bursts of 4 noisy (sigma 10), slightly moved NV21 copies of the
#                                      image-data package's five photos through the multi-frame noise
#                                      reduction and prints the luma PSNR against the clean photo beside the
#                                      noisy frame's and OpenCV's non-local means (multi- and single-frame) with
#                                      their times, and the time of a 4000x3000 run on one and on every worker;
#                                      ARGS go to the benchmark program.
#   scripts/run.sh hdr | zoom | superres [ARGS]
#                                      the HDR merge of three moved exposures of each of the five photos of the
#                                      image-data package beside OpenCV's exposure fusion (time and PSNR); the
#                                      learned 2x expander and the zoom engine's fast 2x road on the five
#                                      photos (PSNR beside OpenCV's bilinear, bicubic and Lanczos, and the
#                                      1080p doubling time on one and every worker); the super-resolution of
#                                      one and of four shifted frames (PSNR and time).
set -euo pipefail
cd "$(dirname "$0")/.."

. scripts/lib/packages.sh

mode=stabilise
case "${1:-}" in
  stabilise | denoise | wdr | nightportrait | noisereduction | photostab | hushwell | hdr | zoom | superres) mode=$1; shift ;;
esac

run_stabilise() {
  ensure_packages cmake ninja-build g++ libbenchmark-dev libsimde-dev
  cmake --preset release >/dev/null
  cmake --build --preset release --target stabilise_clip -j "$(nproc)" >/dev/null
  local out=build/release/clip
  mkdir -p "${out}"
  exec build/release/tools/stabilise_clip --size 1280x720 --frames 60 \
    --input "${out}/shaky_1280x720_nv21.yuv" --output "${out}/stabilised_1152x648_nv21.yuv" "$@"
}

run_photo_bench() {
  local target=$1 filter=$2
  shift 2
  ensure_packages cmake ninja-build g++ libbenchmark-dev libsimde-dev libyuv-dev libopencv-dev python3-skimage
  cmake --preset release >/dev/null
  cmake --build --preset release --target "${target}" -j "$(nproc)" >/dev/null
  exec "build/release/bench/${target}" --benchmark_filter="${filter:-.}" "$@"
}

run_video_clip() {
  local frames=${1:-60}
  ensure_packages cmake ninja-build g++ libbenchmark-dev libsimde-dev python3-numpy python3-skimage ffmpeg
  cmake --preset release >/dev/null
  cmake --build --preset release --target videodenoise_clip videowdr_clip -j "$(nproc)" >/dev/null
  local out=build/release/clip size=1280x720
  mkdir -p "${out}"
  /usr/bin/python3 scripts/lib/make_clips.py "${out}" "${frames}"
  if [ "${mode}" = denoise ]; then
    echo "video denoiser (levels 2 and 2, enhance levels 0):"
    build/release/tools/videodenoise_clip --size ${size} --frames "${frames}" --clean "${out}/clean_${size}_nv21.yuv" \
      --noisy "${out}/noisy_${size}_nv21.yuv" --output "${out}/denoised_${size}_nv21.yuv"
    echo "ffmpeg hqdn3d (defaults):"
    local start end
    start=$(date +%s.%N)
    ffmpeg -loglevel error -y -f rawvideo -pix_fmt nv21 -s ${size} -i "${out}/noisy_${size}_nv21.yuv" \
      -vf hqdn3d -f rawvideo -pix_fmt nv21 "${out}/hqdn3d_${size}_nv21.yuv"
    end=$(date +%s.%N)
    build/release/tools/videodenoise_clip --size ${size} --frames "${frames}" --clean "${out}/clean_${size}_nv21.yuv" \
      --compare "${out}/hqdn3d_${size}_nv21.yuv"
    awk -v f="${frames}" -v a="${start}" -v b="${end}" \
      'BEGIN { printf "hqdn3d %.1f frames/s (the whole ffmpeg run, file reads and writes included)\n", f / (b - a) }'
  else
    build/release/tools/videowdr_clip --size ${size} --frames "${frames}" --input "${out}/dark_${size}_nv21.yuv" \
      --output "${out}/equalised_${size}_nv21.yuv"
  fi
}

case "${mode}" in
  stabilise) run_stabilise "$@" ;;
  denoise | wdr) run_video_clip "$@" ;;
  nightportrait) run_photo_bench bench_photo_engines_nightportrait_bench BM_NightPortrait "$@" ;;
  noisereduction) run_photo_bench bench_photo_engines_nightportrait_bench BM_NoiseReduction "$@" ;;
  photostab) run_photo_bench bench_imagestab_stabilizer3_istab3_bench "" "$@" ;;
  hushwell) run_photo_bench bench_hushwell_hsw_bench "" "$@" ;;
  hdr) run_photo_bench bench_hdr_merge_lumvx_bench "" "$@" ;;
  zoom) run_photo_bench bench_expander_szo_bench "" "$@" ;;
  superres) run_photo_bench bench_superres_sr_bench "" "$@" ;;
esac
