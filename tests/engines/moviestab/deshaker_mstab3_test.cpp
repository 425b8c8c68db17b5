// The Deshaker dispatcher: construction by type, forwarding, empty slots and refused records.
#include <gtest/gtest.h>

#include <cstring>

#include "engines/moviestab/deshaker/deshaker.h"
#include "engines/moviestab/deshaker/deshaker_linearf.h"
#include "moviestab_test_support.h"

namespace vnr::VNR_INSTANCE {
namespace {

using test::ident6;

// Exercises the smoothers through the dispatcher record alone: construct_Deshaker picks a slot
// table and an implementation by type, and later calls go through that table to the object in
// impl. A record goes through construct, settings, init, frames and destruct, and env.clean() then
// checks the heap. Without an implementation a frame call gives VNR_ERROR_STATE, and a null record
// gives VNR_ERROR_PARAM. Heaps filled on purpose check that a failed construct or init leaves a
// record that can still be called, and after a failed init also initialised again.
TEST(Deshaker, TypeSevenIsRefusedAndTheRecordIsNeverCalledThroughGarbage) {
  test::Env env;
  Deshaker d;
  std::memset(&d, 0xA5, sizeof d);  // stale contents of a reused record
  EXPECT_EQ(construct_Deshaker(&d, env.get(), 7), VNR_ERROR_PARAM);
  // The refused construct must still overwrite the 0xA5 bytes with nulls, because the calls below
  // decide by these fields whether there is anything to call.
  EXPECT_EQ(d.impl, nullptr);
  EXPECT_EQ(d.ops.deshake6F32, nullptr);
  Mvec6F32 in = ident6(), out;
  EXPECT_EQ(Deshaker_deshake6F32(&d, &out, &in), VNR_ERROR_STATE);
  EXPECT_EQ(Deshaker_init(&d, 640, 480, 600, 440), VNR_ERROR_STATE);
  // Destroying a record that holds no implementation succeeds, so a caller can destruct after a
  // failed construct without a special case.
  EXPECT_EQ(destruct_Deshaker(&d), VNR_OK);
  EXPECT_TRUE(env.clean());
}

TEST(Deshaker, EveryTypeConstructsWithItsSlotTable) {
  // type, setFocalLength slot empty, changeFixLevel the shared no-op
  const struct {
    uint32_t type;
    bool focalEmpty, levelNone;
  } rows[] = {{DESHAKER_LINEAR, false, false},   {DESHAKER_LINEARF, true, false},
              {DESHAKER_MIDRANGE, false, false}, {DESHAKER_SPRING, true, true},
              {DESHAKER_TRIPOD, true, true},     {DESHAKER_OIS, true, false},
              {DESHAKER_EXP, false, false}};
  test::Env env;
  for (const auto& row : rows) {
    Deshaker d;
    ASSERT_EQ(construct_Deshaker(&d, env.get(), row.type), VNR_OK) << row.type;
    ASSERT_NE(d.impl, nullptr);
    EXPECT_EQ(d.ops.setFocalLength == nullptr, row.focalEmpty) << row.type;
    EXPECT_EQ(d.ops.changeFixLevel == &Deshaker_changeFixLevelNone, row.levelNone) << row.type;
    EXPECT_NE(d.ops.construct, nullptr);
    EXPECT_NE(d.ops.destruct, nullptr);
    EXPECT_NE(d.ops.deshake, nullptr);
    EXPECT_NE(d.ops.deshake6F32, nullptr);
    EXPECT_NE(d.ops.getRollingShutterMvec, nullptr);
    // An empty focal-length slot in a constructed record counts as success, so a caller can set
    // the value without knowing the type.
    if (row.focalEmpty) {
      EXPECT_EQ(Deshaker_setFocalLength(&d, 1234.0), VNR_OK) << row.type;
    }
    // Every slot is reachable before init; the per-frame operations refuse a smoother without rings.
    Mvec6F32 i6 = ident6(), o6;
    // LinearF is left out because its homography form is a no-op that reports VNR_OK instead of
    // refusing.
    if (row.type != DESHAKER_LINEARF) {
      Mvec8Real i8 = test::ident8(), o8;
      EXPECT_EQ(Deshaker_deshake(&d, &o8, &i8), VNR_ERROR_STATE) << row.type;
    }
    EXPECT_EQ(Deshaker_deshake6F32(&d, &o6, &i6), VNR_ERROR_STATE) << row.type;
    // The refused frames above must not spoil the record: init follows on the same one and the
    // next frame runs.
    ASSERT_EQ(Deshaker_init(&d, 640, 480, 600, 440), VNR_OK) << row.type;
    EXPECT_EQ(Deshaker_deshake6F32(&d, &o6, &i6), VNR_OK) << row.type;
    EXPECT_EQ(destruct_Deshaker(&d), VNR_OK);
  }
  EXPECT_TRUE(env.clean());
}

TEST(Deshaker, LinearFForwardsAndLeavesFocalLengthEmpty) {
  test::Env env;
  Deshaker d;
  ASSERT_EQ(construct_Deshaker(&d, env.get(), DESHAKER_LINEARF), VNR_OK);
  ASSERT_NE(d.impl, nullptr);
  EXPECT_EQ(d.heap, env.get());
  EXPECT_EQ(d.ops.setFocalLength, nullptr);
  auto* r = static_cast<Deshaker_LinearF*>(d.impl);
  EXPECT_EQ(Deshaker_setFocalLength(&d, 1234.0), VNR_OK);
  EXPECT_EQ(Deshaker_setFrameRate(&d, 60), VNR_OK);
  EXPECT_EQ(r->frameRate, 60);
  EXPECT_EQ(Deshaker_setDelayNum(&d, 1), VNR_OK);
  EXPECT_EQ(r->delay, 1);
  EXPECT_EQ(Deshaker_setRollingShutterCoeff(&d, 0.5), VNR_OK);
  // The coefficient is stored in Q15, so 0.5 becomes 0.5 * 32768 = 16384.
  EXPECT_EQ(r->rollingShutterCoeff, 16384);
  EXPECT_EQ(Deshaker_setGravity(&d, 0.0, 1.0), VNR_ERROR_UNSUPPORTED);
  // Levels run from 0 to 7, so 8 is the first value refused at the top.
  EXPECT_EQ(Deshaker_setFixLevel(&d, 8), VNR_ERROR_PARAM);
  EXPECT_EQ(Deshaker_setMode(&d, 0), VNR_OK);
  ASSERT_EQ(Deshaker_init(&d, 640, 480, 600, 440), VNR_OK);
  // The homography form does nothing for LinearF.
  Mvec8Real out = test::shift8(9.0, 9.0), in = test::shift8(1.0, 1.0);
  // out starts with a shift of 9 and in with 1, so the 9 read back shows that nothing was written.
  EXPECT_EQ(Deshaker_deshake(&d, &out, &in), VNR_OK);
  EXPECT_EQ(out.m[2], 9.0);
  Mvec6F32 o, i6 = ident6();
  EXPECT_EQ(Deshaker_deshake6F32(&d, &o, &i6), VNR_OK);
  uint32_t code = 7;
  EXPECT_EQ(Deshaker_getFailureCode(&d, &code), VNR_OK);
  EXPECT_EQ(code, 0u);
  EXPECT_EQ(Deshaker_getRollingShutterMvec(&d, &out), VNR_OK);
  EXPECT_EQ(out.m[0], 1.0);
  // Here the level is in Q15, so 2 << 15 means level 2. Its window of 8 frames at 30 fps doubles
  // to 16 at the 60 fps set above.
  EXPECT_EQ(Deshaker_changeFixLevel(&d, 2 << 15), VNR_OK);
  EXPECT_EQ(r->channelX.window, 8 * 60 / 30);
  EXPECT_EQ(destruct_Deshaker(&d), VNR_OK);
  EXPECT_EQ(d.impl, nullptr);
  EXPECT_TRUE(env.clean());
}

TEST(Deshaker, NullRecordEverywhere) {
  Mvec6F32 m6 = ident6();
  Mvec8Real m8 = test::ident8();
  uint32_t code;
  test::Env env;
  EXPECT_EQ(construct_Deshaker(nullptr, env.get(), 1), VNR_ERROR_PARAM);
  EXPECT_EQ(destruct_Deshaker(nullptr), VNR_ERROR_PARAM);
  EXPECT_EQ(Deshaker_setFrameRate(nullptr, 30), VNR_ERROR_PARAM);
  EXPECT_EQ(Deshaker_setFocalLength(nullptr, 1.0), VNR_ERROR_PARAM);
  EXPECT_EQ(Deshaker_setMode(nullptr, 0), VNR_ERROR_PARAM);
  EXPECT_EQ(Deshaker_setFixLevel(nullptr, 0), VNR_ERROR_PARAM);
  EXPECT_EQ(Deshaker_setDelayNum(nullptr, 0), VNR_ERROR_PARAM);
  EXPECT_EQ(Deshaker_setScanlineOrientation(nullptr, 0), VNR_ERROR_PARAM);
  EXPECT_EQ(Deshaker_setRollingShutterCoeff(nullptr, 0.0), VNR_ERROR_PARAM);
  EXPECT_EQ(Deshaker_setGravity(nullptr, 0.0, 0.0), VNR_ERROR_PARAM);
  EXPECT_EQ(Deshaker_init(nullptr, 1, 1, 1, 1), VNR_ERROR_PARAM);
  EXPECT_EQ(Deshaker_changeFixLevel(nullptr, 0), VNR_ERROR_PARAM);
  EXPECT_EQ(Deshaker_deshake(nullptr, &m8, &m8), VNR_ERROR_PARAM);
  EXPECT_EQ(Deshaker_deshake6F32(nullptr, &m6, &m6), VNR_ERROR_PARAM);
  EXPECT_EQ(Deshaker_getFailureCode(nullptr, &code), VNR_ERROR_PARAM);
  EXPECT_EQ(Deshaker_getRollingShutterMvec(nullptr, &m8), VNR_ERROR_PARAM);
  // The shared no-op ignores its record, so it accepts even null, unlike the dispatcher calls
  // above.
  EXPECT_EQ(Deshaker_changeFixLevelNone(nullptr, 5 << 15), VNR_OK);
}

TEST(Deshaker, ExhaustedHeapLeavesNoSmoother) {
  test::Env env(4096);
  Deshaker d;
  // Take nearly everything, then ask for a smoother record.
  void* big = Heap2_malloc(env.get(), 4096 - 256);
  ASSERT_NE(big, nullptr);
  // The block above leaves less than 256 bytes, too few for the smoother record, and impl must be
  // null after the failure so that no later call follows a stale pointer.
  EXPECT_EQ(construct_Deshaker(&d, env.get(), DESHAKER_LINEARF), VNR_ERROR_MALLOC);
  EXPECT_EQ(d.impl, nullptr);
  Heap2_free(env.get(), big);
  EXPECT_TRUE(env.clean());
}

TEST(Deshaker, InitThatRunsOutOfHeapLeavesASmootherThatRefusesToRun) {
  for (uint32_t type :
       {DESHAKER_LINEAR, DESHAKER_MIDRANGE, DESHAKER_SPRING, DESHAKER_TRIPOD, DESHAKER_OIS, DESHAKER_EXP}) {
    // Room for the record and a ring or two, not for everything init takes.
    for (int32_t spare : {0, 400, 1400}) {
      test::Env env(16384);
      Deshaker d;
      // Construct comes before the heap is filled, so that the record exists and only init can run
      // short.
      ASSERT_EQ(construct_Deshaker(&d, env.get(), type), VNR_OK);
      // The largest block the heap still has, less the spare room.
      int32_t lo = 0, hi = 16384;
      // A binary search over block sizes, freeing each probe at once so the heap is unchanged.
      // Rounding mid up is what ends it: with lo 0 and hi 1, mid is 1 and either bound moves,
      // while rounding down would probe 0 forever.
      while (lo < hi) {
        const int32_t mid = (lo + hi + 1) / 2;
        void* p = Heap2_malloc(env.get(), mid);
        if (p != nullptr) Heap2_free(env.get(), p);
        (p != nullptr ? lo : hi) = p != nullptr ? mid : mid - 1;
      }
      void* fill = Heap2_malloc(env.get(), lo - spare);
      ASSERT_NE(fill, nullptr);
      const ErrorCode st = Deshaker_init(&d, 640, 480, 600, 440);
      // Only a full heap must fail for every type. With 400 or 1400 bytes spare, a type with small
      // needs may succeed and has nothing more to check here.
      if (spare == 0) {
        EXPECT_EQ(st, VNR_ERROR_MALLOC) << type;
      }
      if (st == VNR_OK) {
        Heap2_free(env.get(), fill);
        EXPECT_EQ(destruct_Deshaker(&d), VNR_OK);
        continue;
      }
      EXPECT_EQ(st, VNR_ERROR_MALLOC) << type << " spare " << spare;
      Mvec6F32 i6 = ident6(), o6 = ident6();
      Mvec8Real i8 = test::ident8(), o8 = test::ident8();
      EXPECT_EQ(Deshaker_deshake6F32(&d, &o6, &i6), VNR_ERROR_STATE) << type;
      EXPECT_EQ(Deshaker_deshake(&d, &o8, &i8), VNR_ERROR_STATE) << type;
      // A later init with room finishes the rings; destruct returns what was taken.
      Heap2_free(env.get(), fill);
      // The second init runs on the same record without a new construct, so a partly finished init
      // must leave a state it can resume from.
      EXPECT_EQ(Deshaker_init(&d, 640, 480, 600, 440), VNR_OK) << type;
      EXPECT_EQ(Deshaker_deshake6F32(&d, &o6, &i6), VNR_OK) << type;
      EXPECT_EQ(destruct_Deshaker(&d), VNR_OK);
      EXPECT_TRUE(env.clean()) << type;
    }
  }
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE
