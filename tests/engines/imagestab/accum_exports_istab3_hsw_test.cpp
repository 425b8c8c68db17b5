// The exported accumulation kernels: the slots of every installed set hold the functions exported under
// the set's names, and two sets share a function exactly where they share a kernel.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "accum_test_support.h"

namespace vnr::VNR_INSTANCE::accum_test {
namespace {

constexpr int kSlots = int(sizeof(ImageStab3AccumKernels) / sizeof(void*));
static_assert(kSlots == 19);

// The slots as addresses, in slot order.
std::vector<uintptr_t> addresses(const ImageStab3AccumKernels& k) {
  std::vector<uintptr_t> v(kSlots);
  std::memcpy(v.data(), &k, sizeof(k));
  return v;
}

// A set of the build, its name and the slots an install writes, by exported name (slot 50 of a YUV set
// holds its slot-49 kernel, a Bayer set's its own; slot 42 holds the driver).
struct ExportedSet {
  AccumSet set;
  const char* name;
  ImageStab3AccumKernels slots;
};

#define VNR_TEST_EXPORTED_SET(set, finishHalf)               \
  ExportedSet{AccumSet::set,                                 \
              #set,                                          \
              {&ImageStab3Accum_setGain_##set,               \
               &ImageStab3Accum_shrink2_##set,               \
               &ImageStab3Accum_isGhostBlock_##set,          \
               &ImageStab3Accum_isGhostBlockHalf_##set,      \
               &ImageStab3Accum_copyWithGain_##set,          \
               nullptr,                                      \
               &ImageStab3Accum_accumBlock,                  \
               &ImageStab3Accum_accumBlockUniform_##set,     \
               &ImageStab3Accum_accumBlockUniformHalf_##set, \
               &ImageStab3Accum_accumBlockFirst_##set,       \
               &ImageStab3Accum_accumBlockFirstHalf_##set,   \
               &ImageStab3Accum_accumBlockAdd_##set,         \
               &ImageStab3Accum_accumBlockAddHalf_##set,     \
               &ImageStab3Accum_accumBlockFinish_##set,      \
               &ImageStab3Accum_##finishHalf##_##set,        \
               {&ImageStab3Accum_reduceNoiseBlock_##set, nullptr, nullptr, nullptr}}},
#define VNR_TEST_YUV_SET(set) VNR_TEST_EXPORTED_SET(set, accumBlockFinish)
#define VNR_TEST_BAYER_SET(set) VNR_TEST_EXPORTED_SET(set, accumBlockFinishHalf)

const std::vector<ExportedSet>& exported_sets() {
  static const std::vector<ExportedSet> sets = {VNR_ACCUM_YUV_SETS(VNR_TEST_YUV_SET)
                                                    VNR_ACCUM_BAYER_SETS(VNR_TEST_BAYER_SET)};
  return sets;
}

TEST(AccumExports, EveryFormatInstallsTheExportedKernelsOfItsSet) {
  const size_t expectedSets = VNR_ISTAB_HAS_BAYER_SETS ? 17 : 9;
  ASSERT_EQ(exported_sets().size(), expectedSets);
  std::vector<int> formatsOfSet(exported_sets().size(), 0);
  for (int32_t f = 0; f <= 64; ++f) {
    const AccumSet set = accum::accum_set_of_format(f);
    if (set == AccumSet::none) continue;
    size_t i = 0;
    while (i < exported_sets().size() && exported_sets()[i].set != set) ++i;
    ASSERT_LT(i, exported_sets().size()) << "format " << f << " installs a set without names";
    const ExportedSet& e = exported_sets()[i];
    ++formatsOfSet[i];
    SCOPED_TRACE(testing::Message() << "format " << f << ", set " << e.name);
    AccumFixture fx;
    Frame img(f, 16, 16);
    ASSERT_EQ(fx.install(img), VNR_OK);
    const std::vector<uintptr_t> got = addresses(fx.acc.kernelTable), want = addresses(e.slots);
    for (int s = 0; s < kSlots; ++s) EXPECT_EQ(got[s], want[s]) << "slot " << 36 + s;
  }
  // Every set serves one or two formats.
  for (size_t i = 0; i < formatsOfSet.size(); ++i) {
    EXPECT_GE(formatsOfSet[i], 1) << exported_sets()[i].name;
    EXPECT_LE(formatsOfSet[i], 2) << exported_sets()[i].name;
  }
}

// The set's kernels as written (without their exported names) show which sets share a kernel: two sets
// have one function in a slot exactly where they have one kernel there.
TEST(AccumExports, SetsShareAnExportedFunctionExactlyWhereTheyShareTheKernel) {
  const std::vector<ExportedSet>& sets = exported_sets();
  int shared = 0;
  for (size_t i = 0; i < sets.size(); ++i)
    for (size_t j = i + 1; j < sets.size(); ++j) {
      const std::vector<uintptr_t> ei = addresses(accum::accum_kernel_set(sets[i].set)),
                                   ej = addresses(accum::accum_kernel_set(sets[j].set)),
                                   wi = addresses(accum::accum_scalar_kernel_set(sets[i].set)),
                                   wj = addresses(accum::accum_scalar_kernel_set(sets[j].set));
      for (int s = 0; s < kSlots; ++s) {
        if (wi[s] == 0) continue;
        EXPECT_EQ(ei[s] == ej[s], wi[s] == wj[s])
            << sets[i].name << " and " << sets[j].name << ", slot " << 36 + s;
        shared += ei[s] == ej[s];
      }
    }
  // The gain kernel of the YUV sets alone is shared by 36 pairs.
  EXPECT_GE(shared, 36);
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE::accum_test
