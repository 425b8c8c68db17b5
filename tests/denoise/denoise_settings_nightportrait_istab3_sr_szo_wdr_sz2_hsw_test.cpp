// The settings of each instance's denoise object: level maps, margins, passes and stored-back levels,
// the weight tables, the buffer figures, the refusals, and calls that must leave the image untouched.
#include <gtest/gtest.h>

#include "denoise/denoise_plan.h"
#include "denoise_test_support.h"

namespace vnr::VNR_INSTANCE {
namespace {

// Pins down what the denoise object decides before and around filtering: the plan derived from its
// levels, the tables and buffer sizes, and which calls are refused. The plan is compared with the
// model's configuration over a grid of levels and then with literal rows, so that an error shared
// by both would still show. The image tests take a Snapshot, make a call and require both the
// return code and the untouched or changed bytes. Build switches select the expectations, so a
// changed rule may need editing in several branches.
TEST(DenoiseSettings, LevelMapMarginPassesAndWriteBack) {
  const Expected e = expected_settings();
  for (int spike = 0; spike <= 1; ++spike) {
    // Levels run from one below to several above the valid range. Negative ones must come back
    // unchanged even where the upper end is clamped.
    for (int L = -1; L <= 7; ++L) {
      for (int C = -1; C <= 7; ++C) {
        SCOPED_TRACE(testing::Message() << "spike " << spike << " L " << L << " C " << C);
        DenoiseSettings s{spike, L, C, 0, 0, 0};
        const DenoisePlan p = denoise_plan(&s);
        // Stored back: clamped where the instance clamps, else unchanged.
        const int wantL = e.clampsLevels && L > 4 ? 4 : L;
        const int wantC = e.clampsLevels && C > 3 ? 3 : C;
        EXPECT_EQ(s.luma, wantL);
        EXPECT_EQ(s.chroma, wantC);
        // The model is given the levels after clamping, as the plan must act on the stored-back
        // values.
        const denoise_model::Config m = model_config(spike, wantL, wantC);
        EXPECT_EQ(p.kernel, m.kernel);
        // T and S are compared only when a kernel is chosen; without one the test leaves their
        // values open.
        if (m.kernel != 0) {
          EXPECT_EQ(p.T, m.T);
          EXPECT_EQ(p.S, m.S);
        }
        EXPECT_EQ(p.chroma, m.chroma);
        // Likewise, the chroma threshold and pass counts are checked only when the chroma pass is
        // on.
        if (m.chroma) {
          EXPECT_EQ(p.Tc, m.Tc);
          EXPECT_EQ(p.borderPasses, m.borderPasses);
          EXPECT_EQ(p.interiorPasses, m.interiorPasses);
        }
        EXPECT_EQ(p.margin, m.margin);
      }
    }
  }
}

// The instance-specific rows the table above must contain, spelled out.
TEST(DenoiseSettings, NamedCases) {
  // denoise_plan writes the levels back into s, so s is filled anew before each further case.
  DenoiseSettings s{0, 6, 7, 0, 0, 0};
  DenoisePlan p = denoise_plan(&s);
#if defined(VNR_INSTANCE_istab3) || VNR_DENOISE_NAMED_DENOISER
  EXPECT_EQ(s.luma, 4);  // 6 -> 4, 7 -> 3
  EXPECT_EQ(s.chroma, 3);
  EXPECT_EQ(p.kernel, 5);
  EXPECT_EQ(p.interiorPasses, 4);
#endif
#if defined(VNR_INSTANCE_nightportrait)
  EXPECT_EQ(p.kernel, 0);  // luma 6 selects nothing, chroma 7 neither
  EXPECT_FALSE(p.chroma);
  // In this instance these levels, 5 and 2, switch off both filters, and the margin is the smaller
  // 5 in place of the 20 used with chroma.
  s = {0, 5, 2, 0, 0, 0};
  p = denoise_plan(&s);
  EXPECT_EQ(p.kernel, 0);
  EXPECT_FALSE(p.chroma);
  EXPECT_EQ(p.margin, 5);
  s = {0, 0, 1, 0, 0, 0};
  p = denoise_plan(&s);
  EXPECT_EQ(p.margin, 20);  // luma off, chroma on: margin 20, one border pass, two interior passes
  EXPECT_EQ(p.borderPasses, 1);
  EXPECT_EQ(p.interiorPasses, 2);
#endif
#if VNR_DENOISE_NAMED_DENOISER
  s = {0, 7, 5, 0, 0, 0};
  p = denoise_plan(&s);
  EXPECT_EQ(s.luma, 4);
  EXPECT_EQ(s.chroma, 3);
#endif
  // Luma off with chroma level 2: the other instances keep the wide margin and run three border
  // and three interior passes.
  s = {0, 0, 2, 0, 0, 0};
  p = denoise_plan(&s);
#if !defined(VNR_INSTANCE_nightportrait)
  EXPECT_EQ(p.margin, 20);
  EXPECT_EQ(p.kernel, 0);
  EXPECT_EQ(p.borderPasses, 3);
  EXPECT_EQ(p.interiorPasses, 3);
#endif
}

// The expected heads follow (T - d) >> S limited to 0 to 3. For T = 8, S = 1: d = 0 gives 4, cut
// to 3; d = 3 gives 5 >> 1 = 2; d = 5 gives 1; and d = 7 gives 0, where the list ends.
TEST(DenoiseSettings, WeightTables) {
  struct W {
    int T, S;
    std::vector<int> head;  // W[0], W[1], ...; zero after
  } const table[] = {
      {8, 1, {3, 3, 3, 2, 2, 1, 1}},
      {12, 2, {3, 2, 2, 2, 2, 1, 1, 1, 1}},
      {16, 2, {3, 3, 3, 3, 3, 2, 2, 2, 2, 1, 1, 1, 1}},
      {24, 2, {3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 2, 2, 2, 2, 1, 1, 1, 1}},
      {8, 2, {2, 1, 1, 1, 1}},
      {20, 0, {3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 2, 1}},  // the override example
  };
  for (const W& w : table) {
    SCOPED_TRACE(testing::Message() << "T " << w.T << " S " << w.S);
    int32_t got[256];
    denoise_weight_table(w.T, w.S, got);
    // Runs through the whole table, so a stray weight beyond the listed head fails too.
    for (int d = 0; d < 256; ++d) EXPECT_EQ(got[d], d < int(w.head.size()) ? w.head[size_t(d)] : 0) << d;
  }
}

TEST(DenoiseSettings, BufferFigures) {
#if VNR_HAS_NRBLOCKFILTER
#if defined(VNR_INSTANCE_nightportrait) || defined(VNR_INSTANCE_wdr)
  const int D = 176;
#elif defined(VNR_INSTANCE_sr)
  const int D = 168;
#else
  const int D = 184;
#endif
  // The figure must equal the executor's own for the same arguments; D is the one that differs
  // between instances.
  EXPECT_EQ(NRBlockFilter_getBufferSize(), ParallelExecutor_getBufferSize(8, 8, D, 1024));
  EXPECT_GT(NRBlockFilter_getBufferSize(), 0);
#endif
#if defined(VNR_INSTANCE_nightportrait)
  EXPECT_EQ(DeNoise_getBufferSize(),
            NRBlockFilter_getBufferSize() + 6400 + ParallelExecutor_getBufferSize(4, 4, 16, 4));
#elif defined(VNR_INSTANCE_istab3)
  EXPECT_EQ(DeNoise_getBufferSize(4000, 3000), 18006400);
  // An odd width shows the rounding: half of 641 counts as 320, so a row takes 961 bytes. The line
  // above follows the same formula, with 3000 * 6000 + 6400.
  EXPECT_EQ(DeNoise_getBufferSize(641, 480), 480 * (641 + 320) + 6400);
#elif VNR_DENOISE_NAMED_DENOISER
  // The size does not enter the figure, so even 0 x 0 gives the same 6400.
  EXPECT_EQ(Denoiser_getBufferSize(4000, 3000), 6400);
  EXPECT_EQ(Denoiser_getBufferSize(0, 0), 6400);
#else
  const int32_t tail = 7936 + NRBlockFilter_getBufferSize() + ParallelExecutor_getBufferSize(16, 16, 64, 16);
  // The two sizes do not scale alike: 1440 * 1080 is three quarters of the first image's pixels,
  // 2000 * 1500 a quarter of the second's. Both are pinned, with the same tail.
  EXPECT_EQ(DeNoise_getBufferSize(1920, 1080), 1440 * 1080 + tail);
  EXPECT_EQ(DeNoise_getBufferSize(4000, 3000), 2000 * 1500 + tail);
#endif
}

#if VNR_DENOISE_BANDED_FORM
TEST(DenoiseSettings, LevelSetterRefusesOutOfRange) {
  TestHeap heap;
  Object obj(&heap);
  // -9 lies outside both level ranges, so a getter that returned without writing would be noticed.
  int32_t L = -9, C = -9;
  ASSERT_EQ(DeNoise_getDenoiseLevel(&obj.o, &L, &C), VNR_OK);
  EXPECT_EQ(L, 1);
  EXPECT_EQ(C, 1);
  // One step beyond each end of the accepted ranges, 0 to 4 for luma and 0 to 3 for chroma, with
  // the other level valid.
  const int bad[][2] = {{5, 1}, {-1, 1}, {1, 4}, {1, -1}};
  for (const auto& b : bad) EXPECT_EQ(DeNoise_setDenoiseLevel(&obj.o, b[0], b[1]), VNR_ERROR_UNSUPPORTED);
  // A refused pair must change neither level, including the one that was valid.
  ASSERT_EQ(DeNoise_getDenoiseLevel(&obj.o, &L, &C), VNR_OK);
  EXPECT_EQ(L, 1);
  EXPECT_EQ(C, 1);
  EXPECT_EQ(DeNoise_setDenoiseLevel(&obj.o, 4, 3), VNR_OK);
  ASSERT_EQ(DeNoise_getDenoiseLevel(&obj.o, &L, &C), VNR_OK);
  EXPECT_EQ(L, 4);
  EXPECT_EQ(C, 3);
  // Both outputs are required; leaving out either one is a parameter error.
  EXPECT_EQ(DeNoise_getDenoiseLevel(&obj.o, nullptr, &C), VNR_ERROR_PARAM);
  EXPECT_EQ(DeNoise_getDenoiseLevel(&obj.o, &L, nullptr), VNR_ERROR_PARAM);
}
#endif

#if VNR_DENOISE_THRESHOLD_MAPS
TEST(DenoiseSettings, ThresholdMapsFromTheAccumulationMap) {
  // Blocks of 4 pixels (shift 2), a 10 x 2 image: the last group of a row is clipped to two pixels.
  const uint8_t acc[3 * 1] = {4, 0, 2};
  uint8_t lm[10 * 2], cm[5 * 2];
  // With 5 frames, e is 4 minus the block's count, so counts 4, 0 and 2 give 0, 4 and 2. Luma in
  // the second block is 12 + ((8 * 4) >> 2) = 20. A chroma column covers two luma columns, so
  // columns 2 and 3 fall in that block and get 12 + 6 = 18.
  denoise_threshold_maps(acc, 3, 2, 5, 10, 2, 12, 12, 2, 1, lm, cm);
  const uint8_t wantLuma[10] = {12, 12, 12, 12, 20, 20, 20, 20, 16, 16};  // gain 8: e = 0, 4, 2
  const uint8_t wantChroma[5] = {12, 12, 18, 18, 15};                     // gain 6: (6 * e) >> 2
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 10; ++x) EXPECT_EQ(lm[y * 10 + x], wantLuma[x]) << x;
    for (int x = 0; x < 5; ++x) EXPECT_EQ(cm[y * 5 + x], wantChroma[x]) << x;
  }
  // No frame counted: e < 0 lowers the threshold, never below 0.
  const uint8_t one[1] = {0};
  // Zero frames and a zero count give e = -1, so luma is 12 + (-8 >> 2) = 10.
  denoise_threshold_maps(one, 1, 4, 0, 4, 1, 12, 12, 2, 3, lm, cm);
  EXPECT_EQ(lm[0], 10);
  EXPECT_EQ(cm[0], 9);  // 12 + ((12 * -1) >> 2)
  const uint8_t many[1] = {200};
  // A count of 200 gives e = -201 and a sum far below zero, which has to end at 0 and not wrap in
  // the byte.
  denoise_threshold_maps(many, 1, 4, 0, 4, 1, 12, 12, 4, 3, lm, cm);
  EXPECT_EQ(lm[0], 0);
  EXPECT_EQ(cm[0], 0);
}
#endif

// Holds its own copy of the three planes, so a later call on the frame cannot change it. The
// frame's image record is not compared.
struct Snapshot {
  std::vector<uint8_t> planes[3];
  explicit Snapshot(const Frame& f) {
    for (int p = 0; p < 3; ++p) planes[p] = f.plane[p];
  }
  bool same(const Frame& f) const {
    for (int p = 0; p < 3; ++p)
      if (planes[p] != f.plane[p]) return false;
    return true;
  }
};

TEST(DenoiseSettings, RefusedOrTooSmallCallsLeaveTheImageUntouched) {
  TestHeap heap;
  Object obj(&heap);
  obj.set(1, 2, 1);
#if VNR_DENOISE_THRESHOLD_MAPS
  obj.set_map(160, 120, 2, 3, [](int, int) { return 1; });
#endif
  struct Sized {
    int w, h, format, spike, L, C;
    // The expected return code. A size that is too small counts as success with nothing done,
    // while an unsupported format is an error.
    ErrorCode want;
  } const cases[] = {
    {39, 39, 26, 0, 1, 1, VNR_OK},                 // chroma needs 40 x 40
    {9, 9, 26, 1, 2, 0, VNR_OK},                   // luma needs 10 x 10
    {10, 10, 26, 0, 2, 0, VNR_OK},                 // margin 5 leaves no inner rectangle
    {17, 17, 26, 1, 2, 0, VNR_OK},                 // inner 7 x 7: longer side under 8
    {64, 48, 24, 0, 1, 1, VNR_ERROR_UNSUPPORTED},  // 4:2:2 semi-planar
    {64, 48, 23, 0, 1, 1, VNR_ERROR_UNSUPPORTED},
    {64, 48, 27, 0, 1, 1, VNR_ERROR_UNSUPPORTED},
#if defined(VNR_INSTANCE_nightportrait) || VNR_DENOISE_BANDED_FORM
    {64, 48, 15, 0, 1, 1, VNR_ERROR_UNSUPPORTED},  // no interleaved kernels here
    {64, 48, 22, 0, 1, 1, VNR_ERROR_UNSUPPORTED},
#else
    {63, 48, 16, 0, 1, 1, VNR_OK},  // interleaved rows of whole groups only
#endif
  };
  for (const Sized& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << " x " << c.h << " format " << c.format);
    Frame f;
    make_frame(&f, &heap.env, c.w, c.h, c.format);
    noisy_fill(&f, 3);
    const Snapshot before(f);
    obj.set(c.spike, c.L, c.C);
#if VNR_DENOISE_THRESHOLD_MAPS
    // The map is rebuilt for each size, so that a wrong map size cannot be the cause of the
    // result.
    obj.set_map(c.w, c.h, 2, 3, [](int, int) { return 1; });
#endif
    EXPECT_EQ(obj.reduce(&f.image, &f.image), c.want);
    // Holds for the VNR_OK rows as well: when there is no usable inner rectangle, even the border
    // phase must not have run.
    EXPECT_TRUE(before.same(f));
  }
}

#if defined(VNR_INSTANCE_istab3) || VNR_DENOISE_NAMED_DENOISER
TEST(DenoiseSettings, InterleavedKernelsRefuseOtherFormats) {
  TestHeap heap;
  Frame f;
  make_frame(&f, &heap.env, 48, 48, 26);
  noisy_fill(&f, 14);
  const Snapshot before(f);
  int32_t W[256] = {}, R[256] = {};
  DenoiseLumaTask lt{};
  DenoiseChromaTask ct{};
  lt.first = ct.first = &f.image;
#if VNR_DENOISE_TASK_HAS_SECOND
  lt.second = ct.second = &f.image;
#endif
  // An 8 x 8 rectangle with 20 samples around it in a 48 x 48 frame, so the format is what the
  // kernels have to object to.
  lt.x0 = lt.y0 = ct.x0 = ct.y0 = 20;
  lt.x1 = lt.y1 = ct.x1 = ct.y1 = 28;
  lt.weightTable = W;
  lt.reciprocalTable = ct.reciprocalTable = R;
  // Gives every table pointer of the task a valid target, so that none of them is the reason for
  // the refusal.
  ct.table = ct.bandLeft = ct.bandTop = ct.bandRight = ct.bandBottom = kDenoiseOffsetTables[0];
  EXPECT_EQ(uint32_t(DeNoiseYuv422I_processRemoveSpikeNoise(&lt, 20, 20, 28, 28)), VNR_ERROR_PARAM);
  EXPECT_EQ(uint32_t(DeNoiseYuv422I_processK3(&lt, 20, 20, 28, 28)), VNR_ERROR_PARAM);
  EXPECT_EQ(uint32_t(DeNoiseYuv422I_processK5(&lt, 20, 20, 28, 28)), VNR_ERROR_PARAM);
  EXPECT_EQ(uint32_t(DeNoiseYuv422I_processPaddingK3(&lt)), VNR_ERROR_PARAM);
  EXPECT_EQ(uint32_t(DeNoiseYuv422I_processPaddingK5(&lt)), VNR_ERROR_PARAM);
  // The one kernel that reports success for this format; the comparison at the end still requires
  // that it wrote nothing.
  EXPECT_EQ(uint32_t(DeNoiseYuv422I_processPaddingRemoveSpikeNoise(&lt)), VNR_OK);
  EXPECT_EQ(uint32_t(DeNoiseYuv422I_process(&ct, 20, 20, 28, 28)), VNR_ERROR_PARAM);
  EXPECT_EQ(uint32_t(DeNoiseYuv422I_processPadding(&ct)), VNR_ERROR_PARAM);
  EXPECT_TRUE(before.same(f));
}
#endif

TEST(DenoiseSettings, InPlaceRuleAcceptsSharedLumaAndRefusesAnother) {
  TestHeap heap;
  Object obj(&heap);
  obj.set(0, 1, 1);
  Frame f, g;
  make_frame(&f, &heap.env, 96, 64, 26);
  make_frame(&g, &heap.env, 96, 64, 26);
  noisy_fill(&f, 4);
  // The same seed gives both frames the same bytes. The checks of g against the snapshot of f, and
  // the last two comparisons, rely on that.
  noisy_fill(&g, 4);
#if VNR_DENOISE_THRESHOLD_MAPS
  obj.set_map(96, 64, 2, 3, [](int, int) { return 2; });
#endif
#if !defined(VNR_INSTANCE_nightportrait)
  const Snapshot before(f);
  // Input and output with different planes are refused here, and neither frame may be touched.
  EXPECT_EQ(obj.reduce(&f.image, &g.image), VNR_ERROR_UNSUPPORTED);
  EXPECT_TRUE(before.same(f));
  EXPECT_TRUE(before.same(g));
#endif
  // A second record over the same planes filters as the record itself.
  Image alias = f.image;
  // Only the record's address differs, so the in-place rule has to go by the planes. The next call
  // filters g through its own record as the reference.
  ASSERT_EQ(obj.reduce(&f.image, &alias), VNR_OK);
  ASSERT_EQ(obj.reduce(&g.image, &g.image), VNR_OK);
  EXPECT_TRUE(f.plane[0] == g.plane[0]);
  EXPECT_TRUE(f.plane[1] == g.plane[1]);
}

#if !VNR_HEAP_SYSTEM

TEST(DenoiseSettings, ExhaustedHeapReportsMallocAndChangesNothing) {
  TestHeap heap;
  Object obj(&heap);
  obj.set(1, 3, 1);
  Frame f;
  make_frame(&f, &heap.env, 96, 64, 25);
  noisy_fill(&f, 5);
#if VNR_DENOISE_THRESHOLD_MAPS
  obj.set_map(96, 64, 2, 3, [](int, int) { return 0; });
#endif
  const Snapshot before(f);
  // Taken after the object and the frame exist, so the next allocation that fails is one made
  // inside reduce.
  std::vector<void*> taken = exhaust(&heap.env);
  EXPECT_EQ(obj.reduce(&f.image, &f.image), VNR_ERROR_MALLOC);
  EXPECT_TRUE(before.same(f));
  // The blocks must go back before the second call. Its success shows that the failed call left
  // the object usable.
  for (void* p : taken) env_release(&heap.env, p);
  EXPECT_EQ(obj.reduce(&f.image, &f.image), VNR_OK);
  // Guards the earlier check: with these settings the filter does change this frame, so unchanged
  // bytes meant that no filtering took place.
  EXPECT_FALSE(before.same(f));
}
#endif

#if VNR_NRBF_BORROWS_EXECUTOR
TEST(DenoiseSettings, WithoutAnExecutorTheZoomObjectRefuses) {
  TestHeap heap;
  Denoiser d;
  // Built directly and given no executor, so the call has to report a system error before it
  // writes to the image.
  ASSERT_EQ(construct_Denoiser(&d, &heap.env), VNR_OK);
  Frame f;
  make_frame(&f, &heap.env, 96, 64, 26);
  noisy_fill(&f, 6);
  const Snapshot before(f);
  EXPECT_EQ(Denoiser_reduceNoise(&d, &f.image, &f.image), VNR_ERROR_SYSTEM);
  EXPECT_TRUE(before.same(f));
}
#endif

#if VNR_DENOISE_THRESHOLD_MAPS
TEST(DenoiseSettings, AccumulationMapErrorsAreParamErrors) {
  TestHeap heap;
  Object obj(&heap);
  obj.set(0, 2, 1);
  Frame f;
  make_frame(&f, &heap.env, 96, 64, 26);
  noisy_fill(&f, 7);
  const Snapshot before(f);
  obj.o.accumMap = nullptr;
  EXPECT_EQ(obj.reduce(&f.image, &f.image), VNR_ERROR_PARAM);
  // 92 pixels make 23 blocks of 4, while the 96-pixel image needs 24.
  obj.set_map(92, 64, 2, 3, [](int, int) { return 0; });  // one block column short
  EXPECT_EQ(obj.reduce(&f.image, &f.image), VNR_ERROR_PARAM);
  // A fitting map is put back first, so that the shift is the only thing wrong in the next two
  // calls.
  obj.set_map(96, 64, 2, 3, [](int, int) { return 0; });
  obj.o.accumShift = 16;
  EXPECT_EQ(obj.reduce(&f.image, &f.image), VNR_ERROR_PARAM);
  obj.o.accumShift = -1;
  EXPECT_EQ(obj.reduce(&f.image, &f.image), VNR_ERROR_PARAM);
  // One comparison is enough for the four refusals, because a write by an earlier one would still
  // be visible here.
  EXPECT_TRUE(before.same(f));
}
#endif

TEST(DenoiseSettings, StoredBackLevelsAfterACall) {
  TestHeap heap;
  Object obj(&heap);
  Frame f;
  make_frame(&f, &heap.env, 96, 64, 28);
  noisy_fill(&f, 8);
#if VNR_DENOISE_THRESHOLD_MAPS
  obj.set_map(96, 64, 2, 3, [](int, int) { return 0; });
#endif
  // Both levels lie above their ranges. The call still succeeds, and afterwards the object holds
  // the clamped levels or, in instances that do not clamp, the values as they were set.
  obj.set(0, 7, 5);
  ASSERT_EQ(obj.reduce(&f.image, &f.image), VNR_OK);
  const Expected e = expected_settings();
  EXPECT_EQ(obj.lumaLevel(), e.clampsLevels ? 4 : 7);
  EXPECT_EQ(obj.chromaLevel(), e.clampsLevels ? 3 : 5);
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE
