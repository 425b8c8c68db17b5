// Pixel arithmetic: every (operation, pair) of this instance recomputed exactly per element (wraps,
// clamps, NaN rules, the instance's vector tails), the pairs it refuses left untouched, the destination
// as either source, with and without an executor; then the worked examples.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "imageproc/imageproc_arith.h"
#include "imageproc/imageproc_rank.h"
#include "tests/imageproc/imageproc_test_support.h"

namespace vnr::VNR_INSTANCE {
namespace {

using iptest::Env;
using iptest::kPad;
using iptest::Proc;
using iptest::TImage;

// These flags select where the expected results differ: istab3 wraps 16-bit products, uses another
// constant bias and refuses more pairs; sr refuses the 16-bit minimum; sz2 flushes tiny floats in
// multiply; wdr treats NaN differently in the tail columns of float max and min.
constexpr bool kIstab3 = kInstance == Instance::istab3;
constexpr bool kSr = kInstance == Instance::sr;
constexpr bool kSz2 = kInstance == Instance::sz2;
constexpr bool kWdr = kInstance == Instance::wdr;

enum class Op { abs, add, mla, sub, abssub, mul, div, max, min };
constexpr Op kOps[] = {Op::abs, Op::add, Op::mla, Op::sub, Op::abssub, Op::mul, Op::div, Op::max, Op::min};

// Dispatches to the public entry point. The absolute value has one source, so b is ignored for it
// and may be null.
ErrorCode call(Op op, ImageProc* p, Image* d, const Image* a, const Image* b) {
  switch (op) {
    case Op::abs:
      return ImageProc_abs(p, d, a);
    case Op::add:
      return ImageProc_add(p, d, a, b);
    case Op::mla:
      return ImageProc_mla(p, d, a, b);
    case Op::sub:
      return ImageProc_sub(p, d, a, b);
    case Op::abssub:
      return ImageProc_abssub(p, d, a, b);
    case Op::mul:
      return ImageProc_mul(p, d, a, b);
    case Op::div:
      return ImageProc_div(p, d, a, b);
    case Op::max:
      return ImageProc_max(p, d, a, b);
    case Op::min:
      return ImageProc_min(p, d, a, b);
  }
  return VNR_ERROR_GENERIC;
}

// The pairs each operation serves in this instance.
std::vector<int32_t> accepted(Op op) {
  // A pair holds the destination format in its high byte and the source format in its low byte:
  // 0x3938 stores INT32 from UINT8. 0x3C is UINT16, 0x3E is FLOAT, and 0x1A and 0x1C are 4:2:0
  // images whose luma is processed.
  switch (op) {
    case Op::abs:
      return {0x3938, 0x3839, 0x3939, 0x3E3E};
    case Op::add:
      return {0x3838, 0x381A, 0x381C, 0x1A1A, 0x1C1C, 0x3938, 0x3939, 0x3E3E};
    case Op::mla:
      return {0x3E3E};
    case Op::sub:
      // This instance lacks 0x381A, the subtraction of two YUV lumas into a UINT8 image.
      if (kIstab3) return {0x3838, 0x1A1A, 0x1C1C, 0x3938, 0x3939, 0x3C3C, 0x3E3E};
      return {0x3838, 0x381A, 0x1A1A, 0x1C1C, 0x3938, 0x3939, 0x3C3C, 0x3E3E};
    case Op::abssub:
      return {0x3838, 0x1A1A, 0x1C1C, 0x3938, 0x3939, 0x3C3C, 0x3E3E};
    case Op::mul:
      return {0x3838, 0x3938, 0x3939, 0x3C3C, 0x3E3E};
    case Op::div:
      return {0x3939, 0x3E3E};
    case Op::max:
      return {0x3838, 0x3938, 0x3939, 0x3E3E};
    case Op::min:
      // In these two instances the 16-bit minimum is refused, so the test expects a parameter
      // error and an untouched destination for 0x3C3C.
      if (kIstab3 || kSr) return {0x3838, 0x3938, 0x3939, 0x3E3E};
      return {0x3838, 0x3938, 0x3939, 0x3C3C, 0x3E3E};
  }
  return {};
}
// Pairs tried on every operation (the colour-difference pairs of abssub have their own tests).
constexpr int32_t kCandidates[] = {0x3838, 0x381A, 0x381C, 0x1A1A, 0x1C1C, 0x3938, 0x3839, 0x3939,
                                   0x3C3C, 0x3E3E, 0x3C38, 0x3E38, 0x0101, 0x3E39, 0x393E};

bool contains(const std::vector<int32_t>& v, int32_t x) {
  for (int32_t e : v)
    if (e == x) return true;
  return false;
}

enum class T { u8, u16, i32, f32 };
T type_of(int32_t f) {
  switch (f) {
    case IMAGE_FORMAT_UINT16:
      return T::u16;
    case IMAGE_FORMAT_INT32:
      return T::i32;
    case IMAGE_FORMAT_FLOAT:
      return T::f32;
    // Formats other than the three named count as 8-bit samples, which is how the luma of the YUV
    // formats is read.
    default:
      return T::u8;
  }
}

// A sample as a number: integers exactly, floats as their float.
struct Sample {
  int64_t i = 0;
  float f = 0.0f;
};

// Reads one sample by the image's own format. One field of the result is set and the other stays
// zero, so callers have to choose by type.
Sample get(TImage& im, int32_t x, int32_t y) {
  Sample s;
  switch (type_of(im.im.format)) {
    case T::u8:
      s.i = im.at<uint8_t>(x, y);
      break;
    case T::u16:
      s.i = im.at<uint16_t>(x, y);
      break;
    case T::i32:
      s.i = im.at<int32_t>(x, y);
      break;
    case T::f32:
      s.f = im.at<float>(x, y);
      break;
  }
  return s;
}

// Replaces a subnormal by a zero of the same sign; NaN, infinities and normal numbers pass
// through.
float ftz(float v) {
  return std::fpclassify(v) == FP_SUBNORMAL ? std::copysign(0.0f, v) : v;
}

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// Overwrites the samples with seeded values, about a third of them from the edge-case tables.
// Bytes outside the samples, such as padding and chroma, keep what they held.
void fill(TImage& im, uint32_t seed, bool divisor) {
  std::mt19937 rng(seed);
  const int32_t i32s[] = {INT32_MIN, INT32_MIN + 1, -1, 0, 1, 2, -2, 7, -7, INT32_MAX, 300, -300};
  const uint16_t u16s[] = {0, 1, 10, 255, 256, 257, 300, 1000, 50000, 65535};
  // Covers NaN, both zeros, both infinities, two subnormals and the smallest normal float, the
  // inputs on which the instances' float rules differ.
  const float f32s[] = {kNaN,   0.0f,  -0.0f, kInf, -kInf, 1e-40f, -1e-39f, 1.17549435e-38f,
                        1e-20f, 1e20f, 1.5f,  -2.0f};
  int32_t k = 0;
  for (int32_t y = 0; y < im.im.height; ++y)
    for (int32_t x = 0; x < im.im.width; ++x, ++k) {
      const bool special = rng() % 3 == 0;
      switch (type_of(im.im.format)) {
        case T::u8:
          im.at<uint8_t>(x, y) = uint8_t(rng());
          break;
        case T::u16:
          im.at<uint16_t>(x, y) = special ? u16s[rng() % 10] : uint16_t(rng());
          break;
        case T::i32:
          // The random right shift of up to 23 bits spreads magnitudes, so small values turn up as
          // well as ones that overflow.
          im.at<int32_t>(x, y) = special ? i32s[rng() % 12] : int32_t(rng()) >> (rng() % 24);
          // Plants the two special divisors at fixed places: elements 0, 14, 28 become 0 and
          // elements 7, 21, 35 become -1.
          if (divisor && k % 7 == 0) im.at<int32_t>(x, y) = k % 14 == 0 ? 0 : -1;
          break;
        case T::f32:
          im.at<float>(x, y) =
              special ? f32s[rng() % 12] : float(int32_t(rng() % 200001) - 100000) / float(1 + rng() % 1000);
          break;
      }
    }
}

// The stored value of an exact integer result in the destination's type.
int64_t narrow(int64_t v, T t) {
  // Keeps the low bits for the type, so the expectation functions can return exact 64-bit results:
  // 300 stored in UINT8 becomes 44. The default case wraps to a signed 32-bit value.
  switch (t) {
    case T::u8:
      return v & 0xFF;
    case T::u16:
      return v & 0xFFFF;
    default:
      return int64_t(int32_t(uint32_t(uint64_t(v) & 0xFFFFFFFFu)));
  }
}
int64_t clampi(int64_t v, int64_t lo, int64_t hi) {
  return v < lo ? lo : v > hi ? hi : v;
}
// Works in 64 bits, so the magnitude of INT32_MIN is representable; narrow() then turns 2147483648
// back into INT32_MIN.
int64_t mag(int64_t v) {
  return v < 0 ? -v : v;
}

// Gives the result before storage: check_pair() passes it through narrow(), so a wrapping
// operation returns its exact value here and a saturating one clamps first.
int64_t expect_int(Op op, int32_t pair, int64_t a, int64_t b) {
  switch (op) {
    case Op::abs:
      return pair == 0x3938 ? a : mag(a);
    case Op::add:
      return a + b;
    case Op::sub:
      // INT32 subtraction wraps. The other integer pairs clamp to 0 to 255 whatever the
      // destination width, so even UINT16 1000 - 10 gives 255.
      if (pair == 0x3939) return a - b;
      return clampi(a - b, 0, 255);
    case Op::abssub:
      // For INT32 the difference wraps before its magnitude is taken: INT32_MAX - INT32_MIN wraps
      // to -1 and yields 1, whereas the exact magnitude 4294967295 would be stored as -1.
      return pair == 0x3939 ? mag(narrow(a - b, T::i32)) : mag(a - b);
    case Op::mul:
      if (pair == 0x3C3C) return kIstab3 ? a * b : clampi(a * b, 0, 65535);
      return a * b;
    case Op::div:
      // Division by zero is defined as 0, and the one overflowing quotient, INT32_MIN / -1, stays
      // INT32_MIN. Other quotients truncate toward zero.
      if (b == 0) return 0;
      if (a == INT32_MIN && b == -1) return INT32_MIN;
      return a / b;
    case Op::max:
      return a < b ? b : a;
    case Op::min:
      return a < b ? a : b;
    default:
      return 0;
  }
}

// The position matters because vector columns and tail columns can follow different rules: x and w
// tell which form computed the element. The old destination value d is used by the multiply-add
// alone.
float expect_float(Op op, float a, float b, float d, int32_t x, int32_t w) {
  switch (op) {
    case Op::abs:
      return std::fabs(a);
    case Op::add:
      return a + b;
    case Op::mla: {
      const float p = a * b;
      return d + p;
    }
    case Op::sub:
      return a - b;
    case Op::abssub:
      return std::fabs(a - b);
    case Op::mul:
      // Columns in whole groups of four take the flushing vector form; at the test width of 13
      // those are 0 to 11, and column 12 is an ordinary product.
      if (kSz2 && x < (w & ~3)) {
        // Flushed operands; a product tiny before rounding becomes a zero of its sign.
        const float p = ftz(ftz(a) * ftz(b));
        // The double product of two floats is exact, so this tests the size before rounding.
        // Testing p instead would miss a product that rounds up to the smallest normal number.
        return std::fabs(double(ftz(a)) * double(ftz(b))) < double(1.17549435e-38f) ? std::copysign(0.0f, p)
                                                                                    : p;
      }
      return a * b;
    case Op::div:
      return a / b;
    case Op::max:
      // The two forms differ when an operand is NaN: the tail comparison fails and gives b, while
      // the body gives a. At width 13 the tail is column 12.
      if (kWdr && x >= (w & ~3)) return a > b ? a : b;
      return a <= b ? b : a;
    case Op::min:
      // Here the tail starts after whole groups of eight, so columns 8 to 12 at width 13. With a
      // NaN operand the tail gives a and the body gives b.
      if (kWdr && x >= (w & ~7)) return b < a ? b : a;
      return a <= b ? a : b;
  }
  return 0.0f;
}

// NaNs match whatever their payload. Other values are compared bit by bit, so +0 and -0 count as
// different.
bool same_float(float want, float got) {
  if (std::isnan(want)) return std::isnan(got);
  return std::memcmp(&want, &got, 4) == 0;
}

struct Procs {
  Procs() {
    procs.emplace_back(std::make_unique<Proc>(&e, 0));
    procs.emplace_back(std::make_unique<Proc>(&e, 3));
  }
  // Declared before the processors, which are built on it, so that it is constructed first and
  // destroyed last.
  Env e{4 << 20};
  std::vector<std::unique_ptr<Proc>> procs;
};

// Where the destination is: its own image, the first source or the second source.
enum class Into { own, first, second };

// Runs one operation and compares the result element by element with the model. When the
// destination is one of the sources, the caller must pass a pair with equal formats, because dst
// then has the source's format instead of df.
void check_pair(ImageProc* proc, Op op, int32_t pair, Into into, uint32_t seed) {
  // Width 13 leaves one column after groups of four and five after groups of eight, so vector
  // bodies and tails both get checked.
  const int32_t df = pair >> 8, sf = pair & 0xFF, w = 13, h = 9;
  const bool one = op == Op::abs;
  SCOPED_TRACE(::testing::Message() << "op " << int(op) << " pair 0x" << std::hex << pair << std::dec
                                    << " into " << int(into));
  TImage a(w, h, sf, kPad), b(w, h, sf, kPad), d(w, h, df, kPad);
  // The random fill covers the whole buffer, and fill() then replaces the samples; the reverse
  // order would lose the edge cases.
  a.fill_random(seed);
  b.fill_random(seed + 1);
  d.fill_random(seed + 2);
  fill(a, seed, false);
  fill(b, seed + 1, op == Op::div);
  fill(d, seed + 2, false);
  TImage* dst = into == Into::own ? &d : into == Into::first ? &a : &b;
  // Copies taken before the call. An in-place run overwrites a source, and the multiply-add reads
  // the old destination, so the expected values cannot be computed from the live images
  // afterwards.
  TImage ac(w, h, sf, kPad), bc(w, h, sf, kPad), dc(w, h, df, kPad);
  for (int p = 0; p < 3; ++p) {
    ac.buf[p] = a.buf[p];
    bc.buf[p] = b.buf[p];
    dc.buf[p] = dst->buf[p];
  }
  const std::vector<uint8_t> chroma_before = dst->plane_bytes(1);
  ASSERT_EQ(call(op, proc, &dst->im, &a.im, one ? nullptr : &b.im), VNR_OK);
  const T dt = type_of(df);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const Sample sa = get(ac, x, y), sb = get(bc, x, y), sd = get(dc, x, y), got = get(*dst, x, y);
      if (dt == T::f32) {
        const float want = expect_float(op, sa.f, sb.f, sd.f, x, w);
        ASSERT_TRUE(same_float(want, got.f))
            << x << "," << y << ": " << sa.f << " " << sb.f << " want " << want << " got " << got.f;
      } else {
        const int64_t want = narrow(expect_int(op, pair, sa.i, sb.i), dt);
        ASSERT_EQ(got.i, want) << x << "," << y << ": " << sa.i << " " << sb.i;
      }
    }
  EXPECT_EQ(dst->plane_bytes(1), chroma_before);  // a semi-planar destination keeps its chroma
}

TEST(Arith, EveryPairOfEveryOperationRecomputedExactly) {
  Procs procs;
  uint32_t seed = 100;
  for (Op op : kOps) {
    const std::vector<int32_t> ok = accepted(op);
    for (int32_t pair : kCandidates) {
      if (op == Op::abssub && (pair == 0x381A || pair == 0x381C)) continue;
      // check_pair() uses seed to seed + 2, so a step of 7 gives successive pairs separate data.
      seed += 7;
      // A refused pair must leave the destination as it was; the 0x5C pattern makes a stray write
      // visible.
      if (!contains(ok, pair)) {
        const int32_t df = pair >> 8, sf = pair & 0xFF;
        TImage a(6, 3, sf), b(6, 3, sf), d(6, 3, df);
        d.fill(0x5C);
        EXPECT_EQ(call(op, &procs.procs[1]->proc, &d.im, &a.im, &b.im), VNR_ERROR_PARAM)
            << int(op) << " 0x" << std::hex << pair;
        for (uint8_t v : d.bytes()) ASSERT_EQ(v, 0x5C);
        continue;
      }
      // In-place runs need identical formats, not just the same sample type: 0x381A is 8-bit on
      // both sides, but its source image could not serve as the destination.
      const bool same_type = type_of(pair >> 8) == type_of(pair & 0xFF) && (pair >> 8) == (pair & 0xFF);
      for (auto& p : procs.procs) {
        check_pair(&p->proc, op, pair, Into::own, seed);
        if (same_type) {
          check_pair(&p->proc, op, pair, Into::first, seed);
          if (op != Op::abs) check_pair(&p->proc, op, pair, Into::second, seed);
        }
      }
    }
  }
}

TEST(Arith, RefusesSourcesOfAnotherSizeOrSampleType) {
  Env e(1 << 20);
  Proc p(&e);
  TImage d(6, 4, IMAGE_FORMAT_UINT8), a(6, 4, IMAGE_FORMAT_UINT8), tall(6, 5, IMAGE_FORMAT_UINT8);
  TImage wide16(6, 4, IMAGE_FORMAT_UINT16), luma(6, 4, IMAGE_FORMAT_YUV420_SEMIPLANAR);
  d.fill(3);
  // A size mismatch is refused in either source position, as are a different sample type and a
  // missing second source. The untouched check comes before the accepted call below, which does
  // write d.
  EXPECT_EQ(ImageProc_add(&p.proc, &d.im, &a.im, &tall.im), VNR_ERROR_PARAM);
  EXPECT_EQ(ImageProc_add(&p.proc, &d.im, &tall.im, &a.im), VNR_ERROR_PARAM);
  EXPECT_EQ(ImageProc_add(&p.proc, &d.im, &a.im, &wide16.im), VNR_ERROR_PARAM);
  EXPECT_EQ(ImageProc_add(&p.proc, &d.im, &a.im, nullptr), VNR_ERROR_PARAM);
  for (uint8_t v : d.bytes()) ASSERT_EQ(v, 3);
  // The luma of a YUV image is an 8-bit sample like UINT8.
  EXPECT_EQ(ImageProc_add(&p.proc, &d.im, &a.im, &luma.im), VNR_OK);
  // An image without rows is valid input and succeeds with nothing to process.
  TImage z(6, 0, IMAGE_FORMAT_FLOAT), zd(6, 0, IMAGE_FORMAT_FLOAT);
  EXPECT_EQ(ImageProc_mul(&p.proc, &zd.im, &z.im, &z.im), VNR_OK);
}

// One-element results of an operation for the worked examples.
template <typename V>
V one(Op op, int32_t df, int32_t sf, V a, V b) {
  // Builds 1 x 1 images, so the result comes from the form that handles a single leftover element.
  // V is used for the sources and the result alike, so both formats must have that sample type.
  Env e(1 << 16);
  Proc p(&e);
  TImage ia(1, 1, sf), ib(1, 1, sf), d(1, 1, df);
  ia.at<V>(0, 0) = a;
  ib.at<V>(0, 0) = b;
  EXPECT_EQ(call(op, &p.proc, &d.im, &ia.im, &ib.im), VNR_OK);
  return d.at<V>(0, 0);
}

TEST(Arith, WorkedExamples) {
  constexpr int32_t U8 = IMAGE_FORMAT_UINT8, U16 = IMAGE_FORMAT_UINT16, I32 = IMAGE_FORMAT_INT32;
  // The wrapping cases keep the low bits: 200 + 100 = 300 gives 44 and 16 * 17 = 272 gives 16. For
  // UINT16, 300 * 300 = 90000 either saturates to 65535 or wraps to 90000 - 65536 = 24464.
  EXPECT_EQ(one<uint8_t>(Op::add, U8, U8, 200, 100), 44);
  EXPECT_EQ(one<uint8_t>(Op::mul, U8, U8, 16, 17), 16);
  EXPECT_EQ(one<uint8_t>(Op::sub, U8, U8, 250, 10), 240);
  EXPECT_EQ(one<uint8_t>(Op::abssub, U8, U8, 30, 50), 20);
  EXPECT_EQ(one<uint16_t>(Op::sub, U16, U16, 1000, 10), 255);
  EXPECT_EQ(one<uint16_t>(Op::mul, U16, U16, 300, 300), kIstab3 ? 24464 : 65535);
  EXPECT_EQ(one<uint16_t>(Op::mul, U16, U16, 200, 300), 60000);
  EXPECT_EQ(one<int32_t>(Op::div, I32, I32, 7, -2), -3);
  EXPECT_EQ(one<int32_t>(Op::div, I32, I32, -7, 2), -3);
  EXPECT_EQ(one<int32_t>(Op::div, I32, I32, INT32_MIN, -1), INT32_MIN);
  EXPECT_EQ(one<int32_t>(Op::abs, I32, I32, INT32_MIN, 0), INT32_MIN);
  Env e(1 << 16);
  Proc p(&e);
  TImage v(1, 1, I32), d(1, 1, U8);
  // The magnitude 300 does not fit in a byte, and the store keeps its low eight bits: 300 - 256 =
  // 44.
  v.at<int32_t>(0, 0) = -300;
  ASSERT_EQ(ImageProc_abs(&p.proc, &d.im, &v.im), VNR_OK);
  EXPECT_EQ(d.at<uint8_t>(0, 0), 44);
}

TEST(Arith, MultiplyAddRoundsTheProductFirst) {
  Env e(1 << 16);
  Proc p(&e, 2);
  TImage a(1, 1, IMAGE_FORMAT_FLOAT), d(1, 1, IMAGE_FORMAT_FLOAT);
  // The exact square is 1 + 2^-11 + 2^-24. The last term is half a float step, so the tie rounds
  // to even and drops it, leaving exactly the value whose negative is in d.
  a.at<float>(0, 0) = 1.0f + std::ldexp(1.0f, -12);
  d.at<float>(0, 0) = -(1.0f + std::ldexp(1.0f, -11));
  ASSERT_EQ(ImageProc_mla(&p.proc, &d.im, &a.im, &a.im), VNR_OK);
  EXPECT_EQ(d.at<float>(0, 0), 0.0f);  // a fused multiply-add would give 2^-24
}

// ---- image and constant

enum class NOp { sub, subr, add, mul, max, min };
constexpr NOp kNOps[] = {NOp::sub, NOp::subr, NOp::add, NOp::mul, NOp::max, NOp::min};

// Here subr is the reversed subtraction, constant minus image, while sub is image minus constant.
ErrorCode ncall(NOp op, ImageProc* p, Image* d, const Image* s, float c) {
  switch (op) {
    case NOp::sub:
      return ImageProc_n_sub(p, d, s, c);
    case NOp::subr:
      return ImageProc_n_subr(p, d, s, c);
    case NOp::add:
      return ImageProc_n_add(p, d, s, c);
    case NOp::mul:
      return ImageProc_n_mul(p, d, s, c);
    case NOp::max:
      return ImageProc_n_max(p, d, s, c);
    case NOp::min:
      return ImageProc_n_min(p, d, s, c);
  }
  return VNR_ERROR_GENERIC;
}

std::vector<int32_t> naccepted(NOp op) {
  switch (op) {
    // The reversed subtraction has no UINT16 form in these instances; the default case below drops
    // 0x3C3C for istab3 alone.
    case NOp::subr:
      return {0x3838, 0x3938, 0x3939, 0x3E3E};
    case NOp::max:
    case NOp::min:
      return {0x3838, 0x3938, 0x3939, 0x3C3C, 0x3E3E};
    default:
      if (kIstab3) return {0x3838, 0x3938, 0x3939, 0x3E3E};
      return {0x3838, 0x3938, 0x3939, 0x3C3C, 0x3E3E};
  }
}

// The integer constant by its definition.
int64_t k_of(NOp op, float c) {
  // The bias is added before truncation and also acts on negative constants: -10 becomes -9.99999
  // and truncates to -9. With 1e-5, 0.99999994 reaches 1, while the smaller multiply bias leaves
  // it at 0.
  const double bias = op == NOp::mul && !kIstab3 ? 1e-9 : 1e-5;
  const double v = std::trunc(double(c) + bias);
  // NaN has to be handled first: both range comparisons below are false for it, and converting NaN
  // to an integer is undefined.
  if (std::isnan(v)) return 0;
  return v > 2147483647.0 ? 2147483647 : v < -2147483648.0 ? -2147483648LL : int64_t(v);
}

// Gives the exact or clamped result before narrow() stores it. Operands have magnitudes of at most
// 2^31, so even their product fits in 64 bits.
int64_t nexpect_int(NOp op, int32_t pair, int64_t a, int64_t k) {
  const int64_t hi = pair == 0x3838 ? 255 : 65535;
  const bool clamped = pair == 0x3838 || pair == 0x3C3C;
  switch (op) {
    case NOp::sub:
      return clamped ? clampi(a - k, 0, hi) : a - k;
    case NOp::subr:
      return clamped ? clampi(k - a, 0, hi) : k - a;
    case NOp::add:
      return pair == 0x3838 ? clampi(a + k, 0, 255) : a + k;  // UINT16 wraps
    case NOp::mul:
      return clamped ? clampi(a * k, 0, hi) : a * k;
    case NOp::max:
      // The comparison uses the full constant and the winner is then cut to the sample type. For
      // UINT8, max(7, 300) picks 300 and stores 44; min(7, -1) picks -1 and stores 255.
      return a < k ? k : a;
    case NOp::min:
      return a < k ? a : k;
  }
  return 0;
}

float nexpect_float(NOp op, float a, float c) {
  switch (op) {
    case NOp::sub:
      return a - c;
    case NOp::subr:
      return c - a;
    case NOp::add:
      return c + a;
    case NOp::mul:
      return c * a;
    case NOp::max:
      // A NaN on either side makes the comparison false, so the maximum returns the sample and the
      // minimum below returns the constant.
      return c >= a ? c : a;
    case NOp::min:
      return a <= c ? a : c;
  }
  return 0.0f;
}

TEST(ArithConstant, EveryPairAndConstantRecomputedExactly) {
  Env e(1 << 20);
  Proc p(&e);
  const float constants[] = {3.7f,  -3.7f,  -10.0f, 0.99999994f, 127.99999f, kNaN,       300.0f,   -5.0f,
                             1e10f, -1e10f, 0.5f,   128.0f,      10.0f,      2.9999995f, 65536.0f, -kInf};
  // Pairs that no constant operation accepts, tried to check the refusal path.
  const int32_t extra[] = {0x3E38, 0x3C38, 0x1A1A, 0x3839};
  uint32_t seed = 1;
  for (NOp op : kNOps) {
    std::vector<int32_t> pairs = {0x3838, 0x3938, 0x3939, 0x3C3C, 0x3E3E};
    pairs.insert(pairs.end(), std::begin(extra), std::end(extra));
    for (int32_t pair : pairs) {
      const int32_t df = pair >> 8, sf = pair & 0xFF, w = 11, h = 3;
      if (!contains(naccepted(op), pair)) {
        TImage s(4, 2, sf), d(4, 2, df);
        d.fill(0x21);
        EXPECT_EQ(ncall(op, &p.proc, &d.im, &s.im, 1.0f), VNR_ERROR_PARAM) << int(op) << " " << pair;
        for (uint8_t v : d.bytes()) ASSERT_EQ(v, 0x21);
        continue;
      }
      for (float c : constants)
        for (bool in_place : {false, true}) {
          SCOPED_TRACE(::testing::Message() << "op " << int(op) << " pair 0x" << std::hex << pair << std::dec
                                            << " c " << c << " in place " << in_place);
          TImage s(w, h, sf, kPad), d(w, h, df, kPad), sc(w, h, sf, kPad);
          fill(s, seed++, false);
          // The copy has to be taken before the call, since an in-place run replaces the samples
          // the expectation needs.
          sc.buf[0] = s.buf[0];
          // Pairs with different formats cannot run in place, so for them both rounds write to the
          // separate destination.
          TImage* dst = in_place && df == sf ? &s : &d;
          ASSERT_EQ(ncall(op, &p.proc, &dst->im, &s.im, c), VNR_OK);
          const int64_t k = k_of(op, c);
          for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
              const Sample a = get(sc, x, y), got = get(*dst, x, y);
              if (type_of(df) == T::f32)
                ASSERT_TRUE(same_float(nexpect_float(op, a.f, c), got.f)) << x << " " << a.f;
              else
                ASSERT_EQ(got.i, narrow(nexpect_int(op, pair, a.i, k), type_of(df))) << x << " " << a.i;
            }
        }
    }
  }
}

// Runs one constant operation on a single sample; unlike one(), the stored and source types may
// differ.
template <typename D, typename S>
D none(NOp op, int32_t df, int32_t sf, S v, float c) {
  Env e(1 << 16);
  Proc p(&e);
  TImage s(1, 1, sf), d(1, 1, df);
  s.at<S>(0, 0) = v;
  EXPECT_EQ(ncall(op, &p.proc, &d.im, &s.im, c), VNR_OK);
  return d.at<D>(0, 0);
}

TEST(ArithConstant, TheIntegerConstantRule) {
  constexpr int32_t U8 = IMAGE_FORMAT_UINT8, I32 = IMAGE_FORMAT_INT32, U16 = IMAGE_FORMAT_UINT16;
  struct Row {
    NOp op;
    float c;
    int32_t k;
  };
  // k read back as 0 + k through n_add (n_mul: 1 x k) on INT32.
  const Row rows[] = {{NOp::add, 3.7f, 3},
                      {NOp::add, -3.7f, -3},
                      {NOp::add, -10.0f, -9},
                      {NOp::add, 0.99999994f, 1},
                      {NOp::mul, 0.99999994f, kIstab3 ? 1 : 0},
                      {NOp::add, 127.99999f, 128},
                      {NOp::mul, 127.99999f, kIstab3 ? 128 : 127},
                      {NOp::add, kNaN, 0},
                      {NOp::add, 3e9f, INT32_MAX},
                      {NOp::add, -3e9f, INT32_MIN},
                      {NOp::mul, 2.9999995f, kIstab3 ? 3 : 2},
                      {NOp::add, 0.5f, 0}};
  // The neutral sample, 1 for multiply and 0 for add, makes the stored result equal to the integer
  // the constant was turned into.
  for (const Row& r : rows)
    EXPECT_EQ((none<int32_t, int32_t>(r.op, I32, I32, r.op == NOp::mul ? 1 : 0, r.c)), r.k) << r.c;
  EXPECT_EQ((none<uint8_t, uint8_t>(NOp::sub, U8, U8, 5, 10.0f)), 0);
  EXPECT_EQ((none<uint8_t, uint8_t>(NOp::sub, U8, U8, 200, 10.0f)), 190);
  EXPECT_EQ((none<uint8_t, uint8_t>(NOp::subr, U8, U8, 30, 100.0f)), 70);
  EXPECT_EQ((none<uint8_t, uint8_t>(NOp::subr, U8, U8, 200, 100.0f)), 0);
  EXPECT_EQ((none<uint8_t, uint8_t>(NOp::add, U8, U8, 250, 10.0f)), 255);
  // The constant is not clamped to the sample range: 300 wins the maximum and its low byte, 44, is
  // stored.
  EXPECT_EQ((none<uint8_t, uint8_t>(NOp::max, U8, U8, 7, 300.0f)), 44);
  EXPECT_EQ((none<uint8_t, uint8_t>(NOp::min, U8, U8, 7, -1.5f)), 255);        // k = -1
  EXPECT_EQ((none<uint16_t, uint16_t>(NOp::min, U16, U16, 7, -5.5f)), 65531);  // k = -5
  // The istab3 instance refuses UINT16 for add and multiply. Elsewhere addition wraps, 65540 -
  // 65536 = 4, while multiplication saturates at 65535.
  if (!kIstab3) {
    EXPECT_EQ((none<uint16_t, uint16_t>(NOp::add, U16, U16, 65530, 10.0f)), 4);
    EXPECT_EQ((none<uint16_t, uint16_t>(NOp::mul, U16, U16, 30000, 3.0f)), 65535);
    EXPECT_EQ((none<uint16_t, uint16_t>(NOp::mul, U16, U16, 1000, 100.0f)), 65535);
  }
  // The saturating forms clamp the exact result, also past 32 bits.
  EXPECT_EQ((none<uint8_t, uint8_t>(NOp::mul, U8, U8, 200, 3e9f)), 255);
  EXPECT_EQ((none<uint8_t, uint8_t>(NOp::sub, U8, U8, 200, -3e9f)), 255);
  EXPECT_EQ((none<uint8_t, uint8_t>(NOp::subr, U8, U8, 200, -3e9f)), 0);
}

TEST(ArithConstant, MinimumInPlaceCapsTheImage) {
  Env e(1 << 16);
  Proc p(&e);
  TImage s(16, 3, IMAGE_FORMAT_UINT8, kPad);
  s.fill_random(4);
  const std::vector<uint8_t> before = s.plane_bytes(0);
  ASSERT_EQ(ImageProc_n_min(&p.proc, &s.im, &s.im, 128.0f), VNR_OK);
  const std::vector<uint8_t> after = s.plane_bytes(0);
  for (size_t i = 0; i < after.size(); ++i) EXPECT_EQ(after[i], before[i] > 128 ? 128 : before[i]);
  // Checks which operand survives a NaN: the maximum keeps the sample, so 1.0 against a NaN
  // constant stays 1.0, and the minimum keeps the constant, so a NaN sample against 5.0 gives 5.0.
  // The third element is not set and not checked.
  TImage f(3, 1, IMAGE_FORMAT_FLOAT), g(3, 1, IMAGE_FORMAT_FLOAT);
  f.at<float>(0, 0) = kNaN;
  f.at<float>(1, 0) = 1.0f;
  ASSERT_EQ(ImageProc_n_max(&p.proc, &g.im, &f.im, kNaN), VNR_OK);
  EXPECT_TRUE(std::isnan(g.at<float>(0, 0)));
  EXPECT_EQ(g.at<float>(1, 0), 1.0f);
  ASSERT_EQ(ImageProc_n_min(&p.proc, &g.im, &f.im, 5.0f), VNR_OK);
  EXPECT_EQ(g.at<float>(0, 0), 5.0f);
  ASSERT_EQ(ImageProc_n_min(&p.proc, &g.im, &f.im, kNaN), VNR_OK);
  EXPECT_TRUE(std::isnan(g.at<float>(1, 0)));
}

