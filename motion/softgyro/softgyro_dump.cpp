// The feature dump of the software gyro and its luma difference measure.
#include "motion/softgyro/softgyro.h"

#if VNR_HAS_MILSM

#include "runtime/memory.h"

namespace vnr::VNR_INSTANCE {

namespace {

// Numbers are stored lowest byte first whatever the byte order of the machine: 258 becomes 2, 1,
// 0, 0. The cast to unsigned keeps the bit pattern of negative values, which get32 restores.
inline void put32(uint8_t* p, int32_t v) {
  const uint32_t u = uint32_t(v);
  p[0] = uint8_t(u), p[1] = uint8_t(u >> 8), p[2] = uint8_t(u >> 16), p[3] = uint8_t(u >> 24);
}
inline int32_t get32(const uint8_t* p) {
  return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

// Packed bytes of one block of the kind; 0 for a kind without kernels.
int64_t packed_size(uint32_t kind) {
  SoftGyroBlockFuncTbl t;
  if (SoftGyroBlock_getFuncTbl(&t, kind) != VNR_OK) return 0;
  return t.getPackedSize(nullptr);
}

}  // namespace

// Adds up the layout that SoftGyro_dumpFeatData writes: the level count, one count and packed
// blocks per level, the full-resolution flag with its own count and blocks when set, the image
// flag, and the optional picture of the last level. Any change to one of the two functions must be
// made in the other and in SoftGyro_loadFeatData.
ErrorCode SoftGyro_getFeatDataSize(SoftGyro* g, int32_t* size, int32_t withImage) {
  if (g == nullptr || size == nullptr) return VNR_ERROR_PARAM;
  if (g->state != 2) return VNR_ERROR_STATE;
  const int32_t L = g->resoNum;
  ErrorCode st = VNR_OK;
  int64_t total = 4 + 4 * int64_t(L);
  for (int32_t l = 0; l < L; ++l) {
    int32_t s = 0;
    st |= SoftGyroFPList_getDumpSize(&g->levelFPLists[l], &s);
    total += s;
  }
  total += 4;
  if (g->fullResoFlag != 0) {
    int32_t s = 0;
    st |= SoftGyroFPList_getDumpSize(&g->fullResoFPList, &s);
    total += 4 + s;
  }
  total += 4;
  if (withImage != 0) {
    const Image& top = g->baseImages[L - 1];
    // The picture is rounded up to a multiple of 4 bytes: 5 x 3 pixels take 15 bytes and reserve
    // 16.
    total += (int64_t(top.width) * top.height + 3) & ~int64_t(3);
  }
  if (total > INT32_MAX) return st | VNR_ERROR_PARAM;
  *size = int32_t(total);
  return st;
}

// The buffer must hold the size that SoftGyro_getFeatDataSize gives for the same withImage, as no
// length is passed to check against. The block kind is not stored, so the loading side has to be
// set up with the same one.
ErrorCode SoftGyro_dumpFeatData(SoftGyro* g, uint8_t* buffer, int32_t withImage) {
  if (g == nullptr || buffer == nullptr) return VNR_ERROR_PARAM;
  if (g->state != 2) return VNR_ERROR_STATE;
  const int32_t L = g->resoNum;
  ErrorCode st = VNR_OK;
  uint8_t* p = buffer;
  put32(p, L);
  p += 4;
  // Writes the count and then the blocks. The step comes from the dump size of the list, while the
  // loader steps by count times packed block size, so the two must agree or all later fields are
  // misread.
  const auto dump_list = [&](SoftGyroFPList* list) {
    put32(p, list->num);
    p += 4;
    int32_t s = 0;
    st |= SoftGyroFPList_dumpPacked(list, p);
    st |= SoftGyroFPList_getDumpSize(list, &s);
    p += s;
  };
  for (int32_t l = 0; l < L; ++l) dump_list(&g->levelFPLists[l]);
  put32(p, g->fullResoFlag);
  p += 4;
  if (g->fullResoFlag != 0) dump_list(&g->fullResoFPList);
  put32(p, withImage);
  p += 4;
  if (withImage != 0) {
    const Image& top = g->baseImages[L - 1];
    if (top.dat0 != nullptr) {
      for (int32_t y = 0; y < top.height; ++y) {
        // Rows are packed to their width, without the pitch of the image.
        mem_copy(p, top.dat0 + int64_t(y) * image_pitch(&top, 0), uint32_t(top.width));
        p += top.width;
      }
    }
  }
  return st;
}

// Works in two passes over the buffer. The first walks the counts to check them and to find the
// image flag, the second loads the lists, so a rejected count leaves the gyro as it was.
ErrorCode SoftGyro_loadFeatData(SoftGyro* g, const uint8_t* buffer) {
  if (g == nullptr || buffer == nullptr) return VNR_ERROR_PARAM;
  if (g->state != 1 && g->state != 2) return VNR_ERROR_STATE;
  const int32_t L = g->resoNum;
  // Every count is checked before anything changes. Only the counts can be checked: the buffer's own
  // length is the caller's to guarantee.
  const int64_t P = packed_size(g->blockKind);
  if (P == 0) return VNR_ERROR_PARAM;
  const int32_t Ld = get32(buffer);
  // A dump with fewer levels than the gyro is accepted; the lists from Ld upwards then keep what
  // they held.
  if (Ld < 0 || Ld > L) return VNR_ERROR_PARAM;
  const int64_t record_limit = INT32_MAX / int64_t(sizeof(SoftGyroBlockHybrid));
  const uint8_t* p = buffer + 4;
  for (int32_t l = 0; l < Ld; ++l) {
    const int32_t n = get32(p);
    if (n < 0) return VNR_ERROR_PARAM;
    if (n > record_limit) return VNR_ERROR_MALLOC;
    // P is 64 bits wide, so the product with the count cannot overflow an int32_t.
    p += 4 + n * P;
  }
  const int32_t F = get32(p);
  p += 4;
  if (F != 0) {
    const int32_t n = get32(p);
    if (n < 0) return VNR_ERROR_PARAM;
    if (n > record_limit) return VNR_ERROR_MALLOC;
    p += 4 + n * P;
  }
  const int32_t I = get32(p);
  const Image& top = g->baseImages[L - 1];
  // A dumped picture needs a place to go, and this must be known before the second pass changes
  // the lists. An image without pixels passes, since there is nothing to copy.
  if (I != 0 && top.dat0 == nullptr && top.width > 0 && top.height > 0) return VNR_ERROR_PARAM;

  ErrorCode st = VNR_OK;
  p = buffer + 4;
  for (int32_t l = 0; l < Ld; ++l) {
    const int32_t n = get32(p);
    st |= SoftGyroFPList_loadPacked(&g->levelFPLists[l], n, p + 4, g->blockKind);
    p += 4 + n * P;
  }
  g->fullResoFlag = get32(p);
  p += 4;
  if (g->fullResoFlag != 0) {
    const int32_t n = get32(p);
    st |= SoftGyroFPList_loadPacked(&g->fullResoFPList, n, p + 4, g->blockKind);
    p += 4 + n * P;
  }
  p += 4;
  if (I != 0 && top.dat0 != nullptr) {
    for (int32_t y = 0; y < top.height; ++y) {
      mem_copy(top.dat0 + int64_t(y) * image_pitch(&top, 0), p, uint32_t(top.width));
      p += top.width;
    }
  }
  g->state = 2;
  return st;
}

// ---- Luma difference measure

namespace {

struct Pt {
  int32_t x, y;
};

struct CellSums {
  int64_t total = 0;
  int64_t count = 0;
};

}  // namespace

// Compares the base image with the current image warped by the motion. Only the corners of each s
// x s cell go through the motion; positions inside are interpolated between them. The result is
// the mean squared difference after each cell's mean difference is taken out, so a uniform
// brightness change costs nothing. The value 0x40000000 means that nothing could be measured.
ErrorCode SoftGyro_calcYDiff(SoftGyro* g, int32_t* out, const Mvec8Real* motion, int32_t level, int32_t s,
                             int32_t shift) {
  if (g == nullptr || out == nullptr || motion == nullptr) return VNR_ERROR_PARAM;
  if (g->state < 2 || level < 0 || level >= g->resoNum || shift < 0 || shift > 15 || s != (1 << shift)) {
    return VNR_ERROR_PARAM;
  }
  const Image* B = &g->baseImages[level];
  const Image* N = &g->curImages[level];
  if (B->format != IMAGE_FORMAT_UINT8 || N->format != IMAGE_FORMAT_UINT8) return VNR_ERROR_PARAM;
  const int32_t wB = B->width, hB = B->height, wN = N->width, hN = N->height;
  const int32_t nc = wB >> shift, nr = hB >> shift;
  if (B->dat0 == nullptr || N->dat0 == nullptr || nc < 1 || nr < 1) {
    *out = 0x40000000;
    return VNR_OK;
  }
  // Holds one row of mapped corners, so that each corner is mapped once although up to four cells
  // share it.
  Pt* buf = static_cast<Pt*>(env_alloc(g->heap, (nc + 2) * int32_t(sizeof(Pt))));
  if (buf == nullptr) return VNR_ERROR_MALLOC;
  const auto map = [&](int32_t i, int32_t j) {
    Pt p{0, 0};
    Mvec8Real_trans2DF32(motion, &p.x, &p.y, int32_t(int64_t(i) * s * 32768),
                         int32_t(int64_t(j) * s * 32768));
    return p;
  };
  for (int32_t i = 0; i <= nc; ++i) buf[i] = map(i, 0);
  const int32_t pB = image_pitch(B, 0), pN = image_pitch(N, 0);
  const auto b_at = [&](int64_t x, int64_t y) { return int64_t(B->dat0[y * pB + x]); };
  const auto n_at = [&](int64_t x, int64_t y) { return int64_t(N->dat0[y * pN + x]); };
  // With all four corners below these limits and not negative, each interpolated position has its
  // right and lower neighbours inside the image, and the inner loop can do without bounds checks.
  const int64_t fx_lim = (int64_t(wN) - 2) * 32768, fy_lim = (int64_t(hN) - 2) * 32768;
  const auto fast = [&](const Pt& p) { return p.x >= 0 && p.x < fx_lim && p.y >= 0 && p.y < fy_lim; };
  CellSums sums;
  for (int32_t j = 1; j <= nr; ++j) {
    Pt BL = map(0, j), BR = BL;
    for (int32_t i = 1; i <= nc; ++i) {
      const Pt TL = buf[i - 1], TR = buf[i];
      BR = map(i, j);
      const int32_t x0 = (i - 1) * s, y0 = (j - 1) * s;
      // A cell that reaches the last column stops before it: with wB = 64 and s = 16 the fourth
      // cell starts at 48 and gets 63 - 48 = 15 columns. The height follows the same rule.
      const int32_t cw = int64_t(i) * s >= wB - 1 ? wB - 1 - x0 : s;
      const int32_t ch = int64_t(j) * s >= hB - 1 ? hB - 1 - y0 : s;
      const bool is_fast = fast(TL) && fast(TR) && fast(BL) && fast(BR);
      int64_t Sb = 0, Sw = 0, Q = 0, n = 0;
      if (is_fast && ch <= 0) {
        sums.count += int64_t(s) * s;
      } else if (ch > 0 && y0 < hB) {
        for (int32_t r = 0; r < ch && y0 + r < hB; ++r) {
          // Left and right edge positions of row r, still multiplied by s. With s = 16, TL.x = 0
          // and BL.x = 1600, row 4 gives 6400, and the shift by 4 makes it 400.
          const int64_t Lx = int64_t(TL.x) * s + int64_t(r) * (BL.x - TL.x);
          const int64_t Rx = int64_t(TR.x) * s + int64_t(r) * (BR.x - TR.x);
          const int64_t Ly = int64_t(TL.y) * s + int64_t(r) * (BL.y - TL.y);
          const int64_t Ry = int64_t(TR.y) * s + int64_t(r) * (BR.y - TR.y);
          // X and Y carry the factor s as well, so adding the whole edge-to-edge difference per
          // column moves the position by one s-th of it without rounding errors piling up.
          int64_t X = (Lx >> shift) * s, Y = (Ly >> shift) * s;
          const int64_t sx = (Rx >> shift) - (Lx >> shift), sy = (Ry >> shift) - (Ly >> shift);
          for (int32_t c = 0; c < cw && x0 + c < wB; ++c, X += sx, Y += sy) {
            const int64_t px = X >> shift, py = Y >> shift;
            const int64_t ix = px >> 15, iy = py >> 15;
            const int64_t b = b_at(x0 + c, y0 + r);
            int64_t v;
            if (is_fast) {
              // Eight bits of the Q15 fraction serve as weight: px = 49152 gives ix = 1 and fx =
              // 128, a half. The weights of the four pixels add up to 65536, hence the shift by
              // 16.
              const int64_t fx = (px >> 7) & 255, fy = (py >> 7) & 255;
              v = ((n_at(ix, iy) * (256 - fx) + n_at(ix + 1, iy) * fx) * (256 - fy) +
                   (n_at(ix, iy + 1) * (256 - fx) + n_at(ix + 1, iy + 1) * fx) * fy) >>
                  16;
            } else {
              // Pixels whose four neighbours are not all inside the current image are left out of
              // n as well as of the sums.
              if (px < 0 || py < 0 || ix >= wN - 1 || iy >= hN - 1) continue;
              const int64_t fx = px & 0x7FFF, fy = py & 0x7FFF;
              const int64_t top = (n_at(ix, iy) * (32768 - fx) + n_at(ix + 1, iy) * fx) >> 15;
              const int64_t bottom = (n_at(ix, iy + 1) * (32768 - fx) + n_at(ix + 1, iy + 1) * fx) >> 15;
              v = (top * (32768 - fy) + bottom * fy) >> 15;
            }
            ++n;
            Sb += b;
            Sw += v;
            Q += (b - v) * (b - v);
          }
        }
        if (is_fast) {
          // Sum of squares less the squared sum over the pixel count, which the shift by 2 * shift
          // divides by s * s. Four differences of 5 with s = 2 give 100 - (400 >> 2) = 0.
          sums.total += Q - (((Sb - Sw) * (Sb - Sw)) >> (2 * shift));
          sums.count += int64_t(s) * s;
        } else if (n > 0) {
          sums.total += Q - (Sb - Sw) * (Sb - Sw) / n;
          sums.count += n;
        }
      }
      // The upper corner is replaced only now, after the cell has read it as TL; the next cell
      // still needs the old buf[i] and buf[i + 1].
      buf[i - 1] = BL;
      BL = BR;
    }
    buf[nc] = BR;
  }
  env_release(g->heap, buf);
  if (sums.count > 0) {
    const int64_t v = sums.total / sums.count;
    *out = v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : int32_t(v);
  } else {
    *out = 0x40000000;
  }
  return VNR_OK;
}

}  // namespace vnr::VNR_INSTANCE

#endif  // VNR_HAS_MILSM
