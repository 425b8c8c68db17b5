/*
 * Pins down the fixed-point arithmetic of the affine motion model down to single bits. Integer
 * operations are compared with hand-worked values or with 64-bit formulas cut to 32 bits, and the
 * floating-point ones with exact doubles under a small tolerance. The tests lean on one another:
 * point mapping checks shift and change of origin, the products check the inverses, and the
 * inverse with a product checks division. Since many expectations are exact, reordering a shift, a
 * rounding or a sum inside an operation can fail here even when the algebra is unchanged.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>

#include "motion/mvec6f32.h"

namespace vnr::VNR_INSTANCE {
namespace {

// 1.0 in Q15. Linear and translation words share this scale, so a translation of kOne is one pixel
// and 16384 is half a pixel.
constexpr int32_t kOne = 32768;

// Initializers run row by row, a, b, tx, then c, d, ty, with x' = a*x + b*y + tx and y' = c*x +
// d*y + ty. The translation is therefore the third and sixth value, not the last two.
Mvec6F32 identity() {
  return Mvec6F32{kOne, 0, 0, 0, kOne, 0};
}

bool same(const Mvec6F32& p, const Mvec6F32& q) {
  return p.a == q.a && p.b == q.b && p.tx == q.tx && p.c == q.c && p.d == q.d && p.ty == q.ty;
}

::testing::AssertionResult Equal(const Mvec6F32& p, const Mvec6F32& q) {
  if (same(p, q)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "[" << p.a << ", " << p.b << ", " << p.tx << ", " << p.c << ", "
                                       << p.d << ", " << p.ty << "] != [" << q.a << ", " << q.b << ", "
                                       << q.tx << ", " << q.c << ", " << q.d << ", " << q.ty << "]";
}

// Low 32 bits of an exact 64-bit value, as a signed word: the oracle for the wrap-around arithmetic.
int32_t low32(int64_t v) {
  // Going through unsigned keeps the value modulo 2^32, which is what a chain of wrapping 32-bit
  // additions and multiplications ends up with, whatever their order.
  return int32_t(uint32_t(uint64_t(v)));
}

TEST(Mvec6F32Record, SetIdentitySetZeroAndCopyWriteAllWords) {
  // Six distinct nonzero words, so a word the call fails to write shows up in the comparison.
  Mvec6F32 m{1, 2, 3, 4, 5, 6};
  EXPECT_EQ(Mvec6F32_setIdentity(&m), VNR_OK);
  EXPECT_TRUE(Equal(m, identity()));
  EXPECT_EQ(Mvec6F32_setZero(&m), VNR_OK);
  EXPECT_TRUE(Equal(m, Mvec6F32{0, 0, 0, 0, 0, 0}));
  const Mvec6F32 src{7, -8, 9, -10, 11, -12};
  EXPECT_EQ(Mvec6F32_copy(&m, &src), VNR_OK);
  EXPECT_TRUE(Equal(m, src));
}

TEST(Mvec6F32Trans, RoundsHalvesUpward) {
  struct Case {
    int32_t tx;
    int32_t expected_x;
  } cases[] = {{0, 10}, {16384, 11}, {-16384, 10}, {-16385, 9}, {16383, 10}, {3 * kOne, 13}};
  // trans adds 16384 and then shifts right by 15, which rounds down. For tx = -16384 the sum is
  // 327680 - 16384 + 16384, giving 10, so 9.5 goes up. One unit less leaves 327679, giving 9.
  for (const Case& c : cases) {
    Mvec6F32 m = identity();
    m.tx = c.tx;
    int32_t x = 0, y = 0;
    EXPECT_EQ(Mvec6F32_trans(&m, &x, &y, 10, -7), VNR_OK);
    EXPECT_EQ(x, c.expected_x) << "tx " << c.tx;
    EXPECT_EQ(y, -7);
  }
}

TEST(Mvec6F32Trans, IdentityMapsEveryPointToItself) {
  const Mvec6F32 m = identity();
  // Negative coordinates matter because the shift rounds down: -1 becomes (-32768 + 16384) >> 15 =
  // -1. A division truncating toward zero would give 0.
  for (int32_t x : {-5000, -1, 0, 1, 4095}) {
    for (int32_t y : {-3000, 0, 2, 4000}) {
      int32_t xo, yo;
      Mvec6F32_trans(&m, &xo, &yo, x, y);
      EXPECT_EQ(xo, x);
      EXPECT_EQ(yo, y);
    }
  }
}

TEST(Mvec6F32Trans, WrapsLikeThirtyTwoBitArithmetic) {
  // The fixed seed repeats the same operands on every run with the same library, so a failure can
  // be reproduced.
  std::mt19937 rng(7);
  std::uniform_int_distribution<int32_t> word(INT32_MIN, INT32_MAX);
  for (int i = 0; i < 2000; ++i) {
    const Mvec6F32 m{word(rng), word(rng), word(rng), word(rng), word(rng), word(rng)};
    const int32_t x = word(rng), y = word(rng);
    int32_t xo, yo;
    Mvec6F32_trans(&m, &xo, &yo, x, y);
    // The sum wraps first and is shifted afterwards. Shifting the 64-bit sum before cutting it
    // would keep high bits that a 32-bit register has already lost.
    EXPECT_EQ(xo, low32(int64_t(m.a) * x + int64_t(m.b) * y + m.tx + 16384) >> 15);
    EXPECT_EQ(yo, low32(int64_t(m.c) * x + int64_t(m.d) * y + m.ty + 16384) >> 15);
  }
}

TEST(Mvec6F32Shift, AddsWholePixelsAfterTheModel) {
  Mvec6F32 m = identity();
  EXPECT_EQ(Mvec6F32_shift(&m, 3, -2), VNR_OK);
  int32_t x, y;
  Mvec6F32_trans(&m, &x, &y, 10, 10);
  EXPECT_EQ(x, 13);
  EXPECT_EQ(y, 8);
  // Whole pixels are added to the translation in Q15, 3 becoming 98304, and the linear words stay
  // as they were.
  EXPECT_TRUE(Equal(m, Mvec6F32{kOne, 0, 3 * kOne, 0, kOne, -2 * kOne}));
}

TEST(Mvec6F32ChangeOrigin, LeavesIdentityUnchanged) {
  for (int32_t o : {-100, 0, 7, 1000}) {
    // For the identity the two origin terms cancel: -o from the new origin and +o from mapping the
    // old one.
    Mvec6F32 m = identity();
    EXPECT_EQ(Mvec6F32_changeOrigin(&m, o, 3 * o + 1), VNR_OK);
    EXPECT_TRUE(Equal(m, identity()));
  }
}

TEST(Mvec6F32ChangeOrigin, MapsShiftedPointsAsTheOldModelDoes) {
  // q -> M(q + o) - o, checked on whole-pixel models where the rounding of trans is exact.
  const Mvec6F32 m{2 * kOne, -kOne, 5 * kOne, 3 * kOne, kOne, -4 * kOne};
  const int32_t ox = 12, oy = -7;
  Mvec6F32 moved = m;
  // The new translation is t - o + L*o, with L the linear part. Here x gives 5 - 12 + 2*12 + 7 =
  // 24 and y gives -4 + 7 + 3*12 - 7 = 32, the same as mapping (12, -7) to (36, 25) and
  // subtracting the origin.
  Mvec6F32_changeOrigin(&moved, ox, oy);
  for (int32_t x : {-3, 0, 4}) {
    for (int32_t y : {-2, 0, 9}) {
      int32_t x1, y1, x2, y2;
      Mvec6F32_trans(&moved, &x1, &y1, x, y);
      Mvec6F32_trans(&m, &x2, &y2, x + ox, y + oy);
      EXPECT_EQ(x1, x2 - ox);
      EXPECT_EQ(y1, y2 - oy);
    }
  }
}

TEST(Mvec6F32ChangeOrigin, WrapsLikeThirtyTwoBitArithmetic) {
  std::mt19937 rng(11);
  std::uniform_int_distribution<int32_t> word(INT32_MIN, INT32_MAX);
  for (int i = 0; i < 1000; ++i) {
    Mvec6F32 m{word(rng), word(rng), word(rng), word(rng), word(rng), word(rng)};
    const Mvec6F32 old = m;
    const int32_t ox = word(rng), oy = word(rng);
    Mvec6F32_changeOrigin(&m, ox, oy);
    // The origin is widened before the shift by 15, so no bits are lost until low32 cuts the whole
    // sum once.
    EXPECT_EQ(m.tx, low32(int64_t(old.tx) - (int64_t(ox) << 15) + int64_t(old.a) * ox + int64_t(old.b) * oy));
    EXPECT_EQ(m.ty, low32(int64_t(old.ty) - (int64_t(oy) << 15) + int64_t(old.c) * ox + int64_t(old.d) * oy));
    EXPECT_EQ(m.a, old.a);
    EXPECT_EQ(m.d, old.d);
  }
}

TEST(Mvec6F32Scale, LeavesIdentityUnchanged) {
  for (int32_t s : {kOne, 2 * kOne, kOne / 4, 3 * kOne}) {
    Mvec6F32 m = identity();
    EXPECT_EQ(Mvec6F32_scale(&m, s, s), VNR_OK);
    EXPECT_TRUE(Equal(m, identity()));
  }
}

TEST(Mvec6F32Scale, EqualFactorsScaleOnlyTheTranslation) {
  Mvec6F32 m{kOne + 100, 1234, 10 * kOne, -999, kOne - 50, -6 * kOne};
  const Mvec6F32 old = m;
  // With equal factors the ratio between the axes is 1, so b and c keep their exact words, while
  // 10 and -6 pixels become 20 and -12.
  EXPECT_EQ(Mvec6F32_scale(&m, 2 * kOne, 2 * kOne), VNR_OK);
  EXPECT_EQ(m.a, old.a);
  EXPECT_EQ(m.b, old.b);
  EXPECT_EQ(m.c, old.c);
  EXPECT_EQ(m.d, old.d);
  EXPECT_EQ(m.tx, 20 * kOne);
  EXPECT_EQ(m.ty, -12 * kOne);
}

TEST(Mvec6F32Scale, UnequalFactorsFollowTheRatioFormulas) {
  Mvec6F32 m{kOne, 1000, 4 * kOne, -2000, kOne, 2 * kOne};
  // Stretching x by sx and y by sy multiplies b by sx/sy and c by sy/sx, and leaves a and d alone.
  EXPECT_EQ(Mvec6F32_scale(&m, 2 * kOne, kOne), VNR_OK);
  // rx = 512 (2 in Q8), ry = 128 (1/2 in Q8).
  EXPECT_EQ(m.b, (1000 * 512) >> 8);
  // The ratios are opposite for the two words: b goes from 1000 to 2000, c from -2000 to -1000.
  EXPECT_EQ(m.c, (-2000 * 128) >> 8);
  // The factor loses 7 bits and the translation 8 before they are multiplied, together the 15 of
  // Q15: 512 * 512 = 262144, or 8 pixels. Low bits of either operand are lost, so moving the shift
  // after the product changes results.
  EXPECT_EQ(m.tx, (2 * kOne >> 7) * ((4 * kOne) >> 8));
  EXPECT_EQ(m.ty, (kOne >> 7) * ((2 * kOne) >> 8));
  EXPECT_EQ(m.a, kOne);
  EXPECT_EQ(m.d, kOne);
}

TEST(Mvec6F32Scale, ZeroFactorIsRefusedAndLeavesTheModel) {
  // Each factor is the divisor of one of the two ratios, so a zero in either place has to be
  // caught before any word is written.
  for (auto [sx, sy] : {std::pair{0, kOne}, std::pair{kOne, 0}, std::pair{0, 0}}) {
    Mvec6F32 m{kOne, 5, 6, 7, kOne, 9};
    const Mvec6F32 old = m;
    EXPECT_EQ(Mvec6F32_scale(&m, sx, sy), VNR_ERROR_PARAM);
    EXPECT_TRUE(Equal(m, old));
  }
}

TEST(Mvec6F32Scale, OverflowingRatioDoesNotTrap) {
  // (sx << 8) = INT32_MIN divided by -1: the 32-bit quotient wraps.
  Mvec6F32 m{kOne, 1, 0, 1, kOne, 0};
  EXPECT_EQ(Mvec6F32_scale(&m, INT32_MIN >> 8, -1), VNR_OK);
  // The sign shows the wrap: the true quotient 2^31 would give +8388608 here, the wrapped one
  // gives -8388608.
  EXPECT_EQ(m.b, int32_t(INT32_MIN) >> 8);
}

using Product = ErrorCode (*)(Mvec6F32*, const Mvec6F32*, const Mvec6F32*);
// These forms compute the same product A·B and differ in how they round, so tests of meaning loop
// over all four, and tests of exact bits treat them one by one.
const Product kProducts[] = {Mvec6F32_mult, Mvec6F32_mult2, Mvec6F32_mult3, Mvec6F32_multDouble};

TEST(Mvec6F32Products, IdentityTimesIdentityIsIdentity) {
  const Mvec6F32 i = identity();
  for (Product p : kProducts) {
    Mvec6F32 out{1, 2, 3, 4, 5, 6};
    EXPECT_EQ(p(&out, &i, &i), VNR_OK);
    EXPECT_TRUE(Equal(out, identity()));
  }
}

TEST(Mvec6F32Products, ApplySecondOperandFirst) {
  // B scales by 1.25, A shifts by (3, 4): A·B keeps the shift, B·A scales it to (3.75, 5).
  const Mvec6F32 A{kOne, 0, 3 * kOne, 0, kOne, 4 * kOne};
  // 40960 is 1.25 in Q15. All words in this test are multiples of 1024, so no form loses bits in
  // its early shifts and one exact result fits all four.
  const Mvec6F32 B{40960, 0, 0, 0, 40960, 0};
  for (Product p : kProducts) {
    Mvec6F32 ab, ba;
    p(&ab, &A, &B);
    p(&ba, &B, &A);
    EXPECT_TRUE(Equal(ab, Mvec6F32{40960, 0, 3 * kOne, 0, 40960, 4 * kOne}));
    EXPECT_TRUE(Equal(ba, Mvec6F32{40960, 0, 122880, 0, 40960, 5 * kOne}));
  }
}

TEST(Mvec6F32Products, IntegerFormsFollowTheirShifts) {
  const Mvec6F32 A{40000, -3000, 123456, 2500, 31000, -654321};
  const Mvec6F32 B{30000, 1700, -98765, -1200, 35000, 43210};
  // A right shift of a negative word rounds down, not toward zero: -3000 >> 5 is -94. The place of
  // each shift therefore shows in the result.
  auto s = [](int32_t v, int n) { return v >> n; };
  Mvec6F32 out;
  // mult drops 5 bits from both factors and 5 more from each product, before the two products are
  // added.
  Mvec6F32_mult(&out, &A, &B);
  EXPECT_EQ(out.a, ((s(A.a, 5) * s(B.a, 5)) >> 5) + ((s(A.b, 5) * s(B.c, 5)) >> 5));
  EXPECT_EQ(out.tx, ((s(A.a, 5) * s(B.tx, 5)) >> 5) + ((s(A.b, 5) * s(B.ty, 5)) >> 5) + A.tx);
  EXPECT_EQ(out.ty, ((s(A.c, 5) * s(B.tx, 5)) >> 5) + ((s(A.d, 5) * s(B.ty, 5)) >> 5) + A.ty);
  // mult2 keeps full linear words and shifts the wrapped sum once. In the translation, the
  // diagonal term drops its 15 bits before multiplying, while the cross term keeps A.b whole and
  // drops its last 5 bits afterwards.
  Mvec6F32_mult2(&out, &A, &B);
  EXPECT_EQ(out.a, low32(int64_t(A.a) * B.a + int64_t(A.b) * B.c) >> 15);
  EXPECT_EQ(out.d, low32(int64_t(A.c) * B.b + int64_t(A.d) * B.d) >> 15);
  EXPECT_EQ(out.tx, s(A.a, 5) * s(B.tx, 10) + ((A.b * s(B.ty, 10)) >> 5) + A.tx);
  EXPECT_EQ(out.ty, s(A.d, 5) * s(B.ty, 10) + ((A.c * s(B.tx, 10)) >> 5) + A.ty);
  Mvec6F32_mult3(&out, &A, &B);
  EXPECT_EQ(out.b, low32(int64_t(A.a) * B.b + int64_t(A.b) * B.d) >> 15);
  // mult3 differs from mult2 in the translation: the cross product is taken at full width, wrapped
  // and cut by 10, and both terms are added before the shared shift by 5.
  EXPECT_EQ(out.tx, A.tx + ((s(A.a, 5) * s(B.tx, 5) + (low32(int64_t(A.b) * B.ty) >> 10)) >> 5));
  EXPECT_EQ(out.ty, A.ty + ((s(A.d, 5) * s(B.ty, 5) + (low32(int64_t(A.c) * B.tx) >> 10)) >> 5));
}

TEST(Mvec6F32Products, OverflowingLinearTermsWrap) {
  // Linear words of about 1.9 push each sum of two Q15 products past 2^31.
  const Mvec6F32 A{62000, 61000, 0, 60000, 63000, 0};
  Mvec6F32 out;
  Mvec6F32_mult2(&out, &A, &A);
  // The sum 62000*62000 + 61000*60000 = 7504000000 wraps to -1085934592, so the word is -33141
  // instead of the unwrapped 229003.
  EXPECT_EQ(out.a, low32(int64_t(A.a) * A.a + int64_t(A.b) * A.c) >> 15);
  EXPECT_EQ(out.b, low32(int64_t(A.a) * A.b + int64_t(A.b) * A.d) >> 15);
  Mvec6F32_mult3(&out, &A, &A);
  EXPECT_EQ(out.c, low32(int64_t(A.c) * A.a + int64_t(A.d) * A.c) >> 15);
}

// Turns a Q15 word into its real value. Dividing by a power of two is exact in double, so the
// oracles built on it start without error.
double real(int32_t w) {
  return w / 32768.0;
}

TEST(Mvec6F32Products, DoubleFormIsCloseToTheExactProduct) {
  std::mt19937 rng(3);
  // Linear words stay within about 1.22 and translations within 200 pixels, so a result reaches at
  // most about 689 pixels and fits 32 bits. A wider range would need an oracle that allows for
  // overflow.
  std::uniform_int_distribution<int32_t> lin(-40000, 40000), tr(-200 * kOne, 200 * kOne);
  for (int i = 0; i < 500; ++i) {
    const Mvec6F32 A{lin(rng), lin(rng), tr(rng), lin(rng), lin(rng), tr(rng)};
    const Mvec6F32 B{lin(rng), lin(rng), tr(rng), lin(rng), lin(rng), tr(rng)};
    Mvec6F32 out;
    EXPECT_EQ(Mvec6F32_multDouble(&out, &A, &B), VNR_OK);
    // Truncation toward zero after a product of 32-bit operands: within one unit of the exact value.
    EXPECT_NEAR(out.a, (real(A.a) * real(B.a) + real(A.b) * real(B.c)) * 32768, 1.01);
    EXPECT_NEAR(out.d, (real(A.c) * real(B.b) + real(A.d) * real(B.d)) * 32768, 1.01);
    EXPECT_NEAR(out.tx, (real(A.a) * real(B.tx) + real(A.b) * real(B.ty)) * 32768 + A.tx, 1.01);
    EXPECT_NEAR(out.ty, (real(A.c) * real(B.tx) + real(A.d) * real(B.ty)) * 32768 + A.ty, 1.01);
  }
}

TEST(Mvec6F32Products, OutputMayAliasAnOperand) {
  const Mvec6F32 A{40000, -3000, 123456, 2500, 31000, -654321};
  const Mvec6F32 B{30000, 1700, -98765, -1200, 35000, 43210};
  for (Product p : kProducts) {
    Mvec6F32 separate;
    p(&separate, &A, &B);
    // Both operand positions are tried, because a product that stored out.a before computing
    // out.tx would read a changed word in one of them.
    Mvec6F32 first = A, second = B;
    p(&first, &first, &B);
    p(&second, &A, &second);
    EXPECT_TRUE(Equal(first, separate));
    EXPECT_TRUE(Equal(second, separate));
  }
}

TEST(Mvec6F32Products, NullPointersAreRefused) {
  const Mvec6F32 i = identity();
  for (Product p : {Mvec6F32_mult, Mvec6F32_mult2, Mvec6F32_mult3, Mvec6F32_div}) {
    // Recognizable words in the output prove that a refused call wrote nothing to it.
    Mvec6F32 out{1, 2, 3, 4, 5, 6};
    EXPECT_EQ(p(nullptr, &i, &i), VNR_ERROR_PARAM);
    EXPECT_EQ(p(&out, nullptr, &i), VNR_ERROR_PARAM);
    EXPECT_EQ(p(&out, &i, nullptr), VNR_ERROR_PARAM);
    EXPECT_TRUE(Equal(out, Mvec6F32{1, 2, 3, 4, 5, 6}));
  }
  Mvec6F32 out{1, 2, 3, 4, 5, 6};
  EXPECT_EQ(Mvec6F32_inv(nullptr, &i), VNR_ERROR_PARAM);
  EXPECT_EQ(Mvec6F32_inv(&out, nullptr), VNR_ERROR_PARAM);
  EXPECT_EQ(Mvec6F32_inv2(nullptr, &i), VNR_ERROR_PARAM);
  EXPECT_EQ(Mvec6F32_inv2(&out, nullptr), VNR_ERROR_PARAM);
  EXPECT_TRUE(Equal(out, Mvec6F32{1, 2, 3, 4, 5, 6}));
}

TEST(Mvec6F32Inverse, IntegerInverseOfIdentityIsIdentity) {
  const Mvec6F32 i = identity();
  Mvec6F32 out{};
  EXPECT_EQ(Mvec6F32_inv(&out, &i), VNR_OK);
  EXPECT_TRUE(Equal(out, identity()));
  EXPECT_EQ(Mvec6F32_inv2(&out, &i), VNR_OK);
  EXPECT_TRUE(Equal(out, identity()));
}

TEST(Mvec6F32Inverse, IntegerInverseRoundsTheTranslationToWholePixels) {
  // The translation is 5.5 pixels. The integer inverse rounds it to 6 before negating, while inv2
  // keeps the half pixel and returns -5.5.
  const Mvec6F32 m{kOne, 0, 11 * kOne / 2, 0, kOne, 0};
  Mvec6F32 out;
  EXPECT_EQ(Mvec6F32_inv(&out, &m), VNR_OK);
  EXPECT_EQ(out.tx, -6 * kOne);
  EXPECT_EQ(Mvec6F32_inv2(&out, &m), VNR_OK);
  EXPECT_EQ(out.tx, -11 * kOne / 2);
  EXPECT_EQ(out.a, kOne);
  EXPECT_EQ(out.ty, 0);
}

TEST(Mvec6F32Inverse, SingularModelIsRefusedAndLeavesOut) {
  // The second model has no zero in its linear part, yet 0.5*0.5 - 0.5*0.5 = 0. It cancels exactly
  // in the integer determinant too, where both products come to 4194304.
  const Mvec6F32 singular[] = {{0, 0, 5 * kOne, 0, 0, -kOne},  // a = b = c = d = 0
                               {kOne / 2, kOne / 2, 0, kOne / 2, kOne / 2, 0}};
  for (const Mvec6F32& m : singular) {
    Mvec6F32 out{1, 2, 3, 4, 5, 6};
    EXPECT_EQ(Mvec6F32_inv(&out, &m), VNR_ERROR_GENERIC);
    EXPECT_TRUE(Equal(out, Mvec6F32{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(Mvec6F32_inv2(&out, &m), VNR_ERROR_GENERIC);
    EXPECT_TRUE(Equal(out, Mvec6F32{1, 2, 3, 4, 5, 6}));
    const Mvec6F32 i = identity();
    // div inverts its second operand, so the failure must pass through with the output still
    // untouched.
    EXPECT_EQ(Mvec6F32_div(&out, &i, &m), VNR_ERROR_GENERIC);
    EXPECT_TRUE(Equal(out, Mvec6F32{1, 2, 3, 4, 5, 6}));
  }
}

TEST(Mvec6F32Inverse, ModelTimesInverseIsIdentityWithinRounding) {
  std::mt19937 rng(5);
  // The diagonal is at least 0.73 and the off-diagonal at most 0.25 in size, which keeps the
  // determinant above 0.47. No random model comes near the singular case, so the inverses must
  // succeed.
  std::uniform_int_distribution<int32_t> diag(24000, 42000), off(-8000, 8000), tr(-100 * kOne, 100 * kOne);
  for (int i = 0; i < 300; ++i) {
    const Mvec6F32 m{diag(rng), off(rng), tr(rng), off(rng), diag(rng), tr(rng)};
    Mvec6F32 inv, prod;
    ASSERT_EQ(Mvec6F32_inv2(&inv, &m), VNR_OK);
    // The rounding of the inverse and of the product add up here, so the tolerance is wider than
    // for either alone.
    Mvec6F32_multDouble(&prod, &m, &inv);
    EXPECT_NEAR(prod.a, kOne, 3);
    EXPECT_NEAR(prod.b, 0, 3);
    EXPECT_NEAR(prod.c, 0, 3);
    EXPECT_NEAR(prod.d, kOne, 3);
    EXPECT_NEAR(prod.tx, 0, 600);  // inverse translation words truncated, then scaled by up to 1.4
    EXPECT_NEAR(prod.ty, 0, 600);
    // The integer inverse, with its Q12 and Q9 scalings, is coarser.
    ASSERT_EQ(Mvec6F32_inv(&inv, &m), VNR_OK);
    Mvec6F32_mult2(&prod, &m, &inv);
    EXPECT_NEAR(prod.a, kOne, 200);
    EXPECT_NEAR(prod.b, 0, 200);
    EXPECT_NEAR(prod.c, 0, 200);
    EXPECT_NEAR(prod.d, kOne, 200);
    EXPECT_NEAR(prod.tx, 0, 2 * kOne);  // inv rounds the translation to whole pixels first
    EXPECT_NEAR(prod.ty, 0, 2 * kOne);
  }
}

TEST(Mvec6F32Inverse, DoubleInverseIsCloseToTheExactInverse) {
  std::mt19937 rng(9);
  std::uniform_int_distribution<int32_t> diag(24000, 42000), off(-8000, 8000), tr(-100 * kOne, 100 * kOne);
  for (int i = 0; i < 300; ++i) {
    const Mvec6F32 m{diag(rng), off(rng), tr(rng), off(rng), diag(rng), tr(rng)};
    Mvec6F32 inv;
    ASSERT_EQ(Mvec6F32_inv2(&inv, &m), VNR_OK);
    // The exact inverse is the adjugate over the determinant, and its translation is minus that
    // matrix applied to (tx, ty).
    const double a = real(m.a), b = real(m.b), c = real(m.c), d = real(m.d), tx = real(m.tx), ty = real(m.ty);
    const double det = a * d - b * c;
    const double ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
    EXPECT_NEAR(inv.a, ia * 32768, 1.01);
    EXPECT_NEAR(inv.b, ib * 32768, 1.01);
    EXPECT_NEAR(inv.c, ic * 32768, 1.01);
    EXPECT_NEAR(inv.d, id * 32768, 1.01);
    // A tolerance of 2 requires the translation to come from unrounded linear values: one unit of
    // error in a linear word, times 100 pixels, would already be 100 units.
    EXPECT_NEAR(inv.tx, -(ia * tx + ib * ty) * 32768, 2);
    EXPECT_NEAR(inv.ty, -(ic * tx + id * ty) * 32768, 2);
  }
}

TEST(Mvec6F32Inverse, IntegerInverseFollowsItsFixedScalings) {
  const Mvec6F32 m{40000, -3000, 5 * kOne + 100, 2500, 31000, -7 * kOne};
  Mvec6F32 out;
  ASSERT_EQ(Mvec6F32_inv(&out, &m), VNR_OK);
  // Two Q12 factors give Q24, the Q30 product c*b is cut by 6 to match, and the last shift leaves
  // Q21. Here (3875*5000 + 117187) >> 3 = 2436523, about 1.16.
  const int32_t det = ((((m.d + 4) >> 3) * ((m.a + 4) >> 3)) - ((m.c * m.b + 32) >> 6)) >> 3;
  // 2^30 over a Q21 determinant is its reciprocal in Q9, here 440. Times a Q15 word that makes
  // Q24, which the rounded shift by 9 brings back to Q15: a = (440*31000 + 256) >> 9 = 26640.
  const int32_t k = 0x40000000 / det;
  const int32_t a = (k * m.d + 256) >> 9, b = -((m.b * k + 256) >> 9);
  const int32_t c = -((m.c * k + 256) >> 9), d = (m.a * k + 256) >> 9;
  // Whole pixels times Q15 words are already Q15, so the translation needs no further shift. With
  // b = 2578 and the pixels rounded to 5 and -7, tx is -(26640*5 - 2578*7) = -115154.
  const int32_t tx0 = (m.tx + 16384) >> 15, ty0 = (m.ty + 16384) >> 15;
  EXPECT_TRUE(Equal(out, Mvec6F32{a, b, -(a * tx0 + b * ty0), c, d, -(c * tx0 + d * ty0)}));
}

TEST(Mvec6F32Inverse, InversesMayWriteTheirInput) {
  const Mvec6F32 m{40000, -3000, 123456, 2500, 31000, -654321};
  for (auto inverse : {Mvec6F32_inv, Mvec6F32_inv2}) {
    Mvec6F32 separate, in_place = m;
    ASSERT_EQ(inverse(&separate, &m), VNR_OK);
    // The translation needs the input's tx and ty together with the new linear words, so an
    // inverse must not store into its input before it has read all of it.
    ASSERT_EQ(inverse(&in_place, &in_place), VNR_OK);
    EXPECT_TRUE(Equal(in_place, separate));
  }
}

TEST(Mvec6F32Div, IsProductWithTheIntegerInverse) {
  const Mvec6F32 A{40000, -3000, 123456, 2500, 31000, -654321};
  const Mvec6F32 B{30000, 1700, -98765, -1200, 35000, 43210};
  Mvec6F32 inv, expected, out;
  ASSERT_EQ(Mvec6F32_inv(&inv, &B), VNR_OK);
  // The pair matters for exact equality: inv with its coarse rounding, then mult2. Using inv2 or
  // another product inside div would change the words.
  Mvec6F32_mult2(&expected, &A, &inv);
  EXPECT_EQ(Mvec6F32_div(&out, &A, &B), VNR_OK);
  EXPECT_TRUE(Equal(out, expected));
  // The output is also the divisor, so the inverse and the product must both be complete before B
  // is overwritten.
  Mvec6F32 alias = B;
  EXPECT_EQ(Mvec6F32_div(&alias, &A, &alias), VNR_OK);
  EXPECT_TRUE(Equal(alias, expected));
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE
