// The semi-planar band warp and the quarter-size subsample against their per-pixel reference forms,
// byte for byte, over odd sizes, row pitches above the width, plane addresses off the allocator's
// alignment and mappings that leave the source at every edge.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "src/motiondetect.h"
#include "src/transform.h"

namespace {

// One plane of rows x pitch bytes, starting `skew` bytes into its own allocation and ending where the
// allocation ends, so that the sanitizers see a read or write past its last row.
struct Plane {
  std::unique_ptr<uint8_t[]> block;
  uint8_t* data;
  int pitch, rows;
  Plane(int pitch_, int rows_, int skew, uint32_t seed) : pitch(pitch_), rows(rows_) {
    const size_t n = static_cast<size_t>(pitch) * rows;
    block.reset(new uint8_t[n + static_cast<size_t>(skew)]);
    data = block.get() + skew;
    std::mt19937 rng(seed);
    for (size_t i = 0; i < n; ++i) data[i] = static_cast<uint8_t>(rng());
  }
  bool same(const Plane& o) const {
    for (size_t i = 0; i < static_cast<size_t>(pitch) * rows; ++i)
      if (data[i] != o.data[i]) return false;
    return true;
  }
};

// Source and output frames of a band warp. Chroma rows hold (width + 1) & ~1 bytes: the warp reads
// the pair at xi & ~1 and the one after it.
struct Frames {
  VSTransformData td{};
  Plane sy, suv, dy, duv;
  Frames(int w, int h, int wd, int hd, int pad, int skew, uint32_t seed)
      : sy(w + pad, h, skew, seed),
        suv(((w + 1) & ~1) + pad, (h + 1) / 2, skew + 1, seed + 1),
        dy(wd + pad / 2, hd, skew + 2, seed + 2),
        duv(((wd + 1) & ~1) + pad / 2, (hd + 1) / 2, skew + 3, seed + 3) {
    vsFrameInfoInit(&td.fiSrc, w, h, PF_NV);
    vsFrameInfoInit(&td.fiDest, wd, hd, PF_NV);
    td.src.data[0] = sy.data;
    td.src.data[1] = suv.data;
    td.src.linesize[0] = sy.pitch;
    td.src.linesize[1] = suv.pitch;
    td.destbuf.data[0] = dy.data;
    td.destbuf.data[1] = duv.data;
    td.destbuf.linesize[0] = dy.pitch;
    td.destbuf.linesize[1] = duv.pitch;
  }
};

int32_t trunc_i32(double v) {
  return v >= 2147483647.0 ? INT32_MAX : v <= -2147483648.0 ? INT32_MIN : static_cast<int32_t>(v);
}

TEST(VsTransformPlanarRows, BlocksInsideThePlanesGiveTheReferenceBytes) {
  struct Case {
    int w, h, wd, hd, pad, skew;
    double shift, angle, zoomLo, zoomHi;
  } cases[] = {
      {160, 120, 160, 120, 0, 0, 8.0, 0.01, 0.9, 1.0},     // the frame loop's kind of correction
      {97, 75, 97, 75, 5, 1, 30.0, 0.3, 0.6, 1.4},         // odd sizes, rotation, zoom both ways
      {322, 58, 300, 64, 16, 3, 400.0, 0.05, 0.95, 1.05},  // shifts that leave the source entirely
      {64, 200, 80, 180, 1, 7, 12.0, 1.5, 0.5, 2.0},       // steep rotations, other output geometry
      {3, 3, 4, 4, 0, 1, 1.0, 0.2, 0.5, 1.5},              // the smallest source with an inner block
      {2, 8, 6, 8, 2, 2, 1.0, 0.1, 0.8, 1.2},              // no inner block at all
  };
  std::mt19937 rng(71);
  for (const Case& c : cases) {
    std::uniform_real_distribution<double> sh(-c.shift, c.shift), an(-c.angle, c.angle),
        zm(c.zoomLo, c.zoomHi);
    for (int trial = 0; trial < 6; ++trial) {
      const uint32_t seed = rng();
      Frames ref(c.w, c.h, c.wd, c.hd, c.pad, c.skew, seed), fast(c.w, c.h, c.wd, c.hd, c.pad, c.skew, seed);
      const double z = zm(rng), a = an(rng);
      int32_t k[4] = {trunc_i32(z * std::cos(a) * 65535), trunc_i32(z * std::sin(-a) * 65535),
                      trunc_i32((c.w / 2 - sh(rng)) * 65536), trunc_i32((c.h / 2 - sh(rng)) * 65536)};
      if (trial == 5) {
        // Source centres near the ends of the 32-bit range: the stepped positions wrap around.
        k[2] = INT32_MAX - int32_t(rng() % 4096) * 65536;
        k[3] = INT32_MIN + int32_t(rng() % 4096) * 65536;
      }
      for (int band = 0; band < 4; ++band) {
        const VSPlanarBand r{k[0], k[1], k[2], k[3], &ref.td, band},
            f{k[0], k[1], k[2], k[3], &fast.td, band};
        vsTransformPlanarRowsReference(&r);
        vsTransformPlanarRows(&f);
      }
      ASSERT_TRUE(fast.dy.same(ref.dy)) << c.w << "x" << c.h << " trial " << trial;
      ASSERT_TRUE(fast.duv.same(ref.duv)) << c.w << "x" << c.h << " trial " << trial;
    }
  }
}

TEST(VsSubsamplePlane, QuarterSizeGivesTheReferenceBytes) {
  struct Case {
    int dw, dh, extraW, pad, skew, shift;
  } cases[] = {{480, 27, 0, 0, 0, 2}, {31, 9, 3, 5, 1, 2},  {1, 1, 0, 0, 3, 2},
               {77, 13, 2, 11, 2, 2}, {40, 10, 1, 3, 1, 1}, {12, 5, 0, 2, 2, 3}};
  for (const Case& c : cases) {
    const int n = 1 << c.shift;
    const int sw = c.dw * n + c.extraW, sh = c.dh * n;
    const Plane src(sw + c.pad, sh, c.skew, uint32_t(sw * 31 + c.shift));
    Plane a(c.dw + c.pad, c.dh, c.skew + 1, 5), b(c.dw + c.pad, c.dh, c.skew + 2, 5);
    vsSubsamplePlaneReference(src.data, sw, sh, src.pitch, a.data, c.dw, c.dh, a.pitch, c.shift);
    vsSubsamplePlane(src.data, sw, sh, src.pitch, b.data, c.dw, c.dh, b.pitch, c.shift);
    EXPECT_TRUE(a.same(b)) << c.dw << "x" << c.dh << " shift " << c.shift;
  }
}

}  // namespace
