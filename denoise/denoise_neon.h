// Vector forms of the 4:2:0 interior runs: eight luma samples, or eight chroma samples, computed from
// values all read before the caller stores them, exactly as the scalar runs compute them (weights by
// saturating subtraction, shift and minimum; 1/N from the split byte tables; a rounding doubling
// high-half multiply). They serve thresholds 0 to 255 and shifts 0 to 7; the callers keep the scalar
// run otherwise.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/instance.h"

namespace vnr::VNR_INSTANCE::detail {

// p: the first of the eight luma samples; out: the eight results.
void spike_run8_neon(const uint8_t* p, ptrdiff_t pitch, uint8_t* out);
// thr: eight thresholds; hi7 / lo7: the split reciprocals of 0 to 31.
void k3_run8_neon(const uint8_t* p, ptrdiff_t pitch, const uint8_t* thr, int32_t S, const uint8_t* hi7,
                  const uint8_t* lo7, uint8_t* out);
void k5_run8_neon(const uint8_t* p, ptrdiff_t pitch, const uint8_t* thr, int32_t S, const uint8_t* hi7,
                  const uint8_t* lo7, uint8_t* out);
// The same three on interleaved 4:2:2 rows whose luma bytes are every second byte (p: the first sample's
// luma byte); kind 1 spike removal, 3 K3, 5 K5.
void luma_run8_interleaved_neon(int32_t kind, const uint8_t* p, ptrdiff_t pitch, const uint8_t* thr,
                                int32_t S, const uint8_t* hi7, const uint8_t* lo7, uint8_t* out);

// Eight chroma samples from column c0 of chroma row cy (luma row y) with the offset table `table`.
// Planar: u, v at their chroma plane origins; semi-planar: s at the pair plane's origin (out: 16 bytes,
// the pairs in order). luma at the luma plane's origin; thr: eight thresholds; hi8 / lo8 the split
// reciprocals of 5 to 12.
struct ChromaRunPlanes {
  const uint8_t* luma;
  ptrdiff_t lumaPitch;
  const uint8_t* p0;  // U plane, or the pair plane
  ptrdiff_t pitch0;
  const uint8_t* p1;  // V plane (planar)
  ptrdiff_t pitch1;
};
void chroma_run8_planar_neon(const ChromaRunPlanes& pl, int32_t c0, int32_t cy, int32_t y,
                             const int32_t* table, const uint8_t* thr, const uint8_t* hi8, const uint8_t* lo8,
                             uint8_t* outU, uint8_t* outV);
void chroma_run8_semiplanar_neon(const ChromaRunPlanes& pl, int32_t c0, int32_t cy, int32_t y,
                                 const int32_t* table, const uint8_t* thr, const uint8_t* hi8,
                                 const uint8_t* lo8, uint8_t* outPairs);

// The one-by-one order's part of eight chroma samples from column c0 (the same planes and thresholds):
// count, the accepted table neighbours (0 to 7); sumU / sumV, the centre, the accepted neighbours and the
// right, upper and lower cross neighbours. The left cross neighbour, which that order reads after the
// sample before has been stored, is left to the caller.
void chroma_sums8_neon(bool semiplanar, const ChromaRunPlanes& pl, int32_t c0, int32_t cy, int32_t y,
                       const int32_t* table, const uint8_t* thr, uint8_t* count, uint16_t* sumU,
                       uint16_t* sumV);

// Four groups of an interleaved 4:2:2 row (16 bytes from group c0 of row y): the chroma pass of their
// four U/V pairs with the luma Y0 of each group as the guide. y0, u, v: byte positions in a group.
struct InterleavedRunPlane {
  const uint8_t* base;
  ptrdiff_t pitch;
  int32_t y0, u, v;
};
void chroma_run4_interleaved_neon(const InterleavedRunPlane& pl, int32_t c0, int32_t y, const int32_t* table,
                                  const uint8_t* thr, const uint8_t* hi8, const uint8_t* lo8, uint8_t* outU,
                                  uint8_t* outV);

// The 5 x 5 smoothed value and detail (sharpened minus smoothed) of eight consecutive luma samples from
// column x of rows[2], rows[0] to rows[4] being the five rows from two above to two below (a window of
// row pointers, so the rows need not lie one pitch apart): the ring and sharpening sums in 16-bit lanes
// (30 times the knight-move sum at most 61200), the rest of the smoothing sum in 32-bit lanes and its
// normalising product in 64-bit lanes.
void detail_run8_neon(const uint8_t* const* rows, int32_t x, int32_t* blur, int32_t* detail);

}  // namespace vnr::VNR_INSTANCE::detail

namespace vnr::VNR_INSTANCE {
struct DenoiseLumaTask;
struct DenoiseChromaTask;
namespace detail {
// The 4:2:0 interior kernels with their runs of eight in the vector form (neon) or in the scalar form;
// kind 1 spike removal, 3 K3, 5 K5. The two give the same bytes.
void denoise_ypacked_rows(int32_t kind, DenoiseLumaTask* task, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                          bool neon);
// The interleaved 4:2:2 luma kernels (runs of eight while more than eight samples remain, in the zoom
// builds), vector or scalar runs.
void denoise_yuv422_luma_rows(int32_t kind, DenoiseLumaTask* task, int32_t x0, int32_t y0, int32_t x1,
                              int32_t y1, bool neon);
// The interleaved 4:2:2 chroma pass (runs of four groups while more than four remain, in the zoom
// builds), vector or scalar runs.
void denoise_yuv422_chroma_rows(DenoiseChromaTask* task, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                                bool neon);
void denoise_ycc420_rows(bool semiplanar, DenoiseChromaTask* task, int32_t x0, int32_t y0, int32_t x1,
                         int32_t y1, bool neon);
}  // namespace detail
}  // namespace vnr::VNR_INSTANCE
