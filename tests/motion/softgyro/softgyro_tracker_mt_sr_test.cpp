// The tracker with lent workers: the results do not depend on the number of workers, and two trackers
// run at once on their own threads.
#include <thread>

#include "softgyro_test_support.h"

namespace vnr::VNR_INSTANCE::softgyro_test {
namespace {

// Runs the whole tracker on one rendered frame pair and demands bit-identical results however the
// work is spread. Each run builds its own tracker, copies motion, failure code and the tracked
// points of all levels into a TrackRun, and is compared with a run without workers. The frames are
// only read, so concurrent runs can share them.
struct TrackRun {
  Mvec8Real mvec;
  uint32_t code;
  std::vector<int32_t> tracks;
};

TrackRun track(Environment* env, ParallelExecutor* ex, const Plane& base, const Plane& moved) {
  SoftGyro g;
  construct_SoftGyro(&g, env);
  // A target equal to the frame area keeps the shrink ratio at 1. These settings precede
  // SoftGyro_init, while the executor is lent after it.
  g.targetPixelNum = base.w * base.h;
  g.featPntNum = 512;
  g.lsmKind = 2;
  g.fitMode = 3;
  g.normalizeFlag = 0;
  TrackRun r{};
  EXPECT_EQ(SoftGyro_init(&g, base.w, base.h), VNR_OK);
  g.executor = ex;
  EXPECT_EQ(SoftGyro_setBaseImage(&g, &base.image), VNR_OK);
  EXPECT_EQ(SoftGyro_addImage(&g, &moved.image), VNR_OK);
  r.mvec = g.mvec;
  r.code = g.failureCode;
  for (int l = 0; l < g.resoNum; ++l) {
    const SoftGyroFPList& list = g.levelFPLists[l];
    for (int32_t i = 0; i < list.num; ++i) r.tracks.insert(r.tracks.end(), {list.trackX[i], list.trackY[i]});
  }
  destruct_SoftGyro(&g);
  return r;
}

// Bytewise comparison is stricter than ==, since it tells 0.0 from -0.0.
bool same(const TrackRun& a, const TrackRun& b) {
  return std::memcmp(&a.mvec, &b.mvec, sizeof(Mvec8Real)) == 0 && a.code == b.code && a.tracks == b.tracks;
}

// The environment comes first because both planes are built with it.
struct Frames {
  TestEnv env;
  Plane base{&env.env, 400, 300}, moved{&env.env, 400, 300};
  Frames() {
    const Scene s(51);
    render(&base, s, matrix({1, 0, 0, 0, 1, 0, 0, 0, 1}));
    render(&moved, s, matrix({1.002, -0.004, 2.25, 0.004, 1.002, -1.5, 0, 0, 1}));
  }
};

TEST(SoftGyroWorkers, OneAndManyWorkersGiveTheSameBits) {
  Frames f;
  const TrackRun serial = track(&f.env.env, nullptr, f.base, f.moved);
  // Without this check two equally failed runs would pass as equal.
  EXPECT_EQ(serial.code, 0u);
  for (int32_t workers : {1, 4}) {
    Pool pool(&f.env.env, workers);
    EXPECT_TRUE(same(serial, track(&f.env.env, &pool.ex, f.base, f.moved))) << workers;
  }
}

TEST(SoftGyroWorkers, TwoTrackersAtOnce) {
  Frames f;
  const TrackRun serial = track(&f.env.env, nullptr, f.base, f.moved);
  Pool pool(&f.env.env, 3);
  TrackRun a, b;
  std::thread ta([&] { a = track(&f.env.env, &pool.ex, f.base, f.moved); });
  std::thread tb([&] { b = track(&f.env.env, nullptr, f.base, f.moved); });
  // The results may be read only after both joins.
  ta.join();
  tb.join();
  EXPECT_TRUE(same(serial, a));
  EXPECT_TRUE(same(serial, b));
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE::softgyro_test
