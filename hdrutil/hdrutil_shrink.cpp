// Aligned luma shrink: checks, dispatch, strips and the per-layout workers.
#include "hdrutil/hdrutil_shrink.h"

#if VNR_HAS_HDRUTIL_GEOMETRY

#include <cstring>

#include "motion/wrap32.h"

namespace vnr::VNR_INSTANCE {

namespace {

// The window in effect and how to address the two images' rows.
struct ShrinkGeometry {
  int32_t left, top, right, bottom;
  const uint8_t* src;
  int64_t src_stride;  // bytes between source rows
  uint8_t* dst;
  int64_t dst_stride;
  int32_t dw, dh;  // destination size
};

// The checks of the operation's contract: null arguments, factor, destination size, format and plane.
ErrorCode check_contract(const Image* dst, const Image* src, const Rect* rect, int32_t f) {
  if (dst == nullptr || src == nullptr || f < 1) return VNR_ERROR_PARAM;
  const int64_t rw = rect ? int64_t(rect->right) - rect->left : src->width;
  const int64_t rh = rect ? int64_t(rect->bottom) - rect->top : src->height;
  // Signed division of the 32-bit sums, as the contract states it (ceil for non-negative extents).
  if (dst->width != (rw + f - 1) / f || dst->height != (rh + f - 1) / f) return VNR_ERROR_PARAM;
  if (dst->format != IMAGE_FORMAT_UINT8 || dst->dat0 == nullptr) return VNR_ERROR_PARAM;
  return VNR_OK;
}

// Checks that keep every read inside the source: the window lies inside it, the source has plane 0
// with rows of at least bpp * width bytes, the matrix path has a 2 x 2 neighbourhood to clamp to, and
// a Bayer window consists of whole cells. Fills the geometry on success.
ErrorCode check_bounds(const Image* dst, const Image* src, const Rect* rect, const Mvec6F32* matrix, int bpp,
                       bool bayer, bool wide16, ShrinkGeometry* g) {
  const Rect win = rect ? *rect : Rect{0, 0, src->width, src->height};
  if (win.left < 0 || win.top < 0 || win.right < win.left || win.bottom < win.top || win.right > src->width ||
      win.bottom > src->height) {
    return VNR_ERROR_PARAM;
  }
  if (src->dat0 == nullptr) return VNR_ERROR_PARAM;
  const int64_t rw = int64_t(win.right) - win.left, rh = int64_t(win.bottom) - win.top;
  const bool empty = rw == 0 || rh == 0;
  if (matrix != nullptr && !empty && (rw < 2 || rh < 2)) return VNR_ERROR_PARAM;
  if (bayer && (((win.left | win.top) & 1) != 0 || (rw & 1) != 0 || (rh & 1) != 0)) return VNR_ERROR_PARAM;
  const int64_t row_bytes = int64_t(bpp) * src->width;
#if VNR_IMAGE_HAS_PITCHES
  // 16-bit layouts step rows by whole samples: half the pitch, rounded down.
  const int64_t src_stride = wide16 ? (int64_t(src->pitch0) / 2) * 2 : src->pitch0;
  const int64_t dst_stride = dst->pitch0;
  if (src->height > 1 && src_stride < row_bytes) return VNR_ERROR_PARAM;
  if (dst->height > 1 && dst_stride < dst->width) return VNR_ERROR_PARAM;
#else
  (void)wide16;
  const int64_t src_stride = row_bytes;
  const int64_t dst_stride = dst->width;
#endif
  g->left = win.left, g->top = win.top, g->right = win.right, g->bottom = win.bottom;
  g->src = src->dat0;
  g->src_stride = src_stride;
  g->dst = dst->dat0;
  g->dst_stride = dst_stride;
  g->dw = dst->width, g->dh = dst->height;
  return VNR_OK;
}

// Destination rows of strip i of n: [(i * H + n / 2) / n, ((i + 1) * H + n / 2) / n).
void strip_rows(int32_t H, int32_t i, int32_t n, int32_t* r0, int32_t* r1) {
  if (n < 1 || i < 0 || i >= n) {
    *r0 = *r1 = 0;
    return;
  }
  *r0 = int32_t((int64_t(i) * H + n / 2) / n);
  *r1 = int32_t((int64_t(i + 1) * H + n / 2) / n);
}

inline uint32_t load16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}

// Luma rules of the layouts: the sample s of a pixel, the value of one sample (f = 1 without matrix)
// and of a sum of four samples.
template <int BPP, int OFF>
struct ByteLuma {
  static constexpr int kBpp = BPP;
  static int32_t s(const uint8_t* row, int32_t c) { return row[int64_t(BPP) * c + OFF]; }
  static int32_t one(int32_t v) { return v; }
  static int32_t four(int32_t S) { return (S + 2) >> 2; }
};
#if VNR_HDRUTIL_SHRINK_HAS_RGB
struct Rgb888Luma {
  static constexpr int kBpp = 3;
  static int32_t s(const uint8_t* row, int32_t c) {
    const uint8_t* p = row + int64_t(3) * c;
    return p[0] + 2 * p[1] + p[2];
  }
  static int32_t one(int32_t v) { return (v + 2) >> 2; }
  static int32_t four(int32_t S) { return (S + 8) >> 4; }
};
// Sums reach 256 after rounding for blocks at the very top of the 16-bit range: limited to 255.
struct Rgb161616Luma {
  static constexpr int kBpp = 6;
  static int32_t s(const uint8_t* row, int32_t c) {
    const uint8_t* p = row + int64_t(6) * c;
    return int32_t(load16(p) + 2 * load16(p + 2) + load16(p + 4));
  }
  static int32_t one(int32_t v) {
    const int32_t r = (v + 512) >> 10;
    return r > 255 ? 255 : r;
  }
  static int32_t four(int32_t S) {
    const int32_t r = (S + 2048) >> 12;
    return r > 255 ? 255 : r;
  }
};
#endif

// A hint only: the address is formed as an integer, so no pointer leaves its row.
inline void prefetch_ahead(const uint8_t* row, int64_t offset) {
  __builtin_prefetch(
      reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(row) + uintptr_t(offset + 64)));
}

inline uint8_t out_byte(int32_t v, const uint8_t* table) {
  return table != nullptr ? table[v] : uint8_t(v);
}

// Plain path of destination rows [r0, r1). F is the factor when it is a constant of the loop (1 to 8),
// 0 for the general loop over f.
template <class L, int F>
void plain_rows(const ShrinkGeometry& g, int32_t fv, const uint8_t* table, int32_t r0, int32_t r1) {
  const int32_t f = F != 0 ? F : fv;
  const int32_t W = g.dw;
  if (W < 1) return;
  for (int32_t y = r0; y < r1; ++y) {
    const int64_t rt = g.top + int64_t(f) * y;
    const int64_t rb = rt + f - 1 < g.bottom - 1 ? rt + f - 1 : g.bottom - 1;
    const uint8_t* a = g.src + rt * g.src_stride;
    const uint8_t* b = g.src + rb * g.src_stride;
    uint8_t* d = g.dst + y * g.dst_stride;
    if (f == 1) {
      for (int32_t x = 0; x < W; ++x) d[x] = out_byte(L::one(L::s(a, g.left + x)), table);
      continue;
    }
    int32_t cl = g.left;
    for (int32_t x = 0; x < W - 1; ++x, cl += f) {
      const int32_t cr = cl + f - 1;
      // The two source rows, 64 bytes ahead of the corners being read.
      prefetch_ahead(a, int64_t(L::kBpp) * cr);
      prefetch_ahead(b, int64_t(L::kBpp) * cr);
      d[x] = out_byte(L::four(L::s(a, cl) + L::s(a, cr) + L::s(b, cl) + L::s(b, cr)), table);
    }
    // The last block ends at the window's last column when rw is no multiple of f.
    const int32_t cr = int32_t(int64_t(cl) + f - 1 < g.right - 1 ? int64_t(cl) + f - 1 : g.right - 1);
    d[W - 1] = out_byte(L::four(L::s(a, cl) + L::s(a, cr) + L::s(b, cl) + L::s(b, cr)), table);
  }
}

// Matrix path: the block's top-left corner mapped by the Q15 model, the 2 x 2 neighbourhood of the
// position reached averaged, clamped to column and row 0 and to right - 2, bottom - 2.
template <class L>
void matrix_rows(const ShrinkGeometry& g, int32_t f, const Mvec6F32& m, const uint8_t* table, int32_t r0,
                 int32_t r1) {
  using namespace wrap32;
  for (int32_t y = r0; y < r1; ++y) {
    const int32_t py = g.top + f * y;
    uint8_t* d = g.dst + y * g.dst_stride;
    for (int32_t x = 0; x < g.dw; ++x) {
      const int32_t px = g.left + f * x;
      const int32_t X = add(add(mul(m.a, px), mul(m.b, py)), m.tx);
      const int32_t Y = add(add(mul(m.c, px), mul(m.d, py)), m.ty);
      int32_t sx = X >> 15, sy = Y >> 15;
      if (sx < 0) sx = 0;
      if (sx >= g.right - 1) sx = g.right - 2;
      if (sy < 0) sy = 0;
      if (sy >= g.bottom - 1) sy = g.bottom - 2;
      const uint8_t* a = g.src + sy * g.src_stride;
      const uint8_t* b = a + g.src_stride;
      d[x] = out_byte(L::four(L::s(a, sx) + L::s(a, sx + 1) + L::s(b, sx) + L::s(b, sx + 1)), table);
    }
  }
}

template <class L>
ErrorCode luma_worker(Image* dst, const Image* src, const Rect* rect, int32_t f, const Mvec6F32* matrix,
                      const uint8_t* table, int32_t i, int32_t n) {
  ErrorCode st = check_contract(dst, src, rect, f);
  ShrinkGeometry g;
  if (st == VNR_OK) st = check_bounds(dst, src, rect, matrix, L::kBpp, false, L::kBpp == 6, &g);
  if (st != VNR_OK) return st;
  int32_t r0, r1;
  strip_rows(g.dh, i, n, &r0, &r1);
  if (g.dw < 1 || r0 >= r1) return VNR_OK;
  if (matrix != nullptr) {
    matrix_rows<L>(g, f, *matrix, table, r0, r1);
    return VNR_OK;
  }
  switch (f) {
    case 1:
      plain_rows<L, 1>(g, f, table, r0, r1);
      break;
    case 2:
      plain_rows<L, 2>(g, f, table, r0, r1);
      break;
    case 3:
      plain_rows<L, 3>(g, f, table, r0, r1);
      break;
    case 4:
      plain_rows<L, 4>(g, f, table, r0, r1);
      break;
    case 5:
      plain_rows<L, 5>(g, f, table, r0, r1);
      break;
    case 6:
      plain_rows<L, 6>(g, f, table, r0, r1);
      break;
    case 7:
      plain_rows<L, 7>(g, f, table, r0, r1);
      break;
    case 8:
      plain_rows<L, 8>(g, f, table, r0, r1);
      break;
    default:
      plain_rows<L, 0>(g, f, table, r0, r1);
      break;
  }
  return VNR_OK;
}

// Bayer mosaics: the greens of the block's four corner cells. GREEN_ON_DIAGONAL: the greens of a cell at
// (c, r) are (c, r) and (c + 1, r + 1) (GRBG, GBRG); otherwise (c + 1, r) and (c, r + 1) (RGGB, BGGR).
template <bool WIDE, bool GREEN_ON_DIAGONAL, int F>
void bayer_rows(const ShrinkGeometry& g, int32_t fv, const uint8_t* table, int32_t r0, int32_t r1) {
  const int32_t f = F != 0 ? F : fv;
  const int64_t stride = WIDE ? (g.src_stride / 2) * 2 : g.src_stride;
  auto px = [](const uint8_t* row, int32_t c) -> int32_t {
    return WIDE ? int32_t(load16(row + 2 * int64_t(c))) : row[c];
  };
  auto cell = [&](const uint8_t* row, int32_t c) -> int32_t {
    const uint8_t* next = row + stride;
    return GREEN_ON_DIAGONAL ? px(row, c) + px(next, c + 1) : px(row, c + 1) + px(next, c);
  };
  auto value = [](int32_t sum) -> int32_t {
    if (!WIDE) return (sum + 4) >> 3;
    const int32_t r = (sum + 1024) >> 11;
    return r > 255 ? 255 : r;
  };
  for (int32_t y = r0; y < r1; ++y) {
    const int64_t rt = g.top + int64_t(f) * y;
    const int64_t rb = rt + f - 2 < g.bottom - 2 ? rt + f - 2 : g.bottom - 2;
    const uint8_t* a = g.src + rt * stride;
    const uint8_t* b = g.src + rb * stride;
    uint8_t* d = g.dst + y * g.dst_stride;
    for (int32_t x = 0; x < g.dw; ++x) {
      const int64_t cl64 = g.left + int64_t(f) * x;
      const int32_t cl = int32_t(cl64);
      // Only the last column's right cell can pass the window's last cell.
      const int32_t cr = int32_t(cl64 + f - 2 < g.right - 2 ? cl64 + f - 2 : g.right - 2);
      d[x] = out_byte(value(cell(a, cl) + cell(a, cr) + cell(b, cl) + cell(b, cr)), table);
    }
  }
}

