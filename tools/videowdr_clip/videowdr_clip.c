/* Equalises a dark NV21 clip through the video WDR engine's public interface, the way the host adapter
 * drives it (strength level 4, mode 1, gamma 0, colour enhance 0; the input is the adapter's own copy
 * of each frame, the output the host's planes), writes the result and prints the frames per second and
 * the luma's mean and 5th and 95th percentiles before and after.
 *
 * Usage: videowdr_clip --size WxH --frames N --input FILE [--output FILE] */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "velnor_video_wdr.h"

static double now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

/* Counts into the caller's 256 bins without clearing them, so one histogram gathers the luma of
   all frames passed to it. */
static void add_histogram(const uint8_t* y, size_t n, double* hist) {
  for (size_t i = 0; i < n; ++i) hist[y[i]] += 1.0;
}

/* Prints the mean and the two percentiles, each being the lowest level at which the running count
   reaches its share of the total. With 4 samples at level 10, 90 at 50 and 6 at 200, the running
   counts are 4, 94 and 100, so the 5th percentile is 50, the 95th is 200 and the mean is 57.4. An
   empty histogram would divide by zero; main calls this only after at least one frame. */
static void report(const char* what, const double* hist) {
  double total = 0, sum = 0;
  for (int i = 0; i < 256; ++i) {
    total += hist[i];
    sum += hist[i] * i;
  }
  /* The -1 marks a percentile not yet found, so that later levels, which also pass the test, do
     not replace the first one. */
  int p5 = -1, p95 = -1;
  double c = 0;
  for (int i = 0; i < 256; ++i) {
    c += hist[i];
    if (p5 < 0 && c >= 0.05 * total) p5 = i;
    if (p95 < 0 && c >= 0.95 * total) p95 = i;
  }
  printf("%-8s luma mean %6.1f  5th percentile %3d  95th percentile %3d\n", what, sum / total, p5, p95);
}

int main(int argc, char** argv) {
  int w = 1280, h = 720, frames = 60;
  const char *in_path = NULL, *out_path = NULL;
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "--size") == 0 && i + 1 < argc) {
      /* An unreadable size is turned into 0x0 for the argument check to refuse, even if the width
         had already been parsed. */
      if (sscanf(argv[++i], "%dx%d", &w, &h) != 2) w = h = 0;
    } else if (strcmp(argv[i], "--frames") == 0 && i + 1 < argc) {
      frames = atoi(argv[++i]);
    } else if (strcmp(argv[i], "--input") == 0 && i + 1 < argc) {
      in_path = argv[++i];
    } else if (strcmp(argv[i], "--output") == 0 && i + 1 < argc) {
      out_path = argv[++i];
    } else {
      fprintf(stderr, "usage: %s --size WxH --frames N --input FILE [--output FILE]\n", argv[0]);
      return 2;
    }
  }
  if (w < 2 || h < 2 || frames < 1 || in_path == NULL) {
    fprintf(stderr, "%s: missing or bad arguments\n", argv[0]);
    return 2;
  }
  const size_t luma = (size_t)w * (size_t)h, frame_bytes = luma * 3 / 2;
  FILE* in = fopen(in_path, "rb");
  FILE* out = out_path != NULL ? fopen(out_path, "wb") : NULL;
  if (in == NULL || (out_path != NULL && out == NULL)) {
    fprintf(stderr, "%s: cannot open the clips\n", argv[0]);
    return 1;
  }
  const char* format = "YVU420_SEMIPLANAR";
  const uint32_t size = velnor_video_wdr_getBufferSize(w, h, format);
  /* The size and the error code share one unsigned word: a value with the top bit set is taken as
     a refusal and printed as a status. Any size that passes also fits the int32_t cast at
     initialise. */
  if (size >= 0x80000000u) {
    fprintf(stderr, "%s: size refused: 0x%08X\n", argv[0], (unsigned)size);
    return 1;
  }
  void* buffer = malloc(size);
  velnor_video_wdr handle = NULL;
  ErrorCode s = velnor_video_wdr_initialize(&handle, buffer, (int32_t)size, w, h, format);
  if (s != VNR_OK) {
    fprintf(stderr, "%s: initialise failed: 0x%08X\n", argv[0], (unsigned)s);
    return 1;
  }
  velnor_video_wdr_setWdrStrength_value(&handle, 4);
  velnor_video_wdr_setWdr_mode(&handle, 1);
  velnor_video_wdr_setGamma_value(&handle, 0);
  velnor_video_wdr_setColorEnhance_value(&handle, 0);
  s = velnor_video_wdr_start(&handle);
  if (s != VNR_OK) {
    fprintf(stderr, "%s: start failed: 0x%08X\n", argv[0], (unsigned)s);
    return 1;
  }
  uint8_t* host = malloc(frame_bytes);
  uint8_t* copy = malloc(frame_bytes);
  double before[256] = {0}, after[256] = {0}, seconds = 0;
  int done = 0;
  for (; done < frames; ++done) {
    if (fread(host, 1, frame_bytes, in) != frame_bytes) break;
    /* Counted before the engine runs, because the host array receives the output and loses the
       original luma. */
    add_histogram(host, luma, before);
    /* Gives the engine an input that does not overlap its output: it is handed the copy to read
       and the host planes to write. */
    memcpy(copy, host, frame_bytes);
    velnor_ImageData di, dout;
    /* Clears the fields that are not set below, so the engine does not see leftover stack
       contents. */
    memset(&di, 0, sizeof di);
    memset(&dout, 0, sizeof dout);
    di.width = dout.width = w;
    di.height = dout.height = h;
    di.planes.semiplanar.y = copy;
    di.planes.semiplanar.uv = copy + luma;
    dout.planes.semiplanar.y = host;
    dout.planes.semiplanar.uv = host + luma;
    /* The clock starts after the copy, so the reported rate covers the engine call alone and not
       the adapter's memcpy. */
    const double t0 = now();
    s = velnor_video_wdr_process(&handle, &di, &dout);
    seconds += now() - t0;
    if (s != VNR_OK) {
      fprintf(stderr, "%s: frame %d failed: 0x%08X\n", argv[0], done, (unsigned)s);
      return 1;
    }
    add_histogram(host, luma, after);
    if (out != NULL) fwrite(host, 1, frame_bytes, out);
  }
  /* Placed ahead of the empty-clip check so that both ways out pass through it, and ahead of the
     free because the handle was initialised on that buffer. */
  velnor_video_wdr_finalize(&handle);
  /* Keeps the frame rate and both reports from dividing by zero. */
  if (done == 0) {
    fprintf(stderr, "%s: no frames read\n", argv[0]);
    return 1;
  }
  printf("%7.1f frames/s (%d frames %dx%d, strength level 4, mode 1)\n", done / seconds, done, w, h);
  report("before", before);
  report("after", after);
  free(buffer);
  free(host);
  free(copy);
  fclose(in);
  if (out != NULL) fclose(out);
  return 0;
}
