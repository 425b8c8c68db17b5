// Weight tables, append, blend-append and output of the super-resolution renderer.
#include "engines/superres/super_resolution_renderer.h"

#include <cstring>

#include "runtime/neon.h"
#include "runtime/rawdouble.h"

namespace vnr::VNR_INSTANCE {

namespace {

// Merges 8-bit frames into one picture: luma is summed in 16-bit rows laid over an 8-bit
// accumulator image, while chroma is kept as a running weighted average. An append at weight 256
// must come first, since it overwrites the sums; further appends and mask-blended appends add to
// them. The output step divides luma by the frame count, sharpening it if asked, and copies the
// chroma. Rows are processed in bands, on the executor when there is one and otherwise on the
// calling thread. The interpolation weight table is separate state, allocated by init before
// either weight builder can fill it.
inline int32_t clampi(int32_t v, int32_t lo, int32_t hi) {
  return v < lo ? lo : v > hi ? hi : v;
}
inline int16_t sat16(int32_t v) {
  return int16_t(clampi(v, -32768, 32767));
}
// Keeps the low 16 bits, as a vector lane addition does, so that the scalar path follows the
// vector one.
inline int16_t wrap16(int32_t v) {
  return int16_t(uint16_t(uint32_t(v)));
}
// Rounding multiply-high of two Q15 values, saturated to 16 bits.
inline int16_t rm(int32_t p, int32_t q) {
  // For 16-bit operands the product fits 32 bits, and only -32768 times -32768 goes past the
  // range: it gives 32768, which is held at 32767.
  return sat16((p * q + 16384) >> 15);
}

inline uint16_t* acc_row(const Image* acc, int32_t y) {
  // One row of 16-bit sums takes the space of two 8-bit rows, hence the doubled row index.
  return reinterpret_cast<uint16_t*>(acc->dat0 + size_t(2 * y) * acc->pitch0);
}

// The working floats of the block (4 per phase) become the Q14 weights.
void finish_table(SuperResolutionRenderer* r, float scale) {
  // The 4096 x 4 floats fill the first 65536 bytes, and the 16-bit weights follow them, so neither
  // overwrites the other.
  int16_t* q = reinterpret_cast<int16_t*>(r->table + 65536);
  const float* f = reinterpret_cast<const float*>(r->table);
  for (int32_t p = 0; p < 4096; ++p) {
    int32_t w[4];
    for (int k = 0; k < 4; ++k) w[k] = int32_t(f[4 * p + k] * scale);
    // The residue goes to the tap nearest the position, so every phase sums to 16384 exactly.
    const int fix = p < 2048 ? 1 : 2;
    int32_t others = 0;
    for (int k = 0; k < 4; ++k)
      if (k != fix) others += w[k];
    // Truncation makes the other three taps slightly too small in magnitude; computing this tap as
    // the remainder keeps flat areas at their exact level.
    w[fix] = 16384 - others;
    for (int k = 0; k < 4; ++k) q[4 * p + k] = int16_t(w[k]);
  }
}

// The bands of append and blend-append: rows split at the quarters of the height; a band that cannot be
// queued runs on the calling thread.
ErrorCode run_quarters(SuperResolutionRenderer* r, ParallelExecutorTaskFunction fn,
                       SuperResolutionRendererBand band, int32_t h) {
  ErrorCode s = VNR_OK;
  // A height of 10 is cut at 0, 2, 5, 7 and 10. Odd cuts do no harm to chroma, because a chroma
  // row is handled by the band owning its even luma row; heights below 4 give some empty bands.
  const int32_t cuts[5] = {0, h / 4, h / 2, int32_t(int64_t(3) * h / 4), h};
  for (int i = 0; i < 4; ++i) {
    band.first = cuts[i];
    band.end = cuts[i + 1];
    if (r->executor == nullptr) {
      s |= ErrorCode(fn(&band));
      continue;
    }
    const ErrorCode f = ParallelExecutor_fork(r->executor, fn, &band, int32_t(sizeof band));
    if (f != VNR_OK) {
      // The fork's error is still returned, although the band is completed here and the sums are
      // whole.
      s |= f;
      s |= ErrorCode(fn(&band));
    }
  }
  // Waits for the queued bands, so the images are finished with when the caller gets control back.
  if (r->executor != nullptr) s |= ParallelExecutor_join(r->executor);
  return s;
}

}  // namespace

ErrorCode construct_SuperResolutionRenderer(SuperResolutionRenderer* r, Environment* env) {
  std::memset(r, 0, sizeof *r);
  r->env = env;
  r->lumaType = -1;
  r->chromaType = -1;
  return VNR_OK;
}

ErrorCode destruct_SuperResolutionRenderer(SuperResolutionRenderer* r) {
  if (r->table != nullptr) env_release(r->env, r->table);
  // Cleared so that a second destruct releases nothing and a later init allocates afresh.
  r->table = nullptr;
  return VNR_OK;
}

ErrorCode SuperResolutionRenderer_init(SuperResolutionRenderer* r) {
  r->lumaType = 1;
  r->chromaType = 1;
  // A table already held is reused, so init can be repeated without a second allocation.
  if (r->table == nullptr) r->table = static_cast<uint8_t*>(env_alloc(r->env, kRendererTableBytes));
  if (r->table == nullptr) return VNR_ERROR_MALLOC;
  return SuperResolutionRenderer_setBicubicParam(r, 0.0f, 0.75f);
}

ErrorCode SuperResolutionRenderer_setInterpolationType(SuperResolutionRenderer* r, int32_t luma,
                                                       int32_t chroma) {
  r->lumaType = luma;
  r->chromaType = chroma;
  return VNR_OK;
}

ErrorCode SuperResolutionRenderer_setBicubicParam(SuperResolutionRenderer* r, float b, float c) {
  if (r->table == nullptr) return VNR_ERROR_MALLOC;
  // Rows are powers of t and columns are taps; the cubic weights are (A + b B + c C) / 6.
  static constexpr float kA[4][4] = {{0, 6, 0, 0}, {0, 0, 0, 0}, {0, -18, 18, 0}, {0, 12, -12, 0}};
  static constexpr float kB[4][4] = {{1, -2, 1, 0}, {-3, 0, 3, 0}, {3, 12, -15, 0}, {-1, -9, 9, 1}};
  static constexpr float kC[4][4] = {{0, 0, 0, 0}, {-6, 0, 6, 0}, {12, 6, -12, -6}, {-6, -6, 6, 6}};
  float coef[4][4];
  for (int pw = 0; pw < 4; ++pw)
    for (int k = 0; k < 4; ++k) {
      float v = kA[pw][k] + b * kB[pw][k];
      v = v + c * kC[pw][k];
      // This factor of 4 pairs with the 4096 passed to finish_table; together they make Q14. With
      // b = 0 and c = 0.75, phase 2048 (t = 0.5) yields -1536, 9728, 9728, -1536, which sum to
      // 16384.
      v = v * 4.0f;
      coef[pw][k] = v / 6.0f;
    }
  float* values = reinterpret_cast<float*>(r->table);
  for (int32_t p = 0; p < 4096; ++p) {
    const float t = float(p) * (1.0f / 4096.0f);
    for (int k = 0; k < 4; ++k) {
      float v = 0.0f, tp = 1.0f;
      for (int pw = 0; pw < 4; ++pw) {
        v = v + coef[pw][k] * tp;
        tp = tp * t;
      }
      values[4 * p + k] = v;
    }
  }
  finish_table(r, 4096.0f);
  return VNR_OK;
}

ErrorCode SuperResolutionRenderer_setLanczosParam(SuperResolutionRenderer* r) {
  if (r->table == nullptr) return VNR_ERROR_MALLOC;
  constexpr double kPi = 3.141592653589793;
  float* values = reinterpret_cast<float*>(r->table);
  for (int32_t p = 0; p < 4096; ++p) {
    const double t = double(p) * (1.0 / 4096.0);
    float w[4];
    for (int k = 0; k < 4; ++k) {
      // Tap k sits at position k - 1, so the sample point t lies between taps 1 and 2. A distance
      // of 0 needs its own case because the formula would be 0 / 0.
      const double d = double(k - 1) - t;
      w[k] = d == 0.0
                 ? 1.0f
                 : float(2.0 * RawDouble_sin(kPi * d) * RawDouble_sin(kPi * d / 2.0) / (kPi * kPi * d * d));
    }
    float sum = 0.0f;
    for (int k = 0; k < 4; ++k) sum = sum + w[k];
    // The four windowed-sinc samples do not add up to exactly 1, so they are normalised before
    // conversion; being unscaled, they need the full factor 16384.
    const float inv = 1.0f / sum;
    for (int k = 0; k < 4; ++k) values[4 * p + k] = w[k] * inv;
  }
  finish_table(r, 16384.0f);
  return VNR_OK;
}

ErrorCode SuperResolutionRenderer_setMotionVector(SuperResolutionRenderer* r, const Mvec8Real* motion,
                                                  int32_t) {
  // The vector is copied, so the caller's may change afterwards; the last parameter is ignored.
  std::memcpy(&r->motion, motion, sizeof r->motion);
  return VNR_OK;
}

int32_t SuperResolutionRenderer_append_worker1(void* task) {
  const SuperResolutionRendererBand* t = static_cast<const SuperResolutionRendererBand*>(task);
  const Image* f = t->frame;
  const int32_t w = f->width, wt = t->weight;
  for (int32_t y = t->first; y < t->end; ++y) {
    uint16_t* a = acc_row(t->accumulator, y);
    const uint8_t* fy = f->dat0 + size_t(y) * f->pitch0;
    // 256 is a weight of one in Q8: luma is stored instead of added, which starts a new sum
    // whatever the accumulator held. At other weights luma is added in full, and the weight acts
    // on chroma alone.
    if (wt == 256) {
      for (int32_t x = 0; x < w; ++x) a[x] = fy[x];
    } else {
      for (int32_t x = 0; x < w; ++x) a[x] = uint16_t(a[x] + fy[x]);
    }
    if ((y & 1) == 0) {
      uint8_t* c = t->accumulator->dat1 + size_t(y / 2) * t->accumulator->pitch1;
      const uint8_t* g = f->dat1 + size_t(y / 2) * f->pitch1;
      // A rounded Q8 average: at weight 128, an old 100 and a new 110 give 27008 >> 8 = 105. At
      // 256 the new value replaces the old one.
      for (int32_t x = 0; x < (w & ~1); ++x) c[x] = uint8_t((c[x] * (256 - wt) + g[x] * wt + 128) >> 8);
    }
  }
  return VNR_OK;
}

int32_t SuperResolutionRenderer_blendappend_worker1(void* task) {
  const SuperResolutionRendererBand* t = static_cast<const SuperResolutionRendererBand*>(task);
  const Image* f = t->frame;
  const Image* rf = t->reference;
  const int32_t w = rf->width, wt = t->weight;
  for (int32_t y = t->first; y < t->end; ++y) {
    uint16_t* a = acc_row(t->accumulator, y);
    const uint8_t* fy = f->dat0 + size_t(y) * f->pitch0;
    const uint8_t* ry = rf->dat0 + size_t(y) * rf->pitch0;
    const uint8_t* my = t->mask->dat0 + size_t(y) * t->mask->pitch0;
    for (int32_t x = 0; x < w; ++x) {
      // The mask is in 128ths: 0 takes the frame and 128 the reference. With mask 32, reference
      // 200 and frame 100, the sum gains (6400 + 9600 + 64) >> 7 = 125.
      const int32_t m = my[x], mp = m < 128 ? 128 - m : 0;
      a[x] = uint16_t(a[x] + ((ry[x] * m + fy[x] * mp + 64) >> 7));
    }
    if ((y & 1) == 0) {
      uint8_t* c = t->accumulator->dat1 + size_t(y / 2) * t->accumulator->pitch1;
      const uint8_t* fc = f->dat1 + size_t(y / 2) * f->pitch1;
      const uint8_t* rc = rf->dat1 + size_t(y / 2) * rf->pitch1;
      for (int32_t x = 0; x < (w & ~1); ++x) {
        const int32_t m = my[x], mp = m < 128 ? 128 - m : 0;
        const int32_t v = (rc[x] * m + fc[x] * mp + 64) >> 7;
        const int32_t o = (c[x] * (256 - wt) + v * wt + 128) >> 8;
        // The cap matters for mask values above 128, where the reference alone is weighted by more
        // than one.
        c[x] = uint8_t(o > 255 ? 255 : o);
      }
    }
  }
  return VNR_OK;
}

ErrorCode SuperResolutionRenderer_append(SuperResolutionRenderer* r, Image* accumulator, const Image* frame,
                                         int32_t weight) {
  SuperResolutionRendererBand band{r, accumulator, nullptr, frame, nullptr, weight, 0, 0, 0, nullptr};
  return run_quarters(r, SuperResolutionRenderer_append_worker1, band, frame->height);
}

ErrorCode SuperResolutionRenderer_blendappend(SuperResolutionRenderer* r, Image* accumulator,
                                              const Image* reference, const Image* frame, const Image* mask,
                                              int32_t weight) {
  SuperResolutionRendererBand band{r, accumulator, reference, frame, mask, weight, 0, 0, 0, nullptr};
  return run_quarters(r, SuperResolutionRenderer_blendappend_worker1, band, reference->height);
}

namespace {

// In the output bands the frame member carries the output image, hence the const_cast. Chroma is
// already an average, so it is copied undivided, once per pair of luma rows.
void copy_chroma_row(const SuperResolutionRendererBand* t, int32_t y) {
  if ((y & 1) != 0) return;
  Image* out = const_cast<Image*>(t->frame);
  std::memcpy(out->dat1 + size_t(y / 2) * out->pitch1,
              t->accumulator->dat1 + size_t(y / 2) * t->accumulator->pitch1, size_t(out->width & ~1));
}

// The Q15 reciprocal of the count, which must be at least 1. A count of 1 gives 32768, too big for
// a 16-bit lane, so 32767 stands in; a sum of 255 still rounds to 255.
inline int32_t multiplier(int32_t count) {
  const int32_t m = 32768 / count;
  return m > 32767 ? 32767 : m;
}

}  // namespace

namespace detail {

int32_t output_rows(const SuperResolutionRendererBand* t, bool sharpen, bool vec) {
  Image* out = const_cast<Image*>(t->frame);
  const int32_t w = out->width, h = out->height, m = multiplier(t->count);
  if (!sharpen) {
    for (int32_t y = t->first; y < t->end; ++y) {
      const int16_t* a = reinterpret_cast<const int16_t*>(acc_row(t->accumulator, y));
      uint8_t* o = out->dat0 + size_t(y) * out->pitch0;
      int32_t x = 0;
      // (a m + 16384) >> 15 is the rounding doubling multiply-high; m is positive, so it never saturates.
      if (vec)
        for (; x < (w & ~7); x += 8)
          vst1_u8(o + x, vqmovun_s16(vqrdmulhq_n_s16(vld1q_s16(a + x), int16_t(m))));
      for (; x < (w & ~7); ++x) o[x] = uint8_t(clampi((a[x] * m + 16384) >> 15, 0, 255));
      // The last columns, fewer than eight, truncate instead of rounding: with three frames m is
      // 10922, and a sum of 300 gives 99 here but 100 in the groups above.
      for (; x < w; ++x) o[x] = uint8_t((a[x] * m) >> 15);
      copy_chroma_row(t, y);
    }
    return VNR_OK;
  }
  // Scales the sums up for precision while keeping them below 32768: 7 x 255 x 16 = 28560, 15 x
  // 255 x 8 = 30600 and 31 x 255 x 4 = 31620.
  const int32_t s = t->count <= 7 ? 4 : t->count <= 15 ? 3 : t->count <= 31 ? 2 : 1;
  // The taps sum to 32768, one in Q15, so apart from rounding a flat area passes through the blur
  // unchanged.
  static constexpr int32_t k[5] = {1785, 8002, 13194, 8002, 1785};
  const int32_t g = clampi(t->weight, -32768, 32767);
  // Row numbers are clamped, so the blur repeats the first and last rows. Columns are not clamped,
  // which is why the sharpened range keeps clear of both sides.
  auto row = [&](int32_t r) {
    return reinterpret_cast<const int16_t*>(acc_row(t->accumulator, clampi(r, 0, h - 1)));
  };
  auto A = [&](int32_t r, int32_t x) { return int32_t(sat16(row(r)[x] * (1 << s))); };
  auto hblur = [&](int32_t r, int32_t x) {
    int32_t v = 0;
    for (int i = 0; i < 5; ++i) v = wrap16(v + rm(k[i], A(r, x - 2 + i)));
    return v;
  };
  // Eight lanes: rm is the saturating rounding doubling multiply-high, A the saturating shift left, the
  // sums and the difference wrap, and the rounding shift by s is exact before the saturating narrowing.
  const int16x8_t shift = vdupq_n_s16(int16_t(s)), unshift = vdupq_n_s16(int16_t(-s));
  auto A8 = [&](int32_t r, int32_t x) { return vqshlq_s16(vld1q_s16(row(r) + x), shift); };
  auto hblur8 = [&](int32_t r, int32_t x) {
    int16x8_t v = vdupq_n_s16(0);
    for (int i = 0; i < 5; ++i) v = vaddq_s16(v, vqrdmulhq_n_s16(A8(r, x - 2 + i), int16_t(k[i])));
    return v;
  };
  // Whole groups of eight start at column 2 and leave room for the two columns read on the right.
  // A width of 1920 gives 1914; widths up to 12 give 2, meaning no sharpened columns.
  const int32_t sharpEnd = w >= 5 ? 2 + 8 * ((w - 5) / 8) : 2;
  // The vector form blurs each row once into a ring of five blurred rows in the band's work area (W
  // 16-bit values per row; blurred column x at index x - 2), from two rows above the band's first row.
  int16_t* const ring = vec ? t->work : nullptr;
  const int32_t groups = (sharpEnd - 2) / 8;
  // Five consecutive rows fall into five different slots; the added 2 keeps the index from going
  // negative for the two rows above the band.
  auto slot = [&](int32_t r) { return ring + size_t((r - t->first + 2) % 5) * size_t(w); };
  auto blur_into = [&](int32_t r) {
    int16_t* b = slot(r);
    for (int32_t i = 0; i < groups; ++i) vst1q_s16(b + 8 * i, hblur8(r, 2 + 8 * i));
  };
  // Fills four of the five slots; the fifth row is blurred at the start of each pass of the main
  // loop.
  if (ring != nullptr && groups > 0 && t->first < t->end)
    for (int32_t r = t->first - 2; r < t->first + 2; ++r) blur_into(r);
  for (int32_t y = t->first; y < t->end; ++y) {
    const int16_t* a = reinterpret_cast<const int16_t*>(acc_row(t->accumulator, y));
    uint8_t* o = out->dat0 + size_t(y) * out->pitch0;
    // The blurred rows y - 2 .. y + 2 of this row's groups.
    const int16_t* blurred[5] = {};
    if (ring != nullptr && groups > 0) {
      // Row y + 2 takes the slot of row y - 3, which no later row needs.
      blur_into(y + 2);
      for (int j = 0; j < 5; ++j) blurred[j] = slot(y - 2 + j);
    }
    for (int32_t x = 0; x < w; ++x) {
      if (x < 2 || x >= sharpEnd) {
        o[x] = uint8_t((a[x] * m) >> 15);
        continue;
      }
      if (ring != nullptr) {
        int16x8_t v = vdupq_n_s16(0);
        for (int j = 0; j < 5; ++j)
          v = vaddq_s16(v, vqrdmulhq_n_s16(vld1q_s16(blurred[j] + (x - 2)), int16_t(k[j])));
        const int16x8_t av = A8(y, x);
        // The detail is multiplied by 8 and then by g in Q15, so a sharpness of 4096 adds the
        // difference from the blur exactly once.
        const int16x8_t d = vshlq_n_s16(vsubq_s16(av, v), 3);
        const int16x8_t u = vaddq_s16(av, vqrdmulhq_n_s16(d, int16_t(g)));
        const int16x8_t q = vqrdmulhq_n_s16(u, int16_t(m));
        vst1_u8(o + x, vqmovun_s16(vrshlq_s16(q, unshift)));
        // With the loop's own increment this moves on by the eight columns just written.
        x += 7;
        continue;
      }
      int32_t v = 0;
      // Scalar form of the same steps, which recomputes the five row blurs for each pixel because
      // there is no ring.
      for (int j = 0; j < 5; ++j) v = wrap16(v + rm(k[j], hblur(y - 2 + j, x)));
      const int32_t av = A(y, x);
      const int32_t d = wrap16((av - v) * 8);
      const int32_t e = rm(d, g);
      const int32_t u = wrap16(av + e);
      const int32_t q = rm(u, m);
      o[x] = uint8_t(clampi((q + (1 << (s - 1))) >> s, 0, 255));
    }
    copy_chroma_row(t, y);
  }
  return VNR_OK;
}

}  // namespace detail

int32_t SuperResolutionRenderer_output_worker1(void* task) {
  return detail::output_rows(static_cast<const SuperResolutionRendererBand*>(task), false, true);
}

int32_t SuperResolutionRenderer_output_worker2(void* task) {
  return detail::output_rows(static_cast<const SuperResolutionRendererBand*>(task), true, true);
}

namespace {

ErrorCode output_bands(SuperResolutionRenderer* r, Image* output, const Image* accumulator, int32_t sharpness,
                       bool sharpen) {
  const int32_t count = r->frameCount;
  // The reciprocal divides by this count, so zero must be refused before a band starts.
  if (count < 1) return VNR_ERROR_GENERIC;
  int32_t n = r->executor != nullptr ? r->executor->threadsStarted : 1;
  if (n < 1) n = 1;
  const int32_t w = output->width, h = output->height;
  // 22 bytes per column are eleven rows of 16-bit values for each band, of which the blur ring
  // uses the first five.
  int16_t* work = static_cast<int16_t*>(env_alloc(r->env, int32_t(int64_t(22) * w * n)));
  if (work == nullptr) return VNR_ERROR_MALLOC;
  // A sharpness of 0 would add no detail, so the plain division is used instead.
  ParallelExecutorTaskFunction fn = sharpen && sharpness != 0 ? SuperResolutionRenderer_output_worker2
                                                              : SuperResolutionRenderer_output_worker1;
  SuperResolutionRendererBand band{
      r, const_cast<Image*>(accumulator), nullptr, output, nullptr, sharpness, count, 0, h, work};
  ErrorCode s = VNR_OK;
  if (n == 1) {
    fn(&band);
  } else {
    for (int32_t i = 0; i < n; ++i) {
      // Neighbouring bands share their cut, so no row is lost or done twice: 1001 rows on two
      // threads split into 0..500 and 500..1001.
      band.first = int32_t(int64_t(i) * h / n);
      band.end = int32_t(int64_t(i + 1) * h / n);
      // Each band gets its own slice, since bands running at the same time would otherwise
      // overwrite each other's blurred rows.
      band.work = work + size_t(11) * w * i;
      const ErrorCode f = ParallelExecutor_fork(r->executor, fn, &band, int32_t(sizeof band));
      if (f != VNR_OK) {
        s |= f;
        fn(&band);
      }
    }
    s |= ParallelExecutor_join(r->executor);
  }
  // Released only after the join, because the bands write to it while they run.
  env_release(r->env, work);
  return s;
}

}  // namespace

ErrorCode SuperResolutionRenderer_output(SuperResolutionRenderer* r, Image* output, const Image* accumulator,
                                         int32_t sharpness) {
  return output_bands(r, output, accumulator, sharpness, true);
}

ErrorCode SuperResolutionRenderer_outputTBL(SuperResolutionRenderer* r, Image* output,
                                            const Image* accumulator, int32_t sharpness) {
  // Passing false selects the plain division, so the sharpness argument has no effect here.
  return output_bands(r, output, accumulator, sharpness, false);
}

}  // namespace vnr::VNR_INSTANCE
