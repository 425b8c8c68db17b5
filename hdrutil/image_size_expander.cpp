// Image size expander and its per-format expanders.
#include "hdrutil/image_size_expander.h"

#include "image/image_yuv422_interleaved.h"

namespace vnr::VNR_INSTANCE {

#if VNR_HAS_HDR_PIXEL_OPS

// Scales an image into a clipped, optionally rotated rectangle of another image of the same
// format. An ImageSizeExpander is constructed, given a format by init, which picks a per-format
// function, and then used through expand or expand2. Both go through expand_common, which checks
// the images, clips the rectangle and calls the chosen function. That is an instance of
// expand_rows, which walks the rectangle in frame coordinates, before rotation, while Expansion
// turns each position into a destination byte. Scales, offsets and source positions carry 15
// fractional bits; this function divides a destination position by the scale to find the source
// position.
ErrorCode ImageSizeExpander_calcSrcXBeg(int32_t* out, int64_t position, int32_t scale) {
  // Position 10 * 32768 at scale 65536 (double size) gives 163840, which is source position 5.0. A
  // zero scale gives 0.
  const int64_t q = scale != 0 ? (position * 32768) / scale : 0;
  // The result is kept in 32 bits, so the source position must stay below 65536; a negative one
  // becomes 0.
  const int32_t v = int32_t(uint32_t(uint64_t(q)));
  *out = v > 0 ? v : 0;
  return VNR_OK;
}

ErrorCode ImageSizeExpander_calcSrcYBeg(int32_t* out, int64_t position, int32_t scale) {
  return ImageSizeExpander_calcSrcXBeg(out, position, scale);
}

namespace {

enum class Layout { Uint8, Semi420, Planar420, Semi422, Interleaved422 };

// The horizontal walk: source column and the Q15 distance to the next one.
struct Stepper {
  // Stays within 1 to 32768 between steps: a position exactly on a column has the full 32768, not
  // 0.
  int64_t acc;
  int64_t col;
  int64_t step;
  // Returns the columns advanced.
  int64_t advance() {
    // At double size step is 16384: acc goes 32768, 16384, then 0, which moves one column on and
    // restores 32768. At half size step is 65536: acc falls to -32768, k is 1 and the walk moves
    // two columns.
    acc -= step;
    if (acc > 0) return 0;
    const int64_t k = (-acc) >> 15;
    acc += 32768 * (k + 1);
    col += k + 1;
    return k + 1;
  }
};

inline int64_t clamp_to(int64_t v, int64_t hi) {
  return v < 0 ? 0 : v > hi ? hi : v;
}

// (wA A + wB B + wC C + wD D + 2^21) >> 22 with the weights of 22 fractional bits.
inline uint8_t bilinear(uint32_t a, uint32_t b, uint32_t c, uint32_t d, int64_t acc, int64_t fy) {
  // acc is the distance to the next column, so it weighs the left samples a and c, while fy weighs
  // the second row, c and d. Two Q15 factors make 30 fractional bits and the shift leaves 22. With
  // acc and fy both 16384 each weight is 1048576, and samples 10, 20, 30, 40 give 25.
  const int64_t wa = (acc * (32768 - fy)) >> 8;
  const int64_t wb = ((32768 - fy) * (32768 - acc)) >> 8;
  const int64_t wc = (fy * acc) >> 8;
  // Taking the last weight as the remainder keeps the sum at exactly 2^22 despite the truncating
  // shifts, so flat areas keep their value and the result cannot exceed 255.
  const int64_t wd = 4194304 - wa - wb - wc;
  return uint8_t((wa * a + wb * b + wc * c + wd * d + 2097152) >> 22);
}

// State of one expand_rows call; both images are borrowed. Its methods read the source by column
// and row and write the destination through place.
struct Expansion {
  Image* dst;
  const Image* src;
  Layout layout;
  int32_t rotation;
  int32_t W, H;       // physical size, rounded as the layout's planes hold it
  int64_t maxCol;     // last readable source column
  int64_t maxChroma;  // last readable source chroma column
  int64_t srcRows;
  int32_t yi[4];  // Y0, Y1, U, V byte positions of an interleaved group

  uint32_t luma(int64_t x, int64_t y) const {
    const uint8_t* row = src->dat0 + y * src->pitch0;
    if (layout == Layout::Interleaved422) return row[(x >> 1) * 4 + ((x & 1) ? yi[1] : yi[0])];
    return row[x];
  }
  // Chroma byte b (0, 1) of chroma column cc for source luma row y.
  uint32_t chroma(int b, int64_t cc, int64_t y) const {
    switch (layout) {
      case Layout::Semi420:
        return src->dat1[(y >> 1) * src->pitch1 + 2 * cc + b];
      case Layout::Planar420: {
        const int64_t row = y >> 1;
        if (b == 0) return src->dat1[row * src->pitch1 + cc];
        return src->dat2[row * src->pitch2 + cc];
      }
      case Layout::Semi422:
        return src->dat1[y * src->pitch1 + 2 * cc + b];
      default:
        return src->dat0[y * src->pitch0 + 4 * cc + yi[2 + b]];
    }
  }
  // Physical position of frame position (x, y); false outside the destination's planes.
  bool place(int64_t x, int64_t y, int64_t* px, int64_t* py) const {
    // In a quarter turn the frame is H wide and W high. With W = 640 and H = 480, frame (10, 20)
    // lands on (20, 469) for rotation 1 and on (619, 10) for rotation 3.
    switch (rotation) {
      case 1:
        *px = y, *py = H - 1 - x;
        break;
      case 2:
        *px = W - 1 - x, *py = H - 1 - y;
        break;
      case 3:
        *px = W - 1 - y, *py = x;
        break;
      default:
        *px = x, *py = y;
    }
    return *px >= 0 && *px < W && *py >= 0 && *py < H;
  }
  uint8_t* luma_at(int64_t X, int64_t Y) const {
    uint8_t* row = dst->dat0 + Y * dst->pitch0;
    if (layout == Layout::Interleaved422) return row + (X >> 1) * 4 + ((X & 1) ? yi[1] : yi[0]);
    return row + X;
  }
  // Pixels that place rejects are dropped, which lets expand_rows round its counts up without
  // testing each edge.
  void put_luma(int64_t x, int64_t y, uint8_t v) const {
    int64_t X = 0, Y = 0;
    if (place(x, y, &X, &Y)) *luma_at(X, Y) = v;
  }
  uint8_t get_luma(int64_t x, int64_t y) const {
    int64_t X = 0, Y = 0;
    return place(x, y, &X, &Y) ? *luma_at(X, Y) : 0;
  }
  // The chroma of the physical pixel that frame position (x, y) lands on.
  void put_chroma(int64_t x, int64_t y, uint8_t u, uint8_t v) const {
    int64_t X = 0, Y = 0;
    if (!place(x, y, &X, &Y)) return;
    switch (layout) {
      case Layout::Semi420: {
        // The mask moves X to the first byte of its pair. u and v are simply bytes 0 and 1 of the
        // source pair, so either chroma order passes through unchanged.
        uint8_t* p = dst->dat1 + (Y >> 1) * dst->pitch1 + (X & ~int64_t(1));
        p[0] = u, p[1] = v;
        break;
      }
      case Layout::Planar420:
        dst->dat1[(Y >> 1) * dst->pitch1 + (X >> 1)] = u;
        dst->dat2[(Y >> 1) * dst->pitch2 + (X >> 1)] = v;
        break;
      case Layout::Semi422: {
        uint8_t* p = dst->dat1 + Y * dst->pitch1 + (X & ~int64_t(1));
        p[0] = u, p[1] = v;
        break;
      }
      case Layout::Interleaved422: {
        uint8_t* p = dst->dat0 + Y * dst->pitch0 + (X >> 1) * 4;
        p[yi[2]] = u, p[yi[3]] = v;
        break;
      }
      default:
        break;
    }
  }
};

constexpr bool is420(Layout l) {
  return l == Layout::Semi420 || l == Layout::Planar420;
}

template <Layout L, bool Bilinear>
ErrorCode expand_rows(Image* dst, const Image* src, const Rect* rect, int32_t scaleX, int32_t scaleY,
                      int32_t wl, int32_t rotation, int64_t offX, int64_t offY) {
  const int32_t left = rect->left, top = rect->top, right = rect->right, bottom = rect->bottom;
  if (top >= bottom || right <= left || scaleX <= 0 || scaleY <= 0) return VNR_OK;
  Expansion e{};
  e.dst = dst;
  e.src = src;
  e.layout = L;
  e.rotation = rotation;
  // Whole pairs and the padding row reach the even-rounded size where the image model's planes have it;
  // elsewhere writes stop at the real size.
  const bool pad = kImageProfile.planes_padded;
  const bool even_w = pad && L != Layout::Uint8, even_h = pad && is420(L);
  e.W = dst->width + (even_w ? (dst->width & 1) : 0);
  e.H = dst->height + (even_h ? (dst->height & 1) : 0);
  if constexpr (L == Layout::Interleaved422) {
    // One set of byte positions serves both images, so src and dst must have the same format;
    // expand_common enforces that.
    if (ImageYuv422Interleaved_getYuvIndex(&e.yi[0], &e.yi[1], &e.yi[2], &e.yi[3], src->format) != VNR_OK)
      return VNR_ERROR_UNSUPPORTED;
  }
  // Source columns are read only inside the source, also where the owner's width limit is larger.
  const int64_t limit = wl >= 1 && wl < src->width ? wl : src->width;
  e.maxCol = limit - 1;
  e.maxChroma = (limit - 1) / 2;
  e.srcRows = src->height;
  // Source distance per destination column, the inverse of the scale: 65536 gives 16384, half a
  // column.
  const int64_t step = (int64_t(1) << 30) / scaleX;
  int32_t x0 = 0;
  ImageSizeExpander_calcSrcXBeg(&x0, int64_t(left) * 32768 - offX, scaleX);
  // A start at column 2.25 is x0 = 73728, giving c0 = 2 and acc0 = 24576, three quarters of a
  // column to go.
  const int64_t c0 = x0 >> 15, acc0 = 32768 - (x0 & 32767);
  int64_t n = int64_t(right) - left;
  // Chroma is written for pairs of columns, so an odd count grows by one, as from 5 to 6; put_luma
  // drops the extra column if it falls outside the destination.
  if (L != Layout::Uint8 && (is420(L) || rotation == 0 || rotation == 2)) n = (n + 1) & ~int64_t(1);
  // The semi-planar nearest members write their chroma in a second pass; every other member right after
  // each frame row's luma.
  constexpr bool chroma_pass = !Bilinear && (L == Layout::Semi420 || L == Layout::Semi422);

  // Writes the chroma for frame row y. A chroma column spans two luma columns in source and
  // destination alike, so the luma step serves for one move per pair.
  auto chroma_row = [&](int32_t y, int64_t acc_luma) {
    int32_t ys = 0;
    ImageSizeExpander_calcSrcYBeg(&ys, int64_t(y) * 32768 - offY, scaleY);
    const int64_t r = (ys >> 15) < e.srcRows - 1 ? (ys >> 15) : e.srcRows - 1;
    if constexpr (Bilinear) {
      // Row 0 has no row above, so both rows of the blend are row 0. For 4:2:0, chroma() halves
      // the row number: rows 4 and 5 read the same chroma row, while 5 and 6 read two.
      const int64_t fy = ys & 32767, ra = r > 0 ? r - 1 : 0, rb = r;
      int64_t pa = clamp_to(L == Layout::Interleaved422 ? c0 / 2 : c0 / 2, e.maxChroma);
      int64_t pb = clamp_to(L == Layout::Interleaved422 ? c0 / 2 + 1 : (c0 + 1) / 2, e.maxChroma);
      Stepper st{acc_luma, 0, step};
      for (int64_t p = 0; p < n / 2; ++p) {
        uint8_t v[2];
        for (int b = 0; b < 2; ++b)
          v[b] = bilinear(e.chroma(b, pa, ra), e.chroma(b, pb, ra), e.chroma(b, pa, rb), e.chroma(b, pb, rb),
                          st.acc, fy);
        e.put_chroma(left + 2 * p, y, v[0], v[1]);
        const int64_t moved = st.advance();
        pa = clamp_to(pa + moved, e.maxChroma);
        pb = clamp_to(pb + moved, e.maxChroma);
      }
    } else {
      Stepper st{acc0, c0 / 2, step};
      for (int64_t p = 0; p < n / 2; ++p) {
        const int64_t cc = clamp_to(st.col, e.maxChroma);
        e.put_chroma(left + 2 * p, y, uint8_t(e.chroma(0, cc, r)), uint8_t(e.chroma(1, cc, r)));
        st.advance();
      }
    }
  };

  for (int32_t y = top; y < bottom; ++y) {
    int32_t ys = 0;
    // Each row's source position is computed afresh from y, so rounding does not build up down the
    // image. Row 3 at double height gives 49152: source row 1 and a fraction of one half.
    ImageSizeExpander_calcSrcYBeg(&ys, int64_t(y) * 32768 - offY, scaleY);
    const int64_t r = (ys >> 15) < e.srcRows - 1 ? (ys >> 15) : e.srcRows - 1;
    Stepper st{acc0, c0, step};
    for (int64_t i = 0; i < n; ++i) {
      uint8_t v;
      if constexpr (Bilinear) {
        const int64_t fy = ys & 32767, ra = r > 0 ? r - 1 : 0, rb = r;
        // Clamping both columns makes the last source column blend with itself instead of reading
        // past the row.
        const int64_t c = clamp_to(st.col, e.maxCol), c1 = clamp_to(st.col + 1, e.maxCol);
        v = bilinear(e.luma(c, ra), e.luma(c1, ra), e.luma(c, rb), e.luma(c1, rb), st.acc, fy);
      } else {
        v = uint8_t(e.luma(clamp_to(st.col, e.maxCol), r));
      }
      e.put_luma(left + i, y, v);
      st.advance();
    }
    if constexpr (L != Layout::Uint8 && !chroma_pass) chroma_row(y, st.acc);
  }
  if constexpr (chroma_pass) {
    // One 4:2:0 chroma row serves two luma rows, hence the step of 2; 4:2:2 has one for each.
    for (int32_t y = top; y < bottom; y += L == Layout::Semi420 ? 2 : 1) chroma_row(y, acc0);
  }
  // An odd bottom of a 4:2:0 frame: its padding row repeats the last row.
  if constexpr (is420(L)) {
    // With bottom = 5, row 4 is copied to row 5, after the main loop has written row 4. If the
    // destination has no such row, nothing is written.
    if ((bottom & 1) != 0) {
      for (int64_t i = 0; i < n; ++i) e.put_luma(left + i, bottom, e.get_luma(left + i, bottom - 1));
    }
  }
  return VNR_OK;
}

}  // namespace

// The shared signature lets init store any of these functions in expander. srcWidth is passed on
// as the limit on readable source columns.
#define VNR_EXPANDER(name, layout, bil)                                                              \
  ErrorCode name(Image* dst, const Image* src, const Rect* rect, int32_t scaleX, int32_t scaleY,     \
                 int32_t srcWidth, int32_t, int32_t, int32_t, int32_t rotation, int32_t, int32_t,    \
                 int64_t offX, int64_t offY, int32_t) {                                              \
    return expand_rows<layout, bil>(dst, src, rect, scaleX, scaleY, srcWidth, rotation, offX, offY); \
  }
VNR_EXPANDER(ImageSizeExpander_expandUint8, Layout::Uint8, false)
VNR_EXPANDER(ImageSizeExpander_expandUint8_Bilinear, Layout::Uint8, true)
VNR_EXPANDER(ImageSizeExpander_expandYuv420Semiplanar, Layout::Semi420, false)
VNR_EXPANDER(ImageSizeExpander_expandYuv420Semiplanar_Bilinear, Layout::Semi420, true)
VNR_EXPANDER(ImageSizeExpander_expandYuv420Planar, Layout::Planar420, false)
VNR_EXPANDER(ImageSizeExpander_expandYuv420Planar_Bilinear, Layout::Planar420, true)
VNR_EXPANDER(ImageSizeExpander_expandYuv422Semiplanar, Layout::Semi422, false)
VNR_EXPANDER(ImageSizeExpander_expandYuv422Semiplanar_Bilinear, Layout::Semi422, true)
VNR_EXPANDER(ImageSizeExpander_expandYuv422Interleaved, Layout::Interleaved422, false)
VNR_EXPANDER(ImageSizeExpander_expandYuv422Interleaved_Bilinear, Layout::Interleaved422, true)
#undef VNR_EXPANDER

ErrorCode construct_ImageSizeExpander(ImageSizeExpander* e, Environment* env) {
  if (e == nullptr) return VNR_ERROR_PARAM;
  e->format = IMAGE_FORMAT_NONE;
  e->rectMode = 0;
  // An expand before init returns VNR_ERROR_STATE because of this null. Neither this function nor
  // init sets srcWidth and srcHeight, which expand_common reads, so they must be filled in before
  // an expand.
  e->expander = nullptr;
  e->rotation = 0;
  e->word6 = 0;
  e->word7 = 0;
  e->env = env;
  e->widthOverride = 0;
  e->heightOverride = 0;
  return VNR_OK;
}

ErrorCode destruct_ImageSizeExpander(ImageSizeExpander*) {
  return VNR_OK;
}

ErrorCode ImageSizeExpander_init(ImageSizeExpander* e, int32_t format, int32_t bilinear, int32_t rectMode) {
  if (e == nullptr) return VNR_ERROR_PARAM;
  e->format = format;
  e->rectMode = rectMode;
  // Cleared before the format is checked, so a failed init leaves an object that expand refuses,
  // even if an earlier init had succeeded.
  e->expander = nullptr;
  const bool b = bilinear == 1;
  switch (format) {
    case IMAGE_FORMAT_YUV422_YUYV:
    case IMAGE_FORMAT_YUV422_YVYU:
    case IMAGE_FORMAT_YUV422_VYUY:
    case IMAGE_FORMAT_YUV422_UYVY:
      // The orders with both lumas side by side (17, 18, 21, 22) have no byte positions: refused.
      e->expander =
          b ? ImageSizeExpander_expandYuv422Interleaved_Bilinear : ImageSizeExpander_expandYuv422Interleaved;
      break;
    case IMAGE_FORMAT_YUV422_SEMIPLANAR:
    case IMAGE_FORMAT_YVU422_SEMIPLANAR:
      e->expander =
          b ? ImageSizeExpander_expandYuv422Semiplanar_Bilinear : ImageSizeExpander_expandYuv422Semiplanar;
      break;
    case IMAGE_FORMAT_YUV420_PLANAR:
      e->expander = b ? ImageSizeExpander_expandYuv420Planar_Bilinear : ImageSizeExpander_expandYuv420Planar;
      break;
    case IMAGE_FORMAT_YUV420_SEMIPLANAR:
    case IMAGE_FORMAT_YVU420_SEMIPLANAR:
      e->expander =
          b ? ImageSizeExpander_expandYuv420Semiplanar_Bilinear : ImageSizeExpander_expandYuv420Semiplanar;
      break;
    case IMAGE_FORMAT_UINT8:
      e->expander = b ? ImageSizeExpander_expandUint8_Bilinear : ImageSizeExpander_expandUint8;
      break;
    default:
      return VNR_ERROR_UNSUPPORTED;
  }
  return VNR_OK;
}

// Widens a thin rectangle to the size the mode demands: two columns for modes 1 and 3, two rows
// for modes 2 and 4, one by one otherwise. The rectangle is in frame coordinates, so a quarter
// turn swaps the demands: rotation 1 in mode 1 needs two rows.
ErrorCode ImageSizeExpander_adjustDrawRect(Rect* rect, const Image* dst, int32_t rotation, int32_t mode) {
  if (rect == nullptr || dst == nullptr) return VNR_ERROR_PARAM;
  // Minimum width and height for rotations 1, 2, 3: mw and mh of modes 1 / 3, then of modes 2 / 4.
  static constexpr int32_t kMinimum[12] = {1, 2, 1, 2, 1, 2, 2, 1, 2, 1, 2, 1};
  int32_t mw = 1, mh = 1;
  const bool columns = mode == 1 || mode == 3, rows = mode == 2 || mode == 4;
  if (rotation >= 1 && rotation <= 3) {
    if (columns) mw = kMinimum[rotation - 1], mh = kMinimum[3 + rotation - 1];
    if (rows) mw = kMinimum[6 + rotation - 1], mh = kMinimum[9 + rotation - 1];
  } else {
    if (columns) mw = 2;
    if (rows) mh = 2;
  }
  const bool odd = (rotation & 1) != 0;
  const int32_t lw = odd ? dst->height : dst->width, lh = odd ? dst->width : dst->height;
  // Left and top stay put, and the frame limits the growth: with left = 639 and lw = 640, a
  // minimum of 2 still leaves one column.
  if (int64_t(rect->right) - rect->left < mw)
    rect->right = int32_t(rect->left + mw < lw ? rect->left + mw : lw);
  if (int64_t(rect->bottom) - rect->top < mh)
    rect->bottom = int32_t(rect->top + mh < lh ? rect->top + mh : lh);
  return VNR_OK;
}

namespace {

ErrorCode expand_common(ImageSizeExpander* e, Image* dst, const Image* src, const Rect* rect, int32_t scaleX,
                        int32_t scaleY, int64_t offX, int64_t offY, int32_t flag) {
  if (e == nullptr || e->rotation < 0 || e->rotation > 3) return VNR_ERROR_PARAM;
  if (e->expander == nullptr) return VNR_ERROR_STATE;
  if (scaleX <= 0 || scaleY <= 0) return VNR_ERROR_PARAM;
  // The images must be of the expander's layout, with their planes.
  if (dst == nullptr || src == nullptr || rect == nullptr || dst->format != e->format ||
      src->format != e->format || dst->dat0 == nullptr || src->dat0 == nullptr || src->width < 1 ||
      src->height < 1)
    return VNR_ERROR_PARAM;
  const bool two = e->format != IMAGE_FORMAT_UINT8 && !(e->format >= 15 && e->format <= 22);
  if (two && (dst->dat1 == nullptr || src->dat1 == nullptr)) return VNR_ERROR_PARAM;
  if (e->format == IMAGE_FORMAT_YUV420_PLANAR && (dst->dat2 == nullptr || src->dat2 == nullptr))
    return VNR_ERROR_PARAM;
  const bool odd = (e->rotation & 1) != 0;
  const int32_t wd = odd ? dst->height : dst->width, hd = odd ? dst->width : dst->height;
  // Adding 32767 rounds the scaled end up: width 101 at scale 49152 (1.5) covers 151.5 columns, so
  // x1 is 152 when offX is 0.
  const int64_t x1 = (int64_t(scaleX) * e->srcWidth + 32767 + offX) >> 15;
  const int64_t y1 = (int64_t(scaleY) * e->srcHeight + 32767 + offY) >> 15;
  auto max3 = [](int64_t a, int64_t b, int64_t c) { return a > b ? (a > c ? a : c) : (b > c ? b : c); };
  auto min3 = [](int64_t a, int64_t b, int64_t c) { return a < b ? (a < c ? a : c) : (b < c ? b : c); };
  Rect r;
  // The scaled image begins at the offset, so an offX of 10 * 32768 keeps the rectangle from
  // starting left of column 10.
  r.left = int32_t(max3(rect->left, 0, offX >> 15));
  r.top = int32_t(max3(rect->top, 0, offY >> 15));
  r.right = int32_t(min3(rect->right, int32_t(uint32_t(uint64_t(x1))), wd));
  r.bottom = int32_t(min3(rect->bottom, int32_t(uint32_t(uint64_t(y1))), hd));
  // A rectangle that clipping has emptied would only be widened onto samples beyond the source.
  if (r.right <= r.left || r.bottom <= r.top) return VNR_OK;
  // Must follow the clipping, which can leave a single column or row. The widening may pass the
  // scaled end of the source, where expand_rows repeats the last source column or row.
  ImageSizeExpander_adjustDrawRect(&r, dst, e->rotation, e->rectMode);
  const int32_t sw = e->widthOverride > 0 ? e->widthOverride : e->srcWidth;
  const int32_t sh = e->heightOverride > 0 ? e->heightOverride : e->srcHeight;
  return e->expander(dst, src, &r, scaleX, scaleY, e->srcWidth, e->srcHeight, sw, sh, e->rotation, e->word6,
                     e->word7, offX, offY, flag);
}

}  // namespace

ErrorCode ImageSizeExpander_expand(ImageSizeExpander* e, Image* dst, const Image* src, const Rect* rect,
                                   int32_t scale, int64_t offX, int64_t offY, int32_t flag) {
  return expand_common(e, dst, src, rect, scale, scale, offX, offY, flag);
}

ErrorCode ImageSizeExpander_expand2(ImageSizeExpander* e, Image* dst, const Image* src, const Rect* rect,
                                    int32_t scaleA, int32_t scaleB, int64_t offX, int64_t offY,
                                    int32_t flag) {
  // scaleA belongs to the destination's physical horizontal axis and scaleB to its vertical one.
  // In a quarter turn the frame's x axis runs along the destination's columns, so the two change
  // places, while offX and offY stay in frame terms. A null e is left for expand_common to refuse.
  const bool odd = e != nullptr && (e->rotation & 1) != 0;
  return expand_common(e, dst, src, rect, odd ? scaleB : scaleA, odd ? scaleA : scaleB, offX, offY, flag);
}

#endif

}  // namespace vnr::VNR_INSTANCE
