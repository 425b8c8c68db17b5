// Fixtures of the warp-kernel tests: YUV frames whose planes are allocated separately with exactly the
// bytes their layout needs (row pitches set where the build's Image has them), and cell corners.
#pragma once

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "image/image.h"

namespace vnr::VNR_INSTANCE::warp_test {

// Row bytes and rows of plane p of a w x h frame.
inline void plane_shape(int32_t f, int32_t w, int32_t h, int p, size_t& rowBytes, size_t& rows) {
  rowBytes = rows = 0;
  const size_t W = size_t(w), H = size_t(h);
  if (f >= IMAGE_FORMAT_YUV422_YUYV && f <= IMAGE_FORMAT_YUV422_UVYY) {
    if (p == 0) rowBytes = 2 * W, rows = H;
    return;
  }
  switch (f) {
    case IMAGE_FORMAT_YUV422_PLANAR:
      rowBytes = p == 0 ? W : W / 2, rows = H;
      break;
    case IMAGE_FORMAT_YUV422_SEMIPLANAR:
    case IMAGE_FORMAT_YVU422_SEMIPLANAR:
      if (p < 2) rowBytes = W, rows = H;
      break;
    case IMAGE_FORMAT_YUV420_PLANAR:
      rowBytes = p == 0 ? W : W / 2, rows = p == 0 ? H : H / 2;
      break;
    case IMAGE_FORMAT_YUV420_SEMIPLANAR:
    case IMAGE_FORMAT_YVU420_SEMIPLANAR:
      if (p < 2) rowBytes = W, rows = p == 0 ? H : H / 2;
      break;
    default:
      if (p == 0) rowBytes = W, rows = H;
      break;
  }
}

struct Frame {
  Image im{};
  std::vector<uint8_t> plane[3];
  size_t rowBytes[3]{}, rows[3]{};

  Frame(int32_t format, int32_t w, int32_t h) {
    im.width = w;
    im.height = h;
    im.format = format;
    im.external = 1;
    uint8_t** dat[3] = {&im.dat0, &im.dat1, &im.dat2};
    for (int p = 0; p < 3; ++p) {
      plane_shape(format, w, h, p, rowBytes[p], rows[p]);
      plane[p].assign(rowBytes[p] * rows[p], 0);
      *dat[p] = plane[p].empty() ? nullptr : plane[p].data();
    }
#if VNR_IMAGE_HAS_PITCHES
    im.pitch0 = int32_t(rowBytes[0]);
    im.pitch1 = int32_t(rowBytes[1]);
    im.pitch2 = int32_t(rowBytes[2]);
#endif
  }
  Frame(const Frame& o) : im(o.im) {
    uint8_t** dat[3] = {&im.dat0, &im.dat1, &im.dat2};
    for (int p = 0; p < 3; ++p) {
      plane[p] = o.plane[p];
      rowBytes[p] = o.rowBytes[p];
      rows[p] = o.rows[p];
      *dat[p] = plane[p].empty() ? nullptr : plane[p].data();
    }
  }
  Frame& operator=(const Frame&) = delete;

  void fill_random(uint32_t seed) {
    std::mt19937 rng(seed);
    for (auto& pl : plane)
      for (auto& b : pl) b = uint8_t(rng());
  }
  // Byte at column c of row r of plane p (checked against the plane's shape).
  uint8_t at(int p, int64_t c, int64_t r) const {
    EXPECT_TRUE(c >= 0 && r >= 0 && size_t(c) < rowBytes[p] && size_t(r) < rows[p])
        << "plane " << p << " col " << c << " row " << r;
    if (c < 0 || r < 0 || size_t(c) >= rowBytes[p] || size_t(r) >= rows[p]) return 0;
    return plane[p][size_t(r) * rowBytes[p] + size_t(c)];
  }
  uint8_t& ref(int p, int64_t c, int64_t r) {
    return plane[p][size_t(r) * rowBytes[p] + size_t(c)];
  }
  bool same(const Frame& o) const {
    return plane[0] == o.plane[0] && plane[1] == o.plane[1] && plane[2] == o.plane[2];
  }
};

// Corners of a cell {x0, y0, x1, y1} under the affine map (x, y) -> (a x + b y + c, d x + e y + f).
struct Affine {
  double a = 1, b = 0, c = 0, d = 0, e = 1, f = 0;
  void map(double x, double y, double& u, double& v) const {
    u = a * x + b * y + c;
    v = d * x + e * y + f;
  }
};
inline void cell_corners(const Affine& m, const int32_t* cell, double* out) {
  m.map(cell[0], cell[1], out[0], out[1]);
  m.map(cell[2], cell[1], out[2], out[3]);
  m.map(cell[0], cell[3], out[4], out[5]);
  m.map(cell[2], cell[3], out[6], out[7]);
}

}  // namespace vnr::VNR_INSTANCE::warp_test
