// Merges of odd and even frame sizes in every YUV layout the engine takes, through the public interface:
// a work buffer of exactly the asked size and frames whose planes are separate allocations of exactly
// the image model's size (subsampled and paired dimensions of odd sizes round up), so the sanitizers see
// any access past a plane. The bracket moves and holds an object that moves between the exposures, so
// alignment, ghost removal (its exposure shift included), merging and the level stretch all run, in
// step mode and in run mode on three threads, which give the same bytes.
#include <memory>
#include <string>

#include "image/image.h"
#include "lumivex_test_support.h"

namespace vnr::VNR_INSTANCE::lumivex_test {
namespace {

struct Layout {
  const char* name;
  int32_t format;
};

constexpr Layout kLayouts[] = {{"YUV420_SEMIPLANAR", IMAGE_FORMAT_YUV420_SEMIPLANAR},
                               {"YVU420_SEMIPLANAR", IMAGE_FORMAT_YVU420_SEMIPLANAR},
                               {"YUV420_PLANAR", IMAGE_FORMAT_YUV420_PLANAR},
                               {"YUV422_SEMIPLANAR", IMAGE_FORMAT_YUV422_SEMIPLANAR},
                               {"YVU422_SEMIPLANAR", IMAGE_FORMAT_YVU422_SEMIPLANAR},
                               {"YUV422_YUYV", IMAGE_FORMAT_YUV422_YUYV},
                               {"YUV422_YVYU", IMAGE_FORMAT_YUV422_YVYU},
                               {"YUV422_VYUY", IMAGE_FORMAT_YUV422_VYUY},
                               {"YUV422_UYVY", IMAGE_FORMAT_YUV422_UYVY}};

// A frame of any of the layouts in planes of the image model's sizes, each its own allocation.
struct AnyFrame {
  int32_t w, h, format;
  int planes;
  std::unique_ptr<uint8_t[]> plane[3];
  int64_t bytes[3] = {0, 0, 0};
  int32_t pitch[3] = {0, 0, 0};
  AnyFrame(int32_t width, int32_t height, int32_t f) : w(width), h(height), format(f) {
    planes = image_plane_count(f);
    for (int i = 0; i < planes; ++i) {
      pitch[i] = int32_t(image_row_bytes(w, f, i));
      bytes[i] = int64_t(pitch[i]) * image_plane_rows(h, f, i);
      plane[i].reset(new uint8_t[size_t(bytes[i])]);
      std::memset(plane[i].get(), 0x5A, size_t(bytes[i]));
    }
  }
  AnyFrame(const AnyFrame& o) : AnyFrame(o.w, o.h, o.format) {
    for (int i = 0; i < planes; ++i) std::memcpy(plane[i].get(), o.plane[i].get(), size_t(bytes[i]));
  }
  velnor_ImageData desc() const {
    velnor_ImageData d{};
    d.width = w;
    d.height = h;
    for (int i = 0; i < planes; ++i) d.planes.plane[i] = plane[i].get();
    return d;
  }
  // Equality of the image's bytes: every plane byte but the second luma byte of the last group of a
  // packed row of odd width, which holds no pixel.
  bool operator==(const AnyFrame& o) const {
    for (int i = 0; i < planes; ++i) {
      for (int64_t k = 0; k < bytes[i]; ++k) {
        if (packed() && (w & 1) != 0 && k % pitch[0] == luma_at(w - 1, 0) + 2) continue;
        if (plane[i][k] != o.plane[i][k]) return false;
      }
    }
    return true;
  }
  bool packed() const { return planes == 1; }
  // Byte offsets of pixel (x, y)'s luma and of its chroma sample's U and V, in their planes.
  int64_t luma_at(int32_t x, int32_t y) const {
    if (!packed()) return int64_t(y) * pitch[0] + x;
    const bool lumaFirst = format == IMAGE_FORMAT_YUV422_YUYV || format == IMAGE_FORMAT_YUV422_YVYU;
    return int64_t(y) * pitch[0] + 4 * (x / 2) + (lumaFirst ? 0 : 1) + 2 * (x & 1);
  }
  void chroma_at(int32_t x, int32_t y, int64_t* u, int64_t* v) const {
    const bool is420 = format == IMAGE_FORMAT_YUV420_SEMIPLANAR || format == IMAGE_FORMAT_YVU420_SEMIPLANAR ||
                       format == IMAGE_FORMAT_YUV420_PLANAR;
    const int32_t cy = is420 ? y / 2 : y;
    if (format == IMAGE_FORMAT_YUV420_PLANAR) {
      *u = *v = int64_t(cy) * pitch[1] + x / 2;
    } else if (!packed()) {
      const bool swap = format == IMAGE_FORMAT_YVU420_SEMIPLANAR || format == IMAGE_FORMAT_YVU422_SEMIPLANAR;
      const int64_t base = int64_t(cy) * pitch[1] + 2 * (x / 2);
      *u = base + (swap ? 1 : 0);
      *v = base + (swap ? 0 : 1);
    } else {
      const int64_t g = int64_t(y) * pitch[0] + 4 * (x / 2);
      switch (format) {
        case IMAGE_FORMAT_YUV422_YUYV:
          *u = g + 1, *v = g + 3;
          break;
        case IMAGE_FORMAT_YUV422_YVYU:
          *u = g + 3, *v = g + 1;
          break;
        case IMAGE_FORMAT_YUV422_VYUY:
          *u = g + 2, *v = g + 0;
          break;
        default:
          *u = g + 0, *v = g + 2;
          break;  // UYVY
      }
    }
  }
  uint8_t* chroma_plane(int which) const {
    if (packed()) return plane[0].get();
    return format == IMAGE_FORMAT_YUV420_PLANAR ? plane[1 + which].get() : plane[1].get();
  }
};

// The moving-object bracket's luma in the layout, with a smooth colour field in the chroma.
std::vector<AnyFrame> bracket_in(int32_t w, int32_t h, int32_t format) {
  const std::vector<Frame> lumas = moving_object_bracket(w, h);
  std::vector<AnyFrame> out;
  for (size_t k = 0; k < lumas.size(); ++k) {
    AnyFrame f(w, h, format);
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        f.plane[0][size_t(f.luma_at(x, y))] = lumas[k].y[size_t(y) * w + x];
        int64_t u, v;
        f.chroma_at(x, y, &u, &v);
        f.chroma_plane(0)[u] = uint8_t(128 + 20 * std::sin((x / 2 - double(k)) * 0.05));
        f.chroma_plane(1)[v] = uint8_t(128 + 15 * std::cos((y / 2 + double(k)) * 0.04));
      }
    out.push_back(f);
  }
  return out;
}

struct Outcome {
  ErrorCode result = 0;
  uint32_t status = 0;
  std::vector<AnyFrame> frames;
};

// One merge as the photo adapter drives it (the output is the first frame's own planes), in a work
// buffer of exactly the asked size: step mode for thread count 0, else run mode.
Outcome merge(const std::vector<AnyFrame>& bracket, const Layout& l, int32_t threads) {
  const int32_t w = bracket[0].w, h = bracket[0].h;
  const int32_t size = velnor_Lumivex_getBufferSize(w, h, l.name);
  EXPECT_GT(size, 0);
  std::unique_ptr<uint8_t[]> buffer(new uint8_t[size_t(size)]);
  velnor_Lumivex handle = nullptr;
  Outcome o{0, 0, bracket};
  EXPECT_EQ(velnor_Lumivex_initialize(&handle, buffer.get(), size, threads, nullptr), VNR_OK);
  EXPECT_EQ(velnor_Lumivex_setImageFormat(&handle, l.name), VNR_OK);
  std::vector<velnor_ImageData> d;
  for (const AnyFrame& f : o.frames) d.push_back(f.desc());
  std::vector<velnor_ImageData*> p;
  for (auto& x : d) p.push_back(&x);
  o.result = velnor_Lumivex_merge(&handle, &d[0], p.data(), uint32_t(p.size()));
  if (threads == 0 && o.result == 1) o.result = run_steps(&handle);
  o.status = velnor_Lumivex_getMergeStatus(&handle);
  EXPECT_EQ(velnor_Lumivex_finalize(&handle), VNR_OK);
  return o;
}

struct Size {
  int32_t w, h;
};

TEST(LumivexSizes, OddAndEvenSizesMergeInEveryLayoutAndMode) {
  const Size sizes[] = {{160, 121}, {161, 120}, {161, 121}, {101, 100}, {160, 120}};
  for (const Layout& l : kLayouts) {
    for (const Size& s : sizes) {
      SCOPED_TRACE(testing::Message() << l.name << " " << s.w << "x" << s.h);
      const std::vector<AnyFrame> bracket = bracket_in(s.w, s.h, l.format);
      const Outcome step = merge(bracket, l, 0);
      EXPECT_EQ(step.result, 0u);
      EXPECT_EQ(step.status, 0u);
      EXPECT_FALSE(step.frames[0] == bracket[0]);
      for (int32_t threads : {3}) {
        const Outcome run = merge(bracket, l, threads);
        EXPECT_EQ(run.result, 0u) << threads << " threads";
        EXPECT_EQ(run.status, step.status) << threads << " threads";
        EXPECT_TRUE(run.frames[0] == step.frames[0]) << threads << " threads";
      }
    }
  }
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE::lumivex_test
