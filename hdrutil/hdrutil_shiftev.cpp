// Exposure shift.
#include "hdrutil/hdrutil_shiftev.h"

#include "motion/real_convert.h"
#include "runtime/neon.h"
#include "runtime/rawdouble.h"

namespace vnr::VNR_INSTANCE {

#if VNR_HAS_HDR_PIXEL_OPS

// Samples the curve 255 * a * (x / 255)^g at 32 nodes that are 65536 / step input levels apart.
// The step is chosen so that the curve reaches 255 on a node, where the interpolation in map() can
// bend without error. For a below 1 the curve is faded into the identity between lo and hi.
void shiftev_build_lut(HDRUtilShiftEvLut* lut, double a, double g, int32_t lo, int32_t hi) {
  // The input level at which the curve reaches 255, solved from a * (x / 255)^g = 1. For a = 2 and
  // g = 1 it is 127.5.
  const double x_sat = RawDouble_exp2(-(1.0 / g) * RawDouble_log2(a)) * 255.0;
  const double kd = RawDouble_ceil(x_sat * 32767.5 * (1.0 / 65536.0));
  const int64_t n = int64_t(real_convert::to_int32(kd)) - 1;
  double r;
  // Above 32, the step puts node 32, which reads as 255, at x_sat: for x_sat = 127.5, r is
  // 16448.25 and the nodes lie about 3.98 levels apart. Otherwise node n is put there: x_sat =
  // 31.875 gives n = 15 and a spacing of about 2.125, which keeps r below the 16-bit limit.
  if (n > 32) {
    r = 2097152.0 / x_sat;
  } else {
    r = double(int64_t(n > 1 ? n : 1) << 16) / x_sat;
  }
  // A curve whose node spacing is no finite number (a or g out of use) takes the densest spacing.
  if (!(r >= 7968.0)) r = 7968.0;
  // The step ends up within 7968..32767. At the lower end input 255 gives 255 * 7968 >> 8 = 7936,
  // exactly node 31; the upper end keeps the step positive as a signed 16-bit value, which is how
  // it is read below and in the vector code.
  if (r > 32767.0) r = 32767.0;
  lut->step = uint16_t(real_convert::to_int32(RawDouble_round(r)));
  const double span = double(int64_t(hi) - int64_t(lo));
  for (int32_t i = 0; i < 32; ++i) {
    // Input level of node i, the inverse of the position that map() computes.
    const double x = double(i * 65536) / double(int16_t(lut->step));
    const double f = (a * 255.0) * RawDouble_exp2(g * RawDouble_log2(x * 0.00392156862745098));
    double v;
    // With a of 1 or more the curve is used as it is. Below 1, levels under lo follow the curve,
    // levels from hi up stay unchanged, and those between are mixed: with lo = 100 and hi = 200,
    // level 150 takes half of each.
    if (a >= 1.0 || x < double(lo)) {
      v = f;
    } else if (x >= double(hi)) {
      v = x;
    } else {
      // Reached only for lo <= x < hi, so span is positive here and equal limits cause no division
      // by zero.
      const double t = (x - double(lo)) / span;
      v = t * x + (1.0 - t) * f;
    }
    uint8_t node = 0;
    // The comparison is false for NaN, which leaves the node at 0; values above 255 are capped
    // before the conversion.
    if (v >= 0.0) node = uint8_t(real_convert::to_int32(RawDouble_round(v < 255.0 ? v : 255.0)));
    lut->nodes[i] = node;
    // The complement exists for the vector lookup, where an index past the table returns 0 and so
    // inverts to 255, matching node().
    lut->inverted[i] = uint8_t(255 - node);
  }
}

// One task per started 76800 pixels, rounded up to a multiple of the workers when there are more
// tasks than workers: 1920 x 1080 gives 27, and 28 with four workers. workers must be at least 1,
// as it is a divisor.
int32_t shiftev_task_count(int32_t w, int32_t h, int32_t workers) {
  int64_t tasks = (int64_t(w) * h + 76799) / 76800;
  if (tasks <= 1) return int32_t(tasks);
  if (workers < tasks) tasks = (tasks + workers - 1) / workers * workers;
  // The cap is rounded down to a multiple as well, so the result still fits and still divides
  // evenly.
  if (tasks > INT32_MAX) tasks = int64_t(INT32_MAX) / workers * workers;
  return int32_t(tasks);
}

namespace {

// Nodes past the table read as 255, the level at which the curve has saturated.
inline int32_t node(const HDRUtilShiftEvLut* lut, int32_t i) {
  return i <= 31 ? lut->nodes[i] : 255;
}

// Interpolates between two nodes. The position has 8 fraction bits: with step 16448, c = 100 gives
// 6425, node 25 and fraction 25. For a = 2 and g = 1 those nodes hold 199 and 207, and the result
// is 200.
inline int32_t map(const HDRUtilShiftEvLut* lut, int32_t c) {
  const int32_t p = (c * lut->step) >> 8;
  const int32_t i = p >> 8, frac = p & 255;
  const int32_t t0 = node(lut, i), t1 = node(lut, i + 1);
  return ((t0 << 8) + frac * (t1 - t0) + 128) >> 8;
}

inline int32_t clamp255(int32_t v) {
  return v < 0 ? 0 : v > 255 ? 255 : v;
}

// The pixels that share one chroma sample (2 or 4; 1 or 2 at the last column of an odd width or the
// last row of an odd 4:2:0 height), converted in place: y[] and u, v in and out.
template <int Count>
inline void convert_group(const HDRUtilShiftEvLut* lut, uint8_t* const* y, uint8_t* u, uint8_t* v) {
  // The tone curve acts on R, G and B, not on luma. The chroma offsets below are in 1/128 units
  // with 64 added for rounding, and are computed once because all pixels of the group share them:
  // a V of 228 gives dr = (17900 + 64) >> 7 = 140.
  const int32_t du = int32_t(*u) - 128, dv = int32_t(*v) - 128;
  const int32_t dr = (179 * dv + 64) >> 7;
  const int32_t dg = (-44 * du - 91 * dv + 64) >> 7;
  const int32_t db = (227 * du + 64) >> 7;
  int32_t sr = 0, sg = 0, sb = 0;
  for (int i = 0; i < Count; ++i) {
    const int32_t l = *y[i];
    const int32_t r = map(lut, clamp255(l + dr)), g = map(lut, clamp255(l + dg)),
                  b = map(lut, clamp255(l + db));
    *y[i] = uint8_t((77 * r + 150 * g + 29 * b + 128) >> 8);
    sr += r;
    sg += g;
    sb += b;
  }
  // The shift divides by the 1, 2 or 4 pixels, with half of Count added for rounding. The new
  // chroma comes from this mean colour.
  constexpr int shift = Count == 1 ? 0 : Count == 2 ? 1 : 2;
  // In the chroma sums below 32896 is 128 * 256 + 128, the chroma centre plus the rounding half.
  // The weights of each sum add up to zero, so grey gives exactly 128. A mean of pure blue gives
  // 256, which is why the result is clamped.
  const int32_t mr = (sr + Count / 2) >> shift, mg = (sg + Count / 2) >> shift,
                mb = (sb + Count / 2) >> shift;
  *u = uint8_t(clamp255((-43 * mr - 85 * mg + 128 * mb + 32896) >> 8));
  *v = uint8_t(clamp255((128 * mr - 107 * mg - 21 * mb + 32896) >> 8));
}

// Eight chroma samples and the pixels that own them, in lanes: the same bytes as convert_group().
struct Tables {
  // The complemented nodes, spread over four registers for a 32-entry lookup.
  uint8x8x4_t inverted;
  int16x8_t step;
};

// The lane form of map(). The doubling multiply keeps the high half of 2 * step * (c << 7), which
// equals (c * step) >> 8; c << 7 is at most 32640 and fits a signed lane.
inline uint8x8_t vmap(const Tables& t, uint8x8_t c) {
  const int16x8_t c128 = vreinterpretq_s16_u16(vshlq_n_u16(vmovl_u8(c), 7));
  const uint16x8_t p = vreinterpretq_u16_s16(vqdmulhq_s16(t.step, c128));  // (c * step) >> 8
  const uint8x8_t i = vmovn_u16(vshrq_n_u16(p, 8));
  const uint16x8_t frac = vandq_u16(p, vdupq_n_u16(255));
  // Indices from 32 up look up 0 and become 255 after the inversion. The index is at most 127, so
  // adding 1 for the second node cannot wrap.
  const uint8x8_t t0 = vmvn_u8(vtbl4_u8(t.inverted, i));
  const uint8x8_t t1 = vmvn_u8(vtbl4_u8(t.inverted, vadd_u8(i, vdup_n_u8(1))));
  // t0 (256 - frac) + t1 frac + 128 lies within 0..65408, exact in wrapping 16-bit lanes.
  uint16x8_t s = vmulq_u16(vmovl_u8(t0), vsubq_u16(vdupq_n_u16(256), frac));
  s = vmlaq_u16(s, vmovl_u8(t1), frac);
  return vmovn_u16(vshrq_n_u16(vaddq_u16(s, vdupq_n_u16(128)), 8));
}

struct Rgb {
  uint8x8_t r, g, b;
};

// The saturating narrow to unsigned does the work of clamp255() on luma plus offset.
inline Rgb vpixel(const Tables& t, uint8x8_t y, int16x8_t dr, int16x8_t dg, int16x8_t db) {
  const int16x8_t l = vreinterpretq_s16_u16(vmovl_u8(y));
  return Rgb{vmap(t, vqmovun_s16(vaddq_s16(l, dr))), vmap(t, vqmovun_s16(vaddq_s16(l, dg))),
             vmap(t, vqmovun_s16(vaddq_s16(l, db)))};
}

// The weights add up to 256, so the sum is at most 65280 and fits an unsigned 16-bit lane.
inline uint8x8_t vluma(const Rgb& p) {
  uint16x8_t s = vmull_u8(p.r, vdup_n_u8(77));
  s = vmlal_u8(s, p.g, vdup_n_u8(150));
  s = vmlal_u8(s, p.b, vdup_n_u8(29));
  return vrshrn_n_u16(s, 8);
}

// The positive weights add up to 128 and so do the negative ones, so with means up to 255 the sum
// stays within 32640 either way and cannot overflow. Adding 128 after the rounding shift equals
// adding 32896 before it, and the narrow turns 256 into 255.
inline uint8x8_t vchroma(int16x8_t r, int16x8_t g, int16x8_t b, int16_t kr, int16_t kg, int16_t kb) {
  int16x8_t s = vmulq_n_s16(r, kr);
  s = vmlaq_n_s16(s, g, kg);
  s = vmlaq_n_s16(s, b, kb);
  return vqmovun_s16(vaddq_s16(vrshrq_n_s16(s, 8), vdupq_n_s16(128)));
}

// rows: 1 (pixel pairs) or 2 (2 x 2 blocks). ye/yo: even and odd pixels of each row.
template <int Rows>
inline void vconvert(const Tables& t, uint8x8_t* ye, uint8x8_t* yo, uint8x8_t* u, uint8x8_t* v) {
  const int16x8_t du = vsubq_s16(vreinterpretq_s16_u16(vmovl_u8(*u)), vdupq_n_s16(128));
  const int16x8_t dv = vsubq_s16(vreinterpretq_s16_u16(vmovl_u8(*v)), vdupq_n_s16(128));
  // The largest product, 227 * -128 = -29056, still fits a signed lane, and the rounding shift by
  // 7 supplies the 64 of the scalar form.
  const int16x8_t dr = vrshrq_n_s16(vmulq_n_s16(dv, 179), 7);
  const int16x8_t dg = vrshrq_n_s16(vmlaq_n_s16(vmulq_n_s16(du, -44), dv, -91), 7);
  const int16x8_t db = vrshrq_n_s16(vmulq_n_s16(du, 227), 7);
  uint16x8_t sr = vdupq_n_u16(0), sg = vdupq_n_u16(0), sb = vdupq_n_u16(0);
  for (int row = 0; row < Rows; ++row) {
    const Rgb e = vpixel(t, ye[row], dr, dg, db), o = vpixel(t, yo[row], dr, dg, db);
    ye[row] = vluma(e);
    yo[row] = vluma(o);
    sr = vaddq_u16(sr, vaddl_u8(e.r, o.r));
    sg = vaddq_u16(sg, vaddl_u8(e.g, o.g));
    sb = vaddq_u16(sb, vaddl_u8(e.b, o.b));
  }
  // Each lane sums two pixels per row, so the mean is a shift by 1 for one row and by 2 for two.
  constexpr int shift = Rows == 1 ? 1 : 2;
  const int16x8_t mr = vreinterpretq_s16_u16(vrshrq_n_u16(sr, shift));
  const int16x8_t mg = vreinterpretq_s16_u16(vrshrq_n_u16(sg, shift));
  const int16x8_t mb = vreinterpretq_s16_u16(vrshrq_n_u16(sb, shift));
  *u = vchroma(mr, mg, mb, -43, -85, 128);
  *v = vchroma(mr, mg, mb, 128, -107, -21);
}

// Where a format keeps its chroma: interleaved in a second plane with or without vertical
// subsampling, in two separate planes, or in the luma rows themselves.
enum class Kind { Semi422, Semi420, Planar420, Packed };

// Byte positions in a four-byte packed group: luma 0, chroma u, luma 1, chroma v.
struct PackedOrder {
  int y0, u, y1, v;
};

// The luma rows y .. y + Rows - 1 of the source converted into the destination, with the chroma they
// share (chroma row y / 2 for 4:2:0, y for 4:2:2). Semi-planar chroma pairs hold U first unless swap;
// packed groups follow the order. A last single column (odd width) forms a group of its own pixels.
template <Kind K, bool Swap, int Y0, int U, int Y1, int V, int Rows>
void convert_band(Image* dst, const Image* src, const HDRUtilShiftEvLut* lut, const Tables& t, int32_t y) {
  const int32_t w = dst->width;
  const uint8_t* sy[2] = {src->dat0 + int64_t(y) * src->pitch0, nullptr};
  uint8_t* dy[2] = {dst->dat0 + int64_t(y) * dst->pitch0, nullptr};
  if constexpr (Rows == 2) {
    sy[1] = sy[0] + src->pitch0;
    dy[1] = dy[0] + dst->pitch0;
  }
  const uint8_t *su = nullptr, *sv = nullptr;
  uint8_t *du = nullptr, *dv = nullptr;
  const uint8_t* sc = nullptr;  // the semi-planar chroma rows
  uint8_t* dc = nullptr;
  int32_t cstep = 2;  // bytes from one chroma sample to the next
  // Swap only exchanges the two byte offsets within a chroma pair; the arithmetic is the same for
  // both orders.
  if constexpr (K == Kind::Semi422 || K == Kind::Semi420) {
    const int32_t cy = K == Kind::Semi422 ? y : y / 2;
    sc = src->dat1 + int64_t(cy) * src->pitch1;
    dc = dst->dat1 + int64_t(cy) * dst->pitch1;
    su = sc + (Swap ? 1 : 0);
    sv = sc + (Swap ? 0 : 1);
    du = dc + (Swap ? 1 : 0);
    dv = dc + (Swap ? 0 : 1);
  } else if constexpr (K == Kind::Planar420) {
    su = src->dat1 + int64_t(y / 2) * src->pitch1;
    sv = src->dat2 + int64_t(y / 2) * src->pitch2;
    du = dst->dat1 + int64_t(y / 2) * dst->pitch1;
    dv = dst->dat2 + int64_t(y / 2) * dst->pitch2;
    cstep = 1;
  } else {
    // Packed chroma lies in the luma row, so its pointers start at byte U or V of the first group
    // and advance by a whole group of two pixels.
    su = sy[0] + U;
    sv = sy[0] + V;
    du = dy[0] + U;
    dv = dy[0] + V;
    cstep = 4;
  }
  int32_t x = 0;
  // Each pass takes 16 columns and 8 chroma samples. A width of 35 runs two passes, one pair at x
  // = 32 and the single column 34.
  for (; w - x >= 16; x += 16) {
    uint8x8_t ye[2], yo[2], u, v;
    if constexpr (K == Kind::Packed) {
      // A packed pixel takes two bytes, hence 2 * x. The load sorts the bytes by their position in
      // the group, and the template positions pick out luma and chroma.
      const uint8x8x4_t g = vld4_u8(sy[0] + 2 * x);
      ye[0] = g.val[Y0];
      yo[0] = g.val[Y1];
      u = g.val[U];
      v = g.val[V];
      vconvert<1>(t, ye, yo, &u, &v);
      uint8x8x4_t o;
      o.val[Y0] = ye[0];
      o.val[Y1] = yo[0];
      o.val[U] = u;
      o.val[V] = v;
      vst4_u8(dy[0] + 2 * x, o);
    } else {
      for (int r = 0; r < Rows; ++r) {
        const uint8x8x2_t l = vld2_u8(sy[r] + x);
        ye[r] = l.val[0];
        yo[r] = l.val[1];
      }
      if constexpr (K == Kind::Planar420) {
        u = vld1_u8(su + x / 2);
        v = vld1_u8(sv + x / 2);
      } else {
        const uint8x8x2_t c = vld2_u8(sc + x);
        u = c.val[Swap ? 1 : 0];
        v = c.val[Swap ? 0 : 1];
      }
      vconvert<Rows>(t, ye, yo, &u, &v);
      for (int r = 0; r < Rows; ++r) vst2_u8(dy[r] + x, (uint8x8x2_t{{ye[r], yo[r]}}));
      if constexpr (K == Kind::Planar420) {
        vst1_u8(du + x / 2, u);
        vst1_u8(dv + x / 2, v);
      } else {
        uint8x8x2_t c;
        c.val[Swap ? 1 : 0] = u;
        c.val[Swap ? 0 : 1] = v;
        vst2_u8(dc + x, c);
      }
    }
  }
  for (; x + 2 <= w; x += 2) {
    const int32_t ci = (x / 2) * cstep;
    // The chroma is held in locals and stored after the whole group is converted, so its pixels
    // see the same old sample even when dst and src are the same image.
    uint8_t cu = su[ci], cv = sv[ci];
    if constexpr (K == Kind::Packed) {
      uint8_t p[2] = {sy[0][2 * x + Y0], sy[0][2 * x + Y1]};
      uint8_t* ptr[2] = {&p[0], &p[1]};
      convert_group<2>(lut, ptr, &cu, &cv);
      dy[0][2 * x + Y0] = p[0];
      dy[0][2 * x + Y1] = p[1];
    } else {
      // Entries 2 and 3 are filled and used only for two rows; convert_group<2> does not touch
      // them.
      uint8_t p[4] = {sy[0][x], sy[0][x + 1], 0, 0};
      if constexpr (Rows == 2) {
        p[2] = sy[1][x];
        p[3] = sy[1][x + 1];
      }
      uint8_t* ptr[4] = {&p[0], &p[1], &p[2], &p[3]};
      convert_group<2 * Rows>(lut, ptr, &cu, &cv);
      dy[0][x] = p[0];
      dy[0][x + 1] = p[1];
      if constexpr (Rows == 2) {
        dy[1][x] = p[2];
        dy[1][x + 1] = p[3];
      }
    }
    du[ci] = cu;
    dv[ci] = cv;
  }
  if (x < w) {
    // The last column of an odd width: its chroma sample serves only its own pixels. The second luma
    // byte of a packed group is no pixel of the image; it is copied, so the group is written whole.
    const int32_t ci = (x / 2) * cstep;
    uint8_t cu = su[ci], cv = sv[ci];
    if constexpr (K == Kind::Packed) {
      uint8_t p = sy[0][2 * x + Y0];
      uint8_t* ptr[1] = {&p};
      convert_group<1>(lut, ptr, &cu, &cv);
      dy[0][2 * x + Y0] = p;
      dy[0][2 * x + Y1] = sy[0][2 * x + Y1];
    } else {
      uint8_t p[2] = {sy[0][x], Rows == 2 ? sy[Rows - 1][x] : uint8_t(0)};
      uint8_t* ptr[2] = {&p[0], &p[1]};
      convert_group<Rows>(lut, ptr, &cu, &cv);
      dy[0][x] = p[0];
      if constexpr (Rows == 2) dy[1][x] = p[1];
    }
    du[ci] = cu;
    dv[ci] = cv;
  }
}

// The rows [first, end) of the source converted into the destination, in bands of one row (4:2:2) or
// of a row pair (4:2:0). The last row of an odd 4:2:0 height is a band of its own, its pixels sharing
// their chroma row alone.
template <Kind K, bool Swap, int Y0 = 0, int U = 1, int Y1 = 2, int V = 3>
ErrorCode convert_rows(Image* dst, const Image* src, const HDRUtilShiftEvLut* lut, int32_t first,
                       int32_t end) {
  // The range is cut to the image, so a caller may pass an end beyond the last row.
  if (end > dst->height) end = dst->height;
  if (first < 0) first = 0;
  Tables t;
  t.inverted.val[0] = vld1_u8(lut->inverted);
  t.inverted.val[1] = vld1_u8(lut->inverted + 8);
  t.inverted.val[2] = vld1_u8(lut->inverted + 16);
  t.inverted.val[3] = vld1_u8(lut->inverted + 24);
  t.step = vdupq_n_s16(int16_t(lut->step));
  if constexpr (K == Kind::Semi420 || K == Kind::Planar420) {
    int32_t y = first;
    // For 4:2:0 first must be even, since convert_band() takes chroma row y / 2 and assumes both
    // luma rows belong to it.
    for (; y + 2 <= end; y += 2) convert_band<K, Swap, Y0, U, Y1, V, 2>(dst, src, lut, t, y);
    // A single remaining row is converted only if it is the last of the image; inside the image
    // its partner row would be needed for the chroma.
    if (y + 1 == end && end == dst->height) convert_band<K, Swap, Y0, U, Y1, V, 1>(dst, src, lut, t, y);
  } else {
    for (int32_t y = first; y < end; ++y) convert_band<K, Swap, Y0, U, Y1, V, 1>(dst, src, lut, t, y);
  }
  return VNR_OK;
}

// One entry of the format table in HDRUtil_shiftEV.
struct FormatWorker {
  int32_t format;
  HDRUtilShiftEvWorker worker;
};

}  // namespace

// Defines one exported worker per layout. For the packed kinds the numbers are the byte positions
// of first luma, U, second luma and V: 0, 3, 2, 1 means V in byte 1 and U in byte 3.
#define VNR_SHIFTEV_WORKER(name, ...)                                                                      \
  ErrorCode name(Image* dst, const Image* src, const HDRUtilShiftEvLut* lut, int32_t first, int32_t end) { \
    return convert_rows<__VA_ARGS__>(dst, src, lut, first, end);                                           \
  }
VNR_SHIFTEV_WORKER(HDRUtil_shiftEV_Yuv422Semiplanar, Kind::Semi422, false)
VNR_SHIFTEV_WORKER(HDRUtil_shiftEV_Yvu422Semiplanar, Kind::Semi422, true)
VNR_SHIFTEV_WORKER(HDRUtil_shiftEV_Yuv420Semiplanar, Kind::Semi420, false)
VNR_SHIFTEV_WORKER(HDRUtil_shiftEV_Yvu420Semiplanar, Kind::Semi420, true)
VNR_SHIFTEV_WORKER(HDRUtil_shiftEV_Yuv420Planar, Kind::Planar420, false)
VNR_SHIFTEV_WORKER(HDRUtil_shiftEV_Yuyv, Kind::Packed, false, 0, 1, 2, 3)
VNR_SHIFTEV_WORKER(HDRUtil_shiftEV_Yvyu, Kind::Packed, false, 0, 3, 2, 1)
VNR_SHIFTEV_WORKER(HDRUtil_shiftEV_Vyuy, Kind::Packed, false, 1, 2, 3, 0)
VNR_SHIFTEV_WORKER(HDRUtil_shiftEV_Uyvy, Kind::Packed, false, 1, 0, 3, 2)
#undef VNR_SHIFTEV_WORKER

int32_t HDRUtil_shiftEV_task(void* data) {
  // The task data is a pointer to the context pointer, so all tasks share one context and its
  // strip counter.
  HDRUtilShiftEvContext* c = *static_cast<HDRUtilShiftEvContext**>(data);
  // Held in 64 bits so that the products with the strip index below cannot overflow.
  const int64_t h = c->dst->height, pairs = h >> 1, tasks = c->taskCount;
  int32_t status = 0;
  for (;;) {
    // The atomic increment gives each strip index to one task only, so faster workers simply take
    // more strips.
    const int32_t t = AtomicInt32_getAndIncrement(&c->next);
    if (t >= c->taskCount || t < 0) return status;
    // Borders are computed in row pairs, so no 4:2:0 chroma row is shared by two strips. With h =
    // 1081 and 28 strips there are 540 pairs and strip 1 starts at row 38; the last strip ends at
    // h and picks up the odd row.
    const int32_t first = int32_t(2 * ((pairs * t) / tasks));
    const int32_t end = t == c->taskCount - 1 ? int32_t(h) : int32_t(2 * ((pairs * (t + 1)) / tasks));
    // A failing strip does not stop the others; the codes are ORed, so the result is zero only if
    // all strips of this task succeeded.
    status |= int32_t(c->worker(c->dst, c->src, &c->lut, first, end));
  }
}

ErrorCode HDRUtil_shiftEV(ParallelExecutor* executor, Image* dst, const Image* src, const double* curve,
                          int32_t lo, int32_t hi) {
  int32_t workers = executor != nullptr ? ParallelExecutor_getNumberOfWorkers(executor) : 1;
  if (workers < 1) {
    executor = nullptr;  // no worker takes tasks: the calling thread converts the whole frame
    workers = 1;
  }
  if (dst == nullptr || src == nullptr) return VNR_ERROR_PARAM;
  if (dst->width < 1 || dst->height < 1 || dst->dat0 == nullptr) return VNR_ERROR_PARAM;
  if (src->width != dst->width || src->height != dst->height || src->format != dst->format ||
      src->dat0 == nullptr)
    return VNR_ERROR_PARAM;
  static const FormatWorker kWorkers[] = {{IMAGE_FORMAT_YUV422_SEMIPLANAR, HDRUtil_shiftEV_Yuv422Semiplanar},
                                          {IMAGE_FORMAT_YVU422_SEMIPLANAR, HDRUtil_shiftEV_Yvu422Semiplanar},
                                          {IMAGE_FORMAT_YUV420_SEMIPLANAR, HDRUtil_shiftEV_Yuv420Semiplanar},
                                          {IMAGE_FORMAT_YVU420_SEMIPLANAR, HDRUtil_shiftEV_Yvu420Semiplanar},
                                          {IMAGE_FORMAT_YUV420_PLANAR, HDRUtil_shiftEV_Yuv420Planar},
                                          {IMAGE_FORMAT_YUV422_YUYV, HDRUtil_shiftEV_Yuyv},
                                          {IMAGE_FORMAT_YUV422_YVYU, HDRUtil_shiftEV_Yvyu},
                                          {IMAGE_FORMAT_YUV422_VYUY, HDRUtil_shiftEV_Vyuy},
                                          {IMAGE_FORMAT_YUV422_UYVY, HDRUtil_shiftEV_Uyvy}};
  HDRUtilShiftEvWorker worker = nullptr;
  for (const FormatWorker& fw : kWorkers)
    if (fw.format == dst->format) worker = fw.worker;
  if (worker == nullptr) return VNR_ERROR_UNSUPPORTED;
  // The workers read every plane of the layout.
  if (curve == nullptr) return VNR_ERROR_PARAM;
  const bool packed = dst->format == IMAGE_FORMAT_YUV422_YUYV || dst->format == IMAGE_FORMAT_YUV422_YVYU ||
                      dst->format == IMAGE_FORMAT_YUV422_VYUY || dst->format == IMAGE_FORMAT_YUV422_UYVY;
  // Every layout but the packed ones has a second plane, and only the planar one a third.
  if (!packed && (dst->dat1 == nullptr || src->dat1 == nullptr)) return VNR_ERROR_PARAM;
  if (dst->format == IMAGE_FORMAT_YUV420_PLANAR && (dst->dat2 == nullptr || src->dat2 == nullptr))
    return VNR_ERROR_PARAM;

  // Lives on this stack frame while tasks use it, so every return after the first fork has to join
  // first.
  HDRUtilShiftEvContext context;
  context.worker = worker;
  shiftev_build_lut(&context.lut, curve[0], curve[1], lo, hi);
  context.dst = dst;
  context.src = src;
  const int32_t tasks = shiftev_task_count(dst->width, dst->height, workers);
  // A small frame, or one without an executor, is converted here in one call, without the strip
  // counter.
  if (executor == nullptr || tasks <= 1) return worker(dst, src, &context.lut, 0, dst->height);
  context.taskCount = tasks;
  // The counter must be zero before the first fork, since a task may start taking strips at once.
  __atomic_store_n(&context.next, 0, __ATOMIC_SEQ_CST);
  HDRUtilShiftEvContext* pointer = &context;
  // One task is forked per worker, not per strip; each loops until the strips run out.
  for (int32_t i = 0; i < workers; ++i) {
    const ErrorCode status =
        ParallelExecutor_fork(executor, HDRUtil_shiftEV_task, &pointer, int32_t(sizeof(pointer)));
    if (status != VNR_OK) {
      // Tasks forked earlier may still be running on the context, so they are waited for before
      // the error is returned.
      ParallelExecutor_join(executor);
      return status;
    }
  }
  return ParallelExecutor_join(executor);
}

#endif

}  // namespace vnr::VNR_INSTANCE