// ---- shifts

struct ShiftPair {
  int32_t pair;
  bool strips;  // shifts left for a negative count
};

std::vector<ShiftPair> shift_pairs() {
  std::vector<ShiftPair> v = {{0x3838, false}, {0x3839, false}, {0x383C, true},  {0x3938, false},
                              {0x391A, false}, {0x391C, false}, {0x3939, false}, {0x3C38, true},
                              {0x3C1A, true},  {0x3C1C, true},  {0x3C3C, true}};
  // Narrowing INT32 to UINT16 exists outside istab3, and it treats a negative count modulo 256
  // instead of shifting left.
  if (!kIstab3) v.push_back({0x3C39, false});
  return v;
}

int64_t shift_expect(const ShiftPair& sp, int64_t a, int32_t c) {
  // A low byte of 0x39 means an INT32 source, whose right shift keeps the sign.
  const bool arith = (sp.pair & 0xFF) == 0x39;
  if (sp.strips && c < 0) {
    // The count is widened before it is negated, so INT32_MIN is handled: 2^31 modulo 256 is 0 and
    // the sample is unchanged. A count of -9 shifts left by 9, and 32 or more leaves 0.
    const int64_t n = (-int64_t(c)) % 256;
    return n >= 32 ? 0 : int64_t(uint64_t(a) << n);
  }
  // Brings the count into 0 to 255: -1 becomes 255 and clears a non-negative sample, -225 becomes
  // 31, and 256 becomes 0 and changes nothing. From 32 on, a negative INT32 sample gives -1.
  const int64_t n = ((int64_t(c) % 256) + 256) % 256;
  if (n >= 32) return arith && a < 0 ? -1 : 0;
  return a >> n;  // the sources of logical shifts are never negative
}

