/*
 * Smooths camera shake in Q15 fixed point: Deshaker_LinearF_deshake6F32 takes one affine motion
 * per frame and returns the correction for the frame `delay` frames back. It carries the previous
 * correction through that frame's motion, reduces it to a rotation and a translation, and has
 * channel_step decide for roll, x and y how much of it to give up. The channels, the motion ring
 * and the last correction persist between calls, so motions must arrive in frame order. Construct
 * and init must come first; init allocates the rings and derives the gains.
 */
#include "engines/moviestab/deshaker/deshaker_linearf.h"

#include <initializer_list>

#include "engines/moviestab/deshaker/deshaker_util.h"
#include "engines/moviestab/moviestab_numeric.h"
#include "runtime/memory.h"
#include "runtime/numconv.h"

namespace vnr::VNR_INSTANCE {

using moviestab::pmod;
using moviestab::trunc_i32;
using moviestab::wadd;
using moviestab::wadd64;
using moviestab::wdiv64;
using moviestab::wmul64;
using moviestab::wshl64;
using moviestab::wsub;
using moviestab::wsub64;

namespace {

// Length of the motion ring and of both rings in each channel; slots are taken modulo this.
constexpr int32_t kCapacity = 32;
// Each pass filters and shifts the candidate again; one that still does not fit after the last
// pass goes to the pull toward the identity.
constexpr int32_t kPasses = 17;

// windowBase counts frames at 30 frames per second. c0, c1 and c2 are fractions of the frame side,
// or of 3.14 / 4 for roll; c3 sets or bounds the leak gain of x and y, c4 that of roll.
struct LevelRow {
  int32_t windowBase;
  double c0, c1, c2, c3, c4;
};
// Indexed by the fix level. From row 4 on only the window grows.
constexpr LevelRow kLevels[8] = {
    {4, 0.003, 0.2, 0.003, 0.3, 0.3},    {6, 0.01, 0.2, 0.004, 0.2, 0.2},
    {8, 0.014, 0.24, 0.004, 0.15, 0.15}, {10, 0.017, 0.26, 0.005, 0.13, 0.13},
    {12, 0.02, 0.3, 0.006, 0.1, 0.1},    {14, 0.02, 0.3, 0.006, 0.1, 0.1},
    {16, 0.02, 0.3, 0.006, 0.1, 0.1},    {18, 0.02, 0.3, 0.006, 0.1, 0.1},
};

enum class Axis { x, y, rotation };

// Negates in unsigned arithmetic, where the lowest 64-bit value wraps instead of overflowing and
// comes back still negative.
int64_t abs64(int64_t v) {
  return v < 0 ? int64_t(0 - uint64_t(v)) : v;
}

// (p·P + q·Q) / (p + q) with a non-positive denominator replaced by 1.
int64_t blend(int64_t p, int64_t P, int64_t q, int64_t Q) {
  // The weights passed in are squares, so the sum is 0 only when both are 0; the numerator is then
  // 0 as well and so is the result.
  int64_t den = wadd64(p, q);
  if (den <= 0) den = 1;
  return wdiv64(wadd64(wmul64(p, P), wmul64(q, Q)), den);
}

// Weight of a sample at position x of an n-sample window.
int64_t fit_weight(int64_t x, int32_t n) {
  // With n = 12 and positions -5 to 6, the samples at 4, 5 and 6 count half as much as the rest.
  // In the quadratic fit positions end at 0, so from n = 3 on the weight is uniformly 2.
  return x >= n / 3 ? 1 : 2;
}

Mvec6F32 identity6() {
  Mvec6F32 m;
  Mvec6F32_setIdentity(&m);
  return m;
}

// Clears the pointer too, so a second destruct skips the ring and a later init allocates it again.
void free_ring(Environment* heap, int32_t*& p) {
  if (p != nullptr) Heap2_free(heap, p);
  p = nullptr;
}

// One channel step: smooths z (the candidate's component) with u the newest raw value and d the delay;
// returns the part of the candidate that is given up.
int32_t channel_step(DeshakerLinearFChannel* ch, Axis axis, int32_t z, int32_t u, int32_t d) {
  const int32_t cap = ch->capacity;
  ch->values[pmod(ch->index, cap)] = u;
  // z less the part held last time is the motion of the corrected frame itself. This write must
  // follow the one above: with d = 0 both hit the same slot and the corrected sample has to win
  // over the raw one.
  ch->values[pmod(int64_t(ch->index) - d, cap)] = wsub(z, ch->offset);
  ch->fitted[pmod(ch->index, cap)] = Deshaker_LinearF_fitQuadratic(ch->values, ch->index, ch->window, cap);
  // Preset to the current slope because a degenerate fit returns without writing it.
  int32_t s0 = ch->slope;
  // The shift d puts x = 0 at the corrected frame, so y0 is the smoothed motion there, drawn from
  // frames on both sides of it when d is above 0.
  int64_t y0 = Deshaker_LinearF_fitLinear(ch->fitted, ch->index, ch->window, d, cap, &s0);
  if (axis == Axis::rotation) y0 = moviestab::clamp<int64_t>(y0, -32768, 32768);
  const int64_t g = wmul64(ch->g0, ch->g0) >> 15;
  const int64_t level = ch->level, slope = ch->slope;
  int64_t e, v;
  // Without a delay there is no later frame to look at, so the old state and the fit simply share
  // equally.
  if (d < 1) {
    e = (level + y0) / 2;
    v = (slope + s0) / 2;
  } else {
    int32_t s1 = ch->slope;
    // One frame less of shift gives the fit at the frame after the corrected one, used below as a
    // look-ahead.
    const int64_t y1 = Deshaker_LinearF_fitLinear(ch->fitted, ch->index, ch->window, d - 1, cap, &s1);
    v = (slope + 2 * int64_t(s0) + s1) / 4;
    const int64_t p = level + v;
    // The squared gap between prediction and fit is the weight of the fit, against the fixed
    // weight g for the prediction. A small gap keeps the smooth prediction, a large one moves to
    // the fit; at a gap of g0 they count about equally.
    const int64_t D1 = wmul64(abs64(p - y0), abs64(p - y0)) >> 15;
    const int64_t m1 = blend(D1, y0, g, p);
    const int64_t D2 = wmul64(abs64(wsub64(m1, y1)), abs64(wsub64(m1, y1))) >> 15;
    const int64_t m2 = blend(D2, y1, g, m1);
    // When m1 sticks out beyond both its neighbours in time it is a peak or a dip, so the old
    // level gets half the weight to flatten it. Otherwise m1 itself gets the half.
    if ((m1 > m2 && m1 > level) || (m1 < m2 && m1 < level)) {
      e = (m1 + m2 + 2 * level) / 4;
    } else {
      e = (level + m2 + 2 * m1) / 4;
    }
  }
  // Dead zone: small motion is taken as none.
  const int64_t h = wadd64(abs64(e), 2 * abs64(v));
  // Level and slope are scaled by H / (H + Q): at h = g2 they are halved, far above it they pass
  // nearly whole. Roll keeps the full squares because its values are small: at level 4 and 30
  // frames per second g2 is 154, and 154 * 154 = 23716 would shift down to 0.
  int64_t H, Q;
  if (axis == Axis::rotation) {
    H = wmul64(h, h);
    Q = wmul64(ch->g2, ch->g2);
  } else {
    H = wmul64(h, h) >> 15;
    Q = (int64_t(ch->g2) * ch->g2) >> 15;
  }
  const int32_t level1 = int32_t(blend(H, e, Q, 0));
  const int32_t slope1 = int32_t(blend(H, v, Q, 0));
  ch->level = level1;
  ch->slope = slope1;
  // Catch-up: a larger residual is given up faster.
  const int64_t r = int64_t(z) - level1;
  // k is the squared ratio r / g1 in Q15, capped at 1.0: a residual of half g1 gives about 8192, a
  // quarter. The divisor is kept at 1 or more for a g1 too small to survive the shift.
  int64_t kdiv = (int64_t(ch->g1) * ch->g1) >> 15;
  if (kdiv <= 0) kdiv = 1;
  const int64_t k = wdiv64(wmul64(r, r), kdiv);
  const int64_t k1 = k < 32768 ? k : 32768;
  // x leaks at the fixed rate g3. y leaks by the ratio but at most by g3, so a small residual is
  // left nearly alone. Roll leaks by at least g3 and up to the whole residual when it is large.
  int64_t gain;
  if (axis == Axis::x) {
    gain = ch->g3;
  } else if (axis == Axis::y) {
    gain = k1 < ch->g3 ? k1 : ch->g3;
  } else {
    const int64_t g3 = ch->g3 < 0 ? 0 : ch->g3;
    gain = g3 > k1 ? g3 : k1;
  }
  // The leak goes into this frame's result only; the stored level stays at level1.
  const int64_t level2 = int64_t(level1) + int32_t(wmul64(r, gain) >> 15);
  // Pan follow.
  const int64_t q = wmul64(slope1, slope1) >> 15;
  // A steady slope marks a deliberate movement: as its square outgrows g, the result moves from
  // the leaked level to z itself and the channel follows the camera.
  int32_t s = int32_t(blend(g, level2, q, z));
  // The product is negative when s has the sign of z and exceeds half of it: z = 100 with s = 60
  // gives 100 * (100 - 120) = -2000, and s becomes 50. One step therefore gives up at most half of
  // z in its own direction.
  if (wmul64(z, int64_t(z) - 2 * int64_t(s)) < 0) {
    const int32_t half = z / 2;
    ch->slope = 0;
    s = half;
    ch->level = half;
    // The histories are made constant at the same value as the level, so that the next fits agree
    // with the reset state and do not bring back the old slope.
    for (int32_t i = 0; i < cap; ++i) ch->values[i] = ch->fitted[i] = half;
  }
  // The held part, taken off the next candidate to recover that frame's own motion.
  ch->offset = wsub(z, s);
  return s;
}

// Drops history and state but keeps the rings and the gains, so the channel can go on at once.
void clear_channel(DeshakerLinearFChannel* ch) {
  for (int32_t i = 0; i < ch->capacity; ++i) ch->values[i] = ch->fitted[i] = 0;
  ch->level = ch->slope = ch->offset = ch->index = 0;
}

// The translation by (tx, ty) in 1/32768 pixel.
Mvec6F32 translation6(int32_t tx, int32_t ty) {
  Mvec6F32 m = identity6();
  m.tx = tx;
  m.ty = ty;
  return m;
}

// The signed overflow of the crop carried through A on one axis (0 x, 1 y), in whole pixels.
ErrorCode axis_overflow(const Deshaker_LinearF* r, const Mvec6F32* A, int axis, int32_t* overflow) {
  int32_t p[8];
  ErrorCode st = VNR_OK;
  st |= Mvec6F32_trans(A, &p[0], &p[1], r->crop.left, r->crop.top);
  st |= Mvec6F32_trans(A, &p[2], &p[3], r->crop.right, r->crop.top);
  st |= Mvec6F32_trans(A, &p[4], &p[5], r->crop.left, r->crop.bottom);
  st |= Mvec6F32_trans(A, &p[6], &p[7], r->crop.right, r->crop.bottom);
  int64_t nearA, nearB, farA, farB;
  if (axis == 0) {
    // The left corners are tested against the left bound and the right corners against right - 2,
    // the same limits that Deshaker_LinearF_limitToMargin uses.
    nearA = int64_t(p[0]) - r->bounds.left;
    nearB = int64_t(p[4]) - r->bounds.left;
    farA = int64_t(p[2]) - (int64_t(r->bounds.right) - 2);
    farB = int64_t(p[6]) - (int64_t(r->bounds.right) - 2);
  } else {
    nearA = int64_t(p[1]) - r->bounds.top;
    nearB = int64_t(p[3]) - r->bounds.top;
    farA = int64_t(p[5]) - (int64_t(r->bounds.bottom) - 2);
    farB = int64_t(p[7]) - (int64_t(r->bounds.bottom) - 2);
  }
  int64_t lo = 0, hi = 0;
  if (nearA < lo) lo = nearA;
  if (nearB < lo) lo = nearB;
  if (farA > hi) hi = farA;
  if (farB > hi) hi = farB;
  // An overflow on both sides gives 0, since no shift can cure it. Otherwise one pixel is added
  // for rounding room: with a left bound of -955, a corner at -958 gives lo = -3 and o = -4, which
  // puts the corner at -954.
  int64_t o = 0;
  if (lo == 0 && hi != 0) o = hi + 1;
  if (lo != 0 && hi == 0) o = lo - 1;
  *overflow = int32_t(moviestab::clamp<int64_t>(o, -65535, 65535));
  return st;
}

// Moves A's translation on one axis back by the overflow, setting failure bit 0 when there is one.
ErrorCode apply_overflow(Deshaker_LinearF* r, Mvec6F32* A, int axis) {
  int32_t o;
  const ErrorCode st = axis_overflow(r, A, axis, &o);
  if (o != 0) {
    r->failureCode |= 1u;
    // The limit of 65535 on the overflow keeps this product inside 32 bits: 65535 * 32768 =
    // 2147450880.
    const int32_t shift = o * 32768;
    if (axis == 0) {
      A->tx = wsub(A->tx, shift);
    } else {
      A->ty = wsub(A->ty, shift);
    }
  }
  return st;
}

// A motion halved toward the identity.
Mvec6F32 halved(const Mvec6F32& m) {
  // The diagonal is halved around 1.0 rather than 0: 33000 becomes 32884.
  auto toward_one = [](int32_t v) { return int32_t((int64_t(v) - 32768) / 2 + 32768); };
  return Mvec6F32{toward_one(m.a), m.b / 2, m.tx / 2, m.c / 2, toward_one(m.d), m.ty / 2};
}

}  // namespace

ErrorCode construct_Deshaker_LinearF(Deshaker_LinearF* r, Environment* heap) {
  if (r == nullptr || heap == nullptr) return VNR_ERROR_PARAM;
  // Null rings tell init what to allocate; delay 0 and mode 0 are the defaults that follow from
  // the clearing.
  mem_set(r, 0, sizeof *r);
  r->correction = identity6();
  r->rollingShutter = identity6();
  r->motionCapacity = kCapacity;
  for (DeshakerLinearFChannel* ch : {&r->channelX, &r->channelY, &r->channelRot}) {
    ch->capacity = kCapacity;
    ch->window = 12;
  }
  r->fixLevel = 4;
  r->frameRate = 30;
  // 0.8 in Q15.
  r->rollingShutterCoeff = 26214;
  r->heap = heap;
  return VNR_OK;
}

ErrorCode destruct_Deshaker_LinearF(Deshaker_LinearF* r) {
  if (r == nullptr) return VNR_ERROR_PARAM;
  if (r->motions != nullptr) Heap2_free(r->heap, r->motions);
  r->motions = nullptr;
  for (DeshakerLinearFChannel* ch : {&r->channelX, &r->channelY, &r->channelRot}) {
    free_ring(r->heap, ch->values);
    free_ring(r->heap, ch->fitted);
  }
  return VNR_OK;
}

// Takes effect at the next init or changeFixLevel, where the window and gains are computed from
// it.
ErrorCode Deshaker_LinearF_setFrameRate(Deshaker_LinearF* r, int32_t fps) {
  if (r == nullptr || fps < 1) return VNR_ERROR_PARAM;
  r->frameRate = fps;
  return VNR_OK;
}

// Read at each frame: 0 filters the roll, 1 gives all of it up, any other value holds all of it.
ErrorCode Deshaker_LinearF_setMode(Deshaker_LinearF* r, int32_t mode) {
  if (r == nullptr) return VNR_ERROR_PARAM;
  r->mode = mode;
  return VNR_OK;
}

// Only stored here; init turns it into gains, while Deshaker_LinearF_changeFixLevel applies a
// level directly without storing it.
ErrorCode Deshaker_LinearF_setFixLevel(Deshaker_LinearF* r, int32_t level) {
  if (r == nullptr || level < 0 || level > 7) return VNR_ERROR_PARAM;
  r->fixLevel = level;
  return VNR_OK;
}

ErrorCode Deshaker_LinearF_setDelayNum(Deshaker_LinearF* r, int32_t delay) {
  if (r == nullptr) return VNR_ERROR_PARAM;
  r->delay = delay;
  return VNR_OK;
}

ErrorCode Deshaker_LinearF_setScanlineOrientation(Deshaker_LinearF* r, int32_t orientation) {
  if (r == nullptr) return VNR_ERROR_PARAM;
  r->scanlineOrientation = orientation;
  return VNR_OK;
}

ErrorCode Deshaker_LinearF_setRollingShutterCoeff(Deshaker_LinearF* r, double k) {
  if (r == nullptr) return VNR_ERROR_PARAM;
  // Kept in Q15 with the fraction cut off.
  r->rollingShutterCoeff = trunc_i32(k * 32768.0);
  return VNR_OK;
}

ErrorCode Deshaker_LinearF_setGravity(Deshaker_LinearF* r, double, double) {
  if (r == nullptr) return VNR_ERROR_PARAM;
  return VNR_ERROR_UNSUPPORTED;
}

ErrorCode Deshaker_LinearF_init(Deshaker_LinearF* r, int32_t width, int32_t height, int32_t outWidth,
                                int32_t outHeight) {
  if (r == nullptr) return VNR_ERROR_PARAM;
  r->width = width;
  r->height = height;
  r->outWidth = outWidth;
  r->outHeight = outHeight;
  // Coordinates have their origin at the frame centre: 1920 by 1080 gives bounds of -955 to 955
  // and -535 to 535.
  r->bounds = Rect{wsub(5, width / 2), wsub(5, height / 2), wsub(width / 2, 5), wsub(height / 2, 5)};
  r->crop = Rect{-(outWidth / 2), -(outHeight / 2), outWidth / 2, outHeight / 2};
  r->correction = identity6();
  ErrorCode st = VNR_OK;
  // Allocates only what is absent, so after a failed allocation another init fills in just the
  // gaps. Identity entries stand for the motions not yet received while the delay fills up.
  if (r->motions == nullptr) {
    r->motions = static_cast<Mvec6F32*>(Heap2_malloc(r->heap, int32_t(kCapacity * sizeof(Mvec6F32))));
    if (r->motions == nullptr) {
      st |= VNR_ERROR_MALLOC;
    } else {
      for (int32_t i = 0; i < kCapacity; ++i) r->motions[i] = identity6();
      r->motionIndex = 0;
    }
  }
  for (DeshakerLinearFChannel* ch : {&r->channelX, &r->channelY, &r->channelRot}) {
    for (int32_t** ring : {&ch->values, &ch->fitted}) {
      if (*ring != nullptr) continue;
      *ring = static_cast<int32_t*>(Heap2_malloc(r->heap, int32_t(kCapacity * sizeof(int32_t))));
      if (*ring == nullptr) {
        st |= VNR_ERROR_MALLOC;
      } else {
        mem_set(*ring, 0, kCapacity * sizeof(int32_t));
      }
    }
    ch->index = ch->offset = ch->slope = 0;
  }
  r->rollingShutter = identity6();
  r->failureCode = 0;
  // Must come after width and height are stored, since the translation gains are fractions of
  // them.
  return st | Deshaker_LinearF_changeFixLevel(r, r->fixLevel << 15);
}

ErrorCode Deshaker_LinearF_changeFixLevel(Deshaker_LinearF* r, int32_t levelQ15) {
  if (r == nullptr) return VNR_ERROR_PARAM;
  const int32_t l = levelQ15 >> 15;
  if (l < 0 || l > 7 || r->frameRate < 1) return VNR_ERROR_PARAM;
  const LevelRow& t = kLevels[l];
  const double fps = r->frameRate;
  // The window covers the same time at any rate: level 4 spans 12 frames at 30 frames per second
  // and 24 at 60.
  const int32_t window = int32_t(int64_t(t.windowBase) * r->frameRate / 30);
  const double c0 = t.c0 * 32768.0, c1 = t.c1 * 32768.0, c2 = t.c2 * 32768.0;
  const double c3 = t.c3 * 32768.0, c4 = t.c4 * 32768.0;
  struct Dim {
    DeshakerLinearFChannel* ch;
    double size;
  };
  const Dim dims[2] = {{&r->channelX, double(r->width)}, {&r->channelY, double(r->height)}};
  for (const Dim& dm : dims) {
    dm.ch->window = window;
    // g1 is a distance and does not depend on the frame rate. g0, g2 and g3 apply per frame and
    // are scaled by 30 / fps: at level 4, g3 is 3276 at 30 frames per second and 1638 at 60.
    dm.ch->g1 = trunc_i32(dm.size * c1);
    dm.ch->g0 = trunc_i32(c0 * dm.size * 30.0 / fps);
    dm.ch->g2 = trunc_i32(dm.size * c2 * 30.0 / fps);
    dm.ch->g3 = trunc_i32(c3 * 30.0 / fps);
  }
  DeshakerLinearFChannel* rot = &r->channelRot;
  rot->window = window;
  // For roll, 3.14 / 4 takes the place of the frame side, and the samples are sines in Q15.
  rot->g1 = trunc_i32(c1 * 3.14 * 0.25);
  rot->g0 = trunc_i32(c0 * 3.14 * 0.25 * 30.0 / fps);
  rot->g2 = trunc_i32(c2 * 3.14 * 0.25 * 30.0 / fps);
  rot->g3 = trunc_i32(c4 * 30.0 / fps);
  return VNR_OK;
}

ErrorCode Deshaker_LinearF_deshake(Deshaker_LinearF* r, Mvec8Real*, const Mvec8Real*) {
  return r == nullptr ? VNR_ERROR_PARAM : VNR_OK;
}

// The code is cleared at the start of each Deshaker_LinearF_deshake6F32 call, so it must be read
// before the next frame.
ErrorCode Deshaker_LinearF_getFailureCode(Deshaker_LinearF* r, uint32_t* code) {
  if (r == nullptr || code == nullptr) return VNR_ERROR_PARAM;
  *code = r->failureCode;
  return VNR_OK;
}

ErrorCode Deshaker_LinearF_getRollingShutterMvec(Deshaker_LinearF* r, Mvec8Real* out) {
  if (r == nullptr || out == nullptr) return VNR_ERROR_PARAM;
  return Deshaker_Util_Mvec6F32_toMvec8Real(out, &r->rollingShutter);
}

// Solves the normal equations of a parabola for its value at x = 0, the newest sample. Only the
// constant term is wanted, so one row of the inverse matrix is enough.
int32_t Deshaker_LinearF_fitQuadratic(const int32_t* values, int32_t index, int32_t n, int32_t capacity) {
  if (n < 1 || values == nullptr || capacity < 1) return 0;
  // Sums of w·x^k and w·x^k·y over x = 1 - n ... 0; products wrap rather than overflow for windows far
  // beyond the level tables.
  int64_t S[5] = {0, 0, 0, 0, 0}, T[3] = {0, 0, 0};
  for (int64_t x = 1 - int64_t(n); x <= 0; ++x) {
    const int64_t w = fit_weight(x, n);
    const int64_t y = values[pmod(index + x, capacity)];
    int64_t xp = w;
    for (int k = 0; k < 5; ++k) {
      S[k] = wadd64(S[k], xp);
      if (k < 3) T[k] = wadd64(T[k], wmul64(xp, y));
      xp = wmul64(xp, x);
    }
  }
  auto m = wmul64;
  const int64_t D = wsub64(
      wsub64(wsub64(wadd64(m(m(S[0], S[2]), S[4]), m(m(2 * S[1], S[2]), S[3])), m(m(S[2], S[2]), S[2])),
             m(m(S[1], S[1]), S[4])),
      m(m(S[0], S[3]), S[3]));
  // Fewer than three samples do not determine a parabola; the result is then 0.
  if (D == 0) return 0;
  // The three cofactors over the determinant, in Q15. For n = 3, D = 32 and they are 16384, 24576
  // and 8192 (0.5, 0.75 and 0.25); the two older samples cancel and the newest comes back exactly,
  // as a parabola through three points must.
  const int64_t c0 = wdiv64(wshl64(wsub64(m(S[2], S[4]), m(S[3], S[3])), 15), D);
  const int64_t c1 = -wdiv64(wshl64(wsub64(m(S[1], S[4]), m(S[2], S[3])), 15), D);
  const int64_t c2 = wdiv64(wshl64(wsub64(m(S[1], S[3]), m(S[2], S[2])), 15), D);
  return int32_t(wadd64(wadd64(m(c0, T[0]), m(c1, T[1])), m(c2, T[2])) >> 15);
}

int32_t Deshaker_LinearF_fitLinear(const int32_t* values, int32_t index, int32_t n, int32_t shift,
                                   int32_t capacity, int32_t* slope) {
  if (n < 1 || values == nullptr || capacity < 1) return 0;
  // All sums in 64 bits: the 32-bit forms overflow from windows of 47 samples.
  int64_t Sw = 0, Sx = 0, Sxx = 0, Sy = 0, Sxy = 0;
  for (int64_t k = 1 - int64_t(n); k <= 0; ++k) {
    // The shift moves the origin back by that many frames, so the value returned belongs to the
    // sample `shift` slots before the newest.
    const int64_t x = k + shift;
    const int64_t w = fit_weight(x, n);
    const int64_t y = values[pmod(index + k, capacity)];
    Sw += w;
    Sx += w * x;
    Sxx += w * x * x;
    Sy = wadd64(Sy, w * y);
    Sxy = wadd64(Sxy, wmul64(w * x, y));
  }
  const int64_t D = wsub64(wmul64(Sxx, Sw), wmul64(Sx, Sx));
  // A single sample has no slope; the caller's slope is left as it was.
  if (D == 0) return 0;
  // For n = 2, shift = 1 and samples 10, 20 the positions are 0 and 1, D = 1, and the factors are
  // 1, -1 and 2 in Q15. The slope is -30 + 40 = 10 and the value 30 - 20 = 10, the older sample.
  const int64_t qxx = wdiv64(wshl64(Sxx, 15), D);
  const int64_t qx = -wdiv64(wshl64(Sx, 15), D);
  const int64_t qw = wdiv64(wshl64(Sw, 15), D);
  if (slope != nullptr) *slope = int32_t(wadd64(wmul64(qx, Sy), wmul64(qw, Sxy)) >> 15);
  return int32_t(wadd64(wmul64(qxx, Sy), wmul64(qx, Sxy)) >> 15);
}

// Takes the sine from one pair of entries of the inverse, chosen by the scan direction, and
// divides by their length so that scale drops out. The sign is set so that both choices agree with
// Deshaker_LinearF_setRotation under flag 0.
ErrorCode Deshaker_LinearF_calcRotationSin(const Mvec6F32* motion, int32_t* out, int32_t axis) {
  if (motion == nullptr || out == nullptr || (axis != 0 && axis != 1)) return VNR_ERROR_PARAM;
  Mvec6F32 L = identity6();
  const ErrorCode st = Mvec6F32_inv2(&L, motion);
  int32_t num, side;
  if (axis == 0) {
    // Two bits are dropped and the terms limited to 16384, so the sum of squares is at most 2^29
    // and fits in 32 bits. A negative side counts as 0, which limits the angle to a quarter turn
    // either way.
    num = moviestab::clamp(L.c >> 2, -16384, 16384);
    side = (L.a < 0 ? 0 : L.a) >> 2;
  } else {
    num = moviestab::clamp(L.b >> 2, -16384, 16384);
    side = (L.d < 0 ? 0 : L.d) >> 2;
  }
  if (side > 16384) side = 16384;
  const int32_t n = isqrt(num * num + side * side);
  int32_t s = 0;
  if (n != 0) {
    // Inverse entries c = -12000 and a = 16000 give num = -3000, side = 4000 and n = 5000, so q =
    // -19660 and the sine is 19660, about 0.6.
    const int64_t q = int64_t(num) * 32768 / n;
    s = int32_t(moviestab::clamp<int64_t>(axis == 0 ? -q : q, -32768, 32768));
  }
  *out = s;
  return st;
}

ErrorCode Deshaker_LinearF_setRotation(Mvec6F32* out, int32_t s, int32_t flag) {
  if (out == nullptr) return VNR_ERROR_PARAM;
  s = moviestab::clamp(s, -32768, 32768);
  // 1073741824 is 1.0 squared in Q15; the clamp above keeps the root's argument from going
  // negative.
  const int32_t c = isqrt(int32_t(1073741824 - int64_t(s) * s));
  *out = identity6();
  out->a = out->d = c;
  // Any flag other than 0 gives the opposite turn, which is how the caller takes roll out.
  out->b = flag == 0 ? -s : s;
  out->c = flag == 0 ? s : -s;
  return VNR_OK;
}

ErrorCode Deshaker_LinearF_correctRollingShutter(Mvec6F32* out, const Mvec6F32* motion,
                                                 const Mvec6F32* centre, int32_t width, int32_t height,
                                                 int32_t k, int32_t orientation) {
  if (out == nullptr || motion == nullptr || centre == nullptr || width < 1 || height < 1)
    return VNR_ERROR_PARAM;
  const Mvec6F32 T = translation6(wsub(0, centre->tx), wsub(0, centre->ty));
  const Mvec6F32 Tinv = translation6(centre->tx, centre->ty);
  Mvec6F32 L;
  // Moves the origin to the translation of `centre`, so L.tx and L.ty are the displacement of that
  // point and include what rotation and scale do there.
  ErrorCode st = Mvec6F32_multDouble(&L, motion, &Tinv);
  st |= Mvec6F32_multDouble(&L, &T, &L);
  *out = identity6();
  const int64_t kx = int64_t(k) * L.tx, ky = int64_t(k) * L.ty;
  const int64_t n = int64_t(width) * height;
  // k and the displacement are both Q15, so one shift leaves Q15. With k = 26214, a move of 10
  // pixels (327680) and 1080 rows the term is 242, about 0.0074 pixel per row.
  auto term = [](int64_t num, int64_t den) { return int32_t(wdiv64(num, den) >> 15); };
  if (orientation == 0) {
    out->b = wsub(out->b, term(kx, height));
    out->d = wsub(out->d, term(ky, height));
    // Within one row the time advances by a pixel's share only, hence the division by width *
    // height.
    out->a = wsub(out->a, term(kx, n));
    out->c = wsub(out->c, term(ky, n));
  } else if (orientation == 1) {
    out->a = wsub(out->a, term(kx, width));
    out->c = wsub(out->c, term(ky, width));
    out->b = wsub(out->b, term(kx, n));
    out->d = wsub(out->d, term(ky, n));
  } else {
    return st | VNR_ERROR_PARAM;
  }
  // The model is built in one direction and handed out as its inverse.
  return st | Mvec6F32_inv2(out, out);
}

// Measures how the carried crop corners lie within the bounds; the caller takes a margin of 0 or
// more as a fit.
ErrorCode Deshaker_LinearF_limitToMargin(const Mvec6F32* correction, const Rect* bounds, const Rect* crop,
                                         int32_t* out) {
  if (correction == nullptr || bounds == nullptr || crop == nullptr || out == nullptr ||
      !moviestab::valid_rect(bounds) || !moviestab::valid_rect(crop)) {
    return VNR_ERROR_PARAM;
  }
  int32_t q[8];
  ErrorCode st = VNR_OK;
  st |= Mvec6F32_trans(correction, &q[0], &q[1], crop->left, crop->top);
  st |= Mvec6F32_trans(correction, &q[2], &q[3], crop->right, crop->top);
  st |= Mvec6F32_trans(correction, &q[4], &q[5], crop->left, crop->bottom);
  st |= Mvec6F32_trans(correction, &q[6], &q[7], crop->right, crop->bottom);
  int64_t p[8];
  for (int i = 0; i < 8; ++i) p[i] = q[i];
  *out = moviestab::corner_margin<int64_t>(p, bounds->left, bounds->top, int64_t(bounds->right) - 2,
                                           int64_t(bounds->bottom) - 2);
  return st;
}

ErrorCode Deshaker_LinearF_deshake6F32(Deshaker_LinearF* r, Mvec6F32* out, const Mvec6F32* in) {
  if (r == nullptr || out == nullptr || in == nullptr) return VNR_ERROR_PARAM;
  if (r->motions == nullptr || r->channelX.values == nullptr || r->channelX.fitted == nullptr ||
      r->channelY.values == nullptr || r->channelY.fitted == nullptr || r->channelRot.values == nullptr ||
      r->channelRot.fitted == nullptr) {
    return VNR_ERROR_STATE;
  }
  ErrorCode st = VNR_OK;
  r->failureCode = 0;
  const int32_t orient = r->scanlineOrientation;
  // The newest motion is stored before slot j is read, so that with delay 0 the two are the same
  // entry.
  const int32_t i = pmod(r->motionIndex, kCapacity);
  const int32_t j = pmod(int64_t(i) - r->delay, kCapacity);
  const int32_t d = r->delay;
  r->motions[i] = *in;

  // Rolling-shutter model of the rendered frame's motion.
  Mvec6F32 M;
  if (d == 0) {
    M = r->motions[i];
  } else {
    // The product of the motions on either side of the rendered frame covers two intervals;
    // halving it gives the mean for one. Without a delay the later motion is not known yet.
    st |= Mvec6F32_multDouble(&M, &r->motions[pmod(int64_t(j) + 1, kCapacity)], &r->motions[j]);
    M = halved(M);
  }
  Mvec6F32& RS = r->rollingShutter;
  st |= Deshaker_LinearF_correctRollingShutter(&RS, &M, &r->correction, r->width, r->height,
                                               r->rollingShutterCoeff, orient);
  Mvec6F32 RSinv = identity6();
  st |= Mvec6F32_inv2(&RSinv, &RS);

  // The candidate: the previous correction carried through the rendered frame's motion, made rigid.
  Mvec6F32 A0, T, A;
  st |= Mvec6F32_multDouble(&A0, &r->motions[j], &r->correction);
  int32_t s;
  // Only the sine and the translation are taken over, so scale and shear do not build up from
  // frame to frame.
  st |= Deshaker_LinearF_calcRotationSin(&A0, &s, orient);
  st |= Deshaker_LinearF_setRotation(&T, s, 0);
  T.tx = A0.tx;
  T.ty = A0.ty;
  // Between passes A is kept with the rolling-shutter model applied, because that is the form the
  // crop is tested in. Each filter step therefore removes RS first and puts it back afterwards.
  st |= Mvec6F32_multDouble(&A, &RS, &T);

  int32_t uRot = 0;
  st |= Deshaker_LinearF_calcRotationSin(in, &uRot, orient);
  bool fitted = false;
  // A failed pass hands its shifted A to the next. The channels write the same ring slots again,
  // since their index has not moved, but level, slope and offset carry on from the previous pass.
  for (int32_t pass = 0; pass < kPasses && !fitted; ++pass) {
    int32_t z;
    st |= Mvec6F32_multDouble(&A, &RSinv, &A);
    st |= Deshaker_LinearF_calcRotationSin(&A, &z, orient);
    const int32_t ax = A.tx, ay = A.ty;
    // Rotation.
    int32_t sr;
    if (r->mode == 0) {
      sr = channel_step(&r->channelRot, Axis::rotation, z, uRot, d);
    } else if (r->mode == 1) {
      // Giving up the whole roll leaves nothing held.
      sr = z;
      r->channelRot.offset = 0;
    } else {
      // Nothing is given up, so the whole roll stays in the correction.
      sr = 0;
      r->channelRot.offset = z;
    }
    Mvec6F32 R, Ta = translation6(ax, ay), Tna = translation6(wsub(0, ax), wsub(0, ay));
    st |= Deshaker_LinearF_setRotation(&R, sr, 1);
    // The turn is made about the point (ax, ay), so taking out roll leaves the translation of A
    // unchanged for the x and y channels.
    st |= Mvec6F32_multDouble(&R, &R, &Tna);
    st |= Mvec6F32_multDouble(&R, &Ta, &R);
    st |= Mvec6F32_multDouble(&A, &R, &A);
    st |= Mvec6F32_multDouble(&A, &RS, &A);
    st |= Mvec6F32_multDouble(&A, &RSinv, &A);
    // Horizontal translation, with the remaining roll taken out.
    int32_t z2;
    Mvec6F32 Q, Qinv = identity6();
    st |= Deshaker_LinearF_calcRotationSin(&A, &z2, orient);
    st |= Deshaker_LinearF_setRotation(&Q, z2, 0);
    st |= Mvec6F32_inv2(&Qinv, &Q);
    // Turning by the inverse of the remaining roll lines the translation up with the rolled axes;
    // the channel works there and Q turns the result back.
    st |= Mvec6F32_multDouble(&A, &Qinv, &A);
    A.tx = wsub(A.tx, channel_step(&r->channelX, Axis::x, A.tx, in->tx, d));
    st |= Mvec6F32_multDouble(&A, &Q, &A);
    st |= Mvec6F32_multDouble(&A, &RS, &A);
    // Must run while RS is applied, as the shift is measured on the crop as it will be rendered.
    st |= apply_overflow(r, &A, 0);
    // Vertical translation.
    st |= Mvec6F32_multDouble(&A, &RSinv, &A);
    st |= Deshaker_LinearF_calcRotationSin(&A, &z2, orient);
    st |= Deshaker_LinearF_setRotation(&Q, z2, 0);
    Qinv = identity6();
    st |= Mvec6F32_inv2(&Qinv, &Q);
    st |= Mvec6F32_multDouble(&A, &Qinv, &A);
    A.ty = wsub(A.ty, channel_step(&r->channelY, Axis::y, A.ty, in->ty, d));
    st |= Mvec6F32_multDouble(&A, &Q, &A);
    st |= Mvec6F32_multDouble(&A, &RS, &A);
    st |= apply_overflow(r, &A, 1);

    int32_t margin = -1;
    const ErrorCode mst = Deshaker_LinearF_limitToMargin(&A, &r->bounds, &r->crop, &margin);
    st |= mst;
    // Shifting one axis leaves corners outside when both sides overflow, so the whole crop is
    // tested again here. A fit can still carry failure bit 0 from a shift.
    if (mst == VNR_OK && margin >= 0) {
      r->correction = A;
      fitted = true;
    } else {
      r->failureCode |= 1u;
    }
  }
  if (!fitted) {
    // Pull toward the identity until the crop fits; a crop that cannot fit even at the identity, or
    // steps that no longer change the correction, end in the identity itself.
    Mvec6F32& C = r->correction;
    C = A;
    const Mvec6F32 I = identity6();
    bool fits = false;
    for (int32_t step = 0; step < kDeshakerLinearFPullSteps; ++step) {
      int32_t margin = -1;
      if (Deshaker_LinearF_limitToMargin(&C, &r->bounds, &r->crop, &margin) == VNR_OK && margin >= 0) {
        fits = true;
        break;
      }
      int32_t* t[6] = {&C.a, &C.b, &C.tx, &C.c, &C.d, &C.ty};
      const int32_t id[6] = {I.a, I.b, I.tx, I.c, I.d, I.ty};
      bool changed = false;
      for (int k = 0; k < 6; ++k) {
        // 3277 / 32768 is a tenth of the way: a translation of 327680 becomes 294910. The shift
        // rounds down, so a positive difference below 10 gives 0 while a negative one still moves
        // by at least 1.
        const int32_t delta = int32_t(((int64_t(id[k]) - *t[k]) * 3277) >> 15);
        if (delta != 0) changed = true;
        *t[k] = wadd(*t[k], delta);
      }
      if (!changed) break;
    }
    // The loop can end just after a step it did not test, so the final value is checked once more
    // before it is discarded.
    if (!fits) {
      int32_t margin = -1;
      if (!(Deshaker_LinearF_limitToMargin(&C, &r->bounds, &r->crop, &margin) == VNR_OK && margin >= 0))
        C = I;
    }
    // The histories and held offsets describe the candidate that was just abandoned and would pull
    // the next frames back toward it.
    for (DeshakerLinearFChannel* ch : {&r->channelX, &r->channelY, &r->channelRot}) clear_channel(ch);
  }
  // Advanced once per call and not per pass, so each frame takes one slot in every ring however
  // many passes it needed.
  for (DeshakerLinearFChannel* ch : {&r->channelX, &r->channelY, &r->channelRot}) {
    ch->index = pmod(int64_t(ch->index) + 1, ch->capacity);
  }
  r->motionIndex = pmod(int64_t(i) + 1, kCapacity);
  *out = r->correction;
  return st;
}

}  // namespace vnr::VNR_INSTANCE
