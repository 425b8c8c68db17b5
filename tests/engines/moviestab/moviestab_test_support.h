// Test support for the video stabiliser's modules: an engine environment over a buffer of its own, motion
// builders and YUV 4:2:0 frames whose planes are separate allocations of exactly their size, so that the
// sanitizers see any read or write outside them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "image/image.h"
#include "motion/mvec6f32.h"
#include "motion/mvec8real.h"
#include "runtime/environment.h"

namespace vnr::VNR_INSTANCE::test {

class Env {
 public:
  explicit Env(int32_t size = 1 << 20) : buffer_(new uint64_t[size_t(size) / 8]), size_(size) {
    EXPECT_EQ(construct_Environment(&env_, buffer_.get(), size_), VNR_OK);
  }
  ~Env() { destruct_Environment(&env_); }
  Env(const Env&) = delete;
  Env& operator=(const Env&) = delete;
  Environment* get() { return &env_; }
  // Every block returned to the heap.
  bool clean() { return Heap2_checks(&env_.heap) == 1 && destruct_Heap2(&env_.heap) == VNR_OK; }

 private:
  std::unique_ptr<uint64_t[]> buffer_;
  int32_t size_;
  Environment env_;
};

inline Mvec6F32 ident6() {
  Mvec6F32 m;
  Mvec6F32_setIdentity(&m);
  return m;
}

inline Mvec6F32 shift6(double tx, double ty) {
  Mvec6F32 m = ident6();
  m.tx = int32_t(tx * 32768.0);
  m.ty = int32_t(ty * 32768.0);
  return m;
}

inline Mvec8Real ident8() {
  Mvec8Real m;
  Mvec8Real_setIdentity(&m);
  return m;
}

inline Mvec8Real shift8(double tx, double ty) {
  Mvec8Real m = ident8();
  m.m[2] = tx;
  m.m[5] = ty;
  return m;
}

// A YUV 4:2:0 frame (planar, or semi-planar in either order) with planes of exactly pitch × rows bytes,
// each its own allocation. With a skew, each plane starts that many bytes into its allocation (an address
// off the allocator's alignment) and still ends where the allocation ends.
struct Frame {
  int32_t width, height, format;
  std::vector<std::unique_ptr<uint8_t[]>> blocks;
  std::vector<uint8_t*> planes;
  std::vector<int32_t> pitches, rows, rowBytes;
  Image image{};

  Frame(int32_t w, int32_t h, int32_t f, int32_t pad = 0, int32_t skew = 0) : width(w), height(h), format(f) {
    const int32_t cw = (w + 1) / 2, ch = (h + 1) / 2;
    if (f == IMAGE_FORMAT_YUV420_PLANAR) {
      rowBytes = {w, cw, cw};
      rows = {h, ch, ch};
    } else {
      rowBytes = {w, (w + 1) & ~1};
      rows = {h, ch};
    }
    for (size_t k = 0; k < rowBytes.size(); ++k) {
      // Luma rows stay packed except where a pad is asked for; chroma rows may carry the pad.
      pitches.push_back(rowBytes[k] + pad);
      blocks.emplace_back(new uint8_t[size_t(skew) + size_t(pitches[k]) * size_t(rows[k])]);
      planes.push_back(blocks[k].get() + skew);
      std::fill_n(planes[k], size_t(pitches[k]) * size_t(rows[k]), uint8_t(0xEE));
    }
    image.width = w;
    image.height = h;
    image.format = f;
    image.external = 1;
    image.dat0 = planes[0];
    image.pitch0 = pitches[0];
    image.dat1 = planes[1];
    image.pitch1 = pitches[1];
    if (planes.size() > 2) {
      image.dat2 = planes[2];
      image.pitch2 = pitches[2];
    }
  }
  uint8_t& at(int k, int32_t x, int32_t y) {
    return planes[size_t(k)][size_t(y) * size_t(pitches[size_t(k)]) + size_t(x)];
  }
  void fill_random(uint32_t seed) {
    std::mt19937 rng(seed);
    for (size_t k = 0; k < planes.size(); ++k) {
      for (int32_t y = 0; y < rows[k]; ++y) {
        for (int32_t x = 0; x < rowBytes[k]; ++x) at(int(k), x, y) = uint8_t(rng());
      }
    }
  }
  // Equality of the pixel bytes (pads excepted).
  bool same_pixels(const Frame& o) const {
    for (size_t k = 0; k < planes.size(); ++k) {
      for (int32_t y = 0; y < rows[k]; ++y) {
        for (int32_t x = 0; x < rowBytes[k]; ++x) {
          if (planes[k][size_t(y) * size_t(pitches[k]) + size_t(x)] !=
              o.planes[k][size_t(y) * size_t(o.pitches[k]) + size_t(x)]) {
            return false;
          }
        }
      }
    }
    return true;
  }
};

}  // namespace vnr::VNR_INSTANCE::test
