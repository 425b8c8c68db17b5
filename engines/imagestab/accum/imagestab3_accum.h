// ImageStab3Accum: the accumulation object of the multi-frame photo stabiliser core.
//
// It holds the kernel table through which the core reaches the per-layout accumulation kernels (2x2
// shrink, ghost-block test, first-frame copy, block accumulation, block finish, block noise filter), and
// the buffers and tables those kernels share: two work buffers (one per accumulation task), the 2^24 / n
// reciprocal table, the difference-weight table of the noise filters and the luma and chroma
// amplification tables that apply the gain. ImageStab3Accum_init installs the kernel set of the
// accumulator image's layout, whose kernels are exported per set (accum_kernels.h).
//
// Slots are numbered 36 to 54 (the members of ImageStab3AccumKernels, in order). An empty slot means the
// installed layout does not support the operation; callers test it and report VNR_ERROR_UNSUPPORTED.
#pragma once

#include <cstdint>

#include "engines/imagestab/accum/imagestab3_accum_rename.h"
#include "engines/imagestab/profile.h"
#include "image/image.h"
#include "runtime/environment.h"
#include "runtime/instance.h"

namespace vnr::VNR_INSTANCE {

struct ImageStab3Accum;

// One block of the accumulation grid. Displaced positions are in new-frame coordinates and already
// ANDed with the installed set's alignment masks; corner order is top-left, top-right, bottom-left,
// bottom-right.
struct BlockCorner {
  int16_t x;
  int16_t y;
};
struct BlockRecord {
  uint16_t centreX;
  uint16_t centreY;
  int16_t dispCentreX;
  int16_t dispCentreY;
  BlockCorner corner[4];
  uint8_t halfWidth;
  uint8_t halfHeight;
  uint8_t valid;
  uint8_t ghost;
  uint8_t count[4];
};

static_assert(sizeof(BlockRecord) == 32);

// Kernel signatures, by slot.
using AccumSetGainFn = ErrorCode (*)(ImageStab3Accum* a, int32_t gain);                  // 36
using AccumShrink2Fn = ErrorCode (*)(ImageStab3Accum* a, Image* dst, const Image* src);  // 37
// 38, 39: block origin in the accumulator, top-left of the block in the new frame (full-resolution
// coordinates), block size, ghost threshold; nonzero = ghost.
using AccumGhostFn = int32_t (*)(ImageStab3Accum* a, const Image* newImage, int32_t accX, int32_t accY,
                                 int32_t newX, int32_t newY, int32_t w, int32_t h, int32_t threshold);
// 40, 41: rows [y0, y1) of the first frame into the accumulator, through the gain.
using AccumCopyFn = void (*)(ImageStab3Accum* a, const Image* newImage, uint32_t y0, uint32_t y1);
// 42: the block driver.
using AccumBlockFn = ErrorCode (*)(ImageStab3Accum* a, const Image* newImage, int32_t half,
                                   BlockRecord* record, const uint8_t* increments, int32_t worker);
// 43, 44: origin (x, y), four corner vectors (x, y pairs, all equal), w, h, four Q15 corner weights.
using AccumUniformFn = void (*)(ImageStab3Accum* a, const Image* newImage, const int32_t* origin,
                                const int32_t* vectors, int32_t w, int32_t h, const int32_t* weights);
// 45 to 48: one corner vector (x, y), w, h, four Q15 corner masks, work buffer index.
using AccumVectorFn = void (*)(ImageStab3Accum* a, const Image* newImage, const int32_t* vector, int32_t w,
                               int32_t h, const int32_t* masks, int32_t worker);
// 49, 50: origin (x, y), w, h, four Q15 corner weights, work buffer index.
using AccumFinishFn = void (*)(ImageStab3Accum* a, const int32_t* origin, int32_t w, int32_t h,
                               const int32_t* weights, int32_t worker);
// 51 to 54: rectangle {left, top, right, bottom} (right, bottom exclusive), row of the weight table.
using AccumNoiseFn = ErrorCode (*)(ImageStab3Accum* a, const int32_t* rect, uint32_t level);

struct ImageStab3AccumKernels {
  AccumSetGainFn setGain;                // 36
  AccumShrink2Fn shrink2;                // 37
  AccumGhostFn isGhostBlock;             // 38
  AccumGhostFn isGhostBlockHalf;         // 39
  AccumCopyFn copyWithGain;              // 40
  AccumCopyFn copyWithGainHalf;          // 41, never filled
  AccumBlockFn accumBlock;               // 42
  AccumUniformFn accumBlockUniform;      // 43
  AccumUniformFn accumBlockUniformHalf;  // 44
  AccumVectorFn accumBlockFirst;         // 45
  AccumVectorFn accumBlockFirstHalf;     // 46
  AccumVectorFn accumBlockAdd;           // 47
  AccumVectorFn accumBlockAddHalf;       // 48
  AccumFinishFn accumBlockFinish;        // 49
  AccumFinishFn accumBlockFinishHalf;    // 50
  AccumNoiseFn reduceNoiseBlock[4];      // 51 to 54, noise types 0 to 3; only 51 is ever filled
};

using AccumInitFn = ErrorCode (*)(ImageStab3Accum* a, Image* image, uint32_t blockShift, int32_t frameCount,
                                  int32_t noiseLevel);

inline constexpr uint32_t kAccumRecipEntries = 11477;
inline constexpr int32_t kAccumUnitGain = 32768;

struct ImageStab3Accum {
  Environment* env;
  Image* image;             // the accumulator image of the last install (borrowed)
  uint32_t blockShift;      // blocks of 2^blockShift pixels on a side, 1 to 8
  uint32_t ghostCellShift;  // 2: the ghost test's strips are 4 pixels wide
  uint32_t* workBuffer[2];
  uint32_t recipTable[kAccumRecipEntries];  // entry n = 2^24 / n, ties to even; entry 0 = 0
  uint8_t* diffWeightTable;  // rows of 512 bytes, weight of difference d at byte 256 + d, or null
  void* ampTableLuma;        // 256 bytes, or 2^bits 16-bit entries for the 10-, 12- and 16-bit Bayer sets
  uint8_t* ampTableChroma;   // 256 bytes about 128 (YUV sets), or null
  int32_t alignMaskX;
  int32_t alignMaskY;
  AccumInitFn initFn;
  ImageStab3AccumKernels kernelTable;
  // Kept beside the tables so that the kernels never look past them: the gain the tables were built for
  // (also what the 4:2:0 vector forms apply; 32768 until the gain entry is called), the luma table's
  // entry count, and the rows of the difference-weight table.
  int32_t gain;
  uint32_t ampTableLumaEntries;
  uint32_t diffWeightRows;
};

#if VNR_POINTER_IS_32BIT
static_assert(sizeof(ImageStab3AccumKernels) == 19 * 4);
#endif

// Zeroes the object, stores env, the install function and the ghost cell shift 2. VNR_ERROR_PARAM for a
// null object.
VNR_API ErrorCode construct_ImageStab3Accum(ImageStab3Accum* a, Environment* env);
// Frees both work buffers, the difference-weight table and both amplification tables.
VNR_API ErrorCode destruct_ImageStab3Accum(ImageStab3Accum* a);

// Installs the kernel set of the image's layout: stores the image and the block shift (1 to 8, else
// VNR_ERROR_PARAM), rebuilds the reciprocal table, puts the driver into slot 42, reallocates the work
// buffers, fills the set's slots and builds its amplification tables at the object's gain. Unsupported
// layouts give VNR_ERROR_UNSUPPORTED, failed allocations VNR_ERROR_MALLOC; on failure the
// difference-weight table is freed. A negative noise level empties slots 51 and 53. frameCount is not
// used.
VNR_API ErrorCode ImageStab3Accum_init(ImageStab3Accum* a, Image* image, uint32_t blockShift,
                                       int32_t frameCount, int32_t noiseLevel);
// The per-layout install steps (same arguments; the last two are not read).
VNR_API ErrorCode ImageStab3Accum_initYcc420SP(ImageStab3Accum* a, Image* image, uint32_t blockShift,
                                               int32_t frameCount, int32_t noiseLevel);
VNR_API ErrorCode ImageStab3Accum_initYcc422SP(ImageStab3Accum* a, Image* image, uint32_t blockShift,
                                               int32_t frameCount, int32_t noiseLevel);
VNR_API ErrorCode ImageStab3Accum_initYuv420P(ImageStab3Accum* a, Image* image, uint32_t blockShift,
                                              int32_t frameCount, int32_t noiseLevel);
VNR_API ErrorCode ImageStab3Accum_initYuv422I(ImageStab3Accum* a, Image* image, uint32_t blockShift,
                                              int32_t frameCount, int32_t noiseLevel);
// Planar 4:2:2 has no kernel set: work buffer 0 and the masks only, and every kernel slot but 42 empty.
VNR_API ErrorCode ImageStab3Accum_initYuv422P(ImageStab3Accum* a, Image* image, uint32_t blockShift,
                                              int32_t frameCount, int32_t noiseLevel);
#if VNR_ISTAB_HAS_BAYER_SETS
VNR_API ErrorCode ImageStab3Accum_initBayer(ImageStab3Accum* a, Image* image, uint32_t blockShift,
                                            int32_t frameCount, int32_t noiseLevel);
#endif

// The block driver (slot 42): updates the record's corner counts (saturating at 255), derives the corner
// weights (increment x 32768 / count, ties to even; 0 for an increment of 0) and calls the uniform kernel
// once when the four corner vectors agree, else the first / add kernels per distinct vector and the
// finish kernel. VNR_ERROR_UNSUPPORTED, the record untouched, when a needed slot is empty.
VNR_API ErrorCode ImageStab3Accum_accumBlock(ImageStab3Accum* a, const Image* newImage, int32_t half,
                                             BlockRecord* record, const uint8_t* increments, int32_t worker);

// A new 256-byte table from the object's heap, entry i = o + ((16384 + (i - o) x gain) >> 15) limited to
// 0..255; null when the allocation fails.
VNR_API uint8_t* ImageStab3Accum_createAmpTable8(ImageStab3Accum* a, int32_t offset, int32_t gain);
// A new table of 2^bits 16-bit entries (bits 1 to 16), the same rule limited to 0..2^bits - 1, with the
// gain's low bits dropped where the product would need more than 31 bits; null when the allocation fails.
VNR_API uint16_t* ImageStab3Accum_createAmpTable16(ImageStab3Accum* a, int32_t bits, int32_t offset,
                                                   int32_t gain);

}  // namespace vnr::VNR_INSTANCE
