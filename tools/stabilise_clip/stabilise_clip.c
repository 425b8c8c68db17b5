/* Makes a shaky clip and stabilises it as a host would, through the public interface of the video
 * stabiliser only.
 *
 * The clip is a textured scene (smooth value noise of several scales with fine grain) seen through a
 * camera that shakes by a known hand-shake: sinusoids of 4 to 9 Hz in both directions and a small roll.
 * Each NV21 frame goes through velnor_MovieStabilizer3_process (engine "movie"), or through ZvStab as the
 * wrapper's software-stabiliser adapter drives it (engine "zvstab": the frame is copied into a working
 * frame, stabilised in place and copied back); the stabilised frames are written as raw NV21 (.yuv). The
 * program prints the frames per second of the process calls and the residual shake before and after: the root
 * mean square of the frame-to-frame shift of the picture, measured by an exhaustive search of the translation
 * between successive luma planes (independent of the engine), on the input's central window of the output
 * size and on the output.
 *
 * With --photo the scene is a real photo (binary PGM, P5, 8-bit), enlarged to cover the shaking frame.
 *
 * Usage: stabilise_clip [--frames N] [--size WxH] [--output FILE] [--input FILE] [--read FILE]
 *                       [--photo FILE.pgm] [--engine movie|zvstab|both] [--dir DIR] [--check]
 *   --output the stabilised clip (default stabilised.yuv); with both engines it is the video stabiliser's,
 *            and ZvStab's goes to zvstab_WxH_nv21.yuv in the same folder (WxH its size, the input's: ZvStab
 *            does not crop)
 *   --input  also write the shaky clip to FILE
 *   --dir    write the clips into DIR under names that carry their sizes: shaky_WxH_nv21.yuv (unless the
 *            clip is read), stabilised_WxH_nv21.yuv and zvstab_WxH_nv21.yuv
 *   --read   stabilise the raw NV21 clip in FILE (of that size and at least N frames) instead of making one
 *   --check  exit with status 1 unless the residual shake after is below a fifth of the one before (for
 *            engine "movie"; ZvStab's correction decays by design, so its figure is reported only). */
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "velnor_moviestabilizer3.h"
#include "zvstab.h"

#ifndef M_PI
#define M_PI 3.14159265358979323846
#endif

typedef struct {
  int w, h;
  float* pix;
} Scene;

static uint32_t rng_state = 12345u;
static double rng_unit(void) {
  rng_state = rng_state * 1664525u + 1013904223u;
  return (double)(rng_state >> 8) / 16777216.0 * 2.0 - 1.0;
}

/* Value noise: random values on grids of 64, 20 and 6 pixels, bilinearly interpolated and summed. */
static int scene_make(Scene* s, int w, int h) {
  static const int cells[3] = {64, 20, 6};
  static const double amps[3] = {60.0, 40.0, 18.0};
  s->w = w;
  s->h = h;
  s->pix = (float*)calloc((size_t)w * (size_t)h, sizeof(float));
  if (s->pix == NULL) return -1;
  for (int level = 0; level < 3; ++level) {
    const int cell = cells[level];
    const int gw = w / cell + 2, gh = h / cell + 2;
    double* grid = (double*)malloc(sizeof(double) * (size_t)gw * (size_t)gh);
    if (grid == NULL) return -1;
    for (int i = 0; i < gw * gh; ++i) grid[i] = rng_unit();
    for (int y = 0; y < h; ++y) {
      const double gy = (double)y / cell;
      const int iy = (int)gy;
      const double fy = gy - iy;
      for (int x = 0; x < w; ++x) {
        const double gx = (double)x / cell;
        const int ix = (int)gx;
        const double fx = gx - ix;
        const double* g = grid + (size_t)iy * gw + ix;
        const double v =
            g[0] * (1 - fx) * (1 - fy) + g[1] * fx * (1 - fy) + g[gw] * (1 - fx) * fy + g[gw + 1] * fx * fy;
        s->pix[(size_t)y * w + x] += (float)(amps[level] * v);
      }
    }
    free(grid);
  }
  for (size_t i = 0; i < (size_t)w * (size_t)h; ++i) {
    const double v = 128.0 + s->pix[i];
    s->pix[i] = (float)(v < 0 ? 0 : v > 255 ? 255 : v);
  }
  return 0;
}

/* Scene from a binary PGM photo, bilinearly resampled to w x h. */
static int scene_from_pgm(Scene* s, const char* path, int w, int h) {
  FILE* f = fopen(path, "rb");
  if (f == NULL) return -1;
  int pw = 0, ph = 0, maxv = 0;
  if (fscanf(f, "P5 %d %d %d", &pw, &ph, &maxv) != 3 || pw < 2 || ph < 2 || maxv != 255 || fgetc(f) == EOF) {
    fclose(f);
    return -1;
  }
  uint8_t* pix = (uint8_t*)malloc((size_t)pw * ph);
  if (pix == NULL || fread(pix, 1, (size_t)pw * ph, f) != (size_t)pw * ph) {
    free(pix);
    fclose(f);
    return -1;
  }
  fclose(f);
  s->w = w;
  s->h = h;
  s->pix = (float*)malloc(sizeof(float) * (size_t)w * h);
  if (s->pix == NULL) {
    free(pix);
    return -1;
  }
  for (int y = 0; y < h; ++y) {
    double sy = (y + 0.5) * ph / h - 0.5;
    if (sy < 0) sy = 0;
    if (sy > ph - 1.001) sy = ph - 1.001;
    const int iy = (int)sy;
    const double fy = sy - iy;
    for (int x = 0; x < w; ++x) {
      double sx = (x + 0.5) * pw / w - 0.5;
      if (sx < 0) sx = 0;
      if (sx > pw - 1.001) sx = pw - 1.001;
      const int ix = (int)sx;
      const double fx = sx - ix;
      const uint8_t* p = pix + (size_t)iy * pw + ix;
      s->pix[(size_t)y * w + x] = (float)(p[0] * (1 - fx) * (1 - fy) + p[1] * fx * (1 - fy) +
                                          p[pw] * (1 - fx) * fy + p[pw + 1] * fx * fy);
    }
  }
  free(pix);
  return 0;
}

static double scene_at(const Scene* s, double x, double y) {
  if (x < 0) x = 0;
  if (y < 0) y = 0;
  if (x > s->w - 2) x = s->w - 2;
  if (y > s->h - 2) y = s->h - 2;
  const int ix = (int)x, iy = (int)y;
  const double fx = x - ix, fy = y - iy;
  const float* p = s->pix + (size_t)iy * s->w + ix;
  return p[0] * (1 - fx) * (1 - fy) + p[1] * fx * (1 - fy) + p[s->w] * (1 - fx) * fy + p[s->w + 1] * fx * fy;
}

/* Frame k of the shaky clip: the scene's centre seen through the hand-shake, grey-ish chroma that follows
 * the luma so that colour moves with the picture. */
static void make_frame(const Scene* s, int k, int w, int h, uint8_t* y_plane, uint8_t* vu_plane) {
  const double t = k / 30.0, amp = 8.0, roll_amp = 0.004;
  const double dx = amp * (0.6 * sin(2 * M_PI * 4.3 * t) + 0.4 * sin(2 * M_PI * 7.1 * t + 1.0));
  const double dy = amp * (0.6 * sin(2 * M_PI * 5.2 * t + 0.5) + 0.4 * sin(2 * M_PI * 8.9 * t + 2.0));
  const double roll = roll_amp * sin(2 * M_PI * 3.7 * t + 0.3);
  const double c = cos(roll), sn = sin(roll), cx = s->w / 2.0, cy = s->h / 2.0;
  for (int yy = 0; yy < h; ++yy) {
    for (int xx = 0; xx < w; ++xx) {
      const double u = xx - w / 2.0, v = yy - h / 2.0;
      const double val = scene_at(s, cx + c * u - sn * v + dx, cy + sn * u + c * v + dy);
      y_plane[(size_t)yy * w + xx] = (uint8_t)(val + 0.5);
    }
  }
  for (int yy = 0; yy < h / 2; ++yy) {
    for (int xx = 0; xx < w / 2; ++xx) {
      const int l = y_plane[(size_t)(2 * yy) * w + 2 * xx];
      vu_plane[(size_t)yy * w + 2 * xx] = (uint8_t)(128 + (l - 128) / 4);     /* V */
      vu_plane[(size_t)yy * w + 2 * xx + 1] = (uint8_t)(128 - (l - 128) / 6); /* U */
    }
  }
}

/* Shift (dx, dy) that carries luma a onto luma b, by exhaustive search of the mean absolute difference on
 * 2x-reduced planes over a central window, refined by a parabola through the best shift's neighbours. */
static void estimate_shift(const uint8_t* a, const uint8_t* b, int w, int h, int range, double* dx,
                           double* dy) {
  const int sw = w / 2, sh = h / 2, R = range / 2 + 1, side = 2 * R + 1;
  int* ra = (int*)malloc(sizeof(int) * (size_t)sw * sh);
  int* rb = (int*)malloc(sizeof(int) * (size_t)sw * sh);
  double* cost = (double*)malloc(sizeof(double) * (size_t)side * side);
  if (ra == NULL || rb == NULL || cost == NULL) {
    free(ra);
    free(rb);
    free(cost);
    *dx = *dy = 0;
    return;
  }
  for (int y = 0; y < sh; ++y) {
    for (int x = 0; x < sw; ++x) {
      const size_t i = (size_t)(2 * y) * w + 2 * x;
      ra[y * sw + x] = a[i] + a[i + 1] + a[i + w] + a[i + w + 1];
      rb[y * sw + x] = b[i] + b[i + 1] + b[i + w] + b[i + w + 1];
    }
  }
  const int x0 = R + sw / 6, x1 = sw - R - sw / 6, y0 = R + sh / 6, y1 = sh - R - sh / 6;
  int bx = 0, by = 0;
  double best = -1.0;
  for (int sy = -R; sy <= R; ++sy) {
    for (int sx = -R; sx <= R; ++sx) {
      long long sum = 0;
      for (int y = y0; y < y1; y += 2) {
        for (int x = x0; x < x1; ++x) sum += abs(ra[y * sw + x] - rb[(y + sy) * sw + x + sx]);
      }
      cost[(sy + R) * side + sx + R] = (double)sum;
      if (best < 0 || (double)sum < best) {
        best = (double)sum;
        bx = sx;
        by = sy;
      }
    }
  }
  double fx = 0, fy = 0;
  if (bx > -R && bx < R) {
    const double l = cost[(by + R) * side + bx + R - 1], r = cost[(by + R) * side + bx + R + 1];
    if (l - 2 * best + r > 0) fx = 0.5 * (l - r) / (l - 2 * best + r);
  }
  if (by > -R && by < R) {
    const double l = cost[(by + R - 1) * side + bx + R], r = cost[(by + R + 1) * side + bx + R];
    if (l - 2 * best + r > 0) fy = 0.5 * (l - r) / (l - 2 * best + r);
  }
  *dx = 2.0 * (bx + fx);
  *dy = 2.0 * (by + fy);
  free(ra);
  free(rb);
  free(cost);
}

static double now_seconds(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec + ts.tv_nsec * 1e-9;
}

static int fail(const char* what, ErrorCode s) {
  fprintf(stderr, "stabilise_clip: %s failed with status 0x%08x\n", what, (unsigned)s);
  return 2;
}

typedef struct {
  double fps, before, after;
  unsigned limited;
} Result;

/* Stabilises the clip with one engine, writes it, and measures the shake of the input and the output on
 * the same central window of ow x oh. Returns 0, or the process exit status of a failure. */
static int run_engine(int zv, const Scene* scene, const char* read_path, int frames, int w, int h, int ow,
                      int oh, const char* output_path, const char* input_path, Result* r) {
  const size_t in_bytes = (size_t)w * h * 3 / 2;
  const int out_w = zv ? w : ow, out_h = zv ? h : oh;
  const size_t out_bytes = (size_t)out_w * out_h * 3 / 2;
  uint8_t* in = (uint8_t*)malloc(in_bytes);
  uint8_t* out = (uint8_t*)malloc(out_bytes);
  uint8_t* work_frame = (uint8_t*)malloc(in_bytes);
  uint8_t* prev_in = (uint8_t*)malloc((size_t)ow * oh);
  uint8_t* cur_in = (uint8_t*)malloc((size_t)ow * oh);
  uint8_t* prev_out = (uint8_t*)malloc((size_t)ow * oh);
  uint8_t* cur_out = (uint8_t*)malloc((size_t)ow * oh);
  if (in == NULL || out == NULL || work_frame == NULL || prev_in == NULL || cur_in == NULL ||
      prev_out == NULL || cur_out == NULL)
    return fail("frame allocation", VNR_ERROR_MALLOC);

  void* work = NULL;
  velnor_MovieStabilizer3 handle = {NULL};
  void* zvh = NULL;
  ZVOFFSCREEN rec;
  memset(&rec, 0, sizeof rec);
  velnor_ImageData src, dst;
  memset(&src, 0, sizeof src);
  memset(&dst, 0, sizeof dst);
  ErrorCode s;
  if (zv) {
    rec.format = 2050;
    rec.width = w;
    rec.height = h;
    rec.plane[0] = work_frame;
    rec.plane[1] = work_frame + (size_t)w * h;
    rec.pitch[0] = w;
    rec.pitch[1] = w;
    if (ZvStab_create(&zvh, 0) != 0 || ZvStab_setup(&zvh, &rec) != 0)
      return fail("ZvStab setup", VNR_ERROR_PARAM);
  } else {
    const int32_t size = velnor_MovieStabilizer3_getBufferSize(w, h, 0);
    if (size <= 0) return fail("getBufferSize", (ErrorCode)size);
    work = malloc((size_t)size);
    if (work == NULL) return fail("work buffer allocation", VNR_ERROR_MALLOC);
    s = velnor_MovieStabilizer3_initialize(&handle, work, size, w, h, ow, oh, "YVU420_SEMIPLANAR", 0);
    if (s != VNR_OK) return fail("initialize", s);
    if ((s = velnor_MovieStabilizer3_setFrameRate(&handle, 30)) != VNR_OK) return fail("setFrameRate", s);
    if ((s = velnor_MovieStabilizer3_start(&handle)) != VNR_OK) return fail("start", s);
    src.width = w;
    src.height = h;
    src.planes.semiplanar.y = in;
    src.planes.semiplanar.uv = in + (size_t)w * h;
    dst.width = ow;
    dst.height = oh;
    dst.planes.semiplanar.y = out;
    dst.planes.semiplanar.uv = out + (size_t)ow * oh;
  }

  FILE* fout = fopen(output_path, "wb");
  if (fout == NULL) {
    perror(output_path);
    return 2;
  }
  FILE* fin = NULL;
  if (input_path != NULL && (fin = fopen(input_path, "wb")) == NULL) {
    perror(input_path);
    return 2;
  }
  FILE* fread_clip = NULL;
  if (read_path != NULL && (fread_clip = fopen(read_path, "rb")) == NULL) {
    perror(read_path);
    return 2;
  }

  /* The smoother settles in the first frames; the shake is measured after them. */
  const int settle = 8, range = 24;
  double seconds = 0, before = 0, after = 0;
  int measured = 0;
  r->limited = 0;
  for (int k = 0; k < frames; ++k) {
    if (fread_clip == NULL) {
      make_frame(scene, k, w, h, in, in + (size_t)w * h);
    } else if (fread(in, 1, in_bytes, fread_clip) != in_bytes) {
      fprintf(stderr, "stabilise_clip: %s holds fewer than %d frames of %dx%d\n", read_path, frames, w, h);
      return 2;
    }
    const double t0 = now_seconds();
    if (zv) {
      /* As the software-stabiliser adapter does: into the working frame, in place, back to the host. */
      memcpy(work_frame, in, in_bytes);
      if (ZvStab_processFrame(&zvh, &rec) != 0) return fail("ZvStab_processFrame", VNR_ERROR_PARAM);
      memcpy(out, work_frame, out_bytes);
    } else {
      uint32_t flags = 0;
      s = velnor_MovieStabilizer3_process(&handle, &src, &dst, &flags);
      if (s != VNR_OK) return fail("process", s);
      if (flags & VELNOR_MS3_FLAG_SMOOTHER_LIMITED) ++r->limited;
    }
    seconds += now_seconds() - t0;
    if (fwrite(out, 1, out_bytes, fout) != out_bytes ||
        (fin != NULL && fwrite(in, 1, in_bytes, fin) != in_bytes)) {
      fprintf(stderr, "stabilise_clip: write failed\n");
      return 2;
    }
    /* The input's central window of the output size: what the host would show without stabilising; the
     * full-size output of ZvStab is measured on the same window. */
    for (int y = 0; y < oh; ++y) {
      memcpy(cur_in + (size_t)y * ow, in + (size_t)(y + (h - oh) / 2) * w + (w - ow) / 2, (size_t)ow);
      memcpy(cur_out + (size_t)y * ow, out + (size_t)(y + (out_h - oh) / 2) * out_w + (out_w - ow) / 2,
             (size_t)ow);
    }
    if (k > settle) {
      double dx, dy;
      estimate_shift(prev_in, cur_in, ow, oh, range, &dx, &dy);
      before += dx * dx + dy * dy;
      estimate_shift(prev_out, cur_out, ow, oh, range, &dx, &dy);
      after += dx * dx + dy * dy;
      ++measured;
    }
    memcpy(prev_in, cur_in, (size_t)ow * oh);
    memcpy(prev_out, cur_out, (size_t)ow * oh);
  }
  fclose(fout);
  if (fin != NULL) fclose(fin);
  if (fread_clip != NULL) fclose(fread_clip);
  if (zv) {
    ZvStab_destroy(&zvh);
  } else {
    if ((s = velnor_MovieStabilizer3_finalize(&handle)) != VNR_OK) return fail("finalize", s);
    free(work);
  }
  r->fps = frames / seconds;
  r->before = sqrt(before / measured);
  r->after = sqrt(after / measured);
  free(in);
  free(out);
  free(work_frame);
  free(prev_in);
  free(cur_in);
  free(prev_out);
  free(cur_out);
  return 0;
}

int main(int argc, char** argv) {
  int frames = 60, w = 1280, h = 720, check = 0, run_movie = 1, run_zv = 0;
  const char* output_path = "stabilised.yuv";
  const char* input_path = NULL;
  const char* photo_path = NULL;
  const char* read_path = NULL;
  const char* dir = NULL;
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "--frames") == 0 && i + 1 < argc) {
      frames = atoi(argv[++i]);
    } else if (strcmp(argv[i], "--size") == 0 && i + 1 < argc) {
      if (sscanf(argv[++i], "%dx%d", &w, &h) != 2) w = h = 0;
    } else if (strcmp(argv[i], "--output") == 0 && i + 1 < argc) {
      output_path = argv[++i];
    } else if (strcmp(argv[i], "--input") == 0 && i + 1 < argc) {
      input_path = argv[++i];
    } else if (strcmp(argv[i], "--read") == 0 && i + 1 < argc) {
      read_path = argv[++i];
    } else if (strcmp(argv[i], "--photo") == 0 && i + 1 < argc) {
      photo_path = argv[++i];
    } else if (strcmp(argv[i], "--engine") == 0 && i + 1 < argc) {
      const char* e = argv[++i];
      run_movie = strcmp(e, "movie") == 0 || strcmp(e, "both") == 0;
      run_zv = strcmp(e, "zvstab") == 0 || strcmp(e, "both") == 0;
      if (!run_movie && !run_zv) w = 0;
    } else if (strcmp(argv[i], "--dir") == 0 && i + 1 < argc) {
      dir = argv[++i];
    } else if (strcmp(argv[i], "--check") == 0) {
      check = 1;
    } else {
      w = 0;
      break;
    }
  }
  if (w == 0 || (read_path != NULL && photo_path != NULL)) {
    fprintf(
        stderr,
        "usage: %s [--frames N] [--size WxH] [--output FILE] [--input FILE] [--read FILE | --photo FILE.pgm] "
        "[--engine movie|zvstab|both] [--dir DIR] [--check]\n",
        argv[0]);
    return 2;
  }
  if (frames < 10 || w < 64 || h < 64 || (w & 1) || (h & 1)) {
    fprintf(stderr, "stabilise_clip: need at least 10 frames and an even size of at least 64x64\n");
    return 2;
  }
  /* The output shows 90 % of the frame, rounded down to even sizes, as a host's clip ratio would. */
  const int ow = (w * 9 / 10) & ~1, oh = (h * 9 / 10) & ~1;

  Scene scene = {0, 0, NULL};
  if (read_path != NULL) {
    /* The frames come from the clip file; no scene is made. */
  } else if (photo_path != NULL) {
    if (scene_from_pgm(&scene, photo_path, w + 128, h + 128) != 0) {
      fprintf(stderr, "stabilise_clip: cannot read the binary PGM photo %s\n", photo_path);
      return 2;
    }
  } else if (scene_make(&scene, w + 128, h + 128) != 0) {
    return fail("scene allocation", VNR_ERROR_MALLOC);
  }

  int status = 0;
  Result movie = {0, 0, 0, 0}, zvr = {0, 0, 0, 0};
  /* Clip names carry the clips' real sizes: the video stabiliser crops, ZvStab keeps the input's size. */
  char shaky_name[4096], movie_name[4096], zv_output[4096];
  if (dir != NULL) {
    snprintf(shaky_name, sizeof shaky_name, "%s/shaky_%dx%d_nv21.yuv", dir, w, h);
    snprintf(movie_name, sizeof movie_name, "%s/stabilised_%dx%d_nv21.yuv", dir, ow, oh);
    snprintf(zv_output, sizeof zv_output, "%s/zvstab_%dx%d_nv21.yuv", dir, w, h);
    if (read_path == NULL) input_path = shaky_name;
    output_path = movie_name;
  } else if (!run_movie) {
    snprintf(zv_output, sizeof zv_output, "%s", output_path);
  } else {
    const char* slash = strrchr(output_path, '/');
    snprintf(zv_output, sizeof zv_output, "%.*szvstab_%dx%d_nv21.yuv",
             slash != NULL ? (int)(slash - output_path + 1) : 0, output_path, w, h);
  }
  if (run_movie &&
      (status = run_engine(0, &scene, read_path, frames, w, h, ow, oh, output_path, input_path, &movie)) != 0)
    return status;
  if (run_zv && (status = run_engine(1, &scene, read_path, frames, w, h, ow, oh, zv_output,
                                     run_movie ? NULL : input_path, &zvr)) != 0)
    return status;
  free(scene.pix);

  printf("frames: %d of %dx%d NV21%s, shake measured from frame 9 on the central %dx%d\n", frames, w, h,
         read_path != NULL    ? " (read from the clip file)"
         : photo_path != NULL ? " (scene from the photo)"
                              : "",
         ow, oh);
  if (run_movie) {
    printf("%s\n", velnor_MovieStabilizer3_getVersion());
    printf("  speed: %.1f frames per second (process calls only), output %dx%d\n", movie.fps, ow, oh);
    printf("  residual shake, frame-to-frame RMS: before %.2f px, after %.2f px\n", movie.before,
           movie.after);
    if (movie.limited) printf("  frames whose correction was limited by the crop: %u\n", movie.limited);
    printf("  stabilised clip: %s (raw NV21, %dx%d)\n", output_path, ow, oh);
  }
  if (run_zv) {
    printf("ZvStab (software stabiliser, video type 2)\n");
    printf("  speed: %.1f frames per second (copy in, processFrame, copy out), output %dx%d\n", zvr.fps, w,
           h);
    printf("  residual shake, frame-to-frame RMS: before %.2f px, after %.2f px\n", zvr.before, zvr.after);
    printf("  stabilised clip: %s (raw NV21, %dx%d)\n", zv_output, w, h);
  }
  if (input_path != NULL) printf("shaky clip: %s (raw NV21, %dx%d, %d frames)\n", input_path, w, h, frames);
  if (check && run_movie && !(movie.after < 0.2 * movie.before)) {
    fprintf(stderr, "stabilise_clip: the shake was not removed\n");
    return 1;
  }
  return 0;
}
