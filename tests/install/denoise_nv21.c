/* A first host program against the installed library: denoises one NV21 frame through the single-image
 * noise reduction's public interface and checks that the luma came closer to the clean frame.
 *
 * The frame is a smooth 320x240 scene (soft gradients and a few edges) with added noise of about sigma 8
 * (fixed seed), the chroma a flat grey with noise too. The program prints the engine's version and the
 * luma PSNR against the clean frame before and after, and exits 0 only when every call succeeded and the
 * PSNR rose by at least 1 dB. It includes every C header that the library installs, so that a missing or
 * broken installed header stops the build. Built by both consumers of the install check (one through
 * find_package, one through pkg-config). */
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "velnor_hushwell.h"
#include "velnor_image.h"
#include "velnor_imagestabilizer3.h"
#include "velnor_lumivex.h"
#include "velnor_moviestabilizer3.h"
#include "velnor_nightportrait.h"
#include "velnor_noisereduction.h"
#include "velnor_superresolution.h"
#include "velnor_superzoom.h"
#include "velnor_video_wdr.h"
#include "velnor_videodenoiser.h"
#include "vnr_error.h"
#include "zvstab.h"

#ifdef CONSUMER_WITH_CXX
/* The C++ facade of zv_process.h, checked by the C++ unit of the CMake consumer. */
int consumer_facades(void);
#endif

enum { kW = 320, kH = 240 };

static uint32_t seed = 2024u;
/* Roughly normal noise of sigma 8: the sum of four uniform values. */
static int noise(void) {
  int s = 0;
  for (int i = 0; i < 4; ++i) {
    seed = seed * 1664525u + 1013904223u;
    s += (int)(seed >> 24) - 128;
  }
  return s * 8 / 148;
}

static uint8_t clamp8(int v) {
  return (uint8_t)(v < 0 ? 0 : v > 255 ? 255 : v);
}

static double luma_psnr(const uint8_t* a, const uint8_t* b) {
  double se = 0;
  for (int i = 0; i < kW * kH; ++i) se += (double)(a[i] - b[i]) * (a[i] - b[i]);
  return se == 0 ? 99.0 : 10.0 * log10(255.0 * 255.0 * kW * kH / se);
}

static int check(const char* what, ErrorCode status) {
  if (status != VNR_OK) fprintf(stderr, "%s failed with status 0x%08x\n", what, (unsigned)status);
  return status == VNR_OK;
}

int main(void) {
  const size_t luma = (size_t)kW * kH, bytes = luma * 3 / 2;
  uint8_t* clean = malloc(bytes);
  uint8_t* frame = malloc(bytes);
  if (clean == NULL || frame == NULL) return 1;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x)
      clean[(size_t)y * kW + x] = clamp8(60 + x / 3 + y / 4 + ((x / 80 + y / 60) % 2) * 50);
  memset(clean + luma, 128, luma / 2);
  for (size_t i = 0; i < bytes; ++i) frame[i] = clamp8(clean[i] + noise());

  /* NV21 is "YVU420_SEMIPLANAR": a luma plane, then one plane of interleaved V, U pairs. */
  const char* format = "YVU420_SEMIPLANAR";
  const int32_t size = velnor_NoiseReduction_getBufferSize(kW, kH, format);
  if (size <= 0) {
    fprintf(stderr, "velnor_NoiseReduction_getBufferSize refused %dx%d %s\n", kW, kH, format);
    return 1;
  }
  void* work = malloc((size_t)size);
  if (work == NULL) return 1;
  velnor_ImageData image;
  memset(&image, 0, sizeof image);
  image.width = kW;
  image.height = kH;
  image.planes.semiplanar.y = frame;
  image.planes.semiplanar.uv = frame + luma;

  const double before = luma_psnr(frame, clean);
  velnor_NoiseReduction handle = {NULL};
  int ok =
      check("initialize", velnor_NoiseReduction_initialize(&handle, work, size)) &&
      check("setImageFormat", velnor_NoiseReduction_setImageFormat(&handle, format)) &&
      check("setLumaNoiseReductionLevel", velnor_NoiseReduction_setLumaNoiseReductionLevel(&handle, 4)) &&
      check("setChromaNoiseReductionLevel", velnor_NoiseReduction_setChromaNoiseReductionLevel(&handle, 1)) &&
      check("start", velnor_NoiseReduction_start(&handle, &image)) &&
      check("reduceNoise", velnor_NoiseReduction_reduceNoise(&handle, &image));
  if (handle.context != NULL) ok = check("finalize", velnor_NoiseReduction_finalize(&handle)) && ok;
  const double after = luma_psnr(frame, clean);
  printf("%s: one %dx%d NV21 frame, luma PSNR %.2f dB noisy, %.2f dB denoised\n",
         velnor_NoiseReduction_getVersion(), kW, kH, before, after);
  if (ok && after < before + 1.0) {
    fprintf(stderr, "the noise reduction did not reduce the noise\n");
    ok = 0;
  }
#ifdef CONSUMER_WITH_CXX
  ok = ok && consumer_facades() == 0;
#endif
  free(work);
  free(frame);
  free(clean);
  return ok ? 0 : 1;
}
