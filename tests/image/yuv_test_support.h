// Caller frames for the YUV image tests: every plane its own allocation of exactly the bytes that the
// instance's layout promises (plus an optional pitch padding), so the sanitizers see any access past it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "image/image.h"
#include "image/image_test_support.h"

namespace vnr::VNR_INSTANCE {

struct Frame {
  std::vector<uint8_t> plane[3];
  int64_t pitch[3] = {0, 0, 0};
  Image image{};

  uint8_t* row(int p, int64_t y) { return plane[p].data() + y * pitch[p]; }
};

// A frame of w x h pixels of the format over separately allocated planes; pad adds bytes to every row
// pitch (ignored where the record has no pitches).
inline void make_frame(Frame* f, Environment* env, int32_t w, int32_t h, int32_t format, int32_t pad = 0) {
  const int n = image_plane_count(format);
  uint8_t* dat[3] = {nullptr, nullptr, nullptr};
  for (int p = 0; p < n; ++p) {
    const int64_t rb = image_row_bytes(w, format, p);
    const int64_t rows = image_plane_rows(h, format, p);
    f->pitch[p] = VNR_IMAGE_HAS_PITCHES ? rb + pad : rb;
    f->plane[p].assign(rows > 0 && rb > 0 ? size_t(f->pitch[p] * (rows - 1) + rb) : 0, 0);
    dat[p] = f->plane[p].empty() ? nullptr : f->plane[p].data();
  }
  construct_Image(&f->image, env);
#if VNR_IMAGE_HAS_PITCHES
  if (n == 3) {
    ImagePlanarPlanes pp{{dat[0], dat[1], dat[2]},
                         {int32_t(f->pitch[0]), int32_t(f->pitch[1]), int32_t(f->pitch[2])}};
    ASSERT_EQ(Image_initWithPitch(&f->image, w, h, &pp, format), VNR_OK);
  } else if (n == 2) {
    ImageSemiplanarPlanes pp{{dat[0], dat[1]}, {int32_t(f->pitch[0]), int32_t(f->pitch[1])}};
    ASSERT_EQ(Image_initWithPitch(&f->image, w, h, &pp, format), VNR_OK);
  } else {
    ImagePackedPlanes pp{dat[0], int32_t(f->pitch[0])};
    ASSERT_EQ(Image_initWithPitch(&f->image, w, h, &pp, format), VNR_OK);
  }
#else
  if (n == 1) {
    ASSERT_EQ(Image_init(&f->image, w, h, dat[0], format), VNR_OK);
  } else {
    ASSERT_EQ(Image_init(&f->image, w, h, dat, format), VNR_OK);
  }
#endif
}

// Fills every byte of every plane (padding included) from a function of (plane, byte index in the row,
// row).
inline void fill_frame(Frame* f, const std::function<uint8_t(int, int64_t, int64_t)>& value) {
  for (int p = 0; p < 3; ++p) {
    if (f->plane[p].empty()) continue;
    for (size_t i = 0; i < f->plane[p].size(); ++i)
      f->plane[p][i] = value(p, int64_t(i) % f->pitch[p], int64_t(i) / f->pitch[p]);
  }
}

// Deterministic, well-mixed byte values for fixtures.
inline uint8_t mix(int64_t a, int64_t b, int64_t c) {
  uint32_t h = uint32_t(a) * 0x9E3779B1u ^ uint32_t(b) * 0x85EBCA77u ^ uint32_t(c) * 0xC2B2AE3Du;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 13;
  return uint8_t(h);
}

// The colour equations in their second form, the offsets folded into the constants.
struct Rgb3 {
  int r, g, b;
  bool operator==(const Rgb3&) const = default;
};
inline int clamp255(int v) {
  return v < 0 ? 0 : v > 255 ? 255 : v;
}
inline Rgb3 ref_rgb(int y, int u, int v) {
  return {clamp255(y + ((45941 * v - 5880448) >> 15)),
          clamp255(y - ((11272 * u + 23396 * v - 4437504) >> 15)),
          clamp255(y + ((58065 * u - 7432320) >> 15))};
}

// The luma shrink rule recomputed: L(x, y) is the luma of source pixel (x, y), (x0, y0) the source pixel
// of output (0, 0).
inline std::vector<uint8_t> ref_shrink(const std::function<int(int64_t, int64_t)>& L, int64_t x0, int64_t y0,
                                       int32_t w, int32_t h, int32_t k) {
  std::vector<uint8_t> out(size_t(w) * size_t(h));
  for (int32_t j = 0; j < h; ++j) {
    for (int32_t i = 0; i < w; ++i) {
      const int64_t x = x0 + int64_t(k) * i, y = y0 + int64_t(k) * j;
      int v;
      if (k == 2) {
        v = (L(x, y) + L(x + 1, y + 1)) / 2;
      } else if (k == 3 || k == 4) {
        v = (L(x, y) + L(x + 2, y) + L(x, y + 2) + L(x + 2, y + 2)) / 4;
      } else {
        v = L(x, y);
      }
      out[size_t(j) * size_t(w) + size_t(i)] = uint8_t(v);
    }
  }
  return out;
}

// The destination's pixels, row by row without the pitch.
inline std::vector<uint8_t> pixels_of(const Image& im, int64_t bytes_per_row);

// Runs a shrink on every rectangle at the factors 1 to k_max and compares each output with the rule:
// an empty output gives VNR_ERROR_MALLOC, any other a UINT8 image of the rule's size and pixels. With
// group_left, the blocks start at the rectangle's left rounded down to even.
template <class Shrink>
void expect_shrink_rule(Environment* env, const Image& src, const std::vector<Rect>& rects, int32_t k_max,
                        const Shrink& shrink, const std::function<int(int64_t, int64_t)>& L,
                        bool group_left = false) {
  for (const Rect& r : rects) {
    for (int32_t k = 1; k <= k_max; ++k) {
      Image dst;
      construct_Image(&dst, env);
      const int32_t w = (r.right - r.left) / k, h = (r.bottom - r.top) / k;
      const ErrorCode st = shrink(&dst, &src, &r, k);
      if (w == 0 || h == 0) {
        EXPECT_EQ(st, VNR_ERROR_MALLOC) << "format " << src.format << " k " << k;
        continue;
      }
      ASSERT_EQ(st, VNR_OK) << "format " << src.format << " k " << k;
      ASSERT_EQ(dst.format, IMAGE_FORMAT_UINT8);
      ASSERT_EQ(dst.width, w);
      ASSERT_EQ(dst.height, h);
      EXPECT_EQ(pixels_of(dst, w), ref_shrink(L, group_left ? r.left & ~1 : r.left, r.top, w, h, k))
          << "format " << src.format << " k " << k << " left " << r.left;
      Image_init(&dst, 0, 0, nullptr, IMAGE_FORMAT_NONE);
    }
  }
}

// The destination's pixels, row by row without the pitch.
inline std::vector<uint8_t> pixels_of(const Image& im, int64_t bytes_per_row) {
  std::vector<uint8_t> out;
  for (int64_t y = 0; y < im.height; ++y) {
    const uint8_t* r = im.dat0 + y * image_pitch(&im, 0);
    out.insert(out.end(), r, r + bytes_per_row);
  }
  return out;
}

}  // namespace vnr::VNR_INSTANCE
