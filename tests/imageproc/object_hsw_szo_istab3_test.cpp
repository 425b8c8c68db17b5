// The toolbox object, its work-buffer size, the output-size queries and the strip divisions.
#include <gtest/gtest.h>

#include "imageproc/imageproc.h"
#include "tests/imageproc/imageproc_test_support.h"

namespace vnr::VNR_INSTANCE {
namespace {

// Pins down the arithmetic around the toolbox rather than its filters: what the ImageProc record
// keeps, how much work memory is asked for, which output sizes are offered and how rows are
// divided among workers. Most checks compare integer results with literal figures, and profile
// flags or macros choose the figures where instances differ. The size queries must leave their
// outputs alone on failure, which preset values reveal. The helpers size_area and rows_of bring
// differing signatures and bare strip heights into a form that the tables can check.
TEST(ImageProcObject, ConstructSetDestructKeepTheHeapAndForgetTheExecutor) {
  iptest::Env env;
  // Starting with a non-null executor makes it visible that construction clears the pointer.
  ImageProc p{nullptr, reinterpret_cast<ParallelExecutor*>(&env)};
  EXPECT_EQ(construct_ImageProc(&p, &env.env), VNR_OK);
  EXPECT_EQ(p.heap, &env.env);
  EXPECT_EQ(p.executor, nullptr);
  EXPECT_EQ(ImageProc_init(&p), VNR_OK);
  // ex is left unconstructed because the test needs only its address. Destruction drops this
  // pointer but keeps the heap.
  ParallelExecutor ex;
  EXPECT_EQ(ImageProc_setParallelExecutor(&p, &ex), VNR_OK);
  EXPECT_EQ(p.executor, &ex);
  EXPECT_EQ(destruct_ImageProc(&p), VNR_OK);
  EXPECT_EQ(p.executor, nullptr);
  EXPECT_EQ(p.heap, &env.env);
}

TEST(ImageProcBufferSize, FiguresAtCameraSizes) {
  // 4:2:0 takes 3 / 2 bytes a pixel, here 3110400, plus one Image record whose size varies by
  // instance.
  const uint32_t rank_1080 = 1920u * 1080 * 3 / 2 + uint32_t(sizeof(Image));
  EXPECT_EQ(ImageProc_filterRank_getBufferSize(1920, 1080, IMAGE_FORMAT_YUV420_SEMIPLANAR),
            int32_t(rank_1080));
  // Outside a template both branches of if constexpr must still compile in every instance.
  if constexpr (kImageProcProfile.buffer_size_has_row_term) {
    struct Case {
      int32_t w, h, f;
      uint32_t bytes;
    } cases[] = {
        {1920, 1080, IMAGE_FORMAT_YUV420_SEMIPLANAR, 10949056u},
        {1920, 1080, IMAGE_FORMAT_UINT8, 10949056u},
        {4000, 3000, IMAGE_FORMAT_UINT8, 52176256u},
        {2880, 2160, IMAGE_FORMAT_UINT8, 27581056u},  // the 1440 x 1080 term still
    };
    for (const Case& c : cases)
      EXPECT_EQ(ImageProc_getBufferSize(c.w, c.h, c.f), c.bytes) << c.w << "x" << c.h;
  } else {
    // Without the row term: the rank filters' copy, the half-size term and the fixed part.
    EXPECT_EQ(ImageProc_getBufferSize(1920, 1080, IMAGE_FORMAT_YUV420_SEMIPLANAR),
              rank_1080 + 1555200u + 1056256u);
    // The middle term is the larger of 1440 x 1080 and the half-size image: 1555200 above, where
    // half size is just 960 x 540, and 2000 x 1500 = 3000000 here.
    EXPECT_EQ(ImageProc_getBufferSize(4000, 3000, IMAGE_FORMAT_UINT8),
              4000u * 3000 + uint32_t(sizeof(Image)) + 3000000u + 1056256u);
  }
#if VNR_POINTER_IS_32BIT
  EXPECT_EQ(rank_1080, VNR_IMAGE_HAS_PITCHES ? 3110444u : 3110432u);  // a 44- or 32-byte Image record
#endif
}

TEST(ImageProcBufferSize, NegativeOrHugeSizesGiveAllOnes) {
  EXPECT_EQ(ImageProc_getBufferSize(-1, 1080, IMAGE_FORMAT_UINT8), 0xFFFFFFFFu);
  EXPECT_EQ(ImageProc_getBufferSize(1920, -2, IMAGE_FORMAT_UINT8), 0xFFFFFFFFu);
  // 70000 * 70000 = 4900000000 is past 32 bits even before the 4 bytes of a float, and a wrapped
  // size would look plausible. Callers must test for all ones, or -1 from the signed rank query,
  // before allocating.
  EXPECT_EQ(ImageProc_getBufferSize(70000, 70000, IMAGE_FORMAT_FLOAT), 0xFFFFFFFFu);
  EXPECT_EQ(ImageProc_filterRank_getBufferSize(70000, 70000, IMAGE_FORMAT_FLOAT), -1);
  // A format without a size rule counts only the record.
  EXPECT_EQ(ImageProc_filterRank_getBufferSize(10, 10, 255), int32_t(sizeof(Image)));
}

TEST(ImageProcSizes, FitAndCover) {
  struct Case {
    int32_t w, h, bw, bh, fit_w, fit_h, max_w, max_h;
  } cases[] = {
      {1920, 1080, 640, 640, 640, 360, 1137, 640},
      {4000, 3000, 1920, 1080, 1440, 1080, 1920, 1440},
      {1000, 1000, 300, 200, 200, 200, 300, 300},
      {640, 480, 320, 240, 320, 240, 320, 240},  // equal aspect: the box itself
  };
  // Sides round down: covering 640 x 640 from 1920 x 1080 takes 1920 * 640 / 1080 = 1137.8 columns
  // and gives 1137.
  for (const Case& c : cases) {
    int32_t w = -1, h = -1;
    EXPECT_EQ(ImageProc_getSizeFit(&w, &h, c.w, c.h, c.bw, c.bh), VNR_OK);
    EXPECT_EQ(w, c.fit_w);
    EXPECT_EQ(h, c.fit_h);
    EXPECT_EQ(ImageProc_getSizeMax(&w, &h, c.w, c.h, c.bw, c.bh), VNR_OK);
    EXPECT_EQ(w, c.max_w);
    EXPECT_EQ(h, c.max_h);
  }
}

TEST(ImageProcSizes, ZeroSizesAndOversizedResultsLeaveTheOutputs) {
  const int32_t zero[][4] = {{0, 10, 10, 10}, {10, 0, 10, 10}, {10, 10, 0, 10}, {10, 10, 10, 0}};
  for (const auto& z : zero) {
    int32_t w = 7, h = 9;
    EXPECT_EQ(ImageProc_getSizeFit(&w, &h, z[0], z[1], z[2], z[3]), VNR_ERROR_GENERIC);
    EXPECT_EQ(ImageProc_getSizeMax(&w, &h, z[0], z[1], z[2], z[3]), VNR_ERROR_GENERIC);
    EXPECT_EQ(w, 7);
    EXPECT_EQ(h, 9);
  }
  int32_t w = 7, h = 9;
  // Products in 64 bits: the cover of a very wide source is past 32 bits.
  EXPECT_EQ(ImageProc_getSizeMax(&w, &h, INT32_MAX, 1, 1000, 1000), VNR_ERROR_GENERIC);
  EXPECT_EQ(w, 7);
  // The fit succeeds, but 1000 / 2147483647 rounds down to no rows: VNR_OK doesn't promise a
  // height above 0.
  EXPECT_EQ(ImageProc_getSizeFit(&w, &h, INT32_MAX, 1, 1000, 1000), VNR_OK);
  EXPECT_EQ(w, 1000);
  EXPECT_EQ(h, 0);
}

// Lets one table serve both signatures. In the form with sides, factors of two move from area to
// tw and the product stays the same: 307200 becomes 4096 x 75.
ErrorCode size_area(int32_t* w, int32_t* h, int32_t sw, int32_t sh, int64_t area) {
#if VNR_IMAGEPROC_SIZE_AREA_BY_SIDES
  // The target as a width and a height whose product is the area.
  int32_t tw = 1;
  while (area % 2 == 0 && tw < 65536) area /= 2, tw *= 2;
  return ImageProc_getSizeArea(w, h, sw, sh, tw, int32_t(area));
#else
  return ImageProc_getSizeArea(w, h, sw, sh, int32_t(area));
#endif
}

TEST(ImageProcSizes, AreaBisection) {
  struct Case {
    int32_t w, h;
    int64_t area;
    int32_t ow, oh;
  } cases[] = {
      {4000, 3000, 3000000, 2000, 1500},  // exact hit
      {1920, 1080, 307200, 739, 416},    {4000, 3000, 2000000, 1633, 1225},  {1920, 1080, 1000000, 1334, 750},
      {640, 480, 307200, 640, 480},      {100, 100, 1000000000, 3200, 3200},  // scale 32 at most
  };
  // The result can exceed the target, as 739 x 416 = 307424 does for 307200, so the area is no
  // upper bound for a buffer.
  for (const Case& c : cases) {
    int32_t w = -1, h = -1;
    EXPECT_EQ(size_area(&w, &h, c.w, c.h, c.area), VNR_OK);
    EXPECT_EQ(w, c.ow) << c.w << "x" << c.h << " " << c.area;
    EXPECT_EQ(h, c.oh);
  }
  int32_t w = 7, h = 9;
  EXPECT_EQ(size_area(&w, &h, 0, 10, 100), VNR_ERROR_GENERIC);
  EXPECT_EQ(size_area(&w, &h, 10, 0, 100), VNR_ERROR_GENERIC);
#if VNR_IMAGEPROC_SIZE_AREA_BY_SIDES
  EXPECT_EQ(ImageProc_getSizeArea(&w, &h, 10, 10, 0, 10), VNR_ERROR_GENERIC);
  EXPECT_EQ(ImageProc_getSizeArea(&w, &h, 10, 10, 10, 0), VNR_ERROR_GENERIC);
#else
  EXPECT_EQ(ImageProc_getSizeArea(&w, &h, 10, 10, 0), VNR_ERROR_GENERIC);
#endif
  EXPECT_EQ(w, 7);
  EXPECT_EQ(h, 9);
  ImageProc_debugDumpImage(nullptr, nullptr, "invalid.jpg");
}

// Strips as [first, end) pairs.
using Strips = std::vector<std::pair<int32_t, int32_t>>;

// s must be above 0 or the loop never advances. The last strip takes what is left, and h = 0 gives
// no strips.
Strips rows_of(int32_t h, int32_t s) {
  Strips out;
  for (int32_t y = 0; y < h; y += s) out.emplace_back(y, h - y > s ? y + s : h);
  return out;
}

TEST(ImageProcStrips, DivisionRules) {
  // Fixed strips.
  EXPECT_EQ(rows_of(17, fixed_strip_rows(17)), (Strips{{0, 4}, {4, 8}, {8, 12}, {12, 16}, {16, 17}}));
  for (int32_t h = 1; h <= 32; ++h) EXPECT_EQ(fixed_strip_rows(h), 4) << h;
  // The figures fit an eighth of the height rounded up to a multiple of 4: 100 / 8 = 12.5 gives
  // 16, 1080 / 8 = 135 gives 136.
  EXPECT_EQ(fixed_strip_rows(100), 16);
  EXPECT_EQ(rows_of(100, 16).size(), 7u);
  EXPECT_EQ(fixed_strip_rows(1080), 136);
  EXPECT_EQ(fixed_strip_rows(720), 92);
  EXPECT_TRUE(rows_of(0, fixed_strip_rows(0)).empty());
  // Even strips of the colour conversions, at least 2 rows.
  EXPECT_EQ(even_strip_rows(1080), 134);
  // Eight strips of 134 cover 1072 rows, so a ninth takes the last 8. Even starts keep two rows
  // that share a 4:2:0 chroma row in one strip.
  EXPECT_EQ(rows_of(1080, 134).size(), 9u);
  EXPECT_EQ(rows_of(1080, 134).back(), (std::pair<int32_t, int32_t>{1072, 1080}));
  EXPECT_EQ(even_strip_rows(720), 90);
  EXPECT_EQ(even_strip_rows(16), 2);
  for (int32_t h = 1; h <= 8; ++h) EXPECT_EQ(even_strip_rows(h), 2) << h;
  // Worker strips.
  struct W {
    int32_t n, h;
    Strips strips;
  } worker[] = {
      {3, 10, {{0, 4}, {4, 7}, {7, 10}}},
      {4, 2, {{0, 1}, {1, 1}, {1, 2}, {2, 2}}},
      {6, 5, {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 5}}},
      {6, 1080, {{0, 180}, {180, 360}, {360, 540}, {540, 720}, {720, 900}, {900, 1080}}},
  };
  for (const W& c : worker) {
    Strips got;
    // Strip k ends where strip k + 1 starts, so there are no gaps or overlaps. The starts match k
    // * h / n rounded up: 0, 4, 7, 10 for 10 rows and 3 workers. With more workers than rows some
    // strips are empty, which a worker must accept.
    for (int32_t k = 0; k < c.n; ++k)
      got.emplace_back(worker_strip_start(k, c.h, c.n), worker_strip_start(k + 1, c.h, c.n));
    EXPECT_EQ(got, c.strips) << c.n << " " << c.h;
  }
  // Per-worker strips (inclusive rows).
  struct P {
    int32_t n, h;
    Strips strips;
  } per[] = {{3, 1080, {{0, 359}, {360, 719}, {720, 1079}}}, {3, 1081, {{0, 359}, {360, 719}, {720, 1080}}}};
  for (const P& c : per) {
    Strips got;
    // b is the last row itself, so a loop must include it. Of 1081 rows the spare one goes to the
    // last strip, 720 to 1080.
    for (int32_t k = 0; k < c.n; ++k) {
      int32_t a, b;
      per_worker_strip(k, c.h, c.n, &a, &b);
      got.emplace_back(a, b);
    }
    EXPECT_EQ(got, c.strips);
  }
}

TEST(ImageProcStrips, WorkerCountFollowsTheInstance) {
  iptest::Env env;
  {
    iptest::Proc none(&env);
    EXPECT_EQ(imageproc_workers(&none.proc), 1);
  }
  iptest::Proc three(&env, 3);
  // The profile decides whether the executor's own count or the 3 started threads is expected; the
  // started count is 3 either way.
  const int32_t expected =
      kImageProcProfile.workers_count_caller ? ParallelExecutor_getNumberOfWorkers(&three.ex) : 3;
  EXPECT_EQ(imageproc_workers(&three.proc), expected);
  EXPECT_EQ(imageproc_started_threads(&three.proc), 3);
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE
