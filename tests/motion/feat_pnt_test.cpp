#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "motion/feat_pnt.h"
#include "runtime/numconv.h"
#include "tests/motion/detect_test_support.h"

namespace vnr::VNR_INSTANCE {
namespace {

class FeatPntTest : public DetectEnvTest {
 protected:
  // An owned INT32 feature image with the given elements (row-major), everything else 0.
  Image feat_image(int32_t w, int32_t h, const std::vector<int32_t>& values) {
    Image im = make();
    EXPECT_EQ(Image_init(&im, w, h, nullptr, IMAGE_FORMAT_INT32), VNR_OK);
    for (int32_t y = 0; y < h; ++y) {
      auto* row = reinterpret_cast<int32_t*>(im.dat0 + int64_t(y) * image_pitch(&im, 0));
      for (int32_t x = 0; x < w; ++x) row[x] = values[size_t(y) * w + x];
    }
    return im;
  }
  static int32_t element(const Image& im, int32_t i, int32_t j) {
    return reinterpret_cast<const int32_t*>(im.dat0 + int64_t(j) * image_pitch(&im, 0))[i];
  }
};

// The response by its definition, in exact 64-bit arithmetic, saturated to 32 bits.
int32_t response_oracle(const std::vector<uint8_t>& p, int32_t w, int32_t xs, int32_t ys) {
  auto P = [&](int32_t c, int32_t r) { return int64_t(p[size_t(r) * w + c]); };
  int64_t sxx = 0, syy = 0, sxy = 0;
  for (int32_t r = ys - 1; r <= ys + 2; ++r) {
    for (int32_t c = xs - 1; c <= xs + 2; ++c) {
      const int64_t gx = P(c + 1, r) - P(c - 1, r), gy = P(c, r + 1) - P(c, r - 1);
      sxx += gx * gx, syy += gy * gy, sxy += gx * gy;
    }
  }
  const int64_t a = sxx >> 2, b = syy >> 2, c = sxy >> 2;
  const int64_t rr = a * b - c * c - (((a + b) * (a + b)) >> 4);
  return rr <= 0 ? 0 : rr > INT32_MAX ? INT32_MAX : int32_t(rr);
}

TEST_F(FeatPntTest, CalcFeatImage_WorkedCornerAndEdge) {
  const int32_t w = 16, h = 16;
  std::vector<uint8_t> p(size_t(w) * h, 0);
  for (int32_t y = 5; y < h; ++y)
    for (int32_t x = 5; x < w; ++x) p[size_t(y) * w + x] = 40;
  Image src = make_uint8(w, h, p);
  Image feat = make();
  ASSERT_EQ(calcFeatImage(&feat, &src, 2, 4, 4), VNR_OK);
  EXPECT_EQ(feat.format, IMAGE_FORMAT_INT32);
  EXPECT_EQ(feat.width, 8);
  EXPECT_EQ(feat.height, 8);
  EXPECT_EQ(element(feat, 2, 2), 1760000);  // sample point (4, 4)
  EXPECT_EQ(element(feat, 2, 1), 0);        // (4, 2) on the horizontal edge: -40000 stored as 0
  // Strength of the corner at scale 1.0.
  EXPECT_EQ(isqrt(isqrt(1760000)), 36);
}

TEST_F(FeatPntTest, CalcFeatImage_MatchesExactResponseInsideMarginAndZeroOutside) {
  struct Case {
    int32_t w, h, step, size;
  };
  const Case cases[] = {{37, 29, 2, 4}, {40, 33, 3, 5}, {51, 47, 4, 7}, {64, 50, 2, 15}, {30, 30, 5, 15}};
  std::mt19937 rng(7);
  for (const Case& c : cases) {
    std::vector<uint8_t> p(size_t(c.w) * c.h);
    for (auto& v : p) v = uint8_t(rng());
    Image src = make_uint8(c.w, c.h, p);
    Image feat = make();
    ASSERT_EQ(calcFeatImage(&feat, &src, c.step, c.size, 4), VNR_OK);
    ASSERT_EQ(feat.width, (c.w - 1) / c.step + 1);
    ASSERT_EQ(feat.height, (c.h - 1) / c.step + 1);
    const int32_t b = c.size >> 1;
    for (int32_t j = 0; j < feat.height; ++j) {
      for (int32_t i = 0; i < feat.width; ++i) {
        const int32_t xs = i * c.step, ys = j * c.step;
        const bool inside = xs >= b && i < (c.w - b) / c.step && ys >= b && j < (c.h - b) / c.step;
        const int32_t want = inside ? response_oracle(p, c.w, xs, ys) : 0;
        ASSERT_EQ(element(feat, i, j), want)
            << c.w << "x" << c.h << " step " << c.step << " at " << i << "," << j;
      }
    }
    release(&feat);
    release(&src);
  }
}

TEST_F(FeatPntTest, CalcFeatImage_ClipsWindowsThatWouldLeaveTheImage) {
  // (size >> 1) + step < 4: the outermost points' gradient windows would read outside the source; they
  // are left at 0, the inner points computed as usual.
  const int32_t w = 12, h = 12;
  std::vector<uint8_t> p(size_t(w) * h);
  std::mt19937 rng(3);
  for (auto& v : p) v = uint8_t(rng());
  Image src = make_uint8(w, h, p);
  Image feat = make();
  ASSERT_EQ(calcFeatImage(&feat, &src, 1, 2, 4), VNR_OK);
  for (int32_t j = 0; j < h; ++j) {
    for (int32_t i = 0; i < w; ++i) {
      const bool window_inside = i >= 2 && i + 3 <= w - 1 && j >= 2 && j + 3 <= h - 1;
      ASSERT_EQ(element(feat, i, j), window_inside ? response_oracle(p, w, i, j) : 0) << i << "," << j;
    }
  }
}

TEST_F(FeatPntTest, CornerResponse_FormsProductsIn64BitsAndSaturates) {
  // A = B = 260100 (every gradient 255): 0.75 * A^2 is far beyond 32 bits.
  EXPECT_EQ(detail::corner_response(1040400, 1040400, 0), INT32_MAX);
  // Products beyond 32 bits whose difference fits: exact.
  const int64_t a = 260100, c = 223022;
  const int64_t want = a * a - c * c - ((2 * a) * (2 * a) >> 4);
  ASSERT_GT(want, 0);
  ASSERT_LT(want, INT32_MAX);
  EXPECT_EQ(detail::corner_response(1040400, 1040400, int32_t(4 * c)), int32_t(want));
  // A checkerboard of 2-pixel squares has gradients of 255 everywhere: its responses saturate.
  const int32_t w = 20;
  std::vector<uint8_t> p(size_t(w) * w);
  for (int32_t y = 0; y < w; ++y)
    for (int32_t x = 0; x < w; ++x) p[size_t(y) * w + x] = uint8_t(255 * (((x >> 1) ^ (y >> 1)) & 1));
  Image src = make_uint8(w, w, p);
  Image feat = make();
  ASSERT_EQ(calcFeatImage(&feat, &src, 2, 7, 4), VNR_OK);
  EXPECT_EQ(element(feat, 4, 4), response_oracle(p, w, 8, 8));
  EXPECT_EQ(element(feat, 4, 4), INT32_MAX);
}

TEST_F(FeatPntTest, CalcFeatImage_RefusesBadArguments) {
  Image src = make_uint8(30, 30, std::vector<uint8_t>(900, 1));
  Image feat = make();
  Image i32 = feat_image(4, 4, std::vector<int32_t>(16, 0));
  EXPECT_EQ(calcFeatImage(nullptr, &src, 2, 4, 4), VNR_ERROR_PARAM);
  EXPECT_EQ(calcFeatImage(&feat, nullptr, 2, 4, 4), VNR_ERROR_PARAM);
  EXPECT_EQ(calcFeatImage(&feat, &src, 2, 4, 3), VNR_ERROR_PARAM);
  EXPECT_EQ(calcFeatImage(&feat, &src, 0, 4, 4), VNR_ERROR_PARAM);
  EXPECT_EQ(calcFeatImage(&feat, &src, 2, 1, 4), VNR_ERROR_PARAM);
  EXPECT_EQ(calcFeatImage(&feat, &i32, 2, 4, 4), VNR_ERROR_PARAM);
  EXPECT_EQ(feat.format, IMAGE_FORMAT_NONE);  // nothing changed
}

TEST_F(FeatPntTest, ListBasics_ConstructAddCapacityAndDestruct) {
  FeatPntList list;
  EXPECT_EQ(construct_FeatPntList(nullptr, 2, &env_), VNR_ERROR_PARAM);
  EXPECT_EQ(construct_FeatPntList(&list, -1, &env_), VNR_ERROR_PARAM);
  ASSERT_EQ(construct_FeatPntList(&list, 0, &env_), VNR_OK);
  EXPECT_EQ(list.points, nullptr);
  FeatPnt r{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
  EXPECT_EQ(FeatPntList_add(&list, &r), VNR_ERROR_STATE);
  ASSERT_EQ(construct_FeatPntList(&list, 2, &env_), VNR_OK);
  EXPECT_EQ(FeatPntList_add(&list, &r), 1u);
  EXPECT_EQ(FeatPntList_add(&list, &r), 2u);
  EXPECT_EQ(FeatPntList_add(&list, &r), VNR_ERROR_STATE);
  EXPECT_EQ(list.count, 2);
  EXPECT_EQ(list.points[1].weight, 11);
  EXPECT_EQ(FeatPntList_add(nullptr, &r), VNR_ERROR_PARAM);
  EXPECT_EQ(FeatPntList_add(&list, nullptr), VNR_ERROR_PARAM);
  EXPECT_EQ(FeatPntList_init(&list), VNR_OK);
  EXPECT_EQ(list.count, 0);
  EXPECT_EQ(destruct_FeatPntList(&list), VNR_OK);
  EXPECT_EQ(list.points, nullptr);
  EXPECT_EQ(list.capacity, 2);
  EXPECT_EQ(FeatPntList_init(nullptr), VNR_ERROR_PARAM);
  EXPECT_EQ(destruct_FeatPntList(nullptr), VNR_ERROR_PARAM);
  EXPECT_TRUE(heap_clean());
}

TEST_F(FeatPntTest, AddFeatPnt_PeakTieRuleStrengthThresholdAndSaturation) {
  FeatPntList list;
  ASSERT_EQ(construct_FeatPntList(&list, 8, &env_), VNR_OK);
  // 4 x 4 feature image, step 2: two equal maxima, the later in scan order wins.
  std::vector<int32_t> v(16, 0);
  v[1 * 4 + 2] = 5000;
  v[2 * 4 + 1] = 5000;
  v[0] = 100;
  Image feat = feat_image(4, 4, v);
  const int32_t cell[4] = {0, 0, 8, 8};
  ASSERT_EQ(FeatPntList_addFeatPnt(&list, cell, &feat, 2, 1, 32768), 1u);
  const FeatPnt& p = list.points[0];
  EXPECT_EQ(p.x, 2);
  EXPECT_EQ(p.y, 4);
  EXPECT_EQ(p.strength, isqrt(isqrt(5000)));
  EXPECT_EQ(p.left, 0);
  EXPECT_EQ(p.right, 8);
  EXPECT_EQ(p.matchX, 0);
  EXPECT_EQ(p.weight, 0);

  struct Case {
    int32_t peak, reject, scale;
    ErrorCode status;
    int32_t strength;
  };
  const Case cases[] = {
      {1295, 1, 32768, VNR_ERROR_STATE, 0},  // strength 5 refused
      {1296, 1, 32768, 1, 6},                // strength 6 accepted
      {1295, 0, 32768, 1, 5},                // without rejection any peak above 0
      {1, 0, 32768, 1, 1},                   //
      {0, 0, 32768, VNR_ERROR_STATE, 0},     // a zero peak never
      {0, 1, 32768, VNR_ERROR_STATE, 0},     //
      {INT32_MAX, 0, 65536, 1, 255},         // 430 stored as 255
      {1296, 1, 16384, VNR_ERROR_STATE, 0},  // 6 at half scale is 3
  };
  for (const Case& c : cases) {
    FeatPntList_init(&list);
    Image f = feat_image(2, 2, {0, c.peak, 0, 0});
    const int32_t box[4] = {0, 0, 4, 4};
    EXPECT_EQ(FeatPntList_addFeatPnt(&list, box, &f, 2, c.reject, c.scale), c.status) << c.peak;
    if (c.status == 1) {
      EXPECT_EQ(list.points[0].strength, c.strength) << c.peak;
    }
    release(&f);
  }
  // Bad arguments, and a cell whose element range is empty.
  const int32_t empty[4] = {4, 0, 5, 8};
  EXPECT_EQ(FeatPntList_addFeatPnt(&list, empty, &feat, 2, 0, 32768), VNR_ERROR_PARAM);
  EXPECT_EQ(FeatPntList_addFeatPnt(&list, cell, &feat, 0, 0, 32768), VNR_ERROR_PARAM);
  EXPECT_EQ(FeatPntList_addFeatPnt(nullptr, cell, &feat, 2, 0, 32768), VNR_ERROR_PARAM);
  EXPECT_EQ(FeatPntList_addFeatPnt(&list, nullptr, &feat, 2, 0, 32768), VNR_ERROR_PARAM);
  Image u8 = make_uint8(4, 4, std::vector<uint8_t>(16, 9));
  EXPECT_EQ(FeatPntList_addFeatPnt(&list, cell, &u8, 2, 0, 32768), VNR_ERROR_PARAM);
  // A cell reaching beyond the feature image is clipped to it, never read outside.
  const int32_t wide[4] = {-8, -8, 100, 100};
  FeatPntList_init(&list);
  EXPECT_EQ(FeatPntList_addFeatPnt(&list, wide, &feat, 2, 0, 32768), 1u);
  EXPECT_EQ(list.points[0].x, 2);
  EXPECT_EQ(list.points[0].y, 4);
  // A full list.
  FeatPntList full;
  ASSERT_EQ(construct_FeatPntList(&full, 0, &env_), VNR_OK);
  EXPECT_EQ(FeatPntList_addFeatPnt(&full, cell, &feat, 2, 0, 32768), VNR_ERROR_STATE);
  destruct_FeatPntList(&list);
}

TEST_F(FeatPntTest, Strip_StableDescendingSortThenTruncate) {
  FeatPntList list;
  ASSERT_EQ(construct_FeatPntList(&list, 8, &env_), VNR_OK);
  const int32_t strengths[] = {5, 9, 5, 9, 7, 0, 255};
  for (int32_t i = 0; i < 7; ++i) {
    FeatPnt r{};
    r.x = i;
    r.strength = strengths[i];
    r.mean = 100 + i;
    FeatPntList_add(&list, &r);
  }
  ASSERT_EQ(FeatPntList_strip(&list, 10), VNR_OK);  // n at or above count: only sorted
  ASSERT_EQ(list.count, 7);
  const int32_t order[] = {6, 1, 3, 4, 0, 2, 5};
  for (int32_t i = 0; i < 7; ++i) {
    EXPECT_EQ(list.points[i].x, order[i]) << i;
    EXPECT_EQ(list.points[i].mean, 100 + order[i]) << i;  // detector fields move with the record
  }
  ASSERT_EQ(FeatPntList_strip(&list, 3), VNR_OK);
  EXPECT_EQ(list.count, 3);
  EXPECT_EQ(FeatPntList_strip(&list, 0), VNR_ERROR_PARAM);
  EXPECT_EQ(FeatPntList_strip(nullptr, 1), VNR_ERROR_PARAM);
  FeatPntList_init(&list);
  EXPECT_EQ(FeatPntList_strip(&list, 1), VNR_OK);
  // A strength outside 0..255 written by a caller sorts at the nearest end, never outside the table.
  FeatPnt big{}, neg{};
  big.strength = 1000;
  neg.strength = -5;
  big.x = 1, neg.x = 2;
  FeatPntList_add(&list, &neg);
  FeatPntList_add(&list, &big);
  ASSERT_EQ(FeatPntList_strip(&list, 2), VNR_OK);
  EXPECT_EQ(list.points[0].x, 1);
  EXPECT_EQ(list.points[1].x, 2);
  destruct_FeatPntList(&list);
  EXPECT_TRUE(heap_clean());
}

TEST_F(FeatPntTest, Div_RefusesSmallCellsRemovesRecordAndAddsQuadrants) {
  FeatPntList list;
  ASSERT_EQ(construct_FeatPntList(&list, 8, &env_), VNR_OK);
  // 8 x 8 feature image at step 2 (a 16 x 16 source): peaks in three quadrants of the cell (0,0)-(16,16).
  std::vector<int32_t> v(64, 0);
  v[1 * 8 + 1] = 4000;  // (2, 2), quadrant 0
  v[1 * 8 + 6] = 9000;  // (12, 2), quadrant 1
  v[6 * 8 + 6] = 2000;  // (12, 12), quadrant 3
  v[6 * 8 + 1] = 10;    // weak: strength 1, quadrant 2 refused
  Image feat = feat_image(8, 8, v);
  FeatPnt first{};
  first.left = 0, first.top = 0, first.right = 16, first.bottom = 16, first.x = 12, first.y = 2;
  first.strength = 9;
  FeatPnt other{};
  other.left = 100, other.right = 102, other.top = 0, other.bottom = 2, other.x = 100;
  FeatPntList_add(&list, &first);
  FeatPntList_add(&list, &other);

  // Too small to divide (width 2 < 2 * step): refused, unchanged.
  EXPECT_EQ(FeatPntList_div(&list, 1, &feat, 2, 32768), VNR_ERROR_STATE);
  EXPECT_EQ(list.count, 2);
  EXPECT_EQ(FeatPntList_div(&list, 2, &feat, 2, 32768), VNR_ERROR_PARAM);
  EXPECT_EQ(FeatPntList_div(&list, -1, &feat, 2, 32768), VNR_ERROR_PARAM);
  EXPECT_EQ(FeatPntList_div(&list, 0, &feat, 0, 32768), VNR_ERROR_PARAM);

  ASSERT_EQ(FeatPntList_div(&list, 0, &feat, 2, 32768), VNR_OK);
  // Quadrants 0, 1 and 3 appended, then the last (quadrant 3) moved over record 0.
  ASSERT_EQ(list.count, 4);
  EXPECT_EQ(list.points[0].x, 12);
  EXPECT_EQ(list.points[0].y, 12);
  EXPECT_EQ(list.points[0].left, 8);
  EXPECT_EQ(list.points[1].x, 100);
  EXPECT_EQ(list.points[2].x, 2);
  EXPECT_EQ(list.points[3].x, 12);
  EXPECT_EQ(list.points[3].y, 2);
  EXPECT_EQ(list.points[3].right, 16);
  EXPECT_EQ(list.points[3].bottom, 8);

  // A cell none of whose quadrants passes: the record is removed, its place taken by the last one.
  Image zero = feat_image(8, 8, std::vector<int32_t>(64, 0));
  const int32_t before = list.count;
  ASSERT_EQ(FeatPntList_div(&list, 0, &zero, 2, 32768), VNR_OK);
  EXPECT_EQ(list.count, before - 1);
  EXPECT_EQ(list.points[0].x, 12);
  EXPECT_EQ(list.points[0].y, 2);
  destruct_FeatPntList(&list);
}

TEST_F(FeatPntTest, CalcFeatPntList_EmptyCasesAndRefusals) {
  FeatPntList list;
  ASSERT_EQ(construct_FeatPntList(&list, 16, &env_), VNR_OK);
  const Texture t(11);
  Image narrow = make_uint8(23, 40, render_still(t, 23, 40));
  list.count = 3;
  EXPECT_EQ(calcFeatPntList(&list, &narrow, 8, 15, 1, 32768, 4), VNR_OK);
  EXPECT_EQ(list.count, 0);
  Image ok = make_uint8(40, 40, render_still(t, 40, 40));
  EXPECT_EQ(calcFeatPntList(&list, &ok, 0, 15, 1, 32768, 4), VNR_OK);
  EXPECT_EQ(list.count, 0);
  EXPECT_EQ(calcFeatPntList(nullptr, &ok, 8, 15, 1, 32768, 4), VNR_ERROR_PARAM);
  EXPECT_EQ(calcFeatPntList(&list, nullptr, 8, 15, 1, 32768, 4), VNR_ERROR_PARAM);
  EXPECT_EQ(calcFeatPntList(&list, &ok, 8, 15, 1, 32768, 3), VNR_ERROR_PARAM);  // calcFeatImage's refusal
  // A flat image: no cell has a response, with or without rejection.
  Image flat = make_uint8(40, 40, std::vector<uint8_t>(1600, 77));
  EXPECT_EQ(calcFeatPntList(&list, &flat, 8, 15, 1, 32768, 4), VNR_OK);
  EXPECT_EQ(list.count, 0);
  EXPECT_EQ(calcFeatPntList(&list, &flat, 8, 15, 0, 32768, 4), VNR_OK);
  EXPECT_EQ(list.count, 0);
  destruct_FeatPntList(&list);
  release(&narrow), release(&ok), release(&flat);
  EXPECT_TRUE(heap_clean());
}

TEST_F(FeatPntTest, CalcFeatPntList_GridCellsMarginOrderAndSmallCells) {
  const Texture t(5, 3.0);
  struct Case {
    int32_t w, h, n, size, cell, step;
  };
  // cell = isqrt(w * h / n) and its step, per the table (small areas: 4 x 4 cells at step 2).
  const Case cases[] = {
      {50, 30, 100, 15, 4, 2}, {60, 45, 30, 5, 9, 2}, {100, 70, 20, 7, 18, 4}, {90, 64, 8, 15, 26, 6}};
  for (const Case& c : cases) {
    FeatPntList list;
    ASSERT_EQ(construct_FeatPntList(&list, 2 * c.n, &env_), VNR_OK);
    Image src = make_uint8(c.w, c.h, render_still(t, c.w, c.h));
    ASSERT_EQ(calcFeatPntList(&list, &src, c.n, c.size, 0, 32768, 4), VNR_OK);
    ASSERT_GT(list.count, 0);
    ASSERT_LE(list.count, c.n);
    const int32_t b = c.size >> 1;
    for (int32_t i = 0; i < list.count; ++i) {
      const FeatPnt& p = list.points[i];
      // Cells start on the grid; the last cell of a row or column is cut at the image edge.
      EXPECT_EQ(p.left % c.cell, 0);
      EXPECT_EQ(p.top % c.cell, 0);
      EXPECT_EQ(p.right, std::min(p.left + c.cell, c.w));
      EXPECT_EQ(p.bottom, std::min(p.top + c.cell, c.h));
      EXPECT_EQ(p.x % c.step, 0);
      EXPECT_EQ(p.y % c.step, 0);
      EXPECT_GE(p.x, b);
      EXPECT_LT(p.x, c.w - b);
      EXPECT_GE(p.y, b);
      EXPECT_LT(p.y, c.h - b);
      // The peak lies on the sampling grid within the cell's element range.
      EXPECT_EQ(p.x / c.step >= p.left / c.step && p.x / c.step < p.right / c.step, true);
      if (i > 0) {
        EXPECT_GE(list.points[i - 1].strength, p.strength);
      }
    }
    destruct_FeatPntList(&list);
    release(&src);
  }
  EXPECT_TRUE(heap_clean());
}

TEST_F(FeatPntTest, CalcFeatPntList_RefillDividesStrongCellsWhenFewPass) {
  // Texture only in the top-left 32 x 32 of a 96 x 96 image: with 9 cells of 32 pixels only one passes,
  // and division of the strongest cells finds more points inside the textured area.
  const int32_t w = 96, h = 96;
  const Texture t(21, 2.5);
  std::vector<uint8_t> p(size_t(w) * h, 128);
  for (int32_t y = 0; y < 32; ++y)
    for (int32_t x = 0; x < 32; ++x) p[size_t(y) * w + x] = uint8_t(std::lround(t.at(x, y)));
  Image src = make_uint8(w, h, p);
  FeatPntList list;
  ASSERT_EQ(construct_FeatPntList(&list, 18, &env_), VNR_OK);
  ASSERT_EQ(calcFeatPntList(&list, &src, 9, 4, 1, 32768, 4), VNR_OK);
  EXPECT_GE(list.count, 2);
  EXPECT_LE(list.count, 9);
  int32_t divided = 0;
  for (int32_t i = 0; i < list.count; ++i) {
    EXPECT_LE(list.points[i].x, 40);
    EXPECT_LE(list.points[i].y, 40);
    EXPECT_GE(list.points[i].strength, 6);
    if (list.points[i].right - list.points[i].left == 16) ++divided;
  }
  EXPECT_GT(divided, 0);
  destruct_FeatPntList(&list);
  release(&src);
  EXPECT_TRUE(heap_clean());
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE
