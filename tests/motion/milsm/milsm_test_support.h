// Fixtures of the least-squares tests: an environment, exact correspondences from known motions, and a
// facade per kind.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "motion/milsm/milsm.h"
#include "runtime/environment.h"

namespace vnr::VNR_INSTANCE::milsm_test {

// An environment whose heap serves every test here (the sr build allocates from the system).
struct TestEnv {
  std::vector<uint8_t> buffer;
  Environment env;
  explicit TestEnv(size_t bytes = 8u << 20) : buffer(bytes) {
    EXPECT_EQ(construct_Environment(&env, buffer.data(), int32_t(buffer.size())), VNR_OK);
  }
  ~TestEnv() { destruct_Environment(&env); }
};

// A facade of one kind for n images.
struct Facade {
  MILsm lsm;
  ErrorCode init_status;
  Facade(Environment* env, uint32_t kind, int32_t n) {
    construct_MILsm(&lsm, env);
    init_status = MILsm_init(&lsm, kind, n);
  }
  ~Facade() { destruct_MILsm(&lsm); }
  int32_t code() {
    int32_t c = -1;
    EXPECT_EQ(MILsm_getFailureCode(&lsm, &c), VNR_OK);
    return c;
  }
};

inline Mvec8Real identity_real() {
  Mvec8Real m;
  Mvec8Real_setIdentity(&m);
  return m;
}

inline Mvec8Real matrix(const double (&h)[9]) {
  Mvec8Real m = identity_real();
  for (int i = 0; i < 9; ++i) m.m[i] = h[i];
  return m;
}

inline void map_point(const Mvec8Real& m, double x, double y, double* xo, double* yo) {
  const double w = m.m[6] * x + m.m[7] * y + m.m[8];
  *xo = (m.m[0] * x + m.m[1] * y + m.m[2]) / w;
  *yo = (m.m[3] * x + m.m[4] * y + m.m[5]) / w;
}

// The similarity that maps image k's points into image 0 (scale s, angle a, translation), returned as the
// motion from image 0 into image k.
inline Mvec8Real similarity_from_image0(double s, double a, double tx, double ty) {
  const double c = s * std::cos(a), d = s * std::sin(a);
  Mvec8Real toRef = matrix({c, -d, tx, d, c, ty, 0, 0, 1});
  Mvec8Real out;
  Mvec8Real_inv(&out, &toRef);
  return out;
}

// Scene points of image 0 on a grid.
inline std::vector<std::pair<double, double>> grid(double w, double h, int nx, int ny) {
  std::vector<std::pair<double, double>> p;
  for (int j = 0; j < ny; ++j)
    for (int i = 0; i < nx; ++i) p.push_back({(i + 0.5) * w / nx, (j + 0.5) * h / ny});
  return p;
}

// Adds every pair (i < j) of the images 0..N-1 for every scene point, the point of image k being
// motions[k] (image 0's motion the identity) applied to the scene point; weight 1.
inline void add_all_pairs(MILsm* lsm, const std::vector<Mvec8Real>& motions,
                          const std::vector<std::pair<double, double>>& scene) {
  for (size_t i = 0; i < motions.size(); ++i)
    for (size_t j = i + 1; j < motions.size(); ++j)
      for (auto [x, y] : scene) {
        double xi, yi, xj, yj;
        map_point(motions[i], x, y, &xi, &yi);
        map_point(motions[j], x, y, &xj, &yj);
        ASSERT_EQ(MILsm_addReal(lsm, int32_t(i), xi, yi, int32_t(j), xj, yj, 1.0), VNR_OK);
      }
}

// Largest distance between the output motion's image of the scene points and the true motion's.
inline double max_error(const Mvec8Real& out, const Mvec8Real& truth,
                        const std::vector<std::pair<double, double>>& scene) {
  double e = 0.0;
  for (auto [x, y] : scene) {
    double a, b, c, d;
    map_point(out, x, y, &a, &b);
    map_point(truth, x, y, &c, &d);
    e = std::fmax(e, std::hypot(a - c, b - d));
  }
  return e;
}

}  // namespace vnr::VNR_INSTANCE::milsm_test