TEST(ArithShift, EveryPairAndCountRecomputedExactly) {
  Procs procs;
  // The counts sit on the edges of the rule: 31 and 32, 255 and 256, their negatives, and -224 and
  // -225, which the modulo maps to 32 and 31.
  const int32_t counts[] = {0,   1,   2,  4,  8,  9,  10,  31,  32,  40,   127,  128,  200,
                            255, 256, -1, -4, -8, -9, -10, -31, -32, -224, -225, -256, INT32_MIN};
  uint32_t seed = 3;
  for (const ShiftPair& sp : shift_pairs())
    for (int32_t c : counts)
      for (auto& p : procs.procs) {
        const int32_t df = sp.pair >> 8, sf = sp.pair & 0xFF, w = 9, h = 11;
        SCOPED_TRACE(::testing::Message() << "pair 0x" << std::hex << sp.pair << std::dec << " count " << c);
        TImage s(w, h, sf, kPad), d(w, h, df, kPad);
        fill(s, seed++, false);
        ASSERT_EQ(ImageProc_n_shift(&p->proc, &d.im, &s.im, c), VNR_OK);
        for (int32_t y = 0; y < h; ++y)
          for (int32_t x = 0; x < w; ++x)
            ASSERT_EQ(get(d, x, y).i, narrow(shift_expect(sp, get(s, x, y).i, c), type_of(df)))
                << x << "," << y;
      }
}

TEST(ArithShift, WorkedExamplesAndRefusals) {
  constexpr int32_t U8 = IMAGE_FORMAT_UINT8, U16 = IMAGE_FORMAT_UINT16, I32 = IMAGE_FORMAT_INT32;
  // Shifts a single sample and returns it widened, so one helper serves the three integer types.
  const auto shift = [](int32_t df, int32_t sf, int64_t v, int32_t c) -> int64_t {
    Env e(1 << 16);
    Proc p(&e);
    TImage s(1, 1, sf), d(1, 1, df);
    if (sf == U8) s.at<uint8_t>(0, 0) = uint8_t(v);
    if (sf == U16) s.at<uint16_t>(0, 0) = uint16_t(v);
    if (sf == I32) s.at<int32_t>(0, 0) = int32_t(v);
    EXPECT_EQ(ImageProc_n_shift(&p.proc, &d.im, &s.im, c), VNR_OK);
    return df == U8 ? d.at<uint8_t>(0, 0) : df == U16 ? d.at<uint16_t>(0, 0) : d.at<int32_t>(0, 0);
  };
  EXPECT_EQ(shift(U16, U8, 255, -4), 4080);
  EXPECT_EQ(shift(U16, U8, 255, 4), 15);
  // Left shifts drop the bits above the destination: 255 << 9 is 130560, stored as 65024.
  // Narrowing does the same after a right shift: 1000 >> 1 = 500 is stored as 244.
  EXPECT_EQ(shift(U16, U8, 255, -8), 65280);
  EXPECT_EQ(shift(U16, U8, 255, -9), 65024);
  EXPECT_EQ(shift(U16, U8, 255, -10), 64512);
  EXPECT_EQ(shift(U8, U16, 4095, -4), 240);
  EXPECT_EQ(shift(U8, U16, 1000, 2), 250);
  EXPECT_EQ(shift(U8, U16, 1000, 1), 244);
  EXPECT_EQ(shift(I32, I32, -3, 1), -2);
  EXPECT_EQ(shift(I32, I32, -5, 40), -1);
  EXPECT_EQ(shift(I32, I32, 5, 40), 0);
  // UINT8 to UINT8 has no left shift, so -1 counts as 255 and clears the sample.
  EXPECT_EQ(shift(U8, U8, 200, -1), 0);
  Env e(1 << 16);
  Proc p(&e);
  TImage f(2, 2, IMAGE_FORMAT_FLOAT), g(2, 2, IMAGE_FORMAT_FLOAT);
  EXPECT_EQ(ImageProc_n_shift(&p.proc, &g.im, &f.im, 1), VNR_ERROR_PARAM);
  TImage i(2, 2, I32), u(2, 2, U16);
  u.fill(1);
  EXPECT_EQ(ImageProc_n_shift(&p.proc, &u.im, &i.im, 1), kIstab3 ? VNR_ERROR_PARAM : VNR_OK);
}

// The strip forms of the arithmetic, the blend and the rank filters fork onto a shut-down executor: each
// fork is refused as cancelled, and that failure is ORed into what the operation returns (the forms that
// run on the calling thread do not use the executor).
TEST(ExecutorFailures, StripFormsReportACancelledExecutor) {
  constexpr int32_t U8 = IMAGE_FORMAT_UINT8, U16 = IMAGE_FORMAT_UINT16, F32 = IMAGE_FORMAT_FLOAT;
  constexpr int32_t NV12 = IMAGE_FORMAT_YUV420_SEMIPLANAR, RGB = IMAGE_FORMAT_RGB888;
  constexpr int32_t w = 16, h = 40;
  Env env;
  Proc p(&env, 2);
  // Must precede the cases, since the forks are refused because the executor is already shut down.
  // The image contents do not matter here; the return codes are what is compared.
  ASSERT_EQ(ParallelExecutor_shutdown(&p.ex), VNR_OK);
  TImage fa(w, h, F32), fb(w, h, F32), fd(w, h, F32), ua(w, h, U8), ub(w, h, U8), ud(w, h, U8);
  TImage wa(w, h, U16), wd(w, h, U16), na(w, h, NV12), nb(w, h, NV12), nd(w, h, NV12);
  // RGB888 has three bytes a pixel, so the mask for the strip blend is 3 * w bytes wide, one
  // weight per colour byte.
  TImage ra(w, h, RGB), rb(w, h, RGB), rd(w, h, RGB), mask(w, h, U8), mask3(3 * w, h, U8);
  ImageProc* pr = &p.proc;
  struct Case {
    const char* name;
    std::function<ErrorCode()> run;
    // Tells whether the case forks onto the executor and should report the cancellation; a case
    // that runs on the calling thread should return VNR_OK.
    bool strips;
  } cases[] = {
      {"add FLOAT", [&] { return ImageProc_add(pr, &fd.im, &fa.im, &fb.im); }, true},
      {"sub FLOAT", [&] { return ImageProc_sub(pr, &fd.im, &fa.im, &fb.im); }, true},
      {"mul FLOAT", [&] { return ImageProc_mul(pr, &fd.im, &fa.im, &fb.im); }, true},
      {"div FLOAT", [&] { return ImageProc_div(pr, &fd.im, &fa.im, &fb.im); }, true},
      {"mla FLOAT", [&] { return ImageProc_mla(pr, &fd.im, &fa.im, &fb.im); }, true},
      {"min UINT8", [&] { return ImageProc_min(pr, &ud.im, &ua.im, &ub.im); }, !kImageProcProfile.min_inline},
      {"colour difference", [&] { return ImageProc_abssub(pr, &ud.im, &na.im, &nb.im); }, true},
      {"n_shift UINT16 from UINT8", [&] { return ImageProc_n_shift(pr, &wd.im, &ua.im, -3); }, true},
      {"n_shift UINT8 from UINT16", [&] { return ImageProc_n_shift(pr, &ud.im, &wa.im, 3); }, true},
      {"n_shift UINT16", [&] { return ImageProc_n_shift(pr, &wd.im, &wa.im, 3); }, true},
      {"blend YUV", [&] { return ImageProc_blend(pr, &nd.im, &na.im, &nb.im, &mask.im); }, true},
      {"blend RGB888 strips",
       [&] {
         ImageProcBlendTask task{pr, &rd.im, &ra.im, &rb.im, &mask3.im, 0, 0, 0, 0};
         return ImageProc_blendImageWrapper(&task);
       },
       true},
      {"rank max 3x3", [&] { return ImageProc_filterRankMax3x3(pr, &ud.im, &ua.im); }, true},
      {"rank min 3x3", [&] { return ImageProc_filterRankMin3x3(pr, &ud.im, &ua.im); }, true},
      {"rank min 3x3 FLOAT", [&] { return ImageProc_filterRankMin3x3(pr, &fd.im, &fa.im); }, true},
  };
  for (const Case& c : cases) EXPECT_EQ(c.run(), c.strips ? VNR_CANCELLED : VNR_OK) << c.name;
  // Without an executor the same calls succeed.
  ImageProc_setParallelExecutor(pr, nullptr);
  // Repeating the cases on the same processor also shows that the earlier cancellations left no
  // lasting error in it.
  for (const Case& c : cases) EXPECT_EQ(c.run(), VNR_OK) << c.name;
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE
