// The image conversions, clears and shrinks of an instance over fuzzed sizes, row pitches, plane
// placements and rectangles, with destinations that are empty, owned by the heap or views of caller
// planes of any size.
//
// Every caller plane is allocated on its own (or all planes of an image in one allocation, in a fuzzed
// order with fuzzed gaps) to exactly the bytes its descriptor promises: rows x pitch for padded rows, the
// row bytes of the layout for the last row of unpadded ones. The sanitizer then reports the first byte an
// operation reads or writes outside.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "image/image.h"
#include "image/image_bayer10m8l2packed.h"
#include "image/image_bayer16.h"
#include "image/image_bayer8.h"
#include "image/image_bayer_unpacked.h"
#include "image/image_copy.h"
#include "image/image_rgb565.h"
#include "image/image_rgb888.h"
#include "image/image_shrink_dispatcher.h"
#include "image/image_simple.h"
#include "image/image_uint8888.h"
#include "image/image_uint8_mvec.h"
#include "image/image_yuv420_planar.h"
#include "image/image_yuv420_semiplanar.h"
#include "image/image_yuv422_interleaved.h"
#include "image/image_yuv444_interleaved.h"
#include "image/image_yuv_planar_semiplanar.h"
#include "runtime/environment.h"

using namespace vnr::VNR_INSTANCE;

namespace {

// Ordinary sides are 1 to 40. The free rectangle corners in the entry point use this bound too, so
// a rectangle can reach past the edge of a smaller image.
constexpr int32_t kMaxSide = 40;
// Owned images come from a heap of this size; a fuzzed side beyond kHugeSide never fits it, so huge sizes
// only reach the size checks.
constexpr int32_t kHeapBytes = 1 << 18;
// Equals kHeapBytes, so one row of one-byte pixels at this width already takes the whole heap. It
// is also four times the 65536-byte row limit in Planes::make.
constexpr int32_t kHugeSide = 1 << 18;

using Call = ErrorCode (*)(Image* dst, Image* src, Rect* rect, int32_t k, FuzzedDataProvider& in);

// An operation: the source formats it takes (lo..hi; none for a clear), and the destination formats
// (lo..hi) a caller would hand it. A clear works on its destination.
struct Op {
  // Both bounds are inclusive and one format is drawn between them, so a range is only right while
  // the enumerators from lo to hi are consecutive and all belong to the operation. The entry point
  // tests src_lo alone against kNone.
  int32_t src_lo, src_hi;
  int32_t dst_lo, dst_hi;
  // A plain function pointer, so a lambda in the table must not capture: whatever it needs comes
  // in through the five parameters.
  Call call;
  // The text of the call. It is printed in the debug line and when the operation leaves blocks in
  // the heap, which is how a report names the failing entry.
  const char* name;
};

// The call of an operation with the harness's arguments, and its text for reports.
#define VNR_FUZZ_CALL(expr)                                                         \
  [](Image* d, Image* s, Rect* r, int32_t k, FuzzedDataProvider& in) -> ErrorCode { \
    (void)d;                                                                        \
    (void)s;                                                                        \
    (void)r;                                                                        \
    (void)k;                                                                        \
    (void)in;                                                                       \
    return expr;                                                                    \
  },                                                                                \
      #expr
// Works only where the provider is called in, as it is inside VNR_FUZZ_CALL. C++ leaves the order
// of argument evaluation open, so in a call with several of these the compiler decides which drawn
// byte lands in which parameter. The stringized name keeps the short form, as in
// "ImageUint8_clear(d, U8)", because # does not expand its argument.
#define U8 in.ConsumeIntegral<uint8_t>()
// The full 32-bit range, so clears also get values that do not fit a byte. Image_partialCopy takes
// it modulo 64, which gives offsets from -63 to 63, since the remainder keeps the sign.
#define I32 in.ConsumeIntegral<int32_t>()

// Lies below 0, the lowest bound the table uses for a range over any format, so it cannot be
// mistaken for a real source format.
constexpr int32_t kNone = -1;
// The upper end of the ranges that start at IMAGE_FORMAT_RGB888. A build with reduced formats
// stops one format earlier, so that its table does not ask for the second one.
constexpr int32_t kRgbHi = kImageProfile.reduced_formats ? 1 : 2;
// The upper end for operations that take whatever format they are given, such as Image_copy.
// Source and destination are then drawn independently, so most pairs do not match and the
// operation has to deal with that.
constexpr int32_t kLastFormat = IMAGE_FORMAT_INT16;

// The entry point picks an entry by index, with the drawn number reduced modulo the table size.
// Adding, removing or moving an entry, or building with other VNR_HAS_* switches, therefore makes
// a saved input run a different operation. An operation with separate format groups gets one entry
// for each, as ImageBayerUnpacked_clear does.
const Op kOps[] = {
    // Simple types.
    {kNone, kNone, IMAGE_FORMAT_UINT8, IMAGE_FORMAT_UINT8, VNR_FUZZ_CALL(ImageUint8_clear(d, U8))},
    {kNone, kNone, IMAGE_FORMAT_INT32, IMAGE_FORMAT_INT32, VNR_FUZZ_CALL(ImageInt32_clear(d, I32))},
#if VNR_HAS_IMAGE_WIDE_CLEARS
    {kNone, kNone, IMAGE_FORMAT_UINT16, IMAGE_FORMAT_UINT16,
     VNR_FUZZ_CALL(ImageUint16_clear(d, in.ConsumeIntegral<uint16_t>()))},
    {kNone, kNone, IMAGE_FORMAT_FLOAT, IMAGE_FORMAT_FLOAT,
     VNR_FUZZ_CALL(ImageFloat_clear(d, in.ConsumeFloatingPoint<float>()))},
#endif
    {IMAGE_FORMAT_UINT8, IMAGE_FORMAT_UINT8, IMAGE_FORMAT_UINT8, IMAGE_FORMAT_UINT8,
     VNR_FUZZ_CALL(ImageUint8_toYUint8Shrink(d, s, r, k))},
#if VNR_HAS_IMAGE_UINT8_TO_UINT16
    {IMAGE_FORMAT_UINT8, IMAGE_FORMAT_UINT8, IMAGE_FORMAT_UINT16, IMAGE_FORMAT_UINT16,
     VNR_FUZZ_CALL(ImageUint8_toUint16(d, s))},
#endif
#if VNR_HAS_IMAGE_UINT16_TO_UINT8
    {IMAGE_FORMAT_UINT16, IMAGE_FORMAT_UINT16, IMAGE_FORMAT_UINT8, IMAGE_FORMAT_UINT8,
     VNR_FUZZ_CALL(ImageUint16_toUint8(d, s))},
#endif
#if VNR_HAS_MVEC_LUMA
    {IMAGE_FORMAT_UINT8, IMAGE_FORMAT_UINT8, IMAGE_FORMAT_UINT8, IMAGE_FORMAT_UINT8,
     VNR_FUZZ_CALL(ImageUint8_normForMvecDetect(d, s))},
    {IMAGE_FORMAT_UINT8, IMAGE_FORMAT_UINT8, IMAGE_FORMAT_UINT8, IMAGE_FORMAT_UINT8,
     VNR_FUZZ_CALL(ImageUint8_shrink2ForMvecDetect(d, s))},
    {IMAGE_FORMAT_UINT8, IMAGE_FORMAT_UINT8, IMAGE_FORMAT_UINT8, IMAGE_FORMAT_UINT8,
     VNR_FUZZ_CALL(ImageUint8_calcLocalY(d, s))},
#endif
#if VNR_HAS_LUMA_SHRINK_DISPATCHER
    {0, kLastFormat, IMAGE_FORMAT_UINT8, IMAGE_FORMAT_UINT8, VNR_FUZZ_CALL(Image_toYUint8Shrink(d, s, r, k))},
#endif
#if VNR_HAS_YUV_PLANAR_SHRINK
    {IMAGE_FORMAT_YUV422_PLANAR, IMAGE_FORMAT_YVU420_SEMIPLANAR, IMAGE_FORMAT_UINT8, IMAGE_FORMAT_UINT8,
     VNR_FUZZ_CALL(ImageYuvPlanarSemiplanar_toYUint8Shrink(d, s, r, k))},
#endif
    // Copies.
    {0, kLastFormat, 0, kLastFormat, VNR_FUZZ_CALL(Image_copy(d, s))},
#if VNR_IMAGE_HAS_PITCHES
    {0, kLastFormat, 0, kLastFormat, VNR_FUZZ_CALL(Image_partialCopy(d, s, I32 % 64, I32 % 64, r))},
#endif
    // Packed 4:2:2.
    {kNone, kNone, IMAGE_FORMAT_YUV422_YUYV, IMAGE_FORMAT_YUV422_UVYY,
     VNR_FUZZ_CALL(ImageYuv422Interleaved_clear_sub(d, U8, U8, U8, U8))},
    {IMAGE_FORMAT_YUV422_YUYV, IMAGE_FORMAT_YUV422_UVYY, IMAGE_FORMAT_UINT8, IMAGE_FORMAT_UINT8,
     VNR_FUZZ_CALL(ImageYuv422Interleaved_toYUint8Shrink(d, s, r, k))},
#if VNR_HAS_YUV422_TO_RGB
    {IMAGE_FORMAT_YUV422_YUYV, IMAGE_FORMAT_YUV422_UVYY, IMAGE_FORMAT_RGB888, IMAGE_FORMAT_RGB888,
     VNR_FUZZ_CALL(ImageYuv422Interleaved_toRgb888(d, s))},
#endif
#if VNR_HAS_YUV422_TO_UINT8888
    {IMAGE_FORMAT_YUV422_YUYV, IMAGE_FORMAT_YUV422_UVYY, IMAGE_FORMAT_BGRA8888, IMAGE_FORMAT_ARGB8888,
     VNR_FUZZ_CALL(ImageYuv422Interleaved_toUint8888(d, s))},
#endif
// Packed 4:4:4.
#if VNR_HAS_YUV444_INTERLEAVED
    {kNone, kNone, IMAGE_FORMAT_YUV444_YUV, IMAGE_FORMAT_YUV444_VUY,
     VNR_FUZZ_CALL(ImageYuv444Interleaved_clear_sub(d, U8, U8, U8))},
    {IMAGE_FORMAT_YUV444_YUV, IMAGE_FORMAT_YUV444_VUY, IMAGE_FORMAT_UINT8, IMAGE_FORMAT_UINT8,
     VNR_FUZZ_CALL(ImageYuv444Interleaved_toYUint8Shrink(d, s, r, k))},
#if VNR_YUV444_RGB888_TAKES_RECT
    {IMAGE_FORMAT_YUV444_YUV, IMAGE_FORMAT_YUV444_VUY, IMAGE_FORMAT_RGB888, IMAGE_FORMAT_RGB888,
     VNR_FUZZ_CALL(ImageYuv444Interleaved_toRgb888(d, s, r))},
#else
    {IMAGE_FORMAT_YUV444_YUV, IMAGE_FORMAT_YUV444_VUY, IMAGE_FORMAT_RGB888, IMAGE_FORMAT_RGB888,
     VNR_FUZZ_CALL(ImageYuv444Interleaved_toRgb888(d, s))},
    {IMAGE_FORMAT_YUV444_YUV, IMAGE_FORMAT_YUV444_VUY, IMAGE_FORMAT_RGB888, IMAGE_FORMAT_RGB888,
     VNR_FUZZ_CALL(ImageYuv444Interleaved_toRgb888_withRect(d, s, r))},
#endif
    {IMAGE_FORMAT_YUV444_YUV, IMAGE_FORMAT_YUV444_VUY, IMAGE_FORMAT_BAYER8_RGGB, IMAGE_FORMAT_BAYER8_BGGR,
     VNR_FUZZ_CALL(ImageYuv444Interleaved_toBayer8(d, s))},
#endif
// 4:2:0 planar and semi-planar.
#if VNR_HAS_YUV420_CLASSES
    {kNone, kNone, IMAGE_FORMAT_YUV420_PLANAR, IMAGE_FORMAT_YUV420_PLANAR,
     VNR_FUZZ_CALL(ImageYuv420Planar_clear(d, I32, I32, I32))},
    {IMAGE_FORMAT_YUV420_PLANAR, IMAGE_FORMAT_YUV420_PLANAR, IMAGE_FORMAT_RGB888, IMAGE_FORMAT_RGB888,
     VNR_FUZZ_CALL(ImageYuv420Planar_toRgb888(d, s))},
    {IMAGE_FORMAT_YUV420_PLANAR, IMAGE_FORMAT_YUV420_PLANAR, IMAGE_FORMAT_RGB888, IMAGE_FORMAT_RGB888,
     VNR_FUZZ_CALL(ImageYuv420Planar_toRgb888_withRect(d, s, r))},
    {kNone, kNone, IMAGE_FORMAT_YUV420_SEMIPLANAR, IMAGE_FORMAT_YVU420_SEMIPLANAR,
     VNR_FUZZ_CALL(ImageYuv420Semiplanar_clear(d, I32, I32, I32))},
    {IMAGE_FORMAT_YUV420_SEMIPLANAR, IMAGE_FORMAT_YVU420_SEMIPLANAR, IMAGE_FORMAT_RGB888, IMAGE_FORMAT_RGB888,
     VNR_FUZZ_CALL(ImageYuv420Semiplanar_toRgb888(d, s))},
    {IMAGE_FORMAT_YUV420_SEMIPLANAR, IMAGE_FORMAT_YVU420_SEMIPLANAR, IMAGE_FORMAT_RGB888, IMAGE_FORMAT_RGB888,
     VNR_FUZZ_CALL(ImageYuv420Semiplanar_toRgb888_withRect(d, s, r))},
#endif
#if VNR_HAS_YUV420_TO_UINT8888
    {IMAGE_FORMAT_YUV420_PLANAR, IMAGE_FORMAT_YUV420_PLANAR, IMAGE_FORMAT_BGRA8888, IMAGE_FORMAT_ARGB8888,
     VNR_FUZZ_CALL(ImageYuv420Planar_toUint8888(d, s))},
    {IMAGE_FORMAT_YUV420_SEMIPLANAR, IMAGE_FORMAT_YVU420_SEMIPLANAR, IMAGE_FORMAT_BGRA8888,
     IMAGE_FORMAT_ARGB8888, VNR_FUZZ_CALL(ImageYuv420Semiplanar_toUint8888(d, s))},
#endif
// RGB888 and BGR888.
#if VNR_HAS_IMAGE_RGB888
    {kNone, kNone, IMAGE_FORMAT_RGB888, kRgbHi, VNR_FUZZ_CALL(ImageRgb888_clear(d, U8, U8, U8))},
    {IMAGE_FORMAT_RGB888, kRgbHi, IMAGE_FORMAT_UINT8, IMAGE_FORMAT_UINT8,
     VNR_FUZZ_CALL(ImageRgb888_toYUint8Shrink(d, s, r, k))},
    {IMAGE_FORMAT_RGB888, kRgbHi, IMAGE_FORMAT_YUV422_PLANAR, IMAGE_FORMAT_YUV422_PLANAR,
     VNR_FUZZ_CALL(ImageRgb888_toYuv422Planar(d, s))},
    {IMAGE_FORMAT_RGB888, kRgbHi, IMAGE_FORMAT_YUV422_SEMIPLANAR, IMAGE_FORMAT_YUV422_SEMIPLANAR,
     VNR_FUZZ_CALL(ImageRgb888_toYuv422Semiplanar(d, s))},
    {IMAGE_FORMAT_RGB888, kRgbHi, IMAGE_FORMAT_YVU422_SEMIPLANAR, IMAGE_FORMAT_YVU422_SEMIPLANAR,
     VNR_FUZZ_CALL(ImageRgb888_toYvu422Semiplanar(d, s))},
    {IMAGE_FORMAT_RGB888, kRgbHi, IMAGE_FORMAT_YUV420_PLANAR, IMAGE_FORMAT_YUV420_PLANAR,
     VNR_FUZZ_CALL(ImageRgb888_toYuv420Planar(d, s))},
    {IMAGE_FORMAT_RGB888, kRgbHi, IMAGE_FORMAT_YUV420_SEMIPLANAR, IMAGE_FORMAT_YUV420_SEMIPLANAR,
     VNR_FUZZ_CALL(ImageRgb888_toYuv420Semiplanar(d, s))},
    {IMAGE_FORMAT_RGB888, kRgbHi, IMAGE_FORMAT_YVU420_SEMIPLANAR, IMAGE_FORMAT_YVU420_SEMIPLANAR,
     VNR_FUZZ_CALL(ImageRgb888_toYvu420Semiplanar(d, s))},
#if VNR_RGB888_HAS_RECT_FORMS
    {IMAGE_FORMAT_RGB888, kRgbHi, IMAGE_FORMAT_YUV422_YUYV, IMAGE_FORMAT_YUV422_UVYY,
     VNR_FUZZ_CALL(ImageRgb888_toYuv422Interleaved(d, s))},
    {IMAGE_FORMAT_RGB888, kRgbHi, IMAGE_FORMAT_YUV422_YUYV, IMAGE_FORMAT_YUV422_UVYY,
     VNR_FUZZ_CALL(ImageRgb888_toYuv422Interleaved_withRect(d, s, r))},
    {IMAGE_FORMAT_RGB888, kRgbHi, IMAGE_FORMAT_YUV422_PLANAR, IMAGE_FORMAT_YUV422_PLANAR,
     VNR_FUZZ_CALL(ImageRgb888_toYuv422Planar_withRect(d, s, r))},
    {IMAGE_FORMAT_RGB888, kRgbHi, IMAGE_FORMAT_YUV422_SEMIPLANAR, IMAGE_FORMAT_YUV422_SEMIPLANAR,
     VNR_FUZZ_CALL(ImageRgb888_toYuv422Semiplanar_withRect(d, s, r))},
    {IMAGE_FORMAT_RGB888, kRgbHi, IMAGE_FORMAT_YVU422_SEMIPLANAR, IMAGE_FORMAT_YVU422_SEMIPLANAR,
     VNR_FUZZ_CALL(ImageRgb888_toYvu422Semiplanar_withRect(d, s, r))},
    {IMAGE_FORMAT_RGB888, kRgbHi, IMAGE_FORMAT_YUV420_PLANAR, IMAGE_FORMAT_YUV420_PLANAR,
     VNR_FUZZ_CALL(ImageRgb888_toYuv420Planar_withRect(d, s, r))},
    {IMAGE_FORMAT_RGB888, kRgbHi, IMAGE_FORMAT_YUV420_SEMIPLANAR, IMAGE_FORMAT_YUV420_SEMIPLANAR,
     VNR_FUZZ_CALL(ImageRgb888_toYuv420Semiplanar_withRect(d, s, r))},
    {IMAGE_FORMAT_RGB888, kRgbHi, IMAGE_FORMAT_YVU420_SEMIPLANAR, IMAGE_FORMAT_YVU420_SEMIPLANAR,
     VNR_FUZZ_CALL(ImageRgb888_toYvu420Semiplanar_withRect(d, s, r))},
#else
    {IMAGE_FORMAT_RGB888, kRgbHi, IMAGE_FORMAT_YUV422_YUYV, IMAGE_FORMAT_YUV422_UVYY,
     VNR_FUZZ_CALL(ImageRgb888_toYuv422Interleaved(d, s, r))},
#endif
#if VNR_RGB_HAS_FULL_CLASSES
    {IMAGE_FORMAT_RGB888, kRgbHi, IMAGE_FORMAT_YUV444_YUV, IMAGE_FORMAT_YUV444_VUY,
     VNR_FUZZ_CALL(ImageRgb888_toYuv444Interleaved(d, s))},
    {IMAGE_FORMAT_RGB888, kRgbHi, IMAGE_FORMAT_YUV444_PLANAR, IMAGE_FORMAT_YUV444_PLANAR,
     VNR_FUZZ_CALL(ImageRgb888_toYuv444Planar(d, s))},
    {IMAGE_FORMAT_RGB888, kRgbHi, IMAGE_FORMAT_BAYER8_RGGB, IMAGE_FORMAT_BAYER8_BGGR,
     VNR_FUZZ_CALL(ImageRgb888_toBayer8(d, s))},
    {IMAGE_FORMAT_RGB888, kRgbHi, IMAGE_FORMAT_BAYER16_RGGB, IMAGE_FORMAT_BAYER16_BGGR,
     VNR_FUZZ_CALL(ImageRgb888_toBayer16(d, s))},
    {IMAGE_FORMAT_RGB888, kRgbHi, IMAGE_FORMAT_BGRA8888, IMAGE_FORMAT_ARGB8888,
     VNR_FUZZ_CALL(ImageRgb888_toUint8888(d, s))},
    {IMAGE_FORMAT_RGB888, kRgbHi, IMAGE_FORMAT_RGB565, IMAGE_FORMAT_RGB565,
     VNR_FUZZ_CALL(ImageRgb888_toRgb565(d, s))},
#if VNR_RGB888_HAS_RECT_FORMS
    {IMAGE_FORMAT_RGB888, kRgbHi, IMAGE_FORMAT_BGRA8888, IMAGE_FORMAT_ARGB8888,
     VNR_FUZZ_CALL(ImageRgb888_toUint8888_withRect(d, s, r))},
    {IMAGE_FORMAT_RGB888, kRgbHi, IMAGE_FORMAT_RGB565, IMAGE_FORMAT_RGB565,
     VNR_FUZZ_CALL(ImageRgb888_toRgb565_withRect(d, s, r))},
    {IMAGE_FORMAT_RGB888, kRgbHi, IMAGE_FORMAT_RGB161616, IMAGE_FORMAT_RGB161616,
     VNR_FUZZ_CALL(ImageRgb888_toRgb161616(d, s))},
#endif
#endif
#endif
// RGB565.
#if VNR_HAS_IMAGE_RGB565
    {kNone, kNone, IMAGE_FORMAT_RGB565, IMAGE_FORMAT_RGB565,
     VNR_FUZZ_CALL(ImageRgb565_clear(d, in.ConsumeIntegral<uint16_t>()))},
    {IMAGE_FORMAT_RGB565, IMAGE_FORMAT_RGB565, IMAGE_FORMAT_UINT8, IMAGE_FORMAT_UINT8,
     VNR_FUZZ_CALL(ImageRgb565_toYUint8Shrink(d, s, r, k))},
    {IMAGE_FORMAT_RGB565, IMAGE_FORMAT_RGB565, IMAGE_FORMAT_RGB888, IMAGE_FORMAT_RGB888,
     VNR_FUZZ_CALL(ImageRgb565_toRgb888(d, s))},
    {IMAGE_FORMAT_RGB565, IMAGE_FORMAT_RGB565, IMAGE_FORMAT_BGRA8888, IMAGE_FORMAT_ARGB8888,
     VNR_FUZZ_CALL(ImageRgb565_toUint8888(d, s))},
    {IMAGE_FORMAT_RGB565, IMAGE_FORMAT_RGB565, IMAGE_FORMAT_YUV422_YUYV, IMAGE_FORMAT_YUV422_UVYY,
     VNR_FUZZ_CALL(ImageRgb565_toYuv422Interleaved(d, s, r))},
#endif
// Four-channel images.
#if VNR_HAS_IMAGE_UINT8888
    {kNone, kNone, IMAGE_FORMAT_BGRA8888, IMAGE_FORMAT_ARGB8888,
     VNR_FUZZ_CALL(ImageUint8888_clear(d, U8, U8, U8, U8))},
    {IMAGE_FORMAT_BGRA8888, IMAGE_FORMAT_ARGB8888, IMAGE_FORMAT_UINT8, IMAGE_FORMAT_UINT8,
     VNR_FUZZ_CALL(ImageUint8888_toYUint8Shrink(d, s, r, k))},
    {IMAGE_FORMAT_BGRA8888, IMAGE_FORMAT_ARGB8888, IMAGE_FORMAT_RGB888, IMAGE_FORMAT_RGB888,
     VNR_FUZZ_CALL(ImageUint8888_toRgb888(d, s))},
    {IMAGE_FORMAT_BGRA8888, IMAGE_FORMAT_ARGB8888, IMAGE_FORMAT_YUV422_YUYV, IMAGE_FORMAT_YUV422_UVYY,
     VNR_FUZZ_CALL(ImageUint8888_toYuv422Interleaved(d, s, r))},
    {IMAGE_FORMAT_BGRA8888, IMAGE_FORMAT_ARGB8888, IMAGE_FORMAT_YUV422_PLANAR, IMAGE_FORMAT_YUV422_PLANAR,
     VNR_FUZZ_CALL(ImageUint8888_toYuv422Planar(d, s))},
    {IMAGE_FORMAT_BGRA8888, IMAGE_FORMAT_ARGB8888, IMAGE_FORMAT_YUV422_SEMIPLANAR,
     IMAGE_FORMAT_YUV422_SEMIPLANAR, VNR_FUZZ_CALL(ImageUint8888_toYuv422Semiplanar(d, s))},
    {IMAGE_FORMAT_BGRA8888, IMAGE_FORMAT_ARGB8888, IMAGE_FORMAT_YVU422_SEMIPLANAR,
     IMAGE_FORMAT_YVU422_SEMIPLANAR, VNR_FUZZ_CALL(ImageUint8888_toYvu422Semiplanar(d, s))},
    {IMAGE_FORMAT_BGRA8888, IMAGE_FORMAT_ARGB8888, IMAGE_FORMAT_YUV420_PLANAR, IMAGE_FORMAT_YUV420_PLANAR,
     VNR_FUZZ_CALL(ImageUint8888_toYuv420Planar(d, s))},
    {IMAGE_FORMAT_BGRA8888, IMAGE_FORMAT_ARGB8888, IMAGE_FORMAT_YUV420_SEMIPLANAR,
     IMAGE_FORMAT_YUV420_SEMIPLANAR, VNR_FUZZ_CALL(ImageUint8888_toYuv420Semiplanar(d, s))},
    {IMAGE_FORMAT_BGRA8888, IMAGE_FORMAT_ARGB8888, IMAGE_FORMAT_YVU420_SEMIPLANAR,
     IMAGE_FORMAT_YVU420_SEMIPLANAR, VNR_FUZZ_CALL(ImageUint8888_toYvu420Semiplanar(d, s))},
#if VNR_RGB_HAS_FULL_CLASSES
    {IMAGE_FORMAT_BGRA8888, IMAGE_FORMAT_ARGB8888, IMAGE_FORMAT_RGB565, IMAGE_FORMAT_RGB565,
     VNR_FUZZ_CALL(ImageUint8888_toRgb565(d, s))},
    {IMAGE_FORMAT_BGRA8888, IMAGE_FORMAT_ARGB8888, IMAGE_FORMAT_YUV444_YUV, IMAGE_FORMAT_YUV444_VUY,
     VNR_FUZZ_CALL(ImageUint8888_toYuv444Interleaved(d, s))},
    {IMAGE_FORMAT_BGRA8888, IMAGE_FORMAT_ARGB8888, IMAGE_FORMAT_YUV444_PLANAR, IMAGE_FORMAT_YUV444_PLANAR,
     VNR_FUZZ_CALL(ImageUint8888_toYuv444Planar(d, s))},
#endif
#endif
// Bayer mosaics.
#if VNR_HAS_IMAGE_BAYER8_SHRINK
    {IMAGE_FORMAT_BAYER8_RGGB, IMAGE_FORMAT_BAYER8_BGGR, IMAGE_FORMAT_UINT8, IMAGE_FORMAT_UINT8,
     VNR_FUZZ_CALL(ImageBayer8_toYUint8Shrink(d, s, r, k))},
#endif
#if VNR_HAS_IMAGE_BAYER
    {IMAGE_FORMAT_BAYER8_RGGB, IMAGE_FORMAT_BAYER8_BGGR, IMAGE_FORMAT_RGB888, IMAGE_FORMAT_RGB888,
     VNR_FUZZ_CALL(ImageBayer8_toRgb888(d, s))},
    {kNone, kNone, IMAGE_FORMAT_BAYER10_UNPACKED_RGGB, IMAGE_FORMAT_BAYER10_UNPACKED_BGGR,
     VNR_FUZZ_CALL(ImageBayerUnpacked_clear(d, I32))},
    {kNone, kNone, IMAGE_FORMAT_BAYER12_UNPACKED_RGGB, IMAGE_FORMAT_BAYER16_BGGR,
     VNR_FUZZ_CALL(ImageBayerUnpacked_clear(d, I32))},
    {IMAGE_FORMAT_BAYER10_UNPACKED_RGGB, IMAGE_FORMAT_BAYER10_UNPACKED_BGGR, IMAGE_FORMAT_UINT8,
     IMAGE_FORMAT_UINT8, VNR_FUZZ_CALL(ImageBayer10Unpacked_toYUint8Shrink(d, s, r, k))},
    {IMAGE_FORMAT_BAYER12_UNPACKED_RGGB, IMAGE_FORMAT_BAYER12_UNPACKED_BGGR, IMAGE_FORMAT_UINT8,
     IMAGE_FORMAT_UINT8, VNR_FUZZ_CALL(ImageBayer12Unpacked_toYUint8Shrink(d, s, r, k))},
    {IMAGE_FORMAT_BAYER16_RGGB, IMAGE_FORMAT_BAYER16_BGGR, IMAGE_FORMAT_UINT8, IMAGE_FORMAT_UINT8,
     VNR_FUZZ_CALL(ImageBayer16_toYUint8Shrink(d, s, r, k))},
    {IMAGE_FORMAT_BAYER10_M8L2PACKED_RGGB, IMAGE_FORMAT_BAYER10_M8L2PACKED_BGGR, IMAGE_FORMAT_UINT8,
     IMAGE_FORMAT_UINT8, VNR_FUZZ_CALL(ImageBayer10M8L2Packed_toYUint8Shrink(d, s, r, k))},
    {IMAGE_FORMAT_BAYER10_UNPACKED_RGGB, IMAGE_FORMAT_BAYER16_BGGR, IMAGE_FORMAT_RGB888, IMAGE_FORMAT_RGB888,
     VNR_FUZZ_CALL(ImageBayer16_toRgb888(d, s))},
    {IMAGE_FORMAT_BAYER10_UNPACKED_RGGB, IMAGE_FORMAT_BAYER16_BGGR, IMAGE_FORMAT_RGB888, IMAGE_FORMAT_RGB888,
     [](Image* d, Image* s, Rect*, int32_t, FuzzedDataProvider& in) -> ErrorCode {
       // Written as a lambda of its own because VNR_FUZZ_CALL takes a single expression and this
       // call needs a parameter block set up first.
       ImageBayer16ConvParam p;
       // Must come before the fuzzed bytes: ConsumeData copies only what the input still has, and
       // the fields it does not reach keep these initial values instead of being uninitialised.
       ImageBayer16ConvParam_init(&p);
       // Overwrites the block with raw bytes, so each field can hold any bit pattern. In the other
       // half of the runs the initial parameters are used as they are.
       if (in.ConsumeBool()) in.ConsumeData(&p, sizeof p);
       return ImageBayer16_toRgb888WithParam(d, s, &p);
     },
     "ImageBayer16_toRgb888WithParam"},
    {IMAGE_FORMAT_RGB888, IMAGE_FORMAT_RGB888, IMAGE_FORMAT_BAYER16_RGGB, IMAGE_FORMAT_BAYER16_BGGR,
     VNR_FUZZ_CALL(Image_conv_Rgb888ToBayer16(d, s))},
#endif
};

// Both ends are inclusive and lo must not exceed hi, or the provider aborts the run. Once the
// input is used up it returns lo, so every later choice falls to its lowest value.
int32_t in_range(FuzzedDataProvider& in, int32_t lo, int32_t hi) {
  return in.ConsumeIntegralInRange<int32_t>(lo, hi);
}

// Eight draws in ten give an ordinary side, one gives zero or a negative, one a huge value. With
// the input used up the selector is 0 and the result is -3, so very short inputs mostly test the
// refusal of bad sizes.
int32_t fuzzed_side(FuzzedDataProvider& in) {
  switch (in.ConsumeIntegralInRange<int>(0, 9)) {
    case 0:
      return in_range(in, -3, 0);
    case 1:
      // INT32_MAX overflows 32 bits as soon as it is rounded up or multiplied. The other half goes
      // up to 1 << 30, which fits on its own but gives 1 << 32 at four bytes a pixel.
      return in.ConsumeBool() ? INT32_MAX : in_range(in, kHugeSide, 1 << 30);
    default:
      return in_range(in, 1, kMaxSide);
  }
}

// Indexed by plane number, so the order has to match that of dat and pitch: luma, then U, then V.
constexpr ImageSizeQuery kPlanarQuery[3] = {IMAGE_SIZE_Y_BYTES, IMAGE_SIZE_U_BYTES, IMAGE_SIZE_V_BYTES};

// Caller planes of one image, with the bytes their descriptor promises.
class Planes {
 public:
  // Frees the blocks and not dat, whose entries may point into the middle of a shared block or
  // have been set to null. Unused slots are null, which free accepts.
  ~Planes() {
    for (uint8_t* b : blocks_) std::free(b);
  }
  // Where each plane starts, for the image descriptors. These pointers own nothing, and one may be
  // null on purpose after make.
  uint8_t* dat[3] = {nullptr, nullptr, nullptr};
  // Bytes from one row to the next, as told to the image. May be shorter than the row or negative.
  int32_t pitch[3] = {0, 0, 0};

  // Lays out the planes of a w x h image of format f: pitches at the row bytes or beyond (sometimes
  // below), planes apart or in one block in any order with gaps. False when the image cannot be held.
  bool make(FuzzedDataProvider& in, int32_t w, int32_t h, int32_t f) {
    // The arrays here have room for three planes, so a format with more would need them enlarged,
    // blocks_ included.
    const int n = image_plane_count(f);
    int64_t bytes[3] = {0, 0, 0};
    for (int i = 0; i < n; ++i) {
      int64_t row = image_row_bytes(w, f, i), rows = image_plane_rows(h, f, i);
      // Four-channel images of the builds whose size table leaves them out (views only) still hold four
      // bytes a pixel.
      if (row == 0 && w > 0 && h > 0 && n == 1 && f >= IMAGE_FORMAT_BGRA8888 && f <= IMAGE_FORMAT_ARGB8888) {
        // A 10 x 4 image gets 4 rows of 40 bytes here. With the zero row left in place an unpadded
        // plane would be counted as empty.
        row = int64_t(w) * 4;
        rows = h;
      }
      // Refuses the huge sides before anything is allocated. It also keeps the rows x pitch
      // products small for 64 bits and lets the pitch be narrowed to 32 bits below.
      if (row < 0 || rows < 0 || row > 1 << 16 || rows > 1 << 16) return false;
      int64_t p = row;
      // A build without pitches draws nothing here and keeps the exact row bytes, so the same
      // input is read differently from this point on.
      if (VNR_IMAGE_HAS_PITCHES) {
        switch (in.ConsumeIntegralInRange<int>(0, 7)) {
          case 0:
            // A row of 40 bytes gets a pitch of 32 to 39, and a row of 3 bytes one of -5 to 2.
            p = row - in_range(in, 1, 8);  // too short (or negative): must be refused
            break;
          case 1:
          case 2:
            // One to 40 bytes of padding, odd amounts included, so rows after the first may start
            // at unaligned addresses.
            p = row + in_range(in, 1, 40);
            break;
          default:
            break;
        }
      }
      // Four rows of 10 bytes show how the size below follows from the pitch: pitch 16 gives 4 x
      // 16 = 64 bytes, pitch 10 gives 3 x 10 + 10 = 40, pitch 7 gives 3 x 7 + 10 = 31, and a
      // negative pitch counts as 0 and leaves the 10 bytes of one row.
      pitch[i] = int32_t(p);
      // A padded plane holds whole rows of its pitch (the conversions may write a pitched row up to its
      // pitch); an unpadded one ends with the last row's bytes.
      bytes[i] = rows == 0 ? 0 : p > row ? rows * p : row == 0 ? 0 : (rows - 1) * (p > 0 ? p : 0) + row;
      // Never less than the plane size the build's size query states (the whole-plane copies of the build
      // without pitches take that many bytes).
      const ImageSizeQuery query = n == 3   ? kPlanarQuery[i]
                                   : n == 2 ? (i == 0 ? IMAGE_SIZE_Y_BYTES : IMAGE_SIZE_UV_BYTES)
                                            : IMAGE_SIZE_BYTES;
      // Can only enlarge the plane: 40 computed bytes with 48 stated become 48, with 32 stated
      // they stay 40. An answer of kImageSizeTooBig or more is not taken as a size.
      const int64_t stated = image_size(w, h, f, query);
      if (stated < kImageSizeTooBig && stated > bytes[i]) bytes[i] = stated;
    }
    // The low bit is set because the shifts and xors in alloc turn a zero seed into nothing but
    // zero bytes.
    uint32_t seed = in.ConsumeIntegral<uint32_t>() | 1u;
    // With a shared block the sanitizer notices only accesses outside the whole block, while a
    // step from one plane into the next goes unreported. The separate allocations in the other
    // branch bound each plane on its own. Images of one plane always take that branch and draw no
    // bool here.
    if (n > 1 && in.ConsumeBool()) {
      // One block: planes in a fuzzed order, with gaps between them.
      int order[3] = {0, 1, 2};
      // With two planes this swaps them. With three, this and the next swap together give the
      // orders 0 1 2, 2 1 0, 0 2 1 and 2 0 1.
      if (in.ConsumeBool()) std::swap(order[0], order[n - 1]);
      if (n == 3 && in.ConsumeBool()) std::swap(order[1], order[2]);
      // Indexed by plane, whereas the loop runs in memory order. For sizes 40 and 20 in the order
      // 1, 0 with a gap of 3, plane 1 starts at 0 and plane 0 at 23, and the block is 63 bytes
      // long.
      int64_t offset[3] = {0, 0, 0}, total = 0;
      for (int j = 0; j < n; ++j) {
        // Zero makes two planes touch. There is no gap before the first plane or after the last,
        // so both ends of the block are also ends of a plane.
        if (j > 0) total += in_range(in, 0, 17);
        offset[order[j]] = total;
        total += bytes[order[j]];
      }
      // Takes a single slot of blocks_ for all planes, so the block is freed once although several
      // dat entries point into it.
      uint8_t* b = alloc(total, seed);
      for (int i = 0; i < n; ++i) dat[i] = b + offset[i];
    } else {
      // The seed moves on before each plane, so that planes do not all start the same sequence and
      // a mix-up between them can show in the output.
      for (int i = 0; i < n; ++i) dat[i] = alloc(bytes[i], seed += 0x9E3779B9u);
    }
    // About one image in 32, and also any image made after the input has run out, loses one plane
    // pointer. The memory is still freed, since blocks_ keeps its own pointer.
    if (in.ConsumeIntegralInRange<int>(0, 31) == 0) dat[in_range(in, 0, n - 1)] = nullptr;
    // True means that the planes were laid out, not that the image is valid: a pitch may be too
    // short or a plane missing.
    return true;
  }

 private:
  // Each call takes the next of three slots and none is given back before the destructor, so make
  // may run only once on an object.
  uint8_t* alloc(int64_t n, uint32_t seed) {
    // An empty plane still gets a real pointer, to a one-byte block, so that it differs from a
    // plane missing on purpose.
    auto* b = static_cast<uint8_t*>(std::malloc(size_t(n > 0 ? n : 1)));
    for (int64_t i = 0; i < n; ++i) {
      // A xorshift step. The contents depend on the seed alone, so replaying an input gives the
      // same pixels.
      seed ^= seed << 13;
      seed ^= seed >> 17;
      seed ^= seed << 5;
      b[i] = uint8_t(seed);
    }
    blocks_[count_++] = b;
    return b;
  }
  // The owning pointers: one slot is used for a shared block, or one per plane otherwise.
  uint8_t* blocks_[3] = {nullptr, nullptr, nullptr};
  int count_ = 0;
};

// Initialises im as a view of caller planes (or, now and then, as an owned image of the heap).
ErrorCode make_image(FuzzedDataProvider& in, Image* im, Planes* planes, int32_t w, int32_t h, int32_t f) {
  // A null data pointer asks for an owned image. The planes object then stays empty, and a size
  // the heap cannot hold comes back as an error.
  if (in.ConsumeIntegralInRange<int>(0, 7) == 0) return Image_init(im, w, h, nullptr, f);
  // The image is not touched on this path and stays as construct_Image left it, so the operation
  // still runs, on an image without content.
  if (!planes->make(in, w, h, f)) return VNR_ERROR_PARAM;
#if VNR_IMAGE_HAS_PITCHES
  // The count selects the descriptor type, because Image_initWithPitch receives only an address
  // and has to tell from the format what lies behind it.
  const int n = image_plane_count(f);
  if (n == 3) {
    // The plane pointers come first and the pitches second, both in plane order. The descriptor is
    // a local and is gone once this function returns; the planes themselves belong to the caller's
    // Planes object.
    ImagePlanarPlanes p{{planes->dat[0], planes->dat[1], planes->dat[2]},
                        {planes->pitch[0], planes->pitch[1], planes->pitch[2]}};
    return Image_initWithPitch(im, w, h, &p, f);
  }
  if (n == 2) {
    ImageSemiplanarPlanes p{{planes->dat[0], planes->dat[1]}, {planes->pitch[0], planes->pitch[1]}};
    return Image_initWithPitch(im, w, h, &p, f);
  }
  ImagePackedPlanes p{planes->dat[0], planes->pitch[0]};
  return Image_initWithPitch(im, w, h, &p, f);
#else
  // Without pitches there is no descriptor: a format with several planes gets the address of the
  // pointer array, a single plane its own pointer. The array is a member of the caller's Planes
  // object, so it outlives this call.
  return Image_init(im, w, h, image_plane_count(f) > 1 ? static_cast<void*>(planes->dat) : planes->dat[0], f);
#endif
}

}  // namespace

// Runs one operation per input: draw the entry, build the environment and both images, draw the
// rectangle and the factor, call, then release everything and check the heap. The draws must keep
// their order, since each one decides which bytes the next one reads.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Allocated on the first run and kept for the life of the process. Each run builds a new
  // environment on it, and nothing here clears what the previous run wrote.
  static uint8_t* heap_buffer = static_cast<uint8_t*>(std::malloc(kHeapBytes));
  FuzzedDataProvider in(data, size);
  // The first draw, so the operation depends on the same few input bytes whatever follows. The
  // provider takes integers from the end of the data and ConsumeData takes from the front.
  const Op& op = kOps[in.ConsumeIntegralInRange<size_t>(0, std::size(kOps) - 1)];
  Environment env;
  // Nothing else has been allocated at this point, so leaving early needs no cleanup.
  if (construct_Environment(&env, heap_buffer, kHeapBytes) != VNR_OK) return 0;

  Image src, dst;
  // Both images use the same environment, so an owned source and an owned destination share the
  // one heap and the second may fail for lack of room.
  construct_Image(&src, &env);
  construct_Image(&dst, &env);
  // Freed when the function returns, after the images that view them have been reset.
  Planes src_planes, dst_planes;
  // Drawn for a clear as well, which has no source, because the rectangle below is built from
  // these sides.
  const int32_t sw = fuzzed_side(in), sh = fuzzed_side(in);
  // The status is dropped on purpose of coverage: after a refusal the operation is still called
  // and meets a source that was not set up.
  if (op.src_lo != kNone) make_image(in, &src, &src_planes, sw, sh, in_range(in, op.src_lo, op.src_hi));

  // The destination: empty, owned, or caller planes; of the source's size or another.
  const int kind = in.ConsumeIntegralInRange<int>(0, 3);
  // Kind 0 leaves the destination as constructed, which happens in a quarter of the runs with a
  // source. A clear gets a destination whatever the kind, since that is the image it works on.
  if (op.src_lo == kNone || kind > 0) {
    // Equal sizes would be rare with two independent draws, so half of the conversions copy the
    // source's size. A clear skips the bool because there is no source to match.
    const bool same = op.src_lo != kNone && in.ConsumeBool();
    const int32_t dw = same ? sw : fuzzed_side(in), dh = same ? sh : fuzzed_side(in);
    // A failure is ignored here as well, so operations also see a destination whose set-up was
    // refused.
    make_image(in, &dst, &dst_planes, dw, dh, in_range(in, op.dst_lo, op.dst_hi));
  }

  // This value survives only where case 1 runs short of input bytes; the other cases replace all
  // four fields.
  Rect rect{0, 0, sw, sh};
  switch (in.ConsumeIntegralInRange<int>(0, 3)) {
    case 0:
      // Corners from -2 to 40 and -2 to 42, drawn independently, so the rectangle may be empty,
      // reversed or partly outside the image. A braced list is evaluated left to right, which
      // fixes the order of the four draws.
      rect = Rect{in_range(in, -2, kMaxSide), in_range(in, -2, kMaxSide), in_range(in, -2, kMaxSide + 2),
                  in_range(in, -2, kMaxSide + 2)};
      break;
    case 1:
      // Any four values, including those whose differences overflow. With too few bytes left, the
      // remaining fields keep the full source rectangle.
      in.ConsumeData(&rect, sizeof rect);
      break;
    default: {
      // Half of the runs get a rectangle that lies inside the source and is not empty. For a width
      // of 10, l is 0 to 9 and the right edge l + 1 to 10, so l = 9 forces 10. The tests for a
      // positive side are needed because in_range(in, 0, -1) would abort the run.
      const int32_t l = sw > 0 ? in_range(in, 0, sw - 1) : 0, t = sh > 0 ? in_range(in, 0, sh - 1) : 0;
      // The right and bottom edges are exclusive. l + 1 cannot overflow even for a side of
      // INT32_MAX, as l is at most sw - 1. A side of zero or less gives 0 for both of its edges.
      rect = Rect{l, t, sw > 0 ? in_range(in, l + 1, sw) : 0, sh > 0 ? in_range(in, t + 1, sh) : 0};
      break;
    }
  }
  // The last argument of the shrink operations: mostly a small value from -1 to 9, which includes
  // negatives and zero, and one time in 16 any 32-bit value. The other operations ignore it.
  const int32_t k =
      in.ConsumeIntegralInRange<int>(0, 15) == 0 ? in.ConsumeIntegral<int32_t>() : in_range(in, -1, 9);
  // One run in 32 passes no rectangle at all. Operations without a rectangle parameter are not
  // affected.
  Rect* r = in.ConsumeIntegralInRange<int>(0, 31) == 0 ? nullptr : &rect;
  // Printed before the call, so that the line is there even if the operation crashes.
  if (std::getenv("VNR_FUZZ_DEBUG"))
    std::fprintf(stderr, "%s src %dx%d f%d ext%d dst %dx%d f%d ext%d\n", op.name, src.width, src.height,
                 src.format, src.external, dst.width, dst.height, dst.format, dst.external);
  // The status is not examined, because refusing bad arguments is an accepted outcome. A run fails
  // through the sanitizer or through the heap check below.
  op.call(&dst, &src, r, k, in);

  // Resetting both images to an empty size makes them give up what they own. It has to come before
  // destruct_Environment, which would otherwise find their blocks still in the heap, and before
  // the caller planes are freed.
  Image_init(&src, 0, 0, nullptr, IMAGE_FORMAT_NONE);
  Image_init(&dst, 0, 0, nullptr, IMAGE_FORMAT_NONE);
  // Every owned block went back to the heap.
  if (destruct_Environment(&env) != VNR_OK) {
    // Names the operation, since the abort itself happens after the call and its stack does not
    // show which entry ran.
    std::fprintf(stderr, "image harness: %s left blocks in the heap\n", op.name);
    // Ends the process so that the fuzzer records the input as a crash; a returned error value
    // would not be reported.
    std::abort();
  }
  // Reached after successful and refused operations alike.
  return 0;
}
