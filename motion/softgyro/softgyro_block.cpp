// Block kernels of the software gyro: BM7x7, ICIA7x7 and the hybrid block.
#include "motion/softgyro/softgyro_block.h"

#if VNR_HAS_MILSM

#include "runtime/memory.h"

namespace vnr::VNR_INSTANCE {

namespace {

// The value is 49 * 256 * 65536, so it still fits a signed 32-bit cost, and evalCandidate can
// accept a candidate only by going below it.
constexpr int32_t kBmStartCost = 0x31000000;  // 49 grey levels of 256 in Q16: any real match beats it

// The row offset is formed in 64 bits, so a large y times the pitch does not overflow.
inline const uint8_t* row_of(const Image* im, int32_t y) {
  return im->dat0 + int64_t(y) * image_pitch(im, 0);
}

// Q16 mean of a 49-pixel sum: the integer form of s * 65536 / 49.
inline int32_t mean_q16(int32_t s) {
  // 65536 / 49 is about 1337.469; 15381 / 32768 supplies the fraction. For 49 pixels of value 100,
  // s = 4900 gives 6551300 + 2300 = 6553600, exactly 100 in Q16. The largest sum, 49 * 255 =
  // 12495, keeps both products inside 32 bits.
  return 1337 * s + ((15381 * s) >> 15);
}

// Writes the bytes lowest first with shifts, so the packed form does not depend on the byte order
// of the machine or on the alignment of p.
inline void put32(uint8_t* p, int32_t v) {
  const uint32_t u = uint32_t(v);
  p[0] = uint8_t(u);
  p[1] = uint8_t(u >> 8);
  p[2] = uint8_t(u >> 16);
  p[3] = uint8_t(u >> 24);
}
inline int32_t get32(const uint8_t* p) {
  return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}
// Keeps the low 16 bits only; a value outside the signed 16-bit range does not come back from
// get16 unchanged.
inline void put16(uint8_t* p, int32_t v) {
  p[0] = uint8_t(uint32_t(v));
  p[1] = uint8_t(uint32_t(v) >> 8);
}
inline int32_t get16(const uint8_t* p) {
  // The step through int16_t restores the sign: bytes FF FF read back as -1, not 65535.
  return int32_t(int16_t(uint16_t(p[0] | p[1] << 8)));
}

bool image_usable(const Image* im) {
  return im != nullptr && im->dat0 != nullptr && im->width > 0 && im->height > 0;
}

// BM7x7 search shared by both alignments; keep_second selects the form with reliability.
ErrorCode bm_search(SoftGyroBlockBM7x7* b, const Image* image, int32_t* x, int32_t* y, const int32_t* ranges,
                    int32_t* strength, bool keep_second) {
  if (b == nullptr || image == nullptr || x == nullptr || y == nullptr || ranges == nullptr) {
    return VNR_ERROR_PARAM;
  }
  // The shift drops the Q15 fraction, so the search runs on whole pixels around the floor of the
  // prediction.
  const int32_t x0 = *x >> 15, y0 = *y >> 15, R = ranges[0];
  const int64_t w = image->width, h = image->height;
  // The whole search square plus the 3-pixel block border must lie in the frame. With w = 20 and R
  // = 2, x0 may be 5 to 14. Otherwise the call returns VNR_OK and leaves x, y and strength as they
  // came in; the lost marker is not used here.
  if (int64_t(y0) - R < 3 || int64_t(y0) + 3 + R >= h || int64_t(x0) - R < 3 || int64_t(x0) + 3 + R >= w ||
      image->dat0 == nullptr) {
    return VNR_OK;
  }
  int32_t bx = x0, by = y0, bc = kBmStartCost;
  int32_t sx = x0, sy = y0, sc = kBmStartCost;
  // The walk starts at the centre and goes outwards, and a candidate must be strictly cheaper to
  // win, so equal costs go to the one visited first, on the nearer ring.
  detail::spiral_walk(x0, y0, R, [&](int32_t cx, int32_t cy) {
    if (!keep_second) {
      SoftGyroBlockBM7x7_evalCandidate(b, image, cx, cy, &bx, &by, &bc);
      return;
    }
    // The candidate competes for the runner-up slot first. If it also beats the best, the two
    // slots are swapped, so the former best becomes the runner-up. Testing against the best alone
    // would miss candidates that come second.
    SoftGyroBlockBM7x7_evalCandidate(b, image, cx, cy, &sx, &sy, &sc);
    if (sc < bc) {
      const int32_t tx = bx, ty = by, tc = bc;
      bx = sx, by = sy, bc = sc;
      sx = tx, sy = ty, sc = tc;
    }
  });
  *x = int32_t(uint32_t(bx) << 15);
  *y = int32_t(uint32_t(by) << 15);
  if (keep_second && strength != nullptr) {
    // Cost gap between runner-up and best, rounded up to whole grey levels and held to 0..255: a
    // gap of 65537 gives 2. A small gap means another position matched nearly as well. With R = 0
    // there is no second candidate, so the start cost stands in for it and a perfect match rates
    // 255.
    const int64_t margin = (int64_t(sc) - bc + 65535) >> 16;
    *strength = int32_t(margin < 0 ? 0 : margin > 255 ? 255 : margin);
  }
  return VNR_OK;
}

inline int32_t pixel(const uint8_t* base, int32_t pitch, int32_t c, int32_t r) {
  return base[int64_t(r) * pitch + c];
}

// One corner's pair of cross sums: corner offset (ox, oy) of the bilinear cell.
void icia_corner_sums(const SoftGyroBlockICIA7x7* b, const Image* im, int32_t xi, int32_t yi, int32_t ox,
                      int32_t oy, int32_t* sx, int32_t* sy) {
  // With gradients within ±255 and pixels up to 255, a sum stays below 49 * 65025, about 3.2
  // million, so 32 bits are enough.
  int32_t ax = 0, ay = 0;
  const int32_t pitch = image_pitch(im, 0);
  for (int32_t i = 0; i < 49; ++i) {
    const int32_t ri = i / 7, ci = i % 7;
    const int32_t v = pixel(im->dat0, pitch, xi + ci + ox, yi + ri + oy);
    ax += b->grad[2 * i] * v;
    ay += b->grad[2 * i + 1] * v;
  }
  *sx = ax;
  *sy = ay;
}

}  // namespace

namespace detail {

void icia_cross_sums(const SoftGyroBlockICIA7x7* b, const Image* im, int32_t xi, int32_t yi, int32_t* sums) {
  // Bit 0 of k is the x offset and bit 1 the y offset. Together the four 7x7 windows read the 8x8
  // pixels from (xi, yi), which the caller must keep inside the image.
  for (int32_t k = 0; k < 4; ++k)
    icia_corner_sums(b, im, xi, yi, k & 1, k >> 1, &sums[2 * k], &sums[2 * k + 1]);
}

void icia_move_cross_sums(const SoftGyroBlockICIA7x7* b, const Image* im, int32_t xi, int32_t yi, int32_t mx,
                          int32_t my, int32_t* sums) {
  // The copy is needed because results go back into the same array: for mx = -1, corner 1 takes
  // the old corner 0, which has already been overwritten by then.
  int32_t old[8];
  for (int32_t i = 0; i < 8; ++i) old[i] = sums[i];
  for (int32_t k = 0; k < 4; ++k) {
    const int32_t ox = k & 1, oy = k >> 1;
    // The new corner (ox, oy) reads the pixels that the old window's corner (ox + mx, oy + my) read.
    const int32_t px = ox + mx, py = oy + my;
    // For mx = 1, my = 0, corners 0 and 2 take the old corners 1 and 3, and only 1 and 3 are
    // summed again. A diagonal step can reuse a single corner.
    if (px >= 0 && px <= 1 && py >= 0 && py <= 1) {
      const int32_t j = py * 2 + px;
      sums[2 * k] = old[2 * j];
      sums[2 * k + 1] = old[2 * j + 1];
    } else {
      icia_corner_sums(b, im, xi, yi, ox, oy, &sums[2 * k], &sums[2 * k + 1]);
    }
  }
}

}  // namespace detail

ErrorCode SoftGyroBlock_getFuncTbl(SoftGyroBlockFuncTbl* t, uint32_t kind) {
  if (t == nullptr) return VNR_ERROR_PARAM;
  *t = SoftGyroBlockFuncTbl{};
  switch (kind) {
    case 0:
      *t = {SoftGyroBlockICIA7x7_init, SoftGyroBlockICIA7x7_alignment, SoftGyroBlockICIA7x7_getPackedSize,
            SoftGyroBlockICIA7x7_pack, SoftGyroBlockICIA7x7_unpack};
      return VNR_OK;
    case 1:
    // Both kinds share the record and its packed form; they differ only in the alignment, which
    // for kind 3 also writes the strength.
    case 3:
      *t = {SoftGyroBlockBM7x7_init,
            kind == 1 ? SoftGyroBlockBM7x7_alignment : SoftGyroBlockBM7x7_alignmentWithRel,
            SoftGyroBlockBM7x7_getPackedSize, SoftGyroBlockBM7x7_pack, SoftGyroBlockBM7x7_unpack};
      return VNR_OK;
    case 2:
    // The two hybrids differ only in init, which stores the chosen kernel's table in the block;
    // the later calls go through that stored table.
    case 4:
      *t = {kind == 2 ? SoftGyroBlockHybrid_init : SoftGyroBlockHybrid_init2, SoftGyroBlockHybrid_alignment,
            SoftGyroBlockHybrid_getPackedSize, SoftGyroBlockHybrid_pack, SoftGyroBlockHybrid_unpack};
      return VNR_OK;
    default:
      return VNR_ERROR_PARAM;
  }
}

// ---- BM7x7

ErrorCode SoftGyroBlockBM7x7_init(void* block, const Image* image, int32_t x, int32_t y, int32_t) {
  auto* b = static_cast<SoftGyroBlockBM7x7*>(block);
  if (b == nullptr || !image_usable(image)) return VNR_ERROR_PARAM;
  // The centre needs 3 pixels on every side, so x runs from 3 to width - 4. A point too near the
  // border gives VNR_ERROR_GENERIC, distinct from the VNR_ERROR_PARAM of an unusable argument.
  if (x < 3 || y < 3 || int64_t(x) > int64_t(image->width) - 4 || int64_t(y) > int64_t(image->height) - 4) {
    return VNR_ERROR_GENERIC;
  }
  int32_t s = 0;
  for (int32_t r = 0; r < 7; ++r) {
    const uint8_t* row = row_of(image, y - 3 + r) + (x - 3);
    for (int32_t c = 0; c < 7; ++c) {
      b->tmpl[r * 7 + c] = row[c];
      s += row[c];
    }
  }
  b->mean = mean_q16(s);
  return VNR_OK;
}

ErrorCode SoftGyroBlockBM7x7_evalCandidate(const SoftGyroBlockBM7x7* b, const Image* image, int32_t cx,
                                           int32_t cy, int32_t* bestX, int32_t* bestY, int32_t* bestCost) {
  if (b == nullptr || image == nullptr || bestX == nullptr || bestY == nullptr || bestCost == nullptr) {
    return VNR_ERROR_PARAM;
  }
  // A candidate whose block would leave the frame is passed over: the best values stay and the
  // result is still VNR_OK.
  if (cx < 3 || cy < 3 || int64_t(cx) > int64_t(image->width) - 4 ||
      int64_t(cy) > int64_t(image->height) - 4 || image->dat0 == nullptr) {
    return VNR_OK;
  }
  // The candidate's mean has to be known before the first difference, hence a separate pass over
  // the pixels.
  int32_t s = 0;
  for (int32_t r = 0; r < 7; ++r) {
    const uint8_t* row = row_of(image, cy - 3 + r) + (cx - 3);
    for (int32_t c = 0; c < 7; ++c) s += row[c];
  }
  // Difference of the means, candidate minus template. Added to each pixel difference it cancels a
  // uniform brightness change: if the new block is 10 levels brighter, d is about 655360 and each
  // term is about 655360 - 10 * 65536 = 0.
  const int64_t d = int64_t(mean_q16(s)) - b->mean;
  int64_t cost = 0;
  for (int32_t r = 0; r < 7; ++r) {
    const uint8_t* row = row_of(image, cy - 3 + r) + (cx - 3);
    for (int32_t c = 0; c < 7; ++c) {
      const int64_t v = d + int64_t(int32_t(b->tmpl[r * 7 + c]) - int32_t(row[c])) * 65536;
      cost += v < 0 ? -v : v;
    }
    // The cost can only grow, so a block is dropped after the first row that reaches the best.
    // Equality also drops it, which keeps the earlier of two equal candidates. What passes is
    // below bestCost and therefore fits 32 bits.
    if (cost >= *bestCost) return VNR_OK;
  }
  *bestX = cx;
  *bestY = cy;
  *bestCost = int32_t(cost);
  return VNR_OK;
}

ErrorCode SoftGyroBlockBM7x7_alignment(void* block, const Image* image, int32_t* x, int32_t* y,
                                       const int32_t* ranges, int32_t* strength) {
  // The strength pointer is handed on but not written in this form.
  return bm_search(static_cast<SoftGyroBlockBM7x7*>(block), image, x, y, ranges, strength, false);
}

ErrorCode SoftGyroBlockBM7x7_alignmentWithRel(void* block, const Image* image, int32_t* x, int32_t* y,
                                              const int32_t* ranges, int32_t* strength) {
  return bm_search(static_cast<SoftGyroBlockBM7x7*>(block), image, x, y, ranges, strength, true);
}

int32_t SoftGyroBlockBM7x7_getPackedSize(const void*) {
  // 49 template bytes, 3 bytes of padding and four 32-bit words.
  return 68;
}

ErrorCode SoftGyroBlockBM7x7_pack(void* block, uint8_t* dst, int32_t x, int32_t y, int32_t strength) {
  auto* b = static_cast<SoftGyroBlockBM7x7*>(block);
  if (b == nullptr || dst == nullptr) return VNR_ERROR_PARAM;
  // The block is not const because position and strength are stored in the record before it is
  // written out; init does not set them.
  b->x = x;
  b->y = y;
  b->strength = strength;
  mem_copy(dst, b->tmpl, 49);
  // Zeroed padding puts the words at offset 52, a multiple of 4, and makes equal blocks give equal
  // bytes.
  dst[49] = dst[50] = dst[51] = 0;
  put32(dst + 52, b->x);
  put32(dst + 56, b->y);
  put32(dst + 60, b->strength);
  put32(dst + 64, b->mean);
  return VNR_OK;
}

ErrorCode SoftGyroBlockBM7x7_unpack(void* block, int32_t* x, int32_t* y, int32_t* strength,
                                    const uint8_t* src) {
  auto* b = static_cast<SoftGyroBlockBM7x7*>(block);
  if (b == nullptr || src == nullptr || x == nullptr || y == nullptr || strength == nullptr)
    return VNR_ERROR_PARAM;
  mem_copy(b->tmpl, src, 49);
  b->x = get32(src + 52);
  b->y = get32(src + 56);
  b->strength = get32(src + 60);
  b->mean = get32(src + 64);
  *x = b->x;
  *y = b->y;
  *strength = b->strength;
  return VNR_OK;
}

// ---- ICIA7x7

ErrorCode SoftGyroBlockICIA7x7_init(void* block, const Image* image, int32_t x, int32_t y, int32_t) {
  auto* b = static_cast<SoftGyroBlockICIA7x7*>(block);
  if (b == nullptr || !image_usable(image)) return VNR_ERROR_PARAM;
  // The kernel reads the 9x9 pixels around the centre.
  if (x < 4 || y < 4 || int64_t(x) > int64_t(image->width) - 5 || int64_t(y) > int64_t(image->height) - 5) {
    return VNR_ERROR_GENERIC;
  }
  const int32_t pitch = image_pitch(image, 0);
  const uint8_t* p = image->dat0;
  int32_t sxx = 0, syy = 0, px = 0, py = 0;
  for (int32_t r = y - 3, i = 0; r <= y + 3; ++r) {
    for (int32_t c = x - 3; c <= x + 3; ++c, ++i) {
      const int32_t v = pixel(p, pitch, c, r);
      // Left minus right, and below it upper minus lower: the negated slope over two pixels. The
      // sign makes the quotient in the alignment point towards the match.
      const int32_t gx = pixel(p, pitch, c - 1, r) - pixel(p, pitch, c + 1, r);
      const int32_t gy = pixel(p, pitch, c, r - 1) - pixel(p, pitch, c, r + 1);
      b->grad[2 * i] = gx;
      b->grad[2 * i + 1] = gy;
      sxx += gx * gx;
      syy += gy * gy;
      px += v * gx;
      py += v * gy;
    }
  }
  // Rejects blocks that cannot fix both coordinates: too little gradient energy on an axis, or one
  // axis below 1/32 of the other, as on a straight edge. With sxx = 6400, syy must be at least
  // 200. The limit also makes both halved sums at least 16, so they can serve as divisors. The
  // gradients have already been overwritten when this fails.
  if (sxx < 32 || syy < 32 || syy < (sxx >> 5) || sxx < (syy >> 5)) return VNR_ERROR_GENERIC;
  // The factor 32 matches the scale of the bilinear sums in the alignment, whose weights add up to
  // 32 on each axis and are shifted down once.
  b->sumIGx = px * 32;
  b->sumIGy = py * 32;
  // Halving sets the unit of the step. A window e pixels too far changes the scaled sum by about
  // -16 * e * sxx; divided by sxx / 2 this is -32 * e, the correction in 1/32 pixel.
  b->halfGxx = sxx >> 1;
  b->halfGyy = syy >> 1;
  return VNR_OK;
}

ErrorCode SoftGyroBlockICIA7x7_alignment(void* block, const Image* image, int32_t* x, int32_t* y,
                                         const int32_t* ranges, int32_t*) {
  auto* b = static_cast<SoftGyroBlockICIA7x7*>(block);
  if (b == nullptr || image == nullptr || x == nullptr || y == nullptr || ranges == nullptr)
    return VNR_ERROR_PARAM;
  // From here the position is the top-left pixel of the window plus a fraction in 1/32 pixel; the
  // lower 10 bits are dropped. For 10.5, Q15 value 344064, xi is 7 and fx is 16.
  int32_t xi = (*x >> 15) - 3, yi = (*y >> 15) - 3;
  int32_t fx = (*x >> 10) & 31, fy = (*y >> 10) & 31;
  const int64_t R = ranges[0];
  // The window may move at most R pixels from its start and must stay in the frame. The upper
  // limit is width - 8 because the bilinear corners read 8 pixels from xi.
  const int64_t xmin = xi - R < 0 ? 0 : xi - R, ymin = yi - R < 0 ? 0 : yi - R;
  const int64_t xmax = xi + R < int64_t(image->width) - 8 ? xi + R : int64_t(image->width) - 8;
  const int64_t ymax = yi + R < int64_t(image->height) - 8 ? yi + R : int64_t(image->height) - 8;
  // Losing a block is a normal outcome, so it is reported through the marker in both coordinates
  // and the return value stays VNR_OK.
  const auto lost = [&]() {
    *x = kSoftGyroLost;
    *y = kSoftGyroLost;
    return VNR_OK;
  };
  const auto outside = [&]() { return xi < xmin || xi > xmax || yi < ymin || yi > ymax; };
  if (outside() || image->dat0 == nullptr) return lost();
  int32_t s[8];
  detail::icia_cross_sums(b, image, xi, yi, s);
  // The marker can serve as "no earlier position", since a window inside the limits never has such
  // a coordinate.
  int32_t prevX = kSoftGyroLost, prevY = kSoftGyroLost, prev2X = kSoftGyroLost, prev2Y = kSoftGyroLost;
  // At most 20 rounds; a block that has not settled by then counts as lost.
  for (int32_t iter = 0; iter < 20; ++iter) {
    // Bilinear combination of the corner sums: 32 times the gradient-weighted sampled window.
    const int64_t ix = int64_t(fy) * ((int64_t(s[6]) * fx + int64_t(s[4]) * (32 - fx)) >> 5) +
                       int64_t(32 - fy) * ((int64_t(s[2]) * fx + int64_t(s[0]) * (32 - fx)) >> 5);
    const int64_t iy = int64_t(fy) * ((int64_t(s[7]) * fx + int64_t(s[5]) * (32 - fx)) >> 5) +
                       int64_t(32 - fy) * ((int64_t(s[3]) * fx + int64_t(s[1]) * (32 - fx)) >> 5);
    // The divisor 1 covers a zero sum, which init does not produce but an unpacked record may
    // hold.
    int64_t dx = (ix - b->sumIGx) / (b->halfGxx != 0 ? b->halfGxx : 1);
    int64_t dy = (iy - b->sumIGy) / (b->halfGyy != 0 ? b->halfGyy : 1);
    // A step is at most one pixel per axis. A fraction of 0..31 then becomes -32..63, which a
    // single fold by 32 below brings back into range, and the window moves by no more than the one
    // pixel that icia_move_cross_sums accepts.
    dx = dx < -32 ? -32 : dx > 32 ? 32 : dx;
    dy = dy < -32 ? -32 : dy > 32 ? 32 : dy;
    fx += int32_t(dx);
    fy += int32_t(dy);
    const int32_t X = fx + 32 * xi, Y = fy + 32 * yi;
    // A repeated position means that the step was zero on both axes, so fx and fy are still in
    // 0..31 and can be joined with the whole pixels. The first round cannot end here.
    if (X == prevX && Y == prevY) {
      *x = int32_t(uint32_t(fx) << 10) + int32_t(uint32_t(xi + 3) << 15);
      *y = int32_t(uint32_t(fy) << 10) + int32_t(uint32_t(yi + 3) << 15);
      return VNR_OK;
    }
    // Returning to the position before the last one means that the steps swing between two points
    // and would go on doing so; the block is given up.
    if (X == prev2X && Y == prev2Y) return lost();
    prev2X = prevX, prev2Y = prevY;
    prevX = X, prevY = Y;
    int32_t mx = 0, my = 0;
    if (fx > 31) fx -= 32, mx = 1;
    if (fx < 0) fx += 32, mx = -1;
    if (fy > 31) fy -= 32, my = 1;
    if (fy < 0) fy += 32, my = -1;
    xi += mx;
    yi += my;
    // This test must come before the sums are moved, because that reads pixels at the new window.
    if (outside()) return lost();
    if (mx != 0 || my != 0) detail::icia_move_cross_sums(b, image, xi, yi, mx, my, s);
  }
  return lost();
}

int32_t SoftGyroBlockICIA7x7_getPackedSize(const void*) {
  // 24 bytes of header, 98 gradient bytes and 14 bytes of low bits.
  return 136;
}

ErrorCode SoftGyroBlockICIA7x7_pack(void* block, uint8_t* dst, int32_t x, int32_t y, int32_t strength) {
  auto* b = static_cast<SoftGyroBlockICIA7x7*>(block);
  if (b == nullptr || dst == nullptr) return VNR_ERROR_PARAM;
  // Position and strength take 16 bits each, so they must lie in the signed 16-bit range to
  // survive the round trip.
  put16(dst + 0, x);
  put16(dst + 2, y);
  put16(dst + 4, strength);
  put32(dst + 8, b->sumIGx);
  put32(dst + 12, b->sumIGy);
  put32(dst + 16, b->halfGxx);
  put32(dst + 20, b->halfGyy);
  // A gradient needs 9 bits (-255..255). The upper 8 go here and the lowest goes into the bit
  // bytes: -255 is stored as -128 with bit 1, and 2 * -128 + 1 restores it.
  for (int32_t k = 0; k < 98; ++k) dst[24 + k] = uint8_t(int8_t(b->grad[k] >> 1));
  for (int32_t g = 0; g < 14; ++g) {
    uint8_t bits = 0;
    // Seven low bits per byte, the first in bit 6. Gradient 8 lands in byte 123, bit 5, where
    // unpack looks for it.
    for (int32_t j = 0; j < 7; ++j) bits = uint8_t(bits | ((b->grad[7 * g + j] & 1) << (6 - j)));
    dst[122 + g] = bits;
  }
  return VNR_OK;
}

ErrorCode SoftGyroBlockICIA7x7_unpack(void* block, int32_t* x, int32_t* y, int32_t* strength,
                                      const uint8_t* src) {
  auto* b = static_cast<SoftGyroBlockICIA7x7*>(block);
  if (b == nullptr || src == nullptr || x == nullptr || y == nullptr || strength == nullptr)
    return VNR_ERROR_PARAM;
  *x = get16(src + 0);
  *y = get16(src + 2);
  *strength = get16(src + 4);
  b->sumIGx = get32(src + 8);
  b->sumIGy = get32(src + 12);
  b->halfGxx = get32(src + 16);
  b->halfGyy = get32(src + 20);
  for (int32_t k = 0; k < 98; ++k) {
    const int32_t bit = (src[122 + k / 7] >> (6 - k % 7)) & 1;
    b->grad[k] = 2 * int32_t(int8_t(src[24 + k])) + bit;
  }
  return VNR_OK;
}

// ---- Hybrid

namespace {

ErrorCode hybrid_init(void* block, const Image* image, int32_t x, int32_t y, int32_t strength, int32_t limit,
                      int32_t matching_kind) {
  auto* b = static_cast<SoftGyroBlockHybrid*>(block);
  if (b == nullptr) return VNR_ERROR_PARAM;
  // A strength equal to the limit already selects the gradient kernel: with limit 31, strength 30
  // is matched and 31 is not.
  const int32_t kind = strength < limit ? matching_kind : 0;
  SoftGyroBlock_getFuncTbl(&b->funcTbl, uint32_t(kind));
  // pack writes this number in place of the table, whose function pointers would mean nothing
  // outside the running program.
  b->subKind = kind;
  return b->funcTbl.init(&b->sub, image, x, y, strength);
}

}  // namespace

ErrorCode SoftGyroBlockHybrid_init(void* block, const Image* image, int32_t x, int32_t y, int32_t strength) {
  return hybrid_init(block, image, x, y, strength, 31, 1);
}

ErrorCode SoftGyroBlockHybrid_init2(void* block, const Image* image, int32_t x, int32_t y, int32_t strength) {
  return hybrid_init(block, image, x, y, strength, 51, 3);
}

ErrorCode SoftGyroBlockHybrid_alignment(void* block, const Image* image, int32_t* x, int32_t* y,
                                        const int32_t* ranges, int32_t* strength) {
  auto* b = static_cast<SoftGyroBlockHybrid*>(block);
  if (b == nullptr || ranges == nullptr || b->funcTbl.alignment == nullptr) return VNR_ERROR_PARAM;
  // The caller gives two ranges, the first for gradient alignment and the second for block
  // matching. The sub-kernels read only ranges[0], so the chosen one is passed as a one-element
  // array.
  const int32_t range = (b->subKind == 1 || b->subKind == 3) ? ranges[1] : ranges[0];
  return b->funcTbl.alignment(&b->sub, image, x, y, &range, strength);
}

int32_t SoftGyroBlockHybrid_getPackedSize(const void*) {
  // 4 bytes of sub-kind plus the larger of the two sub-records, 136 bytes. The size is the same
  // whichever kernel the block holds; a BM7x7 record fills only the first 72.
  return 140;
}

ErrorCode SoftGyroBlockHybrid_pack(void* block, uint8_t* dst, int32_t x, int32_t y, int32_t strength) {
  auto* b = static_cast<SoftGyroBlockHybrid*>(block);
  if (b == nullptr || dst == nullptr || b->funcTbl.pack == nullptr) return VNR_ERROR_PARAM;
  put32(dst, b->subKind);
  return b->funcTbl.pack(&b->sub, dst + 4, x, y, strength);
}

ErrorCode SoftGyroBlockHybrid_unpack(void* block, int32_t* x, int32_t* y, int32_t* strength,
                                     const uint8_t* src) {
  auto* b = static_cast<SoftGyroBlockHybrid*>(block);
  if (b == nullptr || src == nullptr) return VNR_ERROR_PARAM;
  // Only the kernels that a hybrid block holds: a hybrid record inside another would not fit.
  const int32_t kind = get32(src);
  if (kind != 0 && kind != 1 && kind != 3) return VNR_ERROR_PARAM;
  // The table is rebuilt from the sub-kind before the call through it, so an unpacked block can be
  // aligned without an init.
  SoftGyroBlock_getFuncTbl(&b->funcTbl, uint32_t(kind));
  b->subKind = kind;
  return b->funcTbl.unpack(&b->sub, x, y, strength, src + 4);
}

}  // namespace vnr::VNR_INSTANCE

#endif  // VNR_HAS_MILSM
