// Adaptive sharpening: the 16-wide example, a lane model of the instance's forms, luma-only writes in all
// fourteen layouts, the Ycyc form, in-place and strip invariance, refusals before any write.
#include <gtest/gtest.h>

#include "imageproc/imageproc_adasharp.h"
#include "imageproc/imageproc_fixed.h"
#include "tests/imageproc/imageproc_test_support.h"

namespace vnr::VNR_INSTANCE {
namespace {

using iptest::Env;
using iptest::Proc;
using iptest::TImage;

// The scalar instance: model() leaves row_blocks and blend_end at 0 for it, so each column goes
// through the scalar formula, and the exact-value tests below are limited to it.
constexpr bool kScalar = kInstance == Instance::hsw;
// These instances cover a different number of columns with blocks in the interleaved layouts;
// model() picks its block formulas by this flag.
constexpr bool kListed =
    kInstance == Instance::sr || kInstance == Instance::szo || kInstance == Instance::istab3;

bool interleaved(int32_t f) {
  return f >= 15 && f <= 22;
}
// Byte offset of pixel x's luma within its row. Formats 17 and 18 store luma in pairs, so x = 3 is
// at 4 * 1 + 1 = 5; formats 21 and 22 put the pair in the upper half of the four bytes, so x = 3
// is at 7. The planar formats use x itself.
int64_t luma_at(int32_t f, int32_t x) {
  if (f <= 16) return 2 * x;
  if (f <= 18) return 4 * (x / 2) + x % 2;
  if (f <= 20) return 2 * x + 1;
  if (f <= 22) return 4 * (x / 2) + 2 + x % 2;
  return x;
}

// Formats the test image can lay out: two bytes a pixel for the interleaved ones, the chroma planes of
// the 4:2:0 formats, plane 0 alone for the others.
int32_t storage_format(int32_t f) {
  // A 16-bit sample gives a row of 2 * w bytes, which is the row size other_bytes() assumes for
  // the interleaved formats.
  if (interleaved(f)) return IMAGE_FORMAT_UINT16;
  if (f == 25 || f == 26 || f == 28) return f;
  return IMAGE_FORMAT_UINT8;
}

// An image of format f whose luma is `luma` (w x h) and whose other bytes are random.
struct LumaImage {
  LumaImage(int32_t w, int32_t h, int32_t f, const std::vector<uint8_t>& luma, uint32_t seed)
      : im(w, h, storage_format(f), 0) {
    // The buffer was laid out for the storage format; from here on the image claims format f. The
    // random fill has to come before the luma loop, or it would overwrite the luma just placed.
    im.im.format = f;
    im.fill_random(seed);
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) im.row(0, y)[luma_at(f, x)] = luma[size_t(y * w + x)];
  }
  std::vector<uint8_t> luma() {
    std::vector<uint8_t> out;
    for (int32_t y = 0; y < im.im.height; ++y)
      for (int32_t x = 0; x < im.im.width; ++x) out.push_back(im.row(0, y)[luma_at(im.im.format, x)]);
    return out;
  }
  // The bytes a filter must leave alone, found by walking the whole buffer and dropping the luma
  // positions. It relies on the zero padding passed to the TImage constructor, since rows are
  // taken to be rb bytes apart.
  std::vector<uint8_t> other_bytes() {
    std::vector<uint8_t> out = im.bytes();
    std::vector<uint8_t> rest;
    const int32_t f = im.im.format, w = im.im.width;
    const int64_t rb = interleaved(f) ? 2 * w : w;
    for (size_t i = 0; i < out.size(); ++i) {
      const int64_t row_i = int64_t(i) / rb, col = int64_t(i) % rb;
      // Rows past the image height belong to the chroma planes, so none of their bytes is luma.
      bool is_luma = row_i < im.im.height;
      if (is_luma) {
        is_luma = false;
        for (int32_t x = 0; x < w && !is_luma; ++x) is_luma = luma_at(f, x) == col;
      }
      if (!is_luma) rest.push_back(out[i]);
    }
    return rest;
  }
  TImage im;
};

// A vertical step from 0 to 255 at w / 2, the same in each row, so the vertical pass sees constant
// columns and the edge profile comes from the row pass.
std::vector<uint8_t> edge_rows(int32_t w, int32_t h) {
  std::vector<uint8_t> l;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) l.push_back(x < w / 2 ? 0 : 255);
  return l;
}

std::vector<uint8_t> random_luma(int32_t w, int32_t h, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> l(size_t(w * h));
  for (auto& v : l) v = uint8_t(rng());
  return l;
}

TEST(AdaSharp, Gain) {
  // The gain is in 1/256 steps and truncates toward zero: 3.4 * 256 = 870.4 gives 870, and -0.3 *
  // 256 = -76.8 gives -76. NaN becomes 0 and values outside 32 bits saturate.
  EXPECT_EQ(adasharp_gain(3.4), 870);
  EXPECT_EQ(adasharp_gain(1.5), 384);
  EXPECT_EQ(adasharp_gain(-0.3), -76);
  EXPECT_EQ(adasharp_gain(std::nan("")), 0);
  EXPECT_EQ(adasharp_gain(1e20), INT32_MAX);
  EXPECT_EQ(adasharp_gain(-1e20), INT32_MIN);
}

TEST(AdaSharp, SixteenWideExampleInTheScalarForm) {
  if (!kScalar) GTEST_SKIP() << "columns 5 .. 10 take the vector form here";
  // Indexed by strength s. The step lies between columns 7 and 8 and seven taps reach three
  // columns to a side, so columns 5 to 10 are the ones that can change. Strength 0 gives blur A, 1
  // gives blur B, and larger values extrapolate past B: column 7 goes 71, 55, 39, 23.
  const std::vector<std::vector<uint8_t>> want = {{0, 10, 71, 184, 245, 255},
                                                  {0, 2, 55, 200, 253, 255},
                                                  {0, 0, 39, 216, 255, 255},
                                                  {0, 0, 23, 232, 255, 255}};
  Env env;
  Proc p(&env, 2);
  for (int s = 0; s <= 3; ++s) {
    LumaImage im(16, 5, IMAGE_FORMAT_YUV420_SEMIPLANAR, edge_rows(16, 5), 1);
    const auto chroma = im.im.plane_bytes(1);
    ASSERT_EQ(ImageProc_filterAdaSharp7x7_uint8(&p.proc, &im.im.im, &im.im.im, 0.9, 0.7, s), VNR_OK);
    const auto l = im.luma();
    for (int32_t y = 0; y < 5; ++y)
      EXPECT_EQ(std::vector<uint8_t>(l.begin() + y * 16 + 5, l.begin() + y * 16 + 11), want[size_t(s)]) << s;
    EXPECT_EQ(im.im.plane_bytes(1), chroma);
  }
}

// ---- Lane model of the blend, over the instance's row filter (the fixed-kernel module's, checked
// against its own model there) and the columns each form covers.

int32_t qd(int32_t a, int32_t b) {  // truncating doubling high half, saturated
  // For 16-bit operands the upper clamp matters in one case, -32768 * -32768, where the shifted
  // product is 32768. With a = 3 and b = 16384 this form gives 1, while the rounding form below
  // gives 2.
  const int64_t v = (2 * int64_t(a) * b) >> 16;
  return int32_t(v > 32767 ? 32767 : v < -32768 ? -32768 : v);
}
int32_t qrd(int32_t a, int32_t b) {  // rounding doubling high half, saturated
  const int64_t v = (2 * int64_t(a) * b + 32768) >> 16;
  return int32_t(v > 32767 ? 32767 : v < -32768 ? -32768 : v);
}
// Keeps the low 16 bits as a signed value, the way a 16-bit lane wraps: 40000 becomes -25536.
int32_t w16(int64_t v) {
  return int16_t(uint16_t(uint64_t(v)));
}

