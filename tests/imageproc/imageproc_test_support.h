// Test support of the toolbox: an environment, an optional executor, and caller images whose planes are
// separate buffers of exactly the bytes the image needs (so an overrun shows), with optional row padding.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "image/image.h"
#include "imageproc/imageproc.h"
#include "runtime/environment.h"
#include "runtime/parallel_executor.h"

namespace vnr::VNR_INSTANCE::iptest {

struct Env {
  explicit Env(int32_t bytes = 32 << 20) : buffer(size_t(bytes)) {
    EXPECT_EQ(construct_Environment(&env, buffer.data(), bytes), VNR_OK);
  }
  ~Env() { destruct_Environment(&env); }
  Environment env;
  std::vector<uint8_t> buffer;
};

// An executor with `workers` started threads (0: none attached).
struct Proc {
  explicit Proc(Env* e, int32_t workers = 0) {
    construct_ImageProc(&proc, &e->env);
    if (workers > 0) {
      EXPECT_EQ(construct_ParallelExecutor(&ex, &e->env), VNR_OK);
      ex.settings.requestedWorkers = workers;
      ex.settings.pin = 0;
      EXPECT_EQ(ParallelExecutor_init(&ex, workers, 64), VNR_OK);
      ImageProc_setParallelExecutor(&proc, &ex);
      has_ex = true;
    }
  }
  ~Proc() {
    destruct_ImageProc(&proc);
    if (has_ex) destruct_ParallelExecutor(&ex);
  }
  ImageProc proc;
  ParallelExecutor ex;
  bool has_ex = false;
};

inline int32_t pixel_bytes(int32_t f) {
  return plane0_pixel_bytes(f);
}

// A caller image: planes in their own exactly sized buffers, rows `pad` bytes longer than needed
// (pad must be 0 in an instance without pitches).
struct TImage {
  TImage(int32_t w, int32_t h, int32_t f, int32_t pad = 0) {
    construct_Image(&im, nullptr);
    im.width = w;
    im.height = h;
    im.format = f;
    im.external = 1;
    const int32_t cw = (w + 1) / 2, ch = (h + 1) / 2;
    int64_t rb[3] = {int64_t(w) * pixel_bytes(f), 0, 0}, rows[3] = {h, 0, 0};
    if (f == IMAGE_FORMAT_YUV420_SEMIPLANAR || f == IMAGE_FORMAT_YVU420_SEMIPLANAR) {
      rb[1] = 2 * cw;
      rows[1] = ch;
    } else if (f == IMAGE_FORMAT_YUV420_PLANAR) {
      rb[1] = rb[2] = cw;
      rows[1] = rows[2] = ch;
    }
    for (int p = 0; p < 3; ++p) {
      if (rb[p] == 0) continue;
#if VNR_IMAGE_HAS_PITCHES
      pitch[p] = int32_t(rb[p] + pad);
#else
      (void)pad;
      pitch[p] = plane_pitch(&im, p);
      if (pitch[p] > rb[p]) rb[p] = pitch[p];
#endif
      width_bytes[p] = int32_t(rb[p]);
      const int64_t bytes = rows[p] > 0 ? (rows[p] - 1) * pitch[p] + rb[p] : 0;
      buf[p].assign(size_t(bytes > 0 ? bytes : 1), 0);
      nrows[p] = int32_t(rows[p]);
    }
    im.dat0 = buf[0].data();
    if (rb[1]) im.dat1 = buf[1].data();
    if (rb[2]) im.dat2 = buf[2].data();
#if VNR_IMAGE_HAS_PITCHES
    im.pitch0 = pitch[0];
    im.pitch1 = pitch[1];
    im.pitch2 = pitch[2];
#endif
  }
  TImage(const TImage&) = delete;
  uint8_t* row(int p, int32_t y) {
    return buf[p].data() + int64_t(y) * pitch[p];
  }
  template <typename T>
  T& at(int32_t x, int32_t y, int p = 0) {
    return *reinterpret_cast<T*>(row(p, y) + sizeof(T) * size_t(x));
  }
  // The used bytes of every row of every plane (padding excluded).
  std::vector<uint8_t> bytes() const {
    std::vector<uint8_t> out;
    for (int p = 0; p < 3; ++p)
      for (int32_t y = 0; y < nrows[p]; ++y) {
        const uint8_t* r = buf[p].data() + int64_t(y) * pitch[p];
        out.insert(out.end(), r, r + width_bytes[p]);
      }
    return out;
  }
  std::vector<uint8_t> plane_bytes(int p) const {
    std::vector<uint8_t> out;
    for (int32_t y = 0; y < nrows[p]; ++y) {
      const uint8_t* r = buf[p].data() + int64_t(y) * pitch[p];
      out.insert(out.end(), r, r + width_bytes[p]);
    }
    return out;
  }
  void fill_random(uint32_t seed) {
    std::mt19937 rng(seed);
    for (auto& b : buf)
      for (auto& v : b) v = uint8_t(rng());
  }
  void fill(uint8_t v) {
    for (auto& b : buf) std::fill(b.begin(), b.end(), v);
  }
  Image im;
  std::vector<uint8_t> buf[3];
  int32_t pitch[3] = {0, 0, 0};
  int32_t width_bytes[3] = {0, 0, 0};
  int32_t nrows[3] = {0, 0, 0};
};

// Row padding of the tests' padded images: whole 32-bit samples, so typed rows stay aligned.
inline constexpr int32_t kPad = VNR_IMAGE_HAS_PITCHES ? 12 : 0;

}  // namespace vnr::VNR_INSTANCE::iptest
