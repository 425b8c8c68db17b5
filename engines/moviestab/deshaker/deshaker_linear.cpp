/*
 * Smooths a camera path by fitting curves to the recent motion of three channels, roll and two
 * translations, and letting a running correction give way to the trend they show. Two smoothers
 * share the record and the code and differ in a constant gain profile handed to construction, init
 * and level changes. A motion passes through DividedSmoother into run_frame, which stores it,
 * forms a candidate from the delayed motion and the last correction, and repeats the filters until
 * the crop fits. Rings, trends and residuals live on between frames, so motions must arrive in
 * order and after init.
 */
#include "engines/moviestab/deshaker/deshaker_linear.h"

#include <initializer_list>

#include "engines/moviestab/deshaker/deshaker_common.h"
#include "engines/moviestab/deshaker/deshaker_linearf.h"
#include "engines/moviestab/deshaker/deshaker_util.h"
#include "engines/moviestab/moviestab_numeric.h"
#include "runtime/memory.h"
#include "runtime/rawdouble.h"

namespace vnr::VNR_INSTANCE {

using deshaker::absd;
using deshaker::clampd;
using deshaker::identity8;
using deshaker::quot;
using moviestab::pmod;

namespace {

constexpr int32_t kRingSize = 32;
constexpr int32_t kPasses = 17;
constexpr int32_t kShapeIterations = 32;
// Takes the place in the roll channel that the frame side has in the translation channels.
constexpr double kRollScale = 3.14 * 0.25;

// Tuning for one fix level. The window counts frames at 30 frames per second; agreement, deviation
// and deadZone are fractions of the frame side, or of kRollScale for roll. change_fix_level turns
// them into the units of each channel.
struct LevelRow {
  int32_t window;
  double shape, agreement, deviation, deadZone, boundXY, boundRoll;
};

constexpr LevelRow kLinearLevels[8] = {
    {4, 0.5, 0.003, 0.2, 0.003, 0.3, 0.3},    {6, 1.0, 0.01, 0.2, 0.004, 0.2, 0.2},
    {8, 1.3, 0.014, 0.24, 0.004, 0.15, 0.15}, {10, 1.5, 0.017, 0.26, 0.005, 0.13, 0.13},
    {12, 1.6, 0.02, 0.3, 0.006, 0.1, 0.1},    {14, 1.7, 0.02, 0.3, 0.006, 0.1, 0.1},
    {16, 1.8, 0.02, 0.3, 0.006, 0.1, 0.1},    {18, 2.0, 0.02, 0.3, 0.006, 0.1, 0.1},
};

// The OIS rows have no shape column; their bounds at level 4 are 0.13.
constexpr LevelRow kOisLevels[8] = {
    {4, 0.0, 0.003, 0.2, 0.003, 0.3, 0.3},    {6, 0.0, 0.01, 0.2, 0.004, 0.2, 0.2},
    {8, 0.0, 0.014, 0.24, 0.004, 0.15, 0.15}, {10, 0.0, 0.017, 0.26, 0.005, 0.13, 0.13},
    {12, 0.0, 0.02, 0.3, 0.006, 0.13, 0.13},  {14, 0.0, 0.02, 0.3, 0.006, 0.1, 0.1},
    {16, 0.0, 0.02, 0.3, 0.006, 0.1, 0.1},    {18, 0.0, 0.02, 0.3, 0.006, 0.1, 0.1},
};

// What distinguishes the two smoothers built on this record.
struct GainProfile {
  // Eight rows, indexed by the whole part of the fix level.
  const LevelRow* rows;
  bool interpolate;    // blend rows L and L + 1 by the fraction of the level
  bool setsShapeTime;  // the level also sets the shape time constant
  bool xDeviation;     // the x filter gets a deviation scale too
  // These factors and the two below multiply the row's values, so one table serves channels of
  // different strength.
  double deadZoneXY, deadZoneRoll;
  double boundXY, boundRoll;
  double shapeTimeConstant;  // after construction
};

constexpr GainProfile kLinear = {kLinearLevels, true, true, false, 1.0, 1.0, 1.0, 1.0, 1.5};
constexpr GainProfile kOis = {kOisLevels, false, false, true, 0.5, 1.5, 1.5, 0.5, 2.0};

// Selects how path_filter_follow derives its leak gain.
enum class Gain { x, y, roll };

// The Ready test of DividedSmoother: all seven rings must exist, since an init that ran out of
// heap may have taken just some of them.
bool has_rings(const Deshaker_Linear* r) {
  if (r->motionRing == nullptr) return false;
  for (const PathFilter* f : {&r->xFilter, &r->yFilter, &r->rollFilter}) {
    if (f->samples == nullptr || f->fitted == nullptr) return false;
  }
  return true;
}

// Clears the history of the channels after a frame without a fit. Windows and gains stay, as they
// depend on level, size and frame rate.
void reset_filters(Deshaker_Linear* r) {
  for (PathFilter* f : {&r->xFilter, &r->yFilter, &r->rollFilter}) {
    for (int32_t i = 0; i < f->length; ++i) f->samples[i] = f->fitted[i] = 0.0;
    f->trend = f->residual = f->trendSlope = 0.0;
    f->index = 0;
  }
  r->shapeAccumulator = identity8();
}

// The x (axis 0) or y (axis 1) channel filter on the candidate C.
ErrorCode translation_filter(Deshaker_Linear* r, const Mvec8Real* rsInv, Mvec8Real* C, int axis) {
  PathFilter* f = axis == 0 ? &r->xFilter : &r->yFilter;
  const int e = axis == 0 ? 2 : 5;
  const Mvec8Real& M = r->motionRing[r->ringHead];
  // The filter takes the rolling-shutter model out first and multiplies it back at the end, so C
  // enters and leaves with the model applied.
  ErrorCode st = Mvec8Real_mult(C, rsInv, C);
  double s = 0.0;
  st |= Deshaker_Util_calcZRotSin(C, &s, r->scanlineOrientation);
  Mvec8Real Z, Zinv;
  st |= deshaker::roll(&Z, s, 0);
  st |= Mvec8Real_inv(&Zinv, &Z);
  // Undoing the roll lets the translation be measured along the unrolled axes; the roll returns
  // after the followed part is gone.
  st |= Mvec8Real_mult(C, &Zinv, C);
  const double t = quot(C->m[e], C->m[8]);
  const double F = deshaker::path_filter_follow(f, t, quot(M.m[e], M.m[8]), r->delayNum, axis);
  // F is a normalised offset, so it is scaled by the m8 that C has at this point.
  C->m[e] -= F * C->m[8];
  st |= Mvec8Real_mult(C, &Z, C);
  return st | Mvec8Real_mult(C, &r->rsMvec, C);
}

// Removes the followed part of the roll. Position and newest sample are both angles; the turn by
// the followed angle is made about a centre taken from C's translation, between taking the model
// out and putting it back.
ErrorCode roll_filter(Deshaker_Linear* r, const Mvec8Real* rsInv, Mvec8Real* C) {
  PathFilter* f = &r->rollFilter;
  const int32_t axis = r->scanlineOrientation;
  ErrorCode st = Mvec8Real_mult(C, rsInv, C);
  // Written as a negation so that a NaN m8 fails too, before the divisions.
  if (!(C->m[8] > 0.0)) return st | VNR_ERROR_PARAM;
  const double cx = C->m[2] / C->m[8], cy = C->m[5] / C->m[8];
  double theta = 0.0, newest = 0.0;
  st |= deshaker::roll_angle(C, axis, &theta);
  st |= deshaker::roll_angle(&r->motionRing[r->ringHead], axis, &newest);
  const double F = deshaker::path_filter_follow(f, theta, newest, r->delayNum, 2);
  Mvec8Real Q;
  // The followed angle goes back to a sine for roll(), and inverse = 1 makes the turn cancel it.
  st |= deshaker::roll(&Q, RawDouble_sin(F), 1);
  st |= Deshaker_Util_changeOriginMvec(&Q, &Q, -cx, -cy);
  st |= Mvec8Real_mult(C, &Q, C);
  return st | Mvec8Real_mult(C, &r->rsMvec, C);
}

// Bleeds the non-rigid part of C (scale, shear, perspective) away over time.
ErrorCode shape_step(Deshaker_Linear* r, const Mvec8Real* rsInv, Mvec8Real* C) {
  double g = r->shapeTimeConstant;
  const double rx = r->xFilter.residual, ry = r->yFilter.residual;
  if (rx != 0.0) {
    // A large residual from the last filter run shortens the time constant: 320 spare pixels and a
    // residual of 160 give 0.8 * 320 / 320 = 0.8, which replaces a g of 1.5.
    const double limit = 0.8 * (double(r->width) - r->outWidth) / absd(2.0 * rx);
    if (limit < g) g = limit;
  }
  if (ry != 0.0) {
    const double limit = 0.8 * (double(r->height) - r->outHeight) / absd(2.0 * ry);
    if (limit < g) g = limit;
  }
  // A time constant of 0 or less has no step that stays below 1.
  if (!(g > 0.0)) return VNR_ERROR_PARAM;
  // Step sizes for the 32 iterations below. With g = 1.5, e is about 0.0208, h about 0.000217 and
  // u about 0.0115.
  const double e = 1.0 / (32.0 * g);
  const double h = e * e / 2.0;
  const double u = e * 1.1 * 0.5;
  // A step above 1 would run past its target; this happens for g below about 0.0221.
  if (h > 1.0) return VNR_ERROR_PARAM;
  const Mvec8Real I = identity8();
  Mvec8Real& S = r->shapeAccumulator;
  ErrorCode st = VNR_OK;
  for (int32_t it = 0; it < kShapeIterations; ++it) {
    double s = 0.0;
    st |= Deshaker_Util_calcZRotSin(C, &s, r->scanlineOrientation);
    if (absd(s) > 1.0) {
      st |= VNR_ERROR_PARAM;
      continue;
    }
    Mvec8Real Z, Zinv, T;
    st |= deshaker::rigid_part(&Z, C, s);
    st |= deshaker::divide_by_m8(C);
    st |= Mvec8Real_inv(&Zinv, &Z);
    st |= Mvec8Real_mult(&T, rsInv, C);
    // What remains once the model and the rigid part are divided out is the distortion to bleed
    // away.
    st |= Mvec8Real_mult(&T, &Zinv, &T);
    // Moves from the identity toward T by the small step h; the inverse of the result is a slight
    // counter-distortion that S collects.
    st |= Deshaker_Util_approachRef(&T, &T, &I, h);
    st |= Mvec8Real_inv(&T, &T);
    st |= Mvec8Real_mult(&S, &T, &S);
    // S is pulled toward the identity before and after it acts on C, so what it collected fades
    // instead of building up.
    st |= Deshaker_Util_approachRef(&S, &I, &S, u);
    st |= Mvec8Real_mult(C, C, &S);
    st |= Deshaker_Util_approachRef(&S, &I, &S, u);
  }
  return st;
}

// One frame. affine: the Q15 form (no shape step, rigid candidate, overflow in pixels).
ErrorCode run_frame(Deshaker_Linear* r, const Mvec8Real* in, bool affine) {
  const int32_t N = r->ringSize, d = r->delayNum;
  const int32_t head = pmod(r->ringHead, N);
  // The frame being corrected lies d slots back: head 0 with delay 4 gives slot 28 of 32.
  const int32_t j = pmod(int64_t(head) - d, N);
  r->ringHead = head;
  // Stored before the model is built, because with delay 0 the model reads this slot.
  r->motionRing[head] = *in;
  r->failureCode = 0;
  ErrorCode st = deshaker::rolling_shutter_model(&r->rsMvec, r->motionRing, N, head, j, d, &r->correction,
                                                 r->width, r->height, r->rsCoeff, r->scanlineOrientation);
  Mvec8Real rsInv;
  // Needed in both forms, as every channel filter takes the model out with it.
  st |= Mvec8Real_inv(&rsInv, &r->rsMvec);
  Mvec8Real C;
  st |= Mvec8Real_mult(&C, &r->motionRing[j], &r->correction);
  st |= Deshaker_Util_constrainScale(&C, &C, 0.8, 1.25);
  if (affine) st |= deshaker::rigid_candidate(&C, &r->rsMvec, r->scanlineOrientation);
  bool fitted = false;
  // Each pass runs on the C and the filter state that the pass before left behind; the ring slots
  // stay the same until the frame ends.
  for (int32_t pass = 0; pass < kPasses && !fitted; ++pass) {
    // Runs once per frame because it advances the accumulator, and before the filters so that they
    // see its result.
    if (pass == 0 && !affine) st |= shape_step(r, &rsInv, &C);
    st |= roll_filter(r, &rsInv, &C);
    st |= translation_filter(r, &rsInv, &C, 0);
    // Takes the x overflow out before the y filter measures C.
    st |= deshaker::take_overflow(&C, 0, &r->bounds, &r->crop, affine, &r->failureCode);
    st |= translation_filter(r, &rsInv, &C, 1);
    st |= deshaker::take_overflow(&C, 1, &r->bounds, &r->crop, affine, &r->failureCode);
    if (deshaker::margin_of(&C, &r->bounds, &r->crop, &st) >= 0) {
      // The correction changes on a fit alone; failed passes leave the previous frame's value in
      // place.
      r->correction = C;
      fitted = true;
    } else {
      // Remains set when a later pass fits, so the code also reports frames that needed more than
      // one pass.
      r->failureCode |= 1u;
    }
  }
  if (!fitted) {
    // Starts from the previous frame's correction, not from the C that failed.
    deshaker::pull_toward_identity(&r->correction, &r->bounds, &r->crop, true, kDeshakerLinearFPullSteps,
                                   &st);
    reset_filters(r);
  }
  // Moves the channels on after the last pass. After a reset they continue from slot 1.
  for (PathFilter* f : {&r->xFilter, &r->yFilter, &r->rollFilter})
    f->index = pmod(int64_t(f->index) + 1, f->length);
  r->ringHead = pmod(int64_t(head) + 1, N);
  return st;
}

ErrorCode construct(Deshaker_Linear* r, Environment* heap, const GainProfile& p) {
  if (r == nullptr || heap == nullptr) return VNR_ERROR_PARAM;
  // The zeroed ring pointers make init allocate, so rings already held must be freed through
  // destruct first.
  mem_set(r, 0, sizeof *r);
  r->correction = r->shapeAccumulator = r->rsMvec = identity8();
  r->ringSize = kRingSize;
  r->fixLevel = 4;
  r->frameRate = 30;
  for (PathFilter* f : {&r->xFilter, &r->yFilter, &r->rollFilter}) {
    f->length = kRingSize;
    f->window = 12;
  }
  // A profile without setsShapeTime keeps this value through level changes.
  r->shapeTimeConstant = p.shapeTimeConstant;
  r->rsCoeff = 0.8;
  r->heap = heap;
  return VNR_OK;
}

// Turns a Q15 level into window, scales and bounds for each channel. It reads the frame size and
// rate, so these must be set before. A level of 147456 is 4.5: row 4, next row 5, fraction 0.5.
ErrorCode change_fix_level(Deshaker_Linear* r, int32_t q, const GainProfile& p) {
  if (r == nullptr) return VNR_ERROR_PARAM;
  const int32_t L = q >> 15;
  // A negative q shifts to a negative L and is refused too. The frame rate is a divisor below, so
  // it must be at least 1.
  if (L < 0 || L > 7 || r->frameRate < 1) return VNR_ERROR_PARAM;
  // Levels from 7 upward blend the last row with itself.
  const int32_t L2 = L > 6 ? 7 : L + 1;
  // A fraction of 0 makes v return the lower row unchanged.
  const double frac = p.interpolate ? double(q) / 32768.0 - L : 0.0;
  const LevelRow &lo = p.rows[L], &hi = p.rows[L2];
  auto v = [&](double LevelRow::*col) { return hi.*col * frac + lo.*col * (1.0 - frac); };
  const double F = r->frameRate, W = r->width, H = r->height;
  int32_t window;
  if (p.interpolate) {
    // At 30 frames per second, level 4.5 blends 12 and 14 frames into 13.
    window = moviestab::trunc_i32(F * (double(hi.window) * frac + double(lo.window) * (1.0 - frac)) / 30.0);
  } else {
    // Level 4 at 60 frames per second gives 12 * 60 / 30 = 24 frames.
    window = int32_t(int64_t(lo.window) * r->frameRate / 30);
  }
  // The rings hold 32 values; a longer window would revisit them.
  if (window > kRingSize) window = kRingSize;
  for (PathFilter* f : {&r->xFilter, &r->yFilter, &r->rollFilter}) f->window = window;
  if (p.setsShapeTime) r->shapeTimeConstant = F * v(&LevelRow::shape) / 30.0;
  struct Dim {
    PathFilter* f;
    double size;
  };
  for (const Dim& dm : {Dim{&r->xFilter, W}, Dim{&r->yFilter, H}}) {
    // The x rule in path_filter_follow does not read a deviation scale; the y rule does.
    if (dm.f == &r->yFilter || p.xDeviation) dm.f->deviationScale = dm.size * v(&LevelRow::deviation);
    // Limits on motion per frame shrink as the rate rises: 0.02 of a 1920 side is 38.4 pixels at
    // 30 frames per second and 19.2 at 60.
    dm.f->agreementScale = dm.size * v(&LevelRow::agreement) * 30.0 / F;
    dm.f->deadZone = p.deadZoneXY * dm.size * v(&LevelRow::deadZone) * 30.0 / F;
    dm.f->gainBound = p.boundXY * v(&LevelRow::boundXY) * 30.0 / F;
  }
  PathFilter* rf = &r->rollFilter;
  rf->deviationScale = v(&LevelRow::deviation) * kRollScale;
  rf->agreementScale = v(&LevelRow::agreement) * kRollScale * 30.0 / F;
  rf->deadZone = p.deadZoneRoll * v(&LevelRow::deadZone) * kRollScale * 30.0 / F;
  rf->gainBound = p.boundRoll * v(&LevelRow::boundRoll) * 30.0 / F;
  return VNR_OK;
}

// Stores the geometry first, since the gains set at the end depend on it. After VNR_ERROR_MALLOC a
// further call takes just the rings still missing.
ErrorCode init(Deshaker_Linear* r, int32_t w, int32_t h, int32_t ow, int32_t oh, const GainProfile& p) {
  if (r == nullptr) return VNR_ERROR_PARAM;
  r->width = w;
  r->height = h;
  r->outWidth = ow;
  r->outHeight = oh;
  deshaker::centred_boxes(&r->bounds, &r->crop, w, h, ow, oh);
  r->correction = identity8();
  if (deshaker::take_motion_ring(r->heap, r->motionRing, r->ringSize, &r->ringHead) != VNR_OK)
    return VNR_ERROR_MALLOC;
  for (PathFilter* f : {&r->xFilter, &r->yFilter, &r->rollFilter}) {
    for (double** ring : {&f->samples, &f->fitted}) {
      if (*ring != nullptr) continue;
      if (deshaker::take_ring(r->heap, *ring, f->length) != VNR_OK) return VNR_ERROR_MALLOC;
      for (int32_t i = 0; i < f->length; ++i) (*ring)[i] = 0.0;
    }
    f->residual = 0.0;
    f->index = 0;
    f->trendSlope = 0.0;
  }
  r->shapeAccumulator = r->rsMvec = identity8();
  r->failureCode = 0;
  // The stored whole level becomes Q15: 4 gives 131072.
  return change_fix_level(r, r->fixLevel << 15, p);
}

using Steps = deshaker::DividedSmoother<Deshaker_Linear, has_rings, run_frame>;

}  // namespace

namespace deshaker {

// Steps 4 to 11 of a channel filter: records the sample of the newest motion and the path value t at the
// corrected frame, and returns the followed part F of t.
double path_filter_follow(PathFilter* f, double t, double newest, int32_t d, int32_t leak) {
  const Gain rule = leak == 0 ? Gain::x : leak == 1 ? Gain::y : Gain::roll;
  const int32_t len = f->length;
  f->samples[f->index] = newest;
  // The delayed slot gets the path value less what the last call left unfollowed. With d = 0 this
  // is the newest slot, so the sample written above is replaced; the order matters.
  f->samples[pmod(int64_t(f->index) - d, len)] = t - f->residual;
  f->fitted[f->index] = quadratic_fit(f->samples, f->index, f->window, len);
  double a = 0.0, b = 0.0;
  // The offset d puts x = 0 at the corrected frame, so a is the fitted path there and b its slope
  // per frame.
  line_fit(f->fitted, f->index, f->window, d, len, &a, &b);
  if (rule == Gain::roll) a = clampd(a, -1.0, 1.0);
  const double G = f->agreementScale * f->agreementScale;
  double P, V;
  if (d <= 0) {
    P = (a + f->trend) / 2.0;
    V = (f->trendSlope + b) / 2.0;
  } else {
    double a2 = 0.0, b2 = 0.0;
    // The second line is read one frame nearer to the newest motion.
    line_fit(f->fitted, f->index, f->window, d - 1, len, &a2, &b2);
    V = (2.0 * b + f->trendSlope + b2) / 4.0;
    const double p = f->trend + V;
    // Blends the prediction p with the fit a, trusting p while they agree within agreementScale.
    // With G = 100, p = 20 and a = 10 give 15, but a = 19 gives about 19.99.
    const double B1 = quot(p * G + a * (p - a) * (p - a), G + (p - a) * (p - a));
    const double B2 = quot(B1 * G + a2 * (B1 - a2) * (B1 - a2), G + (B1 - a2) * (B1 - a2));
    // When B1 stands out on one side of both B2 and the old trend, the old trend gets the double
    // weight: trend 10, B2 12 and B1 16 give 12. Otherwise B1 gets it.
    if ((B1 > B2 && B1 > f->trend) || (B1 < B2 && B1 < f->trend)) {
      P = (2.0 * f->trend + B2 + B1) / 4.0;
    } else {
      P = (B2 + f->trend + 2.0 * B1) / 4.0;
    }
  }
  // Dead zone: small trends count as none.
  const double m = 2.0 * absd(V) + absd(P);
  const double dz2 = f->deadZone * f->deadZone;
  // With V = 0 and a dead zone of 2, P = 2 is halved to 1, while P = 20 stays near 19.8.
  f->trend = quot(P * m * m, m * m + dz2);
  f->trendSlope = quot(V * m * m, m * m + dz2);
  // Leak gain: x uses the bound, y caps the deviation ratio at it, roll floors it there.
  double k = f->gainBound;
  if (rule != Gain::x) {
    const double ratio =
        clampd(quot((t - f->trend) * (t - f->trend), f->deviationScale * f->deviationScale), 0.0, 1.0);
    // With a bound of 0.1, a ratio of 0.04 gives y 0.04 and roll 0.1; a ratio of 0.5 gives y 0.1
    // and roll 0.5.
    k = rule == Gain::y ? (ratio < f->gainBound ? ratio : f->gainBound)
                        : (ratio > f->gainBound ? ratio : f->gainBound);
  }
  const double s2 = f->trendSlope * f->trendSlope;
  // A steep trend pulls the result toward t itself. For t = 30, trend 10 and k = 0.1 the leak
  // gives 12; a squared slope equal to G moves that halfway, to 21.
  double F = quot(t * s2 + (f->trend + k * (t - f->trend)) * G, s2 + G);
  // Overshoot guard: a followed part beyond half of t restarts the filter at t / 2.
  if ((t - 2.0 * F) * t < 0.0) {
    // For example t = 10 with F = 6 restarts at 5.
    F = t / 2.0;
    f->trendSlope = 0.0;
    f->trend = F;
    // Both rings must be refilled, or the next fits would bring the discarded path back.
    for (int32_t i = 0; i < len; ++i) f->samples[i] = f->fitted[i] = F;
  }
  // The next call subtracts this from its path value, and shape_step limits its time constant by
  // it.
  f->residual = t - F;
  return F;
}

// Weighted least-squares line through the n samples ending at slot k. x is 0 at the slot `offset`
// back from k, so the value returned belongs to that frame.
void line_fit(const double* ring, int32_t k, int32_t n, int32_t offset, int32_t len, double* value,
              double* slope) {
  double S0 = 0.0, S1 = 0.0, S2 = 0.0, Y0 = 0.0, Y1 = 0.0;
  for (int32_t i = 1 - n; i <= 0; ++i) {
    const double x = double(i) + offset;
    // Samples further ahead count half as much: with n = 12 and offset 8, x runs from -3 to 8 and
    // those from 4 on have weight 1.
    const double w = x >= double(n / 3) ? 1.0 : 2.0;
    const double y = ring[pmod(int64_t(k) + i, len)];
    S0 += w;
    S1 += w * x;
    S2 += w * x * x;
    Y0 += w * y;
    Y1 += w * x * y;
  }
  const double D = S0 * S2 - S1 * S1;
  // Fewer than two samples determine no line. The slope is not written here, so the caller must
  // have initialised it.
  if (absd(D) < 1e-6) {
    *value = 0.0;
    return;
  }
  *value = (S2 * Y0 - S1 * Y1) / D;
  *slope = (S0 * Y1 - S1 * Y0) / D;
}

// Least-squares parabola through the n samples ending at slot k, of which only the constant term
// is returned: the smoothed value at k, where x is 0.
double quadratic_fit(const double* ring, int32_t k, int32_t n, int32_t len) {
  double S[5] = {0.0, 0.0, 0.0, 0.0, 0.0}, Y[3] = {0.0, 0.0, 0.0};
  for (int32_t i = 1 - n; i <= 0; ++i) {
    const double x = i;
    const double w = i >= n / 3 ? 1.0 : 2.0;
    const double y = ring[pmod(int64_t(k) + i, len)];
    // xp steps through w, w*x and on to w*x^4, which fills the five moments and three right-hand
    // sides in one sweep.
    double xp = w;
    for (int j = 0; j < 5; ++j) {
      S[j] += xp;
      if (j < 3) Y[j] += xp * y;
      xp *= x;
    }
  }
  const double c0 = S[2] * S[4] - S[3] * S[3];
  const double c1 = S[1] * S[4] - S[2] * S[3];
  const double c2 = S[1] * S[3] - S[2] * S[2];
  // Cramer's rule by the first column; the same cofactors serve the numerator, with Y in place of
  // that column.
  const double D = S[0] * c0 - S[1] * c1 + S[2] * c2;
  // Fewer than three samples leave the parabola undetermined and give 0.
  if (absd(D) < 1e-6) return 0.0;
  return (Y[0] * c0 - Y[1] * c1 + Y[2] * c2) / D;
}

}  // namespace deshaker

// Linear.

ErrorCode construct_Deshaker_Linear(Deshaker_Linear* r, Environment* heap) {
  return construct(r, heap, kLinear);
}

// Frees the seven rings and nulls their pointers, so a repeated call frees nothing and deshake
// answers VNR_ERROR_STATE. The record itself stays with the caller.
ErrorCode destruct_Deshaker_Linear(Deshaker_Linear* r) {
  if (r == nullptr) return VNR_ERROR_PARAM;
  deshaker::free_ring(r->heap, r->motionRing);
  for (PathFilter* f : {&r->xFilter, &r->yFilter, &r->rollFilter}) {
    deshaker::free_ring(r->heap, f->samples);
    deshaker::free_ring(r->heap, f->fitted);
  }
  return VNR_OK;
}

// Takes effect on windows and gains at the next init or level change, which divides by the rate;
// hence the lower limit of 1.
ErrorCode Deshaker_Linear_setFrameRate(Deshaker_Linear* r, int32_t fps) {
  if (r == nullptr || fps < 1) return VNR_ERROR_PARAM;
  r->frameRate = fps;
  return VNR_OK;
}

// The focal length plays no part in this smoother; just the record pointer is checked.
ErrorCode Deshaker_Linear_setFocalLength(Deshaker_Linear* r, double) {
  return r == nullptr ? VNR_ERROR_PARAM : VNR_OK;
}

ErrorCode Deshaker_Linear_setMode(Deshaker_Linear* r, int32_t mode) {
  if (r == nullptr) return VNR_ERROR_PARAM;
  r->mode = mode;
  return VNR_OK;
}

// Stores a whole level for init to apply. To change a running smoother,
// Deshaker_Linear_changeFixLevel recomputes the gains at once.
ErrorCode Deshaker_Linear_setFixLevel(Deshaker_Linear* r, int32_t level) {
  if (r == nullptr || level < 0 || level > 7) return VNR_ERROR_PARAM;
  r->fixLevel = level;
  return VNR_OK;
}

ErrorCode Deshaker_Linear_setDelayNum(Deshaker_Linear* r, int32_t delay) {
  // The ring has to hold the delayed frame; a delay equal to its size would land on the newest
  // one.
  if (r == nullptr || delay < 0 || delay >= r->ringSize) return VNR_ERROR_PARAM;
  r->delayNum = delay;
  return VNR_OK;
}

ErrorCode Deshaker_Linear_setScanlineOrientation(Deshaker_Linear* r, int32_t orientation) {
  if (r == nullptr) return VNR_ERROR_PARAM;
  r->scanlineOrientation = orientation;
  return VNR_OK;
}

ErrorCode Deshaker_Linear_setRollingShutterCoeff(Deshaker_Linear* r, double k) {
  if (r == nullptr) return VNR_ERROR_PARAM;
  r->rsCoeff = k;
  return VNR_OK;
}

ErrorCode Deshaker_Linear_setGravity(Deshaker_Linear* r, double, double) {
  return r == nullptr ? VNR_ERROR_PARAM : VNR_OK;
}

ErrorCode Deshaker_Linear_init(Deshaker_Linear* r, int32_t width, int32_t height, int32_t outWidth,
                               int32_t outHeight) {
  return init(r, width, height, outWidth, outHeight, kLinear);
}

// Changes the gains but not the stored fixLevel, so a later init goes back to the stored one.
ErrorCode Deshaker_Linear_changeFixLevel(Deshaker_Linear* r, int32_t levelQ15) {
  return change_fix_level(r, levelQ15, kLinear);
}

// Normalises the caller's motion in place, so in holds different values afterwards unless its m8
// was 1.
ErrorCode Deshaker_Linear_deshake(Deshaker_Linear* r, Mvec8Real* out, Mvec8Real* in) {
  return Steps::deshake(r, out, in);
}

ErrorCode Deshaker_Linear_deshake6F32(Deshaker_Linear* r, Mvec6F32* out, const Mvec6F32* in) {
  return Steps::deshake6(r, out, in);
}

ErrorCode Deshaker_Linear_getFailureCode(Deshaker_Linear* r, uint32_t* code) {
  return deshaker::get_failure_code(r, code);
}

// Gives the identity until a frame has run.
ErrorCode Deshaker_Linear_getRollingShutterMvec(Deshaker_Linear* r, Mvec8Real* out) {
  return deshaker::get_rolling_shutter_mvec(r, out);
}

// OIS: the same record and steps under the OIS gain profile.

ErrorCode construct_Deshaker_OIS(Deshaker_OIS* r, Environment* heap) {
  // Starts with a shape time constant of 2.0, which this profile's level changes leave alone.
  return construct(r, heap, kOis);
}

// Construction, init and level changes need their own profile; the remaining calls can share the
// Linear code because the record is the same.
ErrorCode destruct_Deshaker_OIS(Deshaker_OIS* r) {
  return destruct_Deshaker_Linear(r);
}

ErrorCode Deshaker_OIS_setFrameRate(Deshaker_OIS* r, int32_t fps) {
  return Deshaker_Linear_setFrameRate(r, fps);
}

ErrorCode Deshaker_OIS_setMode(Deshaker_OIS* r, int32_t mode) {
  return Deshaker_Linear_setMode(r, mode);
}

ErrorCode Deshaker_OIS_setFixLevel(Deshaker_OIS* r, int32_t level) {
  return Deshaker_Linear_setFixLevel(r, level);
}

ErrorCode Deshaker_OIS_setDelayNum(Deshaker_OIS* r, int32_t delay) {
  return Deshaker_Linear_setDelayNum(r, delay);
}

ErrorCode Deshaker_OIS_setScanlineOrientation(Deshaker_OIS* r, int32_t orientation) {
  return Deshaker_Linear_setScanlineOrientation(r, orientation);
}

ErrorCode Deshaker_OIS_setRollingShutterCoeff(Deshaker_OIS* r, double k) {
  return Deshaker_Linear_setRollingShutterCoeff(r, k);
}

ErrorCode Deshaker_OIS_setGravity(Deshaker_OIS* r, double gx, double gy) {
  return Deshaker_Linear_setGravity(r, gx, gy);
}

ErrorCode Deshaker_OIS_init(Deshaker_OIS* r, int32_t width, int32_t height, int32_t outWidth,
                            int32_t outHeight) {
  return init(r, width, height, outWidth, outHeight, kOis);
}

// The fraction of the level is dropped: 147456, level 4.5, uses row 4 as it stands.
ErrorCode Deshaker_OIS_changeFixLevel(Deshaker_OIS* r, int32_t levelQ15) {
  return change_fix_level(r, levelQ15, kOis);
}

ErrorCode Deshaker_OIS_deshake(Deshaker_OIS* r, Mvec8Real* out, Mvec8Real* in) {
  return Steps::deshake(r, out, in);
}

ErrorCode Deshaker_OIS_deshake6F32(Deshaker_OIS* r, Mvec6F32* out, const Mvec6F32* in) {
  return Steps::deshake6(r, out, in);
}

ErrorCode Deshaker_OIS_getFailureCode(Deshaker_OIS* r, uint32_t* code) {
  return Deshaker_Linear_getFailureCode(r, code);
}

ErrorCode Deshaker_OIS_getRollingShutterMvec(Deshaker_OIS* r, Mvec8Real* out) {
  return Deshaker_Linear_getRollingShutterMvec(r, out);
}

}  // namespace vnr::VNR_INSTANCE