template <bool WIDE, bool GREEN_ON_DIAGONAL>
ErrorCode bayer_worker(Image* dst, const Image* src, const Rect* rect, int32_t f, const Mvec6F32* matrix,
                       const uint8_t* table, int32_t i, int32_t n) {
  // No affine path for mosaics, and only whole cells per block.
  if (matrix != nullptr || (f & 1) != 0) return VNR_ERROR_UNSUPPORTED;
  ErrorCode st = check_contract(dst, src, rect, f);
  ShrinkGeometry g;
  if (st == VNR_OK) st = check_bounds(dst, src, rect, nullptr, WIDE ? 2 : 1, true, WIDE, &g);
  if (st != VNR_OK) return st;
  int32_t r0, r1;
  strip_rows(g.dh, i, n, &r0, &r1);
  if (g.dw < 1 || r0 >= r1) return VNR_OK;
  switch (f) {
#define VNR_BAYER_CASE(k)                                        \
  case k:                                                        \
    bayer_rows<WIDE, GREEN_ON_DIAGONAL, k>(g, f, table, r0, r1); \
    break;
    VNR_BAYER_CASE(2)
    VNR_BAYER_CASE(4)
    VNR_BAYER_CASE(6)
    VNR_BAYER_CASE(8)
    VNR_BAYER_CASE(10)
    VNR_BAYER_CASE(12)
    VNR_BAYER_CASE(14)
    VNR_BAYER_CASE(16)
    VNR_BAYER_CASE(18)
    VNR_BAYER_CASE(20)
#undef VNR_BAYER_CASE
    default:
      bayer_rows<WIDE, GREEN_ON_DIAGONAL, 0>(g, f, table, r0, r1);
      break;
  }
  return VNR_OK;
}

// The worker of a source format, its bytes per pixel in plane 0 and whether it is a mosaic.
struct WorkerEntry {
  HDRUtilShrinkWorker worker;
  int bpp;
  bool bayer;
};

WorkerEntry worker_of(int32_t format) {
  if (!image_format_in(kHdrGeometryProfile.shrink_formats, format)) return {nullptr, 0, false};
  switch (format) {
    case IMAGE_FORMAT_YUV422_YUYV:
    case IMAGE_FORMAT_YUV422_YVYU:
      return {HDRUtil_alignedShrinkY_Yuyv, 2, false};
    case IMAGE_FORMAT_YUV422_VYUY:
    case IMAGE_FORMAT_YUV422_UYVY:
      return {HDRUtil_alignedShrinkY_Uyvy, 2, false};
    case IMAGE_FORMAT_YUV422_PLANAR:
    case IMAGE_FORMAT_YUV422_SEMIPLANAR:
    case IMAGE_FORMAT_YUV420_PLANAR:
    case IMAGE_FORMAT_YUV420_SEMIPLANAR:
    case IMAGE_FORMAT_YVU422_SEMIPLANAR:
    case IMAGE_FORMAT_YVU420_SEMIPLANAR:
    case IMAGE_FORMAT_YUV444_PLANAR:
    case IMAGE_FORMAT_UINT8:
      return {HDRUtil_alignedShrinkY_PlanarY, 1, false};
#if VNR_HDRUTIL_SHRINK_HAS_RGB
    case IMAGE_FORMAT_RGB888:
      return {HDRUtil_alignedShrinkY_Rgb888, 3, false};
    case IMAGE_FORMAT_RGB161616:
      return {HDRUtil_alignedShrinkY_Rgb161616, 6, false};
#endif
#if VNR_HDRUTIL_SHRINK_HAS_BAYER8
    case IMAGE_FORMAT_BAYER8_RGGB:
    case IMAGE_FORMAT_BAYER8_BGGR:
      return {HDRUtil_alignedShrinkY_Bayer8Rggb, 1, true};
    case IMAGE_FORMAT_BAYER8_GRBG:
    case IMAGE_FORMAT_BAYER8_GBRG:
      return {HDRUtil_alignedShrinkY_Bayer8Grbg, 1, true};
#endif
#if VNR_HDRUTIL_SHRINK_HAS_WIDE_LAYOUTS
    case IMAGE_FORMAT_BAYER16_RGGB:
    case IMAGE_FORMAT_BAYER16_BGGR:
      return {HDRUtil_alignedShrinkY_Bayer16Rggb, 2, true};
    case IMAGE_FORMAT_BAYER16_GRBG:
    case IMAGE_FORMAT_BAYER16_GBRG:
      return {HDRUtil_alignedShrinkY_Bayer16Grbg, 2, true};
    case IMAGE_FORMAT_YUV444_YUV:
    case IMAGE_FORMAT_YUV444_YVU:
      return {HDRUtil_alignedShrinkY_Yuv444Yuv, 3, false};
    case IMAGE_FORMAT_YUV444_UYV:
    case IMAGE_FORMAT_YUV444_VYU:
      return {HDRUtil_alignedShrinkY_Yuv444Uyv, 3, false};
    case IMAGE_FORMAT_YUV444_UVY:
    case IMAGE_FORMAT_YUV444_VUY:
      return {HDRUtil_alignedShrinkY_Yuv444Uvy, 3, false};
#endif
    default:
      return {nullptr, 0, false};
  }
}

}  // namespace

ErrorCode HDRUtil_alignedShrinkY_PlanarY(Image* dst, const Image* src, const Rect* rect, int32_t f,
                                         const Mvec6F32* matrix, const uint8_t* table, int32_t i, int32_t n) {
  return luma_worker<ByteLuma<1, 0>>(dst, src, rect, f, matrix, table, i, n);
}
ErrorCode HDRUtil_alignedShrinkY_Yuyv(Image* dst, const Image* src, const Rect* rect, int32_t f,
                                      const Mvec6F32* matrix, const uint8_t* table, int32_t i, int32_t n) {
  return luma_worker<ByteLuma<2, 0>>(dst, src, rect, f, matrix, table, i, n);
}
ErrorCode HDRUtil_alignedShrinkY_Uyvy(Image* dst, const Image* src, const Rect* rect, int32_t f,
                                      const Mvec6F32* matrix, const uint8_t* table, int32_t i, int32_t n) {
  return luma_worker<ByteLuma<2, 1>>(dst, src, rect, f, matrix, table, i, n);
}
#if VNR_HDRUTIL_SHRINK_HAS_RGB
ErrorCode HDRUtil_alignedShrinkY_Rgb888(Image* dst, const Image* src, const Rect* rect, int32_t f,
                                        const Mvec6F32* matrix, const uint8_t* table, int32_t i, int32_t n) {
  return luma_worker<Rgb888Luma>(dst, src, rect, f, matrix, table, i, n);
}
ErrorCode HDRUtil_alignedShrinkY_Rgb161616(Image* dst, const Image* src, const Rect* rect, int32_t f,
                                           const Mvec6F32* matrix, const uint8_t* table, int32_t i,
                                           int32_t n) {
  return luma_worker<Rgb161616Luma>(dst, src, rect, f, matrix, table, i, n);
}
#endif
#if VNR_HDRUTIL_SHRINK_HAS_BAYER8
ErrorCode HDRUtil_alignedShrinkY_Bayer8Rggb(Image* dst, const Image* src, const Rect* rect, int32_t f,
                                            const Mvec6F32* matrix, const uint8_t* table, int32_t i,
                                            int32_t n) {
  return bayer_worker<false, false>(dst, src, rect, f, matrix, table, i, n);
}
ErrorCode HDRUtil_alignedShrinkY_Bayer8Grbg(Image* dst, const Image* src, const Rect* rect, int32_t f,
                                            const Mvec6F32* matrix, const uint8_t* table, int32_t i,
                                            int32_t n) {
  return bayer_worker<false, true>(dst, src, rect, f, matrix, table, i, n);
}
#endif
#if VNR_HDRUTIL_SHRINK_HAS_WIDE_LAYOUTS
ErrorCode HDRUtil_alignedShrinkY_Bayer16Rggb(Image* dst, const Image* src, const Rect* rect, int32_t f,
                                             const Mvec6F32* matrix, const uint8_t* table, int32_t i,
                                             int32_t n) {
  return bayer_worker<true, false>(dst, src, rect, f, matrix, table, i, n);
}
ErrorCode HDRUtil_alignedShrinkY_Bayer16Grbg(Image* dst, const Image* src, const Rect* rect, int32_t f,
                                             const Mvec6F32* matrix, const uint8_t* table, int32_t i,
                                             int32_t n) {
  return bayer_worker<true, true>(dst, src, rect, f, matrix, table, i, n);
}
ErrorCode HDRUtil_alignedShrinkY_Yuv444Yuv(Image* dst, const Image* src, const Rect* rect, int32_t f,
                                           const Mvec6F32* matrix, const uint8_t* table, int32_t i,
                                           int32_t n) {
  return luma_worker<ByteLuma<3, 0>>(dst, src, rect, f, matrix, table, i, n);
}
ErrorCode HDRUtil_alignedShrinkY_Yuv444Uyv(Image* dst, const Image* src, const Rect* rect, int32_t f,
                                           const Mvec6F32* matrix, const uint8_t* table, int32_t i,
                                           int32_t n) {
  return luma_worker<ByteLuma<3, 1>>(dst, src, rect, f, matrix, table, i, n);
}
ErrorCode HDRUtil_alignedShrinkY_Yuv444Uvy(Image* dst, const Image* src, const Rect* rect, int32_t f,
                                           const Mvec6F32* matrix, const uint8_t* table, int32_t i,
                                           int32_t n) {
  return luma_worker<ByteLuma<3, 2>>(dst, src, rect, f, matrix, table, i, n);
}
#endif

int32_t HDRUtil_alignedShrinkY_task(void* task) {
  const HDRUtilShrinkTask* t = static_cast<const HDRUtilShrinkTask*>(task);
  if (t == nullptr || t->worker == nullptr) return int32_t(VNR_ERROR_PARAM);
  return int32_t(t->worker(t->dst, t->src, t->rect, t->f, t->matrix, t->table, t->i, t->n));
}

ErrorCode HDRUtil_alignedShrinkY(ParallelExecutor* executor, Image* dst, const Image* src, const Rect* rect,
                                 int32_t f, const Mvec6F32* matrix, const uint8_t* table) {
  const WorkerEntry e = src != nullptr ? worker_of(src->format) : WorkerEntry{nullptr, 0, false};
  ErrorCode st = check_contract(dst, src, rect, f);
  if (st != VNR_OK) return st;
  if (e.worker == nullptr) return VNR_ERROR_UNSUPPORTED;
  ShrinkGeometry g;
  // A mosaic with a matrix or an odd factor is its worker's refusal; the bounds come after it.
  if (!(e.bayer && (matrix != nullptr || (f & 1) != 0))) {
    const bool wide16 = e.bpp == 6 || (e.bayer && e.bpp == 2);
    if ((st = check_bounds(dst, src, rect, e.bayer ? nullptr : matrix, e.bpp, e.bayer, wide16, &g)) !=
        VNR_OK) {
      return st;
    }
  }
  if (executor == nullptr || dst->height <= 99) return e.worker(dst, src, rect, f, matrix, table, 0, 1);
  const int32_t n = ParallelExecutor_getNumberOfWorkers(executor);
  if (n < 1) return e.worker(dst, src, rect, f, matrix, table, 0, 1);
  HDRUtilShrinkTask task{e.worker, dst, src, rect, f, matrix, table, 0, n};
  for (int32_t i = 0; i < n; ++i) {
    task.i = i;
    st = ParallelExecutor_fork(executor, HDRUtil_alignedShrinkY_task, &task, int32_t(sizeof(task)));
    if (st != VNR_OK) {
      // The strips already forked may still be writing: wait for them before returning.
      ParallelExecutor_join(executor);
      return st;
    }
  }
  return ParallelExecutor_join(executor);
}

ErrorCode HDRUtil_shrinkY_lossy(ParallelExecutor* executor, Image* dst, const Image* src, int32_t f) {
  return HDRUtil_alignedShrinkY(executor, dst, src, nullptr, f, nullptr, nullptr);
}

}  // namespace vnr::VNR_INSTANCE

#endif  // VNR_HAS_HDRUTIL_GEOMETRY
