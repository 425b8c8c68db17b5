// Format conversion, the split into R, G, B planes, and clearing.
#include "imageproc/imageproc_cvt.h"

#if VNR_HAS_IMAGEPROC

#include <cstring>

#include "image/image_simple.h"
#include "image/image_yuv420_planar.h"
#include "image/image_yuv420_semiplanar.h"
#include "image/yuv_rgb_rows.h"
#include "runtime/neon.h"

namespace vnr::VNR_INSTANCE {

namespace {

// ============================================================================ sample conversions

enum class Conv : int32_t {
  // Names read source to destination, the reverse of the destination-first keys in rule_of, and
  // the copies are named by bits per element.
  copy8,
  copy16,
  copy32,
  u8_to_u16,
  u8_to_i32,
  u8_to_f32,
  u8_to_rgb,  // gray into three bytes
  u16_to_u8,  // the low 8 bits
  u16_to_i32,
  u16_to_f32,
  i32_to_u8,  // clamped
  i32_to_f32,
  f32_to_u8,
  f32_to_i32,
  f32_to_u16,
};

// Truncates toward zero and saturates, so 254.9 gives 254 and 300.0 gives 255. The negated
// comparison matters: a comparison with NaN is false, so NaN takes the zero branch before the
// cast, which is undefined for it.
uint8_t u8_from_float(float v) {
  if (!(v >= 0.0f)) return 0;  // negative or not a number
  return v > 255.0f ? 255 : uint8_t(v);
}
// NaN gives 0 and values outside the range saturate before the cast, which would otherwise be
// undefined. The bounds are written as plus and minus 2^31 because INT32_MAX has no exact float
// form; every float below 2^31 fits after truncation.
int32_t i32_from_float(float v) {
  if (!(v == v)) return 0;
  if (v >= 2147483648.0f) return INT32_MAX;
  if (v <= -2147483648.0f) return INT32_MIN;
  return int32_t(v);
}
// Saturates at 32 bits but then keeps the low 16, so large values wrap instead of clamping:
// 65537.0 gives 1, while anything from 2^32 upwards gives 65535. Negative values and NaN give 0.
uint16_t u16_from_float(float v) {
  if (!(v >= 0.0f)) return 0;
  const uint32_t u = v >= 4294967296.0f ? 0xFFFFFFFFu : uint32_t(v);
  return uint16_t(u & 0xFFFF);
}

// Reads element i, not byte i, through memcpy, so the row needs no alignment for T and the access
// breaks no aliasing rule. store is the writing counterpart.
template <typename T>
T load(const uint8_t* p, int32_t i) {
  T v;
  std::memcpy(&v, p + sizeof(T) * size_t(i), sizeof v);
  return v;
}
template <typename T>
void store(uint8_t* p, int32_t i, T v) {
  std::memcpy(p + sizeof(T) * size_t(i), &v, sizeof v);
}

// Converts n elements of one row. The pointers are untyped bytes, so a row of wider samples may
// start at any address; cases that call a typed row form test the alignment first and otherwise go
// through load and store with the same result.
void convert_row(Conv c, uint8_t* d, const uint8_t* s, int32_t n) {
  switch (c) {
    case Conv::copy8:
      // memmove rather than memcpy, so a row copied onto itself or onto an overlapping one stays
      // defined.
      std::memmove(d, s, size_t(n));
      return;
    case Conv::copy16:
      std::memmove(d, s, 2 * size_t(n));
      return;
    case Conv::copy32:
      std::memmove(d, s, 4 * size_t(n));
      return;
    case Conv::u8_to_u16:
      // The typed row form takes a uint16_t pointer, which must be 2-byte aligned. An odd row
      // address goes to the bytewise loop instead.
      if (reinterpret_cast<uintptr_t>(d) % 2 == 0) {
        detail::cvt_row_u16_from_u8(reinterpret_cast<uint16_t*>(d), s, n, kImageProcProfile.cvt_neon);
      } else {
        for (int32_t i = 0; i < n; ++i) store<uint16_t>(d, i, s[i]);
      }
      return;
    case Conv::u8_to_i32:
      for (int32_t i = 0; i < n; ++i) store<int32_t>(d, i, s[i]);
      return;
    case Conv::u8_to_f32:
      if (reinterpret_cast<uintptr_t>(d) % 4 == 0) {
        detail::cvt_row_f32_from_u8(reinterpret_cast<float*>(d), s, n, kImageProcProfile.cvt_neon);
      } else {
        for (int32_t i = 0; i < n; ++i) store<float>(d, i, float(s[i]));
      }
      return;
    case Conv::u8_to_rgb:
      // n counts pixels, so this writes 3 * n bytes for n source bytes.
      for (int32_t i = 0; i < n; ++i) d[3 * i] = d[3 * i + 1] = d[3 * i + 2] = s[i];
      return;
    case Conv::u16_to_u8:
      // Keeps the low byte without clamping: 256 becomes 0 and 511 becomes 255. The INT32 case
      // below clamps instead.
      for (int32_t i = 0; i < n; ++i) d[i] = uint8_t(load<uint16_t>(s, i) & 0xFF);
      return;
    case Conv::u16_to_i32:
      for (int32_t i = 0; i < n; ++i) store<int32_t>(d, i, load<uint16_t>(s, i));
      return;
    case Conv::u16_to_f32:
      for (int32_t i = 0; i < n; ++i) store<float>(d, i, float(load<uint16_t>(s, i)));
      return;
    case Conv::i32_to_u8:
      for (int32_t i = 0; i < n; ++i) {
        const int32_t v = load<int32_t>(s, i);
        d[i] = uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
      }
      return;
    case Conv::i32_to_f32:
      for (int32_t i = 0; i < n; ++i) store<float>(d, i, float(load<int32_t>(s, i)));
      return;
    case Conv::f32_to_u8:
      // Here the source is the wide side, so its address decides. Both branches truncate and
      // saturate alike, so the alignment of a row does not change its pixels.
      if (reinterpret_cast<uintptr_t>(s) % 4 == 0) {
        detail::cvt_row_u8_from_f32(d, reinterpret_cast<const float*>(s), n, kImageProcProfile.cvt_neon);
      } else {
        for (int32_t i = 0; i < n; ++i) d[i] = u8_from_float(load<float>(s, i));
      }
      return;
    case Conv::f32_to_i32:
      for (int32_t i = 0; i < n; ++i) store<int32_t>(d, i, i32_from_float(load<float>(s, i)));
      return;
    case Conv::f32_to_u16:
      for (int32_t i = 0; i < n; ++i) store<uint16_t>(d, i, u16_from_float(load<float>(s, i)));
      return;
  }
}

// Work description for one strip of rows. The planes and the conversion are the same for all
// strips; top and bottom are the half-open row range, whose addresses convert_plane hands to the
// strip runner.
struct ConvertJob {
  PlaneRef dst;
  PlaneRef src;
  Conv conv;
  int32_t top;
  int32_t bottom;
};

int32_t convert_job(void* data) {
  const ConvertJob& j = *static_cast<const ConvertJob*>(data);
  // The destination's width drives both rows, so the source row must hold at least that many
  // elements; ImageProc_cvt requires equal image sizes before it gets here.
  for (int32_t y = j.top; y < j.bottom; ++y) convert_row(j.conv, j.dst.row(y), j.src.row(y), j.dst.width);
  return VNR_OK;
}

// Element conversion of plane 0 in fixed strips, or on the calling thread.
ErrorCode convert_plane(const ImageProc* proc, const PlaneRef& d, const PlaneRef& s, Conv conv,
                        bool calling_thread) {
  // The initial range covers the whole plane, which is what the calling-thread branch relies on:
  // it runs the job once, directly, without the executor.
  ConvertJob job{d, s, conv, 0, d.height};
  if (calling_thread) {
    convert_job(&job);
    return VNR_OK;
  }
  return run_row_strips(proc, convert_job, &job, int32_t(sizeof job), &job.top, &job.bottom, d.height,
                        fixed_strip_rows(d.height));
}

// ============================================================================ colour conversions

enum class Colour : int32_t { yuv_to_rgb, yvu_to_rgb, rgb_to_yuv };

// Shared by both directions. dst_uv is set only for RGB to YUV and src_uv only for YUV to RGB; the
// unused one stays an empty PlaneRef and must not be read.
struct ColourJob {
  PlaneRef dst;     // plane 0 of the destination
  PlaneRef dst_uv;  // chroma of a semi-planar destination
  PlaneRef src;
  PlaneRef src_uv;
  Colour colour;
  int32_t dst_format;
  int32_t top;
  int32_t bottom;
};

inline uint8_t clamp255(int32_t v) {
  return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
}

// YUV 4:2:0 to the interleaved RGB layout of the destination, row pair by row pair (the chroma terms
// are computed once per 2 x 2 block).
void yuv_to_rgb_rows(const ColourJob& j) {
  // Requires an even top, because y / 2 picks the chroma row that rows y and y + 1 share.
  const int32_t w = j.dst.width, h = j.dst.height;
  const bool uv_order = j.colour == Colour::yuv_to_rgb;
  for (int32_t y = j.top; y < j.bottom; y += 2) {
    // With an odd height the last row has no partner. Null pointers for the second row tell the
    // row function to stop after the first; for h = 5 this happens at y = 4.
    const bool pair = y + 1 < h;
    detail::yuv_to_rgb_rows(j.dst.row(y), pair ? j.dst.row(y + 1) : nullptr, j.src.row(y),
                            pair ? j.src.row(y + 1) : nullptr, j.src_uv.row(y / 2), uv_order, w, j.dst_format,
                            true);
  }
}

// Luma is computed for each pixel, chroma once per 2 x 2 block. As in the opposite direction, top
// must be even so that y / 2 names the right chroma row.
void rgb_to_yuv_rows(const ColourJob& j) {
  const int32_t w = j.dst.width, h = j.dst.height;
  for (int32_t y = j.top; y < j.bottom; y += 2) {
    const int32_t rows = y + 1 < h ? 2 : 1;
    for (int32_t dy = 0; dy < rows; ++dy) {
      const uint8_t* p = j.src.row(y + dy);
      uint8_t* out = j.dst.row(y + dy);
      // The weights add up to 32768, which is 1 << 15, and 16384 rounds to nearest. White
      // therefore gives (255 * 32768 + 16384) >> 15 = 255, and the result needs no clamp.
      for (int32_t x = 0; x < w; ++x, p += 3)
        out[x] = uint8_t((9798 * p[0] + 19235 * p[1] + 3735 * p[2] + 16384) >> 15);
    }
    // The block's chroma from its top-left pixel alone.
    const uint8_t* p = j.src.row(y);
    uint8_t* c = j.dst_uv.row(y / 2);
    // Each step writes a whole chroma pair, also for a last odd column: with w = 5 the last step
    // writes bytes 4 and 5. The chroma row must therefore hold w rounded up to even bytes.
    for (int32_t x = 0; x < w; x += 2) {
      const uint8_t* q = p + 3 * int64_t(x);
      // 4194304 is 128 << 15 and the weights add up to zero, so greys give 128. Pure blue gives
      // (16384 * 255 + 4194304 + 16384) >> 15 = 256, hence the upper clamp below. The lowest sum,
      // with q[2] = 0 and the others 255, is 32768, giving 1, so no lower clamp is needed. The
      // same bounds hold for v.
      const int32_t u = (-5538 * q[0] - 10846 * q[1] + 16384 * q[2] + 4194304 + 16384) >> 15;
      const int32_t v = (16384 * q[0] - 13730 * q[1] - 2654 * q[2] + 4194304 + 16384) >> 15;
      c[x] = uint8_t(u > 255 ? 255 : u);
      c[x + 1] = uint8_t(v > 255 ? 255 : v);
    }
  }
}

// Row pairs [top, bottom) in whole 2 x 2 blocks; a last odd row or column makes a partial block.
int32_t colour_job(void* data) {
  const ColourJob& j = *static_cast<const ColourJob*>(data);
  if (j.colour == Colour::rgb_to_yuv) {
    rgb_to_yuv_rows(j);
    return VNR_OK;
  }
  yuv_to_rgb_rows(j);
  return VNR_OK;
}

// Equal sizes are a precondition of the row loops, which take their extents from one image and
// apply them to both.
bool same_size(const Image* a, const Image* b) {
  return a->width == b->width && a->height == b->height;
}

// The colour converters' common frame: checks, even strips, OR of the forks' and the join's statuses.
ErrorCode run_colour(ImageProc* proc, Image* dst, const Image* src, Colour colour) {
  // Null pointers are rejected before any field is read. The public converters look at dst->format
  // themselves, so they test dst first and leave the other two pointers to this check.
  if (proc == nullptr || dst == nullptr || src == nullptr) return VNR_ERROR_PARAM;
  const bool to_yuv = colour == Colour::rgb_to_yuv;
  // Chroma is demanded only on the YUV side. The RGB side needs 3 bytes per pixel as a source, or
  // the bytes of its own format as a destination.
  if (!same_size(dst, src) ||
      !image_holds(dst, plane0_pixel_bytes(dst->format),
                   to_yuv ? ChromaUse::semiplanar420 : ChromaUse::none) ||
      !image_holds(src, to_yuv ? 3 : 1, to_yuv ? ChromaUse::none : ChromaUse::semiplanar420))
    return VNR_ERROR_PARAM;
  const int32_t w = dst->width, h = dst->height;
  // The chroma planes have (h + 1) / 2 rows, so an odd last luma row still has a chroma row: h = 5
  // gives 3.
  ColourJob job{plane_ref(dst, 0, w, h),
                to_yuv ? plane_ref(dst, 1, w, (h + 1) / 2) : PlaneRef{},
                plane_ref(src, 0, w, h),
                to_yuv ? PlaneRef{} : plane_ref(src, 1, w, (h + 1) / 2),
                colour,
                dst->format,
                0,
                0};
  ErrorCode tasks = VNR_OK;
  // Strips must begin on even rows. Otherwise two strips would share a chroma row, and the pairing
  // of luma rows with y / 2 would shift. The statuses of the tasks come back separately through
  // tasks and are merged below.
  const ErrorCode s = run_row_strips(proc, colour_job, &job, int32_t(sizeof job), &job.top, &job.bottom, h,
                                     even_strip_rows(h), &tasks);
  return s | tasks;
}

// ============================================================================ pair table

enum class Handler { none, element, row_loop, semiplanar_copy, yuv420, yvu420, rgb888 };

// element runs conv in strips on the executor and row_loop runs it on the calling thread.
// semiplanar_copy uses conv for plane 0 and adds the chroma. For the three colour handlers conv is
// a filler that is not read.
struct Rule {
  Handler handler;
  Conv conv;
};

// Formats whose plane 0 can be treated as 8-bit samples. Conversions chosen through this test
// touch plane 0 alone, so the chroma of a YUV destination keeps its old contents.
bool is_luma(int32_t f) {
  return f == IMAGE_FORMAT_YUV422_PLANAR || f == IMAGE_FORMAT_YUV422_SEMIPLANAR ||
         f == IMAGE_FORMAT_YUV420_PLANAR || is_420_semiplanar(f) || f == IMAGE_FORMAT_UINT8;
}

// Maps a destination and source format to a handler; none means the pair is not served. The luma
// rules run first, and a luma source whose destination they do not cover falls through to the pair
// table, which is how the semi-planar copies and the RGB conversions are reached.
Rule rule_of(int32_t df, int32_t sf) {
  const Rule none{Handler::none, Conv::copy8};
  auto element = [](Conv c) { return Rule{Handler::element, c}; };
  auto row_loop = [](Conv c) { return Rule{Handler::row_loop, c}; };
  if (is_luma(sf)) {
    switch (df) {
      case IMAGE_FORMAT_UINT8:
        return element(Conv::copy8);
      case IMAGE_FORMAT_INT32:
        return element(Conv::u8_to_i32);
      case IMAGE_FORMAT_FLOAT:
        return element(Conv::u8_to_f32);
      case IMAGE_FORMAT_UINT16:
        // Narrower than its neighbours: the planar and the 4:2:2 luma sources are refused here,
        // although they convert to INT32 and FLOAT. Returning none directly also keeps them out of
        // the pair table.
        return is_420_semiplanar(sf) || sf == IMAGE_FORMAT_UINT8 ? element(Conv::u8_to_u16) : none;
      default:
        break;
    }
  }
  if (is_luma(df) && sf == IMAGE_FORMAT_INT32) return row_loop(Conv::i32_to_u8);
  if (is_luma(df) && sf == IMAGE_FORMAT_FLOAT) return element(Conv::f32_to_u8);
  // The destination format is the high byte of the key and the source the low byte: 0x3E39 selects
  // i32_to_f32 and 0x393E selects f32_to_i32.
  switch (format_pair(df, sf)) {
    case 0x383C:
      return element(Conv::u16_to_u8);
    case 0x3939:
      return element(Conv::copy32);
    case 0x393C:
      return row_loop(Conv::u16_to_i32);
    case 0x393E:
      return element(Conv::f32_to_i32);
    case 0x3C3C:
      return element(Conv::copy16);
    case 0x3C3E:
      return element(Conv::f32_to_u16);
    case 0x3E39:
      return element(Conv::i32_to_f32);
    case 0x3E3C:
      return element(Conv::u16_to_f32);
    case 0x3E3E:
      return row_loop(Conv::copy32);
    case 0x1A1A:
    case 0x1C1C:
      return Rule{Handler::semiplanar_copy, Conv::copy8};
    case 0x011A:
    case 0x021A:
      return Rule{Handler::yuv420, Conv::copy8};
    case 0x031A:
    case 0x081A:
    case 0x0E1A:
      // The four-byte destinations exist only where the profile enables them. yuv_to_rgb_serves
      // applies the same condition for direct callers, so the two must change together.
      return kImageProcProfile.yuv_to_rgb_four_byte ? Rule{Handler::yuv420, Conv::copy8} : none;
    case 0x011C:
      return Rule{Handler::yvu420, Conv::copy8};
    case 0x1A01:
      return Rule{Handler::rgb888, Conv::copy8};
    case 0x0138:
    case 0x0238:
      return element(Conv::u8_to_rgb);
    default:
      return none;
  }
}

bool yuv_to_rgb_serves(int32_t f) {
  return f == IMAGE_FORMAT_RGB888 || f == IMAGE_FORMAT_BGR888 ||
         (kImageProcProfile.yuv_to_rgb_four_byte &&
          (f == IMAGE_FORMAT_BGRA8888 || f == IMAGE_FORMAT_RGBA8888 || f == IMAGE_FORMAT_ARGB8888));
}

// Bytes per pixel of the sample type that a conversion reads or writes in plane 0.
int32_t conv_pixel_bytes(int32_t format) {
  const int32_t b = plane0_pixel_bytes(format);
  return b;
}

}  // namespace

// Checks, picks a rule, then either delegates to a colour converter or converts plane 0 in place
// of one. Images must have equal sizes; nothing is scaled or cropped.
ErrorCode ImageProc_cvt(ImageProc* proc, Image* dst, const Image* src) {
  if (proc == nullptr || dst == nullptr || src == nullptr) return VNR_ERROR_PARAM;
  // Comes before the format lookup, so an empty image reports VNR_ERROR_GENERIC even when its
  // format pair is not served.
  if (src->width == 0 || src->height == 0 || dst->width == 0 || dst->height == 0) return VNR_ERROR_GENERIC;
  const Rule rule = rule_of(dst->format, src->format);
  if (rule.handler == Handler::none) return VNR_ERROR_PARAM;
  if (!same_size(dst, src)) return VNR_ERROR_PARAM;
  switch (rule.handler) {
    case Handler::yuv420:
      // Clears the bits of VNR_ERROR_UNSUPPORTED from the converter's status and passes the
      // remaining bits on. This entry point reports a pair it does not serve as VNR_ERROR_PARAM,
      // above.
      return ImageProc_cvtImageYuv420(proc, dst, src) & ~ErrorCode(VNR_ERROR_UNSUPPORTED);
    case Handler::yvu420:
      return ImageProc_cvtImageYvu420(proc, dst, src) & ~ErrorCode(VNR_ERROR_UNSUPPORTED);
    case Handler::rgb888:
      return ImageProc_cvtImageRgb888(proc, dst, src) & ~ErrorCode(VNR_ERROR_UNSUPPORTED);
    default:
      break;
  }
  const bool pairs = rule.handler == Handler::semiplanar_copy;
  // Chroma is required only when it will be copied. For the other rules just plane 0 has to fit.
  const ChromaUse chroma = pairs ? ChromaUse::semiplanar420 : ChromaUse::none;
  if (!image_holds(dst, conv_pixel_bytes(dst->format), chroma) ||
      !image_holds(src, conv_pixel_bytes(src->format), chroma))
    return VNR_ERROR_PARAM;
  const int32_t w = dst->width, h = dst->height;
  ErrorCode s = convert_plane(proc, plane_ref(dst, 0, w, h), plane_ref(src, 0, w, h), rule.conv,
                              rule.handler == Handler::row_loop);
  if (pairs) {
    // Every chroma pair, (w + 1) / 2 per row and (h + 1) / 2 rows, moved as one 16-bit sample.
    const int32_t cw = (w + 1) / 2, ch = (h + 1) / 2;
    // Runs even if the luma copy reported a failure; the two statuses are ORed.
    s |= convert_plane(proc, plane_ref(dst, 1, cw, ch), plane_ref(src, 1, cw, ch), Conv::copy16, false);
  }
  return s;
}

// The chroma byte order follows from the entry point called, not from the source's format field:
// this one reads U first, ImageProc_cvtImageYvu420 reads V first.
ErrorCode ImageProc_cvtImageYuv420(ImageProc* proc, Image* dst, const Image* src) {
  if (dst == nullptr) return VNR_ERROR_PARAM;
  if (!yuv_to_rgb_serves(dst->format)) return VNR_ERROR_UNSUPPORTED;
  return run_colour(proc, dst, src, Colour::yuv_to_rgb);
}

ErrorCode ImageProc_cvtImageYvu420(ImageProc* proc, Image* dst, const Image* src) {
  if (dst == nullptr) return VNR_ERROR_PARAM;
  if (dst->format != IMAGE_FORMAT_RGB888) return VNR_ERROR_UNSUPPORTED;
  return run_colour(proc, dst, src, Colour::yvu_to_rgb);
}

ErrorCode ImageProc_cvtImageRgb888(ImageProc* proc, Image* dst, const Image* src) {
  if (dst == nullptr) return VNR_ERROR_PARAM;
  if (dst->format != IMAGE_FORMAT_YUV420_SEMIPLANAR) return VNR_ERROR_UNSUPPORTED;
  return run_colour(proc, dst, src, Colour::rgb_to_yuv);
}

// ============================================================================ split

#if VNR_HAS_IMAGEPROC_SPLIT
namespace {

// One job for all three outputs. y supplies the width and height that bound the loops; the planes
// r, g and b are cut to the same size when the job is built.
struct SplitJob {
  PlaneRef r, g, b, y, uv;
  int32_t top;
  int32_t bottom;
};

int32_t split_job(void* data) {
  const SplitJob& j = *static_cast<const SplitJob*>(data);
  const int32_t w = j.y.width, h = j.y.height;
  for (int32_t y = j.top; y < j.bottom; y += 2) {
    // On a last odd row the second row is the first one again, so the vector form can always
    // process two rows; it then writes the same values twice.
    const int32_t y1 = y + 1 < h ? y + 1 : y;
    int32_t x = 0;
    if constexpr (kImageProcProfile.cvt_neon) {
      // The vector form takes whole groups of 8 columns and the loop below finishes the row: with
      // w = 21 it starts at x = 16 and ends with the half block at column 20.
      x = w & ~7;
      detail::split_rows_neon(j.r.row(y), j.r.row(y1), j.g.row(y), j.g.row(y1), j.b.row(y), j.b.row(y1),
                              j.y.row(y), j.y.row(y1), j.uv.row(y / 2), x);
    }
    for (; x < w; x += 2) {
      const uint8_t* c = j.uv.row(y / 2) + x;
      const int32_t U = c[0], V = c[1];
      // Chroma offsets in 1/64 steps, shared by the block. The shift rounds down, also for
      // negative values: V = 128 gives (11392 - 11485) >> 6 = -2, where a division by 64 would
      // give -1. dg is a positive amount to subtract, unlike the other two.
      const int32_t dr = (89 * V - 11485) >> 6;
      const int32_t db = (113 * U - 14516) >> 6;
      const int32_t dg = (((11272 * U + 23396 * V) >> 9) - 8669) >> 6;
      // yy stops at y1 and xx at w, so a partial block at the bottom or right edge writes only
      // pixels inside the image.
      for (int32_t yy = y; yy <= y1; ++yy)
        for (int32_t xx = x; xx < x + 2 && xx < w; ++xx) {
          const int32_t Y = j.y.row(yy)[xx];
          j.r.row(yy)[xx] = clamp255(Y + dr);
          j.g.row(yy)[xx] = clamp255(Y - dg);
          j.b.row(yy)[xx] = clamp255(Y + db);
        }
    }
  }
  return VNR_OK;
}

// An output plane may be larger than the source; only its top-left area of the source's size is
// checked against the storage and later written.
bool plane_covers(const Image* p, const Image* src) {
  return p != nullptr && p->width >= src->width && p->height >= src->height &&
         plane_holds(p, 0, src->width, src->height);
}

}  // namespace

ErrorCode ImageProc_split2rgb888(ImageProc* proc, Image* r, Image* g, Image* b, const Image* src) {
  if (src == nullptr) return VNR_ERROR_PARAM;
  if (src->format != IMAGE_FORMAT_YUV420_SEMIPLANAR) return VNR_ERROR_UNSUPPORTED;
  return ImageProc_split2rgb888_yuv420semiplanar(proc, r, g, b, src);
}

ErrorCode ImageProc_split2rgb888_yuv420semiplanar(ImageProc* proc, Image* r, Image* g, Image* b,
                                                  const Image* src) {
  // Repeats the checks of ImageProc_split2rgb888 because this function can also be called
  // directly.
  if (proc == nullptr || src == nullptr) return VNR_ERROR_PARAM;
  if (src->format != IMAGE_FORMAT_YUV420_SEMIPLANAR) return VNR_ERROR_UNSUPPORTED;
  if (!image_holds(src, 1, ChromaUse::semiplanar420) || !plane_covers(r, src) || !plane_covers(g, src) ||
      !plane_covers(b, src))
    return VNR_ERROR_PARAM;
  const int32_t w = src->width, h = src->height;
  SplitJob job{plane_ref(r, 0, w, h),
               plane_ref(g, 0, w, h),
               plane_ref(b, 0, w, h),
               plane_ref(src, 0, w, h),
               plane_ref(src, 1, w, (h + 1) / 2),
               0,
               0};
  StripRun run(proc);
  const int32_t rows = even_strip_rows(h);
  ErrorCode failed = VNR_OK;
  // Forking stops at the first failure, leaving the later rows unwritten. y is 64-bit so that
  // adding rows near the top of the int32_t range cannot overflow.
  for (int64_t y = 0; y < h && failed == VNR_OK; y += rows) {
    job.top = int32_t(y);
    // Compares the remaining rows instead of computing y + rows first, and cuts the last strip at
    // h.
    job.bottom = h - y > rows ? int32_t(y + rows) : h;
    failed = run.fork(split_job, &job, int32_t(sizeof job));
  }
  // The join happens after a failed fork too, since strips already started still work on the
  // caller's planes.
  const ErrorCode joined = run.join();
  // A fork failure is returned alone; otherwise the join's status is ORed with that of the tasks.
  return failed != VNR_OK ? failed : joined | run.tasks();
}
#endif

// ============================================================================ clearing

namespace {

// plane.width counts elements of elem_bytes bytes, not pixels, so an interleaved chroma plane is
// passed with twice its number of pairs. value holds the raw bit pattern, of which the low
// elem_bytes bytes are stored.
struct FillJob {
  PlaneRef plane;
  int32_t elem_bytes;
  uint32_t value;
  int32_t top;
  int32_t bottom;
};

int32_t fill_job(void* data) {
  const FillJob& j = *static_cast<const FillJob*>(data);
  for (int32_t y = j.top; y < j.bottom; ++y) {
    uint8_t* row = j.plane.row(y);
    switch (j.elem_bytes) {
      case 1:
        std::memset(row, int(j.value & 0xFF), size_t(j.plane.width));
        break;
      case 2:
        for (int32_t x = 0; x < j.plane.width; ++x) store<uint16_t>(row, x, uint16_t(j.value));
        break;
      // Any size other than 1 or 2 is filled as 32-bit elements, so callers pass 4 for INT32 and
      // FLOAT.
      default:
        for (int32_t x = 0; x < j.plane.width; ++x) store<uint32_t>(row, x, j.value);
        break;
    }
  }
  return VNR_OK;
}

// Fills `width` elements of every row of a plane in fixed strips.
ErrorCode fill_plane(const ImageProc* proc, const PlaneRef& p, int32_t elem_bytes, uint32_t value) {
  FillJob job{p, elem_bytes, value, 0, 0};
  // A plane without columns is a success and never reaches the executor.
  if (p.width <= 0) return VNR_OK;
  return run_row_strips(proc, fill_job, &job, int32_t(sizeof job), &job.top, &job.bottom, p.height,
                        fixed_strip_rows(p.height));
}

// Copies the bit pattern, not the numeric value, so a float can travel through FillJob's integer
// value: 1.0f becomes 0x3F800000.
uint32_t float_bits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, sizeof u);
  return u;
}

// Names the chroma planes that image_holds must find before a clear writes them.
ChromaUse clear_chroma(int32_t f) {
  return is_420_semiplanar(f)              ? ChromaUse::semiplanar420
         : f == IMAGE_FORMAT_YUV420_PLANAR ? ChromaUse::planar420
                                           : ChromaUse::none;
}

}  // namespace

// c0 fills single-plane formats, where c1 and c2 are ignored; YUV formats take c0, c1 and c2 for
// luma and the two chroma components.
ErrorCode ImageProc_clear(ImageProc* proc, Image* image, uint32_t c0, uint32_t c1, uint32_t c2) {
  if (proc == nullptr || image == nullptr) return VNR_ERROR_PARAM;
  const int32_t f = image->format;
  // Rejects other formats before their plane layout is consulted.
  switch (f) {
    case IMAGE_FORMAT_YUV420_PLANAR:
    case IMAGE_FORMAT_YUV420_SEMIPLANAR:
    case IMAGE_FORMAT_YVU420_SEMIPLANAR:
    case IMAGE_FORMAT_UINT8:
    case IMAGE_FORMAT_INT32:
    case IMAGE_FORMAT_UINT16:
    case IMAGE_FORMAT_FLOAT:
      break;
    default:
      return VNR_ERROR_PARAM;
  }
  if (!image_holds(image, plane0_pixel_bytes(f), clear_chroma(f))) return VNR_ERROR_PARAM;
  switch (f) {
    case IMAGE_FORMAT_UINT8:
      ImageUint8_clear(image, uint8_t(c0 & 255));
      return VNR_OK;
    case IMAGE_FORMAT_INT32:
      ImageInt32_clear(image, int32_t(c0));
      return VNR_OK;
    case IMAGE_FORMAT_UINT16:
      ImageUint16_clear(image, uint16_t(c0 & 0xFFFF));
      return VNR_OK;
    case IMAGE_FORMAT_FLOAT:
      // c0 is read as a signed integer and then converted, so 0xFFFFFFFF clears to -1.0, not to
      // 4294967295.0.
      ImageFloat_clear(image, float(int32_t(c0)));
      return VNR_OK;
    default:
      break;
  }
  // Tests the unmasked arguments. c0 = 256 with neutral chroma is masked to luma 0 but still takes
  // the general path, which writes the same bytes.
  const bool black = c0 == 0 && c1 == 128 && c2 == 128;
  if (!black) {
    if (f == IMAGE_FORMAT_YUV420_PLANAR)
      ImageYuv420Planar_clear(image, int32_t(c0 & 255), int32_t(c1 & 255), int32_t(c2 & 255));
    else
      ImageYuv420Semiplanar_clear(image, int32_t(c0 & 255), int32_t(c1 & 255), int32_t(c2 & 255));
    return VNR_OK;
  }
  // Black in strips: the same bytes as the general path, luma 0 and every chroma byte 128.
  const int32_t w = image->width, h = image->height;
  // Rounded up, so an odd last column or row has its chroma cleared as well.
  const int32_t cw = (w + 1) / 2, ch = (h + 1) / 2;
  ErrorCode s = fill_plane(proc, plane_ref(image, 0, w, h), 1, 0);
  if (w == 0 || h == 0) return s;
  if (f == IMAGE_FORMAT_YUV420_PLANAR) {
    s |= fill_plane(proc, plane_ref(image, 1, cw, ch), 1, 128);
    s |= fill_plane(proc, plane_ref(image, 2, cw, ch), 1, 128);
  } else {
    // The interleaved plane is filled as bytes, two per pair: w = 5 gives cw = 3 and 6 bytes per
    // row. One fill is enough because U and V are both 128.
    s |= fill_plane(proc, plane_ref(image, 1, 2 * cw, ch), 1, 128);
  }
  return s;
}

// Sets the first plane to value. Semi-planar images also get neutral chroma, 128, so they turn
// grey instead of keeping their old colour; the planar 4:2:0 format is refused.
ErrorCode ImageProc_clearY(ImageProc* proc, Image* image, int32_t value) {
  if (proc == nullptr || image == nullptr) return VNR_ERROR_PARAM;
  const int32_t f = image->format;
  const int32_t w = image->width, h = image->height;
  switch (f) {
    case IMAGE_FORMAT_YUV420_SEMIPLANAR:
    case IMAGE_FORMAT_YVU420_SEMIPLANAR:
      if (!image_holds(image, 1, ChromaUse::semiplanar420)) return VNR_ERROR_PARAM;
      ImageYuv420Semiplanar_clear(image, value & 255, 128, 128);
      return VNR_OK;
    case IMAGE_FORMAT_UINT8:
    case IMAGE_FORMAT_INT32:
    case IMAGE_FORMAT_UINT16:
    case IMAGE_FORMAT_FLOAT: {
      const int32_t bytes = plane0_pixel_bytes(f);
      if (!image_holds(image, bytes, ChromaUse::none)) return VNR_ERROR_PARAM;
      // The value is converted to the element's own representation first, because fill_plane only
      // stores bits. For UINT8 the fill keeps the low byte, so 300 is stored as 44.
      const uint32_t bits = f == IMAGE_FORMAT_FLOAT    ? float_bits(float(value))
                            : f == IMAGE_FORMAT_UINT16 ? uint32_t(value) & 0xFFFF
                                                       : uint32_t(value);
      return fill_plane(proc, plane_ref(image, 0, w, h), bytes, bits);
    }
    default:
      return VNR_ERROR_PARAM;
  }
}

// Stores the float's bit pattern in either accepted format. An INT32 image therefore receives the
// raw bits, 0x3F800000 for 1.0f, not the integer 1.
ErrorCode ImageProc_ImageFloat_clearY(ImageProc* proc, Image* image, float value) {
  if (proc == nullptr || image == nullptr) return VNR_ERROR_PARAM;
  if (image->format != IMAGE_FORMAT_FLOAT && image->format != IMAGE_FORMAT_INT32) return VNR_ERROR_PARAM;
  if (!image_holds(image, 4, ChromaUse::none)) return VNR_ERROR_PARAM;
  return fill_plane(proc, plane_ref(image, 0, image->width, image->height), 4, float_bits(value));
}

// ============================================================================ NEON row forms

namespace detail {

// Whole groups of 16 go through NEON when neon is set, and the scalar loop continues from the same
// i. It handles the tail, or the full row when neon is false or n is below 16.
void cvt_row_u16_from_u8(uint16_t* d, const uint8_t* s, int32_t n, bool neon) {
  int32_t i = 0;
  if (neon)
    for (; i + 16 <= n; i += 16) {
      const uint8x16_t v = vld1q_u8(s + i);
      vst1q_u16(d + i, vmovl_u8(vget_low_u8(v)));
      vst1q_u16(d + i + 8, vmovl_u8(vget_high_u8(v)));
    }
  for (; i < n; ++i) d[i] = s[i];
}

// Widens in two steps, 8 to 16 to 32 bits, before the conversion to float. Byte values are exact
// in float, so vector and scalar elements agree.
void cvt_row_f32_from_u8(float* d, const uint8_t* s, int32_t n, bool neon) {
  int32_t i = 0;
  if (neon)
    for (; i + 8 <= n; i += 8) {
      const uint16x8_t v = vmovl_u8(vld1_u8(s + i));
      vst1q_f32(d + i, vcvtq_f32_u32(vmovl_u16(vget_low_u16(v))));
      vst1q_f32(d + i + 4, vcvtq_f32_u32(vmovl_u16(vget_high_u16(v))));
    }
  for (; i < n; ++i) d[i] = float(s[i]);
}

// Both loops must give the same pixels, since the row length decides which one an element meets:
// 300.7 ends as 255 either way, and 99.9 as 99.
void cvt_row_u8_from_f32(uint8_t* d, const float* s, int32_t n, bool neon) {
  int32_t i = 0;
  if (neon)
    for (; i + 8 <= n; i += 8) {
      // Truncated to unsigned 32 bits (negative and NaN give 0), saturated to 16 bits, then to 8.
      const uint32x4_t lo = vcvtq_u32_f32(vld1q_f32(s + i));
      const uint32x4_t hi = vcvtq_u32_f32(vld1q_f32(s + i + 4));
      vst1_u8(d + i, vqmovn_u16(vcombine_u16(vqmovn_u32(lo), vqmovn_u32(hi))));
    }
  for (; i < n; ++i) d[i] = u8_from_float(s[i]);
}

// The toolbox's matrix as the vector rows take it, over U' = U - 128 and V' = V - 128:
// (45941 V - 5864064) >> 15 = V' + ((13173 V' + 16384) >> 15), (58065 U - 7415936) >> 15 =
// U' + ((25297 U' + 16384) >> 15) and (-11272 U - 23396 V + 4455168) >> 15 =
// (-11272 U' - 23396 V' + 17664) >> 15.
constexpr yuvrgb::Matrix kCvtMatrix{
    {0, 1, 0, 13173, 16384}, {0, 0, -11272, -23396, 17664}, {1, 0, 25297, 0, 16384}};

// Converts one or two luma rows sharing a chroma row. kBpp is the pixel size and kR, kG, kB and kA
// are byte offsets inside the pixel; a negative kA means no alpha byte is written.
template <int kBpp, int kR, int kG, int kB, int kA>
void yuv_to_rgb_row_pair(uint8_t* out0, uint8_t* out1, const uint8_t* y0, const uint8_t* y1, const uint8_t* c,
                         bool u_first, int32_t w, bool vector) {
  int32_t x0 = 0;
  if (vector) {
    // Both orders are handled by swapping the start pointers; the step of 2 moves to the next
    // pair.
    const yuvrgb::ChromaRow chroma{u_first ? c : c + 1, u_first ? c + 1 : c, 2};
    x0 = int32_t(yuvrgb::convert_rows16<kCvtMatrix>(out0, out1, y0, y1, chroma, w,
                                                    yuvrgb::Layout{kBpp, kR, kG, kB, kA}));
  }
  // The scalar loop resumes at x0, the column where the vector part stopped, or converts the full
  // rows when vector is false.
  for (int32_t dy = 0; dy < 2; ++dy) {
    const uint8_t* ys = dy == 0 ? y0 : y1;
    uint8_t* out = dy == 0 ? out0 : out1;
    if (ys == nullptr) break;
    for (int32_t x = x0; x < w; ++x) {
      // x & ~1 finds the pair of the column's block: columns 4 and 5 both use bytes 4 and 5 of the
      // chroma row.
      const int32_t U = u_first ? c[x & ~1] : c[(x & ~1) + 1];
      const int32_t V = u_first ? c[(x & ~1) + 1] : c[x & ~1];
      const int32_t Y = ys[x];
      uint8_t* px = out + int64_t(kBpp) * x;
      // The constants combine the offset of 128 with rounding: 45941 * 128 - 5864064 = 16384,
      // which shifts to 0, so neutral chroma leaves luma unchanged. V = 255 adds 5850891 >> 15 =
      // 178. The sum can leave the byte range, hence the clamp.
      px[kR] = clamp255(Y + ((45941 * V - 5864064) >> 15));
      px[kG] = clamp255(Y + ((-11272 * U - 23396 * V + 4455168) >> 15));
      px[kB] = clamp255(Y + ((58065 * U - 7415936) >> 15));
      if constexpr (kA >= 0) px[kA] = 255;
    }
  }
}

void yuv_to_rgb_rows(uint8_t* out0, uint8_t* out1, const uint8_t* y0, const uint8_t* y1, const uint8_t* c,
                     bool u_first, int32_t w, int32_t dst_format, bool vector) {
  // Turns the run-time format into compile-time byte offsets, so the pixel loop has no layout
  // branches. The default writes RGB888, so callers must have rejected unserved formats already.
  switch (dst_format) {
    case IMAGE_FORMAT_BGR888:
      yuv_to_rgb_row_pair<3, 2, 1, 0, -1>(out0, out1, y0, y1, c, u_first, w, vector);
      break;
    case IMAGE_FORMAT_BGRA8888:
      yuv_to_rgb_row_pair<4, 2, 1, 0, 3>(out0, out1, y0, y1, c, u_first, w, vector);
      break;
    case IMAGE_FORMAT_RGBA8888:
      yuv_to_rgb_row_pair<4, 0, 1, 2, 3>(out0, out1, y0, y1, c, u_first, w, vector);
      break;
    case IMAGE_FORMAT_ARGB8888:
      yuv_to_rgb_row_pair<4, 1, 2, 3, 0>(out0, out1, y0, y1, c, u_first, w, vector);
      break;
    default:
      yuv_to_rgb_row_pair<3, 0, 1, 2, -1>(out0, out1, y0, y1, c, u_first, w, vector);
      break;
  }
}

// Handles whole groups of 8 columns and ignores a remainder, which split_job covers itself. The
// chroma terms are computed once and used for both rows.
void split_rows_neon(uint8_t* r0, uint8_t* r1, uint8_t* g0, uint8_t* g1, uint8_t* b0, uint8_t* b1,
                     const uint8_t* y0, const uint8_t* y1, const uint8_t* uv, int32_t n) {
  static const uint8_t kU[8] = {0, 0, 2, 2, 4, 4, 6, 6};
  static const uint8_t kV[8] = {1, 1, 3, 3, 5, 5, 7, 7};
  const uint8x8_t iu = vld1_u8(kU), iv = vld1_u8(kV);
  for (int32_t x = 0; x + 8 <= n; x += 8) {
    const uint8x8_t c = vld1_u8(uv + x);
    // The lookups double each chroma sample: from U0 V0 U1 V1 and so on they make U0 U0 U1 U1 and
    // V0 V0 V1 V1, one value per luma column.
    const uint8x8_t u = vtbl1_u8(c, iu), v = vtbl1_u8(c, iv);
    const uint16x8_t rv = vmull_u8(v, vdup_n_u8(89));
    const uint16x8_t bu = vmull_u8(u, vdup_n_u8(113));
    const uint16x8_t guv = vmlal_u8(vmull_u8(u, vdup_n_u8(22)), v, vdup_n_u8(45));
    const uint8_t* ys[2] = {y0 + x, y1 + x};
    uint8_t* rs[2] = {r0 + x, r1 + x};
    uint8_t* gs[2] = {g0 + x, g1 + x};
    uint8_t* bs[2] = {b0 + x, b1 + x};
    for (int k = 0; k < 2; ++k) {
      // Luma is scaled by 64 to match the chroma products. Unsigned 16 bits suffice: the largest
      // sum is 255 * 64 + 255 * 113 = 45135.
      const uint16x8_t y64 = vshlq_n_u16(vmovl_u8(vld1_u8(ys[k])), 6);
      // The positive terms are added before the constant is subtracted, and the subtraction
      // saturates at 0. This order replaces a signed clamp; subtracting first would lose
      // information for dark pixels.
      const uint16x8_t r = vqsubq_u16(vaddq_u16(y64, rv), vdupq_n_u16(11485));
      const uint16x8_t g = vqsubq_u16(vaddq_u16(y64, vdupq_n_u16(8669)), guv);
      const uint16x8_t b = vqsubq_u16(vaddq_u16(y64, bu), vdupq_n_u16(14516));
      // Adds half a step, shifts by 6 and saturates at 255. With Y = 100 and V = 200, r is 6400 +
      // 17800 - 11485 = 12715, and (12715 + 32) >> 6 = 199.
      vst1_u8(rs[k], vqrshrn_n_u16(r, 6));
      vst1_u8(gs[k], vqrshrn_n_u16(g, 6));
      vst1_u8(bs[k], vqrshrn_n_u16(b, 6));
    }
  }
}

}  // namespace detail

}  // namespace vnr::VNR_INSTANCE

#endif  // VNR_HAS_IMAGEPROC
