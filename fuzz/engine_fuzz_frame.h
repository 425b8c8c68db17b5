// A caller frame of the engine-interface harnesses: its descriptor and its planes, each plane allocated
// to exactly the bytes the descriptor's size promises in the engine's layout (the common library's
// geometry of the instance the harness is built in).
#pragma once

#include <cstdint>
#include <cstdlib>

#include "engine_fuzz_support.h"
#include "image/image.h"
#include "velnor_image.h"

namespace fuzz_support {

class Frame {
 public:
  // width x height is what the engine was set up for; now and then the descriptor disagrees. Sides
  // beyond max_side get planes of one byte.
  Frame(FuzzedDataProvider& in, int32_t width, int32_t height, int32_t format, int32_t max_side) {
    data_ = velnor_ImageData{};
    data_.width = width;
    data_.height = height;
    if (in.ConsumeIntegralInRange<int>(0, 7) == 0) {
      data_.width = in.ConsumeBool()
                        ? fuzzed_side(in, 2, max_side)
                        : int32_t(uint32_t(width) + uint32_t(in.ConsumeIntegralInRange<int32_t>(-3, 3)));
      data_.height = in.ConsumeBool()
                         ? fuzzed_side(in, 2, max_side)
                         : int32_t(uint32_t(height) + uint32_t(in.ConsumeIntegralInRange<int32_t>(-3, 3)));
    }
    const int32_t w = data_.width > 0 && data_.width <= max_side ? data_.width : 0;
    const int32_t h = data_.height > 0 && data_.height <= max_side ? data_.height : 0;
    const int planes = vnr::VNR_INSTANCE::image_plane_count(format);
    const int missing = in.ConsumeIntegralInRange<int>(0, 31);  // now and then a null plane
    const uint32_t seed = in.ConsumeIntegral<uint32_t>();
    for (int i = 0; i < planes; ++i) {
      if (missing == i) continue;
      int64_t bytes = 0;
      if (w > 0 && h > 0) {
        const int64_t row = vnr::VNR_INSTANCE::image_row_bytes(w, format, i);
        const int64_t rows = vnr::VNR_INSTANCE::image_plane_rows(h, format, i);
        bytes = row > 0 && rows > 0 ? row * rows : 0;
      }
      bytes_[i] = size_t(bytes);
      planes_[i] = alloc_filled(size_t(bytes), seed + uint32_t(i));
      data_.planes.plane[i] = planes_[i];
    }
  }
  ~Frame() {
    for (uint8_t* p : planes_) std::free(p);
  }
  Frame(const Frame&) = delete;
  Frame& operator=(const Frame&) = delete;
  const velnor_ImageData* get() const { return &data_; }
  velnor_ImageData* mut() { return &data_; }
  size_t bytes(int i) const { return bytes_[i]; }

 private:
  velnor_ImageData data_;
  uint8_t* planes_[3] = {nullptr, nullptr, nullptr};
  size_t bytes_[3] = {0, 0, 0};
};

// A frame with row pitches: each plane's pitch is its row bytes plus a fuzzed padding (now and then
// shorter than a row, which the engine must refuse), and the plane holds exactly pitch x rows bytes.
class FrameEx {
 public:
  FrameEx(FuzzedDataProvider& in, int32_t width, int32_t height, int32_t format, int32_t max_side) {
    ex_ = velnor_ImageDataEx{};
    velnor_ImageData& d = ex_.data;
    d.width = width;
    d.height = height;
    if (in.ConsumeIntegralInRange<int>(0, 7) == 0) {
      d.width = in.ConsumeBool()
                    ? fuzzed_side(in, 2, max_side)
                    : int32_t(uint32_t(width) + uint32_t(in.ConsumeIntegralInRange<int32_t>(-3, 3)));
      d.height = in.ConsumeBool()
                     ? fuzzed_side(in, 2, max_side)
                     : int32_t(uint32_t(height) + uint32_t(in.ConsumeIntegralInRange<int32_t>(-3, 3)));
    }
    const int32_t w = d.width > 0 && d.width <= max_side ? d.width : 0;
    const int32_t h = d.height > 0 && d.height <= max_side ? d.height : 0;
    const int planes = vnr::VNR_INSTANCE::image_plane_count(format);
    const int missing = in.ConsumeIntegralInRange<int>(0, 31);
    const uint32_t seed = in.ConsumeIntegral<uint32_t>();
    for (int i = 0; i < planes; ++i) {
      const int64_t row = w > 0 ? vnr::VNR_INSTANCE::image_row_bytes(w, format, i) : 0;
      const int64_t rows = h > 0 ? vnr::VNR_INSTANCE::image_plane_rows(h, format, i) : 0;
      const int32_t pad = in.ConsumeIntegralInRange<int>(0, 15) == 0
                              ? in.ConsumeIntegralInRange<int32_t>(-8, -1)
                              : in.ConsumeIntegralInRange<int32_t>(0, 9);
      const int64_t pitch = row + pad;
      ex_.pitch[i] = int32_t(pitch);
      if (missing == i) continue;
      const int64_t bytes = pitch > 0 && rows > 0 ? pitch * rows : 0;
      planes_[i] = alloc_filled(size_t(bytes), seed + uint32_t(i));
      d.planes.plane[i] = planes_[i];
    }
  }
  ~FrameEx() {
    for (uint8_t* p : planes_) std::free(p);
  }
  FrameEx(const FrameEx&) = delete;
  FrameEx& operator=(const FrameEx&) = delete;
  const velnor_ImageDataEx* get() const { return &ex_; }

 private:
  velnor_ImageDataEx ex_;
  uint8_t* planes_[3] = {nullptr, nullptr, nullptr};
};

}  // namespace fuzz_support
