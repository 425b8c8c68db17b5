// SuperResolutionExpander: enlargement of 8-bit planes. Its learned operation doubles a plane, replacing
// every source pixel by a 2x2 block filtered from the pixel's 5 x 5 window with one of 6561 trained
// filters, chosen by a ternary code of the pixel's eight neighbours. Beside it: enlargement to any size
// through the learned 2x, eight- and four-tap table interpolation, and bilinear enlargements of the luma
// and of the interleaved chroma plane.
//
// Every operation splits its rows into slices on the attached executor (or runs on the calling thread).
#pragma once

#include <cstdint>

#include "engines/expander/expander_rename.h"
#include "engines/expander/profile.h"
#include "image/image.h"
#include "imageproc/imageproc.h"
#include "runtime/environment.h"
#include "runtime/instance.h"
#include "runtime/parallel_executor.h"

namespace vnr::VNR_INSTANCE {

constexpr int32_t kExpanderClassCount = 6561;   // 3^8 neighbour codes
constexpr int32_t kExpanderBlockTaps = 100;     // 25 window positions x 4 output phases, Q12
constexpr int32_t kExpanderTablePhases = 4096;  // interpolation table rows of 8 Q14 taps

struct SuperResolutionExpander {
  const int16_t* blocks[kExpanderClassCount];  // one block of 100 taps per class
  int32_t ownBlocks;                           // 1: the blocks were made by setPSF and are ours to free
  int16_t* table;                              // 4096 x 8 Q14 interpolation taps, owned
  ImageProc imageProc;                         // general resize of expand
  ParallelExecutor* executor;                  // not owned; null: everything on the calling thread
  Environment* env;                            // every block of the expander comes from its heap
};

// Interpolation choice of setParam: type 0 cubic (B, C), 2 two-lobe Lanczos, 3 three-lobe Lanczos; any
// other type gives an all-zero table.
struct SuperResolutionExpanderParam {
  int32_t type;
  float b;
  float c;
};

// velnor_Rect
struct SuperResolutionExpanderRect {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
};

VNR_API ErrorCode construct_SuperResolutionExpander(SuperResolutionExpander* e, Environment* env);
VNR_API ErrorCode destruct_SuperResolutionExpander(SuperResolutionExpander* e);
VNR_API ErrorCode SuperResolutionExpander_init(SuperResolutionExpander* e);
VNR_API ErrorCode SuperResolutionExpander_setParallelExecutor(SuperResolutionExpander* e,
                                                              ParallelExecutor* executor);

// Learned 2x of plane 0: dst is exactly twice src in both directions (src at least 4 wide).
VNR_API ErrorCode SuperResolutionExpander_expand2(SuperResolutionExpander* e, Image* dst, const Image* src);
// Learned 2x of the source rectangle q (null: the whole source; rows q.top .. q.bottom - 1 and columns
// q.left .. q.right - 1, clipped to the source); source pixel (x, y) lands at destination column
// 2 (x + r.left) and row 2 (y + r.top) (null r: 0, 0); blocks that would fall outside dst are not made.
VNR_API ErrorCode SuperResolutionExpander_expand2_withRect(SuperResolutionExpander* e, Image* dst,
                                                           const SuperResolutionExpanderRect* r,
                                                           const Image* src,
                                                           const SuperResolutionExpanderRect* q);
// Enlargement of plane 0 to dst's size through the learned 2x.
VNR_API ErrorCode SuperResolutionExpander_expand(SuperResolutionExpander* e, Image* dst, const Image* src);

// One source pixel / eight consecutive source pixels: rows[k] points at window row k's left column
// (x - 2); block8 reads 16 bytes from each. d0 and d1 receive the pixel's two output pairs.
VNR_API ErrorCode SuperResolutionExpander_expand2_pixel(const SuperResolutionExpander* e,
                                                        const uint8_t* const rows[5], uint8_t* d0,
                                                        uint8_t* d1);
#if VNR_EXPANDER_VECTOR_FORMS
VNR_API ErrorCode SuperResolutionExpander_expand2_block8(const SuperResolutionExpander* e,
                                                         const uint8_t* const rows[5], uint8_t* d0,
                                                         uint8_t* d1);
#endif
VNR_API int32_t SuperResolutionExpander_expand2_worker1(void* task);
VNR_API int32_t SuperResolutionExpander_expand2_withRect_worker1(void* task);

VNR_API const int16_t* SuperResolutionExpanderCoeff_getCoeffPtr(uint32_t cls);
VNR_API const int16_t* SuperResolutionExpanderCoeff_getCoeffPtr_PSF05(uint32_t cls);
VNR_API ErrorCode SuperResolutionExpanderCoeff_getClassNum(int32_t* count);

// Coefficient blending and table interpolation.
VNR_API ErrorCode SuperResolutionExpander_setPSF(SuperResolutionExpander* e, double level);
VNR_API ErrorCode SuperResolutionExpander_setParam(SuperResolutionExpander* e,
                                                   const SuperResolutionExpanderParam* param);
VNR_API ErrorCode SuperResolutionExpander_makeInterpolationTable(int16_t* table, int32_t type, float b,
                                                                 float c);
VNR_API int32_t SuperResolutionExpander_isZero(double v);
VNR_API ErrorCode SuperResolutionExpander_bicexpand(SuperResolutionExpander* e, Image* dst, const Image* src);
VNR_API int32_t SuperResolutionExpander_bicexpand_worker1(void* task);
VNR_API ErrorCode SuperResolutionExpander_bicexpand2(SuperResolutionExpander* e, Image* dst,
                                                     const Image* src);
VNR_API int32_t SuperResolutionExpander_bicexpand2_worker1(void* task);
VNR_API void SuperResolutionExpander_bicexpand2_line(const SuperResolutionExpander* e, uint8_t* line,
                                                     const uint8_t* row, int32_t srcWidth, int32_t dstWidth,
                                                     int32_t x0, int32_t sx);

// Bilinear enlargements of plane 0 and of the interleaved chroma plane (plane 1).
VNR_API ErrorCode SuperResolutionExpander_bilexpand(SuperResolutionExpander* e, Image* dst, const Image* src);
VNR_API int32_t SuperResolutionExpander_bilexpand_worker1(void* task);
VNR_API ErrorCode SuperResolutionExpander_expandUV(SuperResolutionExpander* e, Image* dst, const Image* src);
VNR_API int32_t SuperResolutionExpander_expandUV_worker1(void* task);

// The row split shared by every expansion: one slice per worker over rows [0, rows), or one call on the
// calling thread without executor. Internal to the expander's modules.
struct ExpanderSlice {
  SuperResolutionExpander* expander;
  Image* dst;
  const Image* src;
  int32_t first;
  int32_t end;
};
namespace detail {
// Eight consecutive source pixels as expand2_pixel gives them one by one, in the arithmetic of the build:
// SuperResolutionExpander_expand2_block8 in the vector-form builds, a form in 32-bit lanes in the other;
// reads 16 bytes from each window row.
void expand2_block8_form(const SuperResolutionExpander* e, const uint8_t* const rows[5], uint8_t* d0,
                         uint8_t* d1);
// The rows of a bilinear enlargement task of plane 0 or of the chroma plane, the eight-column groups in
// the vector form (vec) or in the scalar form it reproduces.
int32_t bilexpand_rows(const ExpanderSlice* t, bool vec);
int32_t expandUV_rows(const ExpanderSlice* t, bool vec);
// One line of the four-tap byte-line enlargement, its grouped columns in the vector form (vec) or in the
// scalar form it reproduces.
void bicexpand2_line_form(const SuperResolutionExpander* e, uint8_t* line, const uint8_t* row, int32_t w,
                          int32_t wd, int32_t x0, int32_t sx, bool vec);
}  // namespace detail
ErrorCode expander_run_slices(SuperResolutionExpander* e, ParallelExecutorTaskFunction fn, Image* dst,
                              const Image* src, int32_t rows);

}  // namespace vnr::VNR_INSTANCE
