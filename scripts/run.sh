#!/usr/bin/env bash
# The README's run command. Builds the library and the program a mode needs (release preset, showing the
# build tool's progress) and runs an engine through its public interface as a host would. Each mode writes
# its outputs into its own folder, build/release/run/<mode>/, and says what went there: the raw clips of
# the video modes and, for every mode, a few PNG pictures of crops of the input, our output and the peer's
# output side by side. The figures printed on x86-64 run the ARM vector code through SIMDe: they are not
# the phone's.
#
#   scripts/run.sh [stabilise] [ARGS]  (the default) makes a shaky 1280x720 NV21 clip, stabilises it and
#                                      prints the frames per second and the residual shake before and after;
#                                      ARGS go to the program (for example --frames 120, --engine both for
#                                      ZvStab beside, --photo FILE.pgm for the scene).
#   scripts/run.sh denoise [FRAMES]    makes a 1280x720 NV21 clip from a photo of the image-data package
#                                      (slow pan, small shake), clean and with Gaussian noise, denoises the
#                                      noisy clip at levels 2 and 2 and prints luma and chroma PSNR against
#                                      the clean clip and the frames per second, then the same for ffmpeg's
#                                      hqdn3d at its defaults, timed on its filtering alone.
#   scripts/run.sh wdr [FRAMES]        equalises a darkened copy of that clip at the host adapter's settings
#                                      and prints the frames per second and the luma's mean and 5th and 95th
#                                      percentiles before and after, beside scikit-image's CLAHE.
#   scripts/run.sh nightportrait | noisereduction [ARGS]
#                                      runs that engine of the night-portrait build on the photos of the
#                                      image-data package and on one large frame, and prints the time per photo
#                                      or frame and the PSNR (the noise reduction against the clean luma at
#                                      luma levels 1 to 4 beside the noisy input's and OpenCV's non-local
#                                      means; the night portrait's aligned frame against the unmoved frame,
#                                      beside OpenCV's ECC alignment); ARGS go to the benchmark program.
#   scripts/run.sh photostab [ARGS]    merges a burst of 8 frames of 1920x1080 NV21 made from a photo of the
#                                      image-data package (shifted, rotated, noise of sigma 10) through the
#                                      photo stabiliser and prints the time of a run on one and on every
#                                      worker and the merged luma's PSNR against the clean photo beside the
#                                      noisy frame's and OpenCV's, with their times; ARGS go to the benchmark
#                                      program.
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
#                                      photos, on ideal and on camera-like input (PSNR beside OpenCV's
#                                      bilinear, bicubic and Lanczos, and the 1080p doubling times); the
#                                      super-resolution of one and of four shifted frames (frame sizes, PSNR and
#                                      time, beside OpenCV's bicubic).
#
# "Every worker" means every processor the process may run on (its affinity, as taskset sets it). JOBS sets
# the build's parallel jobs (default: the processor count).
set -euo pipefail
cd "$(dirname "$0")/.."

. scripts/lib/packages.sh

mode=stabilise
case "${1:-}" in
  stabilise | denoise | wdr | nightportrait | noisereduction | photostab | hushwell | hdr | zoom | superres) mode=$1; shift ;;
esac

jobs=${JOBS:-$(nproc)}
out=build/release/run/${mode}

# build WHAT TARGET...: configures the release preset and builds the targets with the build tool's progress.
build() {
  local what=$1
  shift
  echo "building ${what} (release preset, in build/release; the first build compiles every engine instance of" \
    "the library and takes a few minutes)"
  cmake --preset release >/dev/null
  cmake --build --preset release -j "${jobs}" --target "$@"
}

# A fresh output folder: earlier outputs of the mode would be taken for this run's.
fresh_output() {
  mkdir -p "${out}"
  rm -f "${out}"/*.yuv "${out}"/*.png
}

# report_outputs PICTURES: lists what the mode wrote; PICTURES says what the pictures show.
report_outputs() {
  local f pictures=0
  echo "outputs in ${out}/:"
  for f in "${out}"/*.yuv; do
    [ -e "${f}" ] || continue
    printf '  %s (%d MB, raw NV21)\n' "$(basename "${f}")" $((($(stat -c %s "${f}") + 500000) / 1000000))
  done
  for f in "${out}"/*.png; do
    [ -e "${f}" ] && pictures=$((pictures + 1))
  done
  echo "  ${pictures} pictures (PNG): $1"
}

megabytes() { # megabytes W H FRAMES: the size of a raw NV21 clip
  echo $((($1 * $2 * 3 * $3 / 2 + 500000) / 1000000))
}

run_stabilise() {
  ensure_packages cmake ninja-build g++ libbenchmark-dev libsimde-dev python3-numpy python3-pil
  build "libzvvideoprocess.so and the stabilise_clip program" stabilise_clip
  fresh_output
  echo "stabilise_clip writes its raw NV21 clips (83 MB for 60 frames of 1280x720) to ${out}/"
  build/release/tools/stabilise_clip --size 1280x720 --frames 60 --dir "${out}" "$@"
  /usr/bin/python3 scripts/lib/clip_pictures.py stabilise "${out}"
  report_outputs "crops of the shaky input's central window and of the stabilised clips side by side (the mean of
    the settled frames, sharp where the picture holds still, and one frame)"
}

run_photo_bench() {
  local target=$1 filter=$2
  shift 2
  ensure_packages cmake ninja-build g++ libbenchmark-dev libsimde-dev libyuv-dev libopencv-dev python3-skimage
  build "the ${target#bench_} benchmark program" "${target}"
  fresh_output
  echo "pictures go to ${out}/"
  VNR_RUN_PICTURES=${out} "build/release/bench/${target}" --benchmark_filter="${filter:-.}" "$@"
  report_outputs "crops of the input, our output and the peers' outputs side by side"
}

# Seconds of an ffmpeg run from its -benchmark line ("bench: utime=... rtime=0.123s"), the best of three
# (a shared machine's load only ever adds time).
ffmpeg_seconds() {
  local i
  for i in 1 2 3; do
    ffmpeg -hide_banner -nostats -benchmark "$@" 2>&1 | sed -n 's/^bench: utime=.* rtime=\([0-9.]*\)s$/\1/p'
  done | sort -g | head -1
}

run_video_clip() {
  local frames=${1:-60} size=1280x720
  ensure_packages cmake ninja-build g++ libbenchmark-dev libsimde-dev python3-numpy python3-skimage python3-pil ffmpeg
  build "libzvvideoprocess.so and the videodenoise_clip and videowdr_clip programs" videodenoise_clip videowdr_clip
  fresh_output
  local mb
  mb=$(megabytes 1280 720 "${frames}")
  if [ "${mode}" = denoise ]; then
    echo "writes four raw NV21 clips of ${size}, ${frames} frames, ${mb} MB each ($((4 * mb)) MB: clean, noisy," \
      "denoised, hqdn3d) to ${out}/"
    /usr/bin/python3 scripts/lib/make_clips.py "${out}" "${frames}" clean noisy
    echo "video denoiser (levels 2 and 2, enhance levels 0):"
    build/release/tools/videodenoise_clip --size ${size} --frames "${frames}" --clean "${out}/clean_${size}_nv21.yuv" \
      --noisy "${out}/noisy_${size}_nv21.yuv" --output "${out}/denoised_${size}_nv21.yuv"
    echo "ffmpeg $(ffmpeg -version | sed -n '1s/^ffmpeg version \([^ ]*\).*/\1/p') hqdn3d (defaults):"
    ffmpeg -loglevel error -y -f rawvideo -pix_fmt nv21 -s ${size} -i "${out}/noisy_${size}_nv21.yuv" \
      -vf hqdn3d -f rawvideo -pix_fmt nv21 "${out}/hqdn3d_${size}_nv21.yuv"
    build/release/tools/videodenoise_clip --size ${size} --frames "${frames}" --clean "${out}/clean_${size}_nv21.yuv" \
      --compare "${out}/hqdn3d_${size}_nv21.yuv"
    # Timed on its filtering alone: planar input (hqdn3d's own layout, so no conversion runs), output to the
    # null muxer, less a pass that only reads the input.
    local planar="${out}/noisy_${size}_i420.tmp" read_s one_s all_s
    ffmpeg -loglevel error -y -f rawvideo -pix_fmt nv21 -s ${size} -i "${out}/noisy_${size}_nv21.yuv" \
      -f rawvideo -pix_fmt yuv420p "${planar}"
    local input=(-f rawvideo -pix_fmt yuv420p -s "${size}" -i "${planar}")
    read_s=$(ffmpeg_seconds "${input[@]}" -f null -)
    one_s=$(ffmpeg_seconds "${input[@]}" -filter_threads 1 -vf hqdn3d -f null -)
    all_s=$(ffmpeg_seconds "${input[@]}" -vf hqdn3d -f null -)
    rm -f "${planar}"
    awk -v f="${frames}" -v r="${read_s}" -v a="${one_s}" -v b="${all_s}" 'BEGIN {
      printf "hqdn3d %.1f frames/s on one thread (as the video denoiser runs), %.1f frames/s on ffmpeg'"'"'s " \
        "default filter threads (ffmpeg -benchmark, filtering to the null muxer, the input read subtracted, best " \
        "of three runs)\n",
        f / (a - r), f / (b - r) }'
    /usr/bin/python3 scripts/lib/clip_pictures.py denoise "${out}"
  else
    echo "writes two raw NV21 clips of ${size}, ${frames} frames, ${mb} MB each ($((2 * mb)) MB: dark, equalised)" \
      "to ${out}/"
    /usr/bin/python3 scripts/lib/make_clips.py "${out}" "${frames}" dark
    build/release/tools/videowdr_clip --size ${size} --frames "${frames}" --input "${out}/dark_${size}_nv21.yuv" \
      --output "${out}/equalised_${size}_nv21.yuv"
    /usr/bin/python3 scripts/lib/clip_pictures.py wdr "${out}"
  fi
  report_outputs "crops of one frame of the input, our output and the peer's output side by side"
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
