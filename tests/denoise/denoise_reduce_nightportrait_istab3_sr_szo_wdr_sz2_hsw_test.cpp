// reduceNoise end to end in every instance: the library's bytes equal the model's (border phase, then the
// interior stages over tiles, bands or the whole rectangle in the instance's order) on planar, NV12 and
// NV21 frames, for one worker and for all.
#include <gtest/gtest.h>

#include "denoise_test_support.h"

namespace vnr::VNR_INSTANCE {
namespace {

struct Case {
  int spike, L, C;
};

#if VNR_DENOISE_THRESHOLD_MAPS
// Thresholds raised where fewer frames were merged, recomputed from their definition.
void model_maps(int w, int h, int shift, int frames, const std::vector<uint8_t>& acc, int mw, int T, int L,
                int C, std::vector<int>* lm, std::vector<int>* cm) {
  static const int lg[5] = {0, 6, 8, 10, 12}, cg[4] = {0, 6, 9, 12};
  lm->assign(size_t(w) * h, 0);
  cm->assign(size_t(w / 2) * h, 0);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const int e = frames - 1 - acc[size_t(y >> shift) * mw + ((x & ~3) >> shift)];
      (*lm)[size_t(y) * w + x] = std::clamp(T + ((lg[L] * e) >> 2), 0, 255);
      if (x < w / 2) {
        const int ex = frames - 1 - acc[size_t(y >> shift) * mw + (((2 * x) & ~3) >> shift)];
        (*cm)[size_t(y) * (w / 2) + x] = std::clamp(12 + ((cg[C] * ex) >> 2), 0, 255);
      }
    }
  }
}
#endif

void run_case(int format, int w, int h, const Case& c, int workers, int seed) {
  TestHeap heap;
  Object obj(&heap, workers);
  Frame f;
  make_frame(&f, &heap.env, w, h, format, 3);
  noisy_fill(&f, seed);
  denoise_model::Img m = to_model(f);
  denoise_model::Config cf = model_config(c.spike, c.L, c.C, format);
  obj.set(c.spike, c.L, c.C);
#if VNR_DENOISE_THRESHOLD_MAPS
  const int shift = 3, frames = 5;
  obj.set_map(w, h, shift, frames, [](int i, int j) { return (i * 7 + j * 3) % 5; });
  std::vector<int> lm, cm;
  model_maps(w, h, shift, frames, obj.mapBytes, ((w - 1) >> shift) + 1, cf.T, std::clamp(c.L, 0, 4),
             std::clamp(c.C, 0, 3), &lm, &cm);
  cf.lumaMap = &lm;
  if (format != 25) cf.chromaMap = &cm;  // planar 4:2:0 chroma uses the call's threshold
#endif
  denoise_model::reduce(m, cf);
  ASSERT_EQ(obj.reduce(&f.image, &f.image), VNR_OK);
  expect_frame_equals_model(f, m, "reduceNoise");
}

TEST(DenoiseReduce, EqualsModelOnEveryLayoutAndSetting) {
  const Case cases[] = {{0, 1, 1}, {1, 2, 0}, {1, 3, 1}, {0, 4, 2}, {1, 0, 3}, {1, 0, 0}, {0, 2, 1}};
  const int formats[] = {25, 26, 28};
  int seed = 1;
  for (int format : formats) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message()
                   << "format " << format << " spike " << c.spike << " L " << c.L << " C " << c.C);
      run_case(format, 136, 104, c, -1, seed++);
    }
  }
}

#if defined(VNR_INSTANCE_istab3) || VNR_DENOISE_NAMED_DENOISER
TEST(DenoiseReduce, InterleavedOrdersEqualTheModel) {
  const Case cases[] = {{1, 1, 1}, {0, 3, 2}, {1, 4, 0}, {0, 2, 3}, {1, 0, 1}};
  int seed = 40;
  for (int format = 15; format <= 22; ++format) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message()
                   << "format " << format << " spike " << c.spike << " L " << c.L << " C " << c.C);
      run_case(format, 104, 88, c, -1, seed++);
    }
  }
  // Luma only (margin 5): the K5 frame's side zones meet the inner rectangle.
  run_case(20, 90, 50, {1, 3, 0}, -1, 60);
  run_case(17, 90, 50, {0, 1, 0}, 1, 61);
}

// The orders hold the same samples in other bytes: the filtered samples are the same.
TEST(DenoiseReduce, InterleavedOrdersAgreeSampleForSample) {
  TestHeap heap;
  std::vector<denoise_model::Img> results;
  for (int format = 15; format <= 22; ++format) {
    Object obj(&heap);
    obj.set(1, 3, 1);
    Frame f;
    make_frame(&f, &heap.env, 96, 72, format);
    const int* o = kOrder422[format - 15];
    for (int y = 0; y < 72; ++y) {
      for (int g = 0; g < 48; ++g) {
        uint8_t* q = f.row(0, y) + 4 * g;
        q[o[0]] = mix(1, 2 * g, y);
        q[o[1]] = mix(1, 2 * g + 1, y);
        q[o[2]] = uint8_t(100 + mix(2, g, y) % 30);
        q[o[3]] = uint8_t(120 + mix(3, g, y) % 30);
      }
    }
#if VNR_DENOISE_THRESHOLD_MAPS
    obj.set_map(96, 72, 2, 3, [](int i, int j) { return (i + j) % 3; });
#endif
    ASSERT_EQ(obj.reduce(&f.image, &f.image), VNR_OK);
    results.push_back(to_model(f));
  }
  for (size_t i = 1; i < results.size(); ++i) {
    EXPECT_TRUE(results[i].Y == results[0].Y) << "format " << 15 + i;
    EXPECT_TRUE(results[i].U == results[0].U) << "format " << 15 + i;
    EXPECT_TRUE(results[i].V == results[0].V) << "format " << 15 + i;
  }
}
#endif

TEST(DenoiseReduce, OneWorkerAndAllGiveTheModel) {
  for (int workers : {1, -1}) {
    SCOPED_TRACE(workers);
    run_case(26, 200, 96, {1, 3, 1}, workers, 7);
    run_case(25, 96, 200, {0, 1, 2}, workers, 8);
  }
}

TEST(DenoiseReduce, OddRowsInRectangleAndSingleTileRow) {
  // A 100 x 60 frame with chroma: the inner rectangle 60 x 20 is one row of tiles.
  run_case(28, 100, 60, {1, 1, 1}, -1, 11);
  // Luma only, margin 5: a rectangle of odd size.
  run_case(26, 107, 43, {0, 3, 0}, -1, 12);
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE
