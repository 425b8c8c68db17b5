// The tracked-block list: building from feature points, tracking into new frames, residual history,
// copies and the packed form of the feature dump.
#include "motion/softgyro/softgyro_fplist.h"

#if VNR_HAS_MILSM

#include "runtime/memory.h"

namespace vnr::VNR_INSTANCE {

namespace {

constexpr int32_t kNear = 0x18000;  // a predicted centre must lie at least 3 pixels inside the image

// Every owned array of a list for m blocks; false (nothing kept) when one cannot be obtained or the
// byte counts leave the signed 32-bit range.
bool allocate_arrays(SoftGyroFPList* l, int32_t m, bool with_st) {
  // The product is formed in 64 bits because m times the record size can pass the 32-bit range. A
  // count of 0 is refused, so callers wanting an empty list ask for one block.
  if (m < 1 || int64_t(m) * int64_t(sizeof(SoftGyroBlockHybrid)) > INT32_MAX) return false;
  int32_t** arrays[6] = {&l->refX, &l->refY, &l->trackX, &l->trackY, &l->strength, &l->usedFlag};
  bool ok = true;
  // A failed request does not end the loop: each pointer ends up as an array or null, and callers
  // answer a false result with SoftGyroFPList_clear, which releases what was obtained.
  for (int32_t** a : arrays) {
    *a = static_cast<int32_t*>(env_alloc(l->heap, m * 4));
    ok = ok && *a != nullptr;
  }
  l->blocks = static_cast<SoftGyroBlockHybrid*>(env_alloc(l->heap, m * int32_t(sizeof(SoftGyroBlockHybrid))));
  ok = ok && l->blocks != nullptr;
  if (ok && with_st) {
    l->stErr = static_cast<int32_t*>(env_alloc(l->heap, m * 8));
    ok = l->stErr != nullptr;
    if (ok) mem_set(l->stErr, 0, uint32_t(m) * 8u);
  }
  return ok;
}

inline bool near_inside(int32_t qx, int32_t qy, int32_t xlim, int32_t ylim) {
  return qx >= kNear && qx < xlim && qy >= kNear && qy < ylim;
}

// Exclusive upper bound of a Q15 centre: a size of 100 gives 97 * 32768 = 3178496. A size of 6 or
// less gives at most 3.0, so near_inside accepts nothing there. Sizes above 65538 saturate.
int32_t limit_of(int32_t size) {
  const int64_t v = (int64_t(size) - 3) * 32768;
  return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : int32_t(v);
}

// Predicts each block of [begin, end) by moving its reference centre with the motion, then lets
// the alignment kernel refine the prediction in place. Only entries of the given range are
// written, which lets SoftGyroFPList_updatePos run two ranges at once. Errors are ORed, so a
// failing block does not stop the others.
ErrorCode update_range(SoftGyroFPList* l, const Image* image, const Mvec8Real* motion, const int32_t* ranges,
                       int32_t begin, int32_t end) {
  ErrorCode st = VNR_OK;
  const int32_t xlim = limit_of(image->width), ylim = limit_of(image->height);
  for (int32_t i = begin; i < end; ++i) {
    int32_t qx = 0, qy = 0;
    st |= Mvec8Real_trans2DF32(motion, &qx, &qy, int32_t(uint32_t(l->refX[i]) << 15),
                               int32_t(uint32_t(l->refY[i]) << 15));
    if (near_inside(qx, qy, xlim, ylim)) {
      st |= l->funcTbl.alignment(&l->blocks[i], image, &qx, &qy, ranges, &l->strength[i]);
    } else {
      qx = qy = kSoftGyroOutside;
    }
    l->trackX[i] = qx;
    l->trackY[i] = qy;
    l->usedFlag[i] = 0;
  }
  return st;
}

struct UpdateTask {
  SoftGyroFPList* list;
  const Image* image;
  const Mvec8Real* motion;
  const int32_t* ranges;
  int32_t begin;
  int32_t end;
};

int32_t update_task(void* data) {
  const auto* t = static_cast<const UpdateTask*>(data);
  return int32_t(update_range(t->list, t->image, t->motion, t->ranges, t->begin, t->end));
}

}  // namespace

// Overwrites the whole list without releasing anything, so a list that still owns arrays must be
// cleared first. The table of kind 2 is a start value that SoftGyroFPList_set and
// SoftGyroFPList_loadPacked replace.
ErrorCode construct_SoftGyroFPList(SoftGyroFPList* list, Environment* heap) {
  if (list == nullptr || heap == nullptr) return VNR_ERROR_PARAM;
  *list = SoftGyroFPList{};
  list->heap = heap;
  return SoftGyroBlock_getFuncTbl(&list->funcTbl, 2);
}

ErrorCode destruct_SoftGyroFPList(SoftGyroFPList* list) {
  if (list == nullptr) return VNR_ERROR_PARAM;
  return SoftGyroFPList_clear(list);
}

// Empties the list but keeps heap and funcTbl, so it can be filled again. Nulling the pointers
// keeps a destruct after a clear from releasing an array twice.
ErrorCode SoftGyroFPList_clear(SoftGyroFPList* list) {
  if (list == nullptr) return VNR_ERROR_PARAM;
  list->num = 0;
  int32_t** arrays[7] = {&list->refX,     &list->refY,     &list->trackX, &list->trackY,
                         &list->strength, &list->usedFlag, &list->stErr};
  for (int32_t** a : arrays) {
    env_release(list->heap, *a);
    *a = nullptr;
  }
  env_release(list->heap, list->blocks);
  list->blocks = nullptr;
  return VNR_OK;
}

ErrorCode SoftGyroFPList_set(SoftGyroFPList* list, const FeatPntList* points, const Image* image,
                             uint32_t kind) {
  if (list == nullptr || points == nullptr || image == nullptr) return VNR_ERROR_PARAM;
  ErrorCode st = SoftGyroFPList_clear(list) | SoftGyroBlock_getFuncTbl(&list->funcTbl, kind);
  if (kind > 4) return st;
  const int32_t n = points->count;
  if (n <= 0 || points->points == nullptr) return st;
  if (!allocate_arrays(list, n, false)) return st | VNR_ERROR_MALLOC | SoftGyroFPList_clear(list);
  list->kind = int32_t(kind);
  const int64_t w = image->width, h = image->height;
  int32_t j = 0;
  // Compacts while copying: slot j is filled first and kept only if the point passes, otherwise
  // the next point overwrites it. With the second of three points rejected, the third lands in
  // slot 1 and num becomes 2.
  for (int32_t i = 0; i < n; ++i) {
    const FeatPnt& p = points->points[i];
    list->refX[j] = p.x;
    list->refY[j] = p.y;
    list->trackX[j] = list->trackY[j] = kSoftGyroLost;
    list->strength[j] = p.strength;
    list->usedFlag[j] = 0;
    // The centre keeps at least 4 pixels to each border: a width of 100 admits x from 4 to 95.
    if (p.x >= 4 && p.x <= w - 5 && p.y >= 4 && p.y <= h - 5 &&
        list->funcTbl.init(&list->blocks[j], image, p.x, p.y, p.strength) == VNR_OK) {
      ++j;
    }
  }
  list->num = j;
  list->stErr = static_cast<int32_t*>(env_alloc(list->heap, n * 8));
  if (list->stErr == nullptr) return st | VNR_ERROR_MALLOC | SoftGyroFPList_clear(list);
  mem_set(list->stErr, 0, uint32_t(n) * 8u);
  return st;
}

ErrorCode SoftGyroFPList_updatePos(SoftGyroFPList* list, const Image* image, const Mvec8Real* motion,
                                   const int32_t* ranges, ParallelExecutor* executor) {
  if (list == nullptr || image == nullptr || motion == nullptr) return VNR_ERROR_PARAM;
  if (list->num <= 0) return VNR_OK;
  if (ranges == nullptr || list->funcTbl.alignment == nullptr) return VNR_ERROR_PARAM;
  // Lists of more than 64 blocks are split in two: 101 blocks become [0, 50) and [50, 101).
  if (executor != nullptr && list->num > 64) {
    const int32_t half = list->num >> 1;
    UpdateTask t{list, image, motion, ranges, 0, half};
    ErrorCode st = ParallelExecutor_fork(executor, update_task, &t, int32_t(sizeof(t)));
    // The same record is rewritten for the second range, which requires that ParallelExecutor_fork
    // has already taken its own sizeof(t) bytes of it.
    t.begin = half;
    t.end = list->num;
    st |= ParallelExecutor_fork(executor, update_task, &t, int32_t(sizeof(t)));
    return st | ParallelExecutor_join(executor);
  }
  return update_range(list, image, motion, ranges, 0, list->num);
}

// Tracks like update_range, but aligns each block against a small patch around its prediction that
// has gone through the lookup table, so the image itself stays untreated. The two unnamed
// arguments have no effect.
ErrorCode SoftGyroFPList_updatePos2(SoftGyroFPList* list, const Image* image, const Mvec8Real* motion,
                                    const int32_t* ranges, int32_t, int32_t, const int32_t* lut) {
  if (list == nullptr || image == nullptr || motion == nullptr) return VNR_ERROR_PARAM;
  if (list->num <= 0) return VNR_OK;
  if (ranges == nullptr || lut == nullptr || list->funcTbl.alignment == nullptr) return VNR_ERROR_PARAM;
  const bool hybrid = list->kind == 2 || list->kind == 4;
  // ranges[1] counts only for kinds 2 and 4. The patch reaches R + 3 pixels to each side of the
  // centre: R = 8 gives S = 23 and h2 = 11.
  const int32_t R = hybrid && ranges[1] > ranges[0] ? ranges[1] : ranges[0];
  if (R < 0 || R > 4096) return VNR_ERROR_PARAM;
  const int32_t S = 2 * R + 7, h2 = S / 2;
  Image patch;
  construct_Image(&patch, list->heap);
  ErrorCode st = Image_init(&patch, S, S, nullptr, IMAGE_FORMAT_UINT8);
  if (st != VNR_OK || patch.dat0 == nullptr) {
    // Without a patch nothing can be tracked: every block is reported lost.
    for (int32_t i = 0; i < list->num; ++i) {
      list->trackX[i] = list->trackY[i] = kSoftGyroLost;
      list->usedFlag[i] = 0;
    }
    Image_init(&patch, 0, 0, nullptr, IMAGE_FORMAT_NONE);
    return st | VNR_ERROR_MALLOC;
  }
  const int32_t w = image->width, h = image->height;
  const int32_t xlim = limit_of(w), ylim = limit_of(h);
  const int32_t pp = image_pitch(&patch, 0), ip = image->dat0 != nullptr ? image_pitch(image, 0) : 0;
  for (int32_t i = 0; i < list->num; ++i) {
    int32_t qx = 0, qy = 0;
    st |= Mvec8Real_trans2DF32(motion, &qx, &qy, int32_t(uint32_t(list->refX[i]) << 15),
                               int32_t(uint32_t(list->refY[i]) << 15));
    if (near_inside(qx, qy, xlim, ylim) && image->dat0 != nullptr) {
      const int32_t ix = qx >> 15, iy = qy >> 15;
      bool complete = true;
      for (int32_t dy = -h2; dy <= h2; ++dy) {
        uint8_t* prow = patch.dat0 + int64_t(h2 + dy) * pp;
        const int32_t sy = iy + dy;
        for (int32_t dx = -h2; dx <= h2; ++dx) {
          const int32_t sx = ix + dx;
          if (sx >= 0 && sx < w && sy >= 0 && sy < h) {
            prow[h2 + dx] = uint8_t(lut[image->dat0[int64_t(sy) * ip + sx]]);
          } else {
            // A centre can pass near_inside and still lack a full patch: with h2 = 11, ix = 10
            // would need column -1. Such a block is marked outside rather than aligned against
            // leftovers of the previous patch.
            complete = false;
          }
        }
      }
      if (complete) {
        // The kernel works in patch coordinates. A prediction at 50.5 with h2 = 11 has its patch
        // origin at 39 and enters as 11.5; adding the origin back restores image coordinates. A
        // marker set by the kernel gets the origin added too.
        const int32_t ox = int32_t(uint32_t(ix - h2) << 15), oy = int32_t(uint32_t(iy - h2) << 15);
        int32_t lx = qx - ox, ly = qy - oy;
        st |= list->funcTbl.alignment(&list->blocks[i], &patch, &lx, &ly, ranges, &list->strength[i]);
        qx = lx + ox;
        qy = ly + oy;
      } else {
        qx = qy = kSoftGyroOutside;
      }
    } else {
      qx = qy = kSoftGyroOutside;
    }
    list->trackX[i] = qx;
    list->trackY[i] = qy;
    list->usedFlag[i] = 0;
  }
  Image_init(&patch, 0, 0, nullptr, IMAGE_FORMAT_NONE);
  return st;
}

// Adds to the history of each tracked block how far it lies from where the motion puts it;
// untracked blocks keep their sum and count.
ErrorCode SoftGyroFPList_updateSt(SoftGyroFPList* list, const Mvec8Real* motion) {
  if (list == nullptr || motion == nullptr) return VNR_ERROR_PARAM;
  list->stFrameNum += 1;
  ErrorCode st = VNR_OK;
  if (list->stErr == nullptr) return st;
  for (int32_t i = list->num - 1; i >= 0; --i) {
    if (list->trackX[i] < 0) continue;
    int32_t qx = 0, qy = 0;
    st |= Mvec8Real_trans2DF32(motion, &qx, &qy, int32_t(uint32_t(list->refX[i]) << 15),
                               int32_t(uint32_t(list->refY[i]) << 15));
    // Shifting Q15 by 10 leaves units of 1/32 pixel, and shifting the squared sum by 5 leaves 1/32
    // pixel squared: an error of one pixel gives 32, then 1024, then 32.
    const int64_t dx = (int64_t(list->trackX[i]) - qx) >> 10, dy = (int64_t(list->trackY[i]) - qy) >> 10;
    list->stErr[2 * i] = int32_t(int64_t(list->stErr[2 * i]) + ((dx * dx + dy * dy) >> 5));
    list->stErr[2 * i + 1] += 1;
  }
  return st;
}

ErrorCode SoftGyroFPList_copy(SoftGyroFPList* dst, const SoftGyroFPList* src) {
  if (dst == nullptr || src == nullptr) return VNR_ERROR_PARAM;
  // Clearing dst would otherwise release the very arrays about to be copied.
  if (dst == src) return VNR_OK;
  ErrorCode st = SoftGyroFPList_clear(dst);
  const int32_t n = src->num > 0 ? src->num : 0;
  // An empty source still gets arrays of one block, since allocate_arrays refuses 0; num stays 0.
  const int32_t m = n > 1 ? n : 1;
  if (!allocate_arrays(dst, m, true)) return st | VNR_ERROR_MALLOC | SoftGyroFPList_clear(dst);
  dst->num = n;
  const uint32_t bytes = uint32_t(n) * 4u;
  mem_copy(dst->refX, src->refX, bytes);
  mem_copy(dst->refY, src->refY, bytes);
  mem_copy(dst->trackX, src->trackX, bytes);
  mem_copy(dst->trackY, src->trackY, bytes);
  mem_copy(dst->strength, src->strength, bytes);
  mem_copy(dst->usedFlag, src->usedFlag, bytes);
  mem_copy(dst->blocks, src->blocks, uint32_t(n) * uint32_t(sizeof(SoftGyroBlockHybrid)));
  if (src->stErr != nullptr) mem_copy(dst->stErr, src->stErr, bytes * 2u);
  return st;
}

ErrorCode SoftGyroFPList_getDumpSize(const SoftGyroFPList* list, int32_t* size) {
  if (list == nullptr || size == nullptr) return VNR_ERROR_PARAM;
  int64_t total = 0;
  if (list->funcTbl.getPackedSize != nullptr) {
    for (int32_t i = 0; i < list->num; ++i) total += list->funcTbl.getPackedSize(&list->blocks[i]);
  }
  // The sum is kept in 64 bits, and size is written only when the total fits.
  if (total > INT32_MAX) return VNR_ERROR_PARAM;
  *size = int32_t(total);
  return VNR_OK;
}

ErrorCode SoftGyroFPList_dumpPacked(SoftGyroFPList* list, uint8_t* buffer) {
  if (list == nullptr || buffer == nullptr) return VNR_ERROR_PARAM;
  if (list->num <= 0) return VNR_OK;
  if (list->funcTbl.pack == nullptr) return VNR_ERROR_PARAM;
  ErrorCode st = VNR_OK;
  // Blocks are packed back to back, each advancing buffer by its own packed size, so buffer needs
  // room for the total that SoftGyroFPList_getDumpSize reports.
  for (int32_t i = 0; i < list->num; ++i) {
    st |= list->funcTbl.pack(&list->blocks[i], buffer, list->refX[i], list->refY[i], list->strength[i]);
    buffer += list->funcTbl.getPackedSize(&list->blocks[i]);
  }
  return st;
}

ErrorCode SoftGyroFPList_loadPacked(SoftGyroFPList* list, int32_t n, const uint8_t* buffer, uint32_t kind) {
  if (list == nullptr || buffer == nullptr) return VNR_OK;
  // Counts come from the caller's bytes: checked before the list changes.
  if (n < 0) return VNR_ERROR_PARAM;
  // The same bound as in allocate_arrays, tested before the clear so that a refused count leaves
  // the old list intact.
  if (int64_t(n) * int64_t(sizeof(SoftGyroBlockHybrid)) > INT32_MAX) return VNR_ERROR_MALLOC;
  ErrorCode st = SoftGyroFPList_clear(list) | SoftGyroBlock_getFuncTbl(&list->funcTbl, kind);
  if (kind > 4) return st;
  const int32_t m = n > 1 ? n : 1;
  if (!allocate_arrays(list, m, true)) return st | VNR_ERROR_MALLOC | SoftGyroFPList_clear(list);
  list->num = n;
  mem_set(list->blocks, 0, uint32_t(m) * uint32_t(sizeof(SoftGyroBlockHybrid)));
  for (int32_t i = 0; i < n; ++i) {
    list->refX[i] = list->refY[i] = list->strength[i] = 0;
    st |= list->funcTbl.unpack(&list->blocks[i], &list->refX[i], &list->refY[i], &list->strength[i], buffer);
    // The size is asked of the record just unpacked, so this step must follow unpack.
    buffer += list->funcTbl.getPackedSize(&list->blocks[i]);
    list->trackX[i] = list->trackY[i] = kSoftGyroLost;
    list->usedFlag[i] = 0;
  }
  return st;
}

}  // namespace vnr::VNR_INSTANCE

#endif  // VNR_HAS_MILSM
