// Sample photos of python3-skimage's data set for end-to-end tests: the binary PPM files that
// tests/engines/imagestab/make_photos.py converts at configure time into VNR_TEST_PHOTO_DIR, read as
// full-resolution Y, U and V planes. A test skips when its photo is missing (ok() is false).
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace vnr::VNR_INSTANCE::photo_test {

// A photo as full-resolution Y, U and V planes.
struct Photo {
  int32_t w = 0, h = 0;
  std::vector<uint8_t> y, u, v;
  bool ok() const { return w > 0; }
};

inline Photo load_photo(const char* name) {
  Photo p;
  const std::string path = std::string(VNR_TEST_PHOTO_DIR) + "/" + name + ".ppm";
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return p;
  int w = 0, h = 0, maxv = 0;
  if (std::fscanf(f, "P6 %d %d %d", &w, &h, &maxv) != 3 || maxv != 255 || std::fgetc(f) == EOF) {
    std::fclose(f);
    return p;
  }
  std::vector<uint8_t> rgb(size_t(w) * h * 3);
  const size_t got = std::fread(rgb.data(), 1, rgb.size(), f);
  std::fclose(f);
  if (got != rgb.size()) return p;
  p.w = w, p.h = h;
  p.y.resize(size_t(w) * h), p.u.resize(p.y.size()), p.v.resize(p.y.size());
  for (size_t i = 0; i < p.y.size(); ++i) {
    const int r = rgb[3 * i], g = rgb[3 * i + 1], b = rgb[3 * i + 2];
    // BT.601 full range in integers.
    p.y[i] = uint8_t((77 * r + 150 * g + 29 * b + 128) >> 8);
    p.u[i] = uint8_t(std::clamp((-43 * r - 85 * g + 128 * b + 128) / 256 + 128, 0, 255));
    p.v[i] = uint8_t(std::clamp((128 * r - 107 * g - 21 * b + 128) / 256 + 128, 0, 255));
  }
  return p;
}

}  // namespace vnr::VNR_INSTANCE::photo_test
