// The photo stabiliser build: no Bayer sets, and vector forms of the 4:2:0 kernels. The copy and the
// per-vector sums give the bytes and words of their scalar forms; the uniform blend and the finish follow
// their own rule (gain by arithmetic, ties up, only the blended result limited) on the unit columns the
// vector steps cover, and the scalar rule on the rest.
#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "accum_test_support.h"

namespace vnr::VNR_INSTANCE::accum_test {
namespace {

// Runs the kernels that an install puts in the table on three 4:2:0 formats and checks their
// output exactly. The copy and the sums are compared with scalar_set run through the same object,
// so gain, tables and buffers are shared. The uniform blend and the finish are compared with a
// frame computed sample by sample: unit_samples locates a unit, unit_weight gives its blend
// weight, and covered decides between the vector rule and the scalar rule. In these tests install
// comes first, then setGain, then the kernel, and the expected frame is filled before the kernel
// overwrites the accumulator.
static_assert(kImageStabProfile.accum_vector_forms_420);

const int32_t k420[] = {IMAGE_FORMAT_YUV420_SEMIPLANAR, IMAGE_FORMAT_YVU420_SEMIPLANAR,
                        IMAGE_FORMAT_YUV420_PLANAR};

TEST(AccumIstab3, EveryBayerIdRefused) {
  for (int32_t f = IMAGE_FORMAT_BAYER8_RGGB; f <= IMAGE_FORMAT_BAYER16_BGGR; ++f) {
    // A fresh object for each id keeps one refused install from influencing the next.
    AccumFixture fx;
    Frame img(f, 16, 16);
    EXPECT_EQ(fx.install(img), VNR_ERROR_UNSUPPORTED) << f;
  }
}

TEST(AccumIstab3, VectorCopyGivesTheTableBytesForEveryGain) {
  // Gains are Q15, so 32768 is 1.0 and its two neighbours test the rounding beside it. 8355840 is
  // 255 * 32768, where a luma sample of 1 already reaches 255; the list also goes one past it and
  // below zero.
  const int32_t gains[] = {0,     1,     100,   16384,   32767,   32768,   32769,
                           40001, 65536, 98304, 1000000, 8355840, 8355841, -5};
  for (int32_t f : k420) {
    // Widths 10, 18 and 34 are two pixels past a multiple of 8, so a step of 8 or more pixels
    // leaves columns over.
    for (int32_t w : {8, 10, 16, 18, 34, 64}) {
      for (int32_t g : gains) {
        SCOPED_TRACE(testing::Message() << f << " w " << w << " gain " << g);
        AccumFixture fx;
        Frame nf(f, w, 6), a(f, w, 6), b(f, w, 6);
        nf.fill_random(uint32_t(w + g));
        ASSERT_EQ(fx.install(a), VNR_OK);
        ASSERT_EQ(fx.acc.kernelTable.setGain(&fx.acc, g), VNR_OK);
        fx.acc.kernelTable.copyWithGain(&fx.acc, &nf.im, 0, 6);
        // Pointing the object at b lets the scalar copy use the same gain and tables while a keeps
        // the vector result. Both frames must have the size and format that were installed.
        fx.acc.image = &b.im;
        scalar_set(f).copyWithGain(&fx.acc, &nf.im, 0, 6);
        for (int p = 0; p < 3; ++p) ASSERT_EQ(a.plane[p], b.plane[p]) << p;
      }
    }
  }
}

// Each object keeps the gain of its own vector forms: setting another object's gain in between changes
// nothing, so two merges at different gains on different threads never mix their gains.
TEST(AccumIstab3, VectorCopyUsesItsOwnObjectsGain) {
  for (int32_t f : k420) {
    SCOPED_TRACE(f);
    AccumFixture one, two;
    Frame nf(f, 34, 6), a(f, 34, 6), b(f, 34, 6), ref_a(f, 34, 6), ref_b(f, 34, 6);
    nf.fill_random(7);
    ASSERT_EQ(one.install(a), VNR_OK);
    ASSERT_EQ(two.install(b), VNR_OK);
    // Both gains are set before either copy runs. A gain held in common would leave the first
    // object copying at 0.5 instead of 2.0.
    ASSERT_EQ(one.acc.kernelTable.setGain(&one.acc, 65536), VNR_OK);
    ASSERT_EQ(two.acc.kernelTable.setGain(&two.acc, 16384), VNR_OK);
    one.acc.kernelTable.copyWithGain(&one.acc, &nf.im, 0, 6);
    two.acc.kernelTable.copyWithGain(&two.acc, &nf.im, 0, 6);
    one.acc.image = &ref_a.im;
    scalar_set(f).copyWithGain(&one.acc, &nf.im, 0, 6);
    two.acc.image = &ref_b.im;
    scalar_set(f).copyWithGain(&two.acc, &nf.im, 0, 6);
    for (int p = 0; p < 3; ++p) {
      EXPECT_EQ(a.plane[p], ref_a.plane[p]) << p;
      EXPECT_EQ(b.plane[p], ref_b.plane[p]) << p;
    }
    // Guards against a shared gain that reached the scalar references too: they would then agree
    // with the vector copies, but a and b would be equal.
    EXPECT_NE(a.plane[0], b.plane[0]);
  }
}

TEST(AccumIstab3, VectorSumsGiveTheScalarWords) {
  std::mt19937 rng(11);
  for (int32_t f : k420) {
    for (int32_t w : {8, 14, 24, 64}) {
      for (int rep = 0; rep < 4; ++rep) {
        SCOPED_TRACE(f * 1000 + w * 10 + rep);
        AccumFixture fx;
        Frame acc(f, 128, 96), nf(f, 128, 96);
        nf.fill_random(uint32_t(rep + w));
        ASSERT_EQ(fx.install(acc), VNR_OK);
        const ImageStab3AccumKernels vec = fx.acc.kernelTable, sc = scalar_set(f);
        // Without this the comparison could pass by running the scalar kernel against itself.
        ASSERT_NE(vec.accumBlockFirst, sc.accumBlockFirst);
        int32_t m1[4], m2[4];
        for (int c = 0; c < 4; ++c) {
          m1[c] = int32_t(rng() % 32769);
          // The two masks add up to 32768 at each corner, as the shares of two vectors in one
          // block do.
          m2[c] = 32768 - m1[c];
        }
        // The ranges keep the block inside the 128x96 frame: x is even and at most 38, so 38 + 64
        // = 102, and y is at most 29, so 29 + 64 = 93.
        const int32_t v1[2] = {int32_t(2 * (rng() % 20)), int32_t(rng() % 30)}, v2[2] = {6, 3};
        const int32_t h = 2 * int32_t(1 + rng() % 32);
        std::vector<uint32_t> words[2];
        for (int pass = 0; pass < 2; ++pass) {
          const ImageStab3AccumKernels& k = pass == 0 ? vec : sc;
          // Both passes start from the same words, so a word that one form writes and the other
          // leaves alone shows up as a difference. 6 * 4096 is six words per pixel of a 64x64
          // block, the default block shift of 6.
          std::fill(fx.acc.workBuffer[1], fx.acc.workBuffer[1] + 6 * 4096, 0x12345678u);
          k.accumBlockFirst(&fx.acc, &nf.im, v1, w, h, m1, 1);
          k.accumBlockAdd(&fx.acc, &nf.im, v2, w, h, m2, 1);
          words[pass].assign(fx.acc.workBuffer[1], fx.acc.workBuffer[1] + 6 * 4096);
        }
        ASSERT_EQ(words[0], words[1]);
      }
    }
  }
}

// The samples of unit (i, j) of a 4:2:0 block: four luma, then the unit's two chroma samples, for a
// block whose top-left pixel is (x, y) in an image of width w.
std::vector<SampleRef> unit_samples(int32_t f, int32_t w, int32_t x, int32_t y, uint32_t i, uint32_t j) {
  // Bit 0 of d selects the column and bit 1 the row, giving top-left, top-right, bottom-left,
  // bottom-right.
  std::vector<SampleRef> s;
  for (int d = 0; d < 4; ++d)
    s.push_back(pixel_samples(f, w, x + 2 * int32_t(i) + (d & 1), y + 2 * int32_t(j) + (d >> 1))[0]);
  // Chroma follows the unit's top-left pixel. With an odd top such as y = 7, unit row 0 has luma
  // rows 7 and 8 but takes chroma row 3, that of row 7.
  const auto c = pixel_samples(f, w, x + 2 * int32_t(i), y + 2 * int32_t(j));
  s.push_back(c[1]);
  s.push_back(c[2]);
  return s;
}

uint32_t unit_weight(uint32_t shift, uint32_t i, uint32_t j, const int32_t* wt) {
  // Bilinear interpolation of the corner weights over the whole block size, whatever extent is
  // processed. At shift 6 there are t = 32 units a side and the sum is divided by 1024: with wt[0]
  // = 32768, wt[1] = 0, i = 16, j = 0 the weight is 16384.
  const uint32_t s = shift - 1, t = 1u << s;
  uint64_t v = uint64_t(t - j) * ((t - i) * uint64_t(wt[0]) + i * uint64_t(wt[1])) +
               uint64_t(j) * ((t - i) * uint64_t(wt[2]) + i * uint64_t(wt[3]));
  // Adds half the divisor so that ties go up. At s = 0 the divisor is 1 and the shift count would
  // be negative, hence the guard.
  if (s > 0) v += uint64_t(1) << (2 * s - 1);
  return uint32_t(v >> (2 * s));
}

// The vector rule's gain: arithmetic, no upper limit, chroma raised to 0.
uint32_t vector_gain(bool chroma, uint32_t v, int32_t g) {
  // The result may exceed 255: 200 at gain 65536 gives 400, and the limit is applied after the
  // blend.
  if (!chroma) return uint32_t((uint64_t(v) * uint32_t(g) + 16384) >> 15);
  // Chroma is scaled about its neutral value 128, so 255 at gain 2.0 becomes 128 + 254 = 382, also
  // left unlimited.
  const int64_t u = 128 + (((int64_t(v) - 128) * g + 16384) >> 15);
  return u < 0 ? 0 : uint32_t(u);
}

// Unit columns a vector step covers for sample k (0-3 luma, 4-5 chroma).
uint32_t covered(int32_t f, int k, uint32_t units) {
  // A step takes 4 units, or 8 for planar chroma. Width 24 has 12 units: luma is covered
  // throughout, planar chroma for 8. Width 14 has 7 units: luma is covered for 4 and planar chroma
  // for none.
  return (f == IMAGE_FORMAT_YUV420_PLANAR && k >= 4) ? units / 8 * 8 : units / 4 * 4;
}

TEST(AccumIstab3, UniformVectorRuleOnCoveredColumnsScalarRuleElsewhere) {
  std::mt19937 rng(5);
  for (int32_t f : k420) {
    // 12 and 14 leave columns to the scalar rule in every plane, 24 in the planar chroma alone,
    // and 64 in none.
    for (int32_t w : {12, 14, 24, 64}) {
      for (int32_t g : {32768, 65536, 16384, 40001}) {
        SCOPED_TRACE(testing::Message() << f << " w " << w << " gain " << g);
        AccumFixture fx;
        Frame acc(f, 96, 80), nf(f, 96, 80);
        acc.fill_random(uint32_t(w));
        nf.fill_random(uint32_t(g));
        ASSERT_EQ(fx.install(acc), VNR_OK);
        ASSERT_EQ(fx.acc.kernelTable.setGain(&fx.acc, g), VNR_OK);
        const uint8_t* lt = static_cast<const uint8_t*>(fx.acc.ampTableLuma);
        const uint8_t* ct = fx.acc.ampTableChroma;
        int32_t wt[4];
        for (int32_t& q : wt) q = int32_t(rng() % 32769);
        // At gain 1.0 and half weight, samples whose sum is odd give exact ties, where the rules
        // part: 101 over 100 is 100.5, which becomes 101 by the vector rule and 100 by the scalar
        // one.
        if (g == 32768) wt[0] = wt[1] = wt[2] = wt[3] = 16384;  // the tie cases
        const int32_t h = 16, o[2] = {4, 6}, x = 10, y = 7, v[8] = {x, y, x, y, x, y, x, y};
        // Starts as a copy of the accumulator, so samples outside the block are expected to stay
        // unchanged.
        Frame expect(acc);
        const uint32_t nu = uint32_t(w) / 2;
        for (uint32_t j = 0; j < uint32_t(h) / 2; ++j)
          for (uint32_t i = 0; i < nu; ++i) {
            const uint32_t a = unit_weight(6, i, j, wt);
            const auto as = unit_samples(f, 96, o[0], o[1], i, j), ns = unit_samples(f, 96, x, y, i, j);
            for (int k = 0; k < 6; ++k) {
              const uint32_t c = get_sample(acc, as[k]), n = get_sample(nf, ns[k]);
              uint32_t out;
              if (i < covered(f, k, nu)) {
                const uint32_t t = a * vector_gain(k >= 4, n, g) + (32768 - a) * c;
                out = ((t + 16384) >> 15) & 0xFFFF;
                out = out > 255 ? 255 : out;
              } else {
                // Here the gain comes from the object's tables, which already hold limited bytes,
                // and ties go to even.
                out = blend_even(a, k >= 4 ? ct[n] : lt[n], c);
              }
              put_sample(expect, as[k], out);
            }
          }
        fx.acc.kernelTable.accumBlockUniform(&fx.acc, &nf.im, o, v, w, h, wt);
        for (int p = 0; p < 3; ++p) ASSERT_EQ(acc.plane[p], expect.plane[p]) << p;
      }
    }
  }
}

TEST(AccumIstab3, UniformAndFinishExamplesOfTheVectorRule) {
  AccumFixture fx;
  Frame acc(IMAGE_FORMAT_YUV420_SEMIPLANAR, 16, 8), nf(IMAGE_FORMAT_YUV420_SEMIPLANAR, 16, 8);
  ASSERT_EQ(fx.install(acc), VNR_OK);
  std::fill(acc.plane[0].begin(), acc.plane[0].end(), 100);
  std::fill(nf.plane[0].begin(), nf.plane[0].end(), 101);
  const int32_t o[2] = {0, 0}, v[8] = {}, half[4] = {16384, 16384, 16384, 16384};
  // Eight pixels are 4 units, one full luma step, so sample 0 falls under the vector rule. No gain
  // has been set yet, and the values expected up to the setGain call are those of gain 1.0.
  fx.acc.kernelTable.accumBlockUniform(&fx.acc, &nf.im, o, v, 8, 2, half);
  EXPECT_EQ(acc.plane[0][0], 101);  // 100.5 rounds up in the vector rule
  // Finish: a work value exactly between 100 and 101 goes up; gain 2.0 blends the unlimited 400.
  std::fill(acc.plane[0].begin(), acc.plane[0].end(), 0);
  // An 8x2 block uses 24 words, 16 luma and 8 chroma, so 96 cover it with room to spare.
  std::fill(fx.acc.workBuffer[0], fx.acc.workBuffer[0] + 96, 100u * 32768 + 16384);
  const int32_t full[4] = {32768, 32768, 32768, 32768};
  fx.acc.kernelTable.accumBlockFinish(&fx.acc, o, 8, 2, full, 0);
  EXPECT_EQ(acc.plane[0][0], 101);
  ASSERT_EQ(fx.acc.kernelTable.setGain(&fx.acc, 65536), VNR_OK);
  std::fill(acc.plane[0].begin(), acc.plane[0].end(), 100);
  std::fill(fx.acc.workBuffer[0], fx.acc.workBuffer[0] + 96, 200u * 32768);
  fx.acc.kernelTable.accumBlockFinish(&fx.acc, o, 8, 2, half, 0);
  // (400 + 100) / 2 = 250. Limiting 400 to 255 before the blend would give 178 instead.
  EXPECT_EQ(acc.plane[0][0], 250);
  // A chroma work value of 20 at gain 2.0: 128 + (-216) is raised to 0.
  std::fill(fx.acc.workBuffer[0], fx.acc.workBuffer[0] + 96, 20u * 32768);
  fx.acc.kernelTable.accumBlockFinish(&fx.acc, o, 8, 2, full, 0);
  // The sample held 187 after the previous finish, so the 0 can come only from this call.
  EXPECT_EQ(acc.plane[1][0], 0);
}

TEST(AccumIstab3, FinishVectorRuleOnCoveredColumnsScalarRuleElsewhere) {
  std::mt19937 rng(9);
  for (int32_t f : k420) {
    for (int32_t w : {12, 14, 24, 64}) {
      for (int32_t g : {32768, 65536, 16384, 40001}) {
        SCOPED_TRACE(testing::Message() << f << " w " << w << " gain " << g);
        AccumFixture fx;
        Frame acc(f, 96, 80);
        acc.fill_random(uint32_t(w + 1));
        ASSERT_EQ(fx.install(acc), VNR_OK);
        ASSERT_EQ(fx.acc.kernelTable.setGain(&fx.acc, g), VNR_OK);
        const uint8_t* lt = static_cast<const uint8_t*>(fx.acc.ampTableLuma);
        const uint8_t* ct = fx.acc.ampTableChroma;
        const int32_t h = 12, o[2] = {8, 4};
        uint32_t* wb = fx.acc.workBuffer[1];
        // About a quarter of the words are exact ties. All stay below 255 * 32768, so the rounded
        // value is at most 255 and remains a valid table index.
        for (uint32_t q = 0; q < 6 * 4096; ++q)
          wb[q] = (rng() % 4 == 0) ? (rng() % 255) * 32768 + 16384 : rng() % (255u * 32768);
        // Both buffers are saved, because the finish for worker 1 must leave its own words and
        // those of worker 0 as they were.
        std::vector<uint32_t> wb0(fx.acc.workBuffer[0], fx.acc.workBuffer[0] + 6 * 4096);
        const std::vector<uint32_t> wb1(wb, wb + 6 * 4096);
        int32_t wt[4];
        for (int32_t& q : wt) q = int32_t(rng() % 32769);
        Frame expect(acc);
        const uint32_t nu = uint32_t(w) / 2;
        for (uint32_t j = 0; j < uint32_t(h) / 2; ++j)
          for (uint32_t i = 0; i < nu; ++i) {
            const uint32_t a = unit_weight(6, i, j, wt), b = 32768 - a;
            const auto as = unit_samples(f, 96, o[0], o[1], i, j);
            uint32_t word[6];
            // Rows in the work buffer are packed at the block's width w, not at the full block
            // size.
            for (int d = 0; d < 4; ++d) word[d] = wb[(2 * j + (d >> 1)) * w + 2 * i + (d & 1)];
            if (f == IMAGE_FORMAT_YUV420_PLANAR) {
              // The chroma planes follow the w * h luma words, one after the other: for a 12x12
              // block the first starts at word 144 and the second at 180.
              word[4] = wb[w * h + j * (w / 2) + i];
              word[5] = wb[w * h + (w * h) / 4 + j * (w / 2) + i];
            } else {
              // Semiplanar chroma is stored as interleaved pairs, w words to a unit row.
              word[4] = wb[w * h + j * w + 2 * i];
              word[5] = wb[w * h + j * w + 2 * i + 1];
            }
            for (int k = 0; k < 6; ++k) {
              const uint32_t p = get_sample(acc, as[k]), s = word[k];
              uint32_t out;
              if (i < covered(f, k, nu)) {
                // The word is rounded to a whole sample before the gain: 100.5 at gain 2.0 becomes
                // 101 and then 202, not 201.
                const uint32_t vv = vector_gain(k >= 4, (s + 16384) >> 15, g);
                out = (a * vv + b * p + 16384) >> 15;
                out = out > 255 ? 255 : out;
              } else {
                // The scalar rule rounds the word to even before the table lookup, so 100.5
                // selects entry 100 and 101.5 selects entry 102.
                const uint32_t q = s >> 15, r = s & 32767;
                const uint32_t idx = (r > 16384 || (r == 16384 && (q & 1))) ? q + 1 : q;
                out = blend_even(a, k >= 4 ? ct[idx] : lt[idx], p);
              }
              put_sample(expect, as[k], out);
            }
          }
        fx.acc.kernelTable.accumBlockFinish(&fx.acc, o, w, h, wt, 1);
        for (int p = 0; p < 3; ++p)
          for (size_t q = 0; q < acc.plane[p].size(); ++q)
            ASSERT_EQ(acc.plane[p][q], expect.plane[p][q]) << "plane " << p << " at " << q;
        EXPECT_TRUE(std::equal(wb1.begin(), wb1.end(), wb));  // only read
        EXPECT_TRUE(std::equal(wb0.begin(), wb0.end(), fx.acc.workBuffer[0]));
      }
    }
  }
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE::accum_test
