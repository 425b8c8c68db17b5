// Contrast and tone enhancement on an executor with two workers (also run under ThreadSanitizer): the
// plain copy of neutral settings and the tone and colour mapping, into a separate destination and in
// place, give the bytes of the same call on one worker, and every output byte has one
// writer (the two strip tasks write disjoint rows).
#include <gtest/gtest.h>

#include <vector>

#include "engines/imagestab/core/imagestab3_enhance.h"
#include "runtime/parallel_executor.h"
#include "warp_test_support.h"

namespace vnr::VNR_INSTANCE {
namespace {

using warp_test::Frame;

struct Fixture {
  std::vector<uint8_t> heap = std::vector<uint8_t>(size_t(4) << 20);
  Environment env{};
  ImageProc proc{};
  ParallelExecutor ex{};
  bool hasEx = false;
  explicit Fixture(int32_t workers) {
    EXPECT_EQ(construct_Environment(&env, heap.data(), int32_t(heap.size())), VNR_OK);
    construct_ImageProc(&proc, &env);
    if (workers > 0) {
      EXPECT_EQ(construct_ParallelExecutor(&ex, &env), VNR_OK);
      ex.settings.requestedWorkers = workers;
      ex.settings.pin = 0;
      EXPECT_EQ(ParallelExecutor_init(&ex, workers, 16), VNR_OK);
      ImageProc_setParallelExecutor(&proc, &ex);
      hasEx = true;
    }
  }
  ~Fixture() {
    destruct_ImageProc(&proc);
    if (hasEx) destruct_ParallelExecutor(&ex);
    destruct_Environment(&env);
  }
};

int32_t q15(int32_t v) {
  return int32_t((int64_t(v) * 65536 + 100) / 200);
}

struct Setting {
  const char* name;
  int32_t gain, sat, gamma;
  uint8_t lo, hi;
};

std::vector<uint8_t> bytes(const Frame& f) {
  std::vector<uint8_t> r;
  for (const auto& p : f.plane) r.insert(r.end(), p.begin(), p.end());
  return r;
}

// Result of one call with `workers` workers, into a fresh destination or in
// place.
std::vector<uint8_t> enhance(int32_t F, int32_t W, int32_t H, const Setting& s, int32_t workers, bool inPlace) {
  Fixture fx(workers);
  Frame src(F, W, H), dst(F, W, H);
  src.fill_random(uint32_t(F * 131 + H));
  const ImageProcEnhanceParams p{s.gain, s.sat, s.sat, s.gamma, q15(s.gain), q15(s.sat), q15(s.sat), s.lo, s.hi};
  Frame& out = inPlace ? src : dst;
  EXPECT_EQ(ImageProc_enhanceImage_process(&fx.proc, &out.im, &src.im, &p), VNR_OK);
  return bytes(out);
}

TEST(EnhanceWorkers, TwoWorkersGiveTheBytesOfOne) {
  const Setting settings[] = {
      {"neutral copy", 100, 100, 0, 0, 100},
      {"gain and saturation", 130, 120, 0, 0, 100},
      {"clipped tone curve", 100, 100, 150, 2, 98},
  };
  const int32_t formats[] = {IMAGE_FORMAT_YUV420_SEMIPLANAR, IMAGE_FORMAT_YVU420_SEMIPLANAR,
                             IMAGE_FORMAT_YUV420_PLANAR, IMAGE_FORMAT_YUV422_YUYV, IMAGE_FORMAT_YUV422_UYVY};
  // Heights whose split row is a multiple of four and one that is not, one that is odd, and one so small
  // that the first strip is empty.
  const int32_t heights[] = {64, 38, 21, 3};
  for (const Setting& s : settings)
    for (int32_t F : formats)
      for (int32_t H : heights)
        for (bool inPlace : {false, true}) {
          SCOPED_TRACE(testing::Message() << s.name << ", format " << F << ", height " << H
                                          << (inPlace ? ", in place" : ""));
          const std::vector<uint8_t> one = enhance(F, 48, H, s, 1, inPlace);
          EXPECT_EQ(enhance(F, 48, H, s, 2, inPlace), one);
        }
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE
