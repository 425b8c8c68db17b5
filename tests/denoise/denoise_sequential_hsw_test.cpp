// The 4:2:0 chroma pass of the one-sample-at-a-time order with its runs of eight summed in vector lanes
// gives the bytes of the sample-by-sample pass: random images of rows around the run (4 to 40 samples),
// thresholds inside and outside the byte range, every offset table, padded pitches.
#include <gtest/gtest.h>

#include "denoise/denoise_neon.h"
#include "denoise/denoise_plan.h"
#include "denoise_test_support.h"

namespace vnr::VNR_INSTANCE {
namespace {

TEST(DenoiseSequential, ChromaRunsEqualSampleBySample) {
  TestHeap heap;
  int seed = 700;
  for (int format : {25, 26, 28}) {
    for (int n : {4, 8, 9, 16, 17, 21, 40}) {
      for (int Tc : {-1, 0, 12, 18, 40, 255, 256}) {
        for (int table = 0; table < 8; ++table) {
          SCOPED_TRACE(testing::Message()
                       << "format " << format << " samples " << n << " Tc " << Tc << " table " << table);
          const int w = 2 * n + 44, h = 48;
          Frame a;
          make_frame(&a, &heap.env, w, h, format, seed % 3);
          ++seed;
          noisy_fill(&a, seed, 3 + seed % 20);
          Frame b = a;
          b.image.dat0 = b.plane[0].data();
          b.image.dat1 = b.plane[1].data();
          b.image.dat2 = b.plane[2].empty() ? nullptr : b.plane[2].data();
          int32_t R[256];
          for (int i = 0; i < 256; ++i) R[i] = 32768 / (i > 1 ? i : 1);
          DenoiseChromaTask ka{}, kb{};
          ka.first = &a.image;
          kb.first = &b.image;
#if VNR_DENOISE_TASK_HAS_SECOND
          ka.second = &a.image;
          kb.second = &b.image;
#endif
          ka.Tc = kb.Tc = Tc;
          ka.table = kb.table = kDenoiseOffsetTables[table];
          ka.reciprocalTable = kb.reciprocalTable = R;
          detail::denoise_ycc420_rows(format != 25, &ka, 22, 20, 22 + 2 * n, h - 20, true);
          detail::denoise_ycc420_rows(format != 25, &kb, 22, 20, 22 + 2 * n, h - 20, false);
          EXPECT_TRUE(a.plane[1] == b.plane[1]);
          EXPECT_TRUE(a.plane[2] == b.plane[2]);
          EXPECT_TRUE(a.plane[0] == b.plane[0]);
        }
      }
    }
  }
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE
