// The path smoothers selected by type through the Deshaker dispatcher, one table over the types: still
// and jolted paths, the tripod product, the caller's records, margins, the refused settings and inputs,
// and the bits of a long seeded path on every build.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "engines/moviestab/deshaker/deshaker.h"
#include "engines/moviestab/deshaker/deshaker_exp.h"
#include "engines/moviestab/deshaker/deshaker_linear.h"
#include "engines/moviestab/deshaker/deshaker_midrange.h"
#include "engines/moviestab/deshaker/deshaker_spring.h"
#include "engines/moviestab/deshaker/deshaker_tripod.h"
#include "engines/moviestab/deshaker/deshaker_util.h"
#include "moviestab_test_support.h"

namespace vnr::VNR_INSTANCE {
namespace {

using test::ident8;
using test::shift8;

// Runs the path smoothers frame by frame through the dispatcher and checks the corrections against
// properties, small oracles and stored hashes. Smoother owns a heap and one initialised record,
// and its step and step6 feed one motion in the homography or the affine form and read the failure
// code afterwards. Smoothers keep history between frames, so the two forms, or a disturbed and an
// undisturbed run, are compared on separate instances fed the same path. LinearF is not in this
// list because its homography form does nothing.
constexpr uint32_t kHomographyTypes[] = {DESHAKER_LINEAR, DESHAKER_MIDRANGE, DESHAKER_SPRING,
                                         DESHAKER_TRIPOD, DESHAKER_OIS,      DESHAKER_EXP};

// Gives the size of the object behind impl, for byte snapshots of it. OIS shares the
// Deshaker_Linear record, and the default branch stands for Exp, so a type added to the list needs
// its own case here.
size_t record_bytes(uint32_t type) {
  switch (type) {
    case DESHAKER_LINEAR:
    case DESHAKER_OIS:
      return sizeof(Deshaker_Linear);
    case DESHAKER_MIDRANGE:
      return sizeof(Deshaker_MidRange);
    case DESHAKER_SPRING:
      return sizeof(Deshaker_Spring);
    case DESHAKER_TRIPOD:
      return sizeof(Deshaker_Tripod);
    default:
      return sizeof(Deshaker_Exp);
  }
}

// Owns one dispatcher record from construct to destruct. The delay is set before init, and the
// destructor returns the record to the heap before env is checked and then destroyed as a member.
struct Smoother {
  test::Env env;
  Deshaker d;
  uint32_t type;
  Smoother(uint32_t t, int32_t w = 640, int32_t h = 480, int32_t ow = 576, int32_t oh = 432,
           int32_t delay = 0)
      : type(t) {
    EXPECT_EQ(construct_Deshaker(&d, env.get(), t), VNR_OK);
    EXPECT_EQ(Deshaker_setDelayNum(&d, delay), VNR_OK);
    EXPECT_EQ(Deshaker_init(&d, w, h, ow, oh), VNR_OK);
  }
  ~Smoother() {
    EXPECT_EQ(destruct_Deshaker(&d), VNR_OK);
    EXPECT_TRUE(env.clean());
  }
  // Takes the motion by value because most types divide the matrix they are given by its m8, and
  // the caller's copy must stay usable for an oracle. Passing status hands the check of the result
  // to the caller; otherwise anything but VNR_OK fails the test.
  Mvec8Real step(Mvec8Real in, uint32_t* code = nullptr, ErrorCode* status = nullptr) {
    Mvec8Real out = ident8();
    const ErrorCode st = Deshaker_deshake(&d, &out, &in);
    if (status != nullptr) {
      *status = st;
    } else {
      EXPECT_EQ(st, VNR_OK) << type;
    }
    // 99 is a marker: if the getter failed to write, the tests that expect 0 or 1 would notice.
    uint32_t c = 99;
    EXPECT_EQ(Deshaker_getFailureCode(&d, &c), VNR_OK);
    if (code != nullptr) *code = c;
    return out;
  }
  Mvec6F32 step6(const Mvec6F32& in, uint32_t* code = nullptr) {
    Mvec6F32 out = test::ident6();
    EXPECT_EQ(Deshaker_deshake6F32(&d, &out, &in), VNR_OK) << type;
    uint32_t c = 99;
    EXPECT_EQ(Deshaker_getFailureCode(&d, &c), VNR_OK);
    if (code != nullptr) *code = c;
    return out;
  }
};

// Builds a rotation from the sine of its angle, so s must lie in [-1, 1]; 0.035 gives a cosine of
// about 0.99939. Square root is correctly rounded in IEEE arithmetic while sin and cos are not,
// which matters to the seeded path whose bits are hashed.
Mvec8Real roll8(double s, double tx = 0.0, double ty = 0.0) {
  Mvec8Real m = ident8();
  const double c = std::sqrt(1.0 - s * s);
  m.m[0] = m.m[4] = c;
  m.m[1] = -s;
  m.m[3] = s;
  m.m[2] = tx;
  m.m[5] = ty;
  return m;
}

Mvec6F32 to6(const Mvec8Real& m) {
  Mvec6F32 o;
  EXPECT_EQ(Deshaker_Util_Mvec8Real_toMvec6F32(&o, &m), VNR_OK);
  return o;
}

Mvec8Real to8(const Mvec6F32& m) {
  Mvec8Real o;
  EXPECT_EQ(Deshaker_Util_Mvec6F32_toMvec8Real(&o, &m), VNR_OK);
  return o;
}

// The smoothers' margin test, with the bounds and crop of a w × h frame and an ow × oh output.
int32_t margin(const Mvec8Real& m, int32_t w, int32_t h, int32_t ow, int32_t oh) {
  // The bounds are the centred frame less 5 pixels on each side: 640 x 480 gives -315..315 by
  // -235..235. A 576 x 432 crop reaches 288 and 216, which leaves 27 and 19 pixels. The tests read
  // a result of 0 or more as a crop that fits.
  const Rect bounds{5 - w / 2, 5 - h / 2, w / 2 - 5, h / 2 - 5};
  const Rect crop{-(ow / 2), -(oh / 2), ow / 2, oh / 2};
  int32_t n = 0;
  EXPECT_EQ(Deshaker_Util_calcMargin(&m, &bounds, &crop, &n), VNR_OK);
  return n;
}

// Dividing by m8 makes the check independent of the homography's scale. A tolerance of 0 asks for
// the exact identity.
void expect_identity(const Mvec8Real& m, double tol, uint32_t type) {
  const Mvec8Real I = ident8();
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(m.m[i] / m.m[8], I.m[i], tol) << type << " entry " << i;
}

TEST(DeshakerPaths, StillCameraStaysAtIdentity) {
  for (uint32_t type : kHomographyTypes) {
    // A 626 x 466 crop reaches 313 and 233 against bounds of 315 and 235, so a drift of a few
    // pixels would also show up as a failure code.
    Smoother s(type, 640, 480, 626, 466);
    Smoother a(type, 640, 480, 626, 466);
    for (int f = 0; f < 12; ++f) {
      uint32_t code = 9, code6 = 9;
      expect_identity(s.step(ident8(), &code), 1e-12, type);
      EXPECT_EQ(code, 0u) << type;
      const Mvec6F32 o = a.step6(test::ident6(), &code6);
      EXPECT_EQ(code6, 0u) << type;
      EXPECT_EQ(o.a, 32768);
      EXPECT_EQ(o.d, 32768);
      // The OR is 0 only when all four entries are 0, so one comparison covers them.
      EXPECT_EQ(o.b | o.c | o.tx | o.ty, 0) << type;
    }
  }
}

TEST(DeshakerPaths, SingleJoltIsAbsorbed) {
  // Linear, OIS and Spring give the jolt back to the path; MidRange and Exp follow the jolt as motion
  // while it is in their window and then hold the offset they reached; Tripod keeps it.
  struct Case {
    Mvec8Real jolt;
    int entry;    // m2: translation, m3: roll sine
    double size;  // of the jolt in that entry
  };
  // The sizes repeat the entry each jolt puts in the matrix, since the limits below are fractions
  // of the jolt: 10 pixels across, -8 down, or a roll with sine 0.035.
  const Case cases[] = {{shift8(10.0, 0.0), 2, 10.0}, {shift8(0.0, -8.0), 5, -8.0}, {roll8(0.035), 3, 0.035}};
  for (uint32_t type : kHomographyTypes) {
    for (const Case& c : cases) {
      Smoother s(type);
      std::vector<double> v;
      for (int f = 0; f < 45; ++f) {
        uint32_t code = 9;
        // Two still frames come first, so the jolt at frame 2 meets a settled smoother and v[2] is
        // the correction of the jolted frame itself.
        const Mvec8Real out = s.step(f == 2 ? c.jolt : ident8(), &code);
        EXPECT_EQ(code, 0u) << type;
        v.push_back(out.m[c.entry] / out.m[8]);
      }
      const double size = std::fabs(c.size);
      const bool holds = type == DESHAKER_MIDRANGE || type == DESHAKER_EXP;
      double peak = 0.0;
      for (double x : v) peak = std::max(peak, std::fabs(x));
      // The types that hold an offset may overshoot by 5 percent, the others by rounding only: for
      // 10 pixels that is 10.5 against 10.001.
      EXPECT_LE(peak, size * (holds ? 1.05 : 1.0001)) << type << " entry " << c.entry;
      if (type == DESHAKER_TRIPOD) {
        EXPECT_NEAR(v.back(), c.size, 1e-12);
        continue;
      }
      // A smoother has to let part of the jolt through as motion, so the correction stays strictly
      // below the jolt even on its own frame.
      EXPECT_LT(std::fabs(v[2]), size) << type;
      if (holds) {
        // Nine frames apart the values must agree to a millionth of the jolt, so by frame 35 the
        // jolt no longer influences the output.
        EXPECT_NEAR(v[44], v[35], size * 1e-6) << type << " entry " << c.entry;
      } else {
        EXPECT_LT(std::fabs(v[20]), std::fabs(v[3])) << type << " entry " << c.entry;
        // The vertical channel leaks by the deviation ratio, slowly for small offsets (not Spring's).
        const bool slow = c.entry == 5 && type != DESHAKER_SPRING;
        // With the usual factor a 10-pixel jolt must be below 0.5 pixel by frame 44; with the slow
        // one the 8-pixel vertical jolt only has to be below 7.2.
        EXPECT_LT(std::fabs(v[44]), (slow ? 0.9 : 0.05) * size) << type << " entry " << c.entry;
      }
    }
  }
}

// A 3 × 3 product, the oracle of the tripod's accumulation.
Mvec8Real product(const Mvec8Real& A, const Mvec8Real& B) {
  Mvec8Real o = ident8();
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      // Matrices are row-major. The sum is kept in long double, which on platforms where it is
      // wider than double keeps the oracle's own rounding below that of the code it judges. The
      // result is not divided by m8.
      long double v = 0;
      for (int k = 0; k < 3; ++k) v += (long double)A.m[r * 3 + k] * B.m[k * 3 + c];
      o.m[r * 3 + c] = double(v);
    }
  }
  return o;
}

TEST(DeshakerPaths, TripodCorrectionIsTheProductOfTheMotionsLaggingByTheDelay) {
  for (int32_t delay : {0, 1, 3}) {
    Smoother s(DESHAKER_TRIPOD, 640, 480, 576, 432, delay);
    Smoother a(DESHAKER_TRIPOD, 640, 480, 576, 432, delay);
    std::vector<Mvec8Real> motions;
    Mvec8Real expected = ident8(), expected6 = ident8();
    std::vector<Mvec8Real> motions6;
    for (int f = 0; f < 30; ++f) {
      // Roll, shift and perspective all vary, so the order of the factors matters and a swapped
      // product would be caught.
      Mvec8Real m = roll8(0.004 * std::sin(f * 0.9), 1.5 * std::cos(f * 1.3), -0.7 * f / 10.0);
      m.m[6] = 1e-6 * (f % 3);
      Mvec8Real scaled = m;
      for (double& e : scaled.m) e *= 2.0;  // the smoother divides by m8
      motions.push_back(m);
      const Mvec8Real out = s.step(scaled);
      // The newest motion multiplies from the left. With a delay of 3, frames 0 to 2 expect the
      // identity and frame 3 applies motion 0.
      if (f - delay >= 0) expected = product(motions[f - delay], expected);
      for (int i = 0; i < 9; ++i) EXPECT_NEAR(out.m[i], expected.m[i], 1e-9) << delay << " frame " << f;
      // The affine form accumulates the Q15 motions.
      const Mvec6F32 in6 = to6(m);
      // The affine oracle uses the motion after its trip through Q15, not m itself, so the
      // rounding of the input and the dropped perspective are the same on both sides.
      motions6.push_back(to8(in6));
      uint32_t code = 9;
      const Mvec6F32 o6 = a.step6(in6, &code);
      EXPECT_EQ(code, 0u);
      if (f - delay >= 0) expected6 = product(motions6[f - delay], expected6);
      const Mvec6F32 e6 = to6(expected6);
      // The smoother and the oracle may round the last Q15 unit differently, hence a tolerance of
      // 1 unit for the linear entries and 2 for the shifts.
      EXPECT_NEAR(o6.a, e6.a, 1);
      EXPECT_NEAR(o6.b, e6.b, 1);
      EXPECT_NEAR(o6.tx, e6.tx, 2);
      EXPECT_NEAR(o6.ty, e6.ty, 2);
      Mvec8Real rs;
      EXPECT_EQ(Deshaker_getRollingShutterMvec(&s.d, &rs), VNR_OK);
      // Tripod has no rolling-shutter model and reports an exact identity whatever the motion.
      for (int i = 0; i < 9; ++i) EXPECT_EQ(rs.m[i], ident8().m[i]);
    }
  }
}

TEST(DeshakerPaths, HomographyFormNormalisesTheCallersMotionAffineFormLeavesItAlone) {
  for (uint32_t type : kHomographyTypes) {
    Smoother s(type);
    Mvec8Real in = roll8(0.01, 2.0, 1.0);
    // Scaling by 4, a power of two, is exact in binary floating point, as is dividing it out
    // again, so the entries below can be compared with EXPECT_EQ.
    for (double& e : in.m) e *= 4.0;
    const Mvec8Real before = in;
    Mvec8Real out;
    ASSERT_EQ(Deshaker_deshake(&s.d, &out, &in), VNR_OK) << type;
    const bool divides = type != DESHAKER_SPRING;
    for (int i = 0; i < 9; ++i)
      EXPECT_EQ(in.m[i], divides ? before.m[i] / 4.0 : before.m[i]) << type << " " << i;
    // The affine form: the input is the caller's to keep, and a path of rolls and shifts gives rigid
    // corrections whose crop fits.
    Smoother a(type);
    for (int f = 0; f < 40; ++f) {
      const Mvec6F32 in6 =
          to6(roll8(0.01 * std::sin(f * 0.7), 3.0 * std::sin(f * 1.1), 2.0 * std::cos(f * 0.8)));
      const Mvec6F32 keep = in6;
      const Mvec6F32 o = a.step6(in6);
      EXPECT_EQ(std::memcmp(&keep, &in6, sizeof keep), 0);
      if (type == DESHAKER_LINEAR || type == DESHAKER_OIS || type == DESHAKER_EXP) {
        // The correction is a roll and shift followed by the frame's rolling-shutter model.
        Mvec8Real rs, rsInv, Z;
        const Mvec8Real o8 = to8(o);
        ASSERT_EQ(Deshaker_getRollingShutterMvec(&a.d, &rs), VNR_OK);
        ASSERT_EQ(Mvec8Real_inv(&rsInv, &rs), VNR_OK);
        // With the correction o = rs * Z, multiplying by the inverse of rs from the left leaves Z,
        // the part before the rolling-shutter model.
        ASSERT_EQ(Mvec8Real_mult(&Z, &rsInv, &o8), VNR_OK);
        // A rigid Z has equal diagonal entries, opposite off-diagonal ones and a first column of
        // length 1. The tolerance of 1e-3 leaves room for the Q15 entries of o.
        EXPECT_NEAR(Z.m[0], Z.m[4], 1e-3) << type << " frame " << f;
        EXPECT_NEAR(Z.m[1], -Z.m[3], 1e-3) << type << " frame " << f;
        EXPECT_NEAR(Z.m[0] * Z.m[0] + Z.m[3] * Z.m[3], 1.0, 1e-3) << type << " frame " << f;
      }
      // Tripod is excluded because its correction is the plain product of the motions, whether or
      // not the crop fits.
      if (type != DESHAKER_TRIPOD) {
        EXPECT_GE(margin(to8(o), 640, 480, 576, 432), 0) << type << " frame " << f;
      }
    }
  }
}

TEST(DeshakerMargins, OverflowShiftsTheCorrectionBackWithinOnePass) {
  // A 12-pixel jolt against a crop with a margin of 1 pixel on the right and 5 on the left.
  for (uint32_t type : {DESHAKER_LINEAR, DESHAKER_MIDRANGE, DESHAKER_OIS, DESHAKER_EXP}) {
    Smoother s(type, 640, 480, 620, 460);
    // Without rolling shutter the jolt only shifts the crop, which the overflow step can move back.
    ASSERT_EQ(Deshaker_setRollingShutterCoeff(&s.d, 0.0), VNR_OK);
    uint32_t code = 9;
    // A still frame first shows that the crop fits without motion, so the code of the next frame
    // is due to the jolt alone.
    s.step(ident8(), &code);
    EXPECT_EQ(code, 0u);
    const Mvec8Real out = s.step(shift8(12.0, 0.0), &code);
    EXPECT_EQ(code, 1u) << type;
    EXPECT_GE(margin(out, 640, 480, 620, 460), 0) << type;
    // Shifted back, not pulled to the identity.
    double moved = 0.0;
    for (int i = 0; i < 9; ++i) moved = std::max(moved, std::fabs(out.m[i] / out.m[8] - ident8().m[i]));
    // An identity would give 0 here. The next check bounds the other side: less than half of the
    // 12 pixels may remain as shift.
    EXPECT_GT(moved, 0.1) << type;
    EXPECT_LT(std::fabs(out.m[2] / out.m[8]), 6.0) << type;
  }
}

TEST(DeshakerMargins, CropThatCanNeverFitEndsInTheIdentity) {
  for (uint32_t type : {DESHAKER_LINEAR, DESHAKER_MIDRANGE, DESHAKER_SPRING, DESHAKER_OIS, DESHAKER_EXP}) {
    // Half of 640 is 320, beyond the bound of 315. The second size has height to spare, 200
    // against 235, so its width alone, 315 against 315, has to trigger the failure.
    for (auto [ow, oh] : {std::pair{640, 480}, std::pair{630, 400}}) {
      Smoother s(type, 640, 480, ow, oh);
      Smoother a(type, 640, 480, ow, oh);
      for (int f = 0; f < 6; ++f) {
        // Still frames alternate with jolts because the crop has to fail even when there is no
        // motion to correct.
        const Mvec8Real m = f % 2 == 0 ? roll8(0.02, 9.0, -4.0) : ident8();
        uint32_t code = 0, code6 = 0;
        const Mvec8Real out = s.step(m, &code);
        // Only bit 0 is tested, so other bits of the code may be set beside it.
        EXPECT_EQ(code & 1u, 1u) << type;
        expect_identity(out, 0.0, type);
        const Mvec6F32 o6 = a.step6(to6(m), &code6);
        EXPECT_EQ(code6 & 1u, 1u) << type;
        EXPECT_EQ(o6.a, 32768) << type;
        EXPECT_EQ(o6.d, 32768) << type;
        EXPECT_EQ(o6.b | o6.c | o6.tx | o6.ty, 0) << type;
        // The filters restart: their histories cleared, the frame index back at 0 before it advances.
        if (type == DESHAKER_LINEAR || type == DESHAKER_OIS) {
          // The cast is valid for OIS too, since both types use the Deshaker_Linear record.
          const auto* r = static_cast<const Deshaker_Linear*>(s.d.impl);
          EXPECT_EQ(r->xFilter.index, 1);
          EXPECT_EQ(r->rollFilter.trend, 0.0);
          EXPECT_EQ(r->yFilter.samples[0], 0.0);
          EXPECT_EQ(r->shapeAccumulator.m[0], 1.0);
        } else if (type == DESHAKER_EXP) {
          const auto* r = static_cast<const Deshaker_Exp*>(s.d.impl);
          EXPECT_EQ(r->xFilter.index, 1);
          EXPECT_EQ(r->rollFilter.previous, 0.0);
          EXPECT_EQ(r->yFilter.samples[0], 0.0);
        }
      }
    }
  }
}

TEST(DeshakerRollingShutter, ModelComesFromTheNewestMotionAboutThePreviousCorrection) {
  for (uint32_t type : {DESHAKER_LINEAR, DESHAKER_MIDRANGE, DESHAKER_SPRING, DESHAKER_OIS, DESHAKER_EXP}) {
    Smoother s(type);
    const Mvec8Real prev = s.step(shift8(6.0, -3.0));
    const Mvec8Real m = roll8(0.01, 4.0, 2.0);
    s.step(m);
    Mvec8Real expected, rs;
    // The oracle gets the new motion and the correction returned for the frame before. Passing the
    // frame's own correction would give another model. The coefficient 0.8 applies because no
    // setter was called, and step received a copy of m, so m is still as built.
    ASSERT_EQ(Deshaker_Util_calcRSTransform(&expected, &m, &prev, 640, 480, 0.8, 0), VNR_OK);
    ASSERT_EQ(Deshaker_getRollingShutterMvec(&s.d, &rs), VNR_OK);
    for (int i = 0; i < 9; ++i) EXPECT_DOUBLE_EQ(rs.m[i], expected.m[i]) << type << " " << i;
  }
  // Exp before init: an all-zero model.
  test::Env env;
  Deshaker d;
  ASSERT_EQ(construct_Deshaker(&d, env.get(), DESHAKER_EXP), VNR_OK);
  Mvec8Real rs;
  // The filler makes sure that the zeros read below were written by the call and were not there by
  // chance.
  std::memset(&rs, 0x5A, sizeof rs);
  ASSERT_EQ(Deshaker_getRollingShutterMvec(&d, &rs), VNR_OK);
  for (double v : rs.m) EXPECT_EQ(v, 0.0);
  EXPECT_EQ(destruct_Deshaker(&d), VNR_OK);
  EXPECT_TRUE(env.clean());
}

// A seeded hand-shake path: translation jitter with a slow pan, small rolls, a little scale and tilt.
struct Shake {
  uint64_t state;
  explicit Shake(uint64_t seed) : state(seed) {}
  double next() {  // uniform in [-1, 1), from integers only
    // The state advances modulo 2^64, where unsigned wrap is well defined. The shift keeps the top
    // 53 bits, subtracting 2^52 centres them, and the division is exact: 0 gives -1, 2^52 gives 0
    // and the largest value falls just short of 1.
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return double(int64_t(state >> 11) - (int64_t(1) << 52)) / double(int64_t(1) << 52);
  }
  Mvec8Real motion(int f) {
    // One draw per statement: the order of evaluation of arguments differs between compilers.
    const double s = 0.006 * next();
    // The pan adds 0.3 pixel per frame for 25 frames and takes it back over the next 25, so it
    // wanders 7.5 pixels and returns.
    const double tx = 4.0 * next() + 0.3 * (f % 50 < 25 ? 1 : -1);
    const double ty = 3.0 * next();
    Mvec8Real m = roll8(s, tx, ty);
    const double k = 1.0 + 0.002 * next();
    // Only the linear part is scaled; the shift in entries 2 and 5 keeps its size in pixels. Each
    // call makes six draws, so two generators with one seed stay in step only while they are
    // called equally often.
    for (int i : {0, 1, 3, 4}) m.m[i] *= k;
    m.m[6] = 2e-6 * next();
    m.m[7] = 2e-6 * next();
    return m;
  }
};

// Mixes in one byte at a time by xor and then multiply, starting from h, so a whole path can be
// hashed by passing each result into the next call. It reads raw bytes, so 0.0 and -0.0 differ and
// the result depends on the byte order of the machine.
uint64_t fnv(uint64_t h, const void* p, size_t n) {
  const auto* b = static_cast<const unsigned char*>(p);
  for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
  return h;
}

TEST(DeshakerPaths, ResidueRemovalRelaxesWithoutAmplifyingTheShake) {
  // On a hand-shake of pure shifts there is no perspective or scale to remove: the homography form, which
  // relaxes the residue, follows the affine form, which has none, to half a pixel.
  for (uint32_t type : {DESHAKER_MIDRANGE, DESHAKER_SPRING}) {
    Smoother s(type, 1280, 720, 1152, 648), a(type, 1280, 720, 1152, 648);
    double px = 0.0, py = 0.0;
    for (int f = 0; f < 120; ++f) {
      const double x = 5.0 * std::sin(f * 0.61), y = 4.0 * std::sin(f * 0.47 + 1.0);
      // A smoother takes the motion between frames, not the position, so the path is fed as the
      // difference from the previous x and y.
      const Mvec8Real m = shift8(x - px, y - py);
      px = x;
      py = y;
      uint32_t code = 9;
      const Mvec8Real h = s.step(m, &code);
      // A failure would shift or reset the correction and make the comparison of the two forms
      // meaningless, so it is ruled out first.
      EXPECT_EQ(code, 0u) << type << " frame " << f;
      const Mvec8Real o = to8(a.step6(to6(m)));
      EXPECT_NEAR(h.m[2] / h.m[8], o.m[2], 0.5) << type << " frame " << f;
      EXPECT_NEAR(h.m[5] / h.m[8], o.m[5], 0.5) << type << " frame " << f;
    }
  }
}

TEST(DeshakerPaths, LongSeededPathGivesTheSameBitsOnEveryBuild) {
  struct Expect {
    uint32_t type;
    uint64_t homography, affine;
  };
  const Expect expected[] = {
      {DESHAKER_LINEAR, 0x715cf99b44051c19, 0x20b1e49fbf8681b9},
      {DESHAKER_MIDRANGE, 0xe0722e90ab6b03cd, 0x7a33e42fc090eb53},
      {DESHAKER_SPRING, 0x96555a32eebe4179, 0xac69151c1fdad935},
      {DESHAKER_TRIPOD, 0xb430fcc2949272f1, 0x3732900e8a33ebf8},
      {DESHAKER_OIS, 0x8dfdd5bcde15197c, 0x424025c13a5cabbe},
      {DESHAKER_EXP, 0x51d112b549cbadcd, 0x94f703053d4afdb9},
  };
  for (const Expect& e : expected) {
    Smoother s(e.type, 1280, 720, 1152, 648, 1);
    Smoother a(e.type, 1280, 720, 1152, 648, 1);
    // Both generators start from the same seed, so the homography and affine smoothers see one
    // path, while each type gets a path of its own.
    Shake shake(0x5eed + e.type), shake6(0x5eed + e.type);
    uint64_t h = 1469598103934665603ull, h6 = h;
    for (int f = 0; f < 300; ++f) {
      const Mvec8Real out = s.step(shake.motion(f));
      for (double v : out.m) h = fnv(h, &v, sizeof v);
      const Mvec6F32 o6 = a.step6(to6(shake6.motion(f)));
      // The fields are copied into an array in a fixed order, so the hash does not depend on how
      // Mvec6F32 is laid out or padded.
      const int32_t w[6] = {o6.a, o6.b, o6.tx, o6.c, o6.d, o6.ty};
      h6 = fnv(h6, w, sizeof w);
    }
    // A mismatch prints the computed hash in hex. Any change in the order of floating-point
    // operations in a smoother can alter it, even where the other tests still pass within their
    // tolerances.
    EXPECT_EQ(h, e.homography) << "type " << e.type << std::hex << " 0x" << h;
    EXPECT_EQ(h6, e.affine) << "type " << e.type << std::hex << " 0x" << h6;
  }
}

TEST(DeshakerPaths, ExpIgnoresFixLevelAndFrameRate) {
  std::vector<double> outputs[2];
  for (int variant = 0; variant < 2; ++variant) {
    test::Env env;
    Deshaker d;
    ASSERT_EQ(construct_Deshaker(&d, env.get(), DESHAKER_EXP), VNR_OK);
    ASSERT_EQ(Deshaker_setFixLevel(&d, variant == 0 ? 0 : 7), VNR_OK);
    ASSERT_EQ(Deshaker_setFrameRate(&d, variant == 0 ? 15 : 60), VNR_OK);
    ASSERT_EQ(Deshaker_init(&d, 640, 480, 576, 432), VNR_OK);
    Shake shake(77);
    for (int f = 0; f < 60; ++f) {
      // The level is changed again halfway, when the filters already hold history, so both the
      // setting before init and the change on a running path are covered.
      if (f == 30) {
        ASSERT_EQ(Deshaker_changeFixLevel(&d, variant == 0 ? 0 : 6 << 15), VNR_OK);
      }
      Mvec8Real in = shake.motion(f), out;
      ASSERT_EQ(Deshaker_deshake(&d, &out, &in), VNR_OK);
      for (double v : out.m) outputs[variant].push_back(v);
    }
    EXPECT_EQ(destruct_Deshaker(&d), VNR_OK);
  }
  // The 60 frames of nine entries are compared exactly; one differing bit of weight would mean
  // that a setting had reached the filter.
  EXPECT_EQ(outputs[0], outputs[1]);
}

TEST(DeshakerLimits, SettersRefuseValuesOutsideTheRecordLimits) {
  using Op = ErrorCode (*)(Deshaker*, int32_t);
  const Op fixLevel = Deshaker_setFixLevel, delay = Deshaker_setDelayNum, fps = Deshaker_setFrameRate,
           change = Deshaker_changeFixLevel;
  struct Case {
    uint32_t type;
    Op op;
    int32_t value;
  };
  std::vector<Case> cases;
  for (uint32_t t : {DESHAKER_LINEAR, DESHAKER_MIDRANGE, DESHAKER_SPRING, DESHAKER_OIS}) {
    // The level must be 0 to 7 and the frame rate positive. Exp and Tripod are not in this list;
    // Exp, for one, ignores both settings.
    cases.insert(cases.end(), {{t, fixLevel, -1}, {t, fixLevel, 8}, {t, fps, 0}, {t, fps, -30}});
  }
  for (uint32_t t : kHomographyTypes) {
    cases.insert(cases.end(),
                 {{t, delay, -1}, {t, delay, t == DESHAKER_SPRING ? 8 : 32}, {t, delay, INT32_MIN}});
  }
  for (uint32_t t : {DESHAKER_LINEAR, DESHAKER_OIS}) {
    // These two types check the Q15 value without rounding, so -1, a tiny fraction below level 0,
    // is refused already. The value 8 << 15 is the first one past the range.
    cases.insert(cases.end(), {{t, change, 8 << 15}, {t, change, -1}, {t, change, INT32_MAX}});
  }
  // MidRange rounds the level first: 7.5 becomes 8.
  cases.insert(cases.end(), {{DESHAKER_MIDRANGE, change, 7 * 32768 + 16384},
                             {DESHAKER_MIDRANGE, change, -16385},
                             {DESHAKER_MIDRANGE, change, INT32_MAX}});
  // For MidRange, -16385 is one step more than half a level below 0 and so rounds to -1, outside
  // the range. INT32_MAX has to be refused as well, although adding half a level to it would
  // overflow 32 bits.
  for (const Case& c : cases) {
    Smoother s(c.type);
    std::vector<unsigned char> before(record_bytes(c.type));
    std::memcpy(before.data(), s.d.impl, before.size());
    EXPECT_EQ(c.op(&s.d, c.value), VNR_ERROR_PARAM) << c.type << " value " << c.value;
    // The whole record is compared byte by byte, so a setter that stores the value first and
    // checks it afterwards fails here even though it returns the right error.
    EXPECT_EQ(std::memcmp(before.data(), s.d.impl, before.size()), 0) << c.type << " value " << c.value;
  }
  // The largest values inside the limits are taken.
  for (uint32_t t : kHomographyTypes) {
    // The largest delay is 7 for Spring and 31 for the others. A frame is run after the change to
    // show that the record still works at that limit.
    Smoother s(t);
    EXPECT_EQ(Deshaker_setDelayNum(&s.d, t == DESHAKER_SPRING ? 7 : 31), VNR_OK) << t;
    s.step(shift8(1.0, 1.0));
  }
  Smoother m(DESHAKER_MIDRANGE);
  // One step below 7.5 still rounds to 7, whose window at the default frame rate is 17.
  EXPECT_EQ(Deshaker_changeFixLevel(&m.d, 7 * 32768 + 16383), VNR_OK);
  EXPECT_EQ(static_cast<Deshaker_MidRange*>(m.d.impl)->xFilter.window, 17);
}

