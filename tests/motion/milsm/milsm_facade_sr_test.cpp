/*
 * Exercises the facade that passes each call on to one of six solver kinds, mostly by running the
 * same operation on all kinds and comparing status codes. A table of operations lists the expected
 * result without a solver and for each kind, and is used again to show that a failed init leaves
 * the no-solver state. The other tests follow a facade's life: init sets the failure code to 4, a
 * refused count change leaves the old count, and a copy replaces kind, count and sums. Fits are
 * compared byte for byte, so a copied solver has to repeat the same arithmetic.
 */
#include <gtest/gtest.h>

#include <functional>

#include "motion/milsm/milsm.h"
#include "motion/milsm/milsm4.h"
#include "motion/milsm/milsm8.h"
#include "motion/milsm/milsm8r.h"
#include "tests/motion/milsm/milsm_test_support.h"

namespace vnr::VNR_INSTANCE {
namespace {

using namespace milsm_test;

constexpr ErrorCode OK = VNR_OK, STATE = VNR_ERROR_STATE, UNSUP = VNR_ERROR_UNSUPPORTED;

// The operation has to stand on its own, because one test runs each row on a newly made facade and
// another runs all rows in turn on a single one.
struct OpCase {
  const char* name;
  std::function<ErrorCode(MILsm*)> op;
  ErrorCode want[7];  // no solver, then kinds 0 to 5 (two images, no camera set)
};

const Mvec8F32 kQ15Identity{{32768, 0, 0, 0, 32768, 0, 0, 0, 32768}};
const Mvec8Real kRealIdentity{{1, 0, 0, 0, 1, 0, 0, 0, 1}, 0, 0, 0};

std::vector<OpCase> op_cases() {
  // An OK does not show that a kind did something: a kind without initial motions or without a
  // camera accepts those calls and ignores them, while a kind without clearBlock returns UNSUP.
  return {
      {"clear", [](MILsm* l) { return MILsm_clear(l); }, {STATE, OK, OK, OK, OK, OK, OK}},
      {"changeImageNum",
       [](MILsm* l) { return MILsm_changeImageNum(l, 2); },
       {STATE, OK, OK, OK, OK, OK, OK}},
      // Kind 5 accumulates in integers until a camera wider than 80 pixels is set.
      {"add", [](MILsm* l) { return MILsm_add(l, 0, 3, 4, 1, 5, 6, 1); }, {STATE, OK, OK, OK, OK, OK, UNSUP}},
      {"addF32",
       [](MILsm* l) { return MILsm_addF32(l, 0, 3 << 15, 4 << 15, 1, 5 << 15, 6 << 15, 32768); },
       {STATE, OK, OK, OK, OK, OK, OK}},
      {"addReal",
       [](MILsm* l) { return MILsm_addReal(l, 0, 3, 4, 1, 5, 6, 1); },
       {STATE, OK, OK, OK, OK, OK, UNSUP}},
      {"solve", [](MILsm* l) { return MILsm_solve(l); }, {STATE, OK, OK, OK, OK, OK, OK}},
      {"outputMvec image 0",
       [](MILsm* l) {
         Mvec8F32 m;
         return MILsm_outputMvec(l, &m, 0);
       },
       {STATE, OK, OK, OK, OK, OK, OK}},
      {"outputMvecReal image 0",
       [](MILsm* l) {
         Mvec8Real m;
         return MILsm_outputMvecReal(l, &m, 0);
       },
       {STATE, OK, OK, OK, OK, OK, OK}},
      // The rotation kinds need their camera for every other image.
      {"outputMvecReal image 1",
       [](MILsm* l) {
         // Kind 1 answers VNR_ERROR_GENERIC, since before a solve its similarity for image 1 is no
         // solution.
         Mvec8Real m;
         return MILsm_outputMvecReal(l, &m, 1);
       },
       {STATE, OK, VNR_ERROR_GENERIC, OK, OK, STATE, STATE}},
      {"setInitialMvec",
       [](MILsm* l) { return MILsm_setInitialMvec(l, &kQ15Identity, 1); },
       {STATE, OK, OK, OK, OK, OK, OK}},
      {"setInitialMvecReal",
       [](MILsm* l) { return MILsm_setInitialMvecReal(l, &kRealIdentity, 1); },
       {STATE, OK, OK, OK, OK, STATE, STATE}},
      {"setCameraParam",
       [](MILsm* l) { return MILsm_setCameraParam(l, 320, 240, 61.0); },
       {STATE, OK, OK, OK, OK, OK, OK}},
      {"getFailureCode",
       [](MILsm* l) {
         // Turns a wrong code into a wrong status, so that the table needs no column for output
         // values.
         int32_t c = -1;
         const ErrorCode st = MILsm_getFailureCode(l, &c);
         // No solve since the solver was made.
         return st == OK && c != 4 ? VNR_ERROR_GENERIC : st;
       },
       {STATE, OK, OK, OK, OK, OK, OK}},
      {"clearBlock",
       [](MILsm* l) { return MILsm_clearBlock(l, 0, 1); },
       {STATE, OK, UNSUP, OK, OK, UNSUP, UNSUP}},
      // Indices outside 0..N-1 are refused by every kind.
      {"add out of range",
       [](MILsm* l) { return MILsm_addF32(l, 0, 0, 0, 2, 0, 0, 32768); },
       {STATE, VNR_ERROR_PARAM, VNR_ERROR_PARAM, VNR_ERROR_PARAM, VNR_ERROR_PARAM, VNR_ERROR_PARAM,
        VNR_ERROR_PARAM}},
      {"outputMvec out of range",
       [](MILsm* l) {
         Mvec8F32 m;
         return MILsm_outputMvec(l, &m, 2);
       },
       {STATE, VNR_ERROR_PARAM, VNR_ERROR_PARAM, VNR_ERROR_PARAM, VNR_ERROR_PARAM, VNR_ERROR_PARAM,
        VNR_ERROR_PARAM}},
      {"setInitialMvecReal negative",
       [](MILsm* l) { return MILsm_setInitialMvecReal(l, &kRealIdentity, -1); },
       {STATE, VNR_ERROR_PARAM, VNR_ERROR_PARAM, VNR_ERROR_PARAM, VNR_ERROR_PARAM, VNR_ERROR_PARAM,
        VNR_ERROR_PARAM}},
      {"setInitialMvec past the last image",
       [](MILsm* l) {
         // The index is checked even where the call itself has no effect: kind 1 ignores initial
         // motions, yet it returns VNR_ERROR_PARAM here.
         Mvec8F32 m{};
         return MILsm_setInitialMvec(l, &m, 2);
       },
       {STATE, VNR_ERROR_PARAM, VNR_ERROR_PARAM, VNR_ERROR_PARAM, VNR_ERROR_PARAM, VNR_ERROR_PARAM,
        VNR_ERROR_PARAM}},
  };
}

TEST(MILsmFacade, EveryOperationGivesTheResultOfItsKindOrOfNoSolver) {
  TestEnv e;
  for (const OpCase& c : op_cases()) {
    for (int col = 0; col < 7; ++col) {
      // A new facade for each cell, so no row sees the sums, camera or solve of an earlier one.
      MILsm lsm;
      ASSERT_EQ(construct_MILsm(&lsm, &e.env), OK);
      if (col > 0) {
        ASSERT_EQ(MILsm_init(&lsm, uint32_t(col - 1), 2), OK);
      }
      EXPECT_EQ(c.op(&lsm), c.want[col]) << c.name << (col == 0 ? " without solver" : " kind ") << col - 1;
      EXPECT_EQ(destruct_MILsm(&lsm), OK);
    }
  }
}

TEST(MILsmFacade, KindAboveFiveLeavesNoSolverAndKeepsKindAndCount) {
  TestEnv e;
  Facade f(&e.env, 6, 3);
  EXPECT_EQ(f.init_status, VNR_ERROR_PARAM);
  EXPECT_EQ(f.lsm.solver, nullptr);
  EXPECT_EQ(f.lsm.kind, 6u);
  EXPECT_EQ(f.lsm.image_count, 3);
  // All rows run on this one facade and none may make a solver: changeImageNum and setCameraParam
  // return the no-solver status too.
  for (const OpCase& c : op_cases()) EXPECT_EQ(c.op(&f.lsm), c.want[0]) << c.name;
  // A later init of a valid kind works.
  EXPECT_EQ(MILsm_init(&f.lsm, 2, 2), OK);
  EXPECT_EQ(f.code(), 4);
}

TEST(MILsmFacade, EmptySlotsChangeNothing) {
  TestEnv e;
  // Kind 1 has no initial motions: its fit is the same with and without one.
  Facade a(&e.env, 1, 2), b(&e.env, 1, 2);
  // Both facades get the same sums; the two calls that kind 1 ignores follow on b alone, so any
  // difference in the fits would come from them.
  for (MILsm* l : {&a.lsm, &b.lsm}) {
    ASSERT_EQ(MILsm_addReal(l, 0, 10, 0, 1, 0, 0, 1), OK);
    ASSERT_EQ(MILsm_addReal(l, 0, 0, 10, 1, 3, 5, 1), OK);
    ASSERT_EQ(MILsm_addReal(l, 0, 7, 2, 1, -4, 1, 1), OK);
  }
  const Mvec8Real shift{{1, 0, 30, 0, 1, -20, 0, 0, 1}, 0, 0, 0};
  EXPECT_EQ(MILsm_setInitialMvecReal(&b.lsm, &shift, 1), OK);
  EXPECT_EQ(MILsm_setCameraParam(&b.lsm, 10, 10, 50), OK);
  ASSERT_EQ(MILsm_solve(&a.lsm), OK);
  ASSERT_EQ(MILsm_solve(&b.lsm), OK);
  Mvec8Real ma, mb;
  ASSERT_EQ(MILsm_outputMvecReal(&a.lsm, &ma, 1), OK);
  ASSERT_EQ(MILsm_outputMvecReal(&b.lsm, &mb, 1), OK);
  // Only the matrix is compared. Kind 1 leaves the angle fields unwritten, and in ma and mb they
  // are uninitialised.
  EXPECT_EQ(std::memcmp(ma.m, mb.m, sizeof ma.m), 0);
  // Re-initialising a rotation facade as kind 0 empties its camera slot.
  Facade r(&e.env, 4, 2);
  ASSERT_EQ(MILsm_init(&r.lsm, 0, 2), OK);
  EXPECT_EQ(r.lsm.ops.setCameraParam, nullptr);
  EXPECT_EQ(MILsm_setCameraParam(&r.lsm, 320, 240, 61), OK);
}

TEST(MILsmFacade, FailureCodeIsFourAfterEveryInit) {
  TestEnv e;
  MILsm lsm;
  construct_MILsm(&lsm, &e.env);
  // Kinds 2 and 0 come round again on the same facade, so init also has to replace a solver of
  // another kind that has already solved.
  for (uint32_t kind : {0u, 1u, 2u, 3u, 4u, 5u, 2u, 0u}) {
    ASSERT_EQ(MILsm_init(&lsm, kind, 3), OK);
    int32_t c = -1;
    EXPECT_EQ(MILsm_getFailureCode(&lsm, &c), OK);
    EXPECT_EQ(c, 4) << kind;
    // There are no correspondences, so the fit itself may fail; it only has to move the code away
    // from 4, which gives the next init something to reset.
    ASSERT_EQ(MILsm_solve(&lsm), OK);
    EXPECT_EQ(MILsm_getFailureCode(&lsm, &c), OK);
    EXPECT_NE(c, 4) << kind;
  }
  destruct_MILsm(&lsm);
}

TEST(MILsmFacade, ImageCountsBelowOneAreRefused) {
  TestEnv e;
  for (uint32_t kind = 0; kind < 6; ++kind) {
    Facade f(&e.env, kind, 0);
    EXPECT_EQ(f.init_status, VNR_ERROR_PARAM) << kind;
    EXPECT_NE(f.lsm.solver, nullptr);  // the solver stays, as after any failed init of its own
    ASSERT_EQ(MILsm_init(&f.lsm, kind, 3), OK);
    EXPECT_EQ(MILsm_changeImageNum(&f.lsm, 0), VNR_ERROR_PARAM) << kind;
    EXPECT_EQ(MILsm_changeImageNum(&f.lsm, -5), VNR_ERROR_PARAM) << kind;
    EXPECT_EQ(f.lsm.image_count, 3);
  }
  // The rotation kinds need two images.
  for (uint32_t kind : {4u, 5u}) {
    Facade r(&e.env, kind, 1);
    EXPECT_EQ(r.init_status, VNR_ERROR_PARAM);
    ASSERT_EQ(MILsm_init(&r.lsm, kind, 3), VNR_OK);
    EXPECT_EQ(MILsm_changeImageNum(&r.lsm, 1), VNR_ERROR_PARAM);
    EXPECT_EQ(r.lsm.image_count, 3);
  }
}

TEST(MILsmFacade, ChangeImageNumWithoutSolverKeepsTheCount) {
  TestEnv e;
  MILsm lsm;
  construct_MILsm(&lsm, &e.env);
  EXPECT_EQ(MILsm_changeImageNum(&lsm, 5), STATE);
  EXPECT_EQ(lsm.image_count, 0);
  ASSERT_EQ(MILsm_init(&lsm, 3, 2), OK);
  EXPECT_EQ(MILsm_changeImageNum(&lsm, 4), OK);
  EXPECT_EQ(lsm.image_count, 4);
  // Facade and solver each store a count; a change has to reach both.
  EXPECT_EQ(static_cast<MILsm8St*>(lsm.solver)->image_count, 4);
  destruct_MILsm(&lsm);
  // Of the three fields checked here destruct clears just the pointer; kind and count still tell
  // what was there.
  EXPECT_EQ(lsm.solver, nullptr);
  EXPECT_EQ(lsm.kind, 3u);
  EXPECT_EQ(lsm.image_count, 4);
}

TEST(MILsmFacade, CopyFromNeverInitialisedFacadeLeavesNoSolver) {
  TestEnv e;
  MILsm src;
  construct_MILsm(&src, &e.env);
  Facade dst(&e.env, 2, 3);
  // The source holds kind 0, count 0 and no solver, and all three end up in dst. The status joins
  // the bits of two error codes, so comparing it for equality with a single code would miss it.
  EXPECT_EQ(MILsm_copy(&dst.lsm, &src), VNR_ERROR_PARAM | VNR_ERROR_STATE);
  EXPECT_EQ(dst.lsm.solver, nullptr);
  EXPECT_EQ(dst.lsm.kind, 0u);
  EXPECT_EQ(dst.lsm.image_count, 0);
  // Copying a facade onto itself keeps it.
  Facade f(&e.env, 2, 2);
  ASSERT_EQ(MILsm_addReal(&f.lsm, 0, 1, 2, 1, 3, 4, 1), OK);
  // Source and destination are the same object, so releasing the old solver before reading it
  // would lose the sums; moments[0] still holds the weight 1 of the one correspondence.
  EXPECT_EQ(MILsm_copy(&f.lsm, &f.lsm), OK);
  EXPECT_EQ(static_cast<MILsm8*>(f.lsm.solver)->moments[0], 1.0);
}

TEST(MILsmFacade, CopyGivesTheSameFitForEveryKind) {
  TestEnv e;
  const auto scene = grid(320, 240, 5, 4);
  const std::vector<Mvec8Real> motions = {identity_real(), similarity_from_image0(1.0, 0.02, 3, -1),
                                          similarity_from_image0(1.0, -0.01, -2, 2)};
  for (uint32_t kind = 0; kind < 6; ++kind) {
    Facade a(&e.env, kind, 3);
    ASSERT_EQ(MILsm_setCameraParam(&a.lsm, 320, 240, 61.0), OK);
    // Kind 5 gets one-pixel shifts between images 0 and 1 only; image 2 stays unobserved, which is
    // enough because both facades merely have to agree.
    if (kind == 5) {
      for (auto [x, y] : scene)
        ASSERT_EQ(MILsm_addF32(&a.lsm, 0, int32_t(x * 32768), int32_t(y * 32768), 1, int32_t((x + 1) * 32768),
                               int32_t(y * 32768), 32768),
                  OK);
    } else {
      add_all_pairs(&a.lsm, motions, scene);
    }
    // b starts with five images and, except in the round for kind 2, with another kind, so the
    // copy must replace the solver and its table sizes.
    Facade b(&e.env, 2, 5);
    ASSERT_EQ(MILsm_copy(&b.lsm, &a.lsm), OK) << kind;
    EXPECT_EQ(b.lsm.kind, kind);
    EXPECT_EQ(b.lsm.image_count, 3);
    ASSERT_EQ(MILsm_solve(&a.lsm), OK);
    ASSERT_EQ(MILsm_solve(&b.lsm), OK);
    EXPECT_EQ(a.code(), b.code());
    for (int32_t k = 0; k < 3; ++k) {
      Mvec8Real ma, mb;
      ASSERT_EQ(MILsm_outputMvecReal(&a.lsm, &ma, k), OK);
      ASSERT_EQ(MILsm_outputMvecReal(&b.lsm, &mb, k), OK);
      EXPECT_EQ(std::memcmp(ma.m, mb.m, sizeof ma.m), 0) << kind << " image " << k;
    }
  }
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE
