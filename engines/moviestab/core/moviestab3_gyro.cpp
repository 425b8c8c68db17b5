/*
 * Turns batches of gyroscope rates into a rotation per frame and then into a homography. The
 * setters belong before MovieStab3_Gyro_init, which allocates the rings and derives the exposure
 * offset and focal length from the set values. For a frame, an optional addImageTimestamp comes
 * first, then updateGyroData integrates the rates into the rotation, and outputMvec makes the
 * matrix from it using state left by its previous call. updateOffset may follow to move the last
 * mean rate into the bias. Settings, results and history share one record, so two streams need two
 * records.
 */
#include "engines/moviestab/core/moviestab3_gyro.h"

#include "engines/moviestab/moviestab_numeric.h"
#include "runtime/memory.h"
#include "runtime/rawdouble.h"

namespace vnr::VNR_INSTANCE {

namespace {

constexpr int32_t kRing = kGyroRingSize;

// The C++ remainder takes the sign of v, so a negative one is lifted by the ring size: -1 gives
// 127, 128 gives 0. Callers rely on this to step back past slot 0.
int32_t ring_mod(int64_t v) {
  const int64_t r = v % kRing;
  return int32_t(r < 0 ? r + kRing : r);
}

// Nulling the pointers lets init call this before it allocates, and lets destruct follow a failed
// init without freeing a block twice.
void free_rings(MovieStab3_Gyro* g) {
  void** rings[4] = {reinterpret_cast<void**>(&g->ringX), reinterpret_cast<void**>(&g->ringY),
                     reinterpret_cast<void**>(&g->ringZ), reinterpret_cast<void**>(&g->ringT)};
  for (void** r : rings) {
    if (*r != nullptr) Heap2_free(g->heap, *r);
    *r = nullptr;
  }
}

void set_identity9(double* R) {
  for (int i = 0; i < 9; ++i) R[i] = (i % 4 == 0) ? 1.0 : 0.0;
}

// R := R·Q for 3x3 matrices, row by row.
void mult9(double* R, const double* Q) {
  // The product is completed in t first, since the elements of a row of R are still read while
  // that row is computed.
  double t[9];
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      t[3 * r + c] = R[3 * r] * Q[c] + R[3 * r + 1] * Q[3 + c] + R[3 * r + 2] * Q[6 + c];
    }
  }
  for (int i = 0; i < 9; ++i) R[i] = t[i];
}

// Linear interpolation weight quotient with a zero interval taken as the later sample.
double interpolate(double dA, double rA, double dB, double rB, double span, double fallback) {
  // Each rate is weighted by the distance to the other sample: 3 after A in a span of 10, dA is 7
  // and dB 3, so rates 1 and 2 give 1.3.
  return span != 0.0 ? (dA * rA + dB * rB) / span : fallback;
}

}  // namespace

ErrorCode construct_MovieStab3_Gyro(MovieStab3_Gyro* g, Environment* heap) {
  if (g == nullptr || heap == nullptr) return VNR_ERROR_PARAM;
  // This drops ring pointers without freeing them, so a record that holds rings must go through
  // destruct first.
  mem_set(g, 0, sizeof *g);
  g->heap = heap;
  g->frameRate = 30;
  g->rollingShutterCoeff = 0.0;
  g->viewAngleDimension = 0;
  g->invHalfTan = 1.0 / RawDouble_tan(45.0 * 3.141592653589793 / 180.0 * 0.5);
  g->focalLength = g->invHalfTan * 0.5;
  return VNR_OK;
}

ErrorCode destruct_MovieStab3_Gyro(MovieStab3_Gyro* g) {
  if (g == nullptr) return VNR_ERROR_PARAM;
  free_rings(g);
  return VNR_OK;
}

ErrorCode MovieStab3_Gyro_setImageGyroTimeLag(MovieStab3_Gyro* g, int32_t lag) {
  if (g == nullptr) return VNR_ERROR_PARAM;
  g->timeLag = lag;
  return VNR_OK;
}

ErrorCode MovieStab3_Gyro_setFrameRate(MovieStab3_Gyro* g, int32_t fps) {
  if (g == nullptr || fps < 1) return VNR_ERROR_PARAM;
  g->frameRate = fps;
  return VNR_OK;
}

ErrorCode MovieStab3_Gyro_setRollingShutterCoeff(MovieStab3_Gyro* g, double c) {
  if (g == nullptr) return VNR_ERROR_PARAM;
  g->rollingShutterCoeff = c;
  return VNR_OK;
}

ErrorCode MovieStab3_Gyro_setViewAngle(MovieStab3_Gyro* g, double angle, int32_t dimension) {
  if (g == nullptr) return VNR_ERROR_PARAM;
  const double t = RawDouble_tan(angle * 3.141592653589793 / 180.0 * 0.5);
  // The negated comparison also catches a tangent that is not a number, and the negative ones just
  // above 180 degrees. The dimension is stored unchecked; init refuses a bad one.
  if (!(t >= 0.01)) {
    g->invHalfTan = 2.0;
    return VNR_ERROR_PARAM;
  }
  g->viewAngleDimension = dimension;
  g->invHalfTan = 1.0 / t;
  return VNR_OK;
}

// The exposure offset and focal length are computed only here, so a later change of lag or view
// angle waits for the next init. At 30 fps, lag 0 and coefficient 0.5 the offset is 33333 * 1.5 *
// 0.5, truncated to 24999.
ErrorCode MovieStab3_Gyro_init(MovieStab3_Gyro* g, int32_t width, int32_t height) {
  if (g == nullptr) return VNR_ERROR_PARAM;
  g->width = width;
  g->height = height;
  g->biasX = g->biasY = g->biasZ = 0.0;
  g->angleX = g->angleY = g->angleZ = 0.0;
  g->rateX = g->rateY = g->rateZ = 0.0;
  free_rings(g);
  double** rates[3] = {&g->ringX, &g->ringY, &g->ringZ};
  for (double** r : rates) {
    *r = static_cast<double*>(Heap2_malloc(g->heap, int32_t(kRing * sizeof(double))));
    // Rings taken so far stay in the record for destruct or the next init to free; the null ones
    // make updateGyroData answer VNR_ERROR_STATE.
    if (*r == nullptr) return VNR_ERROR_MALLOC;
  }
  g->ringT = static_cast<int32_t*>(Heap2_malloc(g->heap, int32_t(kRing * sizeof(int32_t))));
  if (g->ringT == nullptr) return VNR_ERROR_MALLOC;
  for (double** r : rates) {
    for (int32_t i = 0; i < kRing; ++i) (*r)[i] = 0.0;
  }
  mem_set(g->ringT, 0xFF, kRing * sizeof(int32_t));
  g->writeIndex = 0;
  // The period is an integer quotient, the rest in double; a coefficient far outside [0, 1] saturates.
  g->exposureOffset =
      int32_t(int64_t(g->timeLag) +
              moviestab::trunc_i32((1000000 / g->frameRate) * (2.0 - g->rollingShutterCoeff) * 0.5));
  set_identity9(g->rotation);
  Mvec8Real_setIdentity(&g->prevShutter);
  g->firstWindow = 1;
  g->timestampFlag = 0;
  double D;
  switch (g->viewAngleDimension) {
    case 0:
      D = width;
      break;
    case 1:
      D = height;
      break;
    case 2:
      D = RawDouble_hypot(width, height);
      break;
    default:
      return VNR_ERROR_PARAM;
  }
  // A frame without pixels along the dimension would give a focal length of 0.
  if (!(D >= 1.0)) return VNR_ERROR_PARAM;
  // Half the extent over the half-angle tangent: 1920 pixels at 45 degrees give 1920 * 2.4142 *
  // 0.5, about 2318.
  g->focalLength = D * g->invHalfTan * 0.5;
  return VNR_OK;
}

ErrorCode MovieStab3_Gyro_addImageTimestamp(MovieStab3_Gyro* g, int32_t timestamp) {
  if (g == nullptr) return VNR_ERROR_PARAM;
  // The negative divisor makes the quotient a subtraction: at 30 fps it is -16666, so 100000 is
  // stored as 83334.
  g->imageTime = int32_t(int64_t(timestamp) + 1000000 / (-2 * g->frameRate));
  g->timestampFlag = 1;
  return VNR_OK;
}

ErrorCode MovieStab3_Gyro_updateGyroData(MovieStab3_Gyro* g, const double* x, const double* y,
                                         const double* z, const int32_t* timestamps, int32_t count) {
  if (g == nullptr || x == nullptr || y == nullptr || z == nullptr || timestamps == nullptr || count < 0) {
    return VNR_ERROR_PARAM;
  }
  if (g->ringX == nullptr || g->ringY == nullptr || g->ringZ == nullptr || g->ringT == nullptr) {
    return VNR_ERROR_STATE;
  }
  // 1. Frame period and frame time.
  int64_t P, T = g->frameTime;
  if (g->timestampFlag != 0) {
    T = g->imageTime;
    P = int32_t(T - g->frameTime);
  } else {
    P = 1000000 / g->frameRate;
    if (count >= 1) {
      const int64_t spread = int64_t(timestamps[count - 1]) - timestamps[0];
      if (spread > P) P = spread;
    }
  }
  // 2. The samples into the rings.
  for (int32_t i = 0; i < count; ++i) {
    // A batch larger than the ring overwrites its own oldest samples, leaving the last 128.
    const int32_t k = ring_mod(int64_t(g->writeIndex) + i);
    g->ringX[k] = x[i];
    g->ringY[k] = y[i];
    g->ringZ[k] = z[i];
    g->ringT[k] = timestamps[i];
  }
  // 3. The exposure window.
  const int64_t eo = g->exposureOffset, half = P / 2;
  int64_t start, end;
  if (g->timestampFlag != 0) {
    // Both ends carry the same shift, so the window is exactly P long, from the previous frame
    // time to the new one.
    start = int64_t(g->frameTime) - eo + half;
    end = T - eo + half;
    g->timestampFlag = 0;
  } else {
    if (count >= 1) {
      int64_t sum = 0;
      for (int32_t i = 0; i < count; ++i) sum += timestamps[i];
      T = sum / count;
      // The batch mean counts a quarter against the predicted time, which damps jitter: frame time
      // 100000, period 33333 and mean 141333 give 135333. The first window has no earlier estimate
      // to blend.
      if (g->firstWindow == 0) T = int32_t((T + 3 * (P + int64_t(g->frameTime))) / 4);
    } else {
      T = int32_t(int64_t(g->frameTime) + P);
    }
    start = T - eo - half;
    end = T - eo + half;
  }
  g->frameTime = int32_t(T);
  g->writeIndex = ring_mod(int64_t(g->writeIndex) + count);
  const int32_t* t = g->ringT;
  // 4. End sample: the oldest sample later than the window's end (the newest when none is later).
  const int32_t newest = ring_mod(int64_t(g->writeIndex) - 1);
  // If all samples are later than the end, e stays at the second oldest slot, so that the slot
  // before it is still an older sample.
  int32_t e = ring_mod(int64_t(newest) - (kRing - 1) + 1);
  for (int32_t k = 0; k < kRing; ++k) {
    const int32_t slot = ring_mod(int64_t(newest) - k);
    if (t[slot] <= end) {
      e = k == 0 ? slot : ring_mod(int64_t(slot) + 1);
      break;
    }
  }
  // Negative when even the newest sample precedes the window's end; the weights still sum to the
  // span, so the end rate is then extrapolated.
  const double de = double(t[e]) - double(end);
  // 5. Start interval [s0, s1] around the window's start.
  int32_t s1 = ring_mod(int64_t(e) - kRing + 1);
  for (int32_t k = 0; k < kRing; ++k) {
    const int32_t slot = ring_mod(int64_t(e) - 1 - k);
    if (t[slot] <= start) {
      s1 = ring_mod(int64_t(slot) + 1);
      break;
    }
  }
  const int32_t s0 = ring_mod(int64_t(s1) - 1);
  // 6. Integrals.
  double I[3] = {0.0, 0.0, 0.0};
  if (s1 != e) {
    const double* r[3] = {g->ringX, g->ringY, g->ringZ};
    const double b[3] = {g->biasX, g->biasY, g->biasZ};
    const double d1 = double(t[s1]) - double(start), d0 = double(start) - double(t[s0]);
    const double span = double(t[s1]) - double(t[s0]);
    const int32_t p = ring_mod(int64_t(e) - 1);
    const double dl = double(end) - double(t[p]);
    const double spanEnd = double(t[e]) - double(t[p]);
    for (int a = 0; a < 3; ++a) {
      const double rStart = interpolate(d1, r[a][s0], d0, r[a][s1], span, r[a][s1]);
      // A sample's rate stands for the interval that ends at it, and the part before the window is
      // taken off. With times 0 and 1000, start 400 and both rates 1, this leaves 1000 - 400 =
      // 600.
      double v = (r[a][s1] - b[a]) * span - (rStart - b[a]) * d0;
      for (int32_t k = ring_mod(int64_t(s1) + 1); k != e; k = ring_mod(int64_t(k) + 1)) {
        v += (r[a][k] - b[a]) * (double(t[k]) - double(t[ring_mod(int64_t(k) - 1)]));
      }
      const double rEnd = interpolate(de, r[a][p], dl, r[a][e], spanEnd, r[a][e]);
      // The tail from the last sample before e up to the window's end uses the rate interpolated
      // at that end.
      v += dl * (rEnd - b[a]);
      I[a] = v;
    }
  }
  // 7. Angles and mean rates.
  g->angleX = I[0] / 1000000.0;
  g->angleY = I[1] / 1000000.0;
  g->angleZ = I[2] / 1000000.0;
  const double Pd = double(P);
  g->rateX = Pd != 0.0 ? I[0] / Pd : 0.0;
  g->rateY = Pd != 0.0 ? I[1] / Pd : 0.0;
  g->rateZ = Pd != 0.0 ? I[2] / Pd : 0.0;
  double ang[3] = {g->angleX, g->angleY, g->angleZ};
  // Only this copy is limited; the angle and rate fields keep the full values, and updateOffset
  // uses those rates.
  for (double& v : ang) {
    if (!(v >= -0.2)) v = -0.2;  // also a value that is not a number
    if (v > 0.2) v = 0.2;
  }
  // 8. The rotation by the reversed angle vector, built in eight equal steps of a unit quaternion.
  const double a[3] = {ang[0] / 8.0, ang[1] / 8.0, ang[2] / 8.0};
  const double theta = RawDouble_sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
  const double w = RawDouble_cos(-theta / 2.0);
  double q[3] = {0.0, 0.0, 0.0};
  // A near-zero angle leaves q at zero, which avoids the division by theta and makes Q the
  // identity.
  if (theta > 1e-8) {
    const double s = RawDouble_sin(-theta / 2.0);
    for (int i = 0; i < 3; ++i) q[i] = s * a[i] / theta;
  }
  const double qx = q[0], qy = q[1], qz = q[2];
  const double Q[9] = {1 - 2 * (qy * qy + qz * qz), 2 * (qx * qy - w * qz),      2 * (qx * qz + w * qy),
                       2 * (qx * qy + w * qz),      1 - 2 * (qx * qx + qz * qz), 2 * (qy * qz - w * qx),
                       2 * (qx * qz - w * qy),      2 * (qy * qz + w * qx),      1 - 2 * (qx * qx + qy * qy)};
  set_identity9(g->rotation);
  for (int i = 0; i < 8; ++i) mult9(g->rotation, Q);
  g->firstWindow = 0;
  return VNR_OK;
}

