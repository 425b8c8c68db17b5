// Colour equations and row walkers shared by the RGB-family image classes (four-channel, RGB565, RGB888):
// the full-range Q15 RGB -> YUV matrix, the single-pixel and pair chroma, and one walker per YUV layout
// family that takes its source pixels from a reader. Internal to the image classes.
#pragma once

#include <cstdint>

#include "image/image.h"
#include "image/image_uint8888.h"
#include "image/image_yuv422_interleaved.h"
#include "image/image_yuv444_interleaved.h"
#include "image/rgb_shrink_kernels.h"
#include "image/shrink.h"
#include "runtime/instance.h"

namespace vnr::VNR_INSTANCE::rgbyuv {

// Q15 weights; the luma weights add up to 32768 and each chroma row's negative weights to -16384.
inline constexpr int32_t kYr = 9798, kYg = 19235, kYb = 3735;
inline constexpr int32_t kUr = -5538, kUg = -10846, kUb = 16384;
inline constexpr int32_t kVr = 16384, kVg = -13730, kVb = -2654;

struct Rgb {
  int32_t r, g, b;
};

inline uint8_t luma(Rgb p) {
  const int32_t y = (kYr * p.r + kYg * p.g + kYb * p.b) >> 15;
  return static_cast<uint8_t>(y > 255 ? 255 : y);
}

// The chroma value c lies in -128 .. 127 after the upper guard; it is stored offset by 128.
inline uint8_t chroma_byte(int32_t c) {
  return static_cast<uint8_t>((c > 127 ? 127 : c) + 128);
}

inline uint8_t u_of(Rgb p) {
  return chroma_byte((kUr * p.r + kUg * p.g + kUb * p.b) >> 15);
}
inline uint8_t v_of(Rgb p) {
  return chroma_byte((kVr * p.r + kVg * p.g + kVb * p.b) >> 15);
}

// Chroma of two horizontally adjacent pixels: the floor of the mean of their chroma.
inline uint8_t u_of(Rgb a, Rgb b) {
  return chroma_byte((kUr * (a.r + b.r) + kUg * (a.g + b.g) + kUb * (a.b + b.b)) >> 16);
}
inline uint8_t v_of(Rgb a, Rgb b) {
  return chroma_byte((kVr * (a.r + b.r) + kVg * (a.g + b.g) + kVb * (a.b + b.b)) >> 16);
}

// Pixels of `Bpp` bytes with red, green and blue at byte positions r, g, b; rows `pitch` bytes apart.
template <int Bpp>
struct ChannelReader {
  const uint8_t* base;
  intptr_t pitch;
  int32_t r, g, b;
  Rgb operator()(int32_t x, int32_t y) const {
    const uint8_t* p = base + y * pitch + Bpp * x;
    return Rgb{p[r], p[g], p[b]};
  }
};

// Where a walker writes: plane 0 luma, then either two chroma planes (planar) or one plane of pairs.
struct YuvPlanes {
  uint8_t* y;
  intptr_t y_pitch;
  uint8_t* c1;  // U plane (planar) or the interleaved chroma plane (semi-planar)
  intptr_t c1_pitch;
  uint8_t* c2;  // V plane (planar only)
  intptr_t c2_pitch;
};

enum class Chroma { planar, semi_uv, semi_vu };

// Planar and semi-planar 4:2:2 (every row carries chroma) and 4:2:0 (even rows only, into chroma row
// y / 2) over columns [left, right) and rows [top, bottom); left is even. Pairs (x, x + 1) give two
// lumas and the pair chroma; an odd last column gives its luma and its own chroma. Chroma is written
// only as far as a chroma row reaches (c_row_bytes), so a plane whose rows are shorter than the
// rounded-up width (odd widths of exact-width layouts) is never written past a row.
template <class Reader>
void to_planes(const Reader& src, const YuvPlanes& d, Chroma layout, bool subsample_rows, int32_t left,
               int32_t top, int32_t right, int32_t bottom, intptr_t c_row_bytes) {
  for (int32_t y = top; y < bottom; ++y) {
    uint8_t* yrow = d.y + y * d.y_pitch;
    const bool chroma_row = !subsample_rows || (y & 1) == 0;
    const int32_t cy = subsample_rows ? y >> 1 : y;
    uint8_t* c1 = d.c1 + cy * d.c1_pitch;
    uint8_t* c2 = layout == Chroma::planar ? d.c2 + cy * d.c2_pitch : nullptr;
    auto put_chroma = [&](int32_t x, uint8_t u, uint8_t v) {
      if (layout == Chroma::planar) {
        if ((x >> 1) >= c_row_bytes) return;
        c1[x >> 1] = u;
        c2[x >> 1] = v;
      } else {
        const uint8_t first = layout == Chroma::semi_uv ? u : v;
        const uint8_t second = layout == Chroma::semi_uv ? v : u;
        c1[x] = first;
        if (x + 1 < c_row_bytes) c1[x + 1] = second;
      }
    };
    int32_t x = left;
    for (; x + 1 < right; x += 2) {
      const Rgb a = src(x, y), b = src(x + 1, y);
      yrow[x] = luma(a);
      yrow[x + 1] = luma(b);
      if (chroma_row) put_chroma(x, u_of(a, b), v_of(a, b));
    }
    if (x < right) {
      const Rgb a = src(x, y);
      yrow[x] = luma(a);
      if (chroma_row) put_chroma(x, u_of(a), v_of(a));
    }
  }
}

// Packed 4:2:2: every row of the region [left, right) x [top, bottom) gives ceil((right - left) / 2)
// groups from the pixel pairs (x, x + 1), written back to back from `out`. A pair's second pixel is read
// at column x + 1 even when that lies just right of the region; past the source row (x + 1 == src_width)
// the pair's first pixel stands in. Returns the byte after the last group.
template <class Reader>
uint8_t* to_packed422(const Reader& src, uint8_t* out, const int32_t pos[4], int32_t src_width, int32_t left,
                      int32_t top, int32_t right, int32_t bottom) {
  for (int32_t y = top; y < bottom; ++y) {
    for (int32_t x = left; x < right; x += 2) {
      const Rgb a = src(x, y);
      const Rgb b = x + 1 < src_width ? src(x + 1, y) : a;
      out[pos[0]] = luma(a);
      out[pos[1]] = luma(b);
      out[pos[2]] = u_of(a, b);
      out[pos[3]] = v_of(a, b);
      out += 4;
    }
  }
  return out;
}

// Packed 4:4:4: one 3-byte group per pixel, rows at the destination's pitch.
template <class Reader>
void to_packed444(const Reader& src, uint8_t* out, intptr_t out_pitch, const int32_t pos[3], int32_t width,
                  int32_t height) {
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* o = out + y * out_pitch;
    for (int32_t x = 0; x < width; ++x, o += 3) {
      const Rgb a = src(x, y);
      o[pos[0]] = luma(a);
      o[pos[1]] = u_of(a);
      o[pos[2]] = v_of(a);
    }
  }
}

// Planar 4:4:4: Y, U and V of every pixel to planes 0, 1 and 2, rows at each plane's pitch.
template <class Reader>
void to_planar444(const Reader& src, const YuvPlanes& d, int32_t width, int32_t height) {
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* yr = d.y + y * d.y_pitch;
    uint8_t* ur = d.c1 + y * d.c1_pitch;
    uint8_t* vr = d.c2 + y * d.c2_pitch;
    for (int32_t x = 0; x < width; ++x) {
      const Rgb a = src(x, y);
      yr[x] = luma(a);
      ur[x] = u_of(a);
      vr[x] = v_of(a);
    }
  }
}

// Row pitch of a plane. The istab3 record has none: its rows follow one another, `packed` bytes long
// (the class's own rule, which also covers the formats that istab3's size table does not know).
// `packed` is computed in 64 bits by callers whose width may be any int32 (the four-channel views of the
// build without pitches have no size limit); such a row cannot exist in memory anyway.
inline intptr_t pitch_of(const Image& im, int plane, int64_t packed) {
#if VNR_IMAGE_HAS_PITCHES
  (void)packed;
  return image_pitch(&im, plane);
#else
  (void)im;
  (void)plane;
  return intptr_t(packed);
#endif
}

// The planes of a planar or semi-planar YUV destination, with the bytes a chroma row may hold.
struct YuvTarget {
  YuvPlanes planes;
  intptr_t c_row_bytes;
  bool ok;  // every plane the layout needs is present
};

