// The NEON row form of the 8-bit Bayer luma shrink gives the bytes of the scalar rule for every cell order
// and factor, over rectangle widths around the vector steps, odd widths, rectangles at odd columns and rows,
// and padded rows. Sources are exact-size buffers, so the sanitizers see any read past the last sample.
#include <gtest/gtest.h>

#include <vector>

#include "image/bayer_common.h"
#include "image/bayer_shrink_kernels.h"
#include "tests/image/rgb_fixture.h"

namespace vnr::VNR_INSTANCE {
namespace {

using namespace testing_rgb;

struct Bytes {
  const uint8_t* base;
  intptr_t pitch;
  int32_t operator()(int32_t x, int32_t y) const { return base[y * pitch + x]; }
};

// An external 8-bit mosaic of id `id` over caller bytes.
Image mosaic_view(int32_t id, int32_t w, int32_t h, uint8_t* p, intptr_t pitch) {
  Image im{};
  im.width = w;
  im.height = h;
  im.format = id;
  im.external = 1;
  im.dat0 = p;
#if VNR_IMAGE_HAS_PITCHES
  im.pitch0 = int32_t(pitch);
#else
  (void)pitch;
#endif
  return im;
}

std::vector<uint8_t> read_out(const Image& im) {
  std::vector<uint8_t> v;
  for (int32_t y = 0; y < im.height; ++y)
    v.insert(v.end(), im.dat0 + int64_t(y) * image_pitch(&im, 0),
             im.dat0 + int64_t(y) * image_pitch(&im, 0) + im.width);
  return v;
}

TEST(Bayer8ShrinkKernels, NeonRowFormMatchesTheScalarRule) {
  Env env;
  uint32_t seed = 7;
  for (int32_t id = 36; id <= 39; ++id)
    for (int32_t k = 1; k <= 6; ++k)
      for (int32_t outs : {0, 1, 15, 16, 17, 31, 32, 33, 47, 63, 64, 65})
        for (int32_t left : {0, 1, 2, 3})
          for (int32_t top : {0, 1})
            for (int32_t extra : {0, 1}) {
              // The rectangle ends `extra` columns and rows short of the source; the source rows are padded.
              const int32_t rw = k * outs + (k > 1 ? k - 1 : 0), rh = 2 * k + 1;
              const int32_t sw = left + rw + extra, sh = top + rh + extra;
              const intptr_t pitch = sw + 3 * extra;
              std::vector<uint8_t> buf = random_bytes(size_t(pitch * (sh - 1) + sw), seed++);
              Image src = mosaic_view(id, sw, sh, buf.data(), pitch);
              const Rect rect{left, top, left + rw, top + rh};
              const Bytes in{buf.data(), pitch};
              Image a, b;
              construct_Image(&a, &env.env);
              construct_Image(&b, &env.env);
              ASSERT_EQ(bayer::shrink(&a, &src, &rect, k, bayer::Depth::eight, 0, true, in),
                        outs > 0 ? VNR_OK : VNR_ERROR_MALLOC);
              ASSERT_EQ(bayer::shrink(&b, &src, &rect, k, bayer::Depth::eight, 0, true, in,
                                      bayer::Bayer8RowNeon{buf.data(), pitch, left}),
                        outs > 0 ? VNR_OK : VNR_ERROR_MALLOC);
              if (outs > 0) {
                EXPECT_EQ(read_out(a), read_out(b))
                    << "id " << id << " k " << k << " outs " << outs << " left " << left << " top " << top
                    << " extra " << extra;
              }
              Image_init(&a, 0, 0, nullptr, IMAGE_FORMAT_NONE);
              Image_init(&b, 0, 0, nullptr, IMAGE_FORMAT_NONE);
            }
}

// A fixture whose greens and non-greens differ: the k = 3 blocks of both phases in one step, and k = 1
// pairs taking the green of the pair for both outputs.
TEST(Bayer8ShrinkKernels, GreensOnlyReachTheOutput) {
  Env env;
  const int32_t sw = 96, sh = 6;
  for (int32_t id = 36; id <= 39; ++id) {
    std::vector<uint8_t> buf(size_t(sw * sh));
    const int32_t f = bayer::phase_of(id);
    for (int32_t y = 0; y < sh; ++y)
      for (int32_t x = 0; x < sw; ++x) buf[size_t(y * sw + x)] = bayer::p_of(f, x, y) == 0 ? 100 : 7;
    Image src = mosaic_view(id, sw, sh, buf.data(), sw);
    for (int32_t k = 1; k <= 3; ++k) {
      const Rect rect{0, 0, sw, k * (sh / k)};
      Image d;
      construct_Image(&d, &env.env);
      ASSERT_EQ(bayer::shrink(&d, &src, &rect, k, bayer::Depth::eight, 0, true, Bytes{buf.data(), sw},
                              bayer::Bayer8RowNeon{buf.data(), sw, 0}),
                VNR_OK);
      EXPECT_EQ(read_out(d), std::vector<uint8_t>(size_t(d.width) * d.height, 100)) << id << " " << k;
      Image_init(&d, 0, 0, nullptr, IMAGE_FORMAT_NONE);
    }
  }
}

// The 16-bit row form against the scalar rule at every shift of the unpacked depths, full 16-bit samples
// included (the sums need more than 16 bits at k = 4).
TEST(Bayer16ShrinkKernels, NeonRowFormMatchesTheScalarRule) {
  Env env;
  uint32_t seed = 11;
  for (int32_t id = 52; id <= 55; ++id)
    for (int32_t shift : {2, 4, 8})
      for (int32_t k : {1, 2, 3, 4, 5})
        for (int32_t outs : {0, 7, 8, 9, 15, 16, 17, 33})
          for (int32_t left : {0, 1, 2, 3})
            for (int32_t top : {0, 1}) {
              const int32_t rw = k * outs + (k > 1 ? k - 1 : 0), rh = 2 * k + 1;
              const int32_t sw = left + rw + 1, sh = top + rh;
              const intptr_t pitch = 2 * intptr_t{sw} + 2;
              std::vector<uint8_t> buf = random_bytes(size_t(pitch * (sh - 1) + 2 * sw), seed++);
              Image src = mosaic_view(id, sw, sh, buf.data(), pitch);
              const Rect rect{left, top, left + rw, top + rh};
              const bayer::Words in{buf.data(), pitch};
              Image a, b;
              construct_Image(&a, &env.env);
              construct_Image(&b, &env.env);
              const ErrorCode want = outs > 0 ? VNR_OK : VNR_ERROR_MALLOC;
              ASSERT_EQ(bayer::shrink(&a, &src, &rect, k, bayer::Depth::unpacked, shift, true, in), want);
              ASSERT_EQ(bayer::shrink(&b, &src, &rect, k, bayer::Depth::unpacked, shift, true, in,
                                      bayer::Bayer16RowNeon{buf.data(), pitch, left, shift}),
                        want);
              if (outs > 0) {
                EXPECT_EQ(read_out(a), read_out(b)) << "id " << id << " shift " << shift << " k " << k
                                                    << " outs " << outs << " left " << left;
              }
              Image_init(&a, 0, 0, nullptr, IMAGE_FORMAT_NONE);
              Image_init(&b, 0, 0, nullptr, IMAGE_FORMAT_NONE);
            }
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE
