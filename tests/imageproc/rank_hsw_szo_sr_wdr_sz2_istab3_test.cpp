// Rank filters against a brute-force clamped-window oracle, with and without an executor, in place, on
// narrow images, lone bright and dark pixels that become clipped squares, refused pairs and failed
// scratch.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "imageproc/imageproc_rank.h"
#include "tests/imageproc/imageproc_test_support.h"

namespace vnr::VNR_INSTANCE {
namespace {

using iptest::Env;
using iptest::kPad;
using iptest::Proc;
using iptest::TImage;

// Each randomised check fills a source, computes the wanted plane with a plain loop over the
// clipped window, then calls the library filter with different worker counts and compares the
// results byte for byte. run maps a Filter value to one of the three library calls, so the same
// checks serve all three. Hand-placed pixels and negative floats pin down the window's reach and
// the comparison. Refused and failed calls work on destinations filled with a known byte
// beforehand, so that a stray write shows.
enum class Filter { max3, min3, max5 };

ErrorCode run(Filter f, ImageProc* p, Image* d, const Image* s) {
  switch (f) {
    case Filter::max3:
      return ImageProc_filterRankMax3x3(p, d, s);
    case Filter::min3:
      return ImageProc_filterRankMin3x3(p, d, s);
    case Filter::max5:
      return ImageProc_filterRankMax5x5(p, d, s);
  }
  // The switch returns for each enumerator, so only a value cast from outside the enum gets here.
  return VNR_ERROR_GENERIC;
}

// The definition: the rank over the window clipped to the image.
template <typename T>
std::vector<T> oracle(TImage& s, Filter f) {
  // The radius: 2 gives the 5 x 5 window, 1 the 3 x 3 one.
  const int32_t w = s.im.width, h = s.im.height, r = f == Filter::max5 ? 2 : 1;
  std::vector<T> out;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      // The zero in m must not take part in the rank: without this flag the maximum of
      // all-negative samples, or the minimum of all-positive ones, would come out as 0.
      bool first = true;
      T m{};
      for (int32_t j = -r; j <= r; ++j)
        for (int32_t i = -r; i <= r; ++i) {
          const int32_t xx = x + i, yy = y + j;
          // Skipping outside samples gives the same rank as repeating the edge, because a repeated
          // edge sample already lies in the clipped window.
          if (xx < 0 || yy < 0 || xx >= w || yy >= h) continue;
          const T v = s.at<T>(xx, yy);
          if (first || (f == Filter::min3 ? v < m : m < v)) m = v;
          first = false;
        }
      out.push_back(m);
    }
  return out;
}

// Reads through at, row by row in the order oracle pushes its values, so row padding never enters
// the comparison.
template <typename T>
std::vector<T> plane(TImage& d) {
  std::vector<T> out;
  for (int32_t y = 0; y < d.im.height; ++y)
    for (int32_t x = 0; x < d.im.width; ++x) out.push_back(d.at<T>(x, y));
  return out;
}

template <typename T>
void fill(TImage& s, uint32_t seed) {
  std::mt19937 rng(seed);
  for (int32_t y = 0; y < s.im.height; ++y)
    for (int32_t x = 0; x < s.im.width; ++x) {
      // Floats are multiples of 1/8 from -125 to 125, which are exact, with no NaN and no negative
      // zero. Equal values therefore have equal bytes, as same needs.
      if constexpr (std::is_same_v<T, float>)
        s.at<T>(x, y) = float(int32_t(rng() % 2001) - 1000) / 8.0f;
      else if constexpr (std::is_same_v<T, int32_t>)
        s.at<T>(x, y) = int32_t(rng());
      else
        s.at<T>(x, y) = T(rng());
    }
}

// A byte comparison, so for floats it is stricter than ==: 0.0 and -0.0 would count as different.
template <typename T>
bool same(const std::vector<T>& a, const std::vector<T>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0;
}

// No executor and 1 to 4 workers, built once.
struct Paths {
  Paths() {
    for (int32_t workers = 0; workers <= 4; ++workers)
      procs.emplace_back(std::make_unique<Proc>(&e, workers));
  }
  // Declared before procs because members are destroyed in reverse order: the Proc objects, which
  // were given a pointer to this environment, must go first.
  Env e{8 << 20};
  // Held by pointer so that a Proc keeps its address while the vector grows.
  std::vector<std::unique_ptr<Proc>> procs;
};

// Every path against the oracle, into another image and in place.
template <typename T>
void check_all_paths(Paths& paths, Filter f, int32_t dst_format, int32_t src_format, int32_t w, int32_t h,
                     uint32_t seed) {
  SCOPED_TRACE(::testing::Message() << "filter " << int(f) << " " << w << "x" << h << " src " << src_format);
  TImage s(w, h, src_format, kPad);
  fill<T>(s, seed);
  // Taken once, before any filter runs, and shared by all worker counts.
  const std::vector<T> want = oracle<T>(s, f);
  for (size_t workers = 0; workers < paths.procs.size(); ++workers) {
    ImageProc* proc = &paths.procs[workers]->proc;
    TImage d(w, h, dst_format, kPad);
    ASSERT_EQ(run(f, proc, &d.im, &s.im), VNR_OK) << workers;
    EXPECT_TRUE(same(plane<T>(d), want)) << "workers " << workers;
    // In place one image is both source and destination, so this half applies only when the two
    // formats are equal.
    if (src_format == dst_format) {
      TImage in(w, h, src_format, kPad);
      // Equal size, format and padding give both images the same layout, so the samples land in
      // the same places.
      in.buf[0] = s.buf[0];
      ASSERT_EQ(run(f, proc, &in.im, &in.im), VNR_OK);
      EXPECT_TRUE(same(plane<T>(in), want)) << "in place, workers " << workers;
    }
  }
}

TEST(RankFilter, EqualsClampedWindowOnEveryPath) {
  Paths paths;
  uint32_t seed = 1;
  // The sizes begin with images smaller than the window, where it is clipped on opposite sides at
  // once, and go on to widths such as 17 and 23 that leave a tail after groups of 8.
  for (Filter f : {Filter::max3, Filter::min3, Filter::max5})
    for (auto [w, h] :
         {std::pair{1, 1}, {1, 6}, {2, 3}, {3, 2}, {4, 4}, {5, 9}, {17, 3}, {23, 11}, {40, 7}}) {
      check_all_paths<uint8_t>(paths, f, IMAGE_FORMAT_UINT8, IMAGE_FORMAT_UINT8, w, h, seed++);
      check_all_paths<float>(paths, f, IMAGE_FORMAT_FLOAT, IMAGE_FORMAT_FLOAT, w, h, seed++);
      // Odd widths of the semi-planar formats are tried only where images carry pitches. The
      // destination is UINT8 here, so these calls skip the in-place half.
      if (w % 2 == 0 || VNR_IMAGE_HAS_PITCHES) {
        check_all_paths<uint8_t>(paths, f, IMAGE_FORMAT_UINT8, IMAGE_FORMAT_YUV420_SEMIPLANAR, w, h, seed++);
        check_all_paths<uint8_t>(paths, f, IMAGE_FORMAT_UINT8, IMAGE_FORMAT_YVU420_SEMIPLANAR, w, h, seed++);
      }
    }
}

TEST(RankFilter, BrightAndDarkPixelsBecomeClippedSquares) {
  Env e;
  Proc p(&e, 2);
  TImage s(4, 4, IMAGE_FORMAT_UINT8), d(4, 4, IMAGE_FORMAT_UINT8);
  // Only this pixel is set; the zeros expected elsewhere rely on a new TImage starting out as
  // zero.
  s.at<uint8_t>(0, 0) = 200;
  ASSERT_EQ(ImageProc_filterRankMax3x3(&p.proc, &d.im, &s.im), VNR_OK);
  // Radius 1 around (0, 0) leaves a 2 x 2 square inside the image.
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 4; ++x) EXPECT_EQ(d.at<uint8_t>(x, y), x < 2 && y < 2 ? 200 : 0);
  ASSERT_EQ(ImageProc_filterRankMax5x5(&p.proc, &d.im, &s.im), VNR_OK);
  // Radius 2 around the same corner leaves columns and rows 0 to 2.
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 4; ++x) EXPECT_EQ(d.at<uint8_t>(x, y), x < 3 && y < 3 ? 200 : 0);
  s.fill(255);
  s.at<uint8_t>(3, 3) = 9;
  ASSERT_EQ(ImageProc_filterRankMin3x3(&p.proc, &d.im, &s.im), VNR_OK);
  // The minimum spreads the dark corner pixel up and to the left, into columns and rows 2 and 3.
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 4; ++x) EXPECT_EQ(d.at<uint8_t>(x, y), x >= 2 && y >= 2 ? 9 : 255);
  // The 5 x 5 maximum of a bright pixel at row 10 covers rows 8 to 12.
  TImage t(6, 16, IMAGE_FORMAT_UINT8), u(6, 16, IMAGE_FORMAT_UINT8);
  t.at<uint8_t>(3, 10) = 50;
  ASSERT_EQ(ImageProc_filterRankMax5x5(&p.proc, &u.im, &t.im), VNR_OK);
  // Column 1 is two to the left of the bright column 3, the farthest that radius 2 reaches.
  for (int32_t y = 0; y < 16; ++y) EXPECT_EQ(u.at<uint8_t>(1, y), y >= 8 && y <= 12 ? 50 : 0) << y;
}

// Read as integers, the bits of -2.0f (0xC0000000) rank above those of -1.5f (0xBFC00000), so an
// integer comparison would swap the maximum and the minimum. A zero taken from outside the image
// would also win the maximum.
TEST(RankFilter, FloatsCompareAsFloats) {
  Env e;
  Proc p(&e);
  TImage s(2, 1, IMAGE_FORMAT_FLOAT), d(2, 1, IMAGE_FORMAT_FLOAT);
  s.at<float>(0, 0) = -1.5f;
  s.at<float>(1, 0) = -2.0f;
  ASSERT_EQ(ImageProc_filterRankMax3x3(&p.proc, &d.im, &s.im), VNR_OK);
  EXPECT_EQ(d.at<float>(0, 0), -1.5f);
  EXPECT_EQ(d.at<float>(1, 0), -1.5f);
  ASSERT_EQ(ImageProc_filterRankMin3x3(&p.proc, &d.im, &s.im), VNR_OK);
  EXPECT_EQ(d.at<float>(0, 0), -2.0f);
}

TEST(RankFilter, FiveByFiveInt32WhereTheInstanceServesIt) {
  // The INT32 pair of the 5 x 5 maximum exists in these two instances; the others must answer with
  // a parameter error and leave the destination as it was.
  const bool served = kInstance == Instance::hsw || kInstance == Instance::sz2;
  Env e;
  Proc p(&e);
  TImage s(7, 6, IMAGE_FORMAT_INT32, kPad), d(7, 6, IMAGE_FORMAT_INT32, kPad);
  fill<int32_t>(s, 9);
  d.fill(0x5A);
  const auto before = d.bytes();
  EXPECT_EQ(ImageProc_filterRankMax5x5(&p.proc, &d.im, &s.im), served ? VNR_OK : VNR_ERROR_PARAM);
  if (served)
    EXPECT_TRUE(same(plane<int32_t>(d), oracle<int32_t>(s, Filter::max5)));
  else
    EXPECT_EQ(d.bytes(), before);
  EXPECT_EQ(ImageProc_filterRankMax3x3(&p.proc, &d.im, &s.im), VNR_ERROR_PARAM);
}

TEST(RankFilter, RefusesPairsAndSizesUntouched) {
  Env e;
  Proc p(&e, 2);
  TImage s16(5, 5, IMAGE_FORMAT_UINT16), d16(5, 5, IMAGE_FORMAT_UINT16);
  TImage s(5, 5, IMAGE_FORMAT_UINT8), small(4, 5, IMAGE_FORMAT_UINT8), f(5, 5, IMAGE_FORMAT_FLOAT);
  TImage i32(5, 5, IMAGE_FORMAT_INT32), d8(5, 5, IMAGE_FORMAT_UINT8);
  s.fill(7);
  for (TImage* t : {&d16, &small, &i32, &d8}) t->fill(0x33);
  for (Filter fl : {Filter::max3, Filter::min3, Filter::max5}) {
    EXPECT_EQ(run(fl, &p.proc, &d16.im, &s16.im), VNR_ERROR_PARAM);
    // The destination is one column narrower than the source, which is enough for a refusal.
    EXPECT_EQ(run(fl, &p.proc, &small.im, &s.im), VNR_ERROR_PARAM);
    // Both formats are served when paired with themselves; it is the mixture that is refused.
    EXPECT_EQ(run(fl, &p.proc, &d8.im, &f.im), VNR_ERROR_PARAM);
    // The 5 x 5 maximum is left out because some instances accept INT32 there.
    if (fl != Filter::max5) {
      EXPECT_EQ(run(fl, &p.proc, &i32.im, &i32.im), VNR_ERROR_PARAM);
    }
  }
  for (TImage* t : {&d16, &small, &d8})
    for (uint8_t v : t->bytes()) ASSERT_EQ(v, 0x33);
}

#if !VNR_HEAP_SYSTEM
TEST(RankFilter, FailedScratchIsReportedWithNothingWritten) {
  // The executor lives in a large environment; the toolbox's heap is too small for the copy or ring.
  Env big;
  Proc withex(&big, 2);
  std::vector<uint8_t> small_buf(4096);
  Environment small;
  ASSERT_EQ(construct_Environment(&small, small_buf.data(), int32_t(small_buf.size())), VNR_OK);
  for (bool executor : {false, true}) {
    ImageProc proc;
    construct_ImageProc(&proc, &small);
    if (executor) ImageProc_setParallelExecutor(&proc, &withex.ex);
    // Two rows of 3000 bytes already exceed the 4096-byte heap.
    const int32_t w = 3000, h = 4;
    TImage s(w, h, IMAGE_FORMAT_UINT8), d(w, h, IMAGE_FORMAT_UINT8);
    s.fill(1);
    d.fill(2);
    for (Filter f : {Filter::max3, Filter::min3, Filter::max5})
      EXPECT_EQ(run(f, &proc, &d.im, &s.im), VNR_ERROR_MALLOC);
    for (uint8_t v : d.bytes()) ASSERT_EQ(v, 2);
    // The ImageProc was constructed on small, so it is taken down before that environment.
    destruct_ImageProc(&proc);
  }
  destruct_Environment(&small);
}
#endif

}  // namespace
}  // namespace vnr::VNR_INSTANCE
