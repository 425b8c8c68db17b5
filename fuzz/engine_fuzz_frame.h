// A caller frame of the engine-interface harnesses: its descriptor and its planes, each plane allocated
// to exactly the bytes the descriptor's size promises in the engine's layout (the plane sizes of the
// common library's size query, in the instance the harness is built in).
#pragma once

#include <cstdint>
#include <cstdlib>

#include "engine_fuzz_support.h"
#include "image/image.h"
#include "velnor_image.h"

namespace fuzz_support {

// Descriptors of up to this many pixels get planes of every byte they promise; larger or non-positive
// sizes get planes of one byte (an engine must refuse them: its own size is far smaller).
constexpr int64_t kMaxFramePixels = int64_t(1) << 20;

// The bytes of plane i as the library's size query states them (what a host allocates), at least its
// rows at the default pitch.
inline int64_t plane_bytes(int32_t w, int32_t h, int32_t format, int i) {
  using namespace vnr::VNR_INSTANCE;
  const int planes = image_plane_count(format);
  const ImageSizeQuery q = planes == 3   ? (i == 0   ? IMAGE_SIZE_Y_BYTES
                                            : i == 1 ? IMAGE_SIZE_U_BYTES
                                                     : IMAGE_SIZE_V_BYTES)
                           : planes == 2 ? (i == 0 ? IMAGE_SIZE_Y_BYTES : IMAGE_SIZE_UV_BYTES)
                                         : IMAGE_SIZE_BYTES;
  int64_t b = image_size(w, h, format, q);
  if (b >= kImageSizeTooBig) return 0;
  // Where the query states less than the plane's rows at their default pitch (a chroma plane that some
  // instances' queries do not size), a host allocates the rows.
  const int64_t row = image_row_bytes(w, format, i), rows = image_plane_rows(h, format, i);
  if (row > 0 && rows > 0 && row < kImageSizeTooBig && rows < kImageSizeTooBig && row * rows > b)
    b = row * rows;
  return b > 0 ? b : 0;
}

inline bool allocatable(int32_t w, int32_t h) {
  return w > 0 && h > 0 && int64_t(w) * h <= kMaxFramePixels;
}

class Frame {
 public:
  // width x height is what the engine was set up for; now and then the descriptor disagrees (a side of
  // at most max_side, a few pixels off, or any value).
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
    const bool real = allocatable(data_.width, data_.height);
    const int32_t w = real ? data_.width : 0, h = real ? data_.height : 0;
    const int planes = vnr::VNR_INSTANCE::image_plane_count(format);
    const int missing = in.ConsumeIntegralInRange<int>(0, 31);  // now and then a null plane
    const uint32_t seed = in.ConsumeIntegral<uint32_t>();
    for (int i = 0; i < planes; ++i) {
      if (missing == i) continue;
      const int64_t bytes = w > 0 && h > 0 ? plane_bytes(w, h, format, i) : 0;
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
    const bool real = allocatable(d.width, d.height);
    const int32_t w = real ? d.width : 0, h = real ? d.height : 0;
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
