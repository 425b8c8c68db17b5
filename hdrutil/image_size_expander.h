// Image size expander: resamples a source into a draw rectangle of a destination of the same layout at a
// Q15 scale, nearest or bilinear, the destination optionally turned by quarter turns. The per-format
// expanders (8-bit, planar and semi-planar 4:2:0, semi-planar and interleaved 4:2:2) fill the clipped
// rectangle row by row; the YUV ones write whole chroma pairs and pad an odd bottom row.
#pragma once

#include <cstdint>

#include "hdrutil/pixel_profile.h"
#include "image/image.h"
#include "runtime/environment.h"

#define construct_ImageSizeExpander VNR_RENAME(construct_ImageSizeExpander)
#define destruct_ImageSizeExpander VNR_RENAME(destruct_ImageSizeExpander)
#define ImageSizeExpander_init VNR_RENAME(ImageSizeExpander_init)
#define ImageSizeExpander_expand VNR_RENAME(ImageSizeExpander_expand)
#define ImageSizeExpander_expand2 VNR_RENAME(ImageSizeExpander_expand2)
#define ImageSizeExpander_adjustDrawRect VNR_RENAME(ImageSizeExpander_adjustDrawRect)
#define ImageSizeExpander_calcSrcXBeg VNR_RENAME(ImageSizeExpander_calcSrcXBeg)
#define ImageSizeExpander_calcSrcYBeg VNR_RENAME(ImageSizeExpander_calcSrcYBeg)
#define ImageSizeExpander_expandUint8 VNR_RENAME(ImageSizeExpander_expandUint8)
#define ImageSizeExpander_expandUint8_Bilinear VNR_RENAME(ImageSizeExpander_expandUint8_Bilinear)
#define ImageSizeExpander_expandYuv420Semiplanar VNR_RENAME(ImageSizeExpander_expandYuv420Semiplanar)
#define ImageSizeExpander_expandYuv420Semiplanar_Bilinear \
  VNR_RENAME(ImageSizeExpander_expandYuv420Semiplanar_Bilinear)
#define ImageSizeExpander_expandYuv420Planar VNR_RENAME(ImageSizeExpander_expandYuv420Planar)
#define ImageSizeExpander_expandYuv420Planar_Bilinear \
  VNR_RENAME(ImageSizeExpander_expandYuv420Planar_Bilinear)
#define ImageSizeExpander_expandYuv422Semiplanar VNR_RENAME(ImageSizeExpander_expandYuv422Semiplanar)
#define ImageSizeExpander_expandYuv422Semiplanar_Bilinear \
  VNR_RENAME(ImageSizeExpander_expandYuv422Semiplanar_Bilinear)
#define ImageSizeExpander_expandYuv422Interleaved VNR_RENAME(ImageSizeExpander_expandYuv422Interleaved)
#define ImageSizeExpander_expandYuv422Interleaved_Bilinear \
  VNR_RENAME(ImageSizeExpander_expandYuv422Interleaved_Bilinear)

namespace vnr::VNR_INSTANCE {

#if VNR_HAS_HDR_PIXEL_OPS

// dst, src, rect, scaleX, scaleY, source width limit, source height, the two override-or-size words,
// rotation, words 6 and 7, offX, offY, flag.
typedef ErrorCode (*ImageSizeExpanderFunction)(Image* dst, const Image* src, const Rect* rect, int32_t scaleX,
                                               int32_t scaleY, int32_t srcWidth, int32_t srcHeight,
                                               int32_t sizeW, int32_t sizeH, int32_t rotation, int32_t word6,
                                               int32_t word7, int64_t offX, int64_t offY, int32_t flag);

struct ImageSizeExpander {
  int32_t format;
  int32_t rectMode;
  ImageSizeExpanderFunction expander;
  int32_t srcWidth;
  int32_t srcHeight;
  int32_t rotation;
  int32_t word6;
  int32_t word7;
  Environment* env;
  int32_t widthOverride;
  int32_t heightOverride;
};

VNR_API ErrorCode construct_ImageSizeExpander(ImageSizeExpander* e, Environment* env);
VNR_API ErrorCode destruct_ImageSizeExpander(ImageSizeExpander* e);
// bilinear: exactly 1 chooses bilinear sampling, any other value nearest.
VNR_API ErrorCode ImageSizeExpander_init(ImageSizeExpander* e, int32_t format, int32_t bilinear,
                                         int32_t rectMode);
VNR_API ErrorCode ImageSizeExpander_expand(ImageSizeExpander* e, Image* dst, const Image* src,
                                           const Rect* rect, int32_t scale, int64_t offX, int64_t offY,
                                           int32_t flag);
VNR_API ErrorCode ImageSizeExpander_expand2(ImageSizeExpander* e, Image* dst, const Image* src,
                                            const Rect* rect, int32_t scaleA, int32_t scaleB, int64_t offX,
                                            int64_t offY, int32_t flag);
VNR_API ErrorCode ImageSizeExpander_adjustDrawRect(Rect* rect, const Image* dst, int32_t rotation,
                                                   int32_t mode);
VNR_API ErrorCode ImageSizeExpander_calcSrcXBeg(int32_t* out, int64_t position, int32_t scale);
VNR_API ErrorCode ImageSizeExpander_calcSrcYBeg(int32_t* out, int64_t position, int32_t scale);

#define VNR_EXPANDER(name)                                                                               \
  VNR_API ErrorCode name(Image* dst, const Image* src, const Rect* rect, int32_t scaleX, int32_t scaleY, \
                         int32_t srcWidth, int32_t srcHeight, int32_t sizeW, int32_t sizeH,              \
                         int32_t rotation, int32_t word6, int32_t word7, int64_t offX, int64_t offY,     \
                         int32_t flag)
VNR_EXPANDER(ImageSizeExpander_expandUint8);
VNR_EXPANDER(ImageSizeExpander_expandUint8_Bilinear);
VNR_EXPANDER(ImageSizeExpander_expandYuv420Semiplanar);
VNR_EXPANDER(ImageSizeExpander_expandYuv420Semiplanar_Bilinear);
VNR_EXPANDER(ImageSizeExpander_expandYuv420Planar);
VNR_EXPANDER(ImageSizeExpander_expandYuv420Planar_Bilinear);
VNR_EXPANDER(ImageSizeExpander_expandYuv422Semiplanar);
VNR_EXPANDER(ImageSizeExpander_expandYuv422Semiplanar_Bilinear);
VNR_EXPANDER(ImageSizeExpander_expandYuv422Interleaved);
VNR_EXPANDER(ImageSizeExpander_expandYuv422Interleaved_Bilinear);
#undef VNR_EXPANDER

#endif

}  // namespace vnr::VNR_INSTANCE