ErrorCode MovieStab3_Gyro_outputMvec(MovieStab3_Gyro* g, Mvec8Real* m) {
  if (g == nullptr || m == nullptr) return VNR_ERROR_PARAM;
  const double* R = g->rotation;
  const double f = g->focalLength;
  ErrorCode st = Mvec8Real_setIdentity(m);
  m->m[0] = R[0];
  m->m[1] = R[1];
  // The focal length scales the third column and divides the third row, which carries the rotation
  // over to pixel coordinates.
  m->m[2] = R[2] * f;
  m->m[3] = R[3];
  m->m[4] = R[4];
  m->m[5] = R[5] * f;
  m->m[6] = R[6] / f;
  m->m[7] = R[7] / f;
  m->m[8] = R[8];
  const double dx = m->m[2] - g->prevM2, dy = m->m[5] - g->prevM5;
  g->prevM2 = m->m[2];
  g->prevM5 = m->m[5];
  // Half the latest change is added to look ahead: terms of 4 and then 6 give 7.
  const double ex = m->m[2] + dx / 2.0, ey = m->m[5] + dy / 2.0;
  Mvec8Real S;
  Mvec8Real_setIdentity(&S);
  if (g->height >= 1) {
    S.m[1] = -g->rollingShutterCoeff * ex / g->height;
    S.m[4] = 1.0 - g->rollingShutterCoeff * ey / g->height;
  }
  // The previous frame's matrix must be applied before the next line replaces it. As each call
  // moves this history on, call it once per frame.
  st |= Mvec8Real_mult(m, m, &g->prevShutter);
  g->prevShutter = S;
  Mvec8Real Sinv;
  st |= Mvec8Real_inv(&Sinv, &S);
  st |= Mvec8Real_mult(m, &Sinv, m);
  return st;
}

ErrorCode MovieStab3_Gyro_updateOffset(MovieStab3_Gyro* g) {
  if (g == nullptr) return VNR_ERROR_PARAM;
  // The rates already have the bias removed, so they are added: bias 0.01 and a raw mean of 0.015
  // leave 0.005, making the bias 0.015. A second call for the same window would add it again.
  g->biasX += g->rateX;
  g->biasY += g->rateY;
  g->biasZ += g->rateZ;
  return VNR_OK;
}

}  // namespace vnr::VNR_INSTANCE
