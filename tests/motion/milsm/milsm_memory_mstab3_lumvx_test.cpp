/*
 * Takes memory away from the solvers and checks what each failure reports and what it leaves
 * behind. The tests work on a heap of 1 MiB; Hog empties it for the length of a scope and gives it
 * back at the end, so the same solver can be tried without and with memory. Other cases ask for
 * sizes that cannot fit.
 */
#include <gtest/gtest.h>

#include <vector>

#include "tests/motion/milsm/milsm_test_support.h"

namespace vnr::VNR_INSTANCE {
namespace {

using namespace milsm_test;

// Takes every block the heap can still give.
struct Hog {
  Environment* env;
  std::vector<void*> blocks;
  explicit Hog(Environment* e) : env(e) {
    // Each size is taken until it fails before the next smaller one is tried, down to 16 bytes, so
    // the gaps too small for large blocks are filled as well.
    for (int32_t size = 1 << 20; size >= 16; size /= 2)
      while (void* p = env_alloc(env, size)) blocks.push_back(p);
  }
  ~Hog() {
    for (void* p : blocks) env_release(env, p);
  }
};

TEST(MILsmMemory, SolveWithoutWorkMemoryReportsCodeFiveAndKeepsTheParameters) {
  TestEnv e(1 << 20);
  const auto scene = grid(320, 240, 4, 4);
  const std::vector<Mvec8Real> motions = {identity_real(), similarity_from_image0(1, 0.02, 2, 1),
                                          similarity_from_image0(1, -0.01, -1, 2)};
  for (uint32_t kind = 0; kind < 6; ++kind) {
    Facade f(&e.env, kind, 3);
    ASSERT_EQ(f.init_status, VNR_OK);
    ASSERT_EQ(MILsm_setCameraParam(&f.lsm, 320, 240, 61.0), VNR_OK);
    add_all_pairs(&f.lsm, motions, scene);
    ASSERT_EQ(MILsm_solve(&f.lsm), VNR_OK);
    const Mvec8Real shift = matrix({1, 0, 3, 0, 1, -2, 0, 0, 1});
    // Moves image 2 away from its fit, so a failing solve that reset or refitted the parameters
    // would be noticed.
    ASSERT_EQ(MILsm_setInitialMvecReal(&f.lsm, &shift, 2), VNR_OK);
    Mvec8Real before[3], after[3];
    for (int32_t k = 0; k < 3; ++k) ASSERT_EQ(MILsm_outputMvecReal(&f.lsm, &before[k], k), VNR_OK);
    {
      Hog hog(&e.env);
      EXPECT_EQ(MILsm_solve(&f.lsm), VNR_ERROR_MALLOC) << kind;
      EXPECT_EQ(f.code(), 5) << kind;
      for (int32_t k = 0; k < 3; ++k) {
        ASSERT_EQ(MILsm_outputMvecReal(&f.lsm, &after[k], k), VNR_OK);
        EXPECT_EQ(std::memcmp(before[k].m, after[k].m, sizeof before[k].m), 0) << kind << " image " << k;
      }
    }
    EXPECT_EQ(MILsm_solve(&f.lsm), VNR_OK);
    EXPECT_NE(f.code(), 5);
  }
}

TEST(MILsmMemory, SizesBeyondThirtyTwoBitsAreRefusedAsOutOfMemory) {
  TestEnv e(1 << 20);
  for (uint32_t kind = 0; kind < 6; ++kind) {
    // 70000 squared is 4.9e9, more than 32 bits hold: a size that wrapped round could look small
    // enough to allocate.
    for (int32_t n : {70000, 2000000, INT32_MAX}) {
      Facade f(&e.env, kind, n);
      EXPECT_EQ(f.init_status, VNR_ERROR_MALLOC) << kind << " " << n;
    }
    Facade f(&e.env, kind, 3);
    ASSERT_EQ(f.init_status, VNR_OK);
    EXPECT_EQ(MILsm_changeImageNum(&f.lsm, 1000000), VNR_ERROR_MALLOC) << kind;
    // The solver is unchanged and still works for its own count.
    ASSERT_EQ(MILsm_changeImageNum(&f.lsm, 3), VNR_OK);
    EXPECT_EQ(MILsm_solve(&f.lsm), VNR_OK);
  }
  // Tables that fit with normal equations that do not: the solve reports code 5.
  Facade big(&e.env, 2, 60);
  ASSERT_EQ(big.init_status, VNR_OK);
  EXPECT_EQ(MILsm_solve(&big.lsm), VNR_ERROR_MALLOC);
  EXPECT_EQ(big.code(), 5);
}

TEST(MILsmMemory, SolversWithoutTablesRefuseEveryOperationThatNeedsThem) {
  TestEnv e(1 << 20);
  for (uint32_t kind = 0; kind < 6; ++kind) {
    MILsm lsm;
    construct_MILsm(&lsm, &e.env);
    ASSERT_EQ(MILsm_init(&lsm, kind, 2), VNR_OK);
    ErrorCode st;
    {
      // The solver's own init for many images finds no memory for its tables.
      Hog hog(&e.env);
      // Goes past the facade, whose count stays 2 with a solver in place; the VNR_ERROR_STATE
      // results below are therefore not those of an empty facade.
      st = lsm.ops.init(lsm.solver, 50);
    }
    EXPECT_EQ(st, VNR_ERROR_MALLOC) << kind;
    ASSERT_NE(lsm.solver, nullptr);
    Mvec8Real m;
    Mvec8F32 q;
    const ErrorCode S = VNR_ERROR_STATE;
    EXPECT_EQ(MILsm_clear(&lsm), S) << kind;
    EXPECT_EQ(MILsm_addF32(&lsm, 0, 1, 2, 1, 3, 4, 32768), S) << kind;
    EXPECT_EQ(MILsm_solve(&lsm), S) << kind;
    EXPECT_EQ(MILsm_outputMvecReal(&lsm, &m, 1), S) << kind;
    EXPECT_EQ(MILsm_outputMvec(&lsm, &q, 1), S) << kind;
    EXPECT_EQ(MILsm_changeImageNum(&lsm, 2), S) << kind;
    int32_t code = -1;
    EXPECT_EQ(MILsm_getFailureCode(&lsm, &code), VNR_OK);
    EXPECT_EQ(code, 4);
    destruct_MILsm(&lsm);
  }
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE
