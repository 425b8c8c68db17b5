// The renderer's weight tables, append, blend-append and output.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "engines/superres/super_resolution_renderer.h"

using namespace vnr::VNR_INSTANCE;

namespace {

// im refers to the storage of y and uv, which is why the tests can read results straight from the
// vectors; resizing either vector, or copying the object, would leave an im that no longer matches
// its own planes. Chroma is one interleaved plane of half the luma size. The check in the
// constructor is an EXPECT because GoogleTest's ASSERT macros cannot be used in constructors.
struct Yuv {
  Yuv(int32_t w, int32_t h) : w(w), h(h), y(size_t(w) * h), uv(size_t(w) * h / 2) {
    construct_Image(&im, nullptr);
    uint8_t* planes[2] = {y.data(), uv.data()};
    EXPECT_EQ(Image_init(&im, w, h, planes, IMAGE_FORMAT_YUV420_SEMIPLANAR), VNR_OK);
  }
  // Both limits are inclusive and bound the luma only; the chroma takes the full byte range.
  void random(uint32_t seed, int lo = 0, int hi = 255) {
    std::mt19937 rng(seed);
    for (auto& v : y) v = uint8_t(lo + int(rng() % uint32_t(hi - lo + 1)));
    for (auto& v : uv) v = uint8_t(rng());
  }
  int32_t w, h;
  std::vector<uint8_t> y, uv;
  Image im;
};

// An accumulator stores each luma sum in two bytes, so it is built as a byte image of twice the
// picture height. With w = 22, the sum at (3, 1) lies at bytes 2 * 22 + 6 = 50 and 51. The
// inherited h is therefore the doubled height, and loops over sums must use the picture height.
struct Acc : Yuv {
  Acc(int32_t w, int32_t h) : Yuv(w, 2 * h), oh(h) {}
  // memcpy reads the 16-bit value without aliasing or alignment trouble on the byte vector.
  uint16_t sum(int32_t x, int32_t yy) const {
    uint16_t v;
    std::memcpy(&v, &y[size_t(2 * yy) * w + 2 * size_t(x)], 2);
    return v;
  }
  void set(int32_t x, int32_t yy, uint16_t v) { std::memcpy(&y[size_t(2 * yy) * w + 2 * size_t(x)], &v, 2); }
  int32_t oh;
};

// With workers 0 the renderer gets no executor and ex is not even constructed; has_ex records this
// so that the destructor leaves it alone.
struct Renderer {
  explicit Renderer(int workers) {
    construct_SuperResolutionRenderer(&r, nullptr);
    EXPECT_EQ(SuperResolutionRenderer_init(&r), VNR_OK);
    if (workers > 0) {
      construct_ParallelExecutor(&ex, nullptr);
      // The worker count has to be set between construction and init.
      ex.settings.requestedWorkers = workers;
      EXPECT_EQ(ParallelExecutor_init(&ex, 16, 16), VNR_OK);
      r.executor = &ex;
      has_ex = true;
    }
  }
  // The renderer holds a pointer to ex, so it is destroyed first.
  ~Renderer() {
    destruct_SuperResolutionRenderer(&r);
    if (has_ex) destruct_ParallelExecutor(&ex);
  }
  SuperResolutionRenderer r;
  ParallelExecutor ex;
  bool has_ex = false;
};

int clampi(int v, int lo, int hi) {
  return v < lo ? lo : v > hi ? hi : v;
}

}  // namespace

TEST(RendererTable, RowsOfTheThreeTables) {
  Renderer x(0);
  struct Row {
    int phase;
    int16_t w[4];
  };
  auto check = [&](const char* what, std::initializer_list<Row> rows) {
    for (const Row& row : rows) {
      const int16_t* w = SuperResolutionRenderer_weights(&x.r, row.phase);
      for (int k = 0; k < 4; ++k) EXPECT_EQ(w[k], row.w[k]) << what << " phase " << row.phase << " tap " << k;
    }
    // The four weights must add up to exactly 16384 at every phase, so that a flat area keeps its
    // level. The ASSERT leaves only this lambda; the test goes on with the next table.
    for (int p = 0; p < 4096; ++p) {
      const int16_t* w = SuperResolutionRenderer_weights(&x.r, p);
      ASSERT_EQ(w[0] + w[1] + w[2] + w[3], 16384) << what << " phase " << p;
    }
  };
  check("init", {{0, {0, 16384, 0, 0}},
                 {1024, {-1728, 14400, 4288, -576}},
                 {2048, {-1536, 9728, 9728, -1536}},
                 {3072, {-576, 4288, 14400, -1728}}});
  // With B = 0 the outer tap is -C * t * (1 - t)^2. At phase 1024, t = 0.25 gives 0.140625 * 16384
  // = 2304, hence -2304 for C = 1, while the -1728 of the initial table corresponds to C = 0.75.
  SuperResolutionRenderer_setBicubicParam(&x.r, 0.0f, 1.0f);
  check("C 1", {{0, {0, 16384, 0, 0}},
                {1024, {-2304, 14592, 4864, -768}},
                {2048, {-2048, 10240, 10240, -2048}},
                {3072, {-768, 4864, 14592, -2304}}});
  SuperResolutionRenderer_setLanczosParam(&x.r);
  check("Lanczos", {{0, {0, 16384, 0, 0}},
                    {1024, {-1374, 14231, 3817, -290}},
                    {2048, {-1024, 9216, 9216, -1024}},
                    {3072, {-290, 3817, 14231, -1374}}});
  EXPECT_EQ(x.r.lumaType, 1);
  EXPECT_EQ(x.r.chromaType, 1);
}

TEST(Renderer, AppendSumsLumaAndAveragesChroma) {
  for (int workers : {0, 3}) {
    Renderer x(workers);
    // Width 22 makes two groups of eight and a tail of six, so both loop forms are exercised.
    const int w = 21 + 1, h = 14;
    Acc a(w, h);
    Yuv f1(w, h), f2(w, h);
    f1.random(1);
    f2.random(2);
    // The accumulator starts zeroed, so its sums are now the frame itself. Weight 256 takes the
    // chroma wholly from the frame.
    ASSERT_EQ(SuperResolutionRenderer_append(&x.r, &a.im, &f1.im, 256), VNR_OK);
    for (int y = 0; y < h; ++y)
      for (int xx = 0; xx < w; ++xx) ASSERT_EQ(a.sum(xx, y), f1.y[size_t(y) * w + xx]);
    for (int y2 = 0; y2 < h / 2; ++y2)
      for (int b = 0; b < w; ++b) ASSERT_EQ(a.uv[size_t(y2) * w + b], f1.uv[size_t(y2) * w + b]);
    ASSERT_EQ(SuperResolutionRenderer_append(&x.r, &a.im, &f2.im, 128), VNR_OK);
    for (int y = 0; y < h; ++y)
      for (int xx = 0; xx < w; ++xx)
        ASSERT_EQ(a.sum(xx, y), f1.y[size_t(y) * w + xx] + f2.y[size_t(y) * w + xx]);
    for (int y2 = 0; y2 < h / 2; ++y2)
      for (int b = 0; b < w; ++b) {
        const size_t i = size_t(y2) * w + b;
        // Chroma is a rounded weighted mean, not a sum: 100 and 51 at weight 128 give (12800 +
        // 6528 + 128) >> 8 = 76.
        ASSERT_EQ(a.uv[i], (f1.uv[i] * 128 + f2.uv[i] * 128 + 128) >> 8);
      }
  }
}

TEST(Renderer, BlendAppendMixesTheReferenceByTheMask) {
  Renderer x(2);
  const int w = 18, h = 10;
  Yuv ref(w, h), fr(w, h);
  ref.random(3);
  fr.random(4);
  std::vector<uint8_t> mdata(size_t(w) * h);
  Image mask;
  construct_Image(&mask, nullptr);
  Image_init(&mask, w, h, mdata.data(), IMAGE_FORMAT_UINT8);
  // Mask 0 must behave exactly like a plain append of the frame, and 128 is already full weight
  // for the reference, which then replaces the frame in luma and chroma alike.
  for (int m : {0, 128}) {
    std::fill(mdata.begin(), mdata.end(), uint8_t(m));
    Acc a(w, h), b(w, h);
    SuperResolutionRenderer_append(&x.r, &a.im, &fr.im, 256);
    SuperResolutionRenderer_append(&x.r, &b.im, &fr.im, 256);
    ASSERT_EQ(SuperResolutionRenderer_blendappend(&x.r, &a.im, &ref.im, &fr.im, &mask, 128), VNR_OK);
    if (m == 0) {
      SuperResolutionRenderer_append(&x.r, &b.im, &fr.im, 128);
      EXPECT_EQ(a.y, b.y);
      EXPECT_EQ(a.uv, b.uv);
    } else {
      for (int y = 0; y < h; ++y)
        for (int xx = 0; xx < w; ++xx)
          ASSERT_EQ(a.sum(xx, y), fr.y[size_t(y) * w + xx] + ref.y[size_t(y) * w + xx]);
      for (int y2 = 0; y2 < h / 2; ++y2)
        for (int c = 0; c < w; ++c) {
          const size_t i = size_t(y2) * w + c;
          ASSERT_EQ(a.uv[i], (fr.uv[i] * 128 + ref.uv[i] * 128 + 128) >> 8);
        }
    }
  }
}

TEST(Renderer, OutputNormalisesTheSums) {
  for (int workers : {0, 4}) {
    Renderer x(workers);
    const int w = 22, h = 12;
    Acc a(w, h);
    Yuv out(w, h);
    // The marker value shows that a refused output, here for a frame count of 0, leaves the luma
    // untouched.
    std::memset(out.y.data(), 7, out.y.size());
    x.r.frameCount = 0;
    EXPECT_EQ(SuperResolutionRenderer_output(&x.r, &out.im, &a.im, 0), VNR_ERROR_GENERIC);
    for (uint8_t v : out.y) ASSERT_EQ(v, 7);
    // One frame (m = 32767): the frame itself in the groups of eight; the truncated tail of a row, past the
    // last group, comes one level lower for every non-zero sample.
    Yuv f(w, h);
    f.random(5);
    SuperResolutionRenderer_append(&x.r, &a.im, &f.im, 256);
    x.r.frameCount = 1;
    ASSERT_EQ(SuperResolutionRenderer_output(&x.r, &out.im, &a.im, 0), VNR_OK);
    for (int y = 0; y < h; ++y)
      for (int xx = 0; xx < w; ++xx) {
        const int v = f.y[size_t(y) * w + xx];
        // Without rounding, 200 * 32767 >> 15 is 199; adding 16384 before the shift gives 200. The
        // first 16 of the 22 columns are the two rounded groups.
        ASSERT_EQ(out.y[size_t(y) * w + xx], xx < 16 || v == 0 ? v : v - 1) << xx;
      }
    for (int y2 = 0; y2 < h / 2; ++y2)
      for (int b = 0; b < w; ++b) ASSERT_EQ(out.uv[size_t(y2) * w + b], a.uv[size_t(y2) * w + b]);
    // Three frames: rounded in the groups of eight, truncated in the row's tail.
    std::mt19937 rng(6);
    for (int y = 0; y < h; ++y)
      for (int xx = 0; xx < w; ++xx) a.set(xx, y, uint16_t(rng() % 766));
    x.r.frameCount = 3;
    // Passing 4096 here still has to give plain normalised values, whereas
    // SuperResolutionRenderer_output sharpens with the same argument.
    ASSERT_EQ(SuperResolutionRenderer_outputTBL(&x.r, &out.im, &a.im, 4096), VNR_OK);
    for (int y = 0; y < h; ++y)
      for (int xx = 0; xx < w; ++xx) {
        // The multiplier is 32768 / 3 truncated to 10922. The largest sum, 765, gives 8355330,
        // which rounds to 255 in a group but truncates to 254 in the tail.
        const int v = a.sum(xx, y) * 10922;
        ASSERT_EQ(out.y[size_t(y) * w + xx], xx < 16 ? clampi((v + 16384) >> 15, 0, 255) : uint8_t(v >> 15));
      }
  }
}

TEST(Renderer, SharpeningLeavesTheBorderColumnsPlain) {
  Renderer x(0);
  for (int w : {12, 30}) {
    const int h = 10;
    Acc a(w, h);
    std::mt19937 rng(7);
    for (int y = 0; y < h; ++y)
      for (int xx = 0; xx < w; ++xx) a.set(xx, y, uint16_t(rng() % 511));
    Yuv out(w, h);
    x.r.frameCount = 2;
    ASSERT_EQ(SuperResolutionRenderer_output(&x.r, &out.im, &a.im, 4096), VNR_OK);
    // Sharpening runs in whole groups of eight from column 2. Width 30 gives 2 + 8 * 3 = 26, so
    // columns 2 to 25 are sharpened; width 12 gives 2, so none are. Width 13 is the first with a
    // group.
    const int end = 2 + 8 * ((w - 5) / 8);
    int changed = 0;
    for (int y = 0; y < h; ++y)
      for (int xx = 0; xx < w; ++xx) {
        // For two frames the multiplier is 16384, so the plain value is half the sum, truncated:
        // 301 gives 150. Plain columns are truncated here even where a full group of eight would
        // fit.
        const uint8_t plain = uint8_t((a.sum(xx, y) * 16384) >> 15);
        if (xx < 2 || xx >= end) {
          ASSERT_EQ(out.y[size_t(y) * w + xx], plain) << w << " " << xx;
        } else {
          changed += out.y[size_t(y) * w + xx] != plain;
        }
      }
    if (w < 13) {
      EXPECT_EQ(changed, 0);
    } else {
      EXPECT_GT(changed, 0);
    }
  }
}

TEST(Renderer, UniformSumsStayUniformThroughSharpening) {
  Renderer x(3);
  const int w = 40, h = 16;
  Acc a(w, h);
  for (int y = 0; y < h; ++y)
    for (int xx = 0; xx < w; ++xx) a.set(xx, y, 3 * 120);
  Yuv out(w, h);
  x.r.frameCount = 3;
  ASSERT_EQ(SuperResolutionRenderer_output(&x.r, &out.im, &a.im, 4096), VNR_OK);
  // 360 * 10922 >> 15 is 119 when truncated and 120 when rounded, hence the tolerance of 1.
  for (uint8_t v : out.y) ASSERT_NEAR(v, 120, 1);
}

TEST(Renderer, OutputVectorGroupsEqualTheScalarForm) {
  Renderer x(0);
  std::mt19937 rng(41);
  // Widths leaving every tail 0..7 after the groups of both kernels, below and above the sharpening limit.
  std::vector<int> widths;
  for (int w = 1; w <= 40; ++w) widths.push_back(w);
  widths.push_back(77);
  const int32_t sharpness[] = {0, 4096, -4096, 40000, -40000, 32767, -32768, 1};
  // Bands of every kind: the whole image, bands meeting in the middle, one-row bands at both ends, and
  // images lower than the blur, whose rows above and below repeat the edge rows.
  struct Case {
    int h;
    std::vector<int> cuts;
  };
  const Case cases[] = {
      {10, {0, 4, 10}}, {10, {0, 10}}, {10, {0, 1, 2, 8, 9, 10}}, {2, {0, 1, 2}}, {4, {0, 3, 4}}};
  int n = 0;
  for (int w : widths) {
    for (int count : {1, 3, 7, 8, 15, 16, 31, 32, 200}) {
      // Nine counts per width step through the five cases in turn, so every width meets every set
      // of bands.
      const Case& c = cases[n++ % 5];
      const int h = c.h;
      Acc a(w + (w & 1), h);  // rows of 16-bit sums of an even width at least w
      // Plain sums of count frames, and (every other case) arbitrary 16-bit words, negative ones and
      // saturating shifts included.
      const bool wild = (w + count) % 2 == 0;
      for (int y = 0; y < h; ++y)
        for (int xx = 0; xx < w; ++xx)
          a.set(xx, y,
                uint16_t(wild ? rng() : rng() % uint32_t(255 * count < 65535 ? 255 * count + 1 : 65536)));
      for (int32_t g : sharpness) {
        SCOPED_TRACE(testing::Message()
                     << "width " << w << " height " << h << " count " << count << " sharpness " << g);
        // Outputs of width w in rows of an even pitch.
        Yuv o1(w + (w & 1), h), o2(w + (w & 1), h);
        o1.im.width = o2.im.width = w;
        // Both outputs start from the same noise, so bytes that neither form writes compare equal,
        // and a stray write by one form, even in the padding column, shows up.
        o1.random(1);
        // The sizes are equal, so the assignment reuses o2's storage and o2.im still refers to it.
        o2.y = o1.y;
        o2.uv = o1.uv;
        for (size_t i = 0; i + 1 < c.cuts.size(); ++i) {
          // The vector band's work area: 11 W 16-bit values, as output gives each band, filled with
          // values the kernel must not read before it writes them.
          std::vector<int16_t> work(size_t(11) * w);
          for (auto& v : work) v = int16_t(uint16_t(rng()));
          SuperResolutionRendererBand b1{&x.r, &a.im, nullptr,   &o1.im,        nullptr,
                                         g,    count, c.cuts[i], c.cuts[i + 1], work.data()};
          // The second band differs only in its output and in having no work area, which the
          // scalar form does without.
          SuperResolutionRendererBand b2{&x.r, &a.im, nullptr,   &o2.im,        nullptr,
                                         g,    count, c.cuts[i], c.cuts[i + 1], nullptr};
          ASSERT_EQ(detail::output_rows(&b1, g != 0, true), VNR_OK);
          ASSERT_EQ(detail::output_rows(&b2, g != 0, false), VNR_OK);
        }
        ASSERT_TRUE(o1.y == o2.y);
        ASSERT_TRUE(o1.uv == o2.uv);
      }
    }
  }
}
