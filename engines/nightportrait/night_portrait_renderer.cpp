#include <cstring>
#include <initializer_list>

#include "engines/nightportrait/night_portrait_renderer.h"

#include "image/image_yuv422_interleaved.h"
#include "runtime/memory.h"
#include "runtime/neon.h"

namespace vnr::VNR_INSTANCE {

namespace {

// One axis of a block walk: pairs p = first, first + 2, ... below limit (limit - first is even), so that
// every pair p, p + 1 lies inside [lo, hi) and inside [0, size); pixel loops run over [first, limit).
struct Axis {
  int32_t first;
  int32_t limit;
};

Axis pair_axis(int32_t lo, int32_t hi, int32_t size) {
  int64_t first = lo < 0 ? 0 : lo;
  first += first & 1;
  const int64_t end = hi < size ? hi : size;
  const int64_t pairs = end > first ? (end - first) / 2 : 0;
  return Axis{int32_t(first > INT32_MAX ? INT32_MAX : first), int32_t(first + 2 * pairs)};
}

// Every row in [lo, hi) ∩ [0, size).
Axis row_axis(int32_t lo, int32_t hi, int32_t size) {
  const int32_t first = lo < 0 ? 0 : lo;
  int32_t limit = hi < size ? hi : size;
  if (limit < first) limit = first;
  return Axis{first, limit};
}

[[maybe_unused]] inline uint8_t* row_of(uint8_t* plane, int32_t pitch, int32_t y) {
  return plane + int64_t(y) * pitch;
}
[[maybe_unused]] inline const uint8_t* row_of(const uint8_t* plane, int32_t pitch, int32_t y) {
  return plane + int64_t(y) * pitch;
}

inline uint8_t blend_sample(int32_t m, int32_t s1, int32_t s2) {
  const int32_t w2 = (128 - m) & 255;
  const int32_t s = m * s1 + w2 * s2 + 64;
  return s >= 32768 ? uint8_t(255) : uint8_t(s >> 7);
}

// Bilinear sample at quarter-pixel phases fx, fy from the four neighbours.
inline uint8_t bilinear(int32_t s00, int32_t s10, int32_t s01, int32_t s11, int32_t fx, int32_t fy) {
  return uint8_t(((4 - fx) * (4 - fy) * s00 + fx * (4 - fy) * s10 + (4 - fx) * fy * s01 + fx * fy * s11) >>
                 4);
}

bool has_planes(const Image* im, int n) {
  if (im == nullptr || im->dat0 == nullptr) return false;
  if (n >= 2 && im->dat1 == nullptr) return false;
  if (n >= 3 && im->dat2 == nullptr) return false;
  return true;
}

// The source position of a block and what the warp kernels take from it.
struct BlockSource {
  int32_t ix, iy;  // integer source pixel of the block's top-left pixel
  int32_t fx, fy;  // quarter-pixel phases
};

// The block walk of every warp kernel. `block` gets the destination block (x, y) and its source; blocks
// whose footprint leaves the source are skipped.
template <typename Block>
void warp_walk(const Image* dst, const Image* src, const Mvec6F32* m, const velnor_Rect* valid, int32_t left,
               int32_t top, Block block) {
  warp_walk(dst, src, m, valid, left, top, block, [](int32_t, int32_t, const BlockSource&) { return false; });
}

// The same walk, offering every run of eight blocks to `group` first: when the eight blocks' sources
// are the blocks of one source position stepped by two pixels (the same row and phases, every footprint
// inside the source), group gets the first block and its source and may draw all eight (returning true);
// otherwise, or when it declines, the blocks go one by one.
template <typename Block, typename Group>
void warp_walk(const Image* dst, const Image* src, const Mvec6F32* m, const velnor_Rect* valid, int32_t left,
               int32_t top, Block block, Group group) {
  const Axis ax = pair_axis(left, valid->right, dst->width);
  const Axis ay = pair_axis(top, valid->bottom, dst->height);
  for (int32_t y = ay.first; y < ay.limit; y += 2) {
    // Source positions in 64 bits: a model far from the identity cannot overflow them.
    int64_t sx = int64_t(m->a) * ax.first + int64_t(m->b) * y + m->tx;
    int64_t sy = int64_t(m->c) * ax.first + int64_t(m->d) * y + m->ty;
    for (int32_t x = ax.first; x < ax.limit; x += 2, sx += 2 * int64_t(m->a), sy += 2 * int64_t(m->c)) {
      if (x + 16 <= ax.limit) {
        // Block k's position less k whole block steps, sx + k (2a - 2^16), and sy + 2kc are linear in k:
        // the same quarter pixel for blocks 0 and 7 means the same for all eight.
        const int64_t ex = sx + 7 * (2 * int64_t(m->a) - 65536), ey = sy + 14 * int64_t(m->c);
        const int64_t ix = sx >> 15, iy = sy >> 15;
        if ((sx >> 13) == (ex >> 13) && (sy >> 13) == (ey >> 13) && ix >= 0 && iy >= 0 &&
            ix + 16 < src->width && iy + 2 < src->height &&
            group(x, y,
                  BlockSource{int32_t(ix), int32_t(iy), int32_t((sx >> 13) & 3), int32_t((sy >> 13) & 3)})) {
          x += 14, sx += 14 * int64_t(m->a), sy += 14 * int64_t(m->c);
          continue;
        }
      }
      const int64_t ix = sx >> 15, iy = sy >> 15;
      if (ix < 0 || iy < 0 || ix + 2 >= src->width || iy + 2 >= src->height) continue;
      block(x, y, BlockSource{int32_t(ix), int32_t(iy), int32_t((sx >> 13) & 3), int32_t((sy >> 13) & 3)});
    }
  }
}

// The four luma pixels of a block from a plane of one byte a pixel.
void warp_luma_block(Image* dst, const Image* src, int32_t x, int32_t y, const BlockSource& s) {
  for (int32_t j = 0; j < 2; ++j) {
    const uint8_t* r0 = row_of(src->dat0, src->pitch0, s.iy + j);
    const uint8_t* r1 = r0 + src->pitch0;
    uint8_t* d = row_of(dst->dat0, dst->pitch0, y + j) + x;
    for (int32_t i = 0; i < 2; ++i) {
      const int32_t c = s.ix + i;
      d[i] = bilinear(r0[c], r0[c + 1], r1[c], r1[c + 1], s.fx, s.fy);
    }
  }
}

// The luma of eight blocks of one source position stepped by two pixels: pixel x + i of either row takes
// source column ix + i, so each row is one bilinear run over 17 source bytes of two rows, in 16-bit lanes
// (at most 16 x 255) narrowed by the division's shift.
void warp_luma_group(Image* dst, const Image* src, int32_t x, int32_t y, const BlockSource& s) {
  const uint8x8_t w00 = vdup_n_u8(uint8_t((4 - s.fx) * (4 - s.fy))),
                  w10 = vdup_n_u8(uint8_t(s.fx * (4 - s.fy)));
  const uint8x8_t w01 = vdup_n_u8(uint8_t((4 - s.fx) * s.fy)), w11 = vdup_n_u8(uint8_t(s.fx * s.fy));
  for (int32_t j = 0; j < 2; ++j) {
    const uint8_t* r0 = row_of(src->dat0, src->pitch0, s.iy + j) + s.ix;
    const uint8_t* r1 = r0 + src->pitch0;
    uint8_t* d = row_of(dst->dat0, dst->pitch0, y + j) + x;
    for (int32_t h = 0; h < 16; h += 8) {
      uint16x8_t n = vmull_u8(vld1_u8(r0 + h), w00);
      n = vmlal_u8(n, vld1_u8(r0 + h + 1), w10);
      n = vmlal_u8(n, vld1_u8(r1 + h), w01);
      n = vmlal_u8(n, vld1_u8(r1 + h + 1), w11);
      vst1_u8(d + h, vshrn_n_u16(n, 4));
    }
  }
}

template <typename Warp>
ErrorCode warp_checked(Image* dst, const Image* src, const Mvec6F32* model, const velnor_Rect* valid,
                       int planes, Warp warp) {
  if (!has_planes(dst, planes) || !has_planes(src, planes) || model == nullptr || valid == nullptr)
    return VNR_ERROR_PARAM;
  warp();
  return VNR_OK;
}

// The four images of a blend walked together: only where all of them have pixels.
struct BlendArea {
  int32_t width, height;
};

BlendArea blend_area(const Image* dst, const Image* s1, const Image* s2, const Image* mask) {
  int32_t w = dst->width, h = dst->height;
  for (const Image* im : {s1, s2, mask}) {
    if (im->width < w) w = im->width;
    if (im->height < h) h = im->height;
  }
  return BlendArea{w, h};
}

bool blend_args(const Image* dst, const Image* s1, const Image* s2, const velnor_Rect* valid,
                const Image* mask, int planes) {
  return has_planes(dst, planes) && has_planes(s1, planes) && has_planes(s2, planes) && valid != nullptr &&
         has_planes(mask, 1);
}

// blend_sample in eight lanes: the weight of s2 wraps as (128 - m) & 255 does, the saturating sums reach
// 32768 exactly when the plain sum does, and the saturating narrow gives 255 there.
uint8x8_t blend8(uint8x8_t w, uint8x8_t s1, uint8x8_t s2) {
  const uint8x8_t w2 = vsub_u8(vdup_n_u8(128), w);
  uint16x8_t sum = vqaddq_u16(vmull_u8(w, s1), vmull_u8(w2, s2));
  sum = vqaddq_u16(sum, vdupq_n_u16(64));
  return vqshrn_n_u16(sum, 7);
}

// Sixteen samples at d from s1 and s2 under sixteen weights.
inline void blend16(uint8_t* d, uint8x16_t w, const uint8_t* s1, const uint8_t* s2) {
  const uint8x16_t a = vld1q_u8(s1), b = vld1q_u8(s2);
  vst1q_u8(d, vcombine_u8(blend8(vget_low_u8(w), vget_low_u8(a), vget_low_u8(b)),
                          blend8(vget_high_u8(w), vget_high_u8(a), vget_high_u8(b))));
}
inline void blend8_at(uint8_t* d, uint8x8_t w, const uint8_t* s1, const uint8_t* s2) {
  vst1_u8(d, blend8(w, vld1_u8(s1), vld1_u8(s2)));
}
// Each of eight weights for the two bytes of a chroma pair.
inline uint8x16_t pair_weights(uint8x8_t w) {
  const uint8x8x2_t z = vzip_u8(w, w);
  return vcombine_u8(z.val[0], z.val[1]);
}

// Chroma row r of the output (d) and of the two sources (a, b): plane 1, and plane 2 when planar. Found
// once per row, so that the row's vector steps do not reload the planes' pointers and pitches after each
// store.
struct ChromaRows {
  uint8_t* d[2];
  const uint8_t* a[2];
  const uint8_t* b[2];
};

template <bool Planar>
ChromaRows chroma_rows(Image* dst, const Image* s1, const Image* s2, int32_t r) {
  ChromaRows c{};
  c.d[0] = row_of(dst->dat1, dst->pitch1, r);
  c.a[0] = row_of(s1->dat1, s1->pitch1, r);
  c.b[0] = row_of(s2->dat1, s2->pitch1, r);
  if constexpr (Planar) {
    c.d[1] = row_of(dst->dat2, dst->pitch2, r);
    c.a[1] = row_of(s1->dat2, s1->pitch2, r);
    c.b[1] = row_of(s2->dat2, s2->pitch2, r);
  }
  return c;
}

// The chroma of sixteen pixels from column x under their eight pair weights mc, in the chroma rows c:
// eight U and eight V bytes from x / 2 (planar) or eight pairs from byte x (semi-planar).
template <bool Planar>
void blend_chroma16(const ChromaRows& c, int32_t x, uint8x8_t mc) {
  if constexpr (Planar) {
    const int32_t cx = x >> 1;
    blend8_at(c.d[0] + cx, mc, c.a[0] + cx, c.b[0] + cx);
    blend8_at(c.d[1] + cx, mc, c.a[1] + cx, c.b[1] + cx);
  } else {
    blend16(c.d[0] + x, pair_weights(mc), c.a[0] + x, c.b[0] + x);
  }
}

// 4:2:0 blends: 2x2 blocks, one chroma weight for the block. uv: the chroma samples of the block in
// plane 1 (semi-planar: the pair; planar: U) and plane 2 (planar: V).
// With vec, each row pair goes 16 pixels at a time (the chroma weights from pairwise sums of the two
// mask rows) and the rest of it by the per-sample rule, which the vector steps reproduce.
template <bool Planar>
void blend_420(Image* dst, const Image* s1, const Image* s2, const velnor_Rect* valid, const Image* mask,
               bool vec) {
  const BlendArea a = blend_area(dst, s1, s2, mask);
  const Axis ax = pair_axis(valid->left, valid->right, a.width);
  const Axis ay = pair_axis(valid->top, valid->bottom, a.height);
  for (int32_t y = ay.first; y < ay.limit; y += 2) {
    const uint8_t* m0 = row_of(mask->dat0, mask->pitch0, y);
    const uint8_t* m1 = m0 + mask->pitch0;
    const int32_t cy = y >> 1;
    // Luma rows y and y + 1 of the sources and the output.
    const uint8_t* const a1[2] = {row_of(s1->dat0, s1->pitch0, y), row_of(s1->dat0, s1->pitch0, y + 1)};
    const uint8_t* const a2[2] = {row_of(s2->dat0, s2->pitch0, y), row_of(s2->dat0, s2->pitch0, y + 1)};
    uint8_t* const d[2] = {row_of(dst->dat0, dst->pitch0, y), row_of(dst->dat0, dst->pitch0, y + 1)};
    int32_t first = ax.first;
    if (vec) {
      const ChromaRows c = chroma_rows<Planar>(dst, s1, s2, cy);
      for (; first + 16 <= ax.limit; first += 16) {
        const int32_t x = first;
        const uint8x16_t w0 = vld1q_u8(m0 + x), w1 = vld1q_u8(m1 + x);
        blend16(d[0] + x, w0, a1[0] + x, a2[0] + x);
        blend16(d[1] + x, w1, a1[1] + x, a2[1] + x);
        blend_chroma16<Planar>(c, x, vrshrn_n_u16(vaddq_u16(vpaddlq_u8(w0), vpaddlq_u8(w1)), 2));
      }
    }
    for (int32_t j = 0; j < 2; ++j) {
      const uint8_t* mr = j == 0 ? m0 : m1;
      for (int32_t x = first; x < ax.limit; ++x) d[j][x] = blend_sample(mr[x], a1[j][x], a2[j][x]);
    }
    for (int32_t x = first; x < ax.limit; x += 2) {
      const int32_t mc = (m0[x] + m0[x + 1] + m1[x] + m1[x + 1] + 2) >> 2;
      if constexpr (Planar) {
        const int32_t cx = x >> 1;
        uint8_t* du = row_of(dst->dat1, dst->pitch1, cy);
        uint8_t* dv = row_of(dst->dat2, dst->pitch2, cy);
        du[cx] = blend_sample(mc, row_of(s1->dat1, s1->pitch1, cy)[cx], row_of(s2->dat1, s2->pitch1, cy)[cx]);
        dv[cx] = blend_sample(mc, row_of(s1->dat2, s1->pitch2, cy)[cx], row_of(s2->dat2, s2->pitch2, cy)[cx]);
      } else {
        uint8_t* d = row_of(dst->dat1, dst->pitch1, cy) + x;
        const uint8_t* c1 = row_of(s1->dat1, s1->pitch1, cy) + x;
        const uint8_t* c2 = row_of(s2->dat1, s2->pitch1, cy) + x;
        d[0] = blend_sample(mc, c1[0], c2[0]);
        d[1] = blend_sample(mc, c1[1], c2[1]);
      }
    }
  }
}

// 4:2:2 planar and semi-planar blends: one row at a time, pixel pairs sharing one chroma weight.
// With vec, each row goes 16 pixels at a time (the pairs' weights the rounding halving sums of even and
// odd mask bytes) and the rest of it pair by pair.
template <bool Planar>
void blend_422(Image* dst, const Image* s1, const Image* s2, const velnor_Rect* valid, const Image* mask,
               bool vec) {
  const BlendArea a = blend_area(dst, s1, s2, mask);
  const Axis ax = pair_axis(valid->left, valid->right, a.width);
  const Axis ay = row_axis(valid->top, valid->bottom, a.height);
  for (int32_t y = ay.first; y < ay.limit; ++y) {
    const uint8_t* mr = row_of(mask->dat0, mask->pitch0, y);
    const uint8_t* a1 = row_of(s1->dat0, s1->pitch0, y);
    const uint8_t* a2 = row_of(s2->dat0, s2->pitch0, y);
    uint8_t* d = row_of(dst->dat0, dst->pitch0, y);
    int32_t first = ax.first;
    if (vec) {
      const ChromaRows c = chroma_rows<Planar>(dst, s1, s2, y);
      for (; first + 16 <= ax.limit; first += 16) {
        const int32_t x = first;
        blend16(d + x, vld1q_u8(mr + x), a1 + x, a2 + x);
        const uint8x8x2_t eo = vld2_u8(mr + x);
        blend_chroma16<Planar>(c, x, vrhadd_u8(eo.val[0], eo.val[1]));
      }
    }
    for (int32_t x = first; x < ax.limit; x += 2) {
      d[x] = blend_sample(mr[x], a1[x], a2[x]);
      d[x + 1] = blend_sample(mr[x + 1], a1[x + 1], a2[x + 1]);
      const int32_t mc = (mr[x] + mr[x + 1] + 1) >> 1;
      if constexpr (Planar) {
        const int32_t cx = x >> 1;
        uint8_t* du = row_of(dst->dat1, dst->pitch1, y);
        uint8_t* dv = row_of(dst->dat2, dst->pitch2, y);
        du[cx] = blend_sample(mc, row_of(s1->dat1, s1->pitch1, y)[cx], row_of(s2->dat1, s2->pitch1, y)[cx]);
        dv[cx] = blend_sample(mc, row_of(s1->dat2, s1->pitch2, y)[cx], row_of(s2->dat2, s2->pitch2, y)[cx]);
      } else {
        uint8_t* dc = row_of(dst->dat1, dst->pitch1, y) + x;
        const uint8_t* c1 = row_of(s1->dat1, s1->pitch1, y) + x;
        const uint8_t* c2 = row_of(s2->dat1, s2->pitch1, y) + x;
        dc[0] = blend_sample(mc, c1[0], c2[0]);
        dc[1] = blend_sample(mc, c1[1], c2[1]);
      }
    }
  }
}

ErrorCode packed_positions(int32_t format, int32_t pos[4]) {
  return ImageYuv422Interleaved_getYuvIndex(&pos[0], &pos[1], &pos[2], &pos[3], format);
}

ErrorCode install(NightPortraitRenderer* r, const Image* image, bool accepted, NightPortraitBlendFn blend,
                  NightPortraitWarpFn warp) {
  if (r == nullptr || image == nullptr) return VNR_ERROR_PARAM;
  if (!accepted) return VNR_ERROR_UNSUPPORTED;
  r->blend = blend;
  r->warp = warp;
  return VNR_OK;
}

// The four warp kernels of the layouts with a luma plane, block by block or with runs of eight blocks of
// one source position drawn at once (vec); both give the same bytes. Chroma: 4:2:0 takes the sample
// (ix >> 1, iy >> 1) for the block, 4:2:2 the samples (ix >> 1, iy + j) for its rows j; semi-planar
// layouts copy the two-byte pair, planar ones the U and the V byte. A run's source samples ix >> 1 are
// consecutive, so its chroma is one copy per plane and row.
enum class PlaneLayout { p420, sp420, p422, sp422 };

template <PlaneLayout L>
void warp_planes_of(Image* dst, const Image* src, const Mvec6F32* m, const velnor_Rect* valid, int32_t left,
                    int32_t top, bool vec) {
  constexpr bool planar = L == PlaneLayout::p420 || L == PlaneLayout::p422;
  constexpr int32_t rows = L == PlaneLayout::p420 || L == PlaneLayout::sp420 ? 1 : 2;
  // Chroma row j of the block at destination row y from source row iy: 4:2:0 halves both.
  auto dst_row = [](int32_t y, int32_t j) { return rows == 1 ? y >> 1 : y + j; };
  auto src_row = [](int32_t iy, int32_t j) { return rows == 1 ? iy >> 1 : iy + j; };
  // The chroma of `blocks` blocks from destination column x: the samples from ix >> 1 on, one byte each
  // in the planar planes, one pair in the semi-planar one.
  auto chroma = [&](int32_t x, int32_t y, const BlockSource& s, int32_t blocks) {
    for (int32_t j = 0; j < rows; ++j) {
      const int32_t cx = s.ix >> 1;
      if constexpr (planar) {
        std::memcpy(row_of(dst->dat1, dst->pitch1, dst_row(y, j)) + (x >> 1),
                    row_of(src->dat1, src->pitch1, src_row(s.iy, j)) + cx, size_t(blocks));
        std::memcpy(row_of(dst->dat2, dst->pitch2, dst_row(y, j)) + (x >> 1),
                    row_of(src->dat2, src->pitch2, src_row(s.iy, j)) + cx, size_t(blocks));
      } else {
        std::memcpy(row_of(dst->dat1, dst->pitch1, dst_row(y, j)) + x,
                    row_of(src->dat1, src->pitch1, src_row(s.iy, j)) + 2 * cx, 2 * size_t(blocks));
      }
    }
  };
  auto block = [&](int32_t x, int32_t y, const BlockSource& s) {
    warp_luma_block(dst, src, x, y, s);
    chroma(x, y, s, 1);
  };
  if (!vec) return warp_walk(dst, src, m, valid, left, top, block);
  warp_walk(dst, src, m, valid, left, top, block, [&](int32_t x, int32_t y, const BlockSource& s) {
    warp_luma_group(dst, src, x, y, s);
    chroma(x, y, s, 8);
    return true;
  });
}

template <PlaneLayout L>
ErrorCode warp_planes(Image* dst, const Image* src, const Mvec6F32* m, const velnor_Rect* valid, int32_t left,
                      int32_t top, bool vec) {
  constexpr bool planar = L == PlaneLayout::p420 || L == PlaneLayout::p422;
  return warp_checked(dst, src, m, valid, planar ? 3 : 2,
                      [&] { warp_planes_of<L>(dst, src, m, valid, left, top, vec); });
}

}  // namespace

namespace detail {

ErrorCode np_blend_planes(Image* dst, const Image* s1, const Image* s2, const velnor_Rect* valid,
                          const Image* mask, bool vec) {
  const int32_t f = dst == nullptr ? -1 : dst->format;
  const bool planar = f == IMAGE_FORMAT_YUV420_PLANAR || f == IMAGE_FORMAT_YUV422_PLANAR;
  if (f < IMAGE_FORMAT_YUV422_PLANAR || f > IMAGE_FORMAT_YVU420_SEMIPLANAR) return VNR_ERROR_UNSUPPORTED;
  if (!blend_args(dst, s1, s2, valid, mask, planar ? 3 : 2)) return VNR_ERROR_PARAM;
  switch (f) {
    case IMAGE_FORMAT_YUV420_PLANAR:
      blend_420<true>(dst, s1, s2, valid, mask, vec);
      break;
    case IMAGE_FORMAT_YUV420_SEMIPLANAR:
    case IMAGE_FORMAT_YVU420_SEMIPLANAR:
      blend_420<false>(dst, s1, s2, valid, mask, vec);
      break;
    case IMAGE_FORMAT_YUV422_PLANAR:
      blend_422<true>(dst, s1, s2, valid, mask, vec);
      break;
    default:
      blend_422<false>(dst, s1, s2, valid, mask, vec);
      break;
  }
  return VNR_OK;
}

ErrorCode np_warp_planes(Image* dst, const Image* src, const Mvec6F32* m, const velnor_Rect* valid,
                         int32_t left, int32_t top, bool vec) {
  switch (dst == nullptr ? -1 : dst->format) {
    case IMAGE_FORMAT_YUV420_PLANAR:
      return warp_planes<PlaneLayout::p420>(dst, src, m, valid, left, top, vec);
    case IMAGE_FORMAT_YUV420_SEMIPLANAR:
    case IMAGE_FORMAT_YVU420_SEMIPLANAR:
      return warp_planes<PlaneLayout::sp420>(dst, src, m, valid, left, top, vec);
    case IMAGE_FORMAT_YUV422_PLANAR:
      return warp_planes<PlaneLayout::p422>(dst, src, m, valid, left, top, vec);
    case IMAGE_FORMAT_YUV422_SEMIPLANAR:
    case IMAGE_FORMAT_YVU422_SEMIPLANAR:
      return warp_planes<PlaneLayout::sp422>(dst, src, m, valid, left, top, vec);
    default:
      return VNR_ERROR_UNSUPPORTED;
  }
}

void np_blend_packed_row_scalar(uint8_t* d, const uint8_t* s1, const uint8_t* s2, const uint8_t* m,
                                int32_t groups, const int32_t pos[4]) {
  for (int32_t g = 0; g < groups; ++g) {
    const int32_t m0 = m[2 * g], m1 = m[2 * g + 1], mc = (m0 + m1 + 1) >> 1;
    for (int32_t k = 0; k < 4; ++k) {
      const int32_t w = k == pos[0] ? m0 : k == pos[1] ? m1 : mc;
      d[4 * g + k] = blend_sample(w, s1[4 * g + k], s2[4 * g + k]);
    }
  }
}

int32_t np_blend_packed_row_neon(uint8_t* d, const uint8_t* s1, const uint8_t* s2, const uint8_t* m,
                                 int32_t groups, const int32_t pos[4]) {
  int32_t g = 0;
  for (; g + 8 <= groups; g += 8) {
    const uint8x8x2_t mm = vld2_u8(m + 2 * g);  // even pixels, odd pixels
    const uint8x8_t mc = vrhadd_u8(mm.val[0], mm.val[1]);
    uint8x8_t w[4] = {mc, mc, mc, mc};
    w[pos[0]] = mm.val[0];
    w[pos[1]] = mm.val[1];
    const uint8x8x4_t a = vld4_u8(s1 + 4 * g);
    const uint8x8x4_t b = vld4_u8(s2 + 4 * g);
    uint8x8x4_t out;
    out.val[0] = blend8(w[0], a.val[0], b.val[0]);
    out.val[1] = blend8(w[1], a.val[1], b.val[1]);
    out.val[2] = blend8(w[2], a.val[2], b.val[2]);
    out.val[3] = blend8(w[3], a.val[3], b.val[3]);
    vst4_u8(d + 4 * g, out);
  }
  return g;
}

}  // namespace detail

ErrorCode construct_NightPortraitRenderer(NightPortraitRenderer* r, Environment* env) {
  if (r == nullptr) return VNR_ERROR_PARAM;
  mem_set(r, 0, uint32_t(sizeof(*r)));
  r->env = env;
  r->init = NightPortraitRenderer_init;
  return VNR_OK;
}

ErrorCode destruct_NightPortraitRenderer(NightPortraitRenderer*) {
  return VNR_OK;
}

ErrorCode NightPortraitRenderer_init(NightPortraitRenderer* r, const Image* image) {
  if (r == nullptr || image == nullptr) return VNR_ERROR_PARAM;
  const int32_t f = image->format;
  if (image_is_yuv422_interleaved(f)) return NightPortraitRenderer_initYuv422I(r, image);
  switch (f) {
    case IMAGE_FORMAT_YUV422_PLANAR:
      return NightPortraitRenderer_initYuv422P(r, image);
    case IMAGE_FORMAT_YUV422_SEMIPLANAR:
    case IMAGE_FORMAT_YVU422_SEMIPLANAR:
      return NightPortraitRenderer_initYuv422SP(r, image);
    case IMAGE_FORMAT_YUV420_PLANAR:
      return NightPortraitRenderer_initYuv420P(r, image);
    case IMAGE_FORMAT_YUV420_SEMIPLANAR:
    case IMAGE_FORMAT_YVU420_SEMIPLANAR:
      return NightPortraitRenderer_initYuv420SP(r, image);
    default:
      return VNR_ERROR_UNSUPPORTED;
  }
}

ErrorCode NightPortraitRenderer_initYuv422I(NightPortraitRenderer* r, const Image* image) {
  return install(r, image, image != nullptr && image_is_yuv422_interleaved(image->format),
                 NightPortraitRenderer_blend_Yuv422I, NightPortraitRenderer_warp_Yuv422I);
}
ErrorCode NightPortraitRenderer_initYuv422P(NightPortraitRenderer* r, const Image* image) {
  return install(r, image, image != nullptr && image->format == IMAGE_FORMAT_YUV422_PLANAR,
                 NightPortraitRenderer_blend_Yuv422P, NightPortraitRenderer_warp_Yuv422P);
}
ErrorCode NightPortraitRenderer_initYuv422SP(NightPortraitRenderer* r, const Image* image) {
  return install(r, image,
                 image != nullptr && (image->format == IMAGE_FORMAT_YUV422_SEMIPLANAR ||
                                      image->format == IMAGE_FORMAT_YVU422_SEMIPLANAR),
                 NightPortraitRenderer_blend_Yuv422SP, NightPortraitRenderer_warp_Yuv422SP);
}
ErrorCode NightPortraitRenderer_initYuv420P(NightPortraitRenderer* r, const Image* image) {
  return install(r, image, image != nullptr && image->format == IMAGE_FORMAT_YUV420_PLANAR,
                 NightPortraitRenderer_blend_Yuv420P, NightPortraitRenderer_warp_Yuv420P);
}
ErrorCode NightPortraitRenderer_initYuv420SP(NightPortraitRenderer* r, const Image* image) {
  return install(r, image,
                 image != nullptr && (image->format == IMAGE_FORMAT_YUV420_SEMIPLANAR ||
                                      image->format == IMAGE_FORMAT_YVU420_SEMIPLANAR),
                 NightPortraitRenderer_blend_Yuv420SP, NightPortraitRenderer_warp_Yuv420SP);
}

ErrorCode NightPortraitRenderer_warp_Yuv420P(NightPortraitRenderer*, Image* dst, const Image* src,
                                             const Mvec6F32* m, const velnor_Rect* valid, int32_t left,
                                             int32_t top) {
  return warp_planes<PlaneLayout::p420>(dst, src, m, valid, left, top, true);
}

ErrorCode NightPortraitRenderer_warp_Yuv420SP(NightPortraitRenderer*, Image* dst, const Image* src,
                                              const Mvec6F32* m, const velnor_Rect* valid, int32_t left,
                                              int32_t top) {
  return warp_planes<PlaneLayout::sp420>(dst, src, m, valid, left, top, true);
}

ErrorCode NightPortraitRenderer_warp_Yuv422P(NightPortraitRenderer*, Image* dst, const Image* src,
                                             const Mvec6F32* m, const velnor_Rect* valid, int32_t left,
                                             int32_t top) {
  return warp_planes<PlaneLayout::p422>(dst, src, m, valid, left, top, true);
}

ErrorCode NightPortraitRenderer_warp_Yuv422SP(NightPortraitRenderer*, Image* dst, const Image* src,
                                              const Mvec6F32* m, const velnor_Rect* valid, int32_t left,
                                              int32_t top) {
  return warp_planes<PlaneLayout::sp422>(dst, src, m, valid, left, top, true);
}

ErrorCode NightPortraitRenderer_warp_Yuv422I(NightPortraitRenderer*, Image* dst, const Image* src,
                                             const Mvec6F32* m, const velnor_Rect* valid, int32_t left,
                                             int32_t top) {
  if (!has_planes(dst, 1) || !has_planes(src, 1) || m == nullptr || valid == nullptr) return VNR_ERROR_PARAM;
  int32_t pos[4];
  const ErrorCode st = packed_positions(dst->format, pos);
  if (st != VNR_OK) return st;
  const int32_t y0 = pos[0], y1 = pos[1], u = pos[2], v = pos[3];
  auto luma = [&](const uint8_t* row, int32_t p) { return int32_t(row[4 * (p >> 1) + ((p & 1) ? y1 : y0)]); };
  warp_walk(dst, src, m, valid, left, top, [&](int32_t x, int32_t y, const BlockSource& s) {
    for (int32_t j = 0; j < 2; ++j) {
      const uint8_t* r0 = row_of(src->dat0, src->pitch0, s.iy + j);
      const uint8_t* r1 = r0 + src->pitch0;
      uint8_t* d = row_of(dst->dat0, dst->pitch0, y + j) + 4 * (x >> 1);
      for (int32_t i = 0; i < 2; ++i) {
        const int32_t c = s.ix + i;
        d[i == 0 ? y0 : y1] =
            bilinear(luma(r0, c), luma(r0, c + 1), luma(r1, c), luma(r1, c + 1), s.fx, s.fy);
      }
      const uint8_t* g = r0 + 4 * (s.ix >> 1);
      d[u] = g[u];
      d[v] = g[v];
    }
  });
  return VNR_OK;
}

ErrorCode NightPortraitRenderer_blend_Yuv420P(NightPortraitRenderer*, Image* dst, const Image* s1,
                                              const Image* s2, const velnor_Rect* valid, const Image* mask) {
  if (!blend_args(dst, s1, s2, valid, mask, 3)) return VNR_ERROR_PARAM;
  blend_420<true>(dst, s1, s2, valid, mask, true);
  return VNR_OK;
}

ErrorCode NightPortraitRenderer_blend_Yuv420SP(NightPortraitRenderer*, Image* dst, const Image* s1,
                                               const Image* s2, const velnor_Rect* valid, const Image* mask) {
  if (!blend_args(dst, s1, s2, valid, mask, 2)) return VNR_ERROR_PARAM;
  blend_420<false>(dst, s1, s2, valid, mask, true);
  return VNR_OK;
}

ErrorCode NightPortraitRenderer_blend_Yuv422P(NightPortraitRenderer*, Image* dst, const Image* s1,
                                              const Image* s2, const velnor_Rect* valid, const Image* mask) {
  if (!blend_args(dst, s1, s2, valid, mask, 3)) return VNR_ERROR_PARAM;
  blend_422<true>(dst, s1, s2, valid, mask, true);
  return VNR_OK;
}

ErrorCode NightPortraitRenderer_blend_Yuv422SP(NightPortraitRenderer*, Image* dst, const Image* s1,
                                               const Image* s2, const velnor_Rect* valid, const Image* mask) {
  if (!blend_args(dst, s1, s2, valid, mask, 2)) return VNR_ERROR_PARAM;
  blend_422<false>(dst, s1, s2, valid, mask, true);
  return VNR_OK;
}

// Every packed order, by the byte positions of its order: the groups of a row in vector steps of eight,
// the rest (and the start of a row that begins inside the vector steps' reach) in the scalar form.
ErrorCode NightPortraitRenderer_blend_Yuv422I(NightPortraitRenderer*, Image* dst, const Image* s1,
                                              const Image* s2, const velnor_Rect* valid, const Image* mask) {
  if (!blend_args(dst, s1, s2, valid, mask, 1)) return VNR_ERROR_PARAM;
  int32_t pos[4];
  const ErrorCode st = packed_positions(dst->format, pos);
  if (st != VNR_OK) return st;
  const BlendArea a = blend_area(dst, s1, s2, mask);
  const Axis ax = pair_axis(valid->left, valid->right, a.width);
  const Axis ay = row_axis(valid->top, valid->bottom, a.height);
  const int32_t groups = (ax.limit - ax.first) >> 1;
  if (groups <= 0) return VNR_OK;
  const int32_t g0 = ax.first >> 1;
  for (int32_t y = ay.first; y < ay.limit; ++y) {
    uint8_t* d = row_of(dst->dat0, dst->pitch0, y) + 4 * g0;
    const uint8_t* a1 = row_of(s1->dat0, s1->pitch0, y) + 4 * g0;
    const uint8_t* a2 = row_of(s2->dat0, s2->pitch0, y) + 4 * g0;
    const uint8_t* mr = row_of(mask->dat0, mask->pitch0, y) + 2 * g0;
    const int32_t done = detail::np_blend_packed_row_neon(d, a1, a2, mr, groups, pos);
    detail::np_blend_packed_row_scalar(d + 4 * done, a1 + 4 * done, a2 + 4 * done, mr + 2 * done,
                                       groups - done, pos);
  }
  return VNR_OK;
}

}  // namespace vnr::VNR_INSTANCE
