// The photo stabiliser and the host's processors: a whole burst run through the public interface, whose
// three executors each bind the calling thread (the core's, the noise filter's and the enhancement's,
// finalised in another order than they started), on a calling thread bound to a few processors keeps
// every thread the engine pins on them and gives the caller exactly its processors back. Also run under
// ThreadSanitizer.
#include <gtest/gtest.h>

#include <vector>

#include "burst_support.h"
#include "runtime/concurrency_test_support.h"

namespace vnr::VNR_INSTANCE {
namespace {

using namespace burst;

// A textured scene: checks of two sizes with a gradient.
Photo scene() {
  Photo p;
  p.w = 240, p.h = 200;
  for (int32_t y = 0; y < p.h; ++y)
    for (int32_t x = 0; x < p.w; ++x) {
      p.y.push_back(uint8_t(((x / 12 + y / 12) % 2 ? 150 : 60) + ((x / 5 + y / 7) % 2) * 30 + x / 8));
      p.u.push_back(uint8_t(110 + y / 10));
      p.v.push_back(uint8_t(140 - x / 12));
    }
  return p;
}

void stabilizer_run(const std::function<void()>& check) {
  const Photo photo = scene();
  const int32_t shifts[4][2] = {{0, 0}, {3, -2}, {-4, 1}, {2, 5}};
  std::vector<HostFrame> frames;
  for (int i = 0; i < 4; ++i)
    frames.emplace_back("YVU420_SEMIPLANAR",
                        take(photo, 40, 40, 160, 120, shifts[i][0], shifts[i][1], 0, 10, uint32_t(3 + i)));
  BurstRun run;
  run.settings = [&](velnor_ImageStabilizer3*) { check(); };
  EXPECT_EQ(run.run("YVU420_SEMIPLANAR", frames), VNR_OK);
}

TEST(Stabilizer3Affinity, ThreadsStayOnTheHostsProcessorsAndTheCallerGetsThemBack) {
  expect_engine_stays_on_each_set(stabilizer_run);
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE
