// Feature points: corner responses, cell peaks, the bounded list and its refinement.
#include "motion/feat_pnt.h"

#if VNR_HAS_FEATURE_POINTS

#include "runtime/memory.h"
#include "runtime/numconv.h"

namespace vnr::VNR_INSTANCE {

namespace {

// Floor division for a positive divisor.
int32_t floor_div(int32_t a, int32_t b) {
  // Integer division truncates toward zero, so a negative inexact quotient is lowered by one: -7 /
  // 4 gives -1 with remainder -3, and the result is -2.
  const int32_t q = a / b;
  return (a % b != 0 && a < 0) ? q - 1 : q;
}
// Rounds up by flooring the negated value: for 5 and 2, floor_div(-5, 2) is -3, so the result is
// 3.
int32_t ceil_div(int32_t a, int32_t b) {
  return -floor_div(-a, b);
}

// The pitch counts bytes, so the row offset is applied before the cast to 32-bit elements.
int32_t* feat_row(const Image* im, int32_t j) {
  return reinterpret_cast<int32_t*>(im->dat0 + int64_t(j) * image_pitch(im, 0));
}

}  // namespace

namespace detail {

int32_t corner_response(int32_t sxx, int32_t syy, int32_t sxy) {
  // The products reach 2^36 for windows of strong contrast: formed in 64 bits, then saturated.
  const int64_t a = sxx >> 2, b = syy >> 2, c = sxy >> 2;
  // Determinant minus a sixteenth of the squared trace. Sums of 400, 400 and 0 give a = b = 100
  // and 10000 - 2500 = 7500; a straight edge with 400, 0 and 0 gives -625 and so returns 0.
  const int64_t r = a * b - c * c - (((a + b) * (a + b)) >> 4);
  if (r <= 0) return 0;
  return r > INT32_MAX ? INT32_MAX : int32_t(r);
}

}  // namespace detail

ErrorCode calcFeatImage(Image* featImage, const Image* src, int32_t step, int32_t size, int32_t window) {
  if (featImage == nullptr || src == nullptr || window != 4 || src->format != IMAGE_FORMAT_UINT8 ||
      step < 1 || size < 2) {
    return VNR_ERROR_PARAM;
  }
  const int32_t w = src->width, h = src->height;
  // Counts the samples 0, step, 2 * step and so on below w: a width of 24 with step 2 gives 12,
  // the last at pixel 22.
  const int32_t fw = w < 1 ? 0 : (w - 1) / step + 1;
  const int32_t fh = h < 1 ? 0 : (h - 1) / step + 1;
  const ErrorCode st = Image_init(featImage, fw, fh, nullptr, IMAGE_FORMAT_INT32);
  if (st != VNR_OK) return st;
  // The border elements are not written again below, and FeatPntList_addFeatPnt reads 0 as no
  // peak.
  for (int32_t j = 0; j < fh; ++j) mem_set(feat_row(featImage, j), 0, uint32_t(fw) * 4u);

  const int32_t b = size >> 1;
  // Half-open index ranges: w = 64, size = 16 and step = 4 give i0 = 2 and i1 = 14, samples at
  // pixels 8 to 52. Where size exceeds the image, w - b can go negative, hence the floor division.
  int32_t i0 = ceil_div(b, step), i1 = floor_div(w - b, step);
  int32_t j0 = ceil_div(b, step), j1 = floor_div(h - b, step);
  // The gradient window reads two pixels left and above and three right and below the sample point;
  // points whose window would leave the source (possible when (size >> 1) + step < 4) stay 0.
  while (int64_t(i0) * step < 2) ++i0;
  while (int64_t(j0) * step < 2) ++j0;
  while (i1 > i0 && int64_t(i1 - 1) * step + 3 > w - 1) --i1;
  while (j1 > j0 && int64_t(j1 - 1) * step + 3 > h - 1) --j1;
  if (i0 >= i1 || j0 >= j1) return VNR_OK;

  const int32_t pitch = image_pitch(src, 0);
  for (int32_t j = j0; j < j1; ++j) {
    int32_t* out = feat_row(featImage, j);
    const int32_t ys = j * step;
    for (int32_t i = i0; i < i1; ++i) {
      const int32_t xs = i * step;
      int32_t sxx = 0, syy = 0, sxy = 0;
      // Sixteen central differences, not halved. Each sum is at most 16 * 255 * 255 = 1040400, so
      // 32 bits are enough here.
      for (int32_t r = ys - 1; r <= ys + 2; ++r) {
        const uint8_t* row = src->dat0 + int64_t(r) * pitch;
        const uint8_t* up = row - pitch;
        const uint8_t* down = row + pitch;
        for (int32_t c = xs - 1; c <= xs + 2; ++c) {
          const int32_t gx = int32_t(row[c + 1]) - int32_t(row[c - 1]);
          const int32_t gy = int32_t(down[c]) - int32_t(up[c]);
          sxx += gx * gx;
          syy += gy * gy;
          sxy += gx * gy;
        }
      }
      out[i] = detail::corner_response(sxx, syy, sxy);
    }
  }
  return VNR_OK;
}

ErrorCode construct_FeatPntList(FeatPntList* list, int32_t capacity, Environment* env) {
  if (list == nullptr || capacity < 0) return VNR_ERROR_PARAM;
  list->points = nullptr;
  list->count = 0;
  list->capacity = capacity;
  list->env = env;
  if (capacity == 0) return VNR_OK;
  // The allocation size is passed as an int32_t; at 44 bytes a record the largest capacity that
  // passes is 48806446.
  if (int64_t(capacity) * int64_t(sizeof(FeatPnt)) > INT32_MAX) return VNR_ERROR_MALLOC;
  list->points = static_cast<FeatPnt*>(env_alloc(env, int32_t(capacity * int32_t(sizeof(FeatPnt)))));
  return list->points == nullptr ? VNR_ERROR_MALLOC : VNR_OK;
}

ErrorCode FeatPntList_init(FeatPntList* list) {
  if (list == nullptr) return VNR_ERROR_PARAM;
  list->count = 0;
  return VNR_OK;
}

ErrorCode destruct_FeatPntList(FeatPntList* list) {
  if (list == nullptr) return VNR_ERROR_PARAM;
  if (list->points != nullptr) env_release(list->env, list->points);
  list->points = nullptr;
  return VNR_OK;
}

ErrorCode FeatPntList_add(FeatPntList* list, const FeatPnt* record) {
  if (list == nullptr || record == nullptr) return VNR_ERROR_PARAM;
  // After a failed allocation the capacity is still positive while points is null, so both are
  // tested.
  if (list->count >= list->capacity || list->points == nullptr) return VNR_ERROR_STATE;
  list->points[list->count] = *record;
  list->count += 1;
  // Success is a count and not VNR_OK, so callers must not compare the result with VNR_OK.
  return ErrorCode(list->count);
}

ErrorCode FeatPntList_addFeatPnt(FeatPntList* list, const int32_t* cell, const Image* featImage, int32_t step,
                                 int32_t rejectWeak, int32_t scale) {
  if (list == nullptr || cell == nullptr || featImage == nullptr || step < 1 ||
      featImage->format != IMAGE_FORMAT_INT32) {
    return VNR_ERROR_PARAM;
  }
  // The cell is the caller's: its element range is kept inside the feature image.
  int32_t i0 = cell[0] / step, j0 = cell[1] / step, i1 = cell[2] / step, j1 = cell[3] / step;
  // Both cell edges are divided down, so neighbouring cells share no sample. With step 4 a cell
  // from 10 to 20 covers elements 2 to 4, whose first sample, pixel 8, lies just left of the cell.
  if (i0 < 0) i0 = 0;
  if (j0 < 0) j0 = 0;
  if (i1 > featImage->width) i1 = featImage->width;
  if (j1 > featImage->height) j1 = featImage->height;
  if (i0 >= i1 || j0 >= j1) return VNR_ERROR_PARAM;

  int32_t best = -1, bi = i0, bj = j0;
  for (int32_t j = j0; j < j1; ++j) {
    const int32_t* row = feat_row(featImage, j);
    for (int32_t i = i0; i < i1; ++i) {
      // On equal responses the last one in row order wins.
      if (row[i] >= best) best = row[i], bi = i, bj = j;
    }
  }
  if (best <= 0) return VNR_ERROR_STATE;
  // The response grows with the fourth power of contrast, so the fourth root makes strength
  // proportional to contrast. A peak of 160000 gives 20; scale 32768 keeps 20, while 8192 gives 5,
  // which rejectWeak refuses.
  const int64_t s = (int64_t(scale) * isqrt(isqrt(best))) >> 15;
  if (rejectWeak != 0 && s < 6) return VNR_ERROR_STATE;
  FeatPnt rec{};
  rec.left = cell[0];
  rec.top = cell[1];
  rec.right = cell[2];
  rec.bottom = cell[3];
  rec.x = bi * step;
  rec.y = bj * step;
  rec.strength = s > 255 ? 255 : int32_t(s);
  return FeatPntList_add(list, &rec);
}

ErrorCode FeatPntList_strip(FeatPntList* list, int32_t n) {
  if (list == nullptr || n < 1) return VNR_ERROR_PARAM;
  const int32_t count = list->count;
  if (count == 0) return VNR_OK;
  auto* copy = static_cast<FeatPnt*>(env_alloc(list->env, count * int32_t(sizeof(FeatPnt))));
  auto* table = static_cast<uint32_t*>(env_alloc(list->env, 256 * 4));
  if (copy == nullptr || table == nullptr) {
    env_release(list->env, copy);
    env_release(list->env, table);
    return VNR_ERROR_MALLOC;
  }
  // Counting sort on the key 255 - strength; a strength outside 0..255 (a record added by a caller)
  // sorts with the nearest end of the range.
  auto key = [](int32_t strength) {
    const int32_t s = strength < 0 ? 0 : strength > 255 ? 255 : strength;
    return 255 - s;
  };
  mem_set(table, 0, 256 * 4);
  for (int32_t i = 0; i < count; ++i) table[key(list->points[i].strength)] += 1;
  uint32_t sum = 0;
  // Turns the counts into first output positions. Strengths 200, 50, 200 have keys 55, 205, 55, so
  // table[55] becomes 0 and table[205] becomes 2.
  for (int k = 0; k < 256; ++k) {
    const uint32_t c = table[k];
    table[k] = sum;
    sum += c;
  }
  mem_copy(copy, list->points, uint32_t(count) * uint32_t(sizeof(FeatPnt)));
  // Reading the copy in its old order and advancing the position after each write keeps equal
  // strengths in order.
  for (int32_t i = 0; i < count; ++i) list->points[table[key(copy[i].strength)]++] = copy[i];
  env_release(list->env, copy);
  env_release(list->env, table);
  if (list->count > n) list->count = n;
  return VNR_OK;
}

ErrorCode FeatPntList_div(FeatPntList* list, int32_t index, const Image* featImage, int32_t step,
                          int32_t scale) {
  if (list == nullptr || featImage == nullptr || featImage->format != IMAGE_FORMAT_INT32 || index < 0 ||
      index >= list->count || step < 1) {
    return VNR_ERROR_PARAM;
  }
  const FeatPnt r = list->points[index];
  // Each half must span at least one step: with step 4 a cell 8 pixels wide splits into 4 and 4,
  // one of 7 is refused and its record stays.
  if (int64_t(r.right) - r.left < 2 * int64_t(step) || int64_t(r.bottom) - r.top < 2 * int64_t(step)) {
    return VNR_ERROR_STATE;
  }
  const int32_t mx = int32_t((int64_t(r.left) + r.right) >> 1);
  const int32_t my = int32_t((int64_t(r.top) + r.bottom) >> 1);
  const int32_t quads[4][4] = {{r.left, r.top, mx, my},
                               {mx, r.top, r.right, my},
                               {r.left, my, mx, r.bottom},
                               {mx, my, r.right, r.bottom}};
  // Weak quadrants are always rejected here and the results are ignored, so a split appends
  // between zero and four records.
  for (const auto& q : quads) FeatPntList_addFeatPnt(list, q, featImage, step, 1, scale);
  // The last record fills the slot of the split one. With count 5, index 1 and two peaks added,
  // record 6 moves to slot 1 and the count becomes 6; with none added the list shrinks by one.
  list->points[index] = list->points[list->count - 1];
  list->count -= 1;
  return VNR_OK;
}

ErrorCode calcFeatPntList(FeatPntList* list, const Image* src, int32_t n, int32_t size, int32_t rejectWeak,
                          int32_t scale, int32_t window) {
  if (list == nullptr || src == nullptr) return VNR_ERROR_PARAM;
  list->count = 0;
  const int32_t w = src->width, h = src->height;
  if (n < 1 || w < 24 || h < 24) return VNR_OK;
  // The cell side is the root of the area per requested point: 640 x 480 with n = 300 gives 1024,
  // so cells of 32 pixels in a 20 x 15 grid, sampled every 8 pixels.
  const int64_t per = (int64_t(w) * h) / n;
  const int32_t c = isqrt(per > INT32_MAX ? INT32_MAX : int32_t(per));
  const int32_t cell = c < 4 ? 4 : c;
  const int32_t step = c < 9 ? 2 : ((c >> 2) > 8 ? 8 : (c >> 2));

  Image temp;
  construct_Image(&temp, list->env);
  ErrorCode st = calcFeatImage(&temp, src, step, size, window);
  if (st == VNR_OK) {
    // Cells at the right and bottom edges are cut to the image. A cell without an acceptable peak
    // adds nothing, as the result is ignored.
    for (int64_t top = 0; top < h; top += cell) {
      for (int64_t left = 0; left < w; left += cell) {
        const int32_t box[4] = {int32_t(left), int32_t(top), int32_t(left + cell < w ? left + cell : w),
                                int32_t(top + cell < h ? top + cell : h)};
        FeatPntList_addFeatPnt(list, box, &temp, step, rejectWeak, scale);
      }
    }
    st = FeatPntList_strip(list, n);
  }
  if (st == VNR_OK && rejectWeak != 0 && list->count < n) {
    int32_t p = list->count;
    for (;;) {
      if (p >= 1 && p < n) {
        // Splits the p records present at the start of the pass, strongest first after the strip.
        // If splits shrink the list below i, FeatPntList_div refuses the index and nothing
        // changes.
        for (int32_t i = 0; i < p; ++i) {
          FeatPntList_div(list, i, &temp, step, scale);
          if (list->count >= n) break;
        }
      }
      st = FeatPntList_strip(list, n);
      // Sorting again puts the strongest cells first for the next pass. A pass that leaves the
      // count unchanged ends the search, which also covers an empty list.
      if (st != VNR_OK || list->count == p || list->count >= n) break;
      p = list->count;
    }
  }
  // Reached on failure too, so the temporary image is emptied on every path after its
  // construction.
  Image_init(&temp, 0, 0, nullptr, IMAGE_FORMAT_NONE);
  return st;
}

}  // namespace vnr::VNR_INSTANCE

#endif  // VNR_HAS_FEATURE_POINTS