inline YuvTarget yuv_target(const Image& d, bool planar, bool chroma_full_width) {
  const int32_t w = d.width;
  // Row bytes of the istab3 record's packed rows: luma the width; planar chroma half of it (the full
  // width for 4:4:4), rounded down; semi-planar chroma the width.
  const intptr_t c_packed = planar ? (chroma_full_width ? w : w / 2) : w;
  YuvTarget t{};
  t.planes.y = static_cast<uint8_t*>(d.dat0);
  t.planes.y_pitch = pitch_of(d, 0, w);
  t.planes.c1 = static_cast<uint8_t*>(d.dat1);
  t.planes.c1_pitch = pitch_of(d, 1, c_packed);
  t.planes.c2 = planar ? static_cast<uint8_t*>(d.dat2) : nullptr;
  t.planes.c2_pitch = planar ? pitch_of(d, 2, c_packed) : 0;
  t.c_row_bytes = planar ? (t.planes.c1_pitch < t.planes.c2_pitch ? t.planes.c1_pitch : t.planes.c2_pitch)
                         : t.planes.c1_pitch;
  t.ok = t.planes.y != nullptr && t.planes.c1 != nullptr && (!planar || t.planes.c2 != nullptr);
  return t;
}

// A rectangle that lies inside a width x height image (it may be empty, never inverted).
inline bool rect_inside(const Rect& r, int32_t width, int32_t height) {
  return r.left >= 0 && r.top >= 0 && r.left <= r.right && r.top <= r.bottom && r.right <= width &&
         r.bottom <= height;
}

// Gives every pixel of `bpp` bytes the `n` channel values `vals` at the byte positions `pos`.
inline ErrorCode fill_pixels(Image* im, int32_t bpp, const int32_t* pos, const uint8_t* vals, int n) {
  if (im == nullptr) return VNR_ERROR_PARAM;
  if (im->dat0 == nullptr || im->width <= 0) return VNR_OK;
  const intptr_t pitch = pitch_of(*im, 0, int64_t{bpp} * im->width);
  for (int32_t y = 0; y < im->height; ++y) {
    uint8_t* p = im->dat0 + y * pitch;
    for (int32_t x = 0; x < im->width; ++x, p += bpp)
      for (int c = 0; c < n; ++c) p[pos[c]] = vals[c];
  }
  return VNR_OK;
}

// Packed 4:2:2 (ids 15-22) of a rectangle, or of the whole source for a null one, back to back from the
// start of the destination's plane 0; a destination of another id gives VNR_ERROR_UNSUPPORTED.
// `whole_drops_odd_column`: a whole image of odd width converts its even part and writes each row's last
// group twice, so a row still has (width + 1) / 2 groups.
template <class Reader>
ErrorCode image_to_packed422(Image* dst, const Image* src, const Rect* rect, const Reader& in,
                             bool whole_drops_odd_column) {
  if (dst == nullptr || src == nullptr) return VNR_ERROR_PARAM;
  int32_t pos[4];
  if (ImageYuv422Interleaved_getYuvIndex(&pos[0], &pos[1], &pos[2], &pos[3], dst->format) != VNR_OK)
    return VNR_ERROR_UNSUPPORTED;
  const bool repeat = rect == nullptr && whole_drops_odd_column && (src->width & 1) != 0;
  const Rect r = rect != nullptr ? *rect : Rect{0, 0, repeat ? src->width - 1 : src->width, src->height};
  if (r.bottom <= r.top || r.right <= r.left) return VNR_OK;
  // The packed rows must fit inside the destination image. They run on past the destination's own row
  // ends, so their whole extent must lie inside its plane: where an odd-width row of the layout ends with
  // a half group, whole groups of that width need more bytes than the plane holds.
  // In 64 bits: the rectangle is not checked yet, and its extent may exceed 32 bits.
  const int64_t groups = ((int64_t{r.right} - 1 - r.left) >> 1) + 1 + (repeat ? 1 : 0);
  const int64_t plane_bytes =
      (int64_t{dst->height} - 1) * image_pitch(dst, 0) + image_row_bytes(dst->width, dst->format, 0);
  if (!rect_inside(r, src->width, src->height) || src->dat0 == nullptr || dst->dat0 == nullptr ||
      r.bottom - r.top > dst->height || groups > (dst->width + 1) / 2 ||
      4 * int64_t{groups} * (r.bottom - r.top) > plane_bytes) {
    return VNR_ERROR_PARAM;
  }
  uint8_t* out = dst->dat0;
  for (int32_t y = r.top; y < r.bottom; ++y) {
    out = to_packed422(in, out, pos, src->width, r.left, y, r.right, y + 1);
    if (repeat) {
      for (int i = 0; i < 4; ++i) out[i] = out[i - 4];
      out += 4;
    }
  }
  return VNR_OK;
}

inline bool covers(const Image& dst, const Image& src, int32_t w, int32_t h) {
  return src.dat0 != nullptr && dst.dat0 != nullptr && src.width >= w && src.height >= h && dst.width >= w &&
         dst.height >= h;
}

// Packed 4:4:4 (ids 29-34; others VNR_ERROR_UNSUPPORTED) and planar 4:4:4 of the whole source, every
// plane by its pitch (the same bytes as back-to-back rows for images without padding).
#if VNR_HAS_YUV444_INTERLEAVED
template <class Reader>
ErrorCode image_to_packed444(Image* dst, const Image* src, const Reader& in) {
  if (dst == nullptr || src == nullptr) return VNR_ERROR_PARAM;
  int32_t pos[3];
  if (ImageYuv444Interleaved_getYuvIndex(&pos[0], &pos[1], &pos[2], dst->format) != VNR_OK)
    return VNR_ERROR_UNSUPPORTED;
  const int32_t w = src->width, h = src->height;
  if (w <= 0 || h <= 0) return VNR_OK;
  if (!covers(*dst, *src, w, h)) return VNR_ERROR_PARAM;
  to_packed444(in, dst->dat0, pitch_of(*dst, 0, 3 * w), pos, w, h);
  return VNR_OK;
}
#endif

template <class Reader>
ErrorCode image_to_planar444(Image* dst, const Image* src, const Reader& in) {
  if (dst == nullptr || src == nullptr) return VNR_ERROR_PARAM;
  const int32_t w = src->width, h = src->height;
  if (w <= 0 || h <= 0) return VNR_OK;
  const YuvTarget t = yuv_target(*dst, true, true);
  if (!t.ok || !covers(*dst, *src, w, h)) return VNR_ERROR_PARAM;
  to_planar444(in, t.planes, w, h);
  return VNR_OK;
}

// The luma shrink of the three- and four-byte layouts: the green byte at `green` of pixels `bpp` bytes
// apart, within the common shrink contract.
inline ErrorCode shrink_green(Image* dst, const Image* src, const Rect* rect, int32_t k, int32_t bpp,
                              int32_t green) {
  ShrinkGrid grid;
  const ErrorCode st = shrink_begin(dst, src, rect, k, &grid);
  if (st != VNR_OK) return st;
  const intptr_t pitch = pitch_of(*src, 0, int64_t{bpp} * src->width);
  if (bpp == 3)
    rgbk::shrink_green(dst, grid, rgbk::GreenBytes<3>{src->dat0, pitch, green}, kProfile.rgb_shrink_neon);
  else
    rgbk::shrink_green(dst, grid, rgbk::GreenBytes<4>{src->dat0, pitch, green}, kProfile.rgb_shrink_neon);
  return VNR_OK;
}

}  // namespace vnr::VNR_INSTANCE::rgbyuv
