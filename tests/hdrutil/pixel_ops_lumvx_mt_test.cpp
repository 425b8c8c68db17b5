// The strip-parallel pixel operations on a busy executor: the same bytes as on the calling thread, with
// the shared state (strip counters, seam rows, task counters) exercised by real worker threads.
#include <gtest/gtest.h>

#include "hdrutil/hdrutil_blend.h"
#include "hdrutil/hdrutil_boxblur.h"
#include "hdrutil/hdrutil_filter3x3.h"
#include "hdrutil/hdrutil_shiftev.h"
#include "hdrutil/hdrutil_shrink_y.h"
#include "hdrutil/hdrutil_stretch.h"
#include "pixel_test_support.h"

namespace vnr::VNR_INSTANCE {
namespace {

// Runs each operation twice on equal input, first with a null executor and then with a real one,
// and requires equal pixels in all planes. It checks agreement between the two runs, not the
// values themselves. One environment and one executor serve the whole test, so the operations also
// follow each other on the same workers.
TEST(HdrPixelThreads, ParallelRunsGiveTheInlineBytes) {
  PixelEnv env(32 << 20);
  // The count includes the calling thread, so five further workers are requested. The executor
  // belongs to the environment object, which destroys it before the environment it was built on.
  ParallelExecutor* ex = env.executor(6);
  const TestImage a(200, 160, IMAGE_FORMAT_UINT8, 1), b(200, 160, IMAGE_FORMAT_UINT8, 2),
      m(200, 160, IMAGE_FORMAT_UINT8, 3);
  for (int kind = 0; kind < 5; ++kind) {
    // The filter runs in place and overwrites its input, so each kind starts from two new copies
    // of a.
    TestImage inline_result(a), parallel(a);
    ASSERT_EQ(HDRUtil_filter3x3_run(1, kind, env.env(), nullptr, &inline_result.im, &inline_result.im),
              VNR_OK);
    ASSERT_EQ(HDRUtil_filter3x3_run(1, kind, env.env(), ex, &parallel.im, &parallel.im), VNR_OK);
    EXPECT_TRUE(inline_result.same_pixels(parallel)) << kind;
  }
  {
    TestImage d1(200, 160, IMAGE_FORMAT_UINT8), d2(200, 160, IMAGE_FORMAT_UINT8),
        tmp(200, 160, IMAGE_FORMAT_UINT8);
    ASSERT_EQ(HDRUtil_boxblur(nullptr, &d1.im, &a.im, &tmp.im, 5, env.env()), VNR_OK);
    // The scratch image still holds the first run's data, so the result must not depend on its old
    // contents.
    ASSERT_EQ(HDRUtil_boxblur(ex, &d2.im, &a.im, &tmp.im, 5, env.env()), VNR_OK);
    EXPECT_TRUE(d1.same_pixels(d2));
    ASSERT_EQ(HDRUtil_blend(nullptr, &d1.im, &a.im, &b.im, &m.im), VNR_OK);
    ASSERT_EQ(HDRUtil_blend(ex, &d2.im, &a.im, &b.im, &m.im), VNR_OK);
    EXPECT_TRUE(d1.same_pixels(d2));
  }
  {
    TestImage s1(100, 80, IMAGE_FORMAT_UINT8), s2(100, 80, IMAGE_FORMAT_UINT8);
    ASSERT_EQ(HDRUtil_shrinkY(nullptr, &s1.im, &a.im, 2), VNR_OK);
    ASSERT_EQ(HDRUtil_shrinkY(ex, &s2.im, &a.im, 2), VNR_OK);
    EXPECT_TRUE(s1.same_pixels(s2));
    TestImage up1(400, 320, IMAGE_FORMAT_UINT8), up2(400, 320, IMAGE_FORMAT_UINT8);
    ASSERT_EQ(HDRUtil_stretch(nullptr, &up1.im, &a.im, 2), VNR_OK);
    ASSERT_EQ(HDRUtil_stretch(ex, &up2.im, &a.im, 2), VNR_OK);
    EXPECT_TRUE(up1.same_pixels(up2));
  }
  {
    // The 250 luma rows come with 125 chroma rows, an odd number to divide into strips, and the
    // comparison covers both planes.
    const TestImage src(640, 250, IMAGE_FORMAT_YUV420_SEMIPLANAR, 4);
    TestImage d1(640, 250, IMAGE_FORMAT_YUV420_SEMIPLANAR), d2(640, 250, IMAGE_FORMAT_YUV420_SEMIPLANAR);
    const double curve[2] = {1.6, 0.9};
    ASSERT_EQ(HDRUtil_shiftEV(nullptr, &d1.im, &src.im, curve, 200, 260), VNR_OK);
    ASSERT_EQ(HDRUtil_shiftEV(ex, &d2.im, &src.im, curve, 200, 260), VNR_OK);
    EXPECT_TRUE(d1.same_pixels(d2));
  }
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE
