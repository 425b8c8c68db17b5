/* Runs the photo engines once each through their public interfaces on small made-up 4:2:0 semi-planar
 * photos and writes their results one after another:
 *   - the night portrait's merge of a dark frame and a brighter, shifted one;
 *   - the noise reduction (levels 2 and 1, unsharp weight 200 %) of a grainy frame;
 *   - the photo stabiliser's merge of a burst of four shifted grainy frames;
 *   - the HDR merge (step mode) of three shifted exposures, run once more in run mode on three threads:
 *     the two must be the same bytes (the tool fails otherwise), and the first is written;
 *   - the zoom, both builds (velnor_SuperZoom_* learned 2x, velnor_SuperZoom2_* cubic), of the centred
 *     half of a photo into one of the photo's size;
 *   - the super-resolution of four shifted frames of half the size into one of the photo's size;
 *   - the multi-frame noise reduction of a burst of four grainy frames, run once on one worker and once on
 *     three: the two must be the same bytes (the tool fails otherwise), and the first is written.
 * The photos come from a fixed random sequence, so the output is the same bytes on every target.
 *
 * The scene's checker repeats every 32 rows. At 1920 x 1080 the HDR merge's alignment tracks a pyramid
 * level at 1/16 of the photo (at 1600 x 900 and below that level is the coarsest, which is not tracked),
 * where the checker repeats every 2 rows: a central difference across rows sees no change there, the level
 * has no corner and no tracked block, and the merge judges the alignment unreliable (merge status 1), which
 * the tool reports as a failure. Photos with detail at that scale merge.
 *
 * Usage: photo_engines_run [--size WxH] --output FILE */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "velnor_hushwell.h"
#include "velnor_imagestabilizer3.h"
#include "velnor_lumivex.h"
#include "velnor_nightportrait.h"
#include "velnor_noisereduction.h"
#include "velnor_superresolution.h"
#include "velnor_superzoom.h"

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

/* The HDR merge, in step mode (threads 0: process runs one slice a call until it returns 0) or in run
 * mode on that many threads of its own. The merged photo lands in the first exposure's planes (the frames
 * are the engine's work space). */
static int hdr_merge(Photo* exposures, int n, int32_t threads) {
  static const char* const kHdrFormat = "YUV420_SEMIPLANAR";
  const int32_t size = velnor_Lumivex_getBufferSize(exposures[0].w, exposures[0].h, kHdrFormat);
  if (size <= 0) return fail("HDR merge getBufferSize", 0);
  void* work = malloc((size_t)size);
  velnor_Lumivex h = NULL;
  velnor_ImageData d[3];
  velnor_ImageData* frames[3];
  for (int i = 0; i < n; ++i) {
    describe(&d[i], &exposures[i]);
    frames[i] = &d[i];
  }
  ErrorCode s = velnor_Lumivex_initialize(&h, work, size, threads, NULL);
  if (s == VNR_OK) s = velnor_Lumivex_setImageFormat(&h, kHdrFormat);
  if (s == VNR_OK) s = velnor_Lumivex_merge(&h, &d[0], frames, (uint32_t)n);
  for (int calls = 0; s == 1 && calls < 100000; ++calls) s = velnor_Lumivex_process(&h);
  const uint32_t merge_status = s == VNR_OK ? velnor_Lumivex_getMergeStatus(&h) : 0;
  const ErrorCode f = velnor_Lumivex_finalize(&h);
  free(work);
  if (s != VNR_OK || f != VNR_OK) return fail("HDR merge", (unsigned)(s != VNR_OK ? s : f));
  if (merge_status != 0) return fail("HDR merge (merge status)", merge_status);
  return 0;
}

/* One zoom build: the centred half of in (zoom 2 about the centre, aspect kept) into out. */
#define ZOOM_RUN(P, name)                                                                             \
  static int name(Photo* out, const Photo* in, int32_t mode) {                                        \
    const int32_t size = P##_getBufferSize(out->w, out->h, in->w, in->h, in->w, in->h, kFormat);      \
    if (size <= 0) return fail(#P " getBufferSize", 0);                                               \
    void* work = malloc((size_t)size);                                                                \
    velnor_SuperZoom h = {NULL};                                                                      \
    velnor_SuperZoomParam param;                                                                      \
    velnor_Rect rect;                                                                                 \
    velnor_ImageData o, i;                                                                            \
    describe(&o, out);                                                                                \
    describe(&i, in);                                                                                 \
    uint32_t s = P##_initialize(&h, work, size, out->w, out->h, in->w, in->h, in->w, in->h, kFormat); \
    if (s == VNR_OK) s = P##Param_setDefault(&param, mode);                                           \
    if (s == VNR_OK) s = P##_setParam(&h, &param);                                                    \
    if (s == VNR_OK)                                                                                  \
      s = P##_getRectByParam(&h, &rect, (float)in->w / 2, (float)in->h / 2, 2.f, 2.f,                 \
                             VELNOR_SUPERZOOM_FIT_INSIDE);                                            \
    if (s == VNR_OK) s = P##_process(&h, &o, &i, &rect, VELNOR_SUPERZOOM_FIT_INSIDE);                 \
    const uint32_t f = h.context != NULL ? P##_finalize(&h) : VNR_OK;                                 \
    free(work);                                                                                       \
    if (s != VNR_OK || f != VNR_OK) return fail(#P, s != VNR_OK ? s : f);                             \
    return 0;                                                                                         \
  }
ZOOM_RUN(velnor_SuperZoom, super_zoom)
ZOOM_RUN(velnor_SuperZoom2, super_zoom2)
#undef ZOOM_RUN

/* The super-resolution of n frames of half the output's size, zoom 2. */
static int super_resolution(Photo* out, Photo* frames, int n) {
  const int32_t w = frames[0].w, h = frames[0].h;
  const int32_t size = velnor_SuperResolution_getBufferSize(w, h, out->w, out->h, n, 2.f, 1.f, kFormat);
  if (size <= 0) return fail("super-resolution getBufferSize", 0);
  void* work = malloc((size_t)size);
  velnor_SuperResolution sr = {NULL};
  velnor_ImageData o;
  describe(&o, out);
  uint32_t s = velnor_SuperResolution_initialize(&sr, work, size, w, h, out->w, out->h, n, 2.f, 1.f, kFormat);
  for (int i = 0; i < n && (s & 0x80000000u) == 0; ++i) {
    velnor_ImageData d;
    describe(&d, &frames[i]);
    s = velnor_SuperResolution_addImage(&sr, &d);
  }
  if ((s & 0x80000000u) == 0) s = velnor_SuperResolution_getOutputImage(&sr, &o);
  const uint32_t f = sr.context != NULL ? velnor_SuperResolution_finalize(&sr) : VNR_OK;
  free(work);
  if (s != VNR_OK || f != VNR_OK) return fail("super-resolution", s != VNR_OK ? s : f);
  return 0;
}

/* The multi-frame noise reduction of a burst of n full-size frames on the given number of workers. */
static int multi_frame_noise_reduction(Photo* out, const Photo* burst, int n, int threads) {
  const int32_t w = out->w, h = out->h;
  const int32_t size = velnor_Hushwell_getBufferSize(w, h, n, kFormat);
  if (size <= 0) return fail("multi-frame noise reduction getBufferSize", 0);
  void* work = malloc((size_t)size);
  velnor_Hushwell hw = {NULL};
  velnor_ImageData o, d[4];
  describe(&o, out);
  for (int i = 0; i < n; ++i) describe(&d[i], &burst[i]);
  ErrorCode s = velnor_Hushwell_initialize(&hw, work, size, w, h, n, kFormat, threads);
  /* A gain off 100 % makes the enhancement map the tones rather than copy them. */
  if (s == VNR_OK) s = velnor_Hushwell_setGain(&hw, 110);
  if (s == VNR_OK) s = velnor_Hushwell_setSharpenLevel(&hw, 4);
  if (s == VNR_OK) s = velnor_Hushwell_start(&hw, &o);
  if (s == VNR_OK) s = velnor_Hushwell_process(&hw, d);
  const ErrorCode f = hw.context != NULL ? velnor_Hushwell_finalize(&hw) : VNR_OK;
  free(work);
  if (s != VNR_OK || f != VNR_OK) return fail("multi-frame noise reduction", (unsigned)(s != VNR_OK ? s : f));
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
  if (output_path == NULL || w < 64 || h < 64 || (w & 3) || (h & 3) || w > 4096 || h > 4096) {
    fprintf(stderr, "usage: %s [--size WxH (multiples of 4, 64 to 4096)] --output FILE\n", argv[0]);
    return 2;
  }
  enum {
    kBurst = 4,
    kExposures = 3,
    kSrFrames = 4,
    kHdr = kBurst + 4,                  /* the exposures, the first one receiving the merge */
    kHdrThreads = kHdr + kExposures,    /* a copy of them for the run on three threads */
    kZoomIn = kHdrThreads + kExposures, /* the zoom's input, then the outputs of its two builds */
    kSr = kZoomIn + 3,                  /* the super-resolution's output, then its half-size frames */
    kHushwell = kSr + 1 + kSrFrames,    /* the burst, then the outputs on one worker and on three */
    kPhotos = kHushwell + kBurst + 2
  };
  Photo p[kPhotos];
  for (int i = 0; i < kPhotos; ++i) {
    const int half = i > kSr && i <= kSr + kSrFrames;
    p[i].w = half ? w / 2 : w;
    p[i].h = half ? h / 2 : h;
    p[i].pix = (uint8_t*)calloc((size_t)p[i].w * p[i].h * 3 / 2, 1);
    if (p[i].pix == NULL) return fail("photo allocation", 0);
  }
  /* p[0]: night portrait output, p[1] dark frame, p[2] brighter shifted frame, p[3] grainy frame for the
   * noise reduction, p[4..7] the burst. The photos of the later engines are made after these, so that the
   * first three results stay as they were. */
  make_photo(&p[1], 0, 0, 110, 3);
  make_photo(&p[2], 3, -2, 300, 3);
  make_photo(&p[3], 0, 0, 256, 12);
  for (int i = 0; i < kBurst; ++i) make_photo(&p[4 + i], i % 2 * 2, i / 2 * 2 - 1, 256, 10);
  make_photo(&p[kHdr], 0, 0, 256, 2);
  make_photo(&p[kHdr + 1], 2, 1, 140, 2);
  make_photo(&p[kHdr + 2], -1, 2, 420, 2);
  for (int i = 0; i < kExposures; ++i) memcpy(p[kHdrThreads + i].pix, p[kHdr + i].pix, (size_t)w * h * 3 / 2);
  make_photo(&p[kZoomIn], 0, 0, 256, 4);
  for (int i = 0; i < kSrFrames; ++i) make_photo(&p[kSr + 1 + i], i % 2, i / 2, 256, 3);
  for (int i = 0; i < kBurst; ++i) make_photo(&p[kHushwell + i], i % 2, 1 - i / 2, 256, 10);
  int status = night_portrait(&p[0], &p[1], &p[2]);
  if (status == 0) status = noise_reduction(&p[3]);
  if (status == 0) status = photo_stabiliser(&p[4], kBurst);
  if (status == 0) status = hdr_merge(&p[kHdr], kExposures, 0);
  if (status == 0) status = hdr_merge(&p[kHdrThreads], kExposures, 3);
  if (status == 0) status = super_zoom(&p[kZoomIn + 1], &p[kZoomIn], 0);
  if (status == 0) status = super_zoom2(&p[kZoomIn + 2], &p[kZoomIn], 2);
  if (status == 0) status = super_resolution(&p[kSr], &p[kSr + 1], kSrFrames);
  if (status == 0) status = multi_frame_noise_reduction(&p[kHushwell + kBurst], &p[kHushwell], kBurst, 1);
  if (status == 0) status = multi_frame_noise_reduction(&p[kHushwell + kBurst + 1], &p[kHushwell], kBurst, 3);
  if (status != 0) return status;
  const size_t bytes = (size_t)w * h * 3 / 2;
  if (memcmp(p[kHdr].pix, p[kHdrThreads].pix, bytes) != 0) {
    fprintf(stderr, "photo_engines_run: the HDR merge on three threads differs from the step-mode merge\n");
    return 3;
  }
  if (memcmp(p[kHushwell + kBurst].pix, p[kHushwell + kBurst + 1].pix, bytes) != 0) {
    fprintf(stderr, "photo_engines_run: the multi-frame noise reduction on three workers differs from one\n");
    return 3;
  }
  FILE* f = fopen(output_path, "wb");
  if (f == NULL) {
    perror(output_path);
    return 2;
  }
  const int written[] = {0, 3, 4, kHdr, kZoomIn + 1, kZoomIn + 2, kSr, kHushwell + kBurst};
  enum { kWritten = sizeof written / sizeof written[0] };
  for (int i = 0; i < kWritten; ++i) {
    if (fwrite(p[written[i]].pix, 1, bytes, f) != bytes) {
      fclose(f);
      fprintf(stderr, "photo_engines_run: write failed\n");
      return 2;
    }
  }
  fclose(f);
  printf(
      "night portrait, noise reduction, photo stabiliser, HDR merge, zoom (both builds), super-resolution "
      "and multi-frame noise reduction results of %dx%d 4:2:0: %s\n",
      w, h, output_path);
  for (int i = 0; i < kPhotos; ++i) free(p[i].pix);
  return 0;
}
