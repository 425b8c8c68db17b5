// Exposure-series motion, reliable rectangle and model clipping.
#include "hdrutil/hdrutil_exposure.h"

#if VNR_HAS_HDRUTIL_GEOMETRY

#include "hdrutil/hdrutil_mvec.h"
#include "hdrutil/hdrutil_shrink.h"
#include "motion/wrap32.h"

namespace vnr::VNR_INSTANCE {

namespace {

// Measures how the frames of an exposure series move against frame 0, finds the rectangle they
// share and refits the models to it. Detection sorts the frames by mean, shrinks each through its
// normalising table, matches it with the previous one in that order and multiplies the pairwise
// models outward from frame 0. The rectangle step pushes the frame's corners through each inverse
// model, and the clipping step then appends one common scale and shift to the models. Matrix
// entries and translations are Q15, while sizes and rectangles are whole pixels.
void* take(Environment* env, int64_t bytes) {
  return bytes > INT32_MAX ? nullptr : env_alloc(env, int32_t(bytes));
}

}  // namespace

// Luma v of frame i to its normalised value: the mean to 128, one spread to 128 levels.
void detail::hdrutil_exposure_table(uint8_t* table, int32_t mean, int32_t spread) {
  // g is 32768 / spread, rounded, so the shift by 8 leaves a gain of 128 / spread. With spread 64,
  // g is 512: a luma 32 above the mean gives 64 + 128 = 192, and one 64 above gives 256, clamped
  // to 255. A spread of 1 or less uses the gain for 1, which also avoids a division by zero.
  const int32_t g = spread > 1 ? ((spread >> 1) + 32768) / spread : 32768;
  for (int32_t v = 0; v < 256; ++v) {
    int64_t e = ((int64_t(v) - mean) * g >> 8) + 128;
    table[v] = uint8_t(e < 0 ? 0 : e > 255 ? 255 : e);
  }
}

namespace {

// The pairwise measurement of one brightness neighbour pair: base on plane `base`, measured on `other`.
ErrorCode measure_pair(MvecDetect* md, uint8_t* base, uint8_t* other, int32_t sw, int32_t sh,
                       Mvec6F32* pair) {
  // The detector is run twice between begin and end, first on the base and then on the other
  // plane, and its result is copied out before the end call. If begin fails, end is not called.
  ErrorCode st = MvecDetect_begin(md);
  if (st != VNR_OK) return st;
  st = Image_init(&md->curPyramid[0], sw, sh, base, IMAGE_FORMAT_UINT8);
  if (st == VNR_OK) st = MvecDetect_detectMvec(md, nullptr, nullptr);
  if (st == VNR_OK) st = Image_init(&md->curPyramid[0], sw, sh, other, IMAGE_FORMAT_UINT8);
  if (st == VNR_OK) st = MvecDetect_detectMvec(md, nullptr, nullptr);
  if (st == VNR_OK) st = Mvec6F32_copy(pair, &md->result);
  // The detector is ended after a failure too, so that its blocks go back to the heap.
  const ErrorCode end = MvecDetect_end(md);
  return st != VNR_OK ? st | end : end;
}

}  // namespace

ErrorCode HDRUtil_detectMvecs(ParallelExecutor* executor, Mvec6F32* out, MvecDetect* detector, int32_t factor,
                              const Image* const* frames, const int32_t* means, const int32_t* spreads,
                              int32_t count, Environment* env) {
  if (out == nullptr || detector == nullptr || frames == nullptr || means == nullptr || spreads == nullptr ||
      factor < 1 || count < 0) {
    return VNR_ERROR_PARAM;
  }
  // The frames are already normalised by the table here, so the detector must not do it again.
  if (detector->normalize != 0) return VNR_ERROR_PARAM;
  if (count == 0) return VNR_OK;

  // Each block is requested only if the one before was obtained, so the single test of the last
  // one covers all four.
  int32_t* order = static_cast<int32_t*>(take(env, int64_t(count) * int64_t(sizeof(int32_t))));
  int32_t* rank =
      order ? static_cast<int32_t*>(take(env, int64_t(count) * int64_t(sizeof(int32_t)))) : nullptr;
  Mvec6F32* pair =
      rank ? static_cast<Mvec6F32*>(take(env, int64_t(count) * int64_t(sizeof(Mvec6F32)))) : nullptr;
  uint8_t* table = pair ? static_cast<uint8_t*>(take(env, 256)) : nullptr;
  if (table == nullptr) {
    env_release(env, pair);
    env_release(env, rank);
    env_release(env, order);
    return VNR_ERROR_MALLOC;
  }

  const Rect crop{detector->cropLeft, detector->cropTop, detector->cropRight, detector->cropBottom};
  const int32_t sw = int32_t((int64_t(crop.right) - crop.left) / factor);
  const int32_t sh = int32_t((int64_t(crop.bottom) - crop.top) / factor);
  Image img[2];
  construct_Image(&img[0], env);
  construct_Image(&img[1], env);
  ErrorCode st = Image_init(&img[0], sw, sh, nullptr, IMAGE_FORMAT_UINT8);
  if (st == VNR_OK) st = Image_init(&img[1], sw, sh, nullptr, IMAGE_FORMAT_UINT8);

  if (st == VNR_OK) {
    // Brightness order, stable: equal means keep their input order.
    for (int32_t k = 0; k < count; ++k) {
      // Insertion sort: means 90, 40, 90 give order 1, 0, 2. The strict comparison is what keeps
      // equal means in place.
      int32_t j = k;
      while (j > 0 && means[order[j - 1]] > means[k]) {
        order[j] = order[j - 1];
        --j;
      }
      order[j] = k;
    }
    for (int32_t k = 0; k < count && st == VNR_OK; ++k) {
      const int32_t i = order[k];
      detail::hdrutil_exposure_table(table, means[i], spreads[i]);
      // The two images alternate, so the shrunk frame of rank k - 1 is still intact in the other
      // one when rank k is matched against it.
      st = HDRUtil_alignedShrinkY(executor, &img[k % 2], frames[i], &crop, factor, nullptr, table);
      if (st != VNR_OK) break;
      if (k == 0) {
        // This entry only fills the slot; the chaining below starts reading at pair[1].
        st = Mvec6F32_setIdentity(&pair[0]);
      } else {
        st = measure_pair(detector, img[k % 2].dat0, img[(k - 1) % 2].dat0, sw, sh, &pair[k]);
      }
      rank[i] = k;
    }
  }
  ErrorCode release = Image_init(&img[0], 0, 0, nullptr, IMAGE_FORMAT_NONE);
  release |= Image_init(&img[1], 0, 0, nullptr, IMAGE_FORMAT_NONE);

  if (st == VNR_OK) {
    // Chain the neighbour models to frame 0's rank r.
    const int32_t r = rank[0];
    // Upward, the products run first and the inverses in a second loop, because each product needs
    // its neighbour not yet inverted. Downward no inverse is needed, since pair[k + 1] already
    // points the right way: with r = 2, out[1] is pair[2] and out[0] is pair[1] * pair[2].
    st = Mvec6F32_setIdentity(&out[0]);
    for (int32_t k = r + 1; k < count && st == VNR_OK; ++k) {
      st = HDRUtil_Mvec6F32_mul(&out[order[k]], &out[order[k - 1]], &pair[k]);
    }
    for (int32_t k = r + 1; k < count && st == VNR_OK; ++k) {
      st = HDRUtil_Mvec6F32_inv(&out[order[k]], &out[order[k]]);
    }
    for (int32_t k = r - 1; k >= 0 && st == VNR_OK; --k) {
      st = HDRUtil_Mvec6F32_mul(&out[order[k]], &pair[k + 1], &out[order[k + 1]]);
    }
  }
  st |= release;
  st |= env_release(env, table);
  st |= env_release(env, pair);
  st |= env_release(env, rank);
  st |= env_release(env, order);
  return st;
}

ErrorCode HDRUtil_calcReliableRect(Rect* rect, const Mvec6F32* models, int32_t w, int32_t h, int32_t count) {
  using namespace wrap32;
  if (rect == nullptr || (models == nullptr && count >= 1) || w < 1 || h < 1) return VNR_ERROR_PARAM;
  *rect = Rect{0, 0, w, h};
  if (count < 1) {
    *rect = Rect{0, 0, (w / 2) * 2, (h / 2) * 2};
    return VNR_OK;
  }
  // Left and top round up and right and bottom round down, so the rectangle only shrinks inward. A
  // shift of 3.5 pixels is 114688 in Q15 and gives a left bound of 4.
  auto ceil15 = [](int32_t v) { return add(v, 32767) >> 15; };
  auto floor15 = [](int32_t v) { return v >> 15; };
  auto max3 = [](int32_t a, int32_t b, int32_t c) { return a > b ? (a > c ? a : c) : (b > c ? b : c); };
  auto min3 = [](int32_t a, int32_t b, int32_t c) { return a < b ? (a < c ? a : c) : (b < c ? b : c); };
  for (int32_t i = 0; i < count; ++i) {
    Mvec6F32 m;
    const ErrorCode st = HDRUtil_Mvec6F32_inv(&m, &models[i]);
    if (st != VNR_OK) return st;
    const int32_t aw = mul(m.a, w), bh = mul(m.b, h), cw = mul(m.c, w), dh = mul(m.d, h);
    // The left bound comes from the images of corners (0, 0) and (0, h), the right one from (w, 0)
    // and (w, h); top and bottom pair the corners the same way. The larger or smaller of each pair
    // is taken, so a slanted edge stays outside.
    rect->left = max3(rect->left, ceil15(m.tx), ceil15(add(bh, m.tx)));
    rect->top = max3(rect->top, ceil15(m.ty), ceil15(add(cw, m.ty)));
    rect->right = min3(rect->right, floor15(add(aw, m.tx)), floor15(add(add(aw, bh), m.tx)));
    rect->bottom = min3(rect->bottom, floor15(add(dh, m.ty)), floor15(add(add(cw, dh), m.ty)));
  }
  // Even bounds are also taken inward: left 5 becomes 6, right 639 becomes 638. Nothing forces
  // left below right, so frames without a common area give an empty or reversed rectangle that the
  // caller has to detect.
  rect->left = ((rect->left + 1) / 2) * 2;
  rect->top = ((rect->top + 1) / 2) * 2;
  rect->right = (rect->right / 2) * 2;
  rect->bottom = (rect->bottom / 2) * 2;
  return VNR_OK;
}

ErrorCode HDRUtil_clipMvecs(Rect* rect, Mvec6F32* models, int32_t w, int32_t h, int32_t count) {
  using namespace wrap32;
  if (rect == nullptr || (models == nullptr && count >= 1) || w < 1 || h < 1) return VNR_ERROR_PARAM;
  const int64_t rw = int64_t(rect->right) - rect->left, rh = int64_t(rect->bottom) - rect->top;
  // The smaller of rw / w and rh / h in Q15, rounded.
  const int64_t s64 =
      int64_t(h) * rw > int64_t(w) * rh ? ((h >> 1) + rh * 32768) / h : ((w >> 1) + rw * 32768) / w;
  // For a 4000 x 3000 frame and a 3600 x 2400 rectangle, the height ratio 0.8 is the smaller and s
  // is 26214.
  const int32_t s = int32_t(uint32_t(uint64_t(s64)));
  const Mvec6F32 t1{32768, 0, neg(shl((w + 1) >> 1, 15)), 0, 32768, neg(shl((h + 1) >> 1, 15))};
  const Mvec6F32 sc{s, 0, 0, 0, s, 0};
  const int32_t cx = int32_t((int64_t(rect->left) + rect->right + 1) >> 1);
  const int32_t cy = int32_t((int64_t(rect->top) + rect->bottom + 1) >> 1);
  const Mvec6F32 t2{32768, 0, shl(cx, 15), 0, 32768, shl(cy, 15)};
  Mvec6F32 c;
  // C moves the frame's centre to the origin, scales, then moves the origin to the rectangle's
  // centre; the order of the products matters. In-place products are used here and in the loop, so
  // the multiplication must accept its destination as an operand.
  ErrorCode st = HDRUtil_Mvec6F32_mul(&c, &sc, &t1);
  if (st == VNR_OK) st = HDRUtil_Mvec6F32_mul(&c, &t2, &c);
  if (st != VNR_OK) return st;
  for (int32_t i = 0; i < count; ++i) {
    // A failure here leaves earlier models already changed and the rectangle as it was.
    if ((st = HDRUtil_Mvec6F32_mul(&models[i], &models[i], &c)) != VNR_OK) return st;
  }
  *rect = Rect{0, 0, w, h};
  return VNR_OK;
}

}  // namespace vnr::VNR_INSTANCE

#endif  // VNR_HAS_HDRUTIL_GEOMETRY
