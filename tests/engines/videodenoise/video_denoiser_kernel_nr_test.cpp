// The spatial kernel's groups that read and write the chroma planes directly against the reference
// kernel, which reads every sample through its clamped reader: byte for byte over the three layouts,
// regions inside and along the frame edges, band-edge snapshots, row pitches above the width and plane
// addresses off the allocator's alignment.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "engines/videodenoise/spatial/video_denoiser.h"
#include "videodenoise_test_support.h"

namespace vnr::VNR_INSTANCE {
namespace {

// A frame whose planes are separate allocations ending exactly at their last row, each starting `skew`
// bytes into its block, with `pad` bytes beyond the row's samples.
struct PitchedFrame {
  int32_t w, h, format;
  std::unique_ptr<uint8_t[]> blocks[3];
  int32_t pitch[3] = {0, 0, 0}, rows[3] = {0, 0, 0};
  Image image{};
  PitchedFrame(Environment* env, int32_t w_, int32_t h_, int32_t format_, int32_t pad, int32_t skew,
               uint32_t seed)
      : w(w_), h(h_), format(format_) {
    const bool planar = format == IMAGE_FORMAT_YUV420_PLANAR;
    const int32_t cw = (w + 1) >> 1;
    pitch[0] = w + pad;
    rows[0] = h;
    pitch[1] = (planar ? cw : 2 * cw) + pad;
    rows[1] = (h + 1) >> 1;
    if (planar) {
      pitch[2] = cw + pad;
      rows[2] = rows[1];
    }
    std::mt19937 g(seed);
    ImagePlanarPlanes p{};
    for (int k = 0; k < 3; ++k) {
      if (rows[k] == 0) continue;
      const size_t n = size_t(pitch[k]) * size_t(rows[k]);
      blocks[k].reset(new uint8_t[n + size_t(skew + k)]);
      p.dat[k] = blocks[k].get() + skew + k;
      p.pitch[k] = pitch[k];
      // Chroma near a few levels, so that neighbours are accepted and rejected alike.
      for (size_t i = 0; i < n; ++i) p.dat[k][i] = uint8_t(k == 0 ? g() : 100 + g() % 13);
    }
    construct_Image(&image, env);
    if (planar) {
      EXPECT_EQ(Image_initWithPitch(&image, w, h, &p, format), VNR_OK);
    } else {
      const ImageSemiplanarPlanes sp{{p.dat[0], p.dat[1]}, {p.pitch[0], p.pitch[1]}};
      EXPECT_EQ(Image_initWithPitch(&image, w, h, &sp, format), VNR_OK);
    }
  }
  bool same(const PitchedFrame& o) const {
    for (int k = 0; k < 3; ++k) {
      const size_t n = size_t(pitch[k]) * size_t(rows[k]);
      if (n != 0 && std::memcmp(plane(k), o.plane(k), n) != 0) return false;
    }
    return true;
  }
  const uint8_t* plane(int k) const { return k == 0 ? image.dat0 : k == 1 ? image.dat1 : image.dat2; }
};

using Process = int32_t (*)(void*, int32_t, int32_t, int32_t, int32_t);

TEST(VideoDenoiserKernel, DirectGroupsGiveTheReferenceBytes) {
  TestHeap heap;
  VideoDenoiser vd{};
  ASSERT_EQ(construct_VideoDenoiser(&vd, &heap.env), VNR_OK);
  ASSERT_EQ(VideoDenoiser_init(&vd), VNR_OK);
  const struct {
    int32_t w, h, pad, skew;
  } sizes[] = {{192, 160, 0, 0}, {118, 86, 7, 1}, {80, 80, 1, 3}, {254, 62, 16, 2}};
  const int32_t formats[] = {IMAGE_FORMAT_YUV420_PLANAR, IMAGE_FORMAT_YUV420_SEMIPLANAR,
                             IMAGE_FORMAT_YVU420_SEMIPLANAR};
  constexpr int32_t m = kVideoDenoiserEdgeMargin;
  std::mt19937 g(17);
  for (const auto& sz : sizes) {
    for (int32_t format : formats) {
      const bool planar = format == IMAGE_FORMAT_YUV420_PLANAR;
      const Process fast = planar ? VideoDenoiserYcc420P_process : VideoDenoiserYcc420Sp_process;
      const Process reference =
          planar ? VideoDenoiserYcc420P_processReference : VideoDenoiserYcc420Sp_processReference;
      for (int trial = 0; trial < 12; ++trial) {
        const uint32_t seed = g();
        PitchedFrame a(&heap.env, sz.w, sz.h, format, sz.pad, sz.skew, seed),
            b(&heap.env, sz.w, sz.h, format, sz.pad, sz.skew, seed);
        // Offsets of the passes' and strips' size (up to 20 luma pixels either way), drawn at random;
        // on the whole-frame runs the columns stay within 4 pixels, so that the cross samples are the
        // widest reads of a group.
        const int32_t spread = trial % 4 == 3 ? 4 : 20;
        VideoDenoiserOffsets table{};
        for (int k = 1; k <= 4; ++k) {
          table.d[k][0] = int32_t(g() % uint32_t(2 * spread + 1)) - spread;
          table.d[k][1] = int32_t(g() % 41) - 20;
        }
        VideoDenoiserKernelParam p{};
        p.input = p.output = &a.image;
        p.threshold = trial == 11 ? 255 : 2 * int32_t(g() % 5);
        p.active = &table;
        p.reciprocal = vd.reciprocal;
        for (int i = 0; i < 8; ++i) {
          p.reciprocalHigh[i] = uint8_t(vd.reciprocal[5 + i] >> 8);
          p.reciprocalLow[i] = uint8_t(vd.reciprocal[5 + i]);
        }
        // Regions: the inner rectangle, a strip along an edge and the whole frame (reads clamped into
        // the planes), and a band whose neighbours' columns come from snapshots.
        int32_t x0 = 40, y0 = 40, x1 = sz.w - 40, y1 = sz.h - 40;
        if (trial % 4 == 1) {
          x0 = 4;
          y0 = 4;
          x1 = sz.w - 4;
          y1 = 40;
        } else if (trial % 4 == 3) {
          // Starts and ends near the left and right edges: one run has a group end two columns before
          // the last, one a group start at column 1, so that the cross samples of those groups
          // just reach the edge.
          const int32_t columns = (sz.w + 1) >> 1;
          x0 = trial == 3 ? 2 * ((columns - 1) % 8) : trial == 7 ? 2 : 2 * int32_t(g() % 8);
          y0 = 0;
          x1 = trial == 3 ? sz.w : sz.w - 2 * int32_t(g() % 8);
          y1 = sz.h;
        } else if (trial % 4 == 2) {
          x0 = 16 * (1 + int32_t(g() % 3));
          x1 = sz.w - 16 * (1 + int32_t(g() % 3));
        }
        VideoDenoiserBandEdges edges{};
        std::vector<uint8_t> snapshot;
        if (trial % 4 == 2) {
          edges.count = 2;
          edges.rows = a.rows[1];
          edges.column[0] = (x0 & ~1) / 2;
          edges.column[1] = (x1 & ~1) / 2;
          snapshot.resize(size_t(edges.count) * 2 * size_t(edges.rows) * 2 * m);
          for (auto& v : snapshot) v = uint8_t(100 + g() % 13);
          edges.data = snapshot.data();
          p.edges = &edges;
        }
        VideoDenoiserKernelParam q = p;
        q.input = q.output = &b.image;
        reference(&p, x0, y0, x1, y1);
        fast(&q, x0, y0, x1, y1);
        ASSERT_TRUE(a.same(b)) << sz.w << "x" << sz.h << " format " << format << " trial " << trial;
      }
    }
  }
  destruct_VideoDenoiser(&vd);
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE
