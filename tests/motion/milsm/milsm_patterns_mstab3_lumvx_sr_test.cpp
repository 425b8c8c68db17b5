#include <gtest/gtest.h>

#include <cstdio>

#include "motion/milsm/mi_lsm.h"
#include "tests/motion/milsm/milsm_test_support.h"

namespace vnr::VNR_INSTANCE {
namespace {

using namespace milsm_test;

uint64_t fnv(uint64_t h, const void* p, size_t n) {
  const auto* b = static_cast<const uint8_t*>(p);
  for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 0x100000001B3ull;
  return h;
}

// A fixed three-image problem of every kind with deterministic noise, solved (kind 5: four steps); the
// digest of every output's bits.
uint64_t digest(Environment* env, uint32_t kind) {
  Facade f(env, kind, 3);
  MILsm_setCameraParam(&f.lsm, 320, 240, 61.0);
  // Motions written out, so that the problem does not depend on a maths library.
  const std::vector<Mvec8Real> motions = {identity_real(), matrix({0.99, 0.03, -4, -0.03, 0.99, 2, 0, 0, 1}),
                                          matrix({1.01, -0.02, 3, 0.02, 1.01, -5, 0, 0, 1})};
  uint32_t seed = 12345;
  auto noise = [&] {
    seed = seed * 1103515245u + 12345u;
    return (double((seed >> 8) & 0xFFFF) / 65536.0 - 0.5) * 0.3;
  };
  const auto scene = grid(320, 240, 6, 5);
  for (size_t i = 0; i < 3; ++i)
    for (size_t j = i + 1; j < 3; ++j)
      for (auto [x, y] : scene) {
        double xi, yi, xj, yj;
        map_point(motions[i], x, y, &xi, &yi);
        map_point(motions[j], x, y, &xj, &yj);
        auto q = [](double v) { return int32_t(v * 32768.0); };
        // One noise draw per statement: the order of argument evaluation differs between compilers.
        const double n0 = noise(), n1 = noise(), n2 = noise(), n3 = noise();
        const int32_t w = 20000 + int32_t(seed % 20000);
        MILsm_addF32(&f.lsm, int32_t(i), q(xi + n0), q(yi + n1), int32_t(j), q(xj + n2), q(yj + n3), w);
      }
  for (int s = 0; s < (kind == 5 ? 4 : 1); ++s) MILsm_solve(&f.lsm);
  uint64_t h = 0xCBF29CE484222325ull;
  const int32_t code = f.code();
  EXPECT_EQ(code, 0) << kind;
  h = fnv(h, &code, 4);
  for (int32_t k = 1; k < 3; ++k) {
    // Kinds 0 and 1 leave the angle fields of the destination as they were.
    Mvec8Real m = identity_real();
    Mvec8F32 w;
    const ErrorCode a = MILsm_outputMvecReal(&f.lsm, &m, k), b = MILsm_outputMvec(&f.lsm, &w, k);
    h = fnv(h, &a, 4);
    h = fnv(h, &b, 4);
    h = fnv(h, &m, sizeof m);
    h = fnv(h, &w, sizeof w);
  }
  return h;
}

TEST(MILsmPatterns, FixedProblemsGiveRecordedBits) {
  TestEnv e;
  const uint64_t want[6] = {0xffd87c24f4e19ce8ull, 0x9d7cb9800756b8efull, 0x905ed21a7cc25780ull,
                            0xa727f8f33050476dull, 0xed24dc4746af30d0ull, 0x320d40da17c4cd3cull};
  for (uint32_t kind = 0; kind < 6; ++kind) {
    const uint64_t got = digest(&e.env, kind);
    EXPECT_EQ(got, want[kind]) << "kind " << kind << std::hex << ": 0x" << got;
  }
}

TEST(MILsmPatterns, FixedPointFunctionsGiveRecordedBits) {
  uint64_t h = 0xCBF29CE484222325ull;
  for (int32_t a = -3000000; a <= 3000000; a += 997) {
    const int32_t r[7] = {mi_lsm_sin(a),
                          mi_lsm_tan(a),
                          mi_lsm_tanh(a),
                          mi_lsm_asin(a / 64),
                          mi_lsm_log(a),
                          mi_lsm_atan2(a, 12345),
                          int32_t(mi_lsm_invsqrt(uint32_t(a)))};
    h = fnv(h, r, sizeof r);
  }
  EXPECT_EQ(h, 0x8a090a803a89e203ull) << std::hex << "0x" << h;
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE
