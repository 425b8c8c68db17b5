// The accumulation object: install, reciprocal table, amplification tables, block driver.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "accum_test_support.h"

namespace vnr::VNR_INSTANCE::accum_test {
namespace {

// A byte comparison covers the whole struct, so a slot added later is checked without editing this
// helper. Tests that build an expected table start from a value-initialised one, so slots they
// don't fill compare as null.
bool kernels_equal(const ImageStab3AccumKernels& a, const ImageStab3AccumKernels& b) {
  return std::memcmp(&a, &b, sizeof(a)) == 0;
}

// The set's slots as an install writes them (slot 42 holds the driver).
ImageStab3AccumKernels installed_form(AccumSet s) {
  // The driver is put in on top of the kernel set, so comparisons against an installed table need
  // this form, while comparisons between two sets can use accum_kernel_set directly.
  ImageStab3AccumKernels k = accum::accum_kernel_set(s);
  k.accumBlock = &ImageStab3Accum_accumBlock;
  return k;
}

// No install runs here, so this pins the state that an install starts from. The gain must already
// be 32768, the unit gain, because the install builds its tables from whatever gain the object
// holds.
TEST(AccumInstall, ConstructClearsEverythingButEnvironmentInitAndCellShift) {
  AccumFixture fx;
  EXPECT_EQ(fx.acc.env, &fx.env);
  EXPECT_EQ(fx.acc.initFn, &ImageStab3Accum_init);
  EXPECT_EQ(fx.acc.ghostCellShift, 2u);
  EXPECT_EQ(fx.acc.gain, 32768);
  EXPECT_TRUE(kernels_equal(fx.acc.kernelTable, ImageStab3AccumKernels{}));
  EXPECT_EQ(fx.acc.workBuffer[0], nullptr);
  EXPECT_EQ(fx.acc.ampTableLuma, nullptr);
}

TEST(AccumInstall, YuvFormatsInstallTheirSetsAndTables) {
  struct Case {
    int32_t format;
    AccumSet set;
  };
  const Case cases[] = {
      {IMAGE_FORMAT_YUV420_SEMIPLANAR, AccumSet::Ycc420SP},
      {IMAGE_FORMAT_YVU420_SEMIPLANAR, AccumSet::Ycc420SP_VU},
      {IMAGE_FORMAT_YUV422_SEMIPLANAR, AccumSet::Ycc422SP},
      {IMAGE_FORMAT_YVU422_SEMIPLANAR, AccumSet::Ycc422SP_VU},
      {IMAGE_FORMAT_YUV420_PLANAR, AccumSet::Yuv420P},
      {IMAGE_FORMAT_YUV422_YUYV, AccumSet::Yuv422I_YUYV},
      {IMAGE_FORMAT_YUV422_YVYU, AccumSet::Yuv422I_YUYV},
      {IMAGE_FORMAT_YUV422_YYVU, AccumSet::Yuv422I_YYUV},
      {IMAGE_FORMAT_YUV422_UYVY, AccumSet::Yuv422I_VYUY},
      {IMAGE_FORMAT_YUV422_UVYY, AccumSet::Yuv422I_VUYY},
  };
  // Each format gets a fresh fixture, so no slot, buffer or table from the previous case can
  // satisfy a check.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    AccumFixture fx;
    Frame f(c.format, 64, 32);
    ASSERT_EQ(fx.install(f), VNR_OK);
    const ImageStab3AccumKernels& k = fx.acc.kernelTable;
    // The whole-table comparison would also pass if the set itself had lost a kernel, so the slot
    // checks below state separately which entries must be filled and which stay empty.
    EXPECT_TRUE(kernels_equal(k, installed_form(c.set)));
    EXPECT_NE(k.setGain, nullptr);
    EXPECT_NE(k.shrink2, nullptr);
    EXPECT_NE(k.isGhostBlock, nullptr);
    EXPECT_NE(k.isGhostBlockHalf, nullptr);
    EXPECT_NE(k.copyWithGain, nullptr);
    EXPECT_EQ(k.copyWithGainHalf, nullptr);
    EXPECT_EQ(k.accumBlock, &ImageStab3Accum_accumBlock);
    for (auto p : {k.accumBlockUniform, k.accumBlockUniformHalf}) EXPECT_NE(p, nullptr);
    for (auto p : {k.accumBlockFirst, k.accumBlockFirstHalf, k.accumBlockAdd, k.accumBlockAddHalf}) {
      EXPECT_NE(p, nullptr);
    }
    EXPECT_NE(k.accumBlockFinish, nullptr);
    // Full and half resolution share one finishing kernel, unlike the copy, whose half slot stays
    // empty.
    EXPECT_EQ(k.accumBlockFinishHalf, k.accumBlockFinish);
    EXPECT_NE(k.reduceNoiseBlock[0], nullptr);
    EXPECT_EQ(k.reduceNoiseBlock[1], nullptr);
    EXPECT_EQ(k.reduceNoiseBlock[2], nullptr);
    EXPECT_EQ(k.reduceNoiseBlock[3], nullptr);
    EXPECT_EQ(fx.acc.alignMaskX, -2);
    EXPECT_EQ(fx.acc.alignMaskY, -1);
    EXPECT_EQ(fx.acc.image, &f.im);
    EXPECT_EQ(fx.acc.blockShift, 6u);
    // 24 << 12 bytes each at block shift 6.
    ASSERT_NE(fx.acc.workBuffer[0], nullptr);
    ASSERT_NE(fx.acc.workBuffer[1], nullptr);
    EXPECT_EQ(heap_block_size(fx.acc.workBuffer[0]), heap2_block_bytes(98304));
    EXPECT_EQ(heap_block_size(fx.acc.workBuffer[1]), heap2_block_bytes(98304));
    // The install built the tables at the object's gain (unit gain here).
    ASSERT_NE(fx.acc.ampTableLuma, nullptr);
    ASSERT_NE(fx.acc.ampTableChroma, nullptr);
    EXPECT_EQ(fx.acc.ampTableLumaEntries, 256u);
    for (int i = 0; i < 256; ++i) {
      // At gain 32768 the rule (16384 + i * 32768) >> 15 gives back i, for example 200.5 cut to
      // 200 at i = 200. The chroma table, centred on 128, comes out as the identity too.
      EXPECT_EQ(static_cast<const uint8_t*>(fx.acc.ampTableLuma)[i], i);
      EXPECT_EQ(fx.acc.ampTableChroma[i], i);
    }
  }
}

TEST(AccumInstall, TwinLayoutsShareKernels) {
  const auto a = accum::accum_kernel_set(AccumSet::Ycc420SP),
             b = accum::accum_kernel_set(AccumSet::Ycc420SP_VU);
  EXPECT_TRUE(kernels_equal(a, b));
  EXPECT_TRUE(kernels_equal(accum::accum_kernel_set(AccumSet::Ycc422SP),
                            accum::accum_kernel_set(AccumSet::Ycc422SP_VU)));
  // The packed orders share their full-resolution per-vector sums, not their table use.
  const auto p = accum::accum_kernel_set(AccumSet::Yuv422I_YUYV),
             q = accum::accum_kernel_set(AccumSet::Yuv422I_VUYY);
  // Equal pointers mean that both byte orders run the same summing code. The order matters again
  // in the finish and the gain copy, which therefore have to differ.
  EXPECT_EQ(p.accumBlockFirst, q.accumBlockFirst);
  EXPECT_EQ(p.accumBlockAdd, q.accumBlockAdd);
  EXPECT_NE(p.accumBlockFinish, q.accumBlockFinish);
  EXPECT_NE(p.copyWithGain, q.copyWithGain);
}

TEST(AccumInstall, UnsupportedFormatsRefusedAndLeftoverWeightTableFreed) {
  for (int32_t f :
       {int32_t(IMAGE_FORMAT_YUV444_PLANAR), int32_t(IMAGE_FORMAT_RGB888), int32_t(IMAGE_FORMAT_UINT8),
        int32_t(IMAGE_FORMAT_BAYER10_M8L2PACKED_RGGB), int32_t(IMAGE_FORMAT_NONE)}) {
    SCOPED_TRACE(f);
    AccumFixture fx;
    Frame img(f, 16, 16);
    // Plants a table as an earlier use of the object might leave it, taken from the object's own
    // environment. The install must clear the pointer even though it goes on to refuse the format.
    fx.acc.diffWeightTable = static_cast<uint8_t*>(env_alloc(&fx.env, 512));
    fx.acc.diffWeightRows = 1;
    EXPECT_EQ(fx.install(img), VNR_ERROR_UNSUPPORTED);
    EXPECT_EQ(fx.acc.diffWeightTable, nullptr);
    // A refused format still gets the driver while the kernel slots are empty, so a later call
    // through accumBlock reaches the driver's own check for empty slots rather than a null
    // pointer.
    EXPECT_EQ(fx.acc.kernelTable.accumBlock, &ImageStab3Accum_accumBlock);
    EXPECT_EQ(fx.acc.kernelTable.shrink2, nullptr);
  }
}

TEST(AccumInstall, BlockShiftOutsideOneToEightAndNullArgumentsRefused) {
  // Block shift 8 needs two work buffers of 24 << 16 = 1572864 bytes, 3 MiB together, hence the 4
  // MiB heap.
  AccumFixture fx(size_t(4) << 20);
  Frame f(IMAGE_FORMAT_YUV420_SEMIPLANAR, 16, 16);
  EXPECT_EQ(ImageStab3Accum_init(&fx.acc, &f.im, 0, 1, 0), VNR_ERROR_PARAM);
  EXPECT_EQ(ImageStab3Accum_init(&fx.acc, &f.im, 9, 1, 0), VNR_ERROR_PARAM);
  EXPECT_EQ(ImageStab3Accum_init(&fx.acc, nullptr, 6, 1, 0), VNR_ERROR_PARAM);
  EXPECT_EQ(ImageStab3Accum_init(nullptr, &f.im, 6, 1, 0), VNR_ERROR_PARAM);
  // Bad arguments are rejected before the table is written, so even the driver slot is still null.
  // This differs from an unsupported format, which does leave the driver installed.
  EXPECT_EQ(fx.acc.kernelTable.accumBlock, nullptr);
  EXPECT_EQ(ImageStab3Accum_init(&fx.acc, &f.im, 1, 1, 0), VNR_OK);
  // Buffer size is 24 << (2 * shift): shift 1 gives 24 * 4 = 96 bytes. The next install on the
  // same object must replace this buffer with the far larger one for shift 8.
  EXPECT_EQ(heap_block_size(fx.acc.workBuffer[1]), heap2_block_bytes(96));
  EXPECT_EQ(ImageStab3Accum_init(&fx.acc, &f.im, 8, 1, 0), VNR_OK);
  EXPECT_EQ(heap_block_size(fx.acc.workBuffer[1]), heap2_block_bytes(24u << 16));
}

TEST(AccumInstall, NegativeNoiseLevelEmptiesSlots51And53) {
  AccumFixture fx;
  Frame f(IMAGE_FORMAT_YUV422_SEMIPLANAR, 16, 16);
  ASSERT_EQ(fx.install(f, 6, -1), VNR_OK);
  // A negative level removes just the noise reduction; the other kernels, such as the finish
  // checked next, stay installed.
  for (auto p : fx.acc.kernelTable.reduceNoiseBlock) EXPECT_EQ(p, nullptr);
  EXPECT_NE(fx.acc.kernelTable.accumBlockFinish, nullptr);
  // Level 0 is not negative, so reinstalling on the same object must bring the kernel back.
  ASSERT_EQ(fx.install(f, 6, 0), VNR_OK);
  EXPECT_NE(fx.acc.kernelTable.reduceNoiseBlock[0], nullptr);
}

TEST(AccumInstall, PlanarYuv422EmptiesThePreviousLayoutsSlots) {
  AccumFixture fx;
  Frame sp(IMAGE_FORMAT_YUV420_SEMIPLANAR, 16, 16), planar(IMAGE_FORMAT_YUV422_PLANAR, 16, 16);
  // The semi-planar install comes first so that the slots hold real kernels. Without it the test
  // could not tell clearing the table from never filling it.
  ASSERT_EQ(fx.install(sp), VNR_OK);
  ASSERT_EQ(fx.install(planar), VNR_OK);
  // Starts with all slots null, then adds the driver. The planar install succeeds with no kernel
  // at all, yet still allocates the work buffers and sets the alignment masks.
  ImageStab3AccumKernels expected{};
  expected.accumBlock = &ImageStab3Accum_accumBlock;
  EXPECT_TRUE(kernels_equal(fx.acc.kernelTable, expected));
  EXPECT_EQ(heap_block_size(fx.acc.workBuffer[0]), heap2_block_bytes(98304));
  EXPECT_EQ(fx.acc.alignMaskY, -1);
  // The driver then refuses instead of running the semi-planar kernels.
  BlockRecord r{};
  const uint8_t inc[4] = {1, 1, 1, 1};
  EXPECT_EQ(ImageStab3Accum_accumBlock(&fx.acc, &planar.im, 0, &r, inc, 0), VNR_ERROR_UNSUPPORTED);
}

TEST(AccumInstall, PlanarYuv422ReportsAFailedWorkBuffer) {
  AccumFixture fx(64 << 10);  // less than one work buffer at block shift 6
  Frame planar(IMAGE_FORMAT_YUV422_PLANAR, 16, 16);
  // This layout installs no kernels, but its allocation failure must still reach the caller
  // instead of being hidden by the otherwise successful return.
  EXPECT_EQ(fx.install(planar), VNR_ERROR_MALLOC);
  EXPECT_EQ(fx.acc.workBuffer[0], nullptr);
}

TEST(AccumInstall, FailedTableBuildGivesMallocAndLeavesNoKernel) {
  // Find a heap that holds both work buffers (block shift 1: 96 bytes each) but not both tables.
  bool seen = false;
  // The heap's own overhead is not assumed, so the loop searches for a fitting size. The payload
  // is 2 * 96 bytes of buffers plus 2 * 256 bytes of tables, 704 in all, so the range runs from
  // too small to comfortably enough.
  for (size_t bytes = 200; bytes < 1200 && !seen; bytes += 16) {
    AccumFixture fx(bytes);
    Frame f(IMAGE_FORMAT_YUV420_SEMIPLANAR, 16, 16);
    const ErrorCode st = ImageStab3Accum_init(&fx.acc, &f.im, 1, 1, 0);
    // A non-null second buffer shows that both buffers were allocated and the failure came later,
    // in the table build. Smaller heaps also return the malloc error, but for a buffer.
    if (st == VNR_ERROR_MALLOC && fx.acc.workBuffer[1] != nullptr) {
      seen = true;
      EXPECT_EQ(fx.acc.ampTableLuma, nullptr);
      EXPECT_EQ(fx.acc.ampTableChroma, nullptr);
      EXPECT_EQ(fx.acc.kernelTable.copyWithGain, nullptr);
      EXPECT_EQ(fx.acc.kernelTable.accumBlockUniform, nullptr);
    }
  }
  // Without this check the test would pass even if no heap size ever reached the wanted failure.
  EXPECT_TRUE(seen);
}

TEST(AccumInstall, ReciprocalTableIsTwoPow24OverNTiesToEven) {
  AccumFixture fx;
  Frame f(IMAGE_FORMAT_YUV420_SEMIPLANAR, 16, 16);
  ASSERT_EQ(fx.install(f), VNR_OK);
  const uint32_t* t = fx.acc.recipTable;
  // Entry 0 has no reciprocal and holds 0, which is why the loop below starts at 1 and never
  // divides by zero.
  EXPECT_EQ(t[0], 0u);
  EXPECT_EQ(t[1], 16777216u);
  EXPECT_EQ(t[2], 8388608u);
  EXPECT_EQ(t[3], 5592405u);
  EXPECT_EQ(t[1000], 16777u);
  EXPECT_EQ(t[11476], 1462u);
  for (uint32_t n = 1; n < kAccumRecipEntries; ++n) {
    const uint32_t q = (1u << 24) / n, r = (1u << 24) % n;
    // Rounds from the remainder in pure integer arithmetic. For n = 11476, q is 1461 and r is
    // 10780; twice r exceeds n, so the entry becomes 1462. For n = 1000, r is 216 and q stays
    // 16777.
    const uint32_t expect = (2 * r > n || (2 * r == n && (q & 1))) ? q + 1 : q;
    ASSERT_EQ(t[n], expect) << n;
  }
}

// ---- Amplification tables.

TEST(AccumGain, EightBitTablesFollowTheRuleForManyGains) {
  AccumFixture fx;
  // The gains include both ends of the tested range and the neighbours of unit gain, where a
  // rounding slip shows first. The largest is 255 * 32768, at which luma entry 1 already reaches
  // 255.
  for (int32_t g : {0, 1, 16384, 32767, 32768, 32769, 40001, 65536, 100000, 8355840}) {
    for (int32_t o : {0, 128}) {
      uint8_t* t = ImageStab3Accum_createAmpTable8(&fx.acc, o, g);
      ASSERT_NE(t, nullptr);
      for (int32_t i = 0; i < 256; ++i) {
        // Scales the distance from the offset and rounds by adding half before the shift. Negative
        // distances round towards minus infinity after that: offset 128, gain 65536, entry 127
        // gives -49152 >> 15 = -2, so 126.
        int64_t v = o + ((16384 + int64_t(i - o) * g) >> 15);
        v = v < 0 ? 0 : v > 255 ? 255 : v;
        ASSERT_EQ(t[i], v) << "gain " << g << " offset " << o << " entry " << i;
      }
      env_release(&fx.env, t);
    }
  }
}

TEST(AccumGain, TableExamples) {
  AccumFixture fx;
  auto t8 = [&](int32_t o, int32_t g) { return ImageStab3Accum_createAmpTable8(&fx.acc, o, g); };
  uint8_t* l = t8(0, 0);
  uint8_t* c = t8(128, 0);
  for (int i = 0; i < 256; ++i) {
    EXPECT_EQ(l[i], 0);
    EXPECT_EQ(c[i], 128);
  }
  env_release(&fx.env, l);
  env_release(&fx.env, c);
  l = t8(0, 16384);
  // Exact halves round up: entry 1 is (16384 + 16384) >> 15 = 1, and entry 3 is 65536 >> 15 = 2.
  const uint8_t half[6] = {0, 1, 1, 2, 2, 3};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(l[i], half[i]);
  EXPECT_EQ(l[255], 128);
  env_release(&fx.env, l);
  l = t8(0, 65536);
  c = t8(128, 65536);
  EXPECT_EQ(l[128], 255);
  // Doubling around 128 sends 191 to 128 + 126 = 254, while 192 would give 256 and is clamped to
  // 255. At the low end 64 lands exactly on 0.
  const int idx[7] = {0, 64, 127, 128, 129, 191, 192}, val[7] = {0, 0, 126, 128, 130, 254, 255};
  for (int k = 0; k < 7; ++k) EXPECT_EQ(c[idx[k]], val[k]) << idx[k];
  env_release(&fx.env, l);
  env_release(&fx.env, c);
}

TEST(AccumGain, SixteenBitTablesDropGainBitsOnlyWhenTheProductNeedsThem) {
  AccumFixture fx;
  for (int32_t bits : {10, 12, 16}) {
    // Unit gain must be the identity at each tested depth, whether or not a gain bit is dropped,
    // since 32768 halves exactly.
    uint16_t* id = ImageStab3Accum_createAmpTable16(&fx.acc, bits, 0, 32768);
    for (int32_t i = 0; i < (1 << bits); ++i) ASSERT_EQ(id[i], i);
    env_release(&fx.env, id);
    uint16_t* t = ImageStab3Accum_createAmpTable16(&fx.acc, bits, 0, 40001);
    // Entry 188 tells the two rules apart. The plain rule gives 7536572 >> 15 = 229, just under
    // 230; with the gain rounded to 20001 it is 3768380 >> 14 = 230.
    EXPECT_EQ(t[188], bits == 16 ? 230 : 229) << bits;
    for (int32_t i = 0; i < (1 << bits); ++i) {
      // 16 bits: the gain loses one bit (k = 1); 10 and 12 bits: the plain rule.
      const int64_t v = bits == 16 ? (8192 + int64_t(i) * 20001) >> 14 : (16384 + int64_t(i) * 40001) >> 15;
      ASSERT_EQ(t[i], v < (1 << bits) ? v : (1 << bits) - 1) << bits << " " << i;
    }
    env_release(&fx.env, t);
  }
}

TEST(AccumGain, SetGainRebuildsBothTablesAndReportsAFailedAllocation) {
  AccumFixture fx;
  Frame f(IMAGE_FORMAT_YUV420_SEMIPLANAR, 16, 16);
  ASSERT_EQ(fx.install(f, 1), VNR_OK);
  ASSERT_EQ(fx.acc.kernelTable.setGain(&fx.acc, 16384), VNR_OK);
  EXPECT_EQ(fx.acc.gain, 16384);
  EXPECT_EQ(static_cast<uint8_t*>(fx.acc.ampTableLuma)[255], 128);
  // Chroma entry 0 lies 128 below the centre, and half gain brings it to 64 below: (16384 -
  // 2097152) >> 15 = -64.
  EXPECT_EQ(fx.acc.ampTableChroma[0], 64);
  // Without a chroma table to give back and with the heap otherwise full, only the luma table fits.
  env_release(&fx.env, fx.acc.ampTableChroma);
  // The pointer must be cleared after the manual release, or setGain could release the same block
  // a second time.
  fx.acc.ampTableChroma = nullptr;
  // Small blocks soak up the remaining heap, including the space the chroma table just gave back.
  // The list is kept so they can be returned before the retry.
  std::vector<void*> hogs;
  while (void* p = env_alloc(&fx.env, 16)) hogs.push_back(p);
  EXPECT_EQ(fx.acc.kernelTable.setGain(&fx.acc, 32768), VNR_ERROR_MALLOC);
  // After a partial failure both tables are gone, so the object never pairs a luma table at the
  // new gain with a missing chroma table.
  EXPECT_EQ(fx.acc.ampTableLuma, nullptr);
  EXPECT_EQ(fx.acc.ampTableChroma, nullptr);
  for (void* p : hogs) env_release(&fx.env, p);
  // The setGain slot survives the failure, and a later call must be able to rebuild from two null
  // tables.
  EXPECT_EQ(fx.acc.kernelTable.setGain(&fx.acc, 32768), VNR_OK);
  EXPECT_NE(fx.acc.ampTableChroma, nullptr);
}

TEST(AccumGain, InstallKeepsTheLastGain) {
  AccumFixture fx;
  Frame a(IMAGE_FORMAT_YUV420_SEMIPLANAR, 16, 16), b(IMAGE_FORMAT_YUV422_YUYV, 16, 16);
  ASSERT_EQ(fx.install(a), VNR_OK);
  ASSERT_EQ(fx.acc.kernelTable.setGain(&fx.acc, 65536), VNR_OK);
  ASSERT_EQ(fx.install(b), VNR_OK);
  // Gain 65536 doubles: luma 100 becomes 200, and chroma 100 is 28 below the centre, so it becomes
  // 128 - 56 = 72. Both values show that the second install used the object's gain and not a
  // default.
  EXPECT_EQ(static_cast<uint8_t*>(fx.acc.ampTableLuma)[100], 200);
  EXPECT_EQ(fx.acc.ampTableChroma[100], 72);
}

// ---- Block driver.

struct Call {
  // Table slot number that the recorder stands in, 43 to 50. Even numbers are the half-resolution
  // kernels, apart from none in the odd ones.
  int slot;
  // Source position for the uniform and per-vector kernels, but the block origin for the finish.
  int32_t vec[2];
  int32_t w, h;
  int32_t q[4];  // masks or weights
  // The uniform kernels receive no worker index, so their recorders store the origin here as x *
  // 1000 + y.
  int32_t worker;
};
// Kernels are plain function pointers with no room for a test context, so the recorders share this
// global log. It must be cleared before each run whose calls are indexed from 0.
std::vector<Call> g_calls;

void rec_uniform(ImageStab3Accum*, const Image*, const int32_t* o, const int32_t* v, int32_t w, int32_t h,
                 const int32_t* wt) {
  g_calls.push_back({43, {v[0], v[1]}, w, h, {wt[0], wt[1], wt[2], wt[3]}, o[0] * 1000 + o[1]});
}
void rec_uniform_half(ImageStab3Accum* a, const Image* n, const int32_t* o, const int32_t* v, int32_t w,
                      int32_t h, const int32_t* wt) {
  rec_uniform(a, n, o, v, w, h, wt);
  g_calls.back().slot = 44;
}
// The slot number is a template parameter so that each table entry gets its own function and the
// log shows which one the driver picked.
template <int Slot>
void rec_vector(ImageStab3Accum*, const Image*, const int32_t* v, int32_t w, int32_t h, const int32_t* m,
                int32_t worker) {
  g_calls.push_back({Slot, {v[0], v[1]}, w, h, {m[0], m[1], m[2], m[3]}, worker});
}
template <int Slot>
void rec_finish(ImageStab3Accum*, const int32_t* o, int32_t w, int32_t h, const int32_t* wt, int32_t worker) {
  g_calls.push_back({Slot, {o[0], o[1]}, w, h, {wt[0], wt[1], wt[2], wt[3]}, worker});
}

// Fills the driver's eight kernel slots by hand instead of installing, so the tests see the
// driver's decisions without any pixel work. The work buffers stay null because the recorders
// don't use them.
struct DriverFixture : AccumFixture {
  Frame f{IMAGE_FORMAT_YUV420_SEMIPLANAR, 16, 16};
  DriverFixture() {
    ImageStab3AccumKernels& k = acc.kernelTable;
    k.accumBlockUniform = &rec_uniform;
    k.accumBlockUniformHalf = &rec_uniform_half;
    k.accumBlockFirst = &rec_vector<45>;
    k.accumBlockFirstHalf = &rec_vector<46>;
    k.accumBlockAdd = &rec_vector<47>;
    k.accumBlockAddHalf = &rec_vector<48>;
    k.accumBlockFinish = &rec_finish<49>;
    k.accumBlockFinishHalf = &rec_finish<50>;
    g_calls.clear();
  }
  // A block centred at (40, 20) of half size 8 x 4 whose corners move by the given vectors.
  static BlockRecord record(const int32_t (&dv)[4][2]) {
    // Zero initialisation matters beyond the geometry: the corner counts start at 0, so the first
    // frame gets full weight.
    BlockRecord r{};
    r.centreX = 40;
    r.centreY = 20;
    r.halfWidth = 8;
    r.halfHeight = 4;
    const int32_t cx[4] = {32, 48, 32, 48}, cy[4] = {16, 16, 24, 24};
    for (int c = 0; c < 4; ++c) {
      // Corners hold absolute moved positions, in the order top left, top right, bottom left,
      // bottom right. The driver has to take off each corner's rest position before it can tell
      // that two corners move alike.
      r.corner[c].x = int16_t(cx[c] + dv[c][0]);
      r.corner[c].y = int16_t(cy[c] + dv[c][1]);
    }
    return r;
  }
};

TEST(AccumDriver, EqualVectorsCallTheUniformKernelOnce) {
  DriverFixture fx;
  BlockRecord r = DriverFixture::record({{2, -1}, {2, -1}, {2, -1}, {2, -1}});
  const uint8_t inc[4] = {1, 1, 1, 1};
  // The record is deliberately kept across both rounds, so the counts reach 2 in the second and
  // the weight falls to 32768 / 2 = 16384.
  for (int half = 0; half < 2; ++half) {
    g_calls.clear();
    ASSERT_EQ(ImageStab3Accum_accumBlock(&fx.acc, &fx.f.im, half, &r, inc, 1), VNR_OK);
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0].slot, 43 + half);
    // The source position is the block origin plus the vector: 32 + 2 = 34 and 16 - 1 = 15.
    EXPECT_EQ(g_calls[0].vec[0], 34);
    EXPECT_EQ(g_calls[0].vec[1], 15);
    EXPECT_EQ(g_calls[0].w, 16);
    EXPECT_EQ(g_calls[0].h, 8);
    EXPECT_EQ(g_calls[0].worker, 32 * 1000 + 16);  // block origin
  }
  EXPECT_EQ(g_calls[0].q[0], 16384);  // second frame of each corner
}

TEST(AccumDriver, DistinctVectorsGoThroughFirstAddAndFinishWithMasks) {
  DriverFixture fx;
  const uint8_t inc[4] = {1, 1, 1, 1};
  {
    BlockRecord r = DriverFixture::record({{0, 0}, {4, 2}, {0, 0}, {4, 2}});  // A, B, A, B
    ASSERT_EQ(ImageStab3Accum_accumBlock(&fx.acc, &fx.f.im, 0, &r, inc, 1), VNR_OK);
    // Corners with the same vector are merged, so two distinct vectors cost one first call, one
    // add and one finish, not four sums.
    ASSERT_EQ(g_calls.size(), 3u);
    EXPECT_EQ(g_calls[0].slot, 45);
    EXPECT_EQ(g_calls[0].vec[0], 32);
    EXPECT_EQ(g_calls[0].vec[1], 16);
    // A mask holds 32768 for the corners that use this call's vector and 0 for the others. A
    // belongs to corners 0 and 2, B to 1 and 3.
    EXPECT_EQ((std::vector<int32_t>(g_calls[0].q, g_calls[0].q + 4)),
              (std::vector<int32_t>{32768, 0, 32768, 0}));
    EXPECT_EQ(g_calls[1].slot, 47);
    EXPECT_EQ(g_calls[1].vec[0], 36);
    EXPECT_EQ(g_calls[1].vec[1], 18);
    EXPECT_EQ((std::vector<int32_t>(g_calls[1].q, g_calls[1].q + 4)),
              (std::vector<int32_t>{0, 32768, 0, 32768}));
    EXPECT_EQ(g_calls[2].slot, 49);
    EXPECT_EQ(g_calls[2].vec[0], 32);  // the block origin
    EXPECT_EQ(g_calls[2].vec[1], 16);
    for (const Call& c : g_calls) EXPECT_EQ(c.worker, 1);
  }
  {
    g_calls.clear();
    BlockRecord r = DriverFixture::record({{0, 0}, {2, 0}, {0, 2}, {2, 2}});  // four distinct
    ASSERT_EQ(ImageStab3Accum_accumBlock(&fx.acc, &fx.f.im, 1, &r, inc, 0), VNR_OK);
    const int slots[5] = {46, 48, 48, 48, 50};
    ASSERT_EQ(g_calls.size(), 5u);
    int32_t sum[4] = {0, 0, 0, 0};
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(g_calls[i].slot, slots[i]);
      // The fifth call is the finish, whose four values are weights and not masks, so it is left
      // out of the sum.
      if (i < 4)
        for (int c = 0; c < 4; ++c) sum[c] += g_calls[i].q[c];
    }
    // Each corner must be covered by exactly one vector; a total of 0 or 65536 would mean it was
    // dropped or counted twice.
    for (int c = 0; c < 4; ++c) EXPECT_EQ(sum[c], 32768);
  }
}

TEST(AccumDriver, CornerWeightsFollowTheCountsAndNeverDivideByZero) {
  DriverFixture fx;
  BlockRecord r = DriverFixture::record({{0, 0}, {0, 0}, {0, 0}, {0, 0}});
  // Weights are 32768 divided by the count after the increment, rounded to nearest: the third
  // frame gives 10922.67, so 10923, and the sixth 5461.33, so 5461.
  const int32_t expect[7] = {32768, 16384, 10923, 8192, 6554, 5461, 4681};
  // Corner 2 never advances, so its count stays 0 and its weight must be 0 without a division.
  const uint8_t inc[4] = {1, 1, 0, 1};
  // One step below the limit, so the first round reaches 255 and the other six check that it stays
  // there.
  r.count[3] = 254;
  for (int n = 0; n < 7; ++n) {
    g_calls.clear();
    ASSERT_EQ(ImageStab3Accum_accumBlock(&fx.acc, &fx.f.im, 0, &r, inc, 0), VNR_OK);
    EXPECT_EQ(g_calls[0].q[0], expect[n]);
    EXPECT_EQ(g_calls[0].q[2], 0);  // increment 0
    EXPECT_EQ(r.count[0], n + 1);
    EXPECT_EQ(r.count[2], 0);
  }
  // The count stops at 255 instead of wrapping to 0: 32768 / 255 = 128.50...
  EXPECT_EQ(r.count[3], 255);
  EXPECT_EQ(g_calls[0].q[3], 129);
}

TEST(AccumDriver, EmptySlotRefusedBeforeTheRecordIsTouched) {
  DriverFixture fx;
  // Equal vectors would need just the uniform kernel, yet the call must still be refused: the
  // driver checks the slots for the chosen resolution up front, not when it needs them.
  fx.acc.kernelTable.accumBlockAddHalf = nullptr;
  BlockRecord r = DriverFixture::record({{0, 0}, {0, 0}, {0, 0}, {0, 0}});
  const uint8_t inc[4] = {1, 1, 1, 1};
  EXPECT_EQ(ImageStab3Accum_accumBlock(&fx.acc, &fx.f.im, 1, &r, inc, 0), VNR_ERROR_UNSUPPORTED);
  EXPECT_EQ(r.count[0], 0);
  EXPECT_TRUE(g_calls.empty());
  // The full-resolution slots are all filled, so the empty half-resolution slot must not block
  // this call.
  EXPECT_EQ(ImageStab3Accum_accumBlock(&fx.acc, &fx.f.im, 0, &r, inc, 0), VNR_OK);
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE::accum_test
