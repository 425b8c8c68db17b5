/*
 * Checks how PhotoBase keeps copies of semi-planar frames and how VideoBase holds its callbacks.
 * Two small subclasses supply the processing functions and make the inner state readable. Frames
 * go in through addYuvBuffer, which answers 0 for a stored frame, 1 when the limit is reached and
 * -1 for a refused size; releaseBuff empties the store, so filling starts at entry 0 again.
 */
#include "wrapper/photo_base.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "wrapper/video_base.h"

namespace {

class Store : public PhotoBase {
 public:
  explicit Store(int limit = 3) : PhotoBase(limit) {}
  int doProcess(unsigned char*, unsigned char*, const int&, const int&) override { return 0; }
  int count() const { return m_nCurrentPicNum; }
  const uint8_t* copy(int i) const { return m_pYuvBuf[i]; }
  bool sized(int w, int h) const { return heldFramesHaveSize(w, h); }
};

struct Frame {
  std::vector<uint8_t> y, uv;
  // The bytes count up and wrap at 256, with different steps for luma and chroma, so a misplaced
  // plane shows.
  Frame(int w, int h, uint8_t seed) : y(static_cast<size_t>(w) * h), uv(static_cast<size_t>(w) * h / 2) {
    for (size_t i = 0; i < y.size(); ++i) y[i] = static_cast<uint8_t>(seed + i);
    for (size_t i = 0; i < uv.size(); ++i) uv[i] = static_cast<uint8_t>(seed * 3 + i * 7);
  }
};

TEST(PhotoBaseStore, CopiesLumaThenChromaIntoOneArray) {
  Store s;
  Frame f(6, 4, 10);
  ASSERT_EQ(s.addYuvBuffer(f.y.data(), f.uv.data(), 6, 4), 0);
  ASSERT_EQ(s.count(), 1);
  // 6 * 4 = 24 luma bytes come first, so the 12 chroma bytes start at offset 24.
  for (int i = 0; i < 24; ++i) EXPECT_EQ(s.copy(0)[i], f.y[i]);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(s.copy(0)[24 + i], f.uv[i]);
}

TEST(PhotoBaseStore, LimitsRefuseWithOneAndReleaseStartsAgainAtEntryZero) {
  for (int limit : {3, 4, 1}) {
    Store s(limit);
    Frame f(4, 2, 1);
    for (int i = 0; i < limit; ++i) ASSERT_EQ(s.addYuvBuffer(f.y.data(), f.uv.data(), 4, 2), 0);
    EXPECT_EQ(s.addYuvBuffer(f.y.data(), f.uv.data(), 4, 2), 1) << limit;
    EXPECT_EQ(s.count(), limit);
    s.releaseBuff();
    EXPECT_EQ(s.count(), 0);
    EXPECT_EQ(s.copy(0), nullptr);
    ASSERT_EQ(s.addYuvBuffer(f.y.data(), f.uv.data(), 4, 2), 0);
    EXPECT_NE(s.copy(0), nullptr);
    EXPECT_EQ(s.copy(1), nullptr);
    s.releaseBuff();
    s.releaseBuff();  // empty: nothing happens
  }
}

TEST(PhotoBaseStore, RefusesSizesThatAreNotPositiveOrOverflow) {
  Store s;
  uint8_t byte = 0;
  // 46341 squared is 2147488281, just above INT_MAX. 30000 * 30000 = 900000000 still fits, but
  // three times that does not.
  const int sizes[][2] = {{0, 4}, {4, 0}, {-4, 4}, {-2, -2}, {46341, 46341}, {INT_MAX, 2}, {30000, 30000}};
  // Both planes are a single byte, so the refusal has to come before any copying.
  for (auto [w, h] : sizes) EXPECT_EQ(s.addYuvBuffer(&byte, &byte, w, h), -1) << w << "x" << h;
  EXPECT_EQ(s.count(), 0);
}

TEST(PhotoBaseStore, EachCopyKeepsItsSize) {
  Store s;
  Frame a(8, 4, 0), b(4, 4, 0);
  s.addYuvBuffer(a.y.data(), a.uv.data(), 8, 4);
  EXPECT_TRUE(s.sized(8, 4));
  s.addYuvBuffer(b.y.data(), b.uv.data(), 4, 4);
  // With copies of two sizes held, neither size is true of them all.
  EXPECT_FALSE(s.sized(8, 4));
  EXPECT_FALSE(s.sized(4, 4));
  s.releaseBuff();
  EXPECT_TRUE(s.sized(2, 2));  // nothing held
}

class Video : public VideoBase {
 public:
  using VideoBase::VideoBase;
  int doProcess(unsigned char*, unsigned char*, int, int, void*) override { return 0; }
  int finishProcess() override { return 0; }
  bool empty() const { return m_funAlloc == nullptr && m_funDealloc == nullptr && m_caller == nullptr; }
  // Without a third constructor argument the caller pointer has to be null.
  bool has(ZvAllocFunc a, ZvDeallocFunc d) const { return m_funAlloc == a && m_funDealloc == d && !m_caller; }
};

void alloc_cb(void**, int, void*) {}
void dealloc_cb(void*) {}

TEST(VideoBaseParams, CallbacksAreKeptAndEveryKeyIsRefused) {
  Video none;
  EXPECT_TRUE(none.empty());
  Video with(alloc_cb, dealloc_cb);
  EXPECT_TRUE(with.has(alloc_cb, dealloc_cb));
  EXPECT_EQ(with.setParam("zv_fix_level", 1), -1);
  Store s;
  EXPECT_EQ(s.setParam("zoom_ratio", "20"), -1);
}

}  // namespace
