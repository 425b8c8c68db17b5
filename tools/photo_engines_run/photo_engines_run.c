/* Runs the three photo engines once each through their public interfaces on small made-up NV21 photos
 * and writes their results one after another: the night portrait's merge of a dark frame and a brighter,
 * shifted one, the noise reduction (levels 2 and 1, unsharp weight 200 %) of a grainy frame, and the photo
 * stabiliser's merge of a burst of four shifted grainy frames. The photos come from a fixed random
 * sequence, so the output is the same bytes on every target.
 *
 * Usage: photo_engines_run [--size WxH] --output FILE */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "velnor_imagestabilizer3.h"
#include "velnor_nightportrait.h"
#include "velnor_noisereduction.h"

static const char* const kFormat = "YVU420_SEMIPLANAR";

static uint32_t rng = 2463534242u;
static uint32_t next_random(void) {
  rng ^= rng << 13;
  rng ^= rng >> 17;
  rng ^= rng << 5;
  return rng;
}

typedef struct {
  int w, h;
  uint8_t* pix; /* w * h luma, then the interleaved V and U rows */
} Photo;

/* A scene of soft blobs and edges seen shifted by (dx, dy), scaled in brightness by gain (in 1/256) and
 * with grain of the given amplitude. */
static void make_photo(Photo* p, int dx, int dy, int gain, int grain) {
  const int w = p->w, h = p->h;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const int sx = x + dx, sy = y + dy;
      int v = 60 + ((sx / 24 + sy / 16) & 1) * 90 + ((sx * sx + sy * 3) % 97) / 3;
      v = v * gain / 256;
      if (grain > 0) v += (int)(next_random() % (uint32_t)(2 * grain + 1)) - grain;
      p->pix[(size_t)y * w + x] = (uint8_t)(v < 0 ? 0 : v > 255 ? 255 : v);
    }
  }
  uint8_t* vu = p->pix + (size_t)w * h;
  for (int y = 0; y < h / 2; ++y) {
    for (int x = 0; x < w / 2; ++x) {
      const int l = p->pix[(size_t)(2 * y) * w + 2 * x];
      vu[(size_t)y * w + 2 * x] = (uint8_t)(128 + (l - 128) / 5);
      vu[(size_t)y * w + 2 * x + 1] = (uint8_t)(128 - (l - 128) / 7);
    }
  }
}

static void describe(velnor_ImageData* d, const Photo* p) {
  memset(d, 0, sizeof *d);
  d->width = p->w;
  d->height = p->h;
  d->planes.semiplanar.y = p->pix;
  d->planes.semiplanar.uv = p->pix + (size_t)p->w * p->h;
}

static int fail(const char* what, unsigned status) {
  fprintf(stderr, "photo_engines_run: %s failed with status 0x%08x\n", what, status);
  return 2;
}

static int night_portrait(Photo* out, Photo* dark, Photo* bright) {
  const int32_t size = velnor_NightPortrait_getBufferSize(out->w, out->h, kFormat);
  if (size <= 0) return fail("night portrait getBufferSize", 0);
  void* work = malloc((size_t)size);
  velnor_NightPortrait h = {NULL};
  velnor_ImageData o, a, b;
  describe(&o, out);
  describe(&a, dark);
  describe(&b, bright);
  ErrorCode s = velnor_NightPortrait_initialize(&h, work, size);
  if (s == VNR_OK) s = velnor_NightPortrait_setImageFormat(&h, kFormat);
  if (s == VNR_OK) s = velnor_NightPortrait_merge(&h, &o, &a, &b);
  const ErrorCode f = velnor_NightPortrait_finalize(&h);
  free(work);
  if (s != VNR_OK || f != VNR_OK) return fail("night portrait", (unsigned)(s != VNR_OK ? s : f));
  return 0;
}

static int noise_reduction(Photo* p) {
  const int32_t size = velnor_NoiseReduction_getBufferSize(p->w, p->h, kFormat);
  if (size <= 0) return fail("noise reduction getBufferSize", 0);
  void* work = malloc((size_t)size);
  velnor_NoiseReduction h = {NULL};
  velnor_ImageData d;
  describe(&d, p);
  ErrorCode s = velnor_NoiseReduction_initialize(&h, work, size);
  if (s == VNR_OK) s = velnor_NoiseReduction_setImageFormat(&h, kFormat);
  if (s == VNR_OK) s = velnor_NoiseReduction_setLumaNoiseReductionLevel(&h, 2);
  if (s == VNR_OK) s = velnor_NoiseReduction_setChromaNoiseReductionLevel(&h, 1);
  if (s == VNR_OK) s = velnor_NoiseReduction_setUnSharpMaskWeight(&h, 200);
  if (s == VNR_OK) s = velnor_NoiseReduction_start(&h, &d);
  if (s == VNR_OK) s = velnor_NoiseReduction_reduceNoise(&h, &d);
  if (s == VNR_OK) s = velnor_NoiseReduction_enhanceImage(&h);
  const ErrorCode f = velnor_NoiseReduction_finalize(&h);
  free(work);
  if (s != VNR_OK || f != VNR_OK) return fail("noise reduction", (unsigned)(s != VNR_OK ? s : f));
  return 0;
}

static int photo_stabiliser(Photo* burst, int n) {
  const int32_t size = velnor_ImageStabilizer3_getBufferSize(burst[0].w, burst[0].h, n, kFormat);
  if (size <= 0) return fail("photo stabiliser getBufferSize", 0);
  void* work = malloc((size_t)size);
  velnor_ImageStabilizer3 h = {NULL};
  velnor_ImageData base;
  describe(&base, &burst[0]);
  ErrorCode s = velnor_ImageStabilizer3_initialize(&h, work, size);
  if (s == VNR_OK) s = velnor_ImageStabilizer3_setImageFormat(&h, kFormat);
  if (s == VNR_OK) s = velnor_ImageStabilizer3_start(&h, &base, n);
  for (int i = 0; i < n && s == VNR_OK; ++i) {
    velnor_ImageData d;
    velnor_ImageStabilizer3MotionInfo m;
    describe(&d, &burst[i]);
    s = velnor_ImageStabilizer3_detectMotion(&h, &d, &m);
    if (s == VNR_OK) s = velnor_ImageStabilizer3_render(&h, &d, &m);
  }
  if (s == VNR_OK) s = velnor_ImageStabilizer3_reduceNoise(&h);
  if (s == VNR_OK) s = velnor_ImageStabilizer3_enhanceImage(&h, &base);
  const ErrorCode f = velnor_ImageStabilizer3_finalize(&h);
  free(work);
  if (s != VNR_OK || f != VNR_OK) return fail("photo stabiliser", (unsigned)(s != VNR_OK ? s : f));
  return 0;
}

int main(int argc, char** argv) {
  int w = 320, h = 240;
  const char* output_path = NULL;
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "--size") == 0 && i + 1 < argc) {
      if (sscanf(argv[++i], "%dx%d", &w, &h) != 2) w = h = 0;
    } else if (strcmp(argv[i], "--output") == 0 && i + 1 < argc) {
      output_path = argv[++i];
    } else {
      output_path = NULL;
      break;
    }
  }
  if (output_path == NULL || w < 64 || h < 64 || (w & 1) || (h & 1) || w > 4096 || h > 4096) {
    fprintf(stderr, "usage: %s [--size WxH (even, 64 to 4096)] --output FILE\n", argv[0]);
    return 2;
  }
  enum { kBurst = 4, kPhotos = kBurst + 4 };
  Photo p[kPhotos];
  const size_t bytes = (size_t)w * h * 3 / 2;
  for (int i = 0; i < kPhotos; ++i) {
    p[i].w = w;
    p[i].h = h;
    p[i].pix = (uint8_t*)malloc(bytes);
    if (p[i].pix == NULL) return fail("photo allocation", 0);
  }
  /* p[0]: night portrait output, p[1] dark frame, p[2] brighter shifted frame, p[3] grainy frame for the
   * noise reduction, p[4..7] the burst. */
  make_photo(&p[1], 0, 0, 110, 3);
  make_photo(&p[2], 3, -2, 300, 3);
  make_photo(&p[3], 0, 0, 256, 12);
  for (int i = 0; i < kBurst; ++i) make_photo(&p[4 + i], i % 2 * 2, i / 2 * 2 - 1, 256, 10);
  int status = night_portrait(&p[0], &p[1], &p[2]);
  if (status == 0) status = noise_reduction(&p[3]);
  if (status == 0) status = photo_stabiliser(&p[4], kBurst);
  if (status != 0) return status;
  FILE* f = fopen(output_path, "wb");
  if (f == NULL) {
    perror(output_path);
    return 2;
  }
  const int written[3] = {0, 3, 4};
  for (int i = 0; i < 3; ++i) {
    if (fwrite(p[written[i]].pix, 1, bytes, f) != bytes) {
      fclose(f);
      fprintf(stderr, "photo_engines_run: write failed\n");
      return 2;
    }
  }
  fclose(f);
  printf("night portrait, noise reduction and photo stabiliser results of %dx%d NV21: %s\n", w, h,
         output_path);
  for (int i = 0; i < kPhotos; ++i) free(p[i].pix);
  return 0;
}
