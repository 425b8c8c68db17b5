// The photo stabiliser's result does not depend on the number of workers, and is the same on every
// target: a small burst of integer shifts merged through the public interface gives one recorded hash.
// Also run under ThreadSanitizer.
#include <gtest/gtest.h>

#include "burst_support.h"
#include "engines/imagestab/core/imagestab3_noise.h"
#include "noise_support.h"

namespace vnr::VNR_INSTANCE {
namespace {

using namespace burst;

std::vector<HostFrame> small_burst(const Photo& photo, const char* format) {
  const int32_t shifts[4][2] = {{0, 0}, {3, -2}, {-4, 1}, {2, 5}};
  std::vector<HostFrame> frames;
  for (int i = 0; i < 4; ++i)
    frames.emplace_back(format,
                        take(photo, 180, 160, 160, 120, shifts[i][0], shifts[i][1], 0, 10, uint32_t(7 + i)));
  return frames;
}

TEST(Stabilizer3Workers, OneAndEightWorkersGiveTheRecordedBytes) {
  const Photo photo = load_photo("astronaut");
  if (!photo.ok()) GTEST_SKIP() << "sample photo not converted at configure time";
  for (const char* format : {"YVU420_SEMIPLANAR", "YUV422_UYVY"}) {
    SCOPED_TRACE(format);
    std::vector<HostFrame> one = small_burst(photo, format), eight = small_burst(photo, format);
    BurstRun a, b;
    ASSERT_EQ(a.run(format, one, 1), VNR_OK);
    ASSERT_EQ(b.run(format, eight, 8), VNR_OK);
    for (int p = 0; p < 3; ++p) EXPECT_EQ(one[0].p[p], eight[0].p[p]) << "plane " << p;
    const uint64_t hash = fnv1a(one[0]);
    std::printf("%s result hash %016llx\n", format, static_cast<unsigned long long>(hash));
    const uint64_t recorded =
        std::string(format) == "YVU420_SEMIPLANAR" ? 0x6b189f00bd2fbd7dull : 0xdfeadb298b9ab409ull;
    EXPECT_EQ(hash, recorded);
  }
}

// The merged-image noise filter in place with one and with eight workers: the same bytes.
TEST(Stabilizer3Workers, NoiseReductionIndependentOfWorkers) {
  std::vector<uint8_t> results[2];
  for (int w = 0; w < 2; ++w) {
    core_test::CoreFixture fx(96, 64, 4, IMAGE_FORMAT_YUV420_SEMIPLANAR);
    fx.set_workers(w == 0 ? 1 : 8);
    warp_test::Frame img(IMAGE_FORMAT_YUV420_SEMIPLANAR, 96, 64);
    img.fill_random(5);
    ASSERT_EQ(ImageStab3_begin(fx.core.get(), &img.im, 4), VNR_OK);
    fx.core->lumaNoiseStrength = 96;
    fx.core->chromaNoiseStrength = 64;
    for (int kind = 0; kind < 3; ++kind) {
      fx.core->lumaNoiseKernelMode = fx.core->chromaNoiseKernelMode = kind;
      ASSERT_EQ(ImageStab3_reduceNoiseLuma(fx.core.get(), &img.im, &img.im), VNR_OK);
      ASSERT_EQ(ImageStab3_reduceNoiseChroma(fx.core.get(), &img.im, &img.im), VNR_OK);
    }
    results[w] = img.plane[0];
    results[w].insert(results[w].end(), img.plane[1].begin(), img.plane[1].end());
  }
  EXPECT_EQ(results[0], results[1]);
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE
