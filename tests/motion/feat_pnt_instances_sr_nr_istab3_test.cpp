// Feature points in the instances whose memory or Image record differ: the platform allocator (sr), the
// older heap (nr) and the Image record without row pitches (istab3).
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include <algorithm>

#include "motion/feat_pnt.h"
#include "runtime/numconv.h"
#include "tests/motion/detect_test_support.h"

namespace vnr::VNR_INSTANCE {
namespace {

using FeatPntInstanceTest = DetectEnvTest;

TEST_F(FeatPntInstanceTest, SelectsSortedPointsAndReleasesTemporaries) {
  const Texture t(23, 4.0);
  const int32_t w = 83, h = 61;  // odd sizes: rows of every image are packed or padded by the build
  Image src = make_uint8(w, h, render_still(t, w, h));
  FeatPntList list;
  ASSERT_EQ(construct_FeatPntList(&list, 40, &env_), VNR_OK);
  ASSERT_EQ(calcFeatPntList(&list, &src, 20, 7, 1, 32768, 4), VNR_OK);
  ASSERT_GT(list.count, 5);
  EXPECT_LE(list.count, 20);
  for (int32_t i = 0; i < list.count; ++i) {
    EXPECT_GE(list.points[i].x, 3);
    EXPECT_LT(list.points[i].x, w - 3);
    EXPECT_GE(list.points[i].strength, 6);
    if (i > 0) {
      EXPECT_GE(list.points[i - 1].strength, list.points[i].strength);
    }
  }
  // The feature image of calcFeatImage agrees with the points: the peak of a point's cell is its own.
  Image feat = make();
  const int32_t c = isqrt((w * h) / 20), step = c < 9 ? 2 : std::min(c >> 2, 8);
  ASSERT_EQ(calcFeatImage(&feat, &src, step, 7, 4), VNR_OK);
  const FeatPnt& p = list.points[0];
  const auto* row = reinterpret_cast<const int32_t*>(feat.dat0 + int64_t(p.y / step) * image_pitch(&feat, 0));
  EXPECT_EQ(p.strength, std::min(255, isqrt(isqrt(row[p.x / step]))));
  release(&feat);
  destruct_FeatPntList(&list);
  release(&src);
  EXPECT_TRUE(heap_clean());
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE
