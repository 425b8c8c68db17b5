// Test support for the HDR pixel operations: an environment with an optional executor, and images whose
// planes are separately allocated buffers of exactly the layout's size (so the sanitizers see an overrun).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "image/image.h"
#include "runtime/environment.h"
#include "runtime/parallel_executor.h"

namespace vnr::VNR_INSTANCE {

// Bytes and rows of plane i of a w x h image of the format (0 rows: no such plane); subsampled chroma
// planes round up, as the library's own buffers do.
inline void plane_geometry(int32_t format, int32_t w, int32_t h, int i, int32_t* row_bytes, int32_t* rows) {
  *row_bytes = 0;
  *rows = 0;
  switch (format) {
    case IMAGE_FORMAT_YUV422_YUYV:
    case IMAGE_FORMAT_YUV422_YVYU:
    case IMAGE_FORMAT_YUV422_VYUY:
    case IMAGE_FORMAT_YUV422_UYVY:
      if (i == 0) *row_bytes = 2 * (w + (w & 1)), *rows = h;  // whole pixel-pair groups
      return;
    case IMAGE_FORMAT_YUV422_SEMIPLANAR:
    case IMAGE_FORMAT_YVU422_SEMIPLANAR:
      if (i == 0) *row_bytes = w, *rows = h;
      if (i == 1) *row_bytes = w + (w & 1), *rows = h;
      return;
    case IMAGE_FORMAT_YUV420_SEMIPLANAR:
    case IMAGE_FORMAT_YVU420_SEMIPLANAR:
      if (i == 0) *row_bytes = w, *rows = h;
      if (i == 1) *row_bytes = w + (w & 1), *rows = (h + 1) / 2;
      return;
    case IMAGE_FORMAT_YUV420_PLANAR:
      if (i == 0) *row_bytes = w, *rows = h;
      if (i > 0) *row_bytes = (w + 1) / 2, *rows = (h + 1) / 2;
      return;
    case IMAGE_FORMAT_INT32:
      if (i == 0) *row_bytes = 4 * w, *rows = h;
      return;
    case IMAGE_FORMAT_RGB888:
      if (i == 0) *row_bytes = 3 * w, *rows = h;
      return;
    default:
      if (i == 0) *row_bytes = w, *rows = h;
      return;
  }
}

// An external image over its own exactly sized plane buffers.
struct TestImage {
  Image im{};
  std::vector<uint8_t> plane[3];
  int32_t row_bytes[3]{};
  int32_t rows[3]{};

  TestImage(int32_t w, int32_t h, int32_t format, uint32_t seed = 1, int32_t pad = 0) {
    im.width = w;
    im.height = h;
    im.format = format;
    im.external = 1;
    std::mt19937 rng(seed);
    uint8_t** dat[3] = {&im.dat0, &im.dat1, &im.dat2};
    int32_t* pitch[3] = {&im.pitch0, &im.pitch1, &im.pitch2};
    for (int i = 0; i < 3; ++i) {
      plane_geometry(format, w, h, i, &row_bytes[i], &rows[i]);
      if (rows[i] == 0 || row_bytes[i] == 0) continue;
      const int32_t p = row_bytes[i] + pad;
      plane[i].resize(size_t(p) * size_t(rows[i] - 1) + size_t(row_bytes[i]));
      for (uint8_t& v : plane[i]) v = uint8_t(rng());
      *dat[i] = plane[i].data();
      *pitch[i] = p;
    }
  }
  TestImage(const TestImage& o)
      : im(o.im),
        plane{o.plane[0], o.plane[1], o.plane[2]},
        row_bytes{o.row_bytes[0], o.row_bytes[1], o.row_bytes[2]},
        rows{o.rows[0], o.rows[1], o.rows[2]} {
    rebind();
  }
  TestImage& operator=(const TestImage&) = delete;
  void rebind() {
    uint8_t** dat[3] = {&im.dat0, &im.dat1, &im.dat2};
    for (int i = 0; i < 3; ++i) *dat[i] = plane[i].empty() ? nullptr : plane[i].data();
  }
  int32_t pitch(int i) const { return i == 0 ? im.pitch0 : i == 1 ? im.pitch1 : im.pitch2; }
  uint8_t& at(int i, int32_t x, int32_t y) { return plane[i][size_t(y) * size_t(pitch(i)) + size_t(x)]; }
  uint8_t at(int i, int32_t x, int32_t y) const { return plane[i][size_t(y) * size_t(pitch(i)) + size_t(x)]; }
  void fill(uint8_t v) {
    for (auto& p : plane)
      for (uint8_t& b : p) b = v;
  }
  // The pixels of every plane, row by row (row padding is not compared).
  bool same_pixels(const TestImage& o) const {
    for (int i = 0; i < 3; ++i) {
      if (rows[i] != o.rows[i] || row_bytes[i] != o.row_bytes[i]) return false;
      for (int32_t y = 0; y < rows[i]; ++y)
        for (int32_t x = 0; x < row_bytes[i]; ++x)
          if (at(i, x, y) != o.at(i, x, y)) return false;
    }
    return true;
  }
};

// An environment over its own buffer, with an executor of a given number of workers (caller included).
class PixelEnv {
 public:
  explicit PixelEnv(int32_t size = 8 << 20) : buffer_(size_t(size)) {
    EXPECT_EQ(construct_Environment(&env_, buffer_.data(), int32_t(buffer_.size())), VNR_OK);
  }
  ~PixelEnv() {
    if (executor_) destruct_ParallelExecutor(&ex_);
    destruct_Environment(&env_);
  }
  Environment* env() { return &env_; }
  ParallelExecutor* executor(int32_t workers) {
    if (executor_) destruct_ParallelExecutor(&ex_);
    EXPECT_EQ(construct_ParallelExecutor(&ex_, &env_), VNR_OK);
    ex_.settings.requestedWorkers = workers - 1;
    ex_.settings.callerParticipates = 1;
    ex_.settings.pin = 0;
    EXPECT_EQ(ParallelExecutor_init(&ex_, 64, 64), VNR_OK);
    executor_ = true;
    return &ex_;
  }

 private:
  std::vector<uint8_t> buffer_;
  Environment env_;
  ParallelExecutor ex_;
  bool executor_ = false;
};

}  // namespace vnr::VNR_INSTANCE
