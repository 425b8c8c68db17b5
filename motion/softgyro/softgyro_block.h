// Block kernels of the software gyro: a 7x7 block captured from a base-frame luma image (init), found
// again near a predicted position in a new frame (alignment), and turned into bytes and back (pack,
// unpack).
//
// Kinds: 0 ICIA7x7 (gradient alignment to 1/32 pixel), 1 BM7x7 (block matching of whole pixels),
// 2 Hybrid (BM7x7 below strength 31, else ICIA7x7), 3 BM7x7 whose alignment also rates how distinct the
// match is, 4 Hybrid (kind 3 below strength 51, else ICIA7x7). The tracked-block list calls the kernels
// through the five-entry table of its kind. Positions of alignment are Q15 pixels; 0xC0000000 in both
// coordinates marks a block that the kernel lost.
#pragma once

#include <cstdint>

#include "image/image.h"
#include "runtime/instance.h"

#if VNR_HAS_MILSM

#define SoftGyroBlock_getFuncTbl VNR_RENAME(SoftGyroBlock_getFuncTbl)
#define SoftGyroBlockBM7x7_init VNR_RENAME(SoftGyroBlockBM7x7_init)
#define SoftGyroBlockBM7x7_evalCandidate VNR_RENAME(SoftGyroBlockBM7x7_evalCandidate)
#define SoftGyroBlockBM7x7_alignment VNR_RENAME(SoftGyroBlockBM7x7_alignment)
#define SoftGyroBlockBM7x7_alignmentWithRel VNR_RENAME(SoftGyroBlockBM7x7_alignmentWithRel)
#define SoftGyroBlockBM7x7_getPackedSize VNR_RENAME(SoftGyroBlockBM7x7_getPackedSize)
#define SoftGyroBlockBM7x7_pack VNR_RENAME(SoftGyroBlockBM7x7_pack)
#define SoftGyroBlockBM7x7_unpack VNR_RENAME(SoftGyroBlockBM7x7_unpack)
#define SoftGyroBlockICIA7x7_init VNR_RENAME(SoftGyroBlockICIA7x7_init)
#define SoftGyroBlockICIA7x7_alignment VNR_RENAME(SoftGyroBlockICIA7x7_alignment)
#define SoftGyroBlockICIA7x7_getPackedSize VNR_RENAME(SoftGyroBlockICIA7x7_getPackedSize)
#define SoftGyroBlockICIA7x7_pack VNR_RENAME(SoftGyroBlockICIA7x7_pack)
#define SoftGyroBlockICIA7x7_unpack VNR_RENAME(SoftGyroBlockICIA7x7_unpack)
#define SoftGyroBlockHybrid_init VNR_RENAME(SoftGyroBlockHybrid_init)
#define SoftGyroBlockHybrid_init2 VNR_RENAME(SoftGyroBlockHybrid_init2)
#define SoftGyroBlockHybrid_alignment VNR_RENAME(SoftGyroBlockHybrid_alignment)
#define SoftGyroBlockHybrid_getPackedSize VNR_RENAME(SoftGyroBlockHybrid_getPackedSize)
#define SoftGyroBlockHybrid_pack VNR_RENAME(SoftGyroBlockHybrid_pack)
#define SoftGyroBlockHybrid_unpack VNR_RENAME(SoftGyroBlockHybrid_unpack)

namespace vnr::VNR_INSTANCE {

// Marker of a block that a kernel lost (both coordinates).
inline constexpr int32_t kSoftGyroLost = int32_t(0xC0000000u);

// The five kernels of one block kind. Every entry takes the block record first.
struct SoftGyroBlockFuncTbl {
  ErrorCode (*init)(void* block, const Image* image, int32_t x, int32_t y, int32_t strength);
  // x, y: Q15 prediction in, result out; ranges: search ranges in pixels; strength: written only by the
  // alignment with reliability.
  ErrorCode (*alignment)(void* block, const Image* image, int32_t* x, int32_t* y, const int32_t* ranges,
                         int32_t* strength);
  int32_t (*getPackedSize)(const void* block);
  ErrorCode (*pack)(void* block, uint8_t* dst, int32_t x, int32_t y, int32_t strength);
  ErrorCode (*unpack)(void* block, int32_t* x, int32_t* y, int32_t* strength, const uint8_t* src);
};

struct SoftGyroBlockBM7x7 {
  uint8_t tmpl[49];  // the 7x7 pixels around the centre, row by row
  int32_t x;         // reference position and strength: written by pack, for the packed form
  int32_t y;
  int32_t strength;
  int32_t mean;  // mean of tmpl in Q16
};
static_assert(sizeof(SoftGyroBlockBM7x7) == 68);

struct SoftGyroBlockICIA7x7 {
  int32_t grad[98];  // gx, gy of each block pixel, row by row
  int32_t sumIGx;    // 32 * sum of pixel * gx
  int32_t sumIGy;
  int32_t halfGxx;  // (sum of gx^2) >> 1
  int32_t halfGyy;
};

struct SoftGyroBlockHybrid {
  int32_t subKind;  // 0 ICIA7x7, 1 BM7x7, 3 BM7x7 with reliability
  SoftGyroBlockFuncTbl funcTbl;
  union {
    SoftGyroBlockICIA7x7 icia;
    SoftGyroBlockBM7x7 bm;
  } sub;
};

// Clears the table, then fills it for kind 0 to 4; VNR_ERROR_PARAM (table cleared) above 4.
VNR_API ErrorCode SoftGyroBlock_getFuncTbl(SoftGyroBlockFuncTbl* table, uint32_t kind);

VNR_API ErrorCode SoftGyroBlockBM7x7_init(void* block, const Image* image, int32_t x, int32_t y,
                                          int32_t strength);
// One candidate centre (cx, cy) against the best so far; replaces it on a strictly lower cost.
VNR_API ErrorCode SoftGyroBlockBM7x7_evalCandidate(const SoftGyroBlockBM7x7* block, const Image* image,
                                                   int32_t cx, int32_t cy, int32_t* bestX, int32_t* bestY,
                                                   int32_t* bestCost);
VNR_API ErrorCode SoftGyroBlockBM7x7_alignment(void* block, const Image* image, int32_t* x, int32_t* y,
                                               const int32_t* ranges, int32_t* strength);
VNR_API ErrorCode SoftGyroBlockBM7x7_alignmentWithRel(void* block, const Image* image, int32_t* x, int32_t* y,
                                                      const int32_t* ranges, int32_t* strength);
VNR_API int32_t SoftGyroBlockBM7x7_getPackedSize(const void* block);
VNR_API ErrorCode SoftGyroBlockBM7x7_pack(void* block, uint8_t* dst, int32_t x, int32_t y, int32_t strength);
VNR_API ErrorCode SoftGyroBlockBM7x7_unpack(void* block, int32_t* x, int32_t* y, int32_t* strength,
                                            const uint8_t* src);

VNR_API ErrorCode SoftGyroBlockICIA7x7_init(void* block, const Image* image, int32_t x, int32_t y,
                                            int32_t strength);
VNR_API ErrorCode SoftGyroBlockICIA7x7_alignment(void* block, const Image* image, int32_t* x, int32_t* y,
                                                 const int32_t* ranges, int32_t* strength);
VNR_API int32_t SoftGyroBlockICIA7x7_getPackedSize(const void* block);
VNR_API ErrorCode SoftGyroBlockICIA7x7_pack(void* block, uint8_t* dst, int32_t x, int32_t y,
                                            int32_t strength);
VNR_API ErrorCode SoftGyroBlockICIA7x7_unpack(void* block, int32_t* x, int32_t* y, int32_t* strength,
                                              const uint8_t* src);

VNR_API ErrorCode SoftGyroBlockHybrid_init(void* block, const Image* image, int32_t x, int32_t y,
                                           int32_t strength);
VNR_API ErrorCode SoftGyroBlockHybrid_init2(void* block, const Image* image, int32_t x, int32_t y,
                                            int32_t strength);
VNR_API ErrorCode SoftGyroBlockHybrid_alignment(void* block, const Image* image, int32_t* x, int32_t* y,
                                                const int32_t* ranges, int32_t* strength);
VNR_API int32_t SoftGyroBlockHybrid_getPackedSize(const void* block);
VNR_API ErrorCode SoftGyroBlockHybrid_pack(void* block, uint8_t* dst, int32_t x, int32_t y, int32_t strength);
// Accepts the sub-kinds 0, 1 and 3 only (VNR_ERROR_PARAM, record unchanged, for any other).
VNR_API ErrorCode SoftGyroBlockHybrid_unpack(void* block, int32_t* x, int32_t* y, int32_t* strength,
                                             const uint8_t* src);

namespace detail {
// The eight bilinear cross sums of an ICIA7x7 block over the window whose top-left pixel is (xi, yi):
// sums[2k] and sums[2k + 1] the gx and gy sums of corner k (0 TL, 1 TR, 2 BL, 3 BR).
void icia_cross_sums(const SoftGyroBlockICIA7x7* block, const Image* image, int32_t xi, int32_t yi,
                     int32_t* sums);
// Brings the sums of the window at (xi - mx, yi - my) to the window at (xi, yi), |mx|, |my| <= 1:
// corners that the two windows share are taken over, the others summed again.
void icia_move_cross_sums(const SoftGyroBlockICIA7x7* block, const Image* image, int32_t xi, int32_t yi,
                          int32_t mx, int32_t my, int32_t* sums);
// Calls f(x, y) for the centre and then every ring r = 1..R of the square spiral around (cx, cy).
template <class F>
void spiral_walk(int32_t cx, int32_t cy, int32_t R, F&& f) {
  f(cx, cy);
  for (int32_t r = 1; r <= R; ++r) {
    for (int32_t y = cy - r + 1; y <= cy + r - 1; ++y) f(cx + r, y);
    for (int32_t x = cx + r; x >= cx - r + 1; --x) f(x, cy + r);
    for (int32_t y = cy + r; y >= cy - r + 1; --y) f(cx - r, y);
    for (int32_t x = cx - r; x <= cx + r - 1; ++x) f(x, cy - r);
    f(cx + r, cy - r);
  }
}
}  // namespace detail

}  // namespace vnr::VNR_INSTANCE

#endif  // VNR_HAS_MILSM
