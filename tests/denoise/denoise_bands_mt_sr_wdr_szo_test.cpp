// Row bands of one stage run at once and read rows their neighbours rewrite: each band reads them as
// they were when the stage began, so the bytes equal the model for any worker count, and (under the
// thread sanitizer) no band reads a row while another writes it.
#include <gtest/gtest.h>

#include "denoise_test_support.h"

namespace vnr::VNR_INSTANCE {
namespace {

void expect_banded_call_equals_model(int format, int w, int h, int spike, int L, int C, int workers,
                                     int seed) {
  TestHeap heap;
  Object obj(&heap, workers);
  Frame f;
  make_frame(&f, &heap.env, w, h, format, 2);
  noisy_fill(&f, seed);
  denoise_model::Img m = to_model(f);
  denoise_model::reduce(m, model_config(spike, L, C, format));
  obj.set(spike, L, C);
  ASSERT_EQ(obj.reduce(&f.image, &f.image), VNR_OK);
  expect_frame_equals_model(f, m, "reduceNoise");
}

TEST(DenoiseBands, ConcurrentBandsReadTheStageStartImage) {
  for (int workers : {2, -1}) {
    SCOPED_TRACE(workers);
#if VNR_DENOISE_BANDED_FORM
    // 4:2:0 in two (super-resolution) or four (WDR) bands per stage.
    expect_banded_call_equals_model(26, 120, 100, 1, 3, 2, workers, 3);
    expect_banded_call_equals_model(25, 96, 90, 0, 1, 1, workers, 4);
#else
    // The zoom object's interleaved 4:2:2 stages run in four bands.
    expect_banded_call_equals_model(20, 104, 100, 1, 3, 2, workers, 5);
    expect_banded_call_equals_model(15, 96, 90, 0, 2, 1, workers, 6);
#endif
  }
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE
