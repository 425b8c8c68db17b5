/*
 * Checks where motion records get their memory and which models an instance is built with. A
 * shared helper takes a create and destroy pair, fills a small heap with records, empties it and
 * fills it again. The tests that call it exist only where the matching feature macro is on, while
 * the last test is compiled for every instance and compares the macros with the list of instances.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "motion/mvec6f32.h"
#include "motion/mvec_rolling.h"
#include "runtime/environment.h"

namespace vnr::VNR_INSTANCE {
namespace {

#if VNR_HAS_AFFINE_MODEL || VNR_HAS_ROLLING_MODEL
// Allocates records from a fresh environment until the heap runs out, frees them, and checks that the
// heap gives the same room again.
template <typename Record>
void expect_records_from_heap(Record* (*create)(Environment*), ErrorCode (*destroy)(Environment*, Record*)) {
  std::vector<uint8_t> buffer(4096);
  Environment env;
  ASSERT_EQ(construct_Environment(&env, buffer.data(), int32_t(buffer.size())), VNR_OK);
  // Each round runs until create returns null, so the second can reach 20 records only if destroy
  // gave the first round's room back.
  for (int round = 0; round < 2; ++round) {
    std::vector<Record*> made;
    while (Record* r = create(&env)) {
      const auto* p = reinterpret_cast<const uint8_t*>(r);
      ASSERT_GE(p, buffer.data());
      ASSERT_LE(p + sizeof(Record), buffer.data() + buffer.size());
      made.push_back(r);
      // Stops a create that never returns null: 4096 bytes cannot hold 4096 records.
      ASSERT_LT(made.size(), buffer.size());
    }
    EXPECT_GE(made.size(), 20u);
    for (Record* r : made) EXPECT_EQ(destroy(&env, r), VNR_OK);
  }
  EXPECT_EQ(destroy(&env, nullptr), VNR_OK);
  EXPECT_EQ(destruct_Environment(&env), VNR_OK);
}
#endif

#if VNR_HAS_AFFINE_MODEL
TEST(MotionRecords, AffineModelsComeFromTheEnvironmentHeap) {
  expect_records_from_heap<Mvec6F32>(create_Mvec6F32, destroy_Mvec6F32);
}
#endif

#if VNR_HAS_ROLLING_MODEL
TEST(MotionRecords, RollingModelsComeFromTheEnvironmentHeap) {
  expect_records_from_heap<MvecRolling>(create_MvecRolling, destroy_MvecRolling);
}
#endif

TEST(MotionRecords, InstanceCarriesItsModels) {
  const bool affine = kInstance != Instance::sr && kInstance != Instance::szo && kInstance != Instance::wdr &&
                      kInstance != Instance::sz2;
  EXPECT_EQ(bool(VNR_HAS_AFFINE_MODEL), affine);
  EXPECT_EQ(bool(VNR_HAS_ROLLING_MODEL), affine && kInstance != Instance::lumvx);
  EXPECT_EQ(bool(VNR_HAS_ROTATION_SCALE_FITTERS), affine && kInstance != Instance::lumvx);
  // Not tied to the affine flag: sr has the projective model without the affine one.
  EXPECT_EQ(bool(VNR_HAS_PROJECTIVE_MODEL),
            kInstance == Instance::mstab3 || kInstance == Instance::nr || kInstance == Instance::istab3 ||
                kInstance == Instance::lumvx || kInstance == Instance::sr || kInstance == Instance::hsw);
  EXPECT_EQ(bool(VNR_HAS_FIXED_PROJECTIVE_MODEL),
            kInstance == Instance::mstab3 || kInstance == Instance::lumvx || kInstance == Instance::sr);
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE
