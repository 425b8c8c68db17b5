// The kernels' worked examples as exact tests: flat planes, spikes, the run order of a row, the chroma
// threshold rules, the two semi-planar orders and a zero map threshold.
#include <gtest/gtest.h>

#include "denoise/denoise_plan.h"
#include "denoise_test_support.h"

namespace vnr::VNR_INSTANCE {
namespace {

struct Tables {
  int32_t W[256], R[256];
  Tables(int T, int S) {
    denoise_weight_table(T, S, W);
    for (int n = 0; n < 256; ++n) R[n] = 32768 / (n > 1 ? n : 1);
  }
};

#if VNR_DENOISE_THRESHOLD_MAPS
// The photo stabiliser's kernels read their thresholds from maps: one holding the call's value.
const uint8_t* flat_map(int slot, const Image* im, int value) {
  static std::vector<uint8_t> maps[2];
  maps[slot].assign(size_t(im->width) * im->height, uint8_t(value));
  return maps[slot].data();
}
#endif

DenoiseLumaTask luma_task(Image* im, const Tables& t, int T, int S, int m) {
  DenoiseLumaTask k{};
#if VNR_DENOISE_THRESHOLD_MAPS
  k.lumaThresholdMap = flat_map(0, im, T);
#endif
  k.first = im;
#if VNR_DENOISE_TASK_HAS_SECOND
  k.second = im;
#endif
  k.x0 = k.y0 = m;
  k.x1 = im->width - m;
  k.y1 = im->height - m;
  k.T = T;
  k.S = S;
  k.weightTable = t.W;
  k.reciprocalTable = t.R;
#if VNR_DENOISE_TASK_HAS_SPLIT
  for (int n = 0; n < 32; ++n) {
    k.hi7[n] = uint8_t((t.R[n] >> 7) & 255);
    k.lo7[n] = uint8_t(t.R[n] & 127);
  }
#endif
  return k;
}

DenoiseChromaTask chroma_task(Image* im, const Tables& t, int Tc) {
  DenoiseChromaTask k{};
#if VNR_DENOISE_THRESHOLD_MAPS
  k.chromaThresholdMap = flat_map(1, im, Tc);
#endif
  k.first = im;
#if VNR_DENOISE_TASK_HAS_SECOND
  k.second = im;
#endif
  k.x0 = k.y0 = 20;
  k.x1 = im->width - 20;
  k.y1 = im->height - 20;
  k.Tc = Tc;
  k.table = kDenoiseOffsetTables[0];
  k.bandLeft = kDenoiseOffsetTables[1];
  k.bandTop = kDenoiseOffsetTables[2];
  k.bandRight = kDenoiseOffsetTables[3];
  k.bandBottom = kDenoiseOffsetTables[4];
  k.reciprocalTable = t.R;
#if VNR_DENOISE_TASK_HAS_SPLIT
  for (int i = 0; i < 8; ++i) {
    k.hi8[i] = uint8_t(t.R[5 + i] >> 8);
    k.lo8[i] = uint8_t(t.R[5 + i] & 255);
  }
#endif
  return k;
}

TEST(DenoiseKernels, FlatPlanesStayFlatAtEveryLevel) {
  TestHeap heap;
  for (int v : {0, 100, 255}) {
    for (int L = 1; L <= 4; ++L) {
      for (int C = 0; C <= 3; ++C) {
        SCOPED_TRACE(testing::Message() << "value " << v << " L " << L << " C " << C);
        Object obj(&heap);
        obj.set(1, L, C);
        Frame f;
        make_frame(&f, &heap.env, 88, 72, C % 2 == 0 ? 25 : 26);
        fill_frame(&f, [&](int p, int64_t, int64_t) { return uint8_t(p == 0 ? v : 255 - v); });
#if VNR_DENOISE_THRESHOLD_MAPS
        obj.set_map(88, 72, 3, 4, [](int i, int j) { return (i + j) % 4; });
#endif
        const std::vector<uint8_t> y = f.plane[0], u = f.plane[1];
        ASSERT_EQ(obj.reduce(&f.image, &f.image), VNR_OK);
        EXPECT_TRUE(f.plane[0] == y);
        EXPECT_TRUE(f.plane[1] == u);
      }
    }
  }
}

TEST(DenoiseKernels, SpikeRemovalExamples) {
  TestHeap heap;
  Frame f;
  make_frame(&f, &heap.env, 16, 12, 26);
  const Tables t(8, 1);
  DenoiseLumaTask k = luma_task(&f.image, t, 8, 1, 1);
  fill_frame(&f, [](int, int64_t, int64_t) { return uint8_t(0); });
  f.row(0, 6)[6] = 255;
  DeNoiseYPacked_processRemoveSpikeNoise(&k, 1, 1, 15, 11);
  for (uint8_t b : f.plane[0]) EXPECT_EQ(b, 0);
  // 0 above and below, 255 left, centre and right: (510 x 10922 + 16384) >> 15 = 170.
  f.row(0, 6)[5] = f.row(0, 6)[6] = f.row(0, 6)[7] = 255;
  DeNoiseYPacked_processRemoveSpikeNoise(&k, 6, 6, 7, 7);
  EXPECT_EQ(f.row(0, 6)[6], 170);
  // A single 255 in a flat area of 10 becomes 10, its neighbours stay 10.
  fill_frame(&f, [](int, int64_t, int64_t) { return uint8_t(10); });
  f.row(0, 4)[9] = 255;
  DeNoiseYPacked_processRemoveSpikeNoise(&k, 1, 1, 15, 11);
  for (uint8_t b : f.plane[0]) EXPECT_EQ(b, 10);
  // The border form never touches the outermost ring.
  noisy_fill(&f, 9, 100);
  const std::vector<uint8_t> before = f.plane[0];
  k = luma_task(&f.image, t, 8, 1, 4);
  DeNoiseYPacked_processPaddingRemoveSpikeNoise(&k);
  for (int x = 0; x < 16; ++x) {
    EXPECT_EQ(f.row(0, 0)[x], before[size_t(x)]);
    EXPECT_EQ(f.row(0, 11)[x], before[size_t(11 * f.pitch[0] + x)]);
  }
  for (int y = 0; y < 12; ++y) {
    EXPECT_EQ(f.row(0, y)[0], before[size_t(y * f.pitch[0])]);
    EXPECT_EQ(f.row(0, y)[15], before[size_t(y * f.pitch[0] + 15)]);
  }
  EXPECT_NE(f.plane[0], before);
}

// A flat 100 at T = 8, S = 1: every weight 3, N = 27, R[27] = 1213, (1213 x 2700 + 16384) >> 15 = 100.
TEST(DenoiseKernels, FarTapsWeighNothingAndTheCentreKeepsItsValue) {
  TestHeap heap;
  Frame f;
  make_frame(&f, &heap.env, 24, 24, 26);
  const Tables t(8, 1);
  DenoiseLumaTask k = luma_task(&f.image, t, 8, 1, 5);
  for (int c : {0, 1, 77, 128, 254, 255}) {
    // Taps at least T away in both directions: all weights 0, N = 3, the result is c.
    fill_frame(&f, [&](int, int64_t, int64_t) { return uint8_t(c < 128 ? 255 : 0); });
    f.row(0, 10)[10] = uint8_t(c);
    DeNoiseYPacked_processK3(&k, 10, 10, 11, 11);
    EXPECT_EQ(f.row(0, 10)[10], c);
    f.row(0, 10)[10] = uint8_t(c);
    DeNoiseYPacked_processK5(&k, 10, 10, 11, 11);
    if (c == 0 || c == 255) {
      EXPECT_EQ(f.row(0, 10)[10], c);  // the guide lies far from c otherwise
    }
  }
  EXPECT_EQ((t.R[27] * 2700 + 16384) >> 15, 100);
}

// Eleven pixels of one row: a run of eight read before stored, then three one by one (vector order);
// the multi-frame build filters every pixel with its left neighbours already done.
TEST(DenoiseKernels, ElevenPixelRowReadsLeftNeighboursByRunOrder) {
  TestHeap heap;
  Frame f;
  make_frame(&f, &heap.env, 32, 16, 26);
  noisy_fill(&f, 10, 6);
  const Tables t(12, 2);
  DenoiseLumaTask k = luma_task(&f.image, t, 12, 2, 5);
  denoise_model::Img m = to_model(f);
  auto k3 = [&](denoise_model::Img& im, int x) { return denoise_model::k3_px(im, x, 8, 12, 2); };
  denoise_model::Img work = m;
  int want[11];
  const bool runs = kDenoiseProfile.vector_order;
  for (int i = 0; i < 11; ++i) {
    if (runs && i < 8) {
      want[i] = k3(m, 8 + i);  // the run reads the row as it was
    } else {
      want[i] = k3(work, 8 + i);
      work.y(8 + i, 8) = want[i];
    }
    if (runs && i == 7) {
      for (int j = 0; j < 8; ++j) work.y(8 + j, 8) = want[j];
    }
  }
  DeNoiseYPacked_processK3(&k, 8, 8, 19, 9);
  for (int i = 0; i < 11; ++i) EXPECT_EQ(f.row(0, 8)[8 + i], want[i]) << i;
}

TEST(DenoiseKernels, ChromaThresholdZeroAndStrictComparison) {
  TestHeap heap;
  Frame f;
  make_frame(&f, &heap.env, 64, 64, 26);
  const Tables t(8, 1);
  // Threshold 0 accepts nothing: (6553 x (c + its four cross neighbours) + 16384) >> 15.
  noisy_fill(&f, 11, 40);
  auto C = [&](int cx, int cy, int comp) { return int(f.row(1, cy)[2 * cx + comp]); };
  for (int comp = 0; comp < 2; ++comp) {
    const int s = C(16, 16, comp) + C(15, 16, comp) + C(17, 16, comp) + C(16, 15, comp) + C(16, 17, comp);
    const int want = (6553 * s + 16384) >> 15;
    Frame g = f;
    g.image.dat0 = g.plane[0].data();
    g.image.dat1 = g.plane[1].data();
    DenoiseChromaTask kg = chroma_task(&g.image, t, 0);
    DeNoiseYcc420Sp_process(&kg, 32, 32, 34, 34);
    EXPECT_EQ(int(g.row(1, 16)[32 + comp]), want);
  }
  // Flat chroma and luma; far neighbour 7 (0, 20) differs in its first component by d: accepted only
  // for d < Tc (its luma and second component equal the centre's).
  const int Tc = 12;
  for (int d : {Tc - 1, Tc}) {
    fill_frame(&f, [](int p, int64_t, int64_t) { return uint8_t(p == 0 ? 90 : 100); });
    f.row(1, 16 + 10)[2 * 16] = uint8_t(100 + d);
    DenoiseChromaTask kt = chroma_task(&f.image, t, Tc);
    DeNoiseYcc420Sp_process(&kt, 32, 32, 34, 34);
    // Six far neighbours always accepted (n_s = 11), the seventh in (n_s = 12) or out.
    const int su = d < Tc ? 100 * 11 + 100 + d : 100 * 11;
    const int want = (t.R[d < Tc ? 12 : 11] * su + 16384) >> 15;
    EXPECT_EQ(int(f.row(1, 16)[32]), want) << d;
  }
  // A neighbour whose luma differs by Tc is rejected even with equal chroma.
  fill_frame(&f, [](int p, int64_t, int64_t) { return uint8_t(p == 0 ? 90 : 100); });
  f.row(1, 16 + 10)[2 * 16] = 110;
  f.row(0, 32 + 20)[32] = uint8_t(90 + Tc);
  DenoiseChromaTask kt = chroma_task(&f.image, t, Tc);
  DeNoiseYcc420Sp_process(&kt, 32, 32, 34, 34);
  EXPECT_EQ(int(f.row(1, 16)[32]), (t.R[11] * 1100 + 16384) >> 15);
}

TEST(DenoiseKernels, BothSemiplanarOrdersGiveTheSameBytes) {
  TestHeap heap;
  Object obj(&heap);
  obj.set(1, 3, 2);
  Frame a, b;
  make_frame(&a, &heap.env, 120, 80, 26);
  make_frame(&b, &heap.env, 120, 80, 28);
  noisy_fill(&a, 12);
  noisy_fill(&b, 12);
#if VNR_DENOISE_THRESHOLD_MAPS
  obj.set_map(120, 80, 2, 4, [](int i, int j) { return (i ^ j) % 4; });
#endif
  ASSERT_EQ(obj.reduce(&a.image, &a.image), VNR_OK);
  ASSERT_EQ(obj.reduce(&b.image, &b.image), VNR_OK);
  EXPECT_TRUE(a.plane[0] == b.plane[0]);
  EXPECT_TRUE(a.plane[1] == b.plane[1]);
}

#if VNR_DENOISE_THRESHOLD_MAPS
// A map byte of 0 weighs every tap 0: (R[3] x 3c + 16384) >> 15 = c.
TEST(DenoiseKernels, ZeroMapThresholdKeepsThePixel) {
  TestHeap heap;
  Frame f;
  make_frame(&f, &heap.env, 24, 24, 26);
  noisy_fill(&f, 13, 3);
  const Tables t(16, 2);
  std::vector<uint8_t> map(24 * 24, 16);
  DenoiseLumaTask k = luma_task(&f.image, t, 16, 2, 5);
  k.lumaThresholdMap = map.data();
  map[10 * 24 + 10] = 0;
  map[12 * 24 + 13] = 0;
  const int c1 = f.row(0, 10)[10], c2 = f.row(0, 12)[13];
  DeNoiseYPacked_processK3(&k, 10, 10, 11, 11);
  DeNoiseYPacked_processK5(&k, 13, 12, 14, 13);
  EXPECT_EQ(f.row(0, 10)[10], c1);
  EXPECT_EQ(f.row(0, 12)[13], c2);
  for (int c = 0; c < 256; ++c) EXPECT_EQ((t.R[3] * 3 * c + 16384) >> 15, c);
}
#endif

}  // namespace
}  // namespace vnr::VNR_INSTANCE
