// The rolling-shutter variant: settings, init, the two tracking steps per frame, the joint solve with its
// row-model refinement, smoothing, the row pass over the lattice, render and outputs.
#include "engines/moviestab/core/moviestab3_8m_rs.h"

#include <cmath>
#include <initializer_list>
#include <limits>

#include "engines/moviestab/core/moviestab3_rings.h"
#include "engines/moviestab/core/moviestab3_slots.h"
#include "engines/moviestab/core/moviestab3_util.h"
#include "engines/moviestab/core/moviestab3_variant_ops.h"
#include "runtime/memory.h"
#include "runtime/rawdouble.h"

namespace vnr::VNR_INSTANCE {

namespace {

// Slots of motionRing and correctedRing, whose indices wrap modulo this number. They hold the
// current frame and the seven before it; stabilize looks back one and two slots for the solve and
// delayFrameNum slots for the row pass.
constexpr int32_t kRing = 8;
constexpr int32_t kPseudoLength = 3;
constexpr double kPseudoWeight = 0.3;
// Must equal the spacing init uses when it fills the sine and cosine tables, because lookupSinCos
// divides an angle by it to get an index; 4096 steps make a full turn.
constexpr double kTableStep = 0.0015339807878856412;  // pi / 2048

using P6 = MovieStab3_8M_RS_Params;

// A rectangle with zero or negative extent counts as empty, so an all-zero one does too; init then
// leaves the trackers' own detection rectangle alone.
bool rect_empty(const Rect& r) {
  return r.left >= r.right || r.top >= r.bottom;
}

// Keeps rounding just beyond 1 from making the arc sine undefined. A value that is not a number
// fails both comparisons and passes through unchanged.
double clamp_unit(double v) {
  return v < -1.0 ? -1.0 : v > 1.0 ? 1.0 : v;
}

double abs_d(double v) {
  return v < 0 ? -v : v;
}

Mvec8Real identity8() {
  Mvec8Real m;
  Mvec8Real_setIdentity(&m);
  return m;
}

// a x b (b applied first).
Mvec8Real mul(const Mvec8Real& a, const Mvec8Real& b) {
  // The product is built in a fresh local, so the result may be assigned over an operand, as
  // stabilize does with obj->accumulated.
  Mvec8Real o = identity8();
  Mvec8Real_mult(&o, &a, &b);
  return o;
}

// A matrix that cannot be inverted yields the identity and the error is dropped here, so callers
// get a neutral factor and no status bit tells them.
Mvec8Real inverse(const Mvec8Real& a) {
  Mvec8Real o = identity8();
  if (Mvec8Real_inv(&o, &a) != VNR_OK) o = identity8();
  return o;
}

// a / b = a x inverse(b); a singular b counts as the identity.
Mvec8Real divide(const Mvec8Real& a, const Mvec8Real& b) {
  Mvec8Real o = identity8();
  MovieStab3_Util_div(&o, &a, &b);
  return o;
}

void apply(const Mvec8Real& m, double x, double y, double* ox, double* oy) {
  Mvec8Real_trans2DReal(&m, ox, oy, x, y);
}

// The row-time motion of a frame with motions a (this frame) and b (the next) at row time tau.
P6 row_time_motion(const P6& a, const P6& b, double tau) {
  // Integrates a rate that runs linearly from a at tau -0.5 to b at tau +0.5, starting from zero
  // at tau 0. With a.tx 2, b.tx 4 and tau 0.5 this is 0.25 + 1.5 = 1.75. Tilt and focal change
  // stay 0.
  P6 q{};
  q.tx = (b.tx - a.tx) * tau * tau / 2 + (a.tx + b.tx) * tau / 2;
  q.ty = (b.ty - a.ty) * tau * tau / 2 + (a.ty + b.ty) * tau / 2;
  q.roll = (b.roll - a.roll) * tau * tau / 2 + (a.roll + b.roll) * tau / 2;
  return q;
}

// The row shear of a frame for rows of rowTime frame periods.
Mvec8Real row_shear(const P6& a, const P6& b, double rowTime) {
  Mvec8Real H = identity8();
  const double vx = (a.tx + b.tx) / 2, vy = (a.ty + b.ty) / 2;
  // Solves y' = y + vy * rowTime * y', since a row's displacement depends on where it ends up.
  // With vy 100 and rowTime 0.001 the divisor is 0.9 and m[4] is 1.111; with vx 10, m[1] becomes
  // 0.0111. A zero divisor falls back to no stretch.
  const double den = 1.0 - vy * rowTime;
  H.m[4] = den != 0.0 ? 1.0 / den : 1.0;
  H.m[1] = vx * rowTime * H.m[4];
  return H;
}

// Linear prediction of the next frame from the newest parameters t and the ones before, t1: tx of
// 3 then 5 gives 7. The initialiser is positional, so its order must follow the field order of the
// parameter struct.
P6 extrapolate(const P6& t, const P6& t1) {
  return {2 * t.tx - t1.tx,     2 * t.ty - t1.ty,
          2 * t.roll - t1.roll, 2 * t.focalChange - t1.focalChange,
          2 * t.tilt - t1.tilt, 2 * t.tiltDirection - t1.tiltDirection};
}

// A point of a frame moved to the time of its row: the inverse row-time motion, then the row shear.
void correct_point(const MovieStab3_8M_RS* obj, const P6& a, const P6& b, const Mvec8Real& H, double rowTime,
                   double focal, double x, double y, double* ox, double* oy) {
  // Points are centred, so tau is 0 on the middle row, negative above and positive below.
  // composeMvec already produces the inverse motion, so M is applied directly with no further
  // inversion.
  const P6 q = row_time_motion(a, b, y * rowTime);
  Mvec8Real M;
  MovieStab3_8M_RS_composeMvec(&M, &q, obj->sinTable, obj->cosTable, focal);
  double px, py;
  apply(M, x, y, &px, &py);
  apply(H, px, py, ox, oy);
}

// Before init the height is 0 and the result is 0, which avoids a division by zero. A coefficient
// of 0.5 over 1000 rows gives 0.0005 frame periods per row.
double row_time_of(const MovieStab3_8M_RS* obj) {
  // Frame periods per row: coefficient / h; 0 turns the row model off.
  return obj->height > 0 ? obj->rollingShutterCoeff / obj->height : 0.0;
}

int32_t shear_rows(const MovieStab3_8M_RS* obj) {
  // R = h / coefficient, saturated to int32; 0 (no rolling shutter) when the coefficient is 0.
  if (obj->rollingShutterCoeff == 0.0 || !std::isfinite(obj->rollingShutterCoeff)) return 0;
  // A height of 1080 and a coefficient of 0.5 give 2160 rows per frame period. A tiny coefficient
  // can push the quotient beyond int32, where the cast would be undefined, so both ends are
  // clamped first.
  const double r = obj->height / obj->rollingShutterCoeff;
  if (!(r < 2147483647.0)) return r > 0 ? INT32_MAX : INT32_MIN;
  if (!(r > -2147483648.0)) return INT32_MIN;
  return int32_t(r);
}

// A zero-filled record holds zero matrices, which would wipe out any product they enter. Setting
// these to the identity lets the first frames run through the same chains of products as later
// ones.
void reset_motions(MovieStab3_8M_RS* obj) {
  for (Mvec8Real* m :
       {&obj->correction, &obj->outputScale, &obj->outputTransform, &obj->accumulated, &obj->gyroMotion,
        &obj->previousMotionCorrection, &obj->previousCorrected, &obj->shear[0], &obj->shear[1],
        &obj->shear[2], &obj->oneFrame, &obj->previousOneFrame, &obj->twoFrame}) {
    Mvec8Real_setIdentity(m);
  }
}

// Pointers are nulled as they are released and the capacity drops to 0, so the next take_points
// allocates again instead of reusing freed arrays.
ErrorCode release_points(MovieStab3_8M_RS* obj) {
  ErrorCode s = VNR_OK;
  for (int32_t i = 0; i < 3; ++i) {
    for (double** p : {&obj->xNow[i], &obj->yNow[i], &obj->xRef[i], &obj->yRef[i]}) {
      s |= env_release(obj->heap, *p);
      *p = nullptr;
    }
    s |= env_release(obj->heap, obj->weight[i]);
    obj->weight[i] = nullptr;
  }
  obj->pointCapacity = 0;
  return s;
}

// Point-set arrays for `entries` pairs each; larger ones than held are taken anew, zero-filled.
ErrorCode take_points(MovieStab3_8M_RS* obj, int32_t entries) {
  // Capacity never shrinks: a request that fits the held arrays keeps them along with their old
  // contents, so init resets the counts separately.
  if (obj->xNow[0] != nullptr && obj->pointCapacity >= entries) return VNR_OK;
  ErrorCode s = release_points(obj);
  for (int32_t i = 0; i < 3; ++i) {
    for (double** p : {&obj->xNow[i], &obj->yNow[i], &obj->xRef[i], &obj->yRef[i]}) {
      *p = static_cast<double*>(env_alloc(obj->heap, 8 * entries));
      if (*p == nullptr) return s | VNR_ERROR_MALLOC;
      mem_set(*p, 0, uint32_t(8 * entries));
    }
    obj->weight[i] = static_cast<int32_t*>(env_alloc(obj->heap, 4 * entries));
    if (obj->weight[i] == nullptr) return s | VNR_ERROR_MALLOC;
    mem_set(obj->weight[i], 0, uint32_t(4 * entries));
  }
  // Recorded only after every array was obtained. A failure part way leaves the capacity at 0, so
  // a later call releases the partial set and starts over instead of taking the early return.
  obj->pointCapacity = entries;
  return s;
}

// Pyramid sizes in getBufferSize can shrink to nothing; such a level contributes 0 bytes instead
// of reaching image_size with a bad dimension.
int64_t image_bytes(int32_t w, int32_t h, int32_t format) {
  if (w < 1 || h < 1) return 0;
  return image_size(w, h, format, IMAGE_SIZE_BYTES);
}

// Runs the tasks forked and joined, or inline in order without an executor.
ErrorCode run_pair(ParallelExecutor* ex, int32_t (*f0)(void*), void* d0, int32_t n0, int32_t (*f1)(void*),
                   void* d1, int32_t n1) {
  // The status codes of both tasks are merged by OR. With an executor the join must finish before
  // returning, because callers keep the task records and their result variables on the stack.
  if (ex == nullptr) return ErrorCode(f0(d0)) | ErrorCode(f1(d1));
  ErrorCode s = ParallelExecutor_fork(ex, f0, d0, n0);
  s |= ParallelExecutor_fork(ex, f1, d1, n1);
  s |= ParallelExecutor_join(ex);
  return s;
}

// Tracked positions are fixed point with 32768 steps per tracker pixel; s brings them to full size
// and hw, hh centre them. With s 4 and hw 960, a trackX of 3276800 becomes 400 - 960 = -560. The
// outputs are written even when the result is false.
bool usable_block(const SoftGyroFPList& list, int32_t k, double s, double hw, double hh, double* xn,
                  double* yn) {
  *xn = list.trackX[k] * s / 32768.0 - hw;
  *yn = list.trackY[k] * s / 32768.0 - hh;
  return !(*xn < -hw || *yn < -hh || list.usedFlag[k] == 0);
}

// Full weight up to an error of 16 pixels, then falling as 16 / e, so the curve has no jump:
// weight 100 stays 100 at e = 16, drops to 50 at 32, and truncates to 0 beyond 1600.
int32_t shrink_weight(int32_t w, double e) {
  return e > 16.0 ? int32_t(16.0 * w / e) : w;
}

// Row-corrected pairs of one point set into the solver.
ErrorCode corrected_pairs(MovieStab3_8M_RS_PairTask* t, int32_t slot, int32_t i, int32_t j, int32_t refFrame,
                          int32_t nowFrame) {
  MovieStab3_8M_RS* obj = t->obj;
  const double f = obj->gyro.focalLength;
  // Slot d must already hold this frame's corrected motion; the refinement pass calls
  // estimateShear before it starts these tasks.
  const int32_t d = obj->correctedIndex;
  P6 p[4];  // P_{t-2}, P_{t-1}, P_t, P_{t+1}
  MovieStab3_8M_RS_decomposeMvec(&obj->correctedRing[(d + kRing - 2) % kRing], &p[0], f);
  MovieStab3_8M_RS_decomposeMvec(&obj->correctedRing[(d + kRing - 1) % kRing], &p[1], f);
  MovieStab3_8M_RS_decomposeMvec(&obj->correctedRing[d], &p[2], f);
  // The next frame is not known yet, so its motion is predicted. Entry 3 exists so that nowFrame 2
  // has a successor; frame numbers above 2 would read past p.
  p[3] = extrapolate(p[2], p[1]);
  const double rowTime = row_time_of(obj);
  const P6 &ra = p[refFrame], &rb = p[refFrame + 1], &na = p[nowFrame], &nb = p[nowFrame + 1];
  const Mvec8Real Hr = row_shear(ra, rb, rowTime), Hn = row_shear(na, nb, rowTime);
  const int32_t n = obj->count[slot];
  // Consecutive parts meet exactly, without gap or overlap: 101 points in two parts give 0..50 and
  // 50..101, ends excluded. The product is formed in 64 bits so that it cannot overflow.
  const int32_t from = int32_t(int64_t(n) * t->part / t->parts),
                to = int32_t((int64_t(n) * t->part + n) / t->parts);
  ErrorCode s = VNR_OK;
  for (int32_t k = from; k < to; ++k) {
    double rx, ry, nx, ny;
    correct_point(obj, ra, rb, Hr, rowTime, f, obj->xRef[slot][k], obj->yRef[slot][k], &rx, &ry);
    correct_point(obj, na, nb, Hn, rowTime, f, obj->xNow[slot][k], obj->yNow[slot][k], &nx, &ny);
    s |= MILsm_addReal(&obj->solver, i, rx, ry, j, nx, ny, double(obj->weight[slot][k]));
  }
  return s;
}

}  // namespace

// Helpers of the row model.

ErrorCode MovieStab3_8M_RS_normalizeMatrix(Mvec8Real* out, const Mvec8Real* in) {
  // Input and output may be the same matrix. With a zero m[8] the output is an unscaled copy and
  // the error is returned. The divisor is held in d because the loop overwrites m[8] as well.
  if (out == nullptr || in == nullptr) return VNR_ERROR_PARAM;
  const double d = in->m[8];
  if (d == 0.0) {
    if (out != in) *out = *in;
    return VNR_ERROR_PARAM;
  }
  if (out != in) *out = *in;
  for (double& v : out->m) v /= d;
  return VNR_OK;
}

ErrorCode MovieStab3_8M_RS_lookupSinCos(const double* sinTable, const double* cosTable, double* s, double* c,
                                        double angle) {
  if (sinTable == nullptr || cosTable == nullptr || s == nullptr || c == nullptr) return VNR_ERROR_PARAM;
  // A non-finite angle has no remainder to look up and is answered as angle 0, with a status of
  // success.
  if (!std::isfinite(angle)) {
    *s = 0.0;
    *c = 1.0;
    return VNR_OK;
  }
  // Entry i stands for the angle (i - 1024) steps, so angle 0 belongs at index 1024; 5120 is that
  // plus one full period. For pi / 2 the sum is 6144, which the remainder below turns into 2048.
  double u = angle / kTableStep + 5120.0;
  // A whole period is 4096 entries: the non-negative remainder serves every angle.
  u -= 4096.0 * std::floor(u / 4096.0);
  const int32_t i0 = int32_t(u), i1 = i0 + 1;
  // Linear interpolation between neighbours: u = 1024.25 weights entry 1024 by 0.75 and entry 1025
  // by 0.25.
  const double w0 = double(i1) - u, w1 = 1.0 - w0;
  auto entry = [](const double* table, int32_t i) {
    // The upper neighbour can be 4096, which wraps to 0. Indices beyond the stored table use the
    // entry kRsTableSize earlier with its sign flipped, as sine and cosine change sign over half a
    // turn.
    const int32_t j = i % 4096;
    return j < kRsTableSize ? table[j] : -table[j - kRsTableSize];
  };
  *s = w0 * entry(sinTable, i0) + w1 * entry(sinTable, i1);
  *c = w0 * entry(cosTable, i0) + w1 * entry(cosTable, i1);
  return VNR_OK;
}

// Reads a forward motion, whereas composeMvec writes the inverse one: decomposing a matrix and
// composing the result gives the inverse of that matrix, not the matrix itself. The parameters are
// filled even when normalising failed; the status reports it.
ErrorCode MovieStab3_8M_RS_decomposeMvec(const Mvec8Real* in, P6* p, double focal) {
  if (in == nullptr || p == nullptr) return VNR_ERROR_PARAM;
  Mvec8Real m = *in;
  ErrorCode st = MovieStab3_8M_RS_normalizeMatrix(&m, in);
  const double* q = m.m;
  const double r = RawDouble_hypot(q[6], q[7]);
  // Without a perspective part the tilt direction is undefined; c = 1 and s = 0 reduce the
  // formulas for A and B to q[1] and q[4].
  double c = 1.0, s = 0.0;
  p->tiltDirection = 0.0;
  if (r > 0) {
    c = q[6] / r;
    s = -q[7] / r;
    p->tiltDirection = RawDouble_asin(clamp_unit(s));
  }
  p->tilt = RawDouble_atan(focal * r);
  const double A = -q[3] * s * s + q[1] * c * c + (q[0] - q[4]) * s * c;
  const double B = q[4] * c * c + q[0] * s * s + (q[1] + q[3]) * s * c;
  double k = RawDouble_hypot(B, A);
  // A zero or non-numeric magnification is replaced by 1, since both the roll and the focal change
  // divide by it.
  if (!(k > 0)) k = 1.0;
  // The arc sine covers only a quarter turn to either side, so the roll lies within -pi/2..pi/2.
  p->roll = RawDouble_asin(clamp_unit(-A / k));
  // Magnification is expressed as a change of focal length: with focal 1000 and k 1.25 it is 800 -
  // 1000 = -200, which composeMvec turns back into the factor 0.8.
  p->focalChange = focal / k - focal;
  p->tx = q[2];
  p->ty = q[5];
  return st;
}

// Builds the inverse of the motion the parameters describe: with no roll, tilt or focal change, a
// tx of 5 comes out as m[2] = -5. m[8] differs from 1 once tilt and translation are both present,
// so the result is not normalised. On an error the output is left untouched.
ErrorCode MovieStab3_8M_RS_composeMvec(Mvec8Real* out, const P6* p, const double* sinTable,
                                       const double* cosTable, double focal) {
  if (out == nullptr || p == nullptr || focal == 0.0) return VNR_ERROR_PARAM;
  double s5, c5, sd, cd, s4, c4;
  ErrorCode st = MovieStab3_8M_RS_lookupSinCos(sinTable, cosTable, &s5, &c5, p->tiltDirection);
  st |= MovieStab3_8M_RS_lookupSinCos(sinTable, cosTable, &sd, &cd, p->roll - p->tiltDirection);
  st |= MovieStab3_8M_RS_lookupSinCos(sinTable, cosTable, &s4, &c4, p->tilt);
  if (st != VNR_OK) return st;
  const double z = (focal + p->focalChange) / focal;
  const double A = z * sd, B = z * cd;
  const double u = A * p->tx - B * p->ty, v = -A * p->ty - B * p->tx, g = -s4 / focal;
  Mvec8Real_setIdentity(out);
  double* m = out->m;
  m[0] = B * c5 * c4 - A * s5;
  m[1] = B * s5 + A * c5 * c4;
  m[2] = s5 * u + c5 * c4 * v;
  m[3] = -A * c5 - B * s5 * c4;
  m[4] = B * c5 - A * s5 * c4;
  m[5] = c5 * u - s5 * c4 * v;
  m[6] = B * g;
  m[7] = A * g;
  m[8] = 1 + g * v;
  return VNR_OK;
}

// Splits a frame motion into a shear for this frame, a shear for the previous one, and a motion
// free of both: out = shearF x motionF x inverse(shearPrev). The two shears depend on each other,
// so they are refined in turn. shearPrev is both the starting guess and a result, hence repeated
// calls continue from earlier estimates.
ErrorCode MovieStab3_8M_RS_estimateShear(Mvec8Real* out, Mvec8Real* shearF, const Mvec8Real* motionF,
                                         const Mvec8Real* motionPrev, Mvec8Real* shearPrev, int32_t R,
                                         double focal) {
  if (out == nullptr || shearF == nullptr || motionF == nullptr || motionPrev == nullptr ||
      shearPrev == nullptr) {
    return VNR_ERROR_PARAM;
  }
  if (R == 0) {
    // No rolling shutter: no shear.
    Mvec8Real_setIdentity(shearF);
    Mvec8Real_setIdentity(shearPrev);
    MovieStab3_8M_RS_normalizeMatrix(out, motionF);
    return VNR_OK;
  }
  // The translation over two frames, reduced by m[8], supplies the speed from which the previous
  // frame's shear is derived.
  const Mvec8Real T2 = mul(*motionF, *motionPrev);
  const double tx2 = T2.m[8] != 0.0 ? T2.m[2] / T2.m[8] : T2.m[2];
  const double ty2 = T2.m[8] != 0.0 ? T2.m[5] / T2.m[8] : T2.m[5];
  Mvec8Real Sp = *shearPrev, Sf = identity8();
  // The fallback if the very first pass is degenerate: out becomes the normalised input motion,
  // shearF the identity, and shearPrev keeps the value it came with.
  Mvec8Real G = *motionF;
  MovieStab3_8M_RS_normalizeMatrix(&G, &G);
  bool done = false;  // a pass completed
  double aOld = 1.0, bOld = 1.0;
  const double twoR = 2.0 * double(R);
  for (int32_t pass = 0; pass < 16; ++pass) {
    Mvec8Real g = mul(*motionF, inverse(Sp));
    MovieStab3_8M_RS_normalizeMatrix(&g, &g);
    const double* m = g.m;
    const double r = RawDouble_hypot(m[6], m[7]);
    double c = 1.0, s = 0.0;
    if (r > 0) {
      c = m[6] / r;
      s = -m[7] / r;
    }
    const double gg = RawDouble_hypot(1.0, r * focal);
    const double p = m[3] * s + m[4] * c, q = m[0] * s + m[1] * c;
    const double u = m[3] * c - m[4] * s - r * m[5], v = m[0] * c - m[1] * s - r * m[2];
    const double P = p * gg, D = P * P + u * u;
    // A degenerate motion ends the estimate with the last completed pass.
    if (!(D != 0.0) || !std::isfinite(D)) break;
    // Chosen so that Sf x g turns and scales without shearing. Without perspective, a is the
    // projection of the first row of g's linear part on the second, and 1 - b equalises their
    // lengths: rows (1, 0.1) and (0, 1) give a = 0.1, b = 0, and the product is the identity.
    const double a = (P * gg * q + u * v) / D;
    const double b = 1.0 - (P * v - gg * q * u) / D;
    Sf = identity8();
    Sf.m[1] = -a;
    Sf.m[4] = 1.0 - b;
    Sp = identity8();
    // The two-frame translation, seen through Sf, divided by the rows in two frame periods gives
    // the mean shift per row. With R = 1000, ty2 = 20 and b = 0, m[4] is 1 - 20 / 2000 = 0.99.
    Sp.m[1] = -(tx2 - a * ty2) / twoR;
    Sp.m[4] = 1.0 - ty2 * (1.0 - b) / twoR;
    G = g;
    done = true;
    // Changes are taken relative to the larger of the old and new magnitude. When both are 0 the
    // change is 0, which avoids 0 / 0 for a motion without shear.
    const double ma = abs_d(a) > abs_d(aOld) ? abs_d(a) : abs_d(aOld);
    const double mb = abs_d(b) > abs_d(bOld) ? abs_d(b) : abs_d(bOld);
    const double da = ma > 0 ? abs_d(a - aOld) / ma : 0.0, db = mb > 0 ? abs_d(b - bOld) / mb : 0.0;
    if ((da > db ? da : db) < 1e-10) break;
    aOld = a;
    bOld = b;
  }
  if (!done) {
    Sf = identity8();
    Sp = *shearPrev;
  }
  *shearF = Sf;
  *shearPrev = Sp;
  *out = mul(Sf, G);
  return VNR_OK;
}

// Tasks.

int32_t MovieStab3_8M_RS_softGyroAddImageTask(void* data) {
  auto* t = static_cast<MovieStab3_8M_RS_TrackTask*>(data);
  Image* own = t->target->curImages;
  // Lends the target the pyramid that setBaseImage built for the current tracker, so the new image
  // need not be processed again. The target's own pointer has to be put back afterwards, or two
  // trackers would keep referring to the same images.
  t->target->curImages = t->current->baseImages;
  const ErrorCode s = SoftGyro_addImage(t->target, nullptr);
  t->target->curImages = own;
  return int32_t(s);
}

int32_t MovieStab3_8M_RS_lsmAccumulateTask1(void* data) {
  auto* t = static_cast<MovieStab3_8M_RS_AccumulateTask*>(data);
  MovieStab3_8M_RS* obj = t->obj;
  // The tracker whose base is the previous frame, so its list pairs t-1 with t. The tracker two
  // places behind the current one, used by the other accumulate task, has t-2 as its base.
  const SoftGyro& T = obj->trackers[(obj->currentTracker + 2) % 3];
  // This task writes set k while the other reads the previous frame's set and writes set 2;
  // separate slots keep the two from touching each other's points when they run in parallel.
  const int32_t k = obj->pointSetSlot;
  obj->count[k] = 0;
  if (T.levelFPLists == nullptr) {
    *t->out = std::numeric_limits<double>::quiet_NaN();
    return VNR_OK;
  }
  const SoftGyroFPList& list = T.levelFPLists[0];
  const double s = T.shrinkRatio, hw = obj->width / 2.0, hh = obj->height / 2.0;
  // A closed loop from t-1 to t, back to t-2 and on to t-1, which is the identity when the three
  // tracked motions agree. The distance it moves a point measures their disagreement: shifts of 5
  // and 5 against a two-frame shift of 30 leave 20 pixels, and the weight drops to 16 / 20.
  const Mvec8Real C = mul(mul(obj->previousOneFrame, inverse(obj->twoFrame)), obj->oneFrame);
  int32_t appended = 0, rejected = 0;
  ErrorCode st = VNR_OK;
  for (int32_t b = 0; b < list.num; ++b) {
    double xn, yn;
    if (!usable_block(list, b, s, hw, hh, &xn, &yn)) {
      ++rejected;
      continue;
    }
    // Stops at a full set; blocks after that count neither as appended nor as rejected in the
    // fraction.
    if (appended >= obj->pointCapacity) break;
    const double xr = s * list.refX[b] - hw, yr = s * list.refY[b] - hh;
    double px, py;
    apply(C, xr, yr, &px, &py);
    const int32_t w = shrink_weight(list.strength[b], abs_d(px - xr) + abs_d(py - yr));
    obj->xNow[k][appended] = xn;
    obj->yNow[k][appended] = yn;
    obj->xRef[k][appended] = xr;
    obj->yRef[k][appended] = yr;
    obj->weight[k][appended] = w;
    ++appended;
    st |= MILsm_addReal(&obj->solver, 1, xr, yr, 2, xn, yn, double(w));
  }
  obj->count[k] = appended;
  *t->out = appended + rejected > 0 ? double(appended) / double(appended + rejected)
                                    : std::numeric_limits<double>::quiet_NaN();
  return int32_t(st);
}

int32_t MovieStab3_8M_RS_lsmAccumulateTask2(void* data) {
  auto* t = static_cast<MovieStab3_8M_RS_AccumulateTask*>(data);
  MovieStab3_8M_RS* obj = t->obj;
  const SoftGyro& T2 = obj->trackers[(obj->currentTracker + 1) % 3];
  obj->count[2] = 0;
  if (T2.levelFPLists == nullptr) return VNR_OK;
  const SoftGyroFPList& list = T2.levelFPLists[0];
  // The previous frame's one-frame pairs, t-2 to t-1. They start from the same base image as this
  // two-frame list, which is what lets a feature be followed over three frames.
  const int32_t kp = (obj->pointSetSlot + 1) % 2;
  const double s = T2.shrinkRatio, hw = obj->width / 2.0, hh = obj->height / 2.0;
  // The loop taken from t-2: on to t-1, to t, and back to t-2. As in the other task, its
  // displacement of a point is the error that lowers the weight.
  const Mvec8Real C2 = mul(mul(inverse(obj->twoFrame), obj->oneFrame), obj->previousOneFrame);
  int32_t appended = 0, j = 0;
  ErrorCode st = VNR_OK;
  for (int32_t b = 0; b < list.num; ++b) {
    double xn, yn;
    const bool usable = usable_block(list, b, s, hw, hh, &xn, &yn);
    const double xr = s * list.refX[b] - hw, yr = s * list.refY[b] - hh;
    double px, py;
    apply(C2, xr, yr, &px, &py);
    int32_t sigma = shrink_weight(list.strength[b], abs_d(px - xr) + abs_d(py - yr));
    bool linked = false;
    if (j < obj->count[kp]) {
      double qx, qy;
      apply(C2, obj->xRef[kp][j], obj->yRef[kp][j], &qx, &qy);
      obj->weight[kp][j] =
          shrink_weight(obj->weight[kp][j], abs_d(qx - obj->xRef[kp][j]) + abs_d(qy - obj->yRef[kp][j]));
      // Exact comparison works because both sides come from the same expression on the same
      // feature positions. j advances only on a match, so it relies on both lists keeping block
      // order.
      linked = obj->xRef[kp][j] == xr && obj->yRef[kp][j] == yr;
    }
    if (usable) {
      // A linked feature gets one more check: its t-1 position carried forward by oneFrame should
      // land on the position tracked over two frames. Any gap lowers both weights. A feature
      // without a link lacks this confirmation and counts half.
      if (linked) {
        double ux, uy;
        apply(obj->oneFrame, obj->xNow[kp][j], obj->yNow[kp][j], &ux, &uy);
        const double e3 = abs_d(xn - ux) + abs_d(yn - uy);
        sigma = shrink_weight(sigma, e3);
        obj->weight[kp][j] = shrink_weight(obj->weight[kp][j], e3);
      } else {
        sigma /= 2;
      }
      if (appended < obj->pointCapacity) {
        obj->xNow[2][appended] = xn;
        obj->yNow[2][appended] = yn;
        obj->xRef[2][appended] = xr;
        obj->yRef[2][appended] = yr;
        obj->weight[2][appended] = sigma;
        ++appended;
      }
      st |= MILsm_addReal(&obj->solver, 0, xr, yr, 2, xn, yn, double(sigma));
      if (linked) {
        st |= MILsm_addReal(&obj->solver, 0, xr, yr, 1, obj->xNow[kp][j], obj->yNow[kp][j],
                            double(obj->weight[kp][j]));
        ++j;
      }
    } else if (linked) {
      // The feature was found at t-1 but lost over two frames, so its t-2 to t-1 pair still enters
      // the solve, at half weight.
      obj->weight[kp][j] /= 2;
      st |= MILsm_addReal(&obj->solver, 0, xr, yr, 1, obj->xNow[kp][j], obj->yNow[kp][j],
                          double(obj->weight[kp][j]));
      ++j;
    }
  }
  obj->count[2] = appended;
  return int32_t(st);
}

// Frames of the models: 0 = P_{t-2}, 1 = P_{t-1}, 2 = P_t (and the next, 3 = P_{t+1}).
int32_t MovieStab3_8M_RS_addCorrectedPairsTask02(void* data) {
  return int32_t(corrected_pairs(static_cast<MovieStab3_8M_RS_PairTask*>(data), 2, 0, 2, 0, 2));
}
int32_t MovieStab3_8M_RS_addCorrectedPairsTask12(void* data) {
  auto* t = static_cast<MovieStab3_8M_RS_PairTask*>(data);
  return int32_t(corrected_pairs(t, t->obj->pointSetSlot, 1, 2, 1, 2));
}
int32_t MovieStab3_8M_RS_addCorrectedPairsTask01(void* data) {
  auto* t = static_cast<MovieStab3_8M_RS_PairTask*>(data);
  // The set filled one frame ago, which holds the t-2 to t-1 pairs; pointSetSlot names this
  // frame's set.
  return int32_t(corrected_pairs(t, (t->obj->pointSetSlot + 1) % 2, 0, 1, 0, 1));
}

// Maps each grid point of the range through the shear and then the forward row-time motion, the
// reverse of what correct_point does, and records how far points leave the image. Tasks with
// disjoint ranges and separate result slots can share one grid.
int32_t MovieStab3_8M_RS_rsTransformTask(void* data) {
  auto* t = static_cast<MovieStab3_8M_RS_RenderTask*>(data);
  double left = 0, right = 0, top = 0, bottom = 0;
  const double w = 2 * t->halfW, h = 2 * t->halfH;
  ErrorCode st = VNR_OK;
  for (int32_t i = t->first; i < t->end; ++i) {
    double px, py;
    apply(*t->shear, t->grid->mappedX[i] - t->halfW, t->grid->mappedY[i] - t->halfH, &px, &py);
    double ex = px, ey = py;
    // The row a point lands on decides the time, and the time decides where it lands, so the
    // position is iterated from the sheared point. It stops once a pass moves it by less than one
    // pixel, or after eight passes.
    for (int32_t pass = 0; pass < 8; ++pass) {
      const P6 q = row_time_motion(*t->pa, *t->pb, ey * t->rowTime);
      double sn, cs;
      st |= MovieStab3_8M_RS_lookupSinCos(t->sinTable, t->cosTable, &sn, &cs, q.roll);
      const double nx = cs * px - sn * py + q.tx, ny = sn * px + cs * py + q.ty;
      const double change = abs_d(nx - ex) > abs_d(ny - ey) ? abs_d(nx - ex) : abs_d(ny - ey);
      ex = nx;
      ey = ny;
      if (!(change >= 1.0)) break;
    }
    const double x = ex + t->halfW, y = ey + t->halfH;
    t->grid->mappedX[i] = x;
    t->grid->mappedY[i] = y;
    // left and top collect the largest positive shift needed, right and bottom the most negative.
    // With width 1920, x = -4 asks for left = 5 and x = 1925 for right = -6; points from 1 up to w
    // - 1 ask for nothing.
    if (x < 1) {
      left = left > 1 - x ? left : 1 - x;
    } else if (x >= w - 1) {
      right = right < (w - 1) - x ? right : (w - 1) - x;
    }
    if (y < 1) {
      top = top > 1 - y ? top : 1 - y;
    } else if (y >= h - 1) {
      bottom = bottom < (h - 1) - y ? bottom : (h - 1) - y;
    }
  }
  *t->left = left;
  *t->right = right;
  *t->top = top;
  *t->bottom = bottom;
  return int32_t(st);
}

ErrorCode rs_apply_overshoot(MovieStab3_8M_RS* obj, double left, double right, double top, double bottom) {
  MovieStab3_RendererParams* grid = &obj->renderGrid;
  // Overshoot on opposite sides cannot be cured by a shift, so the correction is given up for this
  // frame and the grid is rebuilt from the output scale alone.
  if ((left != 0 && right != 0) || (top != 0 && bottom != 0)) {
    obj->failureBits |= kMovieStab3FailSmoother;
    return MovieStab3_RendererParams_calc(grid, &obj->outputScale);
  }
  if (left != 0 || right != 0 || top != 0 || bottom != 0) {
    const int64_t n = int64_t(grid->columns) * grid->rows;
    for (int64_t i = 0; i < n; ++i) {
      // At most one of left and right is nonzero here, and likewise top and bottom, so each sum is
      // simply the one shift required: left = 5, right = 0 moves every point by 5.
      grid->mappedX[i] += left + right;
      grid->mappedY[i] += top + bottom;
    }
    obj->failureBits |= kMovieStab3FailSmoother;
  }
  return VNR_OK;
}

// Record, settings, init, frames and outputs.

int32_t MovieStab3_8M_RS_getBufferSize(int32_t w, int32_t h, int32_t n, int32_t mode) {
  // A bad mode returns the parameter error code, whereas bad dimensions, a failed level
  // computation or a total beyond int32 return -1.
  if (mode < 0 || mode > 2) return int32_t(VNR_ERROR_PARAM);
  if (w < 1 || h < 1 || n < 0) return -1;
  const int64_t area = int64_t(w) * h;
  const int64_t T = mode == 0 ? area / 4 : mode == 1 ? area / 9 : area / 16;
  int32_t k = 0, L = 0;
  if (SoftGyroUtil_calcShrinkRatio(&k, int32_t(T > INT32_MAX ? INT32_MAX : T), w, h) != VNR_OK || k < 1)
    return -1;
  if (SoftGyroUtil_calcResoNum(&L, 600, w / k, h / k) != VNR_OK || L < 1) return -1;
  int64_t S = int64_t(n) * 524288;
  int32_t x = w / k, y = h / k;
  // Follows the pyramid down, each level being (size - 2) / 2 of the one above, so 640 is followed
  // by 319. After the loop x and y are one step below the last level and size the extra image
  // added next.
  for (int32_t l = 0; l < L; ++l) {
    S += 2 * int64_t(n) * image_bytes(x, y, IMAGE_FORMAT_UINT8);
    x = (x - 2) >> 1;
    y = (y - 2) >> 1;
  }
  S += int64_t(n) * image_bytes(x, y, IMAGE_FORMAT_UINT8);
  S += 2 * image_bytes((w - 1) / 2 + 1, (h - 1) / 2 + 1, IMAGE_FORMAT_INT32);
  S *= 4;
  return S > INT32_MAX ? -1 : int32_t(S);
}

ErrorCode construct_MovieStab3_8M_RS(MovieStab3_8M_RS* obj, Environment* heap) {
  if (obj == nullptr || heap == nullptr) return VNR_ERROR_PARAM;
  // Must precede everything else: the sub-objects are constructed inside the cleared record, and
  // reset_motions then replaces the zero matrices by identities.
  mem_set(obj, 0, sizeof *obj);
  obj->heap = heap;
  obj->outputImageWidth = obj->outputImageHeight = -1;
  obj->validFraction = 1.0;
  obj->imageCount = 2;
  obj->frameRate = 30;
  obj->stabilityRatio = 0.03;
  obj->holdLength = 1;
  obj->registerMask = 1;
  obj->firstFrame = 1;
  obj->motionRingLength = obj->correctedRingLength = kRing;
  ErrorCode s = construct_MovieStab3_Gyro(&obj->gyro, heap);
  s |= construct_Deshaker(&obj->smoother, heap, DESHAKER_LINEAR);
  s |= construct_MovieStab3_Renderer(&obj->renderer, heap);
  s |= construct_MovieStab3_RendererParams(&obj->renderGrid, heap);
  for (SoftGyro& t : obj->trackers) s |= construct_SoftGyro(&t, heap);
  s |= construct_MILsm(&obj->solver, heap);
  reset_motions(obj);
  return s;
}

ErrorCode destruct_MovieStab3_8M_RS(MovieStab3_8M_RS* obj) {
  if (obj == nullptr) return VNR_ERROR_PARAM;
  ErrorCode s = VNR_OK;
  for (Mvec8Real** p : {&obj->pseudoHistory, &obj->stabilityRing, &obj->motionRing, &obj->correctedRing}) {
    s |= env_release(obj->heap, *p);
    *p = nullptr;
  }
  obj->stabilityRingCapacity = 0;
  s |= release_points(obj);
  for (double** p : {&obj->sinTable, &obj->cosTable}) {
    s |= env_release(obj->heap, *p);
    *p = nullptr;
  }
  s |= destruct_MovieStab3_Renderer(&obj->renderer);
  s |= destruct_MovieStab3_RendererParams(&obj->renderGrid);
  s |= destruct_MovieStab3_Gyro(&obj->gyro);
  s |= destruct_Deshaker(&obj->smoother);
  for (SoftGyro& t : obj->trackers) s |= destruct_SoftGyro(&t);
  s |= destruct_MILsm(&obj->solver);
  return s;
}

ErrorCode MovieStab3_8M_RS_setDetectionRect(MovieStab3_8M_RS* obj, const velnor_Rect* r) {
  return variant_ops::set_detection_rect(obj, r);
}
ErrorCode MovieStab3_8M_RS_setRenderingRect(MovieStab3_8M_RS* obj, const velnor_Rect* r) {
  return variant_ops::set_rendering_rect(obj, r);
}
ErrorCode MovieStab3_8M_RS_setDelayFrameNum(MovieStab3_8M_RS* obj, int32_t n) {
  return variant_ops::set_delay_frame_num(obj, n);
}
ErrorCode MovieStab3_8M_RS_setOutputImageSize(MovieStab3_8M_RS* obj, int32_t w, int32_t h) {
  return variant_ops::set_output_image_size(obj, w, h);
}
// The coefficient is kept twice, here for the row model and in the smoother, and both have to
// agree.
ErrorCode MovieStab3_8M_RS_setRollingShutterCoeff(MovieStab3_8M_RS* obj, double c) {
  if (obj == nullptr) return VNR_ERROR_PARAM;
  obj->rollingShutterCoeff = c;
  return Deshaker_setRollingShutterCoeff(&obj->smoother, c);
}
ErrorCode MovieStab3_8M_RS_setScanlineOrientation(MovieStab3_8M_RS* obj, int32_t o) {
  return variant_ops::set_scanline_orientation(obj, o);
}
// Call before init. stabilize rescales its thresholds by the current rate, but ring length, hold
// length and register mask are fixed in init from the rate set at that time.
ErrorCode MovieStab3_8M_RS_setFrameRate(MovieStab3_8M_RS* obj, int32_t fps) {
  if (obj == nullptr || fps < 1) return VNR_ERROR_PARAM;
  obj->frameRate = fps;
  return Deshaker_setFrameRate(&obj->smoother, fps);
}
ErrorCode MovieStab3_8M_RS_setFixLevel(MovieStab3_8M_RS* obj, int32_t level) {
  return variant_ops::set_fix_level(obj, level);
}
ErrorCode MovieStab3_8M_RS_setMovingSubjectThresh(MovieStab3_8M_RS* obj, double t) {
  return variant_ops::set_unit_thresh(obj, &MovieStab3_8M_RS::movingSubjectThresh, t);
}
ErrorCode MovieStab3_8M_RS_setNoMovementThresh(MovieStab3_8M_RS* obj, double t) {
  return variant_ops::set_unit_thresh(obj, &MovieStab3_8M_RS::noMovementThresh, t);
}
ErrorCode MovieStab3_8M_RS_setFeaturelessThresh(MovieStab3_8M_RS* obj, double t) {
  return variant_ops::set_unit_thresh(obj, &MovieStab3_8M_RS::featurelessThresh, t);
}
ErrorCode MovieStab3_8M_RS_setViewAngle(MovieStab3_8M_RS* obj, double angle, int32_t dimension) {
  return variant_ops::set_view_angle(obj, angle, dimension);
}
ErrorCode MovieStab3_8M_RS_setParallelExecutor(MovieStab3_8M_RS* obj, ParallelExecutor* executor) {
  return variant_ops::set_parallel_executor(obj, executor);
}

ErrorCode MovieStab3_8M_RS_init(MovieStab3_8M_RS* obj, int32_t w, int32_t h, int32_t ow, int32_t oh,
                                int32_t format, int32_t n, int32_t mode) {
  if (obj == nullptr || !variant_ops::init_args_ok(w, h, ow, oh, format, n, mode)) return VNR_ERROR_PARAM;
  variant_ops::init_geometry(obj, w, h, ow, oh);
  obj->imageCount = n;
  const Rect& rr = obj->renderingRect;

  // Feature points per tracker, and further down also the capacity of the point sets.
  const int32_t B = mode == 0 ? 256 : mode == 1 ? 192 : 128;
  // Trackers work on a quarter of the image area, capped at 230400 pixels: 1920x1080 would be
  // 518400 and is capped, 640x480 gives 76800.
  const int64_t half = int64_t(w >> 1) * (h >> 1);
  ErrorCode s = VNR_OK;
  for (SoftGyro& t : obj->trackers) {
    if (!rect_empty(obj->detectionRect)) {
      const Rect& d = obj->detectionRect;
      t.detectionRect[0] = d.left, t.detectionRect[1] = d.top, t.detectionRect[2] = d.right;
      t.detectionRect[3] = d.bottom;
    }
    t.targetPixelNum = int32_t(half < 230400 ? half : 230400);
    t.featPntNum = B;
    t.lsmKind = 3;
    t.fitMode = 3;
    t.trackRange[0] = 3;
    t.trackRange[1] = 1;
    t.fullResoTrackRange[0] = 0;
    t.fullResoTrackRange[1] = 0;
    t.executor = obj->executor;
    s |= SoftGyro_init(&t, w, h);
    // The two coarsest levels fit with the rotation solver; with one level only that one.
    for (int32_t l = t.resoNum - 1; l >= 0 && l >= t.resoNum - 2; --l) {
      if (t.levelLsm != nullptr) s |= MILsm_init(&t.levelLsm[l], 0, 2);
    }
  }
  // Joint solver over three frames. Throughout this code its images 0, 1 and 2 are t-2, t-1 and t.
  s |= MILsm_init(&obj->solver, 3, 3);
  obj->currentTracker = 0;

  s |= MovieStab3_Gyro_init(&obj->gyro, w, h);
  s |= MovieStab3_Renderer_init(&obj->renderer, obj->outputImageWidth, obj->outputImageHeight, format, 0,
                                obj->executor);
  obj->renderGrid.executor = obj->executor;
  s |= MovieStab3_RendererParams_init(&obj->renderGrid, &obj->renderingRect, obj->outputImageWidth,
                                      obj->outputImageHeight, 16);
  s |= Deshaker_setMode(&obj->smoother, 0);
  s |= Deshaker_init(&obj->smoother, rr.right - rr.left, rr.bottom - rr.top, ow, oh);

  reset_motions(obj);
  // Has to follow reset_motions, which sets outputScale to the identity.
  variant_ops::set_output_scale(obj, ow, oh);

  obj->failureBits = 0;
  obj->gyroFlag = 0;
  obj->validFraction = 1.0;
  obj->gyroOffsetLimit = 0.15 / obj->frameRate;
  obj->holdCounter = 0;
  // Scales 16 frames at 30 per second to the actual rate: 60 gives 32, 15 gives 8.
  obj->holdLength = int32_t((int64_t(obj->frameRate) * 16) / 30);
  obj->registerA = obj->registerB = obj->registerN = 0;
  obj->registerMask = window_mask(frames_at_rate(obj->frameRate, 4));

  if (take_points(obj, B) != VNR_OK) return s | VNR_ERROR_MALLOC;
  for (int32_t& c : obj->count) c = 0;
  obj->pointSetSlot = 0;
  obj->pseudoIndex = obj->stabilityIndex = obj->motionIndex = 0;

  // This ring has a fixed length and no capacity field, so the held capacity is inferred from
  // whether the pointer is set.
  int32_t capacity = obj->pseudoHistory != nullptr ? kPseudoLength : 0;
  s |= take_motion_ring(obj->heap, &obj->pseudoHistory, &capacity, kPseudoLength, Mvec8Real_setIdentity);
  if (obj->pseudoHistory == nullptr) return s | VNR_ERROR_MALLOC;
  obj->stabilityRingLength = frames_at_rate(obj->frameRate, 4);
  s |= take_motion_ring(obj->heap, &obj->stabilityRing, &obj->stabilityRingCapacity, obj->stabilityRingLength,
                        Mvec8Real_setIdentity);
  if (obj->stabilityRing == nullptr) {
    // A zero length, like the null ring, makes stabilize answer with a state error instead of
    // indexing modulo 0.
    obj->stabilityRingLength = 0;
    return s | VNR_ERROR_MALLOC;
  }
  for (Mvec8Real** ring : {&obj->motionRing, &obj->correctedRing}) {
    capacity = *ring != nullptr ? kRing : 0;
    s |= take_motion_ring(obj->heap, ring, &capacity, kRing, Mvec8Real_setIdentity);
    if (*ring == nullptr) return s | VNR_ERROR_MALLOC;
  }
  obj->firstFrame = 1;
  for (double** table : {&obj->sinTable, &obj->cosTable}) {
    if (*table == nullptr) {
      *table = static_cast<double*>(env_alloc(obj->heap, int32_t(sizeof(double)) * kRsTableSize));
      if (*table == nullptr) return s | VNR_ERROR_MALLOC;
    }
  }
  // The tables start at -pi/2, which puts angle 0 at entry 1024, the offset lookupSinCos relies
  // on.
  for (int32_t i = 0; i < kRsTableSize; ++i) {
    const double a = (i - 1024) * (3.141592653589793 / 2048.0);
    obj->sinTable[i] = RawDouble_sin(a);
    obj->cosTable[i] = RawDouble_cos(a);
  }
  return s;
}

ErrorCode MovieStab3_8M_RS_addImage(MovieStab3_8M_RS* obj, const Image* image) {
  if (obj == nullptr || image == nullptr) return VNR_ERROR_PARAM;
  obj->failureBits = 0;
  const int32_t c = obj->currentTracker;
  ErrorCode s = VNR_OK;
  // With no earlier frames, all three trackers take the first image as base, so the first
  // one-frame and two-frame tracks compare the image with itself. Later frames replace just the
  // current tracker's base, leaving t-1 and t-2 in the other two.
  if (obj->firstFrame) {
    for (SoftGyro& t : obj->trackers) s |= SoftGyro_setBaseImage(&t, image);
    obj->firstFrame = 0;
  } else {
    s |= SoftGyro_setBaseImage(&obj->trackers[c], image);
  }
  // The trackers are about to run as executor tasks themselves; without an executor of their own
  // they do not fork again from inside a task. It is restored after the join.
  for (SoftGyro& t : obj->trackers) t.executor = nullptr;
  MovieStab3_8M_RS_TrackTask a{&obj->trackers[(c + 1) % 3], &obj->trackers[c]};
  MovieStab3_8M_RS_TrackTask b{&obj->trackers[(c + 2) % 3], &obj->trackers[c]};
  s |= run_pair(obj->executor, MovieStab3_8M_RS_softGyroAddImageTask, &a, int32_t(sizeof a),
                MovieStab3_8M_RS_softGyroAddImageTask, &b, int32_t(sizeof b));
  for (SoftGyro& t : obj->trackers) t.executor = obj->executor;
  obj->failureBits = 0;
  // Collects from all three trackers, so one failing tracker is enough. These bits stay set for
  // the following stabilize, which adds its own and reacts to them.
  for (SoftGyro& t : obj->trackers) {
    uint32_t code = 0;
    s |= SoftGyro_getFailureCode(&t, &code);
    if (code & 1u) obj->failureBits |= kMovieStab3FailFeatureless;
    if (code & ~1u) obj->failureBits |= kMovieStab3FailTracker;
  }
  return s;
}

ErrorCode MovieStab3_8M_RS_updateGyroData(MovieStab3_8M_RS* obj, const double* x, const double* y,
                                          const double* z, const int32_t* t, int32_t count) {
  return variant_ops::update_gyro_motion(obj, x, y, z, t, count);
}

ErrorCode MovieStab3_8M_RS_setVerticalDirection(MovieStab3_8M_RS* obj, double x, double y) {
  return variant_ops::set_vertical_direction(obj, x, y);
}

// Expects one addImage before each call. It solves the motion from the tracks, judges it, refines
// it with the row model, smooths it and builds the render grid, then advances all ring indices and
// the tracker roles for the next frame.
ErrorCode MovieStab3_8M_RS_stabilize(MovieStab3_8M_RS* obj) {
  if (obj == nullptr) return VNR_ERROR_PARAM;
  if (obj->pseudoHistory == nullptr || obj->stabilityRing == nullptr || obj->motionRing == nullptr ||
      obj->correctedRing == nullptr || obj->sinTable == nullptr || obj->xNow[0] == nullptr ||
      obj->stabilityRingLength < 1) {
    return VNR_ERROR_STATE;
  }
  const int32_t w = obj->width, h = obj->height, cur = obj->currentTracker, L = obj->stabilityRingLength;
  const double f = obj->gyro.focalLength;
  // Limits are stated for 30 frames per second and scaled to motion per frame: a ratio of 0.03
  // becomes 0.015 at 60.
  const double L1 = obj->stabilityRatio * 30.0 / obj->frameRate;
  const double L2 = obj->noMovementThresh * 30.0 / obj->frameRate;
  ErrorCode s = VNR_OK;

  // The two tracked motions, centred.
  s |= SoftGyro_outputMvecReal(&obj->trackers[(cur + 2) % 3], &obj->oneFrame);
  s |= SoftGyro_outputMvecReal(&obj->trackers[(cur + 1) % 3], &obj->twoFrame);
  // The accumulate tasks use centred point coordinates, so both motions must be moved to the
  // centre before those tasks read them.
  s |= MovieStab3_Util_changeOriginMvec(&obj->oneFrame, &obj->oneFrame, obj->centreX, obj->centreY);
  s |= MovieStab3_Util_changeOriginMvec(&obj->twoFrame, &obj->twoFrame, obj->centreX, obj->centreY);

  // Joint solve.
  const int32_t b = obj->motionIndex, b1 = (b + kRing - 1) % kRing, b2 = (b + kRing - 2) % kRing;
  // Solver motions are relative to image 0: number 1 starts from last frame's result, t-2 to t-1,
  // and number 2 from the tracked two-frame motion.
  s |= MILsm_setInitialMvecReal(&obj->solver, &obj->motionRing[b1], 1);
  s |= MILsm_setInitialMvecReal(&obj->solver, &obj->twoFrame, 2);
  s |= MILsm_clear(&obj->solver);
  double scratch = 0.0, fraction = 0.0;
  MovieStab3_8M_RS_AccumulateTask t2{obj, &scratch}, t1{obj, &fraction};
  s |= run_pair(obj->executor, MovieStab3_8M_RS_lsmAccumulateTask2, &t2, int32_t(sizeof t2),
                MovieStab3_8M_RS_lsmAccumulateTask1, &t1, int32_t(sizeof t1));
  s |= MILsm_solve(&obj->solver);
  obj->validFraction = fraction;
  int32_t code = 0;
  s |= MILsm_getFailureCode(&obj->solver, &code);
  if (code != 0) {
    obj->failureBits |= kMovieStab3FailTracker;
    s |= MILsm_clear(&obj->solver);
  }
  Mvec8Real M1 = identity8(), M2 = identity8();
  s |= MILsm_outputMvecReal(&obj->solver, &M1, 1);
  s |= MILsm_outputMvecReal(&obj->solver, &M2, 2);
  // Takes t-2 to t-1 out of t-2 to t, leaving t-1 to t: pure shifts of 10 and 4 pixels give 6.
  Mvec8Real F = divide(M2, M1);

  // Rings.
  const int32_t si = obj->stabilityIndex;
  // A sliding product over the last L motions, newest on the left. Dividing on the right removes
  // the oldest, which must happen before its slot is overwritten; the new motion is then
  // multiplied in from the left.
  obj->accumulated = divide(obj->accumulated, obj->stabilityRing[si]);
  // Gyro motion, when supplied for this frame, replaces the tracked one in the stability tests;
  // motionRing keeps the tracked one regardless.
  obj->stabilityRing[si] = obj->gyroFlag ? obj->gyroMotion : F;
  obj->accumulated = mul(obj->stabilityRing[si], obj->accumulated);
  obj->motionRing[b] = F;

  // Tests.
  int32_t stable = 1, shaking = 0, fixed = 1;
  // Two rounds of the same tests, first with half the limits for register A, then with the full
  // limits for register B. Registers keep one bit per frame, the newest lowest.
  s |= MovieStab3_Util_isStable(obj->stabilityRing, L, &stable, w, h, L1 / 2);
  s |= MovieStab3_Util_isShaking(obj->stabilityRing, L, &shaking, w, h, L1 / 2);
  s |= MovieStab3_Util_isFixed(&obj->accumulated, &fixed, w, h, L * L1 / 8);
  obj->registerA = (obj->registerA << 1) | ((fixed && stable && !shaking) ? 1u : 0u);
  stable = 1, shaking = 0, fixed = 1;
  s |= MovieStab3_Util_isStable(obj->stabilityRing, L, &stable, w, h, L1);
  s |= MovieStab3_Util_isShaking(obj->stabilityRing, L, &shaking, w, h, L1);
  s |= MovieStab3_Util_isFixed(&obj->accumulated, &fixed, w, h, L * L1 / 4);
  obj->registerB = (obj->registerB << 1) | ((fixed && stable && !shaking) ? 1u : 0u);
  int32_t still = 1;
  s |= MovieStab3_Util_isFixed(&obj->stabilityRing[si], &still, w, h, L2);
  obj->registerN = (obj->registerN << 1) | ((still && fixed && stable && !shaking) ? 1u : 0u);
  const uint32_t mask = obj->registerMask;
  // Reported only when every frame within the mask passed, so a single moving frame clears the bit
  // until it has been shifted out of the window.
  if ((obj->registerN & mask) == mask) obj->failureBits |= kMovieStab3FailNoMovement;
  int32_t offsetStill = 0;
  s |= MovieStab3_Util_isFixed(&F, &offsetStill, w, h, obj->gyroOffsetLimit);
  // The gyro offset is updated only on frames whose image motion is almost nil.
  if (offsetStill) s |= MovieStab3_Gyro_updateOffset(&obj->gyro);
  const double v = obj->validFraction, m = obj->movingSubjectThresh;
  variant_ops::hold_moving_subject(obj->registerA, obj->registerB, mask, v, m, obj->holdLength,
                                   &obj->holdCounter, &obj->failureBits);
  int32_t q = 32768;
  // The weakest tracker decides; one without statistics scores 0. Scores run on a scale of 32768
  // for a threshold of 1.
  for (const SoftGyro& t : obj->trackers) {
    const int32_t score = t.levelStats != nullptr ? t.levelStats[2] : 0;
    q = score < q ? score : q;
  }
  if (q < obj->featurelessThresh * 32768.0) obj->failureBits |= kMovieStab3FailFeatureless;
  // On any failure F is replaced by a motion derived from recent history. motionRing[b] already
  // holds the tracked motion, so the refinement below still starts from that.
  if (obj->failureBits != 0)
    s |= MovieStab3_Util_calcPseudoMvec(obj->pseudoHistory, kPseudoLength, &F, kPseudoWeight);
  obj->pseudoHistory[obj->pseudoIndex] = F;

  // Rolling-shutter refinement.
  const int32_t d = obj->correctedIndex, d1 = (d + kRing - 1) % kRing;
  obj->shear[2] = obj->shear[1];
  obj->shear[1] = obj->shear[0];
  obj->shear[0] = identity8();
  // Saved because the second-stage passes rewrite the previous frame's corrected motion and its
  // plain motion; the smoothing step needs old and new to work out the revision.
  obj->previousCorrected = obj->correctedRing[d1];
  obj->previousMotionCorrection = obj->motionRing[b1];
  const int32_t R = shear_rows(obj);
  Mvec8Real last = identity8();
  auto pass = [&](bool secondStage) {
    s |= MILsm_clear(&obj->solver);
    s |= MILsm_setInitialMvecReal(&obj->solver, &obj->motionRing[b1], 1);
    s |= MILsm_setInitialMvecReal(&obj->solver, &obj->motionRing[b], 2);
    s |= MovieStab3_8M_RS_estimateShear(&obj->correctedRing[d], &obj->shear[0], &obj->motionRing[b],
                                        &obj->motionRing[b1], &obj->shear[1], R, f);
    if (secondStage) {
      s |= MovieStab3_8M_RS_estimateShear(&obj->correctedRing[d1], &obj->shear[1], &obj->motionRing[b1],
                                          &obj->motionRing[b2], &obj->shear[2], R, f);
    }
    // Three point sets, each in two halves, spread over three forked pairs so that no pair works
    // on both halves of one set. Every task has its own record, as both tasks of a pair may run at
    // once.
    MovieStab3_8M_RS_PairTask p0{obj, 0, 2}, p1{obj, 1, 2};
    MovieStab3_8M_RS_PairTask q0{obj, 0, 2}, q1{obj, 1, 2};
    MovieStab3_8M_RS_PairTask r0{obj, 0, 2}, r1{obj, 1, 2};
    const int32_t n = int32_t(sizeof p0);
    s |= run_pair(obj->executor, MovieStab3_8M_RS_addCorrectedPairsTask01, &p0, n,
                  MovieStab3_8M_RS_addCorrectedPairsTask12, &q0, n);
    s |= run_pair(obj->executor, MovieStab3_8M_RS_addCorrectedPairsTask02, &r0, n,
                  MovieStab3_8M_RS_addCorrectedPairsTask01, &p1, n);
    s |= run_pair(obj->executor, MovieStab3_8M_RS_addCorrectedPairsTask12, &q1, n,
                  MovieStab3_8M_RS_addCorrectedPairsTask02, &r1, n);
    s |= MILsm_solve(&obj->solver);
    Mvec8Real o1 = identity8(), o2 = identity8();
    s |= MILsm_outputMvecReal(&obj->solver, &o1, 1);
    s |= MILsm_outputMvecReal(&obj->solver, &o2, 2);
    obj->motionRing[b] = divide(o2, o1);
    // The previous frame's motion is refined along with this one, since this frame's tracks also
    // constrain it.
    obj->motionRing[b1] = o1;
    Mvec8Real N = obj->motionRing[b];
    MovieStab3_8M_RS_normalizeMatrix(&N, &N);
    const double scale = w > h ? w : h;
    double change = 0.0;
    for (int32_t i = 0; i < 9; ++i) {
      double diff = abs_d(N.m[i] - last.m[i]);
      // Translations are in pixels, the other elements are ratios; dividing by the longer side
      // makes them comparable. At 1920 pixels, the limit of 1e-6 corresponds to about 0.002
      // pixels.
      if (i == 2 || i == 5) diff /= scale;
      if (!(diff <= change)) change = diff;  // a value that is not a number counts as a change
    }
    last = N;
    return change;
  };
  // At most two passes adjust this frame's shears alone, then up to eight also re-estimate the
  // previous frame's. As last starts as the identity, a nearly still frame can end the first stage
  // after one pass.
  if (pass(false) >= 1e-6) pass(false);
  for (int32_t i = 0; i < 8; ++i) {
    if (!(pass(true) >= 1e-6)) break;
  }
  // The last solve changed the motions after the shears were estimated, so both corrected motions
  // are computed once more from the final values.
  s |= MovieStab3_8M_RS_estimateShear(&obj->correctedRing[d], &obj->shear[0], &obj->motionRing[b],
                                      &obj->motionRing[b1], &obj->shear[1], R, f);
  s |= MovieStab3_8M_RS_estimateShear(&obj->correctedRing[d1], &obj->shear[1], &obj->motionRing[b1],
                                      &obj->motionRing[b2], &obj->shear[2], R, f);
  const Mvec8Real C1 = obj->correctedRing[d1];

  // Smoothing.
  const Mvec8Real K = divide(C1, obj->previousCorrected);
  // The field changes meaning here: until now it held the previous frame's motion before
  // refinement, from here on the ratio of refined to unrefined.
  obj->previousMotionCorrection = divide(obj->motionRing[b1], obj->previousMotionCorrection);
  Mvec8Real Z = mul(obj->motionRing[b], K);
  s |= Deshaker_deshake(&obj->smoother, &obj->correction, &Z);
  obj->correction = mul(obj->previousMotionCorrection, obj->correction);
  uint32_t smootherCode = 0;
  s |= Deshaker_getFailureCode(&obj->smoother, &smootherCode);
  if (smootherCode & 1u) obj->failureBits |= kMovieStab3FailSmoother;

  s |=
      MovieStab3_Util_changeOriginMvec(&obj->outputTransform, &obj->correction, -obj->centreX, -obj->centreY);
  // The scale is applied first, to output coordinates, and the correction second, now relative to
  // the image corner instead of its centre.
  obj->outputTransform = mul(obj->outputTransform, obj->outputScale);
  s |= MovieStab3_Util_calcClippingQuadr(&obj->outputTransform, obj->clippingQuadr, &obj->renderingRect,
                                         &obj->outputRect, nullptr);

  // Grid and its row pass.
  s |= MovieStab3_RendererParams_calc(&obj->renderGrid, &obj->outputTransform);
  const double rowTime = row_time_of(obj);
  const int32_t D = obj->delayFrameNum;
  // Without a delay both ends use F, a constant rate over the frame. With a delay the rendered
  // image is D frames old, so its own motion and its successor's are taken. The double remainder
  // keeps the index non-negative: d = 1, D = 3 gives slot 6.
  Mvec8Real Ma = F, Mb = F;
  if (D > 0) {
    Ma = obj->correctedRing[((d - D) % kRing + kRing) % kRing];
    Mb = obj->correctedRing[((d - D + 1) % kRing + kRing) % kRing];
  }
  P6 pa, pb;
  s |= MovieStab3_8M_RS_decomposeMvec(&Ma, &pa, f);
  s |= MovieStab3_8M_RS_decomposeMvec(&Mb, &pb, f);
  // The inverse of the matrix row_shear builds from the same speeds, because the grid is mapped
  // back to the rows as they were captured.
  Mvec8Real V = identity8();
  V.m[1] = -(pa.tx + pb.tx) / 2 * rowTime;
  V.m[4] = 1 - (pa.ty + pb.ty) / 2 * rowTime;
  MovieStab3_RendererParams* grid = &obj->renderGrid;
  const int32_t nv = grid->mappedX != nullptr ? grid->columns * grid->rows : 0;
  // Four overshoot values per task, kept apart so that the two halves never write to the same
  // element; they are merged after the join.
  double o[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  MovieStab3_8M_RS_RenderTask ra{grid, &pa,           &pb,           0,  nv / 2, w / 2.0, h / 2.0, rowTime,
                                 f,    obj->sinTable, obj->cosTable, &V, &o[0],  &o[1],   &o[2],   &o[3]};
  MovieStab3_8M_RS_RenderTask rb = ra;
  rb.first = nv / 2;
  rb.end = nv;
  rb.left = &o[4], rb.right = &o[5], rb.top = &o[6], rb.bottom = &o[7];
  s |= run_pair(obj->executor, MovieStab3_8M_RS_rsTransformTask, &ra, int32_t(sizeof ra),
                MovieStab3_8M_RS_rsTransformTask, &rb, int32_t(sizeof rb));
  const double left = o[0] > o[4] ? o[0] : o[4], right = o[1] < o[5] ? o[1] : o[5];
  const double top = o[2] > o[6] ? o[2] : o[6], bottom = o[3] < o[7] ? o[3] : o[7];
  s |= rs_apply_overshoot(obj, left, right, top, bottom);

  // All indices advance together at the end, as the steps above rely on them naming this frame.
  // Rotating currentTracker turns today's t-1 base into the t-2 base of the next frame.
  obj->pseudoIndex = (obj->pseudoIndex + 1) % kPseudoLength;
  obj->stabilityIndex = (si + 1) % L;
  obj->motionIndex = (b + 1) % kRing;
  obj->correctedIndex = (d + 1) % kRing;
  obj->currentTracker = (cur + 1) % 3;
  obj->pointSetSlot = (obj->pointSetSlot + 1) % 2;
  // Gyro motion holds for a single frame; without new data the next one falls back to the tracked
  // motion.
  obj->gyroFlag = 0;
  obj->previousOneFrame = obj->oneFrame;
  return s;
}

ErrorCode MovieStab3_8M_RS_outputMvec(MovieStab3_8M_RS* obj, Mvec8Real* m) {
  return variant_ops::output_transform(obj, m);
}

ErrorCode MovieStab3_8M_RS_render(MovieStab3_8M_RS* obj, Image* output, const Image* input,
                                  const Mvec8Real* transform) {
  if (obj == nullptr || output == nullptr || input == nullptr) return VNR_ERROR_PARAM;
  return variant_ops::render_lattice(obj, output, input, transform);
}

ErrorCode MovieStab3_8M_RS_getFailureCode(MovieStab3_8M_RS* obj, uint32_t* bits) {
  return variant_ops::get_failure_code(obj, bits);
}

ErrorCode MovieStab3_8M_RS_getClippingQuadr(MovieStab3_8M_RS* obj, double* quad) {
  return variant_ops::held_clipping_quadr(obj, quad);
}

ErrorCode MovieStab3_8M_RS_setRenderEffect(MovieStab3_8M_RS* obj, int32_t effect) {
  return variant_ops::set_render_effect(obj, effect);
}

// Writes all 30 slots, the empty ones included, so no pointer from an earlier variant remains in
// the record; heap and object are left for the caller.
void rs8m_install_slots(MovieStab3* ms) {
  ms->construct = slot_of<&construct_MovieStab3_8M_RS>::call;
  ms->destruct = slot_of<&destruct_MovieStab3_8M_RS>::call;
  ms->setDetectionRect = slot_of<&MovieStab3_8M_RS_setDetectionRect>::call;
  ms->setRenderingRect = slot_of<&MovieStab3_8M_RS_setRenderingRect>::call;
  ms->setDelayFrameNum = slot_of<&MovieStab3_8M_RS_setDelayFrameNum>::call;
  ms->setOutputImageSize = slot_of<&MovieStab3_8M_RS_setOutputImageSize>::call;
  ms->setRollingShutterCoeff = slot_of<&MovieStab3_8M_RS_setRollingShutterCoeff>::call;
  ms->setScanlineOrientation = slot_of<&MovieStab3_8M_RS_setScanlineOrientation>::call;
  ms->setFrameRate = slot_of<&MovieStab3_8M_RS_setFrameRate>::call;
  ms->setFixLevel = slot_of<&MovieStab3_8M_RS_setFixLevel>::call;
  ms->setErrorSuppressionLevel = nullptr;
  ms->setMovingSubjectThresh = slot_of<&MovieStab3_8M_RS_setMovingSubjectThresh>::call;
  ms->setNoMovementThresh = slot_of<&MovieStab3_8M_RS_setNoMovementThresh>::call;
  ms->setFeaturelessThresh = slot_of<&MovieStab3_8M_RS_setFeaturelessThresh>::call;
  ms->setViewAngle = slot_of<&MovieStab3_8M_RS_setViewAngle>::call;
  ms->setImageGyroTimeLag = nullptr;
  ms->setParallelExecutor = slot_of<&MovieStab3_8M_RS_setParallelExecutor>::call;
  ms->init = slot_of<&MovieStab3_8M_RS_init>::call;
  ms->addImage = slot_of<&MovieStab3_8M_RS_addImage>::call;
  ms->addImageTimestamp = nullptr;
  ms->updateGyroData = slot_of<&MovieStab3_8M_RS_updateGyroData>::call;
  ms->setVerticalDirection = slot_of<&MovieStab3_8M_RS_setVerticalDirection>::call;
  ms->stabilize = slot_of<&MovieStab3_8M_RS_stabilize>::call;
  ms->outputMvec = slot_of<&MovieStab3_8M_RS_outputMvec>::call;
  ms->outputMvec6F32 = nullptr;
  ms->outputRawMvec = nullptr;
  ms->render = slot_of<&MovieStab3_8M_RS_render>::call;
  ms->getFailureCode = slot_of<&MovieStab3_8M_RS_getFailureCode>::call;
  ms->getClippingQuadr = slot_of<&MovieStab3_8M_RS_getClippingQuadr>::call;
  ms->setRenderEffect = slot_of<&MovieStab3_8M_RS_setRenderEffect>::call;
}

}  // namespace vnr::VNR_INSTANCE
