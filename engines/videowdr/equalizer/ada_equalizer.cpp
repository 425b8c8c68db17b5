// The adaptive tile equaliser: buffer size, tile grid, histogram tasks, clipping, curves, base image,
// clamp, tone and colour passes.
#include "engines/videowdr/equalizer/ada_equalizer.h"

#include "denoise/denoise.h"
#include "imageproc/imageproc_box.h"
#include "imageproc/imageproc_resize.h"
#include "runtime/memory.h"
#include "runtime/neon.h"
#include "runtime/syscall.h"

extern "C" {
// Indexed by histogram bin. AdaEqualizerProc_calcHistogram mixes entry b into the tile curve with
// weight gamma / 256, and bins above 31 reuse the last entry.
const int32_t tbl_gamma_32bin[32] = {0,   46,  65,  79,  92,  102, 112, 121, 130, 137, 145,
                                     152, 159, 165, 171, 177, 183, 189, 194, 200, 205, 210,
                                     215, 220, 224, 229, 234, 238, 242, 247, 251, 255};
const int32_t tbl_gamma[256] = {
    0,   16,  23,  28,  32,  36,  39,  42,  45,  48,  50,  53,  55,  58,  60,  62,  64,  66,  68,  70,
    71,  73,  75,  77,  78,  80,  81,  83,  84,  86,  87,  89,  90,  92,  93,  94,  96,  97,  98,  100,
    101, 102, 103, 105, 106, 107, 108, 109, 111, 112, 113, 114, 115, 116, 117, 118, 119, 121, 122, 123,
    124, 125, 126, 127, 128, 129, 130, 131, 132, 133, 134, 135, 135, 136, 137, 138, 139, 140, 141, 142,
    143, 144, 145, 145, 146, 147, 148, 149, 150, 151, 151, 152, 153, 154, 155, 156, 156, 157, 158, 159,
    160, 160, 161, 162, 163, 164, 164, 165, 166, 167, 167, 168, 169, 170, 170, 171, 172, 173, 173, 174,
    175, 176, 176, 177, 178, 179, 179, 180, 181, 181, 182, 183, 183, 184, 185, 186, 186, 187, 188, 188,
    189, 190, 190, 191, 192, 192, 193, 194, 194, 195, 196, 196, 197, 198, 198, 199, 199, 200, 201, 201,
    202, 203, 203, 204, 204, 205, 206, 206, 207, 208, 208, 209, 209, 210, 211, 211, 212, 212, 213, 214,
    214, 215, 215, 216, 217, 217, 218, 218, 219, 220, 220, 221, 221, 222, 222, 223, 224, 224, 225, 225,
    226, 226, 227, 228, 228, 229, 229, 230, 230, 231, 231, 232, 233, 233, 234, 234, 235, 235, 236, 236,
    237, 237, 238, 238, 239, 240, 240, 241, 241, 242, 242, 243, 243, 244, 244, 245, 245, 246, 246, 247,
    247, 248, 248, 249, 249, 250, 250, 251, 251, 252, 252, 253, 253, 254, 254, 255};
}

namespace vnr::VNR_INSTANCE {

namespace {

// Widened to 64 bits so that the sum in AdaEqualizerProc_getBufferSize can pass INT32_MAX and be
// detected there instead of wrapping.
int64_t image_bytes(int32_t w, int32_t h, int32_t format) {
  return Image_getSize(w, h, format, 0);
}

// At least 1, because the passes divide their rows by this number and need one task even when the
// executor reports no workers.
int32_t workers_of(ParallelExecutor* e) {
  const int32_t n = ParallelExecutor_getNumberOfWorkers(e);
  return n > 1 ? n : 1;
}

// Keeps entry b within 10 below and 50 above its own input level 8 x b, capped to 0..255. Bin 10
// stands for level 80, so its entry is held to 70..130. Bins from 32 on are left alone. Clamping
// twice changes nothing, so equalising again with the same curves is harmless.
void limit_curves(uint8_t* curves, int32_t tiles, int32_t bins) {
  for (int32_t t = 0; t < tiles; ++t) {
    for (int32_t b = 0; b < bins && b < 32; ++b) {
      const int32_t v = 8 * b;
      const int32_t lo = v > 10 ? v - 10 : 0, hi = v <= 205 ? v + 50 : 255;
      uint8_t& e = curves[size_t(t) * bins + b];
      e = uint8_t(e < lo ? lo : e > hi ? hi : e);
    }
  }
}

// Column band of tile column tx (or row band of tile row ty) in frame pixels.
void band(int32_t index, int32_t tile, int32_t scale, int32_t limit, int32_t* s, int32_t* e) {
  *s = int32_t((int64_t(index) * tile * scale + 16384) >> 15);
  // The end is the next band's start, computed with the same rounding, so neighbouring bands meet
  // without gap or overlap. With tiles of 20 and a frame 1000 wide over an analysis width of 320,
  // the scale is 102400 and the edge falls at 62.5, rounded to 63: band 0 is 0..62 and band 1
  // starts at 63. The returned end is inclusive.
  int32_t end = int32_t((int64_t(index + 1) * tile * scale + 16384) >> 15);
  if (end > limit) end = limit;
  *e = end - 1;
}

// Blends the two row curves across with the full 1/32768 weight, then between neighbouring bins
// with the low 11 bits of the 8.8 value. The bin weights add up to 2047, not 2048, so a curve that
// is flat at 255 yields 254.
uint8_t tone_second(const uint8_t* L, const uint8_t* R, int32_t v, int32_t wx) {
  const int32_t bin = v >> 11, bin2 = bin + 1 < 31 ? bin + 1 : 31, f = v & 2047;
  const int32_t m0 = (L[bin] * (32768 - wx) + R[bin] * wx + 16384) >> 15;
  const int32_t m1 = (L[bin2] * (32768 - wx) + R[bin2] * wx + 16384) >> 15;
  return uint8_t((m0 * (2047 - f) + m1 * f) >> 11);
}

// Scales the distance from the neutral value 128, with 32768 as a gain of one. A byte of 148 at
// gain 49152 (1.5) becomes 128 + 30 = 158, while 128 stays 128 at whatever gain.
uint8_t colour_byte(int32_t c, int32_t gain) {
  const int32_t v = 128 + int32_t((int64_t(c - 128) * gain + 16384) >> 15);
  return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
}

// Raises the gain with the brightening of the pixel, so that lifted areas do not look washed out.
// With colourEnhance 0, a base of 100 in 8.8 and an output of 180 give a lift of 80 and a gain of
// 32768 + 20480 = 53248, or 1.625. Darkened pixels count as lift 0.
int32_t colour_gain(int32_t yout, int32_t base, int32_t colourEnhance) {
  const int32_t lift = yout - (base >> 8);
  return 32768 + 128 * colourEnhance + 256 * (lift > 0 ? lift : 0);
}

}  // namespace

// Holds the smoothed base within half a level below and just under one and a half levels above the
// pixel's own luma, in 8.8. Luma 100 is 25600 and allows 25472..25983. At luma 0 the lower limit
// stays at 0, and at luma 255 the upper one is capped at 65535.
void ada_clamp8_scalar(uint16_t* base, const uint8_t* luma) {
  for (int i = 0; i < 8; ++i) {
    const int32_t y = luma[i] * 256;
    const int32_t lo = y - 128 > 0 ? y - 128 : 0, hi = y + 383 < 65535 ? y + 383 : 65535;
    base[i] = uint16_t(base[i] < lo ? lo : base[i] > hi ? hi : base[i]);
  }
}

void ada_clamp8_neon(uint16_t* base, const uint8_t* luma) {
  const uint16x8_t y = vshlq_n_u16(vmovl_u8(vld1_u8(luma)), 8);
  // The saturating subtract and add stop at 0 and 65535 by themselves, which replaces the explicit
  // comparisons of the scalar form.
  const uint16x8_t lo = vqsubq_u16(y, vdupq_n_u16(128));
  const uint16x8_t hi = vqaddq_u16(y, vdupq_n_u16(383));
  vst1q_u16(base, vminq_u16(vmaxq_u16(vld1q_u16(base), lo), hi));
}

// The scalar twin of tone8, rounding at the same places so that both give the same bytes. The
// across weights are cut to 0..128 and the bin fraction to 0..255 so that the vector form can work
// in 16 bits; tone_second keeps more precision and can therefore give a different byte.
void ada_tone8_scalar(const uint16_t* base, const uint16_t* weights, const uint8_t* L, const uint8_t* R,
                      uint8_t* out) {
  for (int i = 0; i < 8; ++i) {
    const int32_t v = base[i], wx = weights[i];
    const int32_t bin = v >> 11, bin2 = bin + 1 < 31 ? bin + 1 : 31, f = v & 2047;
    // The two weights add up to 128, or to 129 when the low byte of wx is exactly 128: wx = 128
    // gives 128 and 1.
    const int32_t wL = (32768 - wx + 128) >> 8, wR = (wx + 128) >> 8;
    const int32_t m0 = (L[bin] * wL + R[bin] * wR + 64) >> 7;
    const int32_t m1 = (L[bin2] * wL + R[bin2] * wR + 64) >> 7;
    out[i] = uint8_t((((2047 - f) >> 3) * m0 + (f >> 3) * m1) >> 8);
  }
}

namespace {

// Loads 32 bytes as one lookup table for vtbl4, so the curve must hold at least 32 entries. An
// index above 31 would look up 0.
inline uint8x8x4_t load_curve(const uint8_t* c) {
  uint8x8x4_t t;
  t.val[0] = vld1_u8(c);
  t.val[1] = vld1_u8(c + 8);
  t.val[2] = vld1_u8(c + 16);
  t.val[3] = vld1_u8(c + 24);
  return t;
}

// The tone step of eight pixels with the row curves L (tl) and R (tr) already loaded.
inline uint8x8_t tone8(const uint8x8x4_t& tl, const uint8x8x4_t& tr, const uint16_t* base,
                       const uint16_t* weights) {
  const uint16x8_t v = vld1q_u16(base), wx = vld1q_u16(weights);
  const uint8x8_t bin = vmovn_u16(vshrq_n_u16(v, 11));
  // The top bin has no successor and is paired with itself; index 32 would read as 0 from the
  // table and darken the brightest pixels.
  const uint8x8_t bin2 = vmin_u8(vadd_u8(bin, vdup_n_u8(1)), vdup_n_u8(31));
  const uint8x8_t f3 = vmovn_u16(vshrq_n_u16(vandq_u16(v, vdupq_n_u16(2047)), 3));
  const uint8x8_t g3 = vsub_u8(vdup_n_u8(255), f3);  // (2047 - f) >> 3
  // (32768 - wx + 128) >> 8 and (wx + 128) >> 8, each 0..128.
  const uint8x8_t wL = vmovn_u16(vshrq_n_u16(vsubq_u16(vdupq_n_u16(32896), wx), 8));
  const uint8x8_t wR = vmovn_u16(vshrq_n_u16(vaddq_u16(wx, vdupq_n_u16(128)), 8));
  // With weights adding up to at most 129, the sum is at most 255 x 129 = 32895, and the rounded
  // shift brings it to at most 257.
  const uint16x8_t m0 = vrshrq_n_u16(vmlal_u8(vmull_u8(vtbl4_u8(tl, bin), wL), vtbl4_u8(tr, bin), wR), 7);
  const uint16x8_t m1 = vrshrq_n_u16(vmlal_u8(vmull_u8(vtbl4_u8(tl, bin2), wL), vtbl4_u8(tr, bin2), wR), 7);
  // g3 and f3 add up to 255, so the largest sum is 257 x 255 = 65535, which just fits the 16-bit
  // lanes. Finer weights here would overflow them.
  const uint16x8_t s = vmlaq_u16(vmulq_u16(vmovl_u8(g3), m0), vmovl_u8(f3), m1);
  return vshrn_n_u16(s, 8);
}

// Row curve of 32 bins between the curves a (weight wa) and b (weight wb), each weight 0..128:
// min((a x wa + b x wb + 64) >> 7, 255) per bin.
inline void row_curve32(const uint8_t* a, const uint8_t* b, uint8_t wa, uint8_t wb, uint8_t* out) {
  const uint8x8_t va = vdup_n_u8(wa), vb = vdup_n_u8(wb);
  for (int k = 0; k < 32; k += 8) {
    // Weights up to 128 keep the sum of products at or below 255 x 256 = 65280, inside 16 bits.
    // The narrowing saturates because weights adding up to 129 can give 257.
    vst1_u8(out + k, vqrshrn_n_u16(vmlal_u8(vmull_u8(vld1_u8(a + k), va), vld1_u8(b + k), vb), 7));
  }
}

}  // namespace

void ada_tone8_neon(const uint16_t* base, const uint16_t* weights, const uint8_t* L, const uint8_t* R,
                    uint8_t* out) {
  vst1_u8(out, tone8(load_curve(L), load_curve(R), base, weights));
}

// Loads the two curves once and reuses them for the whole run, which is possible because L and R
// stay fixed along one row of a tile band. With zero groups nothing is written.
void ada_tone_row_neon(const uint16_t* base, const uint16_t* weights, const uint8_t* L, const uint8_t* R,
                       uint8_t* out, int32_t groups) {
  const uint8x8x4_t tl = load_curve(L), tr = load_curve(R);
  for (int32_t g = 0; g < groups; ++g) vst1_u8(out + 8 * g, tone8(tl, tr, base + 8 * g, weights + 8 * g));
}

// Blends the curves of the tiles above and below for one pixel row, on the left side (L) and the
// right side (R). This leaves the tone step just the across blend and the bin blend per pixel.
void ada_row_curves_scalar(const uint8_t* TL, const uint8_t* TR, const uint8_t* BL, const uint8_t* BR,
                           int32_t bins, int32_t wT, int32_t wB, uint8_t* L, uint8_t* R) {
  for (int32_t b = 0; b < 32; ++b) {
    // L and R receive 32 entries whatever the bin count: shorter curves repeat their last entry,
    // and longer ones contribute their first 32.
    const int32_t bb = b < bins ? b : bins - 1;
    const int32_t l = (TL[bb] * wT + BL[bb] * wB + 64) >> 7, r = (TR[bb] * wT + BR[bb] * wB + 64) >> 7;
    L[b] = uint8_t(l > 255 ? 255 : l);
    R[b] = uint8_t(r > 255 ? 255 : r);
  }
}

void ada_row_curves(const uint8_t* TL, const uint8_t* TR, const uint8_t* BL, const uint8_t* BR, int32_t bins,
                    int32_t wT, int32_t wB, uint8_t* L, uint8_t* R) {
  // The vector path reads 32 entries from each curve and needs weights that fit a byte and keep
  // the products in 16 bits, so other inputs take the scalar path.
  if (bins < 32 || wT < 0 || wT > 128 || wB < 0 || wB > 128) {
    ada_row_curves_scalar(TL, TR, BL, BR, bins, wT, wB, L, R);
    return;
  }
  row_curve32(TL, BL, uint8_t(wT), uint8_t(wB), L);
  row_curve32(TR, BR, uint8_t(wT), uint8_t(wB), R);
}

// Handles four chroma pairs. Both bytes of a pair share the gain taken from the luma and base at
// the pair's even column, so the two chroma components are scaled alike and the hue is kept.
void ada_colour8_scalar(const uint8_t* chroma, const uint8_t* yout, const uint16_t* base,
                        int32_t colourEnhance, uint8_t* out) {
  uint8_t r[8];
  for (int p = 0; p < 4; ++p) {
    const int32_t gain = colour_gain(yout[2 * p], base[2 * p], colourEnhance);
    r[2 * p] = colour_byte(chroma[2 * p], gain);
    r[2 * p + 1] = colour_byte(chroma[2 * p + 1], gain);
  }
  // Stored after the inputs have been read, like the single store at the end of the vector form,
  // so out may be the chroma row itself.
  for (int i = 0; i < 8; ++i) out[i] = r[i];
}

void ada_colour8_neon(const uint8_t* chroma, const uint8_t* yout, const uint16_t* base, int32_t colourEnhance,
                      uint8_t* out) {
  // Luma and base of the even columns, each repeated for the two bytes of its pair.
  const uint8x8x2_t y2 = vld2_u8(yout);  // val[0]: columns 0, 2, ..., 14 (only the first four used)
  const uint16x8x2_t b2 = vld2q_u16(base);
  const uint8x8_t yEven = vzip_u8(y2.val[0], y2.val[0]).val[0];
  const uint16x8_t bEven = vzipq_u16(b2.val[0], b2.val[0]).val[0];
  const int16x8_t lift =
      vsubq_s16(vreinterpretq_s16_u16(vmovl_u8(yEven)), vreinterpretq_s16_u16(vshrq_n_u16(bEven, 8)));
  const int16x8_t liftPos = vmaxq_s16(lift, vdupq_n_s16(0));
  const int32_t g0 = 32768 + 128 * colourEnhance;
  // Signed distance from neutral, -128..127, widened to 32 bits below because the gain starts at
  // about 32768 and does not fit a signed 16-bit lane.
  const int16x8_t c = vsubq_s16(vreinterpretq_s16_u16(vmovl_u8(vld1_u8(chroma))), vdupq_n_s16(128));
  int32x4_t gainLo = vaddq_s32(vdupq_n_s32(g0), vshlq_n_s32(vmovl_s16(vget_low_s16(liftPos)), 8));
  int32x4_t gainHi = vaddq_s32(vdupq_n_s32(g0), vshlq_n_s32(vmovl_s16(vget_high_s16(liftPos)), 8));
  // With colourEnhance 0 the gain peaks at 32768 + 256 x 255 = 98048, so the product stays within
  // 12550144 and leaves ample room in 32 bits for a moderate colourEnhance.
  const int32x4_t pLo = vmulq_s32(vmovl_s16(vget_low_s16(c)), gainLo);
  const int32x4_t pHi = vmulq_s32(vmovl_s16(vget_high_s16(c)), gainHi);
  const int16x4_t qLo = vqmovn_s32(vrshrq_n_s32(pLo, 15));
  const int16x4_t qHi = vqmovn_s32(vrshrq_n_s32(pHi, 15));
  const int16x8_t v = vaddq_s16(vcombine_s16(qLo, qHi), vdupq_n_s16(128));
  // The unsigned saturating narrow performs the clamp to 0..255 that colour_byte does with
  // comparisons.
  vst1_u8(out, vqmovun_s16(v));
}

// Adds up the images, helper buffers and per-tile tables for the given sizes. The last per-tile
// term is 5 bytes per bin: 4 for the histogram entry and 1 for the curve entry that
// AdaEqualizerProc_init allocates.
uint32_t AdaEqualizerProc_getBufferSize(int32_t w, int32_t h, int32_t aw, int32_t ah, int32_t format,
                                        int32_t tw, int32_t th, int32_t bins) {
  if (tw < 1 || th < 1) return VNR_ERROR_PARAM;
  const int64_t tx = (aw + tw - 1) / tw, ty = (ah + th - 1) / th;
  int64_t s = image_bytes(aw, ah, format) + image_bytes(aw, ah, IMAGE_FORMAT_UINT8) + 131072 +
              image_bytes(w, h, IMAGE_FORMAT_UINT16) + image_bytes(aw, ah, IMAGE_FORMAT_UINT16) +
              int64_t(ImageProc_getBufferSize(w, h, IMAGE_FORMAT_UINT8)) + DeNoise_getBufferSize(w, h) +
              4 * int64_t(w) + 2 * int64_t(h) + 1024 * tx * ty + 5 * int64_t(bins) * tx * ty +
              image_bytes(256, 256, format);
  // Sizes above INT32_MAX are refused, so a valid result has its top bit clear and the caller can
  // tell it from an error code.
  return s > INT32_MAX ? VNR_ERROR_PARAM : uint32_t(s);
}

uint32_t AdaEqualizer_getBufferSize(int32_t w, int32_t h, int32_t format) {
  const uint32_t s = AdaEqualizerProc_getBufferSize(w, h, 320, 240, format, 160, 160, 320);
  // An error code passes through unchanged; adding the margin would turn it into a different
  // value.
  return s >= 0x80000000u ? s : s + 1024;
}

ErrorCode construct_AdaEqualizerProc(AdaEqualizerProc* proc, Environment* env) {
  if (proc == nullptr || env == nullptr) return VNR_ERROR_PARAM;
  // Clearing the record leaves the table pointers null, which calcHistogram and equalize take as
  // not initialised. The image processor and the executor are constructed later, in
  // AdaEqualizerProc_init.
  mem_set(proc, 0, sizeof *proc);
  proc->environment = env;
  construct_Image(&proc->analysis, env);
  construct_Image(&proc->base, env);
  construct_Image(&proc->analysisBase, env);
  return VNR_OK;
}

ErrorCode destruct_AdaEqualizerProc(AdaEqualizerProc* proc) {
  if (proc == nullptr) return VNR_ERROR_PARAM;
  // A null environment marks a cleared or already destructed record. It is just zeroed again, so a
  // second destruct does no harm.
  if (proc->environment == nullptr) {
    mem_set(proc, 0, sizeof *proc);
    return VNR_OK;
  }
  Environment* env = proc->environment;
  // The executor first: no task may still read a buffer that is released below.
  destruct_ParallelExecutor(&proc->executor);
  destruct_ImageProc(&proc->imageProc);
  Image_init(&proc->analysis, 0, 0, nullptr, IMAGE_FORMAT_NONE);
  Image_init(&proc->base, 0, 0, nullptr, IMAGE_FORMAT_NONE);
  Image_init(&proc->analysisBase, 0, 0, nullptr, IMAGE_FORMAT_NONE);
  env_release(env, proc->histograms);
  env_release(env, proc->curves);
  env_release(env, proc->columnWeights);
  // With null tables, a later calcHistogram or equalize returns at its first checks instead of
  // touching released memory.
  proc->histograms = nullptr;
  proc->curves = nullptr;
  proc->columnWeights = nullptr;
  proc->width = proc->height = 0;
  // Marks the record as destructed: AdaEqualizerProc_init refuses it until it is constructed
  // again.
  proc->environment = nullptr;
  return VNR_OK;
}

// Records the geometry, allocates images and tables, and sets defaults. Errors are gathered with
// OR, so the caller sees a failure from an early step even if later ones succeed.
ErrorCode AdaEqualizerProc_init(AdaEqualizerProc* proc, int32_t aw, int32_t ah, int32_t w, int32_t h,
                                int32_t format, int32_t tw, int32_t th, int32_t radius, int32_t bins) {
  if (proc == nullptr || proc->environment == nullptr) return VNR_ERROR_PARAM;
  // Zero sizes are refused up front because tile sizes, bins and analysis sizes serve as divisors
  // here and in the passes.
  if (tw < 1 || th < 1 || bins < 1 || aw < 1 || ah < 1 || w < 1 || h < 1) return VNR_ERROR_PARAM;
  Environment* env = proc->environment;
  proc->analysisWidth = aw;
  proc->analysisHeight = ah;
  proc->width = w;
  proc->height = h;
  ErrorCode s = Image_init(&proc->analysis, aw, ah, nullptr, format);
  s |= Image_init(&proc->base, w, h, nullptr, IMAGE_FORMAT_UINT16);
  s |= Image_init(&proc->analysisBase, aw, ah, nullptr, IMAGE_FORMAT_UINT16);
  // The first denoised frame reads base samples that the denoiser does not write.
  if (proc->base.dat0 != nullptr) mem_set(proc->base.dat0, 0, uint32_t(proc->base.pitch0) * uint32_t(h));
  proc->tileWidth = tw;
  proc->tileHeight = th;
  // Rounded up, so a partial tile at the right or bottom edge still gets a histogram and a curve.
  // An analysis image of 320 x 240 with tiles of 20 gives 16 x 12 = 192 tiles.
  proc->tilesAcross = (aw + tw - 1) / tw;
  proc->tilesDown = (ah + th - 1) / th;
  proc->tileCount = proc->tilesAcross * proc->tilesDown;
  proc->bins = bins;
  proc->radius = radius;
  // One entry per tile and bin, stored tile after tile in row order. 192 tiles of 32 bins make
  // 6144 entries: 24576 bytes of histograms and 6144 bytes of curves.
  const int64_t entries = int64_t(proc->tileCount) * bins;
  proc->histograms = static_cast<uint32_t*>(env_alloc(env, int32_t(entries * 4)));
  proc->curves = static_cast<uint8_t*>(env_alloc(env, int32_t(entries)));
  proc->columnWeights = static_cast<uint16_t*>(env_alloc(env, int32_t(2 * int64_t(w))));
  if (proc->histograms == nullptr || proc->curves == nullptr || proc->columnWeights == nullptr)
    s |= VNR_ERROR_MALLOC;
  if (proc->histograms != nullptr) mem_set(proc->histograms, 0, uint32_t(entries * 4));
  if (proc->curves != nullptr) mem_set(proc->curves, 0, uint32_t(entries));
  // Reached after a failed allocation too, so that destruct finds a constructed image processor
  // and executor in that case as well.
  s |= construct_ImageProc(&proc->imageProc, env);
  s |= ImageProc_init(&proc->imageProc);
  s |= construct_ParallelExecutor(&proc->executor, env);
  if (s == VNR_OK) s |= ParallelExecutor_init(&proc->executor, 16, 16);
  // The image processor shares this record's executor, so the executor must stay in place as long
  // as resizing or blurring is used.
  s |= ImageProc_setParallelExecutor(&proc->imageProc, &proc->executor);
  // Defaults until setParams is called: a luma level of 1 selects the denoised base, and a
  // strength of 1800 clips histograms at 1.8 times their mean. Gamma and colourEnhance keep the
  // zeros of construction.
  proc->yLevel = 1;
  proc->cLevel = 1;
  proc->strength = 1800;
  proc->mode = 0;
  return s;
}

// Stores the values as given. Strength and gamma act in calcHistogram, the other four in equalize,
// so a change of strength or gamma takes effect when the histograms are next built.
ErrorCode AdaEqualizerProc_setParams(AdaEqualizerProc* proc, int32_t strength, int32_t mode, int32_t gamma,
                                     int32_t colourEnhance, int32_t yLevel, int32_t cLevel) {
  if (proc == nullptr) return VNR_ERROR_PARAM;
  proc->strength = strength;
  proc->mode = mode;
  proc->gamma = gamma;
  proc->colourEnhance = colourEnhance;
  proc->yLevel = yLevel;
  proc->cLevel = cLevel;
  return VNR_OK;
}

// Counts the luma around each tile's top-left corner, not its centre, in a window reaching radius
// pixels to every side. A task owns the corners inside its rows, though its windows may read rows
// of other tasks. A corner lies in one task, so no two tasks increment the same histogram.
int32_t AdaEqualizerProc_histogramTask(void* data) {
  const auto* t = static_cast<const AdaEqualizerHistogramTask*>(data);
  const int32_t tile = t->tileWidth, r = t->radius;
  const int32_t aw = t->lastColumn + 1;
  const int32_t ah = t->analysis->height;
  // Rounds the first row up to the next tile corner. With tiles of 20, rows 15..29 start at 20;
  // rows 45..59 would start at 60, contain no corner, and the task ends without work.
  int32_t cy = t->firstRow <= 0 ? 0 : ((t->firstRow + tile - 1) / tile) * tile;
  if (cy > t->lastRow) return int32_t(VNR_ERROR_GENERIC);
  const uint8_t* px = t->analysis->dat0;
  const int32_t pitch = t->analysis->pitch0;
  for (; cy <= t->lastRow; cy += tile) {
    const int32_t i = cy / tile;
    for (int32_t cx = t->firstColumn; cx <= aw - 1; cx += tile) {
      const int32_t j = cx / tile;
      uint32_t* hist = t->histograms + (size_t(i) * t->tilesAcross + j) * t->bins;
      // Windows are cut off at the image edges, so edge tiles hold fewer samples. The curve step
      // divides by each tile's own sum, which evens this out.
      const int32_t y0 = cy - r > 0 ? cy - r : 0, y1 = cy + r < ah - 1 ? cy + r : ah - 1;
      const int32_t x0 = cx - r > 0 ? cx - r : 0, x1 = cx + r < aw - 1 ? cx + r : aw - 1;
      for (int32_t y = y0; y <= y1; ++y) {
        const uint8_t* row = px + size_t(y) * pitch;
        // Whole groups of eight are counted and a shorter rest is left out: a window of 81 columns
        // counts 80.
        for (int32_t x = x0; x + 7 <= x1; x += 8) {
          // Eight bins at a time: min(p + 4, 255) >> 3.
          uint8_t b[8];
          vst1_u8(b, vshr_n_u8(vqadd_u8(vld1_u8(row + x), vdup_n_u8(4)), 3));
          // Bins run up to 31, so a tile needs at least 32 of them. Levels go to the nearest
          // multiple of 8: 12 falls in bin 2, and 250 in bin 31.
          for (int q = 0; q < 8; ++q) ++hist[b[q]];
        }
      }
    }
  }
  return 0;
}

// Limits contrast by cutting peaks and spreading the excess evenly over the bins. With 32 bins, a
// sum of 6400 and strength 1800, the mean is 200 and the limit 360; a single peak of 1960 loses
// 1600, each bin gains 50, and the peak ends at 410.
ErrorCode AdaEqualizerProc_clipHistogram(AdaEqualizerProc* proc, int32_t strength) {
  if (proc == nullptr || proc->histograms == nullptr) return VNR_ERROR_PARAM;
  const int32_t bins = proc->bins;
  for (int32_t t = 0; t < proc->tileCount; ++t) {
    uint32_t* h = proc->histograms + size_t(t) * bins;
    int64_t sum = 0;
    for (int32_t b = 0; b < bins; ++b) sum += h[b];
    const int64_t mean = sum / bins;
    const int64_t c = (int64_t(strength) * mean) / 1000;
    int64_t excess = 0;
    for (int32_t b = 0; b < bins; ++b) {
      if (int64_t(h[b]) > c) {
        excess += h[b] - c;
        h[b] = uint32_t(c < 0 ? 0 : c);
      }
    }
    // The remainder of the division is dropped, so the total can shrink slightly between passes.
    // The curve step sums the histogram again for that reason.
    const uint32_t add = uint32_t(excess / bins);
    for (int32_t b = 0; b < bins; ++b) h[b] += add;
  }
  return VNR_OK;
}

// Resizes the input luma into the analysis image, counts it per tile, clips, and turns the counts
// into tone curves. Run it before AdaEqualizerProc_equalize for the same frame, which reads the
// curves and, without luma denoising, the analysis image too.
ErrorCode AdaEqualizerProc_calcHistogram(AdaEqualizerProc* proc) {
  if (proc == nullptr) return VNR_ERROR_PARAM;
  if (proc->histograms == nullptr || proc->curves == nullptr || proc->input == nullptr) return VNR_OK;
  const int32_t bins = proc->bins;
  const size_t entries = size_t(proc->tileCount) * bins;
  // The tasks increment the counts, so the previous frame's must be gone. Curves are cleared as
  // well because empty tiles are skipped below and keep these zeros.
  mem_set(proc->histograms, 0, uint32_t(entries * 4));
  mem_set(proc->curves, 0, uint32_t(entries));

  // The luma plane into the analysis image, both read as 8-bit single-plane images for this one call.
  const int32_t inFormat = proc->input->format, anFormat = proc->analysis.format;
  // This changes the header of the caller's image in place, so no other thread may use that image
  // until both formats are restored.
  proc->input->format = IMAGE_FORMAT_UINT8;
  proc->analysis.format = IMAGE_FORMAT_UINT8;
  ImageProc_resizeImage(&proc->imageProc, &proc->analysis, proc->input);
  proc->input->format = inFormat;
  proc->analysis.format = anFormat;

  const int32_t n = workers_of(&proc->executor);
  // The last task takes the remaining rows. With more workers than rows, q is 0: the earlier tasks
  // get an end row of -1 and find no corner, and the last one covers the whole image.
  const int32_t ah = proc->analysisHeight, q = ah / n;
  for (int32_t k = 0; k < n; ++k) {
    AdaEqualizerHistogramTask t{k,
                                &proc->analysis,
                                0,
                                k * q,
                                k == n - 1 ? proc->analysisWidth - 1 : proc->analysisWidth - 1,
                                k == n - 1 ? ah - 1 : k * q + q - 1,
                                proc->histograms,
                                proc->tileWidth,
                                proc->tileHeight,
                                proc->radius,
                                bins,
                                proc->tilesAcross};
    fork_or_run_on_caller(&proc->executor, AdaEqualizerProc_histogramTask, &t, int32_t(sizeof t));
  }
  // Clipping reads complete histograms, so the counting tasks must have finished.
  ParallelExecutor_join(&proc->executor);

  // Spreading the excess lifts the clipped bins above the limit again, and repeating the clip
  // shrinks that overshoot. A peak left at 410 over a limit of 360 has an excess of 50 in the
  // second pass and ends at 361.
  for (int pass = 0; pass < 3; ++pass) AdaEqualizerProc_clipHistogram(proc, proc->strength);

  const int32_t g = proc->gamma;
  for (int32_t t = 0; t < proc->tileCount; ++t) {
    const uint32_t* h = proc->histograms + size_t(t) * bins;
    uint8_t* curve = proc->curves + size_t(t) * bins;
    int64_t sum = 0;
    for (int32_t b = 0; b < bins; ++b) sum += h[b];
    // Avoids a division by zero; the tile's curve stays at the zeros set above.
    if (sum == 0) continue;
    int64_t cumulative = 0;
    for (int32_t b = 0; b < bins; ++b) {
      cumulative += h[b];
      const int64_t cdf = (cumulative * 255) / sum;
      // Gamma is a weight out of 256 for the fixed table against the cumulative distribution. In
      // bin 4 the table holds 92, so a cdf of 20 with gamma 128 gives (92 + 20) / 2 = 56.
      const int64_t v = g == 0 ? cdf : (int64_t(tbl_gamma_32bin[b < 32 ? b : 31]) * g + cdf * (256 - g)) >> 8;
      curve[b] = uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
    }
  }
  return VNR_OK;
}

// Clamps its rows of the base in place. Row ranges do not overlap between tasks, so no locking is
// needed.
int32_t AdaEqualizerProc_clampToInputTask(void* data) {
  const auto* t = static_cast<const AdaEqualizerClampTask*>(data);
  const int32_t w = t->width;
  for (int32_t y = t->firstRow; y < t->endRow; ++y) {
    uint16_t* b = reinterpret_cast<uint16_t*>(t->base->dat0 + size_t(y) * t->base->pitch0);
    const uint8_t* l = t->input->dat0 + size_t(y) * t->input->pitch0;
    int32_t x = 0;
    for (; x + 8 <= w; x += 8) ada_clamp8_neon(b + x, l + x);
    // The last columns of a width that is not a multiple of eight use the same formula one by one,
    // so nothing past the row's width is read or written.
    for (; x < w; ++x) {
      const int32_t yy = l[x] * 256;
      const int32_t lo = yy - 128 > 0 ? yy - 128 : 0, hi = yy + 383 < 65535 ? yy + 383 : 65535;
      b[x] = uint16_t(b[x] < lo ? lo : b[x] > hi ? hi : b[x]);
    }
  }
  return 0;
}

// Maps the base to output luma by blending the curves of four neighbouring tiles. A tile's curve
// holds fully at the top-left of its band, where its histogram window was centred, and fades to
// the next tile's curve by the last pixel.
int32_t AdaEqualizerProc_mapTask2(void* data) {
  const auto* t = static_cast<const AdaEqualizerToneTask*>(data);
  const int32_t W = t->output->width, H = t->output->height;
  const int32_t across = t->tilesAcross, down = t->tilesDown, bins = t->bins;
  for (int32_t ty = t->firstTileRow; ty <= t->lastTileRow; ++ty) {
    int32_t ys, ye;
    band(ty, t->tileHeight, t->scaleY, H, &ys, &ye);
    for (int32_t tx = 0; tx < across; ++tx) {
      int32_t xs, xe;
      band(tx, t->tileWidth, t->scaleX, W, &xs, &xe);
      // The last tile column and row have no neighbour and are paired with themselves, so the
      // curve stays constant along that direction.
      const int32_t tx2 = tx + 1 < across ? tx + 1 : across - 1, ty2 = ty + 1 < down ? ty + 1 : down - 1;
      const uint8_t* TL = t->curves + (size_t(ty) * across + tx) * bins;
      const uint8_t* TR = t->curves + (size_t(ty) * across + tx2) * bins;
      const uint8_t* BL = t->curves + (size_t(ty2) * across + tx) * bins;
      const uint8_t* BR = t->curves + (size_t(ty2) * across + tx2) * bins;
      // The frame's last eight columns use tone_second, and a band starting inside them uses it
      // throughout. The two formulas round differently, so moving this split changes output bytes.
      const int32_t split = xs > W - 8 ? xs : W - 8;  // columns from here on take the per-pixel formula
      for (int32_t y = ys; y <= ye; ++y) {
        // Runs from 0 on the band's first row to 32768 on its last. A band one row high takes
        // weight 0, which also avoids dividing by zero.
        const int32_t wy = ye > ys ? int32_t((int64_t(y - ys) << 15) / (ye - ys)) : 0;
        const int32_t wT = (32768 - wy + 128) >> 8, wB = (wy + 128) >> 8;
        uint8_t L[32], R[32];
        ada_row_curves(TL, TR, BL, BR, bins, wT, wB, L, R);
        const uint16_t* base = reinterpret_cast<const uint16_t*>(t->base->dat0 + size_t(y) * t->base->pitch0);
        uint8_t* out = t->output->dat0 + size_t(y) * t->output->pitch0;
        // Groups of eight while a whole group lies before the split and inside the band.
        const int32_t limit = split < xe + 1 ? split : xe + 1;
        const int32_t groups = limit - xs >= 8 ? (limit - xs) / 8 : 0;
        ada_tone_row_neon(base + xs, t->columnWeights + xs, L, R, out + xs, groups);
        int32_t x = xs + 8 * groups;
        for (; x < split && x <= xe; ++x) {
          // One pixel goes through the eight-lane scalar step with the other lanes at zero, so the
          // rest of a band matches the bytes of the vector groups.
          uint8_t o[8];
          uint16_t v8[8] = {base[x]}, w8[8] = {t->columnWeights[x]};
          ada_tone8_scalar(v8, w8, L, R, o);
          out[x] = o[0];
        }
        for (; x <= xe; ++x) out[x] = tone_second(L, R, base[x], t->columnWeights[x]);
      }
    }
  }
  return 0;
}

// Scales interleaved chroma by how far the tone pass lifted the luma. It reads the output luma, so
// the tone tasks must have finished.
int32_t AdaEqualizerProc_mapTask1(void* data) {
  const auto* t = static_cast<const AdaEqualizerColourTask*>(data);
  const int32_t w = t->width;
  // First chroma row whose luma row 2j lies in this task's range, so odd range limits neither skip
  // nor repeat a row. Rows 0..134 take chroma rows 0..67, and rows 135..269 take 68..134.
  const int32_t firstChroma = (t->firstRow + 1) / 2;
  for (int32_t j = firstChroma; 2 * j < t->endRow; ++j) {
    const int32_t y = 2 * j;
    const uint8_t* cin = t->input->dat1 + size_t(j) * t->input->pitch1;
    uint8_t* cout = t->output->dat1 + size_t(j) * t->output->pitch1;
    const uint8_t* yout = t->output->dat0 + size_t(y) * t->output->pitch0;
    const uint16_t* base = reinterpret_cast<const uint16_t*>(t->base->dat0 + size_t(y) * t->base->pitch0);
    int32_t x = 0;
    // Groups of four pairs; the luma and base reads of a group reach eight columns past its start.
    for (; x + 16 <= w; x += 8) ada_colour8_neon(cin + x, yout + x, base + x, t->colourEnhance, cout + x);
    // A pair of chroma bytes spans two luma columns, so the byte offset x is also the luma column
    // of the pair.
    for (; x + 1 < w; x += 2) {
      const int32_t gain = colour_gain(yout[x], base[x], t->colourEnhance);
      cout[x] = colour_byte(cin[x], gain);
      cout[x + 1] = colour_byte(cin[x + 1], gain);
    }
  }
  return 0;
}

// Builds the smoothed 16-bit base, clamps it to the input luma, maps it through the tile curves,
// then adjusts chroma. Each pass reads what the one before wrote, so each is joined before the
// next is forked.
ErrorCode AdaEqualizerProc_equalize(AdaEqualizerProc* proc) {
  if (proc == nullptr) return VNR_ERROR_PARAM;
  if (proc->input == nullptr || proc->output == nullptr || proc->curves == nullptr ||
      proc->columnWeights == nullptr || proc->base.dat0 == nullptr)
    return VNR_OK;
  const int32_t w = proc->width, h = proc->height;
  const int32_t n = workers_of(&proc->executor);
  // Frame pixels per analysis pixel in 1/32768 units: 1920 over 320 gives 196608, which is 6. The
  // shift is done in 64 bits because widths from 65536 on would overflow 32.
  const int32_t sx = int32_t((int64_t(w) << 15) / proc->analysisWidth);
  const int32_t sy = int32_t((int64_t(h) << 15) / proc->analysisHeight);

  DeNoise denoise;
  construct_DeNoise(&denoise, proc->environment);
  if (proc->yLevel > 0 || proc->cLevel > 0) {
    DeNoise_setDenoiseLevel(&denoise, proc->yLevel, proc->cLevel);
    DeNoise_reduceNoise_16bit(&denoise, proc->input, &proc->base, proc->input);
  }
  // The denoiser may still have run for chroma alone; the base is then replaced by this path.
  if (proc->yLevel <= 0) {
    // Box-blur path: the analysis luma in 8.8, smoothed over 5 x 5, scaled to the frame.
    const int32_t aw = proc->analysisWidth, ah = proc->analysisHeight;
    // Uses the analysis luma left by calcHistogram, so the curves and the base come from the same
    // downscaled image.
    for (int32_t y = 0; y < ah; ++y) {
      const uint8_t* a = proc->analysis.dat0 + size_t(y) * proc->analysis.pitch0;
      uint16_t* b =
          reinterpret_cast<uint16_t*>(proc->analysisBase.dat0 + size_t(y) * proc->analysisBase.pitch0);
      for (int32_t x = 0; x < aw; ++x) b[x] = uint16_t(a[x] << 8);
    }
    ImageProc_boxBlur2(&proc->imageProc, &proc->analysisBase, &proc->analysisBase, 5);
    ImageProc_resizeImage(&proc->imageProc, &proc->base, &proc->analysisBase);
  }

  // Clamp into the band around the frame's own luma.
  const int32_t q = (h + n - 1) / n;
  for (int32_t k = 0; k < n; ++k) {
    const int32_t first = k * q, end = (k + 1) * q < h ? (k + 1) * q : h;
    if (first >= end) break;
    AdaEqualizerClampTask t{k, w, first, end, &proc->base, proc->input};
    fork_or_run_on_caller(&proc->executor, AdaEqualizerProc_clampToInputTask, &t, int32_t(sizeof t));
    if (end == h) break;
  }
  // Tone tasks are split by tile rows, not by these row ranges, so one may read rows clamped by
  // several tasks.
  ParallelExecutor_join(&proc->executor);

  // Column weights of every band, and the mode-1 limits, before any tone task reads them.
  for (int32_t tx = 0; tx < proc->tilesAcross; ++tx) {
    int32_t xs, xe;
    band(tx, proc->tileWidth, sx, w, &xs, &xe);
    for (int32_t x = xs; x <= xe && x < w; ++x) {
      // From 0 at the band's first column to 32768 at its last, which still fits 16 bits. In the
      // band 0..62, column 31 gets 16384, an even mix of both curves. A band one column wide gets
      // 0.
      proc->columnWeights[x] = xe > xs ? uint16_t((int64_t(x - xs) << 15) / (xe - xs)) : 0;
    }
  }
  if (proc->mode == 1) limit_curves(proc->curves, proc->tileCount, proc->bins);

  // Work is split by whole tile rows, so a band is written by one task. With 12 tile rows and 16
  // workers, 12 tasks run.
  const int32_t down = proc->tilesDown, qt = (down + n - 1) / n;
  for (int32_t k = 0; k < n; ++k) {
    const int32_t first = k * qt, last = ((k + 1) * qt < down ? (k + 1) * qt : down) - 1;
    if (first > last) break;
    AdaEqualizerToneTask t{k,
                           first,
                           last,
                           down,
                           proc->tilesAcross,
                           proc->bins,
                           proc->tileHeight,
                           proc->tileWidth,
                           sy,
                           sx,
                           proc->mode,
                           proc->curves,
                           proc->columnWeights,
                           &proc->base,
                           proc->output};
    fork_or_run_on_caller(&proc->executor, AdaEqualizerProc_mapTask2, &t, int32_t(sizeof t));
    if (last == down - 1) break;
  }
  ParallelExecutor_join(&proc->executor);

  for (int32_t k = 0; k < n; ++k) {
    const int32_t first = k * q, end = (k + 1) * q < h ? (k + 1) * q : h;
    if (first >= end) break;
    AdaEqualizerColourTask t{k, w, first, end, proc->colourEnhance, &proc->base, proc->input, proc->output};
    fork_or_run_on_caller(&proc->executor, AdaEqualizerProc_mapTask1, &t, int32_t(sizeof t));
    if (end == h) break;
  }
  // The output is complete once this returns, and the caller may use it.
  ParallelExecutor_join(&proc->executor);

  destruct_DeNoise(&denoise);
  return VNR_OK;
}

ErrorCode construct_AdaEqualizer(AdaEqualizer* eq, Environment* env) {
  if (eq == nullptr || env == nullptr) return VNR_ERROR_PARAM;
  mem_set(eq, 0, sizeof *eq);
  eq->environment = env;
  // Gives tiles of 320 / 16 = 20 analysis pixels unless changed before AdaEqualizer_init.
  eq->divisionNumber = 16;
  return VNR_OK;
}

ErrorCode destruct_AdaEqualizer(AdaEqualizer* eq) {
  if (eq == nullptr) return VNR_ERROR_PARAM;
  // If init was not called, the inner record is still zeroed and this just clears it again.
  destruct_AdaEqualizerProc(&eq->proc);
  eq->environment = nullptr;
  return VNR_OK;
}

ErrorCode AdaEqualizer_init(AdaEqualizer* eq, int32_t w, int32_t h, int32_t format) {
  if (eq == nullptr) return VNR_ERROR_PARAM;
  // This zeroes the inner record including its buffer pointers, so call init once between
  // construct and destruct; a second call would lose the buffers of the first.
  ErrorCode s = construct_AdaEqualizerProc(&eq->proc, eq->environment);
  // At least 2, so that d / 2 below is not zero. Above 320 the tile size becomes 0 and
  // AdaEqualizerProc_init refuses it.
  const int32_t d = eq->divisionNumber >= 2 ? eq->divisionNumber : 2;
  const int32_t t = 320 / d;
  // A failed allocation is passed on so that start can refuse.
  s |= AdaEqualizerProc_init(&eq->proc, 320, 240, w, h, format, t, t, 320 / (d / 2), 32);
  return s;
}

ErrorCode AdaEqualizer_setParams(AdaEqualizer* eq, int32_t strength, int32_t mode, int32_t gamma,
                                 int32_t colourEnhance, int32_t yLevel, int32_t cLevel) {
  if (eq == nullptr) return VNR_ERROR_PARAM;
  return AdaEqualizerProc_setParams(&eq->proc, strength, mode, gamma, colourEnhance, yLevel, cLevel);
}

// Keeps the pointer, so the image must stay valid until both calcHistogram and equalize have run.
ErrorCode AdaEqualizer_setInputImage(AdaEqualizer* eq, Image* image, int32_t) {
  if (eq == nullptr) return VNR_ERROR_PARAM;
  eq->proc.input = image;
  return VNR_OK;
}

ErrorCode AdaEqualizer_setOutputImage(AdaEqualizer* eq, Image* image, int32_t) {
  if (eq == nullptr) return VNR_ERROR_PARAM;
  eq->proc.output = image;
  return VNR_OK;
}

// The inner result is not passed on: a missing input or missing tables also give VNR_OK, with no
// curves built.
ErrorCode AdaEqualizer_calcHistogram(AdaEqualizer* eq) {
  if (eq == nullptr) return VNR_ERROR_PARAM;
  AdaEqualizerProc_calcHistogram(&eq->proc);
  return VNR_OK;
}

// Call after both images are set and calcHistogram has run for this frame. As there, a call that
// finds something missing does nothing and still returns VNR_OK.
ErrorCode AdaEqualizer_equalize(AdaEqualizer* eq) {
  if (eq == nullptr) return VNR_ERROR_PARAM;
  AdaEqualizerProc_equalize(&eq->proc);
  return VNR_OK;
}

}  // namespace vnr::VNR_INSTANCE