// Recomputes the expected luma. The horizontal pass calls the instance's own row filter, while the
// vertical pass and the blend are modelled here: columns below blend_end use 16-bit lane
// arithmetic, the rest the wide scalar formula.
std::vector<uint8_t> model(const std::vector<uint8_t>& luma, int32_t w, int32_t h, int32_t f, double s1,
                           double s2, double strength) {
  std::vector<int16_t> ka(7), kb(7);
  int32_t n = 7;
  ImageProc_makeGaussianKernel(ka.data(), &n, s1);
  ImageProc_makeGaussianKernel(kb.data(), &n, s2);
  const bool planar = !interleaved(f);
  // Formats 17, 18, 21 and 22, whose luma comes in pairs, are left out and take the scalar path in
  // each instance.
  const bool vec_family = planar || f <= 16 || (f >= 19 && f <= 20);
  int32_t row_blocks = 0, blend_end = 0;
  if (!kScalar && vec_family) {
    if (planar) {
      blend_end = w / 8 * 8;
    } else if (kListed) {
      // The guard matters for narrow images: at w = 8, -5 / 8 truncates to 0 and the + 1 would
      // claim a block. At w = 24 this gives 2 row blocks and blend_end = 8 * (39 / 16) = 16, so
      // the last eight columns are scalar.
      row_blocks = w > 12 ? (w - 13) / 8 + 1 : 0;
      blend_end = 8 * ((w / 8 * 8 + 15) / 16);
    } else {
      // At w = 18 this gives one row block and blend_end = 16, leaving two scalar columns.
      row_blocks = w > 16 ? (w - 9) / 8 : 0;
      blend_end = w / 8 * 8;
    }
  }
  std::vector<std::vector<uint16_t>> ra(static_cast<size_t>(h),
                                        std::vector<uint16_t>(static_cast<size_t>(w)));
  auto rb = ra;
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* in = luma.data() + y * w;
    if (planar) {
      // The kernel pointer addresses the centre tap, index 3 of 7, so the taps run from -3 to 3
      // around it.
      ImageProc_gaussRow7_uint8(ra[y].data(), in, w, ka.data() + 3);
      ImageProc_gaussRow7_uint8(rb[y].data(), in, w, kb.data() + 3);
    } else {
      gauss_row7_blocks(ra[y].data(), in, w, ka.data() + 3, row_blocks);
      gauss_row7_blocks(rb[y].data(), in, w, kb.data() + 3, row_blocks);
    }
  }
  const int32_t g = adasharp_gain(strength);
  auto R = [&](std::vector<std::vector<uint16_t>>& r, int32_t y, int32_t x) {
    // Rows above or below the image repeat the nearest edge row. The stored 16 bits are read as
    // signed, as the lane arithmetic does.
    return int32_t(int16_t(r[size_t(std::min(std::max(y, 0), h - 1))][size_t(x)]));
  };
  std::vector<uint8_t> out;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      if (x < blend_end) {
        int32_t b[2];
        for (int i = 0; i < 2; ++i) {
          auto& r = i ? rb : ra;
          const auto& k = i ? kb : ka;
          // The centre product truncates and the three mirrored row pairs round, so the lane
          // result can differ from the scalar sum in the low bits. Each pair is added with 16-bit
          // wrap before it is multiplied by its shared tap.
          int64_t v = qd(R(r, y, x), k[3]);
          for (int t = 1; t <= 3; ++t) v += qrd(w16(R(r, y - t, x) + R(r, y + t, x)), k[3 + t]);
          b[i] = w16(v);
        }
        // The factors 16 and 8 and the doubling multiply make 256 / 65536, so e is about (b1 - b0)
        // * g / 256. The scaled difference saturates, while g * 8 wraps once the strength leaves
        // -16 to just under 16.
        int32_t d = w16(b[1] - b[0]) * 16;
        d = d > 32767 ? 32767 : d < -32768 ? -32768 : d;
        const int32_t e = qrd(d, w16(int64_t(g) * 8));
        const int32_t v = (w16(b[0] + e) + 16) >> 5;
        out.push_back(uint8_t(v < 0 ? 0 : v > 255 ? 255 : v));
      } else {
        int64_t b[2];
        for (int i = 0; i < 2; ++i) {
          auto& r = i ? rb : ra;
          const auto& k = i ? kb : ka;
          // 16384 is half of 1 << 15 and rounds the shift below to nearest.
          int64_t v = 16384;
          for (int t = -3; t <= 3; ++t) v += int64_t(k[3 + t]) * R(r, y + t, x);
          b[i] = v >> 15;
        }
        // Blurs carry five fraction bits and the gain eight. With b0 = 2272, b1 = 1760 and g =
        // 512, the product term is -1024 after rounding, and (1248 + 16) >> 5 gives 39.
        const int64_t v = (b[0] + ((int64_t(g) * (b[1] - b[0]) + 128) >> 8) + 16) >> 5;
        out.push_back(uint8_t(v < 0 ? 0 : v > 255 ? 255 : v));
      }
    }
  return out;
}

TEST(AdaSharp, EveryLayoutMatchesTheModelAndWritesOnlyLuma) {
  Env env;
  Proc p(&env, 3);
  for (int32_t f = 15; f <= 28; ++f)
    for (int32_t w : {8, 14, 16, 18, 24, 30, 40}) {
      const int32_t h = 6;
      const auto l = random_luma(w, h, uint32_t(f * 100 + w));
      for (double strength : {0.0, 1.0, 3.4, -1.5}) {
        // The seeds differ so that the destination's chroma differs from the source's; copying the
        // source's other bytes would then show up against keep.
        LumaImage src(w, h, f, l, 2), dst(w, h, f, l, 3);
        const auto keep = dst.other_bytes();
        ASSERT_EQ(ImageProc_filterAdaSharp7x7_uint8(&p.proc, &dst.im.im, &src.im.im, 0.9, 0.7, strength),
                  VNR_OK);
        EXPECT_EQ(dst.luma(), model(l, w, h, f, 0.9, 0.7, strength)) << "format " << f << " width " << w;
        EXPECT_EQ(dst.other_bytes(), keep) << f;
      }
    }
}

TEST(AdaSharp, YcycEqualsThePlanarLayouts) {
  Env env;
  Proc p(&env, 2);
  for (int32_t f = 23; f <= 28; ++f) {
    const auto l = random_luma(21, 9, uint32_t(f));
    // Equal seeds make a and b identical beforehand, so comparing whole buffers covers luma and
    // chroma together. Width 21 leaves five columns after the last full block of eight.
    LumaImage a(21, 9, f, l, 4), b(21, 9, f, l, 4);
    ASSERT_EQ(ImageProc_filterAdaSharp7x7_uint8(&p.proc, &a.im.im, &a.im.im, 1.2, 0.6, 2.5), VNR_OK);
    ASSERT_EQ(ImageProc_filterAdaSharp7x7_uint8Ycyc(&p.proc, &b.im.im, &b.im.im, 1.2, 0.6, 2.5), VNR_OK);
    EXPECT_EQ(a.im.bytes(), b.im.bytes());
  }
}

TEST(AdaSharp, StripsAndInPlaceGiveTheSameBytes) {
  for (int32_t f : {16, 17, 26}) {
    // Heights 1 to 3 are below the vertical reach of the kernel and below some worker counts,
    // which exercises edge repetition and strips with few or no rows.
    for (int32_t h : {1, 2, 3, 13}) {
      const auto l = random_luma(24, h, uint32_t(h + f));
      std::vector<uint8_t> ref;
      for (int32_t workers : {0, 1, 4, 7}) {
        Env env;
        Proc p(&env, workers);
        // The three images share one seed, so their non-luma bytes agree and whole buffers can be
        // compared. In place, a strip must still blur from the original neighbour rows, even where
        // another strip has written its output.
        LumaImage src(24, h, f, l, 5), out(24, h, f, l, 5), inplace(24, h, f, l, 5);
        ASSERT_EQ(ImageProc_filterAdaSharp7x7_uint8(&p.proc, &out.im.im, &src.im.im, 0.9, 0.7, 4.0), VNR_OK);
        ASSERT_EQ(ImageProc_filterAdaSharp7x7_uint8(&p.proc, &inplace.im.im, &inplace.im.im, 0.9, 0.7, 4.0),
                  VNR_OK);
        EXPECT_EQ(out.im.bytes(), inplace.im.bytes());
        if (ref.empty()) ref = out.im.bytes();
        EXPECT_EQ(out.im.bytes(), ref) << workers << " workers, height " << h << ", format " << f;
      }
    }
  }
}

TEST(AdaSharp, FlatImagesAndTheIdentityKernel) {
  Env env;
  Proc p(&env, 2);
  for (double strength : {0.0, 1.0, 5.8, -16.0, 12.0}) {
    LumaImage flat(20, 7, IMAGE_FORMAT_YUV420_SEMIPLANAR, std::vector<uint8_t>(140, 77), 6);
    ASSERT_EQ(ImageProc_filterAdaSharp7x7_uint8(&p.proc, &flat.im.im, &flat.im.im, 0.9, 0.7, strength),
              VNR_OK);
    // Exact preservation is asserted for the scalar form; the other instances are checked for
    // success here.
    if (kScalar) {
      EXPECT_EQ(flat.luma(), std::vector<uint8_t>(140, 77)) << strength;
    }
  }
  if (kScalar) {
    // A sigma2 below the single-tap limit makes blur B the image itself: strength 1 returns it.
    const auto l = random_luma(19, 8, 9);
    LumaImage im(19, 8, IMAGE_FORMAT_YUV420_PLANAR, l, 7);
    ASSERT_EQ(ImageProc_filterAdaSharp7x7_uint8(&p.proc, &im.im.im, &im.im.im, 1.4, 0.2, 1.0), VNR_OK);
    EXPECT_EQ(im.luma(), l);
    // A gain past 32 bits saturates and every sample clamps, without overflow.
    ASSERT_EQ(ImageProc_filterAdaSharp7x7_uint8(&p.proc, &im.im.im, &im.im.im, 1.4, 0.7, 1e12), VNR_OK);
  }
}

TEST(AdaSharp, RefusalsComeBeforeAnyWrite) {
  Env env;
  Proc p(&env, 2);
  const auto l = random_luma(16, 4, 1);
  LumaImage a(16, 4, 26, l, 1), other_format(16, 4, 28, l, 1), narrow(14, 4, 26, random_luma(14, 4, 1), 1);
  const auto before = a.im.bytes();
  // The luma layouts are formats 15 to 28. UINT8 and the two values just outside that range, 14
  // and 29, must be refused.
  TImage u8(16, 4, IMAGE_FORMAT_UINT8);
  EXPECT_EQ(ImageProc_filterAdaSharp7x7_uint8(&p.proc, &u8.im, &u8.im, 0.9, 0.7, 2.0), VNR_ERROR_UNSUPPORTED);
  u8.im.format = 14;
  EXPECT_EQ(ImageProc_filterAdaSharp7x7_uint8(&p.proc, &u8.im, &u8.im, 0.9, 0.7, 2.0), VNR_ERROR_UNSUPPORTED);
  u8.im.format = 29;
  EXPECT_EQ(ImageProc_filterAdaSharp7x7_uint8(&p.proc, &u8.im, &u8.im, 0.9, 0.7, 2.0), VNR_ERROR_UNSUPPORTED);
  // The Ycyc entry point takes the planar formats, so an interleaved image is refused there
  // although the general entry point accepts it.
  LumaImage yuyv(16, 4, 15, l, 1);
  EXPECT_EQ(ImageProc_filterAdaSharp7x7_uint8Ycyc(&p.proc, &yuyv.im.im, &yuyv.im.im, 0.9, 0.7, 2.0),
            VNR_ERROR_UNSUPPORTED);
  EXPECT_EQ(ImageProc_filterAdaSharp7x7_uint8(&p.proc, &a.im.im, &other_format.im.im, 0.9, 0.7, 2.0),
            VNR_ERROR_PARAM);
  EXPECT_EQ(ImageProc_filterAdaSharp7x7_uint8(&p.proc, &a.im.im, &narrow.im.im, 0.9, 0.7, 2.0),
            VNR_ERROR_PARAM);
  EXPECT_EQ(ImageProc_filterAdaSharp7x7_uint8(&p.proc, &narrow.im.im, &a.im.im, 0.9, 0.7, 2.0),
            VNR_ERROR_PARAM);
  // Format 17 stores luma in pairs, so an odd width is a parameter error.
  LumaImage odd(15, 4, 17, random_luma(15, 4, 2), 1);
  EXPECT_EQ(ImageProc_filterAdaSharp7x7_uint8(&p.proc, &odd.im.im, &odd.im.im, 0.9, 0.7, 2.0),
            VNR_ERROR_PARAM);
  EXPECT_EQ(a.im.bytes(), before);
  if (!VNR_HEAP_SYSTEM) {
    // A 2048-byte environment is too small for the working memory of a 600-wide image. The
    // allocation failure has to surface before the in-place image is touched.
    Env tiny(2048);
    Proc q(&tiny);
    LumaImage big(600, 3, 26, random_luma(600, 3, 3), 1);
    const auto b0 = big.im.bytes();
    EXPECT_EQ(ImageProc_filterAdaSharp7x7_uint8(&q.proc, &big.im.im, &big.im.im, 0.9, 0.7, 2.0),
              VNR_ERROR_MALLOC);
    EXPECT_EQ(big.im.bytes(), b0);
  }
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE
