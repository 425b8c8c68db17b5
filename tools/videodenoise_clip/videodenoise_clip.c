/* Denoises a noisy NV21 clip through the video denoiser's public interface, the way the host adapter
 * drives it (one buffer of the reported size, levels 2 and 2, enhance levels 0, every frame in place),
 * writes the result and prints the luma and chroma PSNR against the clean clip and the frames per
 * second. With --compare it only prints the PSNR of one clip against the clean one (for other
 * denoisers' results).
 *
 * Usage: videodenoise_clip --size WxH --frames N --clean FILE --noisy FILE [--output FILE]
 *        videodenoise_clip --size WxH --frames N --clean FILE --compare FILE */
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "velnor_videodenoiser.h"

/* Reads the monotonic clock in seconds, so differences between two calls are not disturbed when
   the system's wall clock is set; only such differences mean anything here. */
static double now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

/* Turns a sum of squared errors over count samples into decibels against a peak of 255. An error
   sum equal to count, a mean squared error of 1, gives 10 * log10(65025), about 48.1 dB. Identical
   planes would divide by zero, so they report a fixed 99 dB. */
static double psnr(double sse, double count) {
  if (sse <= 0.0) return 99.0;
  return 10.0 * log10(255.0 * 255.0 * count / sse);
}

/* Adds to the caller's total without resetting it. The totals in main therefore span the whole
   clip, and the PSNR comes from the pooled error of all frames, not from an average of per-frame
   PSNRs. */
static void add_error(const uint8_t* a, const uint8_t* b, size_t n, double* sse) {
  for (size_t i = 0; i < n; ++i) {
    const double d = (double)a[i] - (double)b[i];
    *sse += d * d;
  }
}

int main(int argc, char** argv) {
  int w = 1280, h = 720, frames = 60;
  const char *clean_path = NULL, *noisy_path = NULL, *out_path = NULL, *compare_path = NULL;
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "--size") == 0 && i + 1 < argc) {
      /* A size that does not parse becomes 0x0, so the argument check below refuses it and the run
         does not fall back to the default size. */
      if (sscanf(argv[++i], "%dx%d", &w, &h) != 2) w = h = 0;
    } else if (strcmp(argv[i], "--frames") == 0 && i + 1 < argc) {
      frames = atoi(argv[++i]);
    } else if (strcmp(argv[i], "--clean") == 0 && i + 1 < argc) {
      clean_path = argv[++i];
    } else if (strcmp(argv[i], "--noisy") == 0 && i + 1 < argc) {
      noisy_path = argv[++i];
    } else if (strcmp(argv[i], "--output") == 0 && i + 1 < argc) {
      out_path = argv[++i];
    } else if (strcmp(argv[i], "--compare") == 0 && i + 1 < argc) {
      compare_path = argv[++i];
    } else {
      fprintf(
          stderr,
          "usage: %s --size WxH --frames N --clean FILE (--noisy FILE [--output FILE] | --compare FILE)\n",
          argv[0]);
      return 2;
    }
  }
  /* When both clips are given, the one to compare wins and the denoiser is never set up. */
  const char* input_path = compare_path != NULL ? compare_path : noisy_path;
  if (w < 2 || h < 2 || frames < 1 || clean_path == NULL || input_path == NULL) {
    fprintf(stderr, "%s: missing or bad arguments\n", argv[0]);
    return 2;
  }
  /* A 4:2:0 frame has half as many chroma bytes as luma bytes: 1280x720 gives 921600 luma bytes
     and 1382400 bytes in all. */
  const size_t luma = (size_t)w * (size_t)h, frame_bytes = luma * 3 / 2;
  FILE* clean = fopen(clean_path, "rb");
  FILE* input = fopen(input_path, "rb");
  FILE* out = out_path != NULL ? fopen(out_path, "wb") : NULL;
  if (clean == NULL || input == NULL || (out_path != NULL && out == NULL)) {
    fprintf(stderr, "%s: cannot open the clips\n", argv[0]);
    return 1;
  }
  uint8_t* ref = malloc(frame_bytes);
  uint8_t* frame = malloc(frame_bytes);

  velnor_VideoDenoiser handle = {0};
  /* Stays null in compare mode, where the free at the end then does nothing. */
  void* buffer = NULL;
  if (compare_path == NULL) {
    const uint32_t size = velnor_VideoDenoiser_getBufferSize(w, h, "YUV420_SEMIPLANAR");
    buffer = size != 0 ? malloc(size) : NULL;
    /* A zero size or a failed allocation both leave the buffer null and are reported as
       VNR_ERROR_MALLOC without calling the engine. */
    ErrorCode s = buffer != NULL ? velnor_VideoDenoiser_initialize(&handle, buffer, (int32_t)size, w, h,
                                                                   "YUV420_SEMIPLANAR")
                                 : VNR_ERROR_MALLOC;
    /* Each setter runs only while everything before it succeeded, so s keeps the first failure for
       the message. */
    if (s == VNR_OK) s = velnor_VideoDenoiser_setSpatialNRLevel(&handle, 2);
    if (s == VNR_OK) s = velnor_VideoDenoiser_setTemporalNRLevel(&handle, 2);
    if (s == VNR_OK) s = velnor_VideoDenoiser_setLumaEnhanceLevel(&handle, 0);
    if (s == VNR_OK) s = velnor_VideoDenoiser_setChromaEnhanceLevel(&handle, 0);
    if (s != VNR_OK) {
      fprintf(stderr, "%s: initialise failed: 0x%08X\n", argv[0], (unsigned)s);
      return 1;
    }
  }

  double sse_y = 0, sse_c = 0, sse_in_y = 0, sse_in_c = 0, seconds = 0;
  int done = 0;
  for (; done < frames; ++done) {
    /* The two clips advance in step, and a short read of either ends the loop. The done count thus
       covers only frames read whole from both, and the PSNR and frame rate are based on it, not on
       the requested number. */
    if (fread(ref, 1, frame_bytes, clean) != frame_bytes ||
        fread(frame, 1, frame_bytes, input) != frame_bytes)
      break;
    /* The input error has to be taken before the denoiser runs, because the denoiser overwrites
       this same frame array. */
    add_error(frame, ref, luma, &sse_in_y);
    add_error(frame + luma, ref + luma, luma / 2, &sse_in_c);
    if (compare_path == NULL) {
      velnor_ImageData d;
      memset(&d, 0, sizeof d);
      d.width = w;
      d.height = h;
      d.planes.semiplanar.y = frame;
      d.planes.semiplanar.uv = frame + luma;
      /* Only the denoiser call lies between the two clock readings; file access and the error sums
         stay out of the frame rate. */
      const double t0 = now();
      const ErrorCode s = velnor_VideoDenoiser_reduceNoise(&handle, &d, &d);
      seconds += now() - t0;
      if (s != VNR_OK) {
        fprintf(stderr, "%s: frame %d failed: 0x%08X\n", argv[0], done, (unsigned)s);
        return 1;
      }
      if (out != NULL) fwrite(frame, 1, frame_bytes, out);
    }
    /* In compare mode the frame is still as read, so these totals measure the compared clip
       itself; otherwise they measure the denoised result. */
    add_error(frame, ref, luma, &sse_y);
    add_error(frame + luma, ref + luma, luma / 2, &sse_c);
  }
  /* With no frame the error sums would be zero and print as 99 dB, and the frame rate would be
     zero divided by zero. */
  if (done == 0) {
    fprintf(stderr, "%s: no frames read\n", argv[0]);
    return 1;
  }
  if (compare_path == NULL) {
    /* The handle is finalised while the buffer given to it at initialise is still allocated; the
       buffer is freed further down. */
    velnor_VideoDenoiser_finalize(&handle);
    printf("input      luma PSNR %6.2f dB  chroma PSNR %6.2f dB\n", psnr(sse_in_y, (double)luma * done),
           psnr(sse_in_c, (double)luma / 2 * done));
    printf(
        "denoised   luma PSNR %6.2f dB  chroma PSNR %6.2f dB  %7.1f frames/s (%d frames %dx%d, levels 2 and "
        "2)\n",
        psnr(sse_y, (double)luma * done), psnr(sse_c, (double)luma / 2 * done), done / seconds, done, w, h);
  } else {
    printf("luma PSNR %6.2f dB  chroma PSNR %6.2f dB\n", psnr(sse_y, (double)luma * done),
           psnr(sse_c, (double)luma / 2 * done));
  }
  free(buffer);
  free(ref);
  free(frame);
  fclose(clean);
  fclose(input);
  if (out != NULL) fclose(out);
  return 0;
}
