// Per-pixel image operations.
#include "hdrutil/hdrutil_yimage_op.h"

#include "hdrutil/strips.h"
#include "runtime/neon.h"

namespace vnr::VNR_INSTANCE {

#if VNR_HAS_HDR_PIXEL_OPS

namespace {

// Combines two byte images into a third by minimum, maximum or absolute difference, reading the
// second at an offset. HDRUtil_yImageOp_run checks the images and picks a worker, then calls it
// directly or hands fork_strips a task record that HDRUtil_yImageOp_task unpacks for the same
// worker. Each worker is one instance of kernel, which handles strip k of n. Min, Max and Diff
// each supply a single-byte and a sixteen-byte form, which must agree because one row can mix
// them.
struct Min {
  static uint8_t op(uint8_t a, uint8_t b) { return a < b ? a : b; }
  static uint8x16_t vop(uint8x16_t a, uint8x16_t b) { return vminq_u8(a, b); }
};
struct Max {
  static uint8_t op(uint8_t a, uint8_t b) { return a > b ? a : b; }
  static uint8x16_t vop(uint8x16_t a, uint8x16_t b) { return vmaxq_u8(a, b); }
};
struct Diff {
  // The smaller operand is subtracted so that the unsigned result cannot wrap: 10 and 200 give
  // 190, as with vabdq_u8.
  static uint8_t op(uint8_t a, uint8_t b) { return a > b ? uint8_t(a - b) : uint8_t(b - a); }
  static uint8x16_t vop(uint8x16_t a, uint8x16_t b) { return vabdq_u8(a, b); }
};

// dst(x, y) = op(a(x, y), b(clamp(x + dx), clamp(y + dy))): a direct run without clamping, then the edges.
template <class Op>
ErrorCode kernel(Image* dst, const Image* a, const Image* b, int32_t dx, int32_t dy, int32_t k, int32_t n) {
  if (n < 1 || k < 0 || k >= n) return VNR_OK;
  const int32_t W = dst->width, H = dst->height;
  // Strip k ends where strip k + 1 begins, so neighbouring strips neither overlap nor leave a gap.
  const int32_t y0 = hdrpix::strip_begin(k, n, H), y1 = hdrpix::strip_begin(k + 1, n, H);
  // Columns whose second-source column needs no clamp: [x0, x1).
  const int64_t x0 = dx < 0 ? -int64_t(dx) : 0, x1 = W - (dx > 0 ? int64_t(dx) : 0);
  for (int32_t y = y0; y < y1; ++y) {
    // 64 bits hold y + dy for any offset; rows outside b then repeat its first or last row.
    int64_t yb = int64_t(y) + dy;
    yb = yb < 0 ? 0 : yb >= H ? H - 1 : yb;
    const uint8_t* pa = a->dat0 + int64_t(y) * a->pitch0;
    const uint8_t* pb = b->dat0 + yb * b->pitch0;
    uint8_t* d = dst->dat0 + int64_t(y) * dst->pitch0;
    // With W = 100 and dx = 5 this covers columns 0 to 94. With dx = 200, x1 is -100 and the edge
    // loops below do the whole row.
    if (x0 < x1) {
      int64_t x = x0;
      for (; x + 32 <= x1; x += 32) {
        __builtin_prefetch(pa + x + 64);
        __builtin_prefetch(pb + x + dx + 64);
        const uint8x16_t r0 = Op::vop(vld1q_u8(pa + x), vld1q_u8(pb + x + dx));
        const uint8x16_t r1 = Op::vop(vld1q_u8(pa + x + 16), vld1q_u8(pb + x + dx + 16));
        vst1q_u8(d + x, r0);
        vst1q_u8(d + x + 16, r1);
      }
      // Fewer than 32 columns are left here; single bytes keep reads and writes inside the row.
      for (; x < x1; ++x) d[x] = Op::op(pa[x], pb[x + dx]);
    }
    // With W = 100 and dx = -3, columns 0 to 2 take b's column 0. An offset beyond the width would
    // give x0 > W, hence the limit.
    const int64_t left_end = x0 < W ? x0 : W;
    for (int64_t x = 0; x < left_end; ++x) d[x] = Op::op(pa[x], pb[0]);
    for (int64_t x = x1 > 0 ? x1 : 0; x < W; ++x) d[x] = Op::op(pa[x], pb[W - 1]);
  }
  return VNR_OK;
}

bool same_shape(const Image* im, const Image* dst) {
  return im->width == dst->width && im->height == dst->height && im->format == IMAGE_FORMAT_UINT8 &&
         im->dat0 != nullptr;
}

}  // namespace

// The workers check no pointer or format themselves; HDRUtil_yImageOp_run does so before either
// calling path.
ErrorCode HDRUtil_yImageOp_min_worker(Image* dst, const Image* a, const Image* b, int32_t dx, int32_t dy,
                                      int32_t k, int32_t n) {
  return kernel<Min>(dst, a, b, dx, dy, k, n);
}
ErrorCode HDRUtil_yImageOp_max_worker(Image* dst, const Image* a, const Image* b, int32_t dx, int32_t dy,
                                      int32_t k, int32_t n) {
  return kernel<Max>(dst, a, b, dx, dy, k, n);
}
ErrorCode HDRUtil_yImageOp_diff_worker(Image* dst, const Image* a, const Image* b, int32_t dx, int32_t dy,
                                       int32_t k, int32_t n) {
  return kernel<Diff>(dst, a, b, dx, dy, k, n);
}

int32_t HDRUtil_yImageOp_task(void* data) {
  const HDRUtilYImageOpTask* t = static_cast<const HDRUtilYImageOpTask*>(data);
  return int32_t(t->kernel(t->dst, t->a, t->b, t->dx, t->dy, t->k, t->n));
}

ErrorCode HDRUtil_yImageOp_run(int32_t vector, int32_t operation, ParallelExecutor* executor, Image* dst,
                               const Image* a, const Image* b, int32_t dx, int32_t dy) {
  if (vector == 0) return HDRUtil_yImageOp_run(1, operation, executor, dst, a, b, dx, dy);
  // The unsigned cast turns a negative operation into a huge number, so one test guards the table
  // index below.
  if (uint32_t(operation) > 2 || vector != 1) return VNR_ERROR_UNSUPPORTED;
  static constexpr HDRUtilYImageOpKernel kKernels[] = {
      HDRUtil_yImageOp_min_worker, HDRUtil_yImageOp_max_worker, HDRUtil_yImageOp_diff_worker};
  const HDRUtilYImageOpKernel k = kKernels[operation];
  if (dst == nullptr || a == nullptr || b == nullptr) return VNR_ERROR_PARAM;
  if (dst->width < 1 || dst->height < 1 || dst->format != IMAGE_FORMAT_UINT8 || dst->dat0 == nullptr)
    return VNR_ERROR_PARAM;
  if (!same_shape(a, dst) || !same_shape(b, dst)) return VNR_ERROR_PARAM;
  // Up to 99 rows, or without an executor, the worker runs in the caller as strip 0 of 1, the
  // whole image.
  if (executor == nullptr || dst->height <= 99) return k(dst, a, b, dx, dy, 0, 1);
  return hdrpix::fork_strips(executor, HDRUtil_yImageOp_task,
                             HDRUtilYImageOpTask{k, dst, a, b, dx, dy, 0, 1});
}

#define VNR_YIMAGEOP_ENTRY(name, vec, op)                                                  \
  ErrorCode name(ParallelExecutor* executor, Image* dst, const Image* a, const Image* b) { \
    return HDRUtil_yImageOp_run(vec, op, executor, dst, a, b, 0, 0);                       \
  }
VNR_YIMAGEOP_ENTRY(HDRUtil_yImageOp_min, 0, 0)
VNR_YIMAGEOP_ENTRY(HDRUtil_yImageOp_min_neon, 1, 0)
VNR_YIMAGEOP_ENTRY(HDRUtil_yImageOp_max, 0, 1)
VNR_YIMAGEOP_ENTRY(HDRUtil_yImageOp_max_neon, 1, 1)
VNR_YIMAGEOP_ENTRY(HDRUtil_yImageOp_diff, 0, 2)
VNR_YIMAGEOP_ENTRY(HDRUtil_yImageOp_diff_neon, 1, 2)
#undef VNR_YIMAGEOP_ENTRY

ErrorCode HDRUtil_yImageOp_diffEx(ParallelExecutor* executor, Image* dst, const Image* a, const Image* b,
                                  int32_t dx, int32_t dy) {
  return HDRUtil_yImageOp_run(0, 2, executor, dst, a, b, dx, dy);
}
ErrorCode HDRUtil_yImageOp_diffEx_neon(ParallelExecutor* executor, Image* dst, const Image* a, const Image* b,
                                       int32_t dx, int32_t dy) {
  return HDRUtil_yImageOp_run(1, 2, executor, dst, a, b, dx, dy);
}

#endif

}  // namespace vnr::VNR_INSTANCE
