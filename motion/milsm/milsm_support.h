// Helpers shared by the least-squares solvers. Internal to the instance.
#pragma once

#include <cstdint>

#include "motion/mvec8real.h"
#include "motion/real_convert.h"
#include "runtime/environment.h"
#include "runtime/instance.h"
#include "runtime/memory.h"

namespace vnr::VNR_INSTANCE::milsm_detail {

// Product of two counts, saturating far above anything a 32-bit byte count can hold.
constexpr uint64_t count_mul(uint64_t a, uint64_t b) {
  if (a != 0 && b > (uint64_t(1) << 62) / a) return uint64_t(1) << 62;
  return a * b;
}

// A block of n elements of T from the instance's heap, or null when n elements do not fit a signed 32-bit
// byte count or the heap cannot supply them. An empty request still takes a real (small) block, so that
// a null result always means failure.
template <class T>
T* alloc_array(Environment* env, uint64_t n) {
  const uint64_t bytes = count_mul(n, sizeof(T));
  if (bytes > uint64_t(INT32_MAX)) return nullptr;
  return static_cast<T*>(env_alloc(env, int32_t(bytes < 16 ? 16 : bytes)));
}

template <class T>
void release(Environment* env, T*& p) {
  if (p != nullptr) env_release(env, p);
  p = nullptr;
}

// Fills and copies of whole arrays, in 64-bit counts that alloc_array has already bounded.
template <class T>
void zero_array(T* p, uint64_t n) {
  if (n != 0) mem_set(p, 0, uint32_t(n * sizeof(T)));
}
template <class T>
void copy_array(T* d, const T* s, uint64_t n) {
  if (n != 0) mem_copy(d, s, uint32_t(n * sizeof(T)));
}

inline double magnitude(double v) {
  return v < 0.0 ? -v : v;
}

// Q15 word of a double: times 32768, rounded half away from zero, saturated.
inline int32_t to_q15(double v) {
  return real_convert::round_to_int32(v * 32768.0);
}

inline bool is_finite(double v) {
  return v - v == 0.0;
}

constexpr double kQ15 = 3.0517578125e-5;  // 2^-15

// Puts an observation's pair of images in ascending order, each point staying with its image.
template <class T>
void order_pair(int32_t& i, T& xi, T& yi, int32_t& j, T& xj, T& yj) {
  if (i <= j) return;
  const int32_t k = i;
  i = j, j = k;
  T t = xi;
  xi = xj, xj = t;
  t = yi, yi = yj, yj = t;
}

// The operations every solver answers alike.
template <class L>
ErrorCode failure_code_of(const L* lsm, int32_t* code) {
  if (lsm == nullptr || code == nullptr) return VNR_ERROR_PARAM;
  *code = lsm->failure_code;
  return VNR_OK;
}

// A solver that keeps no initial motion only checks the image index.
template <class L>
ErrorCode check_image_index(const L* lsm, int32_t k) {
  if (lsm == nullptr) return VNR_ERROR_PARAM;
  return k >= 0 && k < lsm->image_count ? VNR_OK : VNR_ERROR_PARAM;
}

}  // namespace vnr::VNR_INSTANCE::milsm_detail

namespace vnr::VNR_INSTANCE::milsm_detail {

// L·diag(D)·Lᵀ without pivoting in place over the upper triangle of a (order n, row stride n), then the
// solution x of a·x = b. False, with x untouched, when a pivot is below 1e-16 in magnitude.
inline bool ldl_solve(double* a, const double* b, double* x, int64_t n) {
  for (int64_t k = 0; k < n; ++k) {
    double* Lk = a + k * n;
    double d = Lk[k];
    for (int64_t j = 0; j < k; ++j) d -= Lk[j] * (Lk[j] * a[j * n + j]);
    if (magnitude(d) < 1e-16) return false;
    Lk[k] = d;
    for (int64_t i = k + 1; i < n; ++i) {
      double* Li = a + i * n;
      double s = Lk[i];
      for (int64_t j = 0; j < k; ++j) s -= (Lk[j] * a[j * n + j]) * Li[j];
      Li[k] = s / d;
    }
  }
  for (int64_t i = 0; i < n; ++i) {
    double s = b[i];
    for (int64_t j = 0; j < i; ++j) s -= a[i * n + j] * x[j];
    x[i] = s;
  }
  for (int64_t i = 0; i < n; ++i) x[i] = x[i] / a[i * n + i];
  for (int64_t i = n - 2; i >= 0; --i) {
    double s = x[i];
    for (int64_t j = n - 1; j > i; --j) s -= a[j * n + i] * x[j];
    x[i] = s;
  }
  return true;
}

}  // namespace vnr::VNR_INSTANCE::milsm_detail

namespace vnr::VNR_INSTANCE::milsm_detail {

// A camera the rotation solvers accept: a positive size and a diagonal field of view strictly between
// 0 and 180 degrees (the focal length is then finite and positive).
inline bool camera_ok(int32_t width, int32_t height, double fov) {
  return width >= 1 && height >= 1 && fov > 0.0 && fov < 180.0;
}

// Focal length: half the image diagonal over the tangent of half the diagonal field of view.
double camera_focal(int32_t width, int32_t height, double fov);

// out = K⁻¹·h·K / f for the camera (f, cx, cy), 3x3 row by row.
void camera_normalised(double* out, const double* h, double f, double cx, double cy);

// The rotation solvers' product and Q15 conversion of a motion.
void to_q15_words(int32_t* out, const Mvec8Real& m);

// The camera of a rotation solver: size, field of view, focal length and centre; false, nothing set, for
// a camera camera_ok refuses.
template <class L>
bool set_camera(L* lsm, int32_t width, int32_t height, double fov) {
  if (!camera_ok(width, height, fov)) return false;
  lsm->width = width;
  lsm->height = height;
  lsm->fov = fov;
  lsm->focal = camera_focal(width, height, fov);
  lsm->cx = 0.5 * width;
  lsm->cy = 0.5 * height;
  return true;
}

template <class L>
void copy_camera(L* lsm, const L* source) {
  lsm->width = source->width;
  lsm->height = source->height;
  lsm->fov = source->fov;
  lsm->focal = source->focal;
  lsm->cx = source->cx;
  lsm->cy = source->cy;
}

template <class L>
ErrorCode calc_rot_mat(const L* lsm, double* out, const double* h) {
  if (lsm == nullptr || out == nullptr || h == nullptr) return VNR_ERROR_PARAM;
  camera_normalised(out, h, lsm->focal, lsm->cx, lsm->cy);
  return VNR_OK;
}

}  // namespace vnr::VNR_INSTANCE::milsm_detail

namespace vnr::VNR_INSTANCE::milsm_detail {
// The Q15 rotation R = Rz(θ2)·Rx(θ1)·Ry(θ0) of the fixed-point solver and its three derivatives.
void milsm8r_fixed_point_rotation(int32_t* R, int32_t* D0, int32_t* D1, int32_t* D2, const double* theta);
// L·diag(D)·Lᵀ of the upper triangle of H (order N) inside the envelope: row r's entries start at column
// start[r], and map[r·N + c] is 1 inside the lower envelope. Then x = the solution for g; false, with x
// untouched, for a pivot below 1e-16 in magnitude.
bool envelope_ldl_solve(double* H, const double* g, double* x, const int32_t* start, const uint8_t* map,
                        int64_t N);
}  // namespace vnr::VNR_INSTANCE::milsm_detail
