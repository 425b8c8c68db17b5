// Contrast and tone enhancement of the merged photo: a luma tone table (a plain gain or a percentile-
// clipped power curve measured on the image's own luma histogram), saturation tables for the chroma, and
// the chroma scaled by the ratio by which its anchor luma was brightened, in two strips on the ImageProc
// object's executor. Also the two detail-filter kernels of the 4:2:2 semi-planar and planar layouts.
#include "engines/imagestab/core/imagestab3_enhance.h"

#include "image/image_shrink_dispatcher.h"
#include "image/image_yuv422_interleaved.h"
#include "engines/imagestab/profile.h"
#include "runtime/memory.h"
#include "runtime/neon.h"
#include "runtime/rawdouble.h"

namespace vnr::VNR_INSTANCE {
namespace {

// Applies tone and saturation tables to YUV images. ImageProc_enhanceImage_process picks a kernel
// by format, builds the tables and starts the worker twice; each worker run hands one strip of
// rows to the kernel. Both strips read the same tables, which must live until the join. The two
// ImageStab3Accum functions stand apart from this path: they share accum_enhance, whose mode
// selects one step (tone mapping, copying or detail filtering), so a caller combines steps by
// calling with different modes.
bool interleaved(int32_t f) {
  return f >= IMAGE_FORMAT_YUV422_YUYV && f <= IMAGE_FORMAT_YUV422_UVYY;
}

// A null result marks a layout without a kernel, which ImageProc_enhanceImage_process reports as
// unsupported before it allocates anything.
EnhanceKernel kernel_of(int32_t f) {
  if (interleaved(f)) return enhaceImage_Yuv422I;
  if (f == IMAGE_FORMAT_YUV420_PLANAR) return enhaceImage_Yuv420P;
  if (f == IMAGE_FORMAT_YUV420_SEMIPLANAR || f == IMAGE_FORMAT_YVU420_SEMIPLANAR) return enhaceImage_Yuv420SP;
  return nullptr;
}

// The chroma sample c scaled by the anchor's tone ratio (Q28, formed in 64 bits so that ratios of 8 and
// more do not wrap) after its saturation table.
inline uint8_t scale_chroma(uint64_t r, const uint8_t* lut, uint8_t c) {
  // The table value is centred on 128 so that scaling changes saturation and not hue, and 1 << 27
  // rounds to nearest. A ratio of about 1.5 with a table value of 148 gives t = 20, v = 30 and the
  // result 158; the clamp keeps strong colours from wrapping round.
  const int64_t t = int64_t(lut[c]) - 128;
  int64_t v = (int64_t(r) * t + (int64_t(1) << 27)) >> 28;
  if (v < -128) v = -128;
  if (v > 127) v = 127;
  return uint8_t(v + 128);
}
// The reciprocal of the source luma times the mapped luma gives mapped / y in Q28. For y = 0 the
// reciprocal is 0, so the chroma of a black anchor becomes a neutral 128. The product can need 36
// bits, hence the widening before the multiplication.
inline uint64_t ratio(const uint32_t* recip, uint8_t y, uint8_t mapped) {
  return uint64_t(recip[y]) * mapped;
}

// A row copy that leaves a row alone when source and destination are one image.
inline void copy_row(uint8_t* d, const uint8_t* s, int32_t n) {
  if (d != s) custom_memcpy(d, s, uint32_t(n));
}

Environment* env_of(ImageProc* proc) {
  return proc->heap;
}

}  // namespace

// Builds a line through the fixed point (offset, offset), clamped to a byte. With offset 128 and
// slope 49152 (1.5), input 148 gives 128 + ((16384 + 20 * 49152) >> 15) = 158, and input 128 stays
// 128. The caller owns the table and gets null when the allocation fails.
uint8_t* ImageProc_enhanceImage_createLinearTable(Environment* env, int32_t offset, int32_t slopeQ15) {
  uint8_t* t = static_cast<uint8_t*>(env_alloc(env, 256));
  if (t == nullptr) return nullptr;
  for (int32_t i = 0; i < 256; ++i) {
    const int64_t v = offset + ((16384 - int64_t(offset) * slopeQ15 + int64_t(i) * slopeQ15) >> 15);
    t[i] = uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
  }
  return t;
}

// Walks the strip two luma rows at a time with the chroma row they share, so strip[1] has to be
// even. Mode 0 copies, mode 2 puts each plane through its own table, and other modes scale the
// chroma by the tone ratio of its anchor. Samples are read before their place is written, so dst
// and src may be the same image.
int32_t enhaceImage_Yuv420SP(Image* dst, const Image* src, const uint8_t* lutY, const uint8_t* lutU,
                             const uint8_t* lutV, const uint32_t* recip, const int32_t* strip, int32_t mode) {
  const int32_t F = dst->format;
  if (F != IMAGE_FORMAT_YUV420_SEMIPLANAR && F != IMAGE_FORMAT_YVU420_SEMIPLANAR)
    return int32_t(VNR_ERROR_UNSUPPORTED);
  const int32_t W = src->width, top = strip[1], bottom = strip[3];
  const int32_t pd0 = image_pitch(dst, 0), ps0 = image_pitch(src, 0);
  const int32_t pd1 = image_pitch(dst, 1), ps1 = image_pitch(src, 1);
  // Byte 0 of a chroma pair is U for "YUV420_SEMIPLANAR", V for "YVU420_SEMIPLANAR".
  const uint8_t* lut0 = F == IMAGE_FORMAT_YUV420_SEMIPLANAR ? lutU : lutV;
  const uint8_t* lut1 = F == IMAGE_FORMAT_YUV420_SEMIPLANAR ? lutV : lutU;
  for (int32_t y = top; y < bottom; y += 2) {
    // A last row without a partner gets its luma only. The chroma row is written just for full
    // pairs.
    const bool pair = y + 1 < bottom;
    uint8_t* d0 = dst->dat0 + int64_t(y) * pd0;
    const uint8_t* s0 = src->dat0 + int64_t(y) * ps0;
    uint8_t* dc = dst->dat1 + int64_t(y / 2) * pd1;
    const uint8_t* sc = src->dat1 + int64_t(y / 2) * ps1;
    if (mode == 0) {
      copy_row(d0, s0, W);
      if (pair) {
        copy_row(d0 + pd0, s0 + ps0, W);
        copy_row(dc, sc, W);
      }
      continue;
    }
    if (mode == 2) {
      for (int32_t r = 0; r < (pair ? 2 : 1); ++r)
        for (int32_t x = 0; x < W; ++x) d0[r * int64_t(pd0) + x] = lutY[s0[r * int64_t(ps0) + x]];
      if (pair)
        for (int32_t x = 0; x + 1 < W; x += 2) {
          dc[x] = lut0[sc[x]];
          dc[x + 1] = lut1[sc[x + 1]];
        }
      continue;
    }
    for (int32_t x = 0; x + 1 < W; x += 2) {
      // The anchor is the upper left luma sample of the 2x2 block; the other three are mapped but
      // have no say in the chroma scaling.
      const uint8_t a = s0[x], b = s0[x + 1];
      const uint8_t ma = lutY[a];
      d0[x] = ma;
      d0[x + 1] = lutY[b];
      if (pair) {
        const uint64_t r = ratio(recip, a, ma);
        const uint8_t c0 = sc[x], c1 = sc[x + 1];
        dc[x] = scale_chroma(r, lut0, c0);
        dc[x + 1] = scale_chroma(r, lut1, c1);
      }
    }
    // The pair loop stops before an odd last column, so its luma is mapped here.
    if (W & 1) d0[W - 1] = lutY[s0[W - 1]];
    if (pair)
      for (int32_t x = 0; x < W; ++x) d0[pd0 + x] = lutY[s0[ps0 + x]];
  }
  return 0;
}

// Follows the same modes and row pairing as the semi-planar kernel, with one chroma sample per
// plane at x / 2. It does not test the format itself and relies on its caller having matched dst
// to src.
int32_t enhaceImage_Yuv420P(Image* dst, const Image* src, const uint8_t* lutY, const uint8_t* lutU,
                            const uint8_t* lutV, const uint32_t* recip, const int32_t* strip, int32_t mode) {
  const int32_t W = src->width, top = strip[1], bottom = strip[3], CW = W / 2;
  const int32_t pd0 = image_pitch(dst, 0), ps0 = image_pitch(src, 0);
  const int32_t pd1 = image_pitch(dst, 1), ps1 = image_pitch(src, 1);
  const int32_t pd2 = image_pitch(dst, 2), ps2 = image_pitch(src, 2);
  for (int32_t y = top; y < bottom; y += 2) {
    const bool pair = y + 1 < bottom;
    uint8_t* d0 = dst->dat0 + int64_t(y) * pd0;
    const uint8_t* s0 = src->dat0 + int64_t(y) * ps0;
    uint8_t* du = dst->dat1 + int64_t(y / 2) * pd1;
    const uint8_t* su = src->dat1 + int64_t(y / 2) * ps1;
    uint8_t* dv = dst->dat2 + int64_t(y / 2) * pd2;
    const uint8_t* sv = src->dat2 + int64_t(y / 2) * ps2;
    if (mode == 0) {
      copy_row(d0, s0, W);
      if (pair) {
        copy_row(d0 + pd0, s0 + ps0, W);
        copy_row(du, su, CW);
        copy_row(dv, sv, CW);
      }
      continue;
    }
    if (mode == 2) {
      for (int32_t r = 0; r < (pair ? 2 : 1); ++r)
        for (int32_t x = 0; x < W; ++x) d0[r * int64_t(pd0) + x] = lutY[s0[r * int64_t(ps0) + x]];
      if (pair)
        for (int32_t x = 0; x < CW; ++x) {
          du[x] = lutU[su[x]];
          dv[x] = lutV[sv[x]];
        }
      continue;
    }
    for (int32_t x = 0; x + 1 < W; x += 2) {
      const uint8_t a = s0[x], b = s0[x + 1];
      const uint8_t ma = lutY[a];
      d0[x] = ma;
      d0[x + 1] = lutY[b];
      if (pair) {
        const uint64_t r = ratio(recip, a, ma);
        const uint8_t u = su[x / 2], v = sv[x / 2];
        du[x / 2] = scale_chroma(r, lutU, u);
        dv[x / 2] = scale_chroma(r, lutV, v);
      }
    }
    if (W & 1) d0[W - 1] = lutY[s0[W - 1]];
    if (pair)
      for (int32_t x = 0; x < W; ++x) d0[pd0 + x] = lutY[s0[ps0 + x]];
  }
  return 0;
}

// In 4:2:2 each row carries its own chroma, so rows are handled singly and a strip may start on
// any row. A group is four bytes holding two luma samples and one U and V, at offsets given by the
// format. Width is taken in whole pairs, so an odd last column is not written.
int32_t enhaceImage_Yuv422I(Image* dst, const Image* src, const uint8_t* lutY, const uint8_t* lutU,
                            const uint8_t* lutV, const uint32_t* recip, const int32_t* strip, int32_t mode) {
  const int32_t F = dst->format;
  if (!interleaved(F)) return int32_t(VNR_ERROR_UNSUPPORTED);
  int32_t iy0, iy1, iu, iv;
  ImageYuv422Interleaved_getYuvIndex(&iy0, &iy1, &iu, &iv, F);
  const int32_t groups = src->width / 2;
  const int32_t pd = image_pitch(dst, 0), ps = image_pitch(src, 0);
  for (int32_t y = strip[1]; y < strip[3]; ++y) {
    uint8_t* d = dst->dat0 + int64_t(y) * pd;
    const uint8_t* s = src->dat0 + int64_t(y) * ps;
    if (mode == 0) {
      copy_row(d, s, groups * 4);
      continue;
    }
    for (int32_t g = 0; g < groups; ++g) {
      uint8_t* o = d + 4 * int64_t(g);
      const uint8_t* i = s + 4 * int64_t(g);
      // All four bytes are loaded before any is stored, which keeps the group correct when dst and
      // src are the same image.
      const uint8_t a = i[iy0], b = i[iy1], u = i[iu], v = i[iv];
      const uint8_t ma = lutY[a];
      o[iy0] = ma;
      o[iy1] = lutY[b];
      if (mode == 2) {
        o[iu] = lutU[u];
        o[iv] = lutV[v];
      } else {
        const uint64_t r = ratio(recip, a, ma);
        o[iu] = scale_chroma(r, lutU, u);
        o[iv] = scale_chroma(r, lutV, v);
      }
    }
  }
  return 0;
}

int32_t ImageProc_enhanceImage_process_worker1(void* data) {
  const ImageProcEnhanceTask* t = static_cast<const ImageProcEnhanceTask*>(data);
  const int32_t* r = t->rect;
  // Rows [top, top + half) and [top + half, bottom), split on an even row so that a 4:2:0 strip starts on
  // a chroma row. The strips are disjoint in every mode, the copy included: each output row has one
  // writer, so the two tasks never store to the same bytes at once.
  const int32_t half = ((r[3] - r[1]) / 2) & ~1;
  // For rows 0 to 1083 half is 541 & ~1 = 540, giving strips of 540 and 543 rows. With three rows
  // or fewer half is 0, so task 0 gets an empty strip and task 1 does all the work.
  int32_t strip[4] = {r[0], r[1], r[2], r[1] + half};
  if (t->taskIndex == 1) {
    strip[1] = r[1] + half;
    strip[3] = r[3];
  }
  return t->kernel(t->dst, t->src, t->lutY, t->lutU, t->lutV, t->recip, strip, t->mode);
}

// Chooses the whole-number factor by which the image is shrunk for the histogram. A longer side of
// 1440 gives 1, 2000 gives 2 by the special case in the last line, and 4320 gives 3. The shrunk
// side therefore stays below 2160, which also bounds the sample count used in the percentile
// arithmetic.
int32_t enhance_shrink_factor(int32_t width, int32_t height) {
  const int32_t M = width > height ? width : height;
  int32_t k = M / 1440;
  if (k < 1) k = 1;
  return k == 1 && M > 1440 ? 2 : k;
}

// Builds all the tables, runs the kernel over two strips and frees everything before returning.
// dst must already have the format and size of src, as it is never resized here. Later exits go
// through release, so a new buffer has to be added there as well.
ErrorCode ImageProc_enhanceImage_process(ImageProc* proc, Image* dst, const Image* src,
                                         const ImageProcEnhanceParams* params) {
  if (proc == nullptr || dst == nullptr || src == nullptr || params == nullptr) return VNR_ERROR_PARAM;
  const EnhanceKernel kernel = kernel_of(src->format);
  if (kernel == nullptr) return VNR_ERROR_UNSUPPORTED;
  // A destination of another layout or size would be refused by the kernels with nothing written.
  if (dst->format != src->format || dst->width != src->width || dst->height != src->height)
    return VNR_ERROR_UNSUPPORTED;
  Environment* env = env_of(proc);
  const int32_t W = src->width, H = src->height;

  uint32_t* recip = static_cast<uint32_t*>(env_alloc(env, 256 * 4));
  uint8_t* lutU = nullptr;
  uint8_t* lutV = nullptr;
  uint8_t* lutY = nullptr;
  uint32_t* hist = nullptr;
  Image shrunk;
  // Set only after Image_init has succeeded, so release does not touch an image that was never
  // built.
  bool shrunkBuilt = false;
  ErrorCode st = VNR_OK;
  auto release = [&]() {
    env_release(env, lutY);
    env_release(env, lutV);
    env_release(env, lutU);
    env_release(env, recip);
    env_release(env, hist);
    if (shrunkBuilt) Image_init(&shrunk, 0, 0, nullptr, IMAGE_FORMAT_NONE);
  };
  if (recip == nullptr) return VNR_ERROR_MALLOC;
  // Entry n is 2^28 / n rounded to nearest, the half being added by the n in the numerator: n =
  // 100 gives 2684355. Entry 0 avoids a division by zero and makes the tone ratio of black 0.
  recip[0] = 0;
  for (uint32_t n = 1; n < 256; ++n) recip[n] = uint32_t(((uint64_t(1) << 29) + n) / (2 * n));
  lutU = ImageProc_enhanceImage_createLinearTable(env, 128, params->saturationUQ15);
  // The V table is tried only if the U table exists, so the one null test below covers both.
  lutV =
      lutU != nullptr ? ImageProc_enhanceImage_createLinearTable(env, 128, params->saturationVQ15) : nullptr;
  if (lutV == nullptr) {
    release();
    return VNR_ERROR_MALLOC;
  }
  // Without a gamma the tone table is a straight gain through 0, and neither the histogram nor the
  // clipping ratios are used.
  if (params->gamma < 1) {
    lutY = ImageProc_enhanceImage_createLinearTable(env, 0, params->gainQ15);
    if (lutY == nullptr) {
      release();
      return VNR_ERROR_MALLOC;
    }
  } else {
    int32_t L = 0, Hi = 255, R = 255;
    // Ratios of 0 and 100 clip nothing, so the measurement is skipped and the curve spans levels 0
    // to 255.
    if (!(params->shadowRatio == 0 && params->highlightRatio == 100)) {
      const int32_t f = enhance_shrink_factor(W, H);
      construct_Image(&shrunk, env);
      st = Image_init(&shrunk, W / f, H / f, nullptr, IMAGE_FORMAT_UINT8);
      if (st != VNR_OK) {
        release();
        return st;
      }
      shrunkBuilt = true;
      const Rect whole{0, 0, W, H};
      st = Image_toYUint8Shrink(&shrunk, src, &whole, f);
      if (st != VNR_OK) {
        release();
        return st;
      }
      hist = static_cast<uint32_t*>(env_alloc(env, 256 * 4));
      if (hist == nullptr) {
        release();
        return VNR_ERROR_MALLOC;
      }
      custom_memset(hist, 0, 256 * 4);
      const int32_t sw = shrunk.width, sh = shrunk.height, sp = image_pitch(&shrunk, 0);
      for (int32_t y = 0; y < sh; ++y)
        for (int32_t x = 0; x < sw; ++x) ++hist[shrunk.dat0[int64_t(y) * sp + x]];
      const int32_t n = sw * sh;
      // These are sample counts for the two percentiles, rounded to nearest. The product n * ratio
      // is formed in 32 bits; with n below 2160 * 2160 and a ratio of at most 100 it stays under
      // 467 million.
      const int32_t lowCount = int32_t(double(n * int32_t(params->shadowRatio)) / 100.0 + 0.5);
      const int32_t highCount = int32_t(double(n * int32_t(params->highlightRatio)) / 100.0 + 0.5);
      int32_t lowIdx = 0, highIdx = 255;
      int64_t c = 0;
      for (int32_t i = 0; i < 256; ++i) {
        c += hist[i];
        // lowIdx ends as the last level at which the running count is still below lowCount, and
        // highIdx is the first at which it reaches highCount. With 1000 samples and ratios 1 and
        // 99 the counts are 10 and 990. If 9 samples lie at or below level 15, 10 at or below 16,
        // and the count reaches 990 at level 240, then L = 15 and R = 225.
        if (lowCount > c) lowIdx = i;
        if (c >= highCount) {
          highIdx = i;
          break;
        }
      }
      L = params->shadowRatio > 0 ? lowIdx : 0;
      // A highlight ratio of 100 keeps the top of the range at 255 even if the brightest sample
      // lies lower.
      if (params->highlightRatio == 100) {
        Hi = 255;
        R = 255 - L;
      } else {
        Hi = highIdx;
        R = highIdx - L;
      }
    }
    lutY = static_cast<uint8_t*>(env_alloc(env, 256));
    if (lutY == nullptr) {
      release();
      return VNR_ERROR_MALLOC;
    }
    // Gamma is in hundredths: 200 gives the exponent 0.5, which lifts the midtones, and 50 gives
    // 2, which darkens them.
    const double e = 100.0 / double(params->gamma);
    // Levels up to L are black. Those above start as white, and the loop below replaces the R
    // levels after L with the curve.
    for (int32_t i = 0; i < 256; ++i) lutY[i] = i <= L ? 0 : 255;
    // If the percentiles meet, R is 0 and the loop does not run, so j / R never divides by zero.
    // The added 0.5 turns the truncating conversion into rounding.
    for (int32_t j = 1; j <= R && L + j < 256; ++j) {
      const double v = 0.5 + 255.0 * RawDouble_incomplete_pow(double(j) / double(R), e);
      lutY[L + j] = uint8_t(uint32_t(v) > 255 ? 255 : uint32_t(v));
    }
    for (int32_t i = Hi + 1; i < 256; ++i) lutY[i] = 255;
  }
  // Mode 0 copies and ignores the tables. This test reads gain and the plain saturation values
  // while the tables come from the Q15 fields, so both sets must describe the same setting. Mode 2
  // is not chosen here.
  const int32_t mode =
      params->gain == 100 && params->gamma == 0 && params->saturationU == 100 && params->saturationV == 100
          ? 0
          : 1;
  const int32_t rect[4] = {0, 0, W, H};
  ImageProcEnhanceTask t{0, dst, src, lutY, lutU, lutV, recip, rect, mode, kernel};
  // Results are ORed together, so one failure is enough to make the total differ from VNR_OK, but
  // two different failures may combine into a value that is neither code.
  ErrorCode forks = VNR_OK;
  if (proc->executor == nullptr) {
    for (int32_t i = 0; i < 2; ++i) {
      t.taskIndex = i;
      forks |= ErrorCode(ImageProc_enhanceImage_process_worker1(&t));
    }
  } else {
    for (int32_t i = 0; i < 2; ++i) {
      t.taskIndex = i;
      forks |= ParallelExecutor_fork(proc->executor, ImageProc_enhanceImage_process_worker1, &t, sizeof t);
    }
    // The task points to the tables and to the local rect, so both strips must have finished
    // before release runs and this function returns.
    forks |= ParallelExecutor_join(proc->executor);
  }
  release();
  return forks;
}

// ---------------------------------------------------------------------------------------------------
// Detail-filter kernels of the 4:2:2 semi-planar and planar layouts.

namespace {

// Eight outputs of the detail filter from column x: the sums of the scalar form in 32-bit lanes, the
// 64-bit products of the blur and of the weighted detail in pairs of lanes.
void detail_group8(uint8_t* out, const uint8_t* const* rows, int32_t x, int32_t threshold, int32_t weight) {
  uint16x8_t v[5][5];  // [row][column offset + 2]
  // The loads reach from column x - 2 to x + 9 in each of the five rows, so the caller has to
  // leave two columns to the right of the eight outputs.
  for (int r = 0; r < 5; ++r)
    for (int k = 0; k < 5; ++k) v[r][k] = vmovl_u8(vld1_u8(rows[r] + x - 2 + k));
  const uint16x8_t c = v[2][2];
  // The 25 samples are grouped by distance from the centre, because samples of one group share a
  // weight: d1 the four direct neighbours, dg the diagonals, d2 those two steps away, kn the eight
  // knight's moves and co the corners. The largest sum, 8 * 255, fits 16 bits easily.
  const uint16x8_t d1 = vaddq_u16(vaddq_u16(v[2][1], v[2][3]), vaddq_u16(v[1][2], v[3][2]));
  const uint16x8_t dg = vaddq_u16(vaddq_u16(v[1][1], v[1][3]), vaddq_u16(v[3][1], v[3][3]));
  const uint16x8_t d2 = vaddq_u16(vaddq_u16(v[2][0], v[2][4]), vaddq_u16(v[0][2], v[4][2]));
  const uint16x8_t kn = vaddq_u16(vaddq_u16(vaddq_u16(v[0][1], v[0][3]), vaddq_u16(v[4][1], v[4][3])),
                                  vaddq_u16(vaddq_u16(v[1][0], v[1][4]), vaddq_u16(v[3][0], v[3][4])));
  const uint16x8_t co = vaddq_u16(vaddq_u16(v[0][0], v[0][4]), vaddq_u16(v[4][0], v[4][4]));
  uint8_t res[8];
  for (int h = 0; h < 2; ++h) {
    auto w32 = [h](uint16x8_t q) {
      return h == 0 ? vmovl_u16(vget_low_u16(q)) : vmovl_u16(vget_high_u16(q));
    };
    const uint32x4_t C = w32(c), D1 = w32(d1), DG = w32(dg), D2 = w32(d2), KN = w32(kn), CO = w32(co);
    // The blur weights add up to 1078948 over the window, so S is at most 275131740 and fits a
    // 32-bit lane. The corners have no weight here.
    uint32x4_t S = vmulq_n_u32(C, 667544);
    S = vmlaq_n_u32(S, D1, 90342);
    S = vmlaq_n_u32(S, DG, 12226);
    S = vmlaq_n_u32(S, D2, 223);
    S = vmlaq_n_u32(S, KN, 30);
    // Multiplying by 1019059 and shifting by 40 divides by the weight sum. The two multiplied give
    // 1099511669932, just above 2^40, so a flat area keeps its exact value instead of dropping by
    // one.
    const uint64x2_t blo = vshrq_n_u64(vmull_n_u32(vget_low_u32(S), 1019059), 40);
    const uint64x2_t bhi = vshrq_n_u64(vmull_n_u32(vget_high_u32(S), 1019059), 40);
    const int32x4_t blur = vreinterpretq_s32_u32(vcombine_u32(vmovn_u64(blo), vmovn_u64(bhi)));
    // The positive weights add up to 32 and the negative ones to 16, so a flat area of value v
    // gives 16 * v. After the rounded shift by 4 and the subtraction of the blur, its detail d is
    // 0.
    const int32x4_t Dv =
        vsubq_s32(vreinterpretq_s32_u32(vaddq_u32(vaddq_u32(vmulq_n_u32(C, 12), vmulq_n_u32(D1, 4)), DG)),
                  vreinterpretq_s32_u32(vaddq_u32(vaddq_u32(D2, KN), CO)));
    const int32x4_t d = vsubq_s32(vshrq_n_s32(vaddq_s32(Dv, vdupq_n_s32(8)), 4), blur);
    // Only detail beyond the threshold in either direction is sharpened; weaker detail is treated
    // as noise and replaced by the blur.
    const uint32x4_t pick =
        vorrq_u32(vcgtq_s32(d, vdupq_n_s32(threshold)), vcltq_s32(d, vdupq_n_s32(-threshold)));
    const int64x2_t round = vdupq_n_s64(128);
    // Computes blur + weight * d / 256 with rounding. Blur 100, d = 20 and weight 384 give (7680 +
    // 25600 + 128) >> 8 = 130. The 64-bit lanes hold the product of a large weight.
    int64x2_t slo =
        vaddq_s64(vmull_n_s32(vget_low_s32(d), weight), vshlq_n_s64(vmovl_s32(vget_low_s32(blur)), 8));
    int64x2_t shi =
        vaddq_s64(vmull_n_s32(vget_high_s32(d), weight), vshlq_n_s64(vmovl_s32(vget_high_s32(blur)), 8));
    slo = vshrq_n_s64(vaddq_s64(slo, round), 8);
    shi = vshrq_n_s64(vaddq_s64(shi, round), 8);
    // The saturating narrowing keeps the sign of an oversized value, so the clamp to 0..255 that
    // follows still ends on the correct side.
    int32x4_t sharp = vcombine_s32(vqmovn_s64(slo), vqmovn_s64(shi));
    sharp = vminq_s32(vmaxq_s32(sharp, vdupq_n_s32(0)), vdupq_n_s32(255));
    const int32x4_t o = vbslq_s32(pick, sharp, blur);
    const uint16x4_t o16 = vmovn_u32(vreinterpretq_u32_s32(o));
    uint16_t tmp[4];
    vst1_u16(tmp, o16);
    for (int i = 0; i < 4; ++i) res[4 * h + i] = uint8_t(tmp[i]);
  }
  custom_memcpy(out + x, res, 8);
}

void detail_row(uint8_t* out, const uint8_t* const* rows, int32_t W, int32_t threshold, uint32_t weightQ8) {
  const uint8_t* c = rows[2];
  if (W <= 4) {
    copy_row(out, c, W);
    return;
  }
  // The window reaches two columns to each side, so the outer two columns are copied unfiltered.
  // Rows of four samples or fewer have no inner column and were copied whole above.
  out[0] = c[0], out[1] = c[1], out[W - 2] = c[W - 2], out[W - 1] = c[W - 1];
  int32_t x = 2;
  // Eight columns at a time on rows wider than 14 samples, where the weight and the threshold fit the
  // 32-bit lanes; the rest sample by sample with the same values.
  // In place (the output row is the source row) each sample reads its filtered left neighbours: per sample.
  if (kImageStabProfile.merge_vector_blend && W > 14 && out != c && weightQ8 <= uint32_t(INT32_MAX) &&
      threshold > INT32_MIN)
    for (; x + 8 <= W - 2; x += 8) detail_group8(out, rows, x, threshold, int32_t(weightQ8));
  // This is the reference form of the arithmetic in detail_group8. A change to a weight, a
  // rounding term or the threshold test has to be made in both, or the output would depend on the
  // column.
  for (; x < W - 2; ++x) {
    auto p = [&](int32_t dx, int32_t dy) { return int64_t(rows[2 + dy][x + dx]); };
    const int64_t d1 = p(-1, 0) + p(1, 0) + p(0, -1) + p(0, 1);
    const int64_t dg = p(-1, -1) + p(1, -1) + p(-1, 1) + p(1, 1);
    const int64_t d2 = p(-2, 0) + p(2, 0) + p(0, -2) + p(0, 2);
    const int64_t kn = p(-1, -2) + p(1, -2) + p(-1, 2) + p(1, 2) + p(-2, -1) + p(2, -1) + p(-2, 1) + p(2, 1);
    const int64_t corners = p(-2, -2) + p(2, -2) + p(-2, 2) + p(2, 2);
    const int64_t S = 667544 * p(0, 0) + 90342 * d1 + 12226 * dg + 223 * d2 + 30 * kn;
    const int64_t blur = (S * 1019059) >> 40;
    const int64_t D = 12 * p(0, 0) + 4 * d1 + dg - (d2 + kn + corners);
    const int64_t d = ((D + 8) >> 4) - blur;
    int64_t v = blur;
    if (d > threshold || d < -int64_t(threshold)) {
      v = (int64_t(weightQ8) * d + 256 * blur + 128) >> 8;
      v = v < 0 ? 0 : v > 255 ? 255 : v;
    }
    out[x] = uint8_t(v);
  }
}

// Filters only rows whose five-row window lies inside the strip, so neighbouring strips must
// overlap by four rows to leave no gap. For 20 rows, strips 0 to 12 and 8 to 20 filter rows 2 to 9
// and 10 to 17, and the image's outer rows are copied below.
void detail_plane(uint8_t* dst, int32_t pd, const uint8_t* src, int32_t ps, int32_t W, int32_t H, int32_t top,
                  int32_t bottom, int32_t threshold, uint32_t weightQ8) {
  if (bottom - top > 4) {
    for (int32_t y = top + 2; y < bottom - 2; ++y) {
      const uint8_t* rows[5];
      for (int32_t k = 0; k < 5; ++k) rows[k] = src + int64_t(y - 2 + k) * ps;
      detail_row(dst + int64_t(y) * pd, rows, W, threshold, weightQ8);
    }
  }
  auto copy = [&](int32_t y) {
    // The range test matters for images of fewer than two rows, where copy(1) or copy(H - 2) would
    // fall outside.
    if (y >= 0 && y < H) copy_row(dst + int64_t(y) * pd, src + int64_t(y) * ps, W);
  };
  if (top == 0) copy(0), copy(1);
  if (bottom == H) copy(H - 2), copy(H - 1);
}

// Maps n bytes of each row through lut, or copies them when lut is null. Working on one image as
// both source and destination is allowed, as each byte depends on itself alone.
void map_rows(uint8_t* dst, int32_t pd, const uint8_t* src, int32_t ps, int32_t n, int32_t top,
              int32_t bottom, const uint8_t* lut) {
  for (int32_t y = top; y < bottom; ++y) {
    uint8_t* d = dst + int64_t(y) * pd;
    const uint8_t* s = src + int64_t(y) * ps;
    if (lut == nullptr)
      copy_row(d, s, n);
    else
      for (int32_t x = 0; x < n; ++x) d[x] = lut[s[x]];
  }
}

// Runs one step on a strip. Chroma rows use the same top and bottom as luma because 4:2:2 keeps
// full chroma height, and one table serves both chroma components. The return value is always 0.
int32_t accum_enhance(Image* dst, Image* src, const uint8_t* lutY, const uint8_t* lutC, int32_t threshold,
                      uint32_t weightQ8, const int32_t* strip, int32_t mode, bool planar) {
  const int32_t W = src->width, H = src->height, top = strip[1], bottom = strip[3];
  const int32_t pd0 = image_pitch(dst, 0), ps0 = image_pitch(src, 0);
  const int np = planar ? 2 : 1;
  // A semi-planar row holds U and V together in W bytes, while each planar row holds half the
  // width, rounded up for an odd W.
  const int32_t cw = planar ? (W + 1) / 2 : W;
  auto chroma = [&](const uint8_t* lut) {
    for (int p = 1; p <= np; ++p)
      map_rows(image_plane(dst, p), image_pitch(dst, p), image_plane(src, p), image_pitch(src, p), cw, top,
               bottom, lut);
  };
  switch (mode) {
    case 1:
      map_rows(dst->dat0, pd0, src->dat0, ps0, W, top, bottom, lutY);
      chroma(lutC);
      break;
    case 2:
      // Mode 2 maps the luma within src itself, which is why src is not const. A later call with
      // the filter mode then reads toned luma and writes it to dst. Repeating mode 2 on the same
      // rows would apply the tone table twice.
      map_rows(src->dat0, ps0, src->dat0, ps0, W, top, bottom, lutY);
      chroma(lutC);
      break;
    case 3:
      map_rows(dst->dat0, pd0, src->dat0, ps0, W, top, bottom, nullptr);
      chroma(nullptr);
      break;
    case 4:
      // Mode 4 moves the chroma only and leaves the luma of dst alone, complementing the filter
      // mode, which writes luma only.
      chroma(nullptr);
      break;
    default:
      detail_plane(dst->dat0, pd0, src->dat0, ps0, W, H, top, bottom, threshold, weightQ8);
      break;
  }
  return 0;
}

}  // namespace

// Takes the chroma as one interleaved plane; apart from that it behaves exactly like the planar
// variant below.
int32_t ImageStab3Accum_enhaceImage_Ycc422SP(Image* dst, Image* src, const uint8_t* lutY, const uint8_t* lutC,
                                             int32_t threshold, uint32_t weightQ8, const int32_t* strip,
                                             int32_t mode) {
  return accum_enhance(dst, src, lutY, lutC, threshold, weightQ8, strip, mode, false);
}
int32_t ImageStab3Accum_enhaceImage_Yuv422P(Image* dst, Image* src, const uint8_t* lutY, const uint8_t* lutC,
                                            int32_t threshold, uint32_t weightQ8, const int32_t* strip,
                                            int32_t mode) {
  return accum_enhance(dst, src, lutY, lutC, threshold, weightQ8, strip, mode, true);
}

}  // namespace vnr::VNR_INSTANCE
