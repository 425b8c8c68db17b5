// The sr build's form: system allocator, no status, an unused word in place of the Environment.
#include <gtest/gtest.h>

#include "image/weighted_average.h"
#include "tests/image/rgb_fixture.h"
#include "tests/image/weighted_average_oracle.h"

namespace vnr::VNR_INSTANCE {
namespace {

using namespace testing_rgb;
using testing_wavg::Gray;

Gray random_gray(int w, int h, uint32_t seed) {
  Gray g{w, h, std::vector<uint8_t>(size_t(w * h))};
  Lcg rng{seed};
  // The assignment keeps the low 8 bits of next().
  for (auto& b : g.px) b = rng.next();
  return g;
}

Image over(Plane& p, int w, int h) {
  return view(56, w, h, &p);
}

Plane held(const Gray& g) {
  Plane p(g.w, g.h);
  // Replaces the whole byte store, which fits because this plane is made without padding, so its
  // rows lie back to back as in Gray.
  p.bytes = g.px;
  return p;
}

// The fourth argument is 12345 in one call and 0 in the other, and both results must equal the
// reference, so its value may not matter. Radius 250 gives half-windows of 3 and 1.
TEST(WeightedAverageSr, MatchesTheDirectWindowSumsWithoutAnEnvironment) {
  const Gray src = random_gray(11, 8, 1), guide = random_gray(11, 8, 2), conf = random_gray(11, 8, 3);
  Plane s = held(src), g = held(guide), k = held(conf), d1(11, 8), d2(11, 8);
  Image si = over(s, 11, 8), gi = over(g, 11, 8), ki = over(k, 11, 8), o1 = over(d1, 11, 8),
        o2 = over(d2, 11, 8);
  ImageUint8_weightedAverage(&o1, &si, &gi, 12345, 6 * 32768, 250);
  ImageUint8_weightedAverage2(&o2, &si, &gi, &ki, 0, 6 * 32768, 250);
  EXPECT_EQ(d1.bytes, testing_wavg::reference(src, guide, nullptr, 6 * 32768, 250));
  EXPECT_EQ(d2.bytes, testing_wavg::reference(src, guide, &conf, 6 * 32768, 250));
}

// With no status to read, the 0x3C fill is the evidence of a refusal. The three refused calls
// therefore come first, and the accepted one, which overwrites the fill, comes last.
TEST(WeightedAverageSr, ZeroRadiusReturnsTheSourceAndRefusalsWriteNothing) {
  const Gray src = random_gray(9, 9, 4);
  Plane s = held(src), d(9, 9, 0x3C);
  Image si = over(s, 9, 9), di = over(d, 9, 9);
  ImageUint8_weightedAverage(&di, &si, &si, 0, 0, 10);
  ImageUint8_weightedAverage(&di, &si, &si, 0, 32768, -3);
  ImageUint8_weightedAverage2(&di, &si, &si, nullptr, 0, 32768, 3);
  for (uint8_t b : d.bytes) ASSERT_EQ(b, 0x3C);
  // Radius 0 is valid, unlike -3 above: the window is the pixel itself.
  ImageUint8_weightedAverage(&di, &si, &si, 0, 32768, 0);
  EXPECT_EQ(d.bytes, src.px);
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE
