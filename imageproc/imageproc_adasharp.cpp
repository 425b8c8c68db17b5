// Adaptive 7x7 sharpening: two rings of row-filtered luma per strip, a vertical blur per kernel and the
// Q8 blend, in the scalar form and, where the profile gives blocks, the 16-bit lane form.
#include "imageproc/imageproc_adasharp.h"

#if VNR_HAS_IMAGEPROC

#include "imageproc/imageproc_fixed.h"
#include "runtime/neon.h"

namespace vnr::VNR_INSTANCE {

namespace {

// Each luma sample is replaced by a mix of two separable 7x7 blurs of its neighbourhood, computed
// in parallel row strips. The entry points meet in run_sharpen, which checks both images, builds
// the two kernels and one shared job, and gives each worker a private set of row buffers. The work
// then runs in two joined stages: prime row-filters the source rows around every strip edge, and
// sharpen slides a window of seven filtered rows down the strip and blends. Since no pixel is
// written until every prime has finished, source and destination may be the same image.
constexpr ImageProcProfile kP = kImageProcProfile;

// Where the luma of a pixel lies in a row of plane 0.
enum class Layout : uint8_t { yuyv, yyuv, vyuy, vuyy, planar };

// Relies on run_sharpen having limited the format to 15..28: 15 and 16 give yuyv, 17 and 18 yyuv,
// 19 and 20 vyuy, 21 and 22 vuyy, and 23 upwards planar.
Layout layout_of(int32_t format) {
  if (format <= 16) return Layout::yuyv;
  if (format <= 18) return Layout::yyuv;
  if (format <= 20) return Layout::vyuy;
  if (format <= 22) return Layout::vuyy;
  return Layout::planar;
}

// Byte offset of pixel x's luma. For x = 3 the answers are 6 (yuyv), 5 (yyuv), 7 (vyuy), 7 (vuyy)
// and 3 (planar).
inline int64_t luma_byte(Layout l, int32_t x) {
  switch (l) {
    case Layout::yuyv:
      return 2 * int64_t(x);
    case Layout::yyuv:
      return 4 * int64_t(x / 2) + (x & 1);
    case Layout::vyuy:
      return 2 * int64_t(x) + 1;
    case Layout::vuyy:
      return 4 * int64_t(x / 2) + 2 + (x & 1);
    case Layout::planar:
      break;
  }
  return x;
}

// The yyuv and vuyy layouts stay scalar even where the profile has vector blocks.
constexpr bool vector_family(Layout l) {
  return l == Layout::yuyv || l == Layout::vyuy || l == Layout::planar;
}

// Shared by all tasks and not changed once they start. It lives on run_sharpen's stack, as do the
// taps it points to, so both stages must be joined before that function returns.
struct SharpJob {
  Layout layout;
  PlaneRef dst;
  PlaneRef src;
  int32_t w;
  int32_t h;
  const int16_t* ka;  // centre taps
  const int16_t* kb;
  int32_t gain;
  int32_t row_blocks;  // vector row blocks of the interleaved filters
  int32_t blend_end;   // pixels [0, blend_end) take the vector blend
};

// One worker's strip and buffers. In each ring, slots 0..5 start as rows top-3..top+2, slot 6 is
// spare, and slots 7..9 keep rows bottom..bottom+2.
struct SharpTask {
  const SharpJob* job;
  uint16_t* rows_a;  // 10 rows of w row values
  uint16_t* rows_b;
  uint8_t* luma;  // w bytes: one row's luma in pixel order
  int32_t top;
  int32_t bottom;
};

inline int32_t clampi(int32_t v, int32_t lo, int32_t hi) {
  return v < lo ? lo : v > hi ? hi : v;
}

// Row filter of source row y with both kernels.
void filter_row(const SharpTask& t, int32_t y, uint16_t* out_a, uint16_t* out_b) {
  const SharpJob& j = *t.job;
  // Rows above or below the image repeat the edge row.
  const uint8_t* row = j.src.row(clampi(y, 0, j.h - 1));
  if (j.layout == Layout::planar) {
    ImageProc_gaussRow7_uint8(out_a, row, j.w, j.ka);
    ImageProc_gaussRow7_uint8(out_b, row, j.w, j.kb);
    return;
  }
  // The luma buffer is borrowed here and again for sharpen's output row; the two uses do not
  // overlap, because filtering ends before blending starts.
  for (int32_t x = 0; x < j.w; ++x) t.luma[x] = row[luma_byte(j.layout, x)];
  gauss_row7_blocks(out_a, t.luma, j.w, j.ka, j.row_blocks);
  gauss_row7_blocks(out_b, t.luma, j.w, j.kb, j.row_blocks);
}

// Captures the rows that neighbouring strips will overwrite when working in place. With h = 16 and
// two workers, strip 1 (rows 8..15) stores rows 5..10 in slots 0..5 and row 15 three times in
// slots 7..9.
int32_t prime(void* data) {
  const SharpTask& t = *static_cast<const SharpTask*>(data);
  const int32_t w = t.job->w;
  for (int32_t i = 0; i < 6; ++i)
    filter_row(t, t.top - 3 + i, t.rows_a + int64_t(i) * w, t.rows_b + int64_t(i) * w);
  for (int32_t i = 0; i < 3; ++i)
    filter_row(t, t.bottom + i, t.rows_a + int64_t(7 + i) * w, t.rows_b + int64_t(7 + i) * w);
  return VNR_OK;
}

// Uses taps k[0..3] for both sides, so the kernel must be symmetric. The centre product truncates
// and each pair rounds by itself, so the last bit can differ from scalar_blur.
inline int16x8_t vector_blur(const uint16_t* const* r, const int16_t* k, int32_t x) {
  int16x8_t b = vqdmulhq_s16(vreinterpretq_s16_u16(vld1q_u16(r[3] + x)), vdupq_n_s16(k[0]));
  for (int32_t t = 1; t <= 3; ++t) {
    const int16x8_t p = vaddq_s16(vreinterpretq_s16_u16(vld1q_u16(r[3 - t] + x)),
                                  vreinterpretq_s16_u16(vld1q_u16(r[3 + t] + x)));
    b = vaddq_s16(b, vqrdmulhq_s16(p, vdupq_n_s16(k[t])));
  }
  return b;
}

inline int32_t scalar_blur(const uint16_t* const* r, const int16_t* k, int32_t x) {
  // Half of 1 << 15: the whole sum is rounded once.
  int32_t s = 16384;
  for (int32_t t = -3; t <= 3; ++t) s += int32_t(k[t]) * int16_t(r[3 + t][x]);
  return s >> 15;
}

void blend_row(const SharpJob& j, const uint16_t* const* ra, const uint16_t* const* rb, uint8_t* out) {
  // Gain x 8, with the difference x 16 and the doubling high-half multiply, amounts to gain / 256.
  // For gain 256 and a difference of 32: 512 x 2048 x 2 / 65536 = 32.
  const int16x8_t g = vdupq_n_s16(int16_t(uint16_t(uint32_t(j.gain) * 8u)));
  for (int32_t x = 0; x < j.blend_end; x += 8) {
    const int16x8_t ba = vector_blur(ra, j.ka, x), bb = vector_blur(rb, j.kb, x);
    const int16x8_t d = vqshlq_s16(vsubq_s16(bb, ba), vdupq_n_s16(4));
    const int16x8_t s = vaddq_s16(ba, vqrdmulhq_s16(d, g));
    vst1_u8(out + x, vqrshrun_n_s16(s, 5));
  }
  for (int32_t x = j.blend_end; x < j.w; ++x) {
    const int64_t ba = scalar_blur(ra, j.ka, x), bb = scalar_blur(rb, j.kb, x);
    // Blurs carry five fraction bits. With ba = 3200, bb = 3520 and gain 512 the sum is 3840,
    // giving 120 after the shift.
    const int64_t v = (ba + ((int64_t(j.gain) * (bb - ba) + 128) >> 8) + 16) >> 5;
    out[x] = uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
  }
}

int32_t sharpen(void* data) {
  const SharpTask& t = *static_cast<const SharpTask*>(data);
  const SharpJob& j = *t.job;
  const int32_t w = j.w;
  uint16_t* wa[7];
  uint16_t* wb[7];
  for (int32_t i = 0; i < 6; ++i) {
    wa[i] = t.rows_a + int64_t(i) * w;
    wb[i] = t.rows_b + int64_t(i) * w;
  }
  uint16_t* free_a = t.rows_a + int64_t(6) * w;
  uint16_t* free_b = t.rows_b + int64_t(6) * w;
  for (int32_t y = t.top; y < t.bottom; ++y) {
    // Row y + 3 is the one new row the window needs. Past the strip's end it must come from the
    // primed slots, since the next strip may already have overwritten it.
    const int32_t q = y + 3;
    if (q >= t.bottom) {
      wa[6] = t.rows_a + int64_t(7 + q - t.bottom) * w;
      wb[6] = t.rows_b + int64_t(7 + q - t.bottom) * w;
    } else {
      filter_row(t, q, free_a, free_b);
      wa[6] = free_a;
      wb[6] = free_b;
    }
    uint8_t* drow = j.dst.row(y);
    if (j.layout == Layout::planar) {
      blend_row(j, wa, wb, drow);
    } else {
      blend_row(j, wa, wb, t.luma);
      // Only luma bytes are stored, so the destination's chroma bytes keep their values.
      for (int32_t x = 0; x < w; ++x) drow[luma_byte(j.layout, x)] = t.luma[x];
    }
    // The oldest row's buffer takes the next filtered row.
    free_a = wa[0];
    free_b = wb[0];
    for (int32_t i = 0; i < 6; ++i) {
      wa[i] = wa[i + 1];
      wb[i] = wb[i + 1];
    }
  }
  return VNR_OK;
}

// Row bytes of plane 0 and its pitch as the instance addresses it.
int64_t row_bytes(Layout l, int32_t w) {
  return l == Layout::planar ? w : 2 * int64_t(w);
}

// A packed row too long for 32 bits yields 0, which luma_plane_holds rejects.
int32_t luma_pitch(const Image* im, Layout l) {
  if constexpr (VNR_IMAGE_HAS_PITCHES) return image_pitch(im, 0);
  const int64_t p = row_bytes(l, im->width);
  return p > INT32_MAX ? 0 : int32_t(p);
}

bool luma_plane_holds(const Image* im, Layout l) {
  if (im->width == 0 || im->height == 0) return true;
  if (im->dat0 == nullptr) return false;
  const int32_t p = luma_pitch(im, l);
  return p > 0 && (im->height == 1 || p >= row_bytes(l, im->width));
}

ErrorCode run_sharpen(ImageProc* proc, Image* dst, Image* src, double sigma1, double sigma2, double strength,
                      bool plane_only) {
  if (proc == nullptr || dst == nullptr || src == nullptr) return VNR_ERROR_PARAM;
  const int32_t f = src->format;
  if (f < IMAGE_FORMAT_YUV422_YUYV || f > IMAGE_FORMAT_YUV422_YUYV + 13 || (plane_only && f < 23))
    return VNR_ERROR_UNSUPPORTED;
  const Layout layout = plane_only ? Layout::planar : layout_of(f);
  if (dst->width != src->width || dst->height != src->height || dst->format != f || src->width < 0 ||
      src->height < 0)
    return VNR_ERROR_PARAM;
  // At width 3, vuyy would put the last luma at byte 6 of a 6-byte row.
  if (layout != Layout::planar && (src->width & 1) != 0) return VNR_ERROR_PARAM;
  if (!luma_plane_holds(src, layout) || !luma_plane_holds(dst, layout)) return VNR_ERROR_PARAM;
  const int32_t w = src->width, h = src->height;
  if (w == 0 || h == 0) return VNR_OK;

  int16_t ka[7], kb[7];
  int32_t n = 7;
  ImageProc_makeGaussianKernel(ka, &n, sigma1);
  ImageProc_makeGaussianKernel(kb, &n, sigma2);

  SharpJob job{layout,
               PlaneRef{dst->dat0, luma_pitch(dst, layout), w, h},
               PlaneRef{src->dat0, luma_pitch(src, layout), w, h},
               w,
               h,
               ka + 3,
               kb + 3,
               adasharp_gain(strength),
               0,
               0};
  const bool listed = kP.adasharp_vector == AdaSharpVector::listed_columns;
  if (kP.adasharp_vector != AdaSharpVector::none && vector_family(layout)) {
    if (layout == Layout::planar) {
      job.blend_end = w & ~7;
    } else if (listed) {
      // For w = 40 this gives 4 row blocks and 24 blended pixels; the other form gives 3 and 40.
      job.row_blocks = w > 12 ? (w - 13) / 8 + 1 : 0;
      job.blend_end = 8 * (((w & ~7) + 15) / 16);
    } else {
      job.row_blocks = w > 16 ? (w - 9) / 8 : 0;
      job.blend_end = w & ~7;
    }
  }

  const int32_t workers = imageproc_workers(proc);
  const int64_t slice = 20 * int64_t(w) + (w + 1) / 2 * 2;  // two rings and a luma row (uint16 units)
  uint16_t* block = static_cast<uint16_t*>(imageproc_alloc(proc, int64_t(workers) * slice * 2));
  if (block == nullptr) return VNR_ERROR_MALLOC;
  SharpTask* tasks =
      static_cast<SharpTask*>(imageproc_alloc(proc, int64_t(workers) * int64_t(sizeof(SharpTask))));
  if (tasks == nullptr) {
    imageproc_free(proc, block);
    return VNR_ERROR_MALLOC;
  }
  for (int32_t k = 0; k < workers; ++k) {
    uint16_t* s = block + k * slice;
    tasks[k] = SharpTask{&job,
                         s,
                         s + 10 * int64_t(w),
                         reinterpret_cast<uint8_t*>(s + 20 * int64_t(w)),
                         worker_strip_start(k, h, workers),
                         worker_strip_start(k + 1, h, workers)};
  }
  ErrorCode status = VNR_OK;
  // The join between stages is essential: a strip sharpened early could overwrite rows a neighbour
  // has yet to prime.
  const ParallelExecutorTaskFunction stages[2] = {prime, sharpen};
  for (ParallelExecutorTaskFunction fn : stages) {
    StripRun run(proc);
    for (int32_t k = 0; k < workers; ++k) run.fork(fn, &tasks[k], int32_t(sizeof(SharpTask)));
    status |= run.join();
  }
  imageproc_free(proc, tasks);
  imageproc_free(proc, block);
  return status;
}

}  // namespace

int32_t adasharp_gain(double strength) {
  const double g = strength * 256.0;
  // NaN and out-of-range values are handled first because converting them to int32_t is undefined.
  if (!(g == g)) return 0;
  if (g >= 2147483647.0) return INT32_MAX;
  if (g <= -2147483648.0) return INT32_MIN;
  return int32_t(g);
}

ErrorCode ImageProc_filterAdaSharp7x7_uint8(ImageProc* proc, Image* dst, Image* src, double sigma1,
                                            double sigma2, double strength) {
  return run_sharpen(proc, dst, src, sigma1, sigma2, strength, false);
}

// For formats 23..28 this matches the other entry point, which also treats them as planar.
ErrorCode ImageProc_filterAdaSharp7x7_uint8Ycyc(ImageProc* proc, Image* dst, Image* src, double sigma1,
                                                double sigma2, double strength) {
  return run_sharpen(proc, dst, src, sigma1, sigma2, strength, true);
}

}  // namespace vnr::VNR_INSTANCE

#endif  // VNR_HAS_IMAGEPROC