TEST(DeshakerLimits, MotionThatWouldPoisonTheHistoryIsRefused) {
  const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
  // A zero or NaN in entry 8 would spoil the division by m8, and a NaN or infinity elsewhere would
  // stay in the filter history and reach later frames.
  const struct {
    int entry;
    double value;
  } bad[] = {{8, 0.0}, {2, nan}, {6, inf}, {0, -inf}, {8, nan}};
  for (uint32_t type : kHomographyTypes) {
    // The twin gets the same path without the bad motions and serves as the reference for the
    // frames after them.
    Smoother s(type), twin(type);
    Shake shake(5), shake2(5);
    for (int f = 0; f < 5; ++f) {
      s.step(shake.motion(f));
      twin.step(shake2.motion(f));
    }
    for (const auto& b : bad) {
      Mvec8Real in = shift8(2.0, 2.0);
      in.m[b.entry] = b.value;
      Mvec8Real keep = in, out = shift8(7.0, 7.0);
      EXPECT_EQ(Deshaker_deshake(&s.d, &out, &in), VNR_ERROR_PARAM) << type << " entry " << b.entry;
      // The bytes are compared because a NaN is unequal to itself, so comparing the entries as
      // numbers would fail even on an untouched input.
      EXPECT_EQ(std::memcmp(&keep, &in, sizeof in), 0) << type;
      EXPECT_EQ(out.m[2], 7.0);
    }
    // The refused calls left no trace: the smoother goes on as its twin.
    for (int f = 5; f < 15; ++f) {
      // Exact bytes are required: a refused motion that had moved an index or entered a sum would
      // show up in one of these ten frames.
      const Mvec8Real a = s.step(shake.motion(f)), b = twin.step(shake2.motion(f));
      EXPECT_EQ(std::memcmp(a.m, b.m, sizeof a.m), 0) << type << " frame " << f;
    }
  }
}

TEST(DeshakerLimits, FocalLengthOfZeroOrNaNIsRefused) {
  for (uint32_t type : {DESHAKER_MIDRANGE, DESHAKER_EXP}) {
    test::Env env;
    Deshaker d;
    ASSERT_EQ(construct_Deshaker(&d, env.get(), type), VNR_OK);
    EXPECT_EQ(Deshaker_setFocalLength(&d, 0.0), VNR_ERROR_PARAM);
    // Negative zero compares equal to zero and must be refused with it. NaN fails every ordered
    // comparison, so a test for zero alone would let it through.
    EXPECT_EQ(Deshaker_setFocalLength(&d, -0.0), VNR_ERROR_PARAM);
    EXPECT_EQ(Deshaker_setFocalLength(&d, std::numeric_limits<double>::quiet_NaN()), VNR_ERROR_PARAM);
    EXPECT_EQ(Deshaker_setFocalLength(&d, -5.0), VNR_OK);  // asks init for the default
    ASSERT_EQ(Deshaker_init(&d, 640, 480, 576, 432), VNR_OK);
    const double f = type == DESHAKER_EXP ? static_cast<Deshaker_Exp*>(d.impl)->focalLength
                                          : static_cast<Deshaker_MidRange*>(d.impl)->focalLength;
    // Init replaces the negative request with 0.8 times the frame width, here 512.
    EXPECT_EQ(f, 0.8 * 640);
    EXPECT_EQ(Deshaker_setFocalLength(&d, 700.0), VNR_OK);
    EXPECT_EQ(destruct_Deshaker(&d), VNR_OK);
    EXPECT_TRUE(env.clean());
  }
  Smoother lin(DESHAKER_LINEAR);
  EXPECT_EQ(Deshaker_setFocalLength(&lin.d, 0.0), VNR_OK);  // Linear takes no focal length
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE
