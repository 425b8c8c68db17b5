// The per-frame merge of the photo stabiliser core: ghost detection on the block grid, the per-pixel
// blend mask interpolated from it, and the running-average blend of the aligned frame into the result.
//
// Every plane row is addressed through image_pitch, which is the dense row length where images carry no
// pitches, so both builds step each plane of each image by its own rows.
#include "engines/imagestab/core/imagestab3_merge.h"

#include "image/image_if.h"
#include "image/image_yuv422_interleaved.h"
#include "runtime/memory.h"
#include "runtime/neon.h"

namespace vnr::VNR_INSTANCE {
namespace {

// Decides block by block whether an aligned frame agrees with the accumulated image, spreads those
// verdicts into a weight per pixel, and mixes the frame in by these weights. A weight is the share
// of the accumulated image in 128ths, so 128 keeps it unchanged and smaller values admit more of
// the frame. ImageStab3_detectGhost fills core->ghostMap, ImageStab3_calcBlendMask interpolates
// that map into a caller's buffer, and ImageStab3_blend applies the buffer and then advances
// core->frameIndex. Detection reads its weight at frameIndex, so for a given frame it has to run
// before the blend. Each of the three splits its work into two tasks on core->executor and joins
// them before returning.
bool interleaved(int32_t f) {
  return f >= IMAGE_FORMAT_YUV422_YUYV && f <= IMAGE_FORMAT_YUV422_UVYY;
}

// Byte offsets inside the four-byte group that holds two interleaved pixels: both luma samples and
// the U and V they share.
struct Bytes {
  int32_t y0, y1, u, v;
};
Bytes interleaved_bytes(int32_t f) {
  Bytes b{0, 2, 1, 3};
  ImageYuv422Interleaved_getYuvIndex(&b.y0, &b.y1, &b.u, &b.v, f);
  return b;
}

// The subtraction is done in int32_t, so 10 against 250 gives -240 and then 240 instead of
// wrapping.
inline int32_t absd(const uint8_t* a, const uint8_t* b, int64_t i) {
  const int32_t d = int32_t(a[i]) - int32_t(b[i]);
  return d < 0 ? -d : d;
}

// ---------------------------------------------------------------------------------------------------
// Ghost detection

// The three sums of absolute differences of one block whose top-left luma pixel is (X, Y).
struct Sums {
  // c1 and c2 are the two chroma sums. For semi-planar images c1 gathers the first byte of each
  // pair and c2 the second, whichever of U and V that is; verdict treats both alike, so the order
  // does not matter.
  int32_t y, c1, c2;
};

// Samples half of the luma pixels in a checkerboard and half of the chroma samples. With bs 8 that
// is 32 luma samples, and per chroma component 8 in 4:2:0 or 16 in 4:2:2. X must be even, because
// chroma is shared by pixel pairs, and the format of A is applied to both images.
Sums block_sums(const Image* A, const Image* B, int32_t X, int32_t Y, int32_t bs) {
  const int32_t F = A->format;
  Sums s{0, 0, 0};
  const int32_t pa0 = image_pitch(A, 0), pb0 = image_pitch(B, 0);
  if (interleaved(F)) {
    const Bytes k = interleaved_bytes(F);
    // A pixel takes two bytes, so an even X lands on the start of a four-byte group, where the
    // offsets in k are valid.
    const uint8_t* a = A->dat0 + int64_t(Y) * pa0 + 2 * int64_t(X);
    const uint8_t* b = B->dat0 + int64_t(Y) * pb0 + 2 * int64_t(X);
    for (int32_t j = 0; j < bs; ++j) {
      const uint8_t* ra = a + int64_t(j) * pa0;
      const uint8_t* rb = b + int64_t(j) * pb0;
      for (int32_t m = 0; m < bs / 2; ++m) {
        // Even rows: the first pixel's Y and the U byte; odd rows: the second pixel's Y and the V byte.
        if ((j & 1) == 0) {
          s.y += absd(ra, rb, 4 * m + k.y0);
          s.c1 += absd(ra, rb, 4 * m + k.u);
        } else {
          s.y += absd(ra, rb, 4 * m + k.y1);
          s.c2 += absd(ra, rb, 4 * m + k.v);
        }
      }
    }
    return s;
  }
  // Luma: the top-left and bottom-right pixel of every 2x2 cell.
  for (int32_t j = 0; j < bs; j += 2) {
    // X + i and X + i + 1 on two neighbouring rows are read, so bs must be even for the cell to
    // stay inside the block.
    const uint8_t* a = A->dat0 + int64_t(Y + j) * pa0 + X;
    const uint8_t* b = B->dat0 + int64_t(Y + j) * pb0 + X;
    for (int32_t i = 0; i < bs; i += 2) {
      s.y += absd(a, b, i);
      s.y += absd(a + pa0, b + pb0, i + 1);
    }
  }
  const int32_t pa1 = image_pitch(A, 1), pb1 = image_pitch(B, 1);
  if (image_is_any_semiplanar(F)) {
    const bool is420 = F == IMAGE_FORMAT_YUV420_SEMIPLANAR || F == IMAGE_FORMAT_YVU420_SEMIPLANAR;
    // 4:2:0 has one chroma row per two luma rows: a block of 8 at Y 24 uses chroma rows 12 to 15,
    // while 4:2:2 uses rows 24 to 31. The horizontal byte offset stays X in both, since a pair of
    // bytes serves two pixels.
    const int32_t cy = is420 ? Y / 2 : Y, rows = is420 ? bs / 2 : bs;
    for (int32_t j = 0; j < rows; ++j) {
      const uint8_t* a = A->dat1 + int64_t(cy + j) * pa1 + X;
      const uint8_t* b = B->dat1 + int64_t(cy + j) * pb1 + X;
      // p counts chroma pairs. Even rows feed c1 and odd rows feed c2, so both sums see the same
      // number of samples.
      for (int32_t p = 0; p < bs / 2; ++p) {
        if ((j & 1) == 0)
          s.c1 += absd(a, b, 2 * p);
        else
          s.c2 += absd(a, b, 2 * p + 1);
      }
    }
    return s;
  }
  // Planar: U at (2i, 2j) and (2i + 1, 2j + 1), V at (2i + 1, 2j) and (2i, 2j + 1) of every 2x2 cell.
  const bool is420 = F == IMAGE_FORMAT_YUV420_PLANAR;
  const int32_t cx = X / 2, cy = is420 ? Y / 2 : Y, rows = is420 ? bs / 2 : bs;
  const int32_t pa2 = image_pitch(A, 2), pb2 = image_pitch(B, 2);
  // Rows j and j + 1 are read together, and so are samples i and i + 1. In 4:2:0 this needs bs / 2
  // to be even, that is a block size divisible by 4.
  for (int32_t j = 0; j < rows; j += 2) {
    const uint8_t* ua = A->dat1 + int64_t(cy + j) * pa1 + cx;
    const uint8_t* ub = B->dat1 + int64_t(cy + j) * pb1 + cx;
    const uint8_t* va = A->dat2 + int64_t(cy + j) * pa2 + cx;
    const uint8_t* vb = B->dat2 + int64_t(cy + j) * pb2 + cx;
    for (int32_t i = 0; i < bs / 2; i += 2) {
      s.c1 += absd(ua, ub, i) + absd(ua + pa1, ub + pb1, i + 1);
      s.c2 += absd(va, vb, i + 1) + absd(va + pa2, vb + pb2, i);
    }
  }
  return s;
}

// The comparisons are strict: with tl 320 a luma sum of 319 passes and 320 does not. One failing
// sum is enough to return 128, which keeps the accumulated image for that block.
inline uint8_t verdict(const Sums& s, int32_t tl, int32_t tc, uint8_t weight) {
  return s.y < tl && s.c1 < tc && s.c2 < tc ? weight : uint8_t(128);
}

// One block row whose luma rows start at Y, written into map row `row`.
// The sums of the 16 / bs blocks of the 16 luma pixels from column X, with vector absolute differences:
// byte masks keep the sampled positions and pairwise additions gather them into 16-bit lanes, lane l
// covering pixels X + 2l and X + 2l + 1 (planar chroma: X + 4l to X + 4l + 3).
void vector_chunk_sums(const Image* A, const Image* B, int32_t X, int32_t Y, int32_t bs, Sums* out) {
  const int32_t F = A->format;
  const int32_t pa0 = image_pitch(A, 0), pb0 = image_pitch(B, 0);
  // Sixteen bits suffice: a luma lane gains at most 2 x 255 per pair of rows, 4,080 over the eight
  // pairs of a 16-pixel block.
  uint16x8_t ly = vdupq_n_u16(0), lc1 = vdupq_n_u16(0), lc2 = vdupq_n_u16(0);
  uint16x4_t pu = vdup_n_u16(0), pv = vdup_n_u16(0);
  static const uint8_t kEven[16] = {255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0};
  const uint8x16_t even = vld1q_u8(kEven);
  const bool planar = F == IMAGE_FORMAT_YUV420_PLANAR;
  if (interleaved(F)) {
    // 16 pixels are 32 bytes: two vectors, lane l of vector h covering pixel 8h + l.
    const Bytes k = interleaved_bytes(F);
    // The byte order lives in these masks alone, so one loop serves all interleaved formats. For Y
    // U Y V, my0 is set at bytes 0, 4, 8, 12 and mu at 1, 5, 9, 13.
    uint8_t my0[16] = {}, my1[16] = {}, mu[16] = {}, mv[16] = {};
    for (int g = 0; g < 4; ++g)
      my0[4 * g + k.y0] = my1[4 * g + k.y1] = mu[4 * g + k.u] = mv[4 * g + k.v] = 255;
    const uint8x16_t y0 = vld1q_u8(my0), y1 = vld1q_u8(my1), u = vld1q_u8(mu), v = vld1q_u8(mv);
    // First index: left or right 8 pixels. Second index: luma, U, V, in the order of the fields of
    // Sums.
    uint16x8_t acc[2][3] = {{vdupq_n_u16(0), vdupq_n_u16(0), vdupq_n_u16(0)},
                            {vdupq_n_u16(0), vdupq_n_u16(0), vdupq_n_u16(0)}};
    for (int32_t j = 0; j < bs; ++j) {
      const uint8_t* a = A->dat0 + int64_t(Y + j) * pa0 + 2 * int64_t(X);
      const uint8_t* b = B->dat0 + int64_t(Y + j) * pb0 + 2 * int64_t(X);
      for (int h = 0; h < 2; ++h) {
        const uint8x16_t d = vabdq_u8(vld1q_u8(a + 16 * h), vld1q_u8(b + 16 * h));
        // Same alternation as block_sums: even rows give the first luma byte and U, odd rows the
        // second luma byte and V. Both versions must pick the same samples, or the verdict would
        // depend on which one measured the block.
        const bool ev = (j & 1) == 0;
        acc[h][0] = vpadalq_u8(acc[h][0], vandq_u8(d, ev ? y0 : y1));
        acc[h][ev ? 1 : 2] = vpadalq_u8(acc[h][ev ? 1 : 2], vandq_u8(d, ev ? u : v));
      }
    }
    uint16_t lanes[2][3][8];
    for (int h = 0; h < 2; ++h)
      for (int c = 0; c < 3; ++c) vst1q_u16(lanes[h][c], acc[h][c]);
    for (int i = 0; i < 16 / bs; ++i) out[i] = Sums{0, 0, 0};
    for (int h = 0; h < 2; ++h)
      for (int l = 0; l < 8; ++l) {
        // With bs 4, lane 5 of the right vector is pixel 13 and so belongs to block 3.
        Sums& s = out[(8 * h + l) / bs];
        s.y += lanes[h][0][l], s.c1 += lanes[h][1][l], s.c2 += lanes[h][2][l];
      }
    return;
  }
  for (int32_t j = 0; j < bs; j += 2) {
    const uint8_t* a = A->dat0 + int64_t(Y + j) * pa0 + X;
    const uint8_t* b = B->dat0 + int64_t(Y + j) * pb0 + X;
    const uint8x16_t d0 = vabdq_u8(vld1q_u8(a), vld1q_u8(b));
    const uint8x16_t d1 = vabdq_u8(vld1q_u8(a + pa0), vld1q_u8(b + pb0));
    // Even columns come from the upper row and odd columns from the lower one, which is the
    // checkerboard of the scalar sums.
    ly = vpadalq_u8(ly, vbslq_u8(even, d0, d1));
  }
  const int32_t pa1 = image_pitch(A, 1), pb1 = image_pitch(B, 1);
  // The chroma row can be halved here without a test, because the planar and semi-planar layouts
  // that vector_ghost_layout admits are all 4:2:0.
  if (!planar) {
    for (int32_t j = 0; j < bs / 2; ++j) {
      const uint8_t* a = A->dat1 + int64_t(Y / 2 + j) * pa1 + X;
      const uint8_t* b = B->dat1 + int64_t(Y / 2 + j) * pb1 + X;
      const uint8x16_t d = vabdq_u8(vld1q_u8(a), vld1q_u8(b));
      // Keeping the even bytes leaves the first component of each pair; clearing them leaves the
      // second.
      if ((j & 1) == 0)
        lc1 = vpadalq_u8(lc1, vandq_u8(d, even));
      else
        lc2 = vpadalq_u8(lc2, vbicq_u8(d, even));
    }
  } else {
    const int32_t pa2 = image_pitch(A, 2), pb2 = image_pitch(B, 2);
    const uint8x8_t even8 = vget_low_u8(even);
    for (int32_t j = 0; j < bs / 2; j += 2) {
      const int64_t r = Y / 2 + j, c = X / 2;
      const uint8x8_t u0 = vabd_u8(vld1_u8(A->dat1 + r * pa1 + c), vld1_u8(B->dat1 + r * pb1 + c));
      const uint8x8_t u1 =
          vabd_u8(vld1_u8(A->dat1 + (r + 1) * pa1 + c), vld1_u8(B->dat1 + (r + 1) * pb1 + c));
      const uint8x8_t v0 = vabd_u8(vld1_u8(A->dat2 + r * pa2 + c), vld1_u8(B->dat2 + r * pb2 + c));
      const uint8x8_t v1 =
          vabd_u8(vld1_u8(A->dat2 + (r + 1) * pa2 + c), vld1_u8(B->dat2 + (r + 1) * pb2 + c));
      pu = vpadal_u8(pu, vbsl_u8(even8, u0, u1));
      // The operands are swapped against the U line, so V is sampled where U is not: even columns
      // from the lower row, odd columns from the upper.
      pv = vpadal_u8(pv, vbsl_u8(even8, v1, v0));
    }
  }
  uint16_t y[8], c1[8], c2[8], u[4], v[4];
  vst1q_u16(y, ly), vst1q_u16(c1, lc1), vst1q_u16(c2, lc2), vst1_u16(u, pu), vst1_u16(v, pv);
  for (int i = 0; i < 16 / bs; ++i) out[i] = Sums{0, 0, 0};
  for (int l = 0; l < 8; ++l) {
    // A luma lane spans two pixels: with bs 4, lane 5 starts at pixel 10 and falls into block 2.
    // Semi-planar chroma lanes span the same two pixels and share this index.
    Sums& s = out[(2 * l) / bs];
    s.y += y[l];
    if (!planar) s.c1 += c1[l], s.c2 += c2[l];
  }
  if (planar)
    for (int l = 0; l < 4; ++l) {
      // A planar chroma lane adds two samples, which cover four luma pixels: with bs 8, lanes 0
      // and 1 form block 0 and lanes 2 and 3 form block 1.
      Sums& s = out[(4 * l) / bs];
      s.c1 += u[l], s.c2 += v[l];
    }
}

// 4:2:2 planar and semi-planar images are left out, since vector_chunk_sums halves the chroma row
// for everything that is not interleaved.
bool vector_ghost_layout(int32_t f) {
  return kImageStabProfile.merge_vector_blend &&
         (interleaved(f) || f == IMAGE_FORMAT_YUV420_PLANAR || f == IMAGE_FORMAT_YUV420_SEMIPLANAR ||
          f == IMAGE_FORMAT_YVU420_SEMIPLANAR);
}

void ghost_block_row(const Image* A, const Image* B, Image* map, int32_t bs, int32_t tl, int32_t tc,
                     int32_t Y, int32_t row, uint8_t weight, bool vector) {
  // full counts the whole blocks in the width. bx may be one larger, and the extra column then
  // stands for the pixels left over at the right edge.
  const int32_t W = A->width, bx = map->width, full = W / bs;
  uint8_t* m = map->dat0 + int64_t(row) * bx;
  int32_t x = 0;
  if (vector) {
    // Whole groups of 16 pixels of full blocks; the rest and the edge-aligned block by the scalar sums.
    const int32_t per = 16 / bs;
    // Four entries are enough down to a block size of 4; a smaller size would write past the
    // array.
    Sums s[4];
    // The test is on whole groups, so the 16-pixel loads stay inside the picture. With bs 4 and 11
    // whole blocks, two groups cover blocks 0 to 7 and the scalar loop does 8 to 10.
    for (; x + per <= full; x += per) {
      vector_chunk_sums(A, B, x * bs, Y, bs, s);
      for (int i = 0; i < per; ++i) m[x + i] = verdict(s[i], tl, tc, weight);
    }
  }
  for (; x < full; ++x) m[x] = verdict(block_sums(A, B, x * bs, Y, bs), tl, tc, weight);
  // The last block is moved left until it fits, overlapping its neighbour: width 100 with bs 8
  // gives 12 whole blocks and an extra one at column 92. Clearing the low bit of W keeps that
  // column even, as the chroma addressing needs, so width 101 gives 92 as well.
  if (full < bx) m[bx - 1] = verdict(block_sums(A, B, (W & ~1) - bs, Y, bs), tl, tc, weight);
}

ErrorCode ghost_kernel(const Image* base, const Image* aligned, Image* map, int32_t bs, int32_t tl,
                       int32_t tc, int32_t firstRow, int32_t endRow, uint8_t weight, bool vector) {
  const int32_t H = base->height;
  for (int32_t y = firstRow; y < endRow; ++y)
    ghost_block_row(base, aligned, map, bs, tl, tc, y * bs, y, weight, vector);
  if (endRow == H / bs && map->height > H / bs) {
    const int32_t ye = (base->format == IMAGE_FORMAT_YUV420_PLANAR ? (H & ~1) : H) - bs;
    ghost_block_row(base, aligned, map, bs, tl, tc, ye, map->height - 1, weight, vector);
  }
  return VNR_OK;
}

}  // namespace

ErrorCode ImageStab3Accum_detectGhost_Yuv422I(const Image* base, const Image* aligned, Image* map, int32_t bs,
                                              int32_t tl, int32_t tc, int32_t firstRow, int32_t endRow,
                                              uint8_t weight) {
  // A format that is not interleaved returns VNR_OK with the map untouched.
  if (!interleaved(base->format)) return VNR_OK;
  return ghost_kernel(base, aligned, map, bs, tl, tc, firstRow, endRow, weight,
                      vector_ghost_layout(base->format));
}
ErrorCode ImageStab3Accum_detectGhost_Yuv422P(const Image* base, const Image* aligned, Image* map, int32_t bs,
                                              int32_t tl, int32_t tc, int32_t firstRow, int32_t endRow,
                                              uint8_t weight) {
  return ghost_kernel(base, aligned, map, bs, tl, tc, firstRow, endRow, weight, false);
}
ErrorCode ImageStab3Accum_detectGhost_Ycc422SP(const Image* base, const Image* aligned, Image* map,
                                               int32_t bs, int32_t tl, int32_t tc, int32_t firstRow,
                                               int32_t endRow, uint8_t weight) {
  return ghost_kernel(base, aligned, map, bs, tl, tc, firstRow, endRow, weight, false);
}
ErrorCode ImageStab3Accum_detectGhost_Yuv420P(const Image* base, const Image* aligned, Image* map, int32_t bs,
                                              int32_t tl, int32_t tc, int32_t firstRow, int32_t endRow,
                                              uint8_t weight) {
  return ghost_kernel(base, aligned, map, bs, tl, tc, firstRow, endRow, weight,
                      vector_ghost_layout(base->format));
}
ErrorCode ImageStab3Accum_detectGhost_Ycc420SP(const Image* base, const Image* aligned, Image* map,
                                               int32_t bs, int32_t tl, int32_t tc, int32_t firstRow,
                                               int32_t endRow, uint8_t weight) {
  return ghost_kernel(base, aligned, map, bs, tl, tc, firstRow, endRow, weight,
                      vector_ghost_layout(base->format));
}

namespace {
// Same signature as the layout kernels, so it can stand in for them. Layouts with a vector path
// are run with it switched off; the 4:2:2 planar and semi-planar kernels are scalar already and
// are called as they are. The format must be one that imagestab3_ghost_kernel knows, because its
// result is called without a test.
ErrorCode ghost_scalar(const Image* base, const Image* aligned, Image* map, int32_t bs, int32_t tl,
                       int32_t tc, int32_t firstRow, int32_t endRow, uint8_t weight) {
  if (interleaved(base->format) || base->format == IMAGE_FORMAT_YUV420_PLANAR ||
      base->format == IMAGE_FORMAT_YUV420_SEMIPLANAR || base->format == IMAGE_FORMAT_YVU420_SEMIPLANAR)
    return ghost_kernel(base, aligned, map, bs, tl, tc, firstRow, endRow, weight, false);
  return imagestab3_ghost_kernel(base->format)(base, aligned, map, bs, tl, tc, firstRow, endRow, weight);
}
}  // namespace

ImageStab3GhostKernel imagestab3_ghost_kernel_scalar(int32_t f) {
  // A format with no kernel yields null here too, which keeps ghost_scalar from being handed out
  // for a layout it cannot dispatch.
  return imagestab3_ghost_kernel(f) == nullptr ? nullptr : ghost_scalar;
}

// Returns null for a format without a kernel; ImageStab3_detectGhost answers a null kernel with
// VNR_ERROR_STATE.
ImageStab3GhostKernel imagestab3_ghost_kernel(int32_t f) {
  if (interleaved(f)) return ImageStab3Accum_detectGhost_Yuv422I;
  switch (f) {
    case IMAGE_FORMAT_YUV422_PLANAR:
      return ImageStab3Accum_detectGhost_Yuv422P;
    case IMAGE_FORMAT_YUV422_SEMIPLANAR:
    case IMAGE_FORMAT_YVU422_SEMIPLANAR:
      return ImageStab3Accum_detectGhost_Ycc422SP;
    case IMAGE_FORMAT_YUV420_PLANAR:
      return ImageStab3Accum_detectGhost_Yuv420P;
    case IMAGE_FORMAT_YUV420_SEMIPLANAR:
    case IMAGE_FORMAT_YVU420_SEMIPLANAR:
      return ImageStab3Accum_detectGhost_Ycc420SP;
    default:
      return nullptr;
  }
}

int32_t ImageStab3_detectGhost_worker(void* data) {
  const ImageStab3_GhostTask* t = static_cast<const ImageStab3_GhostTask*>(data);
  ImageStab3* core = t->core;
  const int32_t bs = core->ghostBlockSize;
  // R counts whole block rows. With 13 of them the first task takes rows 0 to 5 and the second 6
  // to 12; the second ends at R, so it also writes the extra bottom row if the map has one. The
  // tasks write different map rows and need no lock.
  const int32_t R = t->aligned->height / bs, half = R / 2;
  const int32_t first = t->half == 0 ? 0 : half, end = t->half == 0 ? half : R;
  core->namedKernels.detectGhost(t->base, t->aligned, &core->ghostMap, bs, t->lumaThreshold,
                                 t->chromaThreshold, first, end, t->weight);
  return VNR_OK;
}

// Leaves in ghostMap either 128 or the weight of the current frame for each block, and counts in
// accumCountMap the blocks that accept the frame. The order is measurement, coarse difference and
// counting, border, fill. The last two change the map alone, so the counts reflect the verdicts
// before them.
ErrorCode ImageStab3_detectGhost(ImageStab3* core, const Image* base, const Image* aligned,
                                 const Rect* rect) {
  if (core == nullptr || base == nullptr || aligned == nullptr || rect == nullptr) return VNR_ERROR_PARAM;
  // The weight table has one entry per frame of the run: a frame past the run has no weight.
  if (core->frameIndex < 0 || core->frameIndex >= core->frameCount || core->frameWeights == nullptr)
    return VNR_ERROR_STATE;
  if (core->namedKernels.detectGhost == nullptr || core->ghostMap.dat0 == nullptr) return VNR_ERROR_STATE;
  // The kernels take size and format from the base and apply them to both images, so an aligned
  // frame that differed would be read with the wrong layout or past its end.
  const Image* run = core->accum.image;
  if (run == nullptr || base->width != run->width || base->height != run->height ||
      base->format != run->format || aligned->width != run->width || aligned->height != run->height ||
      aligned->format != run->format)
    return VNR_ERROR_PARAM;
  const int32_t W = base->width, H = base->height;
  if (rect->left < 0 || rect->top < 0 || rect->right > W || rect->bottom > H || rect->left >= rect->right ||
      rect->top >= rect->bottom)
    return VNR_ERROR_PARAM;
  const int32_t bs = core->ghostBlockSize, sh = core->ghostBlockShift;
  const int32_t bx = core->ghostMap.width, by = core->ghostMap.height;
  const uint8_t w = core->frameWeights[core->frameIndex];
  uint8_t* map = core->ghostMap.dat0;
  uint8_t* count = core->accumCountMap.dat0;
  const uint8_t* coarse = core->coarseDiffMap.dat0;
  const int32_t n = bx * by;

  // The near edges round up and the far edges round down, so a block that is partly covered counts
  // as outside. With bs 8 and shift 3, left 5 gives first column 1 and right 100 gives end column
  // 12, which leaves out the block that starts at 96. This needs bs to equal 1 << sh.
  const int32_t bl = (rect->left + bs - 1) >> sh, bt = (rect->top + bs - 1) >> sh;
  const int32_t br = rect->right >> sh, bb = rect->bottom >> sh;

  ErrorCode forks = VNR_OK;
  // A negative strength turns detection off: all blocks take the frame's weight and are counted,
  // and only the border rule below still applies.
  if (core->ghostCorrectionStrength < 0) {
    for (int32_t i = 0; i < n; ++i) {
      map[i] = w;
      count[i] = uint8_t(count[i] + 1);
    }
  } else {
    custom_memset(map, 0, uint32_t(n));
    // The stored thresholds are per sample, and multiplying by the sample count makes them
    // comparable with the sums: a mean difference of 10 over 32 samples becomes 320.
    ImageStab3_GhostTask t{core,
                           0,
                           base,
                           aligned,
                           core->ghostLumaThreshold * core->ghostLumaSamples,
                           core->ghostChromaThreshold * core->ghostChromaSamples,
                           w};
    for (int32_t h = 0; h < 2; ++h) {
      // The same t is refilled for the second half, so this relies on a fork having taken its own
      // copy of the task by the time it returns.
      t.half = h;
      forks |= ParallelExecutor_fork(&core->executor, ImageStab3_detectGhost_worker, &t, sizeof t);
    }
    const ErrorCode joined = ParallelExecutor_join(&core->executor);
    // A fork that failed left block rows unmeasured: report it after what was forked has finished.
    if (forks != VNR_OK) return forks | joined;
    // A coarse difference above the threshold overrules the fine verdict; one equal to it does
    // not. The count grows only for blocks that stay below 128, meaning those that really take
    // something from this frame.
    for (int32_t i = 0; i < n; ++i) {
      if (coarse[i] > core->coarseDiffThreshold)
        map[i] = 128;
      else if (map[i] != 128)
        count[i] = uint8_t(count[i] + 1);
    }
  }
  // Border: blocks not wholly inside the relative rectangle keep the base.
  for (int32_t y = 0; y < by; ++y) {
    uint8_t* row = map + int64_t(y) * bx;
    if (y < bt || y >= bb) {
      custom_memset(row, 128, uint32_t(bx));
      continue;
    }
    for (int32_t x = 0; x < bx; ++x)
      if (x < bl || x >= br) row[x] = 128;
  }
  if (core->ghostCorrectionStrength < 0) return VNR_OK;

  // Fill: an interior block whose four direct neighbours agree takes their value, tested on the map as
  // it stood before the fill (a ring of three row copies).
  uint8_t* ring = static_cast<uint8_t*>(env_alloc(core->env, 3 * bx));
  // By this point the counts and the border are already written, so a failed allocation leaves a
  // usable but unfilled map behind the error.
  if (ring == nullptr) return VNR_ERROR_MALLOC;
  // A map with fewer than three rows or columns has no interior block.
  if (by >= 3 && bx >= 3) {
    uint8_t* rows[3] = {ring, ring + bx, ring + 2 * bx};
    custom_memcpy(rows[0], map, uint32_t(bx));
    custom_memcpy(rows[1], map + bx, uint32_t(bx));
    for (int32_t y = 1; y <= by - 2; ++y) {
      // Row y + 1 is copied before the loop reaches it, so the copy still holds its unfilled
      // values although the map is changed in place.
      custom_memcpy(rows[2], map + int64_t(y + 1) * bx, uint32_t(bx));
      uint8_t* out = map + int64_t(y) * bx;
      for (int32_t x = 1; x <= bx - 2; ++x) {
        const uint8_t up = rows[0][x], lf = rows[1][x - 1], rt = rows[1][x + 1], dn = rows[2][x];
        // A lone 128 between four neighbours of 40 becomes 40, and a lone 40 between four of 128
        // becomes 128. Diagonal neighbours are not consulted.
        if (up == lf && up == rt && up == dn) out[x] = up;
      }
      uint8_t* r0 = rows[0];
      // The pointers rotate instead of the bytes: the oldest buffer becomes the target of the next
      // copy.
      rows[0] = rows[1], rows[1] = rows[2], rows[2] = r0;
    }
  }
  env_release(core->env, ring);
  return VNR_OK;
}

// ---------------------------------------------------------------------------------------------------
// Blend mask

namespace {

inline int32_t clampi(int32_t v, int32_t lo, int32_t hi) {
  return v < lo ? lo : v > hi ? hi : v;
}
// Rounds towards minus infinity, where plain division rounds towards zero: floor_div(-1, 8) is -1,
// not 0. Pixels left of or above the first block centre need this to land in cell -1. b must be
// positive.
inline int32_t floor_div(int32_t a, int32_t b) {
  return a >= 0 ? a / b : -((-a + b - 1) / b);
}

// Writes mask pixels [x0, x1) of row y by the interpolation formula, every pixel on its own: the
// reference of mask_row_cells.
void mask_row(uint8_t* out, const uint8_t* g, int32_t gw, int32_t gh, int32_t b, int32_t y, int32_t x0,
              int32_t x1) {
  const int32_t h = b / 2, b2 = 2 * b;
  // The four products of a pixel add up to (2b) x (2b), and s is the shift that divides by this: b
  // 8 gives 16 x 16 = 256 and s 8. It is exact only when b is a power of two.
  int32_t s = 0;
  while ((1 << s) < b2) ++s;
  s *= 2;
  // Verdicts sit at block centres, h pixels into each block. ky is the centre at or above the row,
  // and v is the distance from it in half pixels, always odd and between 1 and 2b - 1.
  const int32_t ky = floor_div(y - h, b), v = 2 * (y - h - ky * b) + 1;
  const int32_t r0 = clampi(ky, 0, gh - 1), r1 = clampi(ky + 1, 0, gh - 1);
  const uint8_t* g0 = g + int64_t(r0) * gw;
  const uint8_t* g1 = g + int64_t(r1) * gw;
  for (int32_t x = x0; x < x1; ++x) {
    // With b 8, pixel 5 lies in cell 0 with u 3, so the left block weighs 13 and the right one 3.
    // Pixel 0 lies in cell -1, where both columns clamp to 0, so the mask is flat outside the
    // outermost centres.
    const int32_t kx = floor_div(x - h, b), u = 2 * (x - h - kx * b) + 1;
    const int32_t c0 = clampi(kx, 0, gw - 1), c1 = clampi(kx + 1, 0, gw - 1);
    const int32_t N =
        (b2 - u) * (b2 - v) * g0[c0] + u * (b2 - v) * g0[c1] + (b2 - u) * v * g1[c0] + u * v * g1[c1];
    // 2b x b is half the divisor and rounds to nearest; four equal verdicts come back unchanged,
    // so a uniform 128 stays exactly 128.
    out[x] = uint8_t((N + 2 * b * b) >> s);
  }
}

// The same bytes cell by cell. The formula factors into the vertical interpolation of each map column,
// P(c) = (2b - v) g0[c] + v g1[c], and N = (2b - u) P(c0) + u P(c1) = 2b P(c0) + u (P(c1) - P(c0)):
// one cell of a row is an arithmetic run from its two column values, with no division per pixel. The
// clamping of the formula falls on the map columns and rows, so the bands outside the interior cells
// take the same runs.
template <int32_t B>
void mask_row_cells(uint8_t* out, const uint8_t* g, int32_t gw, int32_t gh, int32_t y, int32_t x0,
                    int32_t x1) {
  if (x0 >= x1) return;
  // These are the shifts mask_row finds by its loop: divisors 64, 256 and 1,024.
  constexpr int32_t h = B / 2, b2 = 2 * B, s = B == 4 ? 6 : B == 8 ? 8 : 10;
  static_assert(B == 4 || B == 8 || B == 16);
  const int32_t ky = floor_div(y - h, B), v = 2 * (y - h - ky * B) + 1;
  const uint8_t* g0 = g + int64_t(clampi(ky, 0, gh - 1)) * gw;
  const uint8_t* g1 = g + int64_t(clampi(ky + 1, 0, gh - 1)) * gw;
  auto column = [&](int32_t kx) {
    const int32_t c = clampi(kx, 0, gw - 1);
    return (b2 - v) * int32_t(g0[c]) + v * int32_t(g1[c]);
  };
  int32_t kx = floor_div(x0 - h, B);
  int32_t left = column(kx);
  // xs is the first pixel of a cell and may lie left of x0: with B 8 and x0 0 the first cell
  // starts at -4. The right column value of a cell is the left value of the next, so each column
  // is computed once along the run.
  for (int32_t xs = h + kx * B; xs < x1; xs += B, ++kx) {
    if constexpr (B == 4) {
      // Eight whole cells of unclamped columns kx .. kx + 8 at once in 16-bit lanes (N + 2b^2 is at most
      // 16,352), lane j for cell kx + j; two rounds of zips put the four pixels of every cell in order.
      if (kx >= 0 && kx + 8 < gw && xs >= x0 && xs + 8 * B <= x1) {
        const uint8x8_t wv = vdup_n_u8(uint8_t(v)), wv1 = vdup_n_u8(uint8_t(b2 - v));
        const int16x8_t l =
            vreinterpretq_s16_u16(vmlal_u8(vmull_u8(vld1_u8(g0 + kx), wv1), vld1_u8(g1 + kx), wv));
        const int16x8_t r =
            vreinterpretq_s16_u16(vmlal_u8(vmull_u8(vld1_u8(g0 + kx + 1), wv1), vld1_u8(g1 + kx + 1), wv));
        const int16x8_t d = vsubq_s16(r, l), step = vshlq_n_s16(d, 1);
        // This is the start value for u = 1: 8 times the left column, plus the difference, plus
        // the rounding term 32. Adding twice the difference then moves all eight cells on by one
        // pixel.
        int16x8_t n = vaddq_s16(vaddq_s16(vshlq_n_s16(l, 3), d), vdupq_n_s16(2 * B * B));
        uint8x8_t o[4];
        for (int i = 0; i < 4; ++i, n = vaddq_s16(n, step))
          o[i] = vmovn_u16(vreinterpretq_u16_s16(vshrq_n_s16(n, s)));
        // o[i] holds pixel i of eight different cells, so the vectors have to be transposed before
        // they can be stored as a row.
        const uint8x8x2_t p01 = vzip_u8(o[0], o[1]), p23 = vzip_u8(o[2], o[3]);
        for (int h = 0; h < 2; ++h) {
          const uint16x4x2_t q = vzip_u16(vreinterpret_u16_u8(p01.val[h]), vreinterpret_u16_u8(p23.val[h]));
          vst1_u8(out + xs + 16 * h, vreinterpret_u8_u16(q.val[0]));
          vst1_u8(out + xs + 16 * h + 8, vreinterpret_u8_u16(q.val[1]));
        }
        // Seven cells are added here and the loop header adds the eighth. left has to be the
        // column of the cell the next round starts with, which is kx + 1 at this point.
        kx += 7, xs += 7 * B;
        left = column(kx + 1);
        continue;
      }
    }
    const int32_t right = column(kx + 1);
    // Pixel xs + i has u = 2i + 1: N + 2b^2 = base + i step.
    const int32_t step = 2 * (right - left), base = b2 * left + (right - left) + 2 * B * B;
    if (xs >= x0 && xs + B <= x1) {
      uint8_t* o = out + xs;
      for (int32_t i = 0; i < B; ++i) o[i] = uint8_t((base + i * step) >> s);
    } else {
      // Cells cut by x0 or x1 write only their inner pixels; a cell at -4 with x0 0 starts at i 4.
      const int32_t i0 = xs < x0 ? x0 - xs : 0, i1 = xs + B > x1 ? x1 - xs : B;
      for (int32_t i = i0; i < i1; ++i) out[xs + i] = uint8_t((base + i * step) >> s);
    }
    left = right;
  }
}

using MaskRow = void (*)(uint8_t*, const uint8_t*, int32_t, int32_t, int32_t, int32_t, int32_t);

// Null for other block sizes, in which case the worker falls back to mask_row.
MaskRow mask_row_of(int32_t b) {
  return b == 4 ? mask_row_cells<4> : b == 8 ? mask_row_cells<8> : b == 16 ? mask_row_cells<16> : nullptr;
}

}  // namespace

int32_t ImageStab3_calcBlendMask_worker(Image* mask, const Image* map, int32_t b, int32_t t, int32_t T) {
  const int32_t W = mask->width, H = mask->height, gw = map->width, gh = map->height, h = b / 2;
  // Counts the cells between neighbouring block centres that fit whole into the picture, at most
  // one fewer than there are blocks. Width 96 with b 8 and 12 blocks gives 11 cells, columns 4 to
  // 91, and leaves 92 to 95 to the right band.
  const int32_t nxa = (W - h) / b, nya = (H - h) / b;
  const int32_t nx = nxa < gw - 1 ? nxa : gw - 1, ny = nya < gh - 1 ? nya : gh - 1;
  // Splits the cell rows among T tasks without gap or overlap: for 11 rows and two tasks the
  // bounds are 0, 6 and 11.
  auto first_cell = [&](int32_t k) { return (T / 2 + k * ny) / T; };
  const int32_t ix0 = h, ix1 = h + nx * b;  // interior columns
  uint8_t* m = mask->dat0;
  const uint8_t* g = map->dat0;
  const MaskRow cells = mask_row_of(b);
  auto row = [&](int32_t y, int32_t x0, int32_t x1) {
    if (cells != nullptr) {
      cells(m + int64_t(y) * W, g, gw, gh, y, x0, x1);
    } else {
      mask_row(m + int64_t(y) * W, g, gw, gh, b, y, x0, x1);
    }
  };
  if (t == 0) {
    // Every pixel outside the interior cells: the top and bottom bands, and on the interior rows of both
    // tasks the left and right bands.
    for (int32_t y = 0; y < h && y < H; ++y) row(y, 0, W);
    for (int32_t y = h + ny * b; y < H; ++y) row(y, 0, W);
    for (int32_t y = h; y < h + ny * b && y < H; ++y) {
      row(y, 0, ix0 < W ? ix0 : W);
      if (ix1 < W) row(y, ix1, W);
    }
  }
  // On the rows of the second task the first one writes only the side bands, so the two never
  // touch the same pixel.
  for (int32_t ky = first_cell(t); ky < first_cell(t + 1); ++ky)
    for (int32_t y = h + ky * b; y < h + (ky + 1) * b; ++y) row(y, ix0, ix1);
  return VNR_OK;
}

// Fills the whole mask on the calling thread with mask_row; calcBlendMask gives the same bytes by
// the faster route.
void imagestab3_blend_mask_formula(Image* mask, const Image* map, int32_t b) {
  for (int32_t y = 0; y < mask->height; ++y)
    mask_row(mask->dat0 + int64_t(y) * mask->width, map->dat0, map->width, map->height, b, y, 0, mask->width);
}

int32_t ImageStab3_runTask(void* data) {
  const ImageStab3_MaskTask* t = static_cast<const ImageStab3_MaskTask*>(data);
  return t->function(t->mask, t->map, t->blockSize, t->taskIndex, t->taskCount);
}

// Writes one weight per pixel, in dense rows of the image width, so buffer must hold width x
// height bytes. It stays the caller's. The tasks point to the local mask header, which is why no
// path may return between the first fork and the join.
ErrorCode ImageStab3_calcBlendMask(ImageStab3* core, uint8_t* buffer) {
  if (core == nullptr || buffer == nullptr) return VNR_ERROR_PARAM;
  const Image* base = core->accum.image;
  if (base == nullptr || core->ghostMap.dat0 == nullptr) return VNR_ERROR_STATE;
  Image mask;
  ErrorCode st = construct_Image(&mask, core->env);
  if (st == VNR_OK) st = Image_init(&mask, base->width, base->height, buffer, IMAGE_FORMAT_UINT8);
  if (st != VNR_OK) return st;
  ImageStab3_MaskTask t{ImageStab3_calcBlendMask_worker, &mask, &core->ghostMap, core->ghostBlockSize, 0, 2};
  st = ParallelExecutor_fork(&core->executor, ImageStab3_runTask, &t, sizeof t);
  if (st == VNR_OK) {
    t.taskIndex = 1;
    st = ParallelExecutor_fork(&core->executor, ImageStab3_runTask, &t, sizeof t);
  }
  // The first task may already run when the second fork fails: wait for it before reporting.
  const ErrorCode joined = ParallelExecutor_join(&core->executor);
  return st | joined;
}

// ---------------------------------------------------------------------------------------------------
// Blending

namespace {

inline uint8_t mix(uint32_t w, uint32_t b, uint32_t f) {
  // w must not exceed 128, since 128 - w would wrap in unsigned arithmetic. At 128 the result is
  // exactly b and at 0 exactly f; w 96 with b 100 and f 60 gives 11,584 >> 7 = 90.
  const uint32_t v = (w * b + (128 - w) * f + 64) >> 7;
  return uint8_t(v > 255 ? 255 : v);
}

// The per-byte mix of 16 (8) bytes in 16-bit lanes, narrowed with rounding and saturation: the bytes of
// mix().
inline uint8x16_t mix16(uint8x16_t w, uint8x16_t b, uint8x16_t f) {
  // The products of one lane add up to at most 128 x 255 = 32,640, which fits 16 bits.
  const uint8x16_t iw = vsubq_u8(vdupq_n_u8(128), w);
  const uint16x8_t lo = vmlal_u8(vmull_u8(vget_low_u8(w), vget_low_u8(b)), vget_low_u8(iw), vget_low_u8(f));
  const uint16x8_t hi =
      vmlal_u8(vmull_u8(vget_high_u8(w), vget_high_u8(b)), vget_high_u8(iw), vget_high_u8(f));
  return vcombine_u8(vqrshrn_n_u16(lo, 7), vqrshrn_n_u16(hi, 7));
}
inline uint8x8_t mix8(uint8x8_t w, uint8x8_t b, uint8x8_t f) {
  const uint8x8_t iw = vsub_u8(vdup_n_u8(128), w);
  return vqrshrn_n_u16(vmlal_u8(vmull_u8(w, b), iw, f), 7);
}

// 4:2:0 layouts: 2x2 groups, one chroma sample (planar) or pair (semi-planar) per group.
ErrorCode blend420(Image* out, const Image* base, const Image* frame, const int32_t* r, const uint8_t* mask,
                   bool planar, bool vector) {
  const int32_t W = out->width, H = out->height;
  const int32_t po0 = image_pitch(out, 0), pb0 = image_pitch(base, 0), pf0 = image_pitch(frame, 0);
  const int32_t po1 = image_pitch(out, 1), pb1 = image_pitch(base, 1), pf1 = image_pitch(frame, 1);
  const int32_t po2 = image_pitch(out, 2), pb2 = image_pitch(base, 2), pf2 = image_pitch(frame, 2);
  // Rows go in pairs, so r[1] should be even for y / 2 to match the chroma row. An odd bottom edge
  // takes in its partner row, while the last row of an odd-height picture has no partner and keeps
  // what out already holds.
  for (int32_t y = r[1]; y < r[3] && y + 1 < H; y += 2) {
    uint8_t* o0 = out->dat0 + int64_t(y) * po0;
    const uint8_t* b0 = base->dat0 + int64_t(y) * pb0;
    const uint8_t* f0 = frame->dat0 + int64_t(y) * pf0;
    const uint8_t* m0 = mask + int64_t(y) * W;
    const int64_t cy = y / 2;
    int32_t x = r[0];
    // Groups of 16 pixels of both rows (8 pairs) with their 16 chroma bytes or 8 U and 8 V bytes.
    for (; vector && x + 14 < r[2] && x + 15 < W; x += 16) {
      const uint8x16_t ma = vld1q_u8(m0 + x), mb = vld1q_u8(m0 + W + x);
      vst1q_u8(o0 + x, mix16(ma, vld1q_u8(b0 + x), vld1q_u8(f0 + x)));
      vst1q_u8(o0 + po0 + x, mix16(mb, vld1q_u8(b0 + pb0 + x), vld1q_u8(f0 + pf0 + x)));
      // The rounding shift gives the same (a + b + c + d + 2) >> 2 as the scalar loop: 40, 40,
      // 128, 128 become 84.
      const uint8x8_t mc = vrshrn_n_u16(vaddq_u16(vpaddlq_u8(ma), vpaddlq_u8(mb)), 2);
      if (planar) {
        const int64_t cx = x / 2;
        uint8_t* u = out->dat1 + cy * po1 + cx;
        uint8_t* v = out->dat2 + cy * po2 + cx;
        vst1_u8(u, mix8(mc, vld1_u8(base->dat1 + cy * pb1 + cx), vld1_u8(frame->dat1 + cy * pf1 + cx)));
        vst1_u8(v, mix8(mc, vld1_u8(base->dat2 + cy * pb2 + cx), vld1_u8(frame->dat2 + cy * pf2 + cx)));
      } else {
        // Each mean is doubled, because the two chroma bytes of a pair share one weight.
        const uint8x8x2_t z = vzip_u8(mc, mc);
        const uint8x16_t mc2 = vcombine_u8(z.val[0], z.val[1]);
        uint8_t* c1 = out->dat1 + cy * po1 + x;
        vst1q_u8(c1, mix16(mc2, vld1q_u8(base->dat1 + cy * pb1 + x), vld1q_u8(frame->dat1 + cy * pf1 + x)));
      }
    }
    // Finishes the pixels the vector loop could not fill, or does the whole row when vector is
    // off. The last column of an odd width is not written.
    for (; x < r[2] && x + 1 < W; x += 2) {
      const uint32_t a = m0[x], bq = m0[x + 1], c = m0[x + W], d = m0[x + 1 + W];
      o0[x] = mix(a, b0[x], f0[x]);
      o0[x + 1] = mix(bq, b0[x + 1], f0[x + 1]);
      o0[x + po0] = mix(c, b0[x + pb0], f0[x + pf0]);
      o0[x + 1 + po0] = mix(d, b0[x + 1 + pb0], f0[x + 1 + pf0]);
      const uint32_t mc = (a + bq + c + d + 2) >> 2;
      if (planar) {
        const int64_t cx = x / 2;
        uint8_t* u = out->dat1 + cy * po1 + cx;
        uint8_t* v = out->dat2 + cy * po2 + cx;
        *u = mix(mc, base->dat1[cy * pb1 + cx], frame->dat1[cy * pf1 + cx]);
        *v = mix(mc, base->dat2[cy * pb2 + cx], frame->dat2[cy * pf2 + cx]);
      } else {
        uint8_t* c1 = out->dat1 + cy * po1 + x;
        const uint8_t* bb = base->dat1 + cy * pb1 + x;
        const uint8_t* ff = frame->dat1 + cy * pf1 + x;
        c1[0] = mix(mc, bb[0], ff[0]);
        c1[1] = mix(mc, bb[1], ff[1]);
      }
    }
  }
  return VNR_OK;
}

// 4:2:2 layouts: pixel pairs of one row.
enum class L422 { semi, planar, inter };
// Chroma has as many rows as luma here, so rows are handled singly and a chroma weight is the mean
// of two pixels. The vector path exists for the interleaved layout alone.
ErrorCode blend422(Image* out, const Image* base, const Image* frame, const int32_t* r, const uint8_t* mask,
                   L422 kind, bool vector) {
  const int32_t W = out->width, H = out->height;
  const int32_t po0 = image_pitch(out, 0), pb0 = image_pitch(base, 0), pf0 = image_pitch(frame, 0);
  const int32_t po1 = image_pitch(out, 1), pb1 = image_pitch(base, 1), pf1 = image_pitch(frame, 1);
  const int32_t po2 = image_pitch(out, 2), pb2 = image_pitch(base, 2), pf2 = image_pitch(frame, 2);
  Bytes k{0, 2, 1, 3};
  if (kind == L422::inter) k = interleaved_bytes(base->format);
  // Interleaved groups: the weight of each of 16 bytes (4 pixel pairs of 2 pixels) picked from the 8 mask
  // bytes and the 4 pair weights.
  uint8_t pick[16];
  for (int g = 0; g < 4; ++g) {
    // Indices 0 to 7 name pixel weights and 8 to 11 pair weights. For Y U Y V the first eight
    // entries are 0, 8, 1, 8, 2, 9, 3, 9.
    pick[4 * g + k.y0] = uint8_t(2 * g);
    pick[4 * g + k.y1] = uint8_t(2 * g + 1);
    pick[4 * g + k.u] = pick[4 * g + k.v] = uint8_t(8 + g);
  }
  const uint8x8_t pickLo = vld1_u8(pick), pickHi = vld1_u8(pick + 8);
  for (int32_t y = r[1]; y < r[3] && y < H; ++y) {
    const uint8_t* m = mask + int64_t(y) * W;
    uint8_t* o0 = out->dat0 + int64_t(y) * po0;
    const uint8_t* b0 = base->dat0 + int64_t(y) * pb0;
    const uint8_t* f0 = frame->dat0 + int64_t(y) * pf0;
    int32_t x = r[0];
    for (; vector && kind == L422::inter && x + 6 < r[2] && x + 7 < W; x += 8) {
      const uint8x8_t m8 = vld1_u8(m + x);
      // Rounded means of the four pairs, as in the scalar (m0 + m1 + 1) >> 1. The zero upper half
      // only fills the vector; no index in pick reaches it.
      const uint8x8_t mc = vmovn_u16(vcombine_u16(vrshr_n_u16(vpaddl_u8(m8), 1), vdup_n_u16(0)));
      const uint8x8x2_t table = {{m8, mc}};
      const uint8x16_t w = vcombine_u8(vtbl2_u8(table, pickLo), vtbl2_u8(table, pickHi));
      vst1q_u8(o0 + 2 * int64_t(x), mix16(w, vld1q_u8(b0 + 2 * int64_t(x)), vld1q_u8(f0 + 2 * int64_t(x))));
    }
    for (; x < r[2] && x + 1 < W; x += 2) {
      const uint32_t m0 = m[x], m1 = m[x + 1], mc = (m0 + m1 + 1) >> 1;
      if (kind == L422::inter) {
        uint8_t* o = o0 + 2 * int64_t(x);
        const uint8_t* bb = b0 + 2 * int64_t(x);
        const uint8_t* ff = f0 + 2 * int64_t(x);
        o[k.y0] = mix(m0, bb[k.y0], ff[k.y0]);
        o[k.y1] = mix(m1, bb[k.y1], ff[k.y1]);
        o[k.u] = mix(mc, bb[k.u], ff[k.u]);
        o[k.v] = mix(mc, bb[k.v], ff[k.v]);
        continue;
      }
      o0[x] = mix(m0, b0[x], f0[x]);
      o0[x + 1] = mix(m1, b0[x + 1], f0[x + 1]);
      if (kind == L422::semi) {
        uint8_t* c = out->dat1 + int64_t(y) * po1 + x;
        const uint8_t* bb = base->dat1 + int64_t(y) * pb1 + x;
        const uint8_t* ff = frame->dat1 + int64_t(y) * pf1 + x;
        c[0] = mix(mc, bb[0], ff[0]);
        c[1] = mix(mc, bb[1], ff[1]);
      } else {
        const int64_t cx = x / 2;
        out->dat1[y * int64_t(po1) + cx] =
            mix(mc, base->dat1[y * int64_t(pb1) + cx], frame->dat1[y * int64_t(pf1) + cx]);
        out->dat2[y * int64_t(po2) + cx] =
            mix(mc, base->dat2[y * int64_t(pb2) + cx], frame->dat2[y * int64_t(pf2) + cx]);
      }
    }
  }
  return VNR_OK;
}

constexpr bool kVectorBlend = kImageStabProfile.merge_vector_blend;

ErrorCode blend_Ycc420SP_scalar(Image* out, const Image* base, const Image* frame, const int32_t* rect,
                                const uint8_t* mask) {
  return blend420(out, base, frame, rect, mask, false, false);
}
ErrorCode blend_Yuv420P_scalar(Image* out, const Image* base, const Image* frame, const int32_t* rect,
                               const uint8_t* mask) {
  return blend420(out, base, frame, rect, mask, true, false);
}
ErrorCode blend_Yuv422I_scalar(Image* out, const Image* base, const Image* frame, const int32_t* rect,
                               const uint8_t* mask) {
  if (!interleaved(base->format)) return VNR_OK;
  return blend422(out, base, frame, rect, mask, L422::inter, false);
}

}  // namespace

ErrorCode ImageStab3Accum_blend_Ycc420SP(Image* out, const Image* base, const Image* frame,
                                         const int32_t* rect, const uint8_t* mask) {
  // Serves both chroma orders, since the two bytes of a pair get the same weight and need not be
  // told apart.
  return blend420(out, base, frame, rect, mask, false, kVectorBlend);
}
ErrorCode ImageStab3Accum_blend_Yuv420P(Image* out, const Image* base, const Image* frame,
                                        const int32_t* rect, const uint8_t* mask) {
  return blend420(out, base, frame, rect, mask, true, kVectorBlend);
}
ErrorCode ImageStab3Accum_blend_Ycc422SP(Image* out, const Image* base, const Image* frame,
                                         const int32_t* rect, const uint8_t* mask) {
  return blend422(out, base, frame, rect, mask, L422::semi, false);
}
ErrorCode ImageStab3Accum_blend_Yuv422P(Image* out, const Image* base, const Image* frame,
                                        const int32_t* rect, const uint8_t* mask) {
  return blend422(out, base, frame, rect, mask, L422::planar, false);
}
ErrorCode ImageStab3Accum_blend_Yuv422I(Image* out, const Image* base, const Image* frame,
                                        const int32_t* rect, const uint8_t* mask) {
  if (!interleaved(base->format)) return VNR_OK;
  return blend422(out, base, frame, rect, mask, L422::inter, kVectorBlend);
}

ImageStab3BlendKernel imagestab3_blend_kernel_scalar(int32_t f) {
  if (interleaved(f)) return blend_Yuv422I_scalar;
  if (f == IMAGE_FORMAT_YUV420_PLANAR) return blend_Yuv420P_scalar;
  if (f == IMAGE_FORMAT_YUV420_SEMIPLANAR || f == IMAGE_FORMAT_YVU420_SEMIPLANAR)
    return blend_Ycc420SP_scalar;
  // What is left is 4:2:2 planar and semi-planar, whose normal kernels use no vectors, and unknown
  // formats, which give null.
  return imagestab3_blend_kernel(f);
}

ImageStab3BlendKernel imagestab3_blend_kernel(int32_t f) {
  if (interleaved(f)) return ImageStab3Accum_blend_Yuv422I;
  switch (f) {
    case IMAGE_FORMAT_YUV422_PLANAR:
      return ImageStab3Accum_blend_Yuv422P;
    case IMAGE_FORMAT_YUV422_SEMIPLANAR:
    case IMAGE_FORMAT_YVU422_SEMIPLANAR:
      return ImageStab3Accum_blend_Ycc422SP;
    case IMAGE_FORMAT_YUV420_PLANAR:
      return ImageStab3Accum_blend_Yuv420P;
    case IMAGE_FORMAT_YUV420_SEMIPLANAR:
    case IMAGE_FORMAT_YVU420_SEMIPLANAR:
      return ImageStab3Accum_blend_Ycc420SP;
    default:
      return nullptr;
  }
}

int32_t ImageStab3_blend_worker(void* data) {
  const ImageStab3_BlendTask* t = static_cast<const ImageStab3_BlendTask*>(data);
  const int32_t H = t->result->height;
  // An even half keeps the split at the same parity as the top edge, so no pair of 4:2:0 rows is
  // torn between the tasks. Height 102 gives 50, not 51.
  const int32_t half = (H / 2) & ~1;
  const int32_t* r = t->rect;
  int32_t rows[4] = {r[0], r[1], r[2], r[3]};
  const int64_t split = int64_t(r[1]) + half;
  if (t->half == 0) {
    rows[3] = int32_t(split < r[3] ? split : r[3]);
  } else {
    // A rectangle no taller than half the picture belongs entirely to the first task.
    if (split >= r[3]) return VNR_OK;
    rows[1] = int32_t(split);
  }
  // The result is both base and output. This works in place because a kernel reads each base byte
  // before it writes the same position.
  t->core->namedKernels.blend(t->result, t->result, t->frame, rows, t->mask);
  return VNR_OK;
}

// Advances frameIndex only when the frame has been taken in, so after an error the index still
// names the same frame.
ErrorCode ImageStab3_blend(ImageStab3* core, Image* result, const Image* frame, const uint8_t* mask,
                           const Rect* rect) {
  if (core == nullptr || result == nullptr || frame == nullptr) return VNR_ERROR_PARAM;
  if (core->frameIndex < 0 || core->frameIndex >= core->frameCount) return VNR_ERROR_STATE;
  if (frame->width != result->width || frame->height != result->height) return VNR_ERROR_PARAM;
  // The first frame is copied whole, with no mask or rectangle needed. If the result already
  // shares its first plane there is nothing to copy.
  if (core->frameIndex == 0) {
    if (result->dat0 != frame->dat0) {
      const int32_t F = frame->format, W = result->width, H = result->height;
      if (F < IMAGE_FORMAT_YUV422_YUYV || F > IMAGE_FORMAT_YVU420_SEMIPLANAR || result->format != F)
        return VNR_ERROR_UNSUPPORTED;
      // Each plane row by row, so images with their own pitches copy only the picture.
      for (int p = 0; p < image_plane_count(F); ++p) {
        const int64_t rows = image_plane_rows(H, F, p), bytes = image_row_bytes(W, F, p);
        const int32_t pd = image_pitch(result, p), ps = image_pitch(frame, p);
        uint8_t* d = image_plane(result, p);
        const uint8_t* s = image_plane(frame, p);
        for (int64_t y = 0; y < rows; ++y) custom_memcpy(d + y * pd, s + y * ps, uint32_t(bytes));
      }
    }
    ++core->frameIndex;
    return VNR_OK;
  }
  if (mask == nullptr || rect == nullptr) return VNR_ERROR_PARAM;
  if (frame->format != result->format || core->namedKernels.blend == nullptr) return VNR_ERROR_STATE;
  const int32_t W = result->width, H = result->height;
  // An empty rectangle is accepted, unlike in ImageStab3_detectGhost: the workers blend nothing
  // and the frame still counts.
  if (rect->left < 0 || rect->top < 0 || rect->right > W || rect->bottom > H) return VNR_ERROR_PARAM;
  const int32_t r[4] = {rect->left, rect->top, rect->right, rect->bottom};
  // The task points to the local r, so the join below has to finish before this function returns.
  ImageStab3_BlendTask t{core, 0, result, frame, r, mask};
  ErrorCode forks = VNR_OK;
  for (int32_t h = 0; h < 2; ++h) {
    t.half = h;
    forks |= ParallelExecutor_fork(&core->executor, ImageStab3_blend_worker, &t, sizeof t);
  }
  const ErrorCode joined = ParallelExecutor_join(&core->executor);
  // A fork that failed left rows unblended: the frame does not count as merged.
  if (forks != VNR_OK) return forks | joined;
  ++core->frameIndex;
  return VNR_OK;
}

}  // namespace vnr::VNR_INSTANCE
