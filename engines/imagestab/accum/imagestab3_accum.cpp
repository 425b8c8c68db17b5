// The accumulation object: construction, the installs, the block driver and the amplification tables.
#include "engines/imagestab/accum/imagestab3_accum.h"

#include <cstring>

#include "engines/imagestab/accum/accum_kernels.h"

namespace vnr::VNR_INSTANCE {
namespace {

using accum::AccumSet;

// Frees through the object's own environment, the one the buffers and tables here are allocated
// from, so a->env must still be the environment of the allocation.
void release(ImageStab3Accum* a, void* p) {
  env_release(a->env, p);
}

// Takes the pointer by reference and clears it along with the free, so that a later install or
// destruct cannot release the same memory twice and a kernel cannot be handed a stale address.
template <class P>
void release_null(ImageStab3Accum* a, P*& p) {
  release(a, p);
  p = nullptr;
}

// Work-buffer bytes per block pixel: six 32-bit words for the YUV sets, one for the Bayer sets.
ErrorCode realloc_work_buffer(ImageStab3Accum* a, int index, uint32_t bytesPerPixel, uint32_t blockShift) {
  // The old buffer goes before the new one is requested: a failed allocation leaves the field
  // null, never a buffer sized for an earlier block shift.
  release_null(a, a->workBuffer[index]);
  // The block area is 2^(2 x blockShift) pixels: 24 bytes per pixel at shift 4 give 24 << 8 = 6144
  // bytes. At the largest accepted shift, 8, the result is 1572864, well inside the signed size
  // passed to the allocator.
  const uint32_t bytes = bytesPerPixel << (2 * blockShift);
  a->workBuffer[index] = static_cast<uint32_t*>(env_alloc(a->env, int32_t(bytes)));
  return a->workBuffer[index] != nullptr ? VNR_OK : VNR_ERROR_MALLOC;
}

// Slots 36 to 40 and 43 to 51: the slots a set writes.
void write_set_slots(ImageStab3Accum* a, const ImageStab3AccumKernels& k) {
  // Slots 41, 42 and 52 to 54 are left alone, so the driver that ImageStab3Accum_init stores
  // beforehand survives. Passing a value-initialised table therefore empties a set without
  // removing the driver.
  ImageStab3AccumKernels& t = a->kernelTable;
  t.setGain = k.setGain;
  t.shrink2 = k.shrink2;
  t.isGhostBlock = k.isGhostBlock;
  t.isGhostBlockHalf = k.isGhostBlockHalf;
  t.copyWithGain = k.copyWithGain;
  t.accumBlockUniform = k.accumBlockUniform;
  t.accumBlockUniformHalf = k.accumBlockUniformHalf;
  t.accumBlockFirst = k.accumBlockFirst;
  t.accumBlockFirstHalf = k.accumBlockFirstHalf;
  t.accumBlockAdd = k.accumBlockAdd;
  t.accumBlockAddHalf = k.accumBlockAddHalf;
  t.accumBlockFinish = k.accumBlockFinish;
  t.accumBlockFinishHalf = k.accumBlockFinishHalf;
  t.reduceNoiseBlock[0] = k.reduceNoiseBlock[0];
}

// The upper limit matters beyond the buffer size: a block of 2^8 pixels has a half size of 128,
// which fits the 8-bit halfWidth and halfHeight of a BlockRecord, while the 256 of a 2^9 block
// would not.
bool valid_install_args(const ImageStab3Accum* a, const Image* image, uint32_t blockShift) {
  return a != nullptr && image != nullptr && blockShift >= 1 && blockShift <= 8;
}

// The common install step of the layouts with a kernel set: both work buffers, the masks, the set's
// slots and its amplification tables at the object's gain (so that no kernel finds a missing table or
// one of another sample depth). A failed table build empties the set's slots again.
ErrorCode install_set(ImageStab3Accum* a, uint32_t blockShift, AccumSet set, bool bayer) {
  if (set == AccumSet::none) {
    release_null(a, a->workBuffer[0]);
    release_null(a, a->workBuffer[1]);
    return VNR_ERROR_UNSUPPORTED;
  }
  const uint32_t perPixel = bayer ? 4 : 24;
  ErrorCode st = realloc_work_buffer(a, 0, perPixel, blockShift);
  if (st != VNR_OK) return st;
  st = realloc_work_buffer(a, 1, perPixel, blockShift);
  // If just this second allocation fails, the first buffer stays owned by the object and is freed
  // by the next install or by the destructor.
  if (st != VNR_OK) return st;
  // ANDing with -2 clears the lowest bit, so displaced x positions are even: 7 becomes 6 and -3
  // becomes -4. In y, -1 changes nothing, whereas the mosaics need -2 as well so that a displaced
  // block starts on the same colour of the 2x2 pattern. ImageStab3_calcBlockMap applies both
  // masks.
  a->alignMaskX = -2;
  a->alignMaskY = bayer ? -2 : -1;
  const ImageStab3AccumKernels k = accum::accum_kernel_set(set);
  write_set_slots(a, k);
  // Must follow the slot writes, because the gain entry is reached through the table just filled.
  // It uses the gain already held by the object, so a reinstall keeps an earlier gain.
  if (a->kernelTable.setGain(a, a->gain) != VNR_OK) {
    write_set_slots(a, ImageStab3AccumKernels{});
    return VNR_ERROR_MALLOC;
  }
  return VNR_OK;
}

// The set of a format, restricted to the formats a per-layout step handles.
AccumSet set_for(const Image* image, int32_t lo, int32_t hi, int32_t alt = -1) {
  const int32_t f = image->format;
  if ((f < lo || f > hi) && f != alt) return AccumSet::none;
  return accum::accum_set_of_format(f);
}

// 2^24 / n rounded to nearest, ties to even.
uint32_t reciprocal(uint32_t n) {
  // Numerator and denominator are doubled so that the added half stays an integer: (2^25 + n) / 2n
  // is 2^24 / n + 1/2. For n = 3 this is 33554435 / 6, hence 5592405. n must not be 0; the table's
  // entry 0 is set separately for that reason.
  const uint64_t num = (uint64_t(1) << 25) + n;
  uint64_t q = num / (2 * uint64_t(n));
  if (num % (2 * uint64_t(n)) == 0 && (q & 1)) --q;
  return uint32_t(q);
}

// Magnitude bits of a signed value: the smallest m >= 0 with -2^m <= v < 2^m.
int32_t magnitude_bits(int64_t v) {
  int32_t m = 0;
  while (v < -(int64_t(1) << m) || v >= (int64_t(1) << m)) ++m;
  return m;
}

}  // namespace

ErrorCode construct_ImageStab3Accum(ImageStab3Accum* a, Environment* env) {
  if (a == nullptr) return VNR_ERROR_PARAM;
  // Null pointers and empty slots are what the installs and the destructor rely on: without this
  // fill the first install would release garbage addresses.
  std::memset(static_cast<void*>(a), 0, sizeof(*a));
  a->env = env;
  // ImageStab3_shrink2 reaches the install through this pointer and refuses to run when it is
  // null.
  a->initFn = &ImageStab3Accum_init;
  a->ghostCellShift = 2;
  // 32768 is 1.0 in Q15. It has to be set before the first install, which builds the amplification
  // tables from this field.
  a->gain = kAccumUnitGain;
  return VNR_OK;
}

// The object itself, its environment and the borrowed accumulator image are left to their owners.
// Pointers and entry counts are reset together so that no count describes a freed table.
ErrorCode destruct_ImageStab3Accum(ImageStab3Accum* a) {
  if (a == nullptr) return VNR_ERROR_PARAM;
  release_null(a, a->workBuffer[0]);
  release_null(a, a->workBuffer[1]);
  release_null(a, a->diffWeightTable);
  a->diffWeightRows = 0;
  release_null(a, a->ampTableLuma);
  a->ampTableLumaEntries = 0;
  release_null(a, a->ampTableChroma);
  return VNR_OK;
}

// Stores what the layouts share, then hands over to one layout step chosen by format. The steps
// check their arguments again because they are callable on their own.
ErrorCode ImageStab3Accum_init(ImageStab3Accum* a, Image* image, uint32_t blockShift, int32_t frameCount,
                               int32_t noiseLevel) {
  if (!valid_install_args(a, image, blockShift)) return VNR_ERROR_PARAM;
  a->image = image;
  a->blockShift = blockShift;
  a->recipTable[0] = 0;
  for (uint32_t n = 1; n < kAccumRecipEntries; ++n) a->recipTable[n] = reciprocal(n);
  // Put in before the layout step, and also present for planar 4:2:2, where the driver itself
  // reports the missing block kernels.
  a->kernelTable.accumBlock = &ImageStab3Accum_accumBlock;
  const int32_t f = image->format;
  // Remains the result when no branch below matches, which includes the Bayer formats in a build
  // without their sets.
  ErrorCode st = VNR_ERROR_UNSUPPORTED;
  if (f >= IMAGE_FORMAT_YUV422_YUYV && f <= IMAGE_FORMAT_YUV422_UVYY) {
    st = ImageStab3Accum_initYuv422I(a, image, blockShift, frameCount, noiseLevel);
  } else if (f == IMAGE_FORMAT_YUV422_PLANAR) {
    st = ImageStab3Accum_initYuv422P(a, image, blockShift, frameCount, noiseLevel);
  } else if (f == IMAGE_FORMAT_YUV422_SEMIPLANAR || f == IMAGE_FORMAT_YVU422_SEMIPLANAR) {
    st = ImageStab3Accum_initYcc422SP(a, image, blockShift, frameCount, noiseLevel);
  } else if (f == IMAGE_FORMAT_YUV420_PLANAR) {
    st = ImageStab3Accum_initYuv420P(a, image, blockShift, frameCount, noiseLevel);
  } else if (f == IMAGE_FORMAT_YUV420_SEMIPLANAR || f == IMAGE_FORMAT_YVU420_SEMIPLANAR) {
    st = ImageStab3Accum_initYcc420SP(a, image, blockShift, frameCount, noiseLevel);
#if VNR_ISTAB_HAS_BAYER_SETS
  } else if ((f >= IMAGE_FORMAT_BAYER8_RGGB && f <= IMAGE_FORMAT_BAYER10_UNPACKED_BGGR) ||
             (f >= IMAGE_FORMAT_BAYER12_UNPACKED_RGGB && f <= IMAGE_FORMAT_BAYER16_BGGR)) {
    st = ImageStab3Accum_initBayer(a, image, blockShift, frameCount, noiseLevel);
#endif
  }
  if (st != VNR_OK) {
    release_null(a, a->diffWeightTable);
    a->diffWeightRows = 0;
    return st;
  }
  // Has to come after the layout step, which fills slot 51 from the kernel set and would undo an
  // earlier clearing.
  if (noiseLevel < 0) {
    a->kernelTable.reduceNoiseBlock[0] = nullptr;
    a->kernelTable.reduceNoiseBlock[2] = nullptr;
  }
  return VNR_OK;
}

// Both chroma orders are admitted here; the kernel set itself is looked up from the image's exact
// format.
ErrorCode ImageStab3Accum_initYcc420SP(ImageStab3Accum* a, Image* image, uint32_t blockShift, int32_t,
                                       int32_t) {
  if (!valid_install_args(a, image, blockShift)) return VNR_ERROR_PARAM;
  return install_set(a, blockShift,
                     set_for(image, IMAGE_FORMAT_YUV420_SEMIPLANAR, IMAGE_FORMAT_YUV420_SEMIPLANAR,
                             IMAGE_FORMAT_YVU420_SEMIPLANAR),
                     false);
}

ErrorCode ImageStab3Accum_initYcc422SP(ImageStab3Accum* a, Image* image, uint32_t blockShift, int32_t,
                                       int32_t) {
  if (!valid_install_args(a, image, blockShift)) return VNR_ERROR_PARAM;
  return install_set(a, blockShift,
                     set_for(image, IMAGE_FORMAT_YUV422_SEMIPLANAR, IMAGE_FORMAT_YUV422_SEMIPLANAR,
                             IMAGE_FORMAT_YVU422_SEMIPLANAR),
                     false);
}

ErrorCode ImageStab3Accum_initYuv420P(ImageStab3Accum* a, Image* image, uint32_t blockShift, int32_t,
                                      int32_t) {
  if (!valid_install_args(a, image, blockShift)) return VNR_ERROR_PARAM;
  return install_set(a, blockShift, set_for(image, IMAGE_FORMAT_YUV420_PLANAR, IMAGE_FORMAT_YUV420_PLANAR),
                     false);
}

// The packed 4:2:2 orders have consecutive codes, so one range covers them and no alternative
// format is given.
ErrorCode ImageStab3Accum_initYuv422I(ImageStab3Accum* a, Image* image, uint32_t blockShift, int32_t,
                                      int32_t) {
  if (!valid_install_args(a, image, blockShift)) return VNR_ERROR_PARAM;
  return install_set(a, blockShift, set_for(image, IMAGE_FORMAT_YUV422_YUYV, IMAGE_FORMAT_YUV422_UVYY),
                     false);
}

// Success here does not mean that blocks can be accumulated: the install returns VNR_OK, but the
// driver then finds its kernels empty and answers VNR_ERROR_UNSUPPORTED.
ErrorCode ImageStab3Accum_initYuv422P(ImageStab3Accum* a, Image* image, uint32_t blockShift, int32_t,
                                      int32_t) {
  if (!valid_install_args(a, image, blockShift)) return VNR_ERROR_PARAM;
  if (image->format != IMAGE_FORMAT_YUV422_PLANAR) {
    release_null(a, a->workBuffer[0]);
    return VNR_ERROR_UNSUPPORTED;
  }
  // No kernel set serves planar 4:2:2: the slots of an earlier layout are emptied so that callers
  // refuse the operations instead of running that layout's kernels on this image.
  write_set_slots(a, ImageStab3AccumKernels{});
  const ErrorCode st = realloc_work_buffer(a, 0, 24, blockShift);
  a->alignMaskX = -2;
  a->alignMaskY = -1;
  return st;
}

#if VNR_ISTAB_HAS_BAYER_SETS
ErrorCode ImageStab3Accum_initBayer(ImageStab3Accum* a, Image* image, uint32_t blockShift, int32_t, int32_t) {
  if (!valid_install_args(a, image, blockShift)) return VNR_ERROR_PARAM;
  const int32_t f = image->format;
  // The Bayer codes form two separate ranges, which set_for cannot express, so the test is made
  // here and other formats are turned into the empty set.
  const bool bayer = (f >= IMAGE_FORMAT_BAYER8_RGGB && f <= IMAGE_FORMAT_BAYER10_UNPACKED_BGGR) ||
                     (f >= IMAGE_FORMAT_BAYER12_UNPACKED_RGGB && f <= IMAGE_FORMAT_BAYER16_BGGR);
  return install_set(a, blockShift, bayer ? accum::accum_set_of_format(f) : AccumSet::none, true);
}
#endif

// Turns one block into kernel calls in three steps: new counts and weights, one displacement
// vector per corner, then one call per distinct vector. The caller decides through increments
// which corners take part.
ErrorCode ImageStab3Accum_accumBlock(ImageStab3Accum* a, const Image* newImage, int32_t half,
                                     BlockRecord* record, const uint8_t* increments, int32_t worker) {
  if (a == nullptr || newImage == nullptr || record == nullptr || increments == nullptr)
    return VNR_ERROR_PARAM;
  const ImageStab3AccumKernels& k = a->kernelTable;
  const bool hf = half != 0;
  const AccumUniformFn uniform = hf ? k.accumBlockUniformHalf : k.accumBlockUniform;
  const AccumVectorFn first = hf ? k.accumBlockFirstHalf : k.accumBlockFirst;
  const AccumVectorFn add = hf ? k.accumBlockAddHalf : k.accumBlockAdd;
  const AccumFinishFn finish = hf ? k.accumBlockFinishHalf : k.accumBlockFinish;
  // Tested before any count changes, since a refused block must not look averaged. The finish
  // kernel is not required here and is skipped below when its slot is empty.
  if (uniform == nullptr || first == nullptr || add == nullptr) return VNR_ERROR_UNSUPPORTED;

  int32_t weights[4];
  for (int c = 0; c < 4; ++c) {
    // Counts saturate at 255 so that a counted corner never wraps to 0; an uncounted corner gets
    // weight 0.
    const uint32_t inc = increments[c];
    uint32_t n = uint32_t(record->count[c]) + inc;
    if (n > 255) n = 255;
    record->count[c] = uint8_t(n);
    if (inc == 0 || n == 0) {
      weights[c] = 0;
    } else {
      // The weight is the new frame's share of a running average. A corner at count 1 with
      // increment 1 reaches n = 2 and gets 65538 / 4 = 16384, one half; at n = 3 it gets 65539 / 6
      // = 10923, one third. The half is added in the numerator, and the next line moves an exact
      // tie to the even value.
      const uint64_t num = uint64_t(n) + 65536 * uint64_t(inc);
      uint64_t q = num / (2 * uint64_t(n));
      if (num % (2 * uint64_t(n)) == 0 && (q & 1)) --q;
      weights[c] = int32_t(q);
    }
  }
  const int32_t w = 2 * int32_t(record->halfWidth), h = 2 * int32_t(record->halfHeight);
  const int32_t origin[2] = {int32_t(record->centreX) - record->halfWidth,
                             int32_t(record->centreY) - record->halfHeight};
  int32_t vec[8];
  for (int c = 0; c < 4; ++c) {
    // Shifts each displaced corner back by its place in the block (bit 0 of c is right, bit 1 is
    // bottom), giving the top-left of the block as that corner sees it. Under pure translation all
    // four agree: with w = h = 16, (100,50), (116,50), (100,66) and (116,66) all become (100,50).
    vec[2 * c] = int32_t(record->corner[c].x) - ((c & 1) ? w : 0);
    vec[2 * c + 1] = int32_t(record->corner[c].y) - ((c & 2) ? h : 0);
  }
  bool handled[4] = {false, false, false, false};
  for (int c = 0; c < 4; ++c) {
    // Corners with equal vectors share one kernel call. For vectors A, B, A, B the pass at c = 0
    // takes corners 0 and 2 with masks {32768, 0, 32768, 0}, and the pass at c = 1 takes the other
    // two. Each corner is thus at full mask in exactly one call.
    if (handled[c]) continue;
    int32_t masks[4] = {0, 0, 0, 0};
    int members = 0;
    for (int d = c; d < 4; ++d) {
      if (!handled[d] && vec[2 * d] == vec[2 * c] && vec[2 * d + 1] == vec[2 * c + 1]) {
        masks[d] = kAccumUnitGain;
        handled[d] = true;
        ++members;
      }
    }
    // One vector for the whole block needs no work buffer: the uniform kernel gets the origin and
    // weights directly, and the finish kernel must not run after it.
    if (c == 0 && members == 4) {
      uniform(a, newImage, origin, vec, w, h, weights);
      return VNR_OK;
    }
    (c == 0 ? first : add)(a, newImage, &vec[2 * c], w, h, masks, worker);
  }
  // The first and add calls receive neither the block origin nor the weights; those arrive here,
  // with the same worker index, so this call has to come last.
  if (finish != nullptr) finish(a, origin, w, h, weights, worker);
  return VNR_OK;
}

// The caller owns the returned table. With offset 128 and gain 65536 (2.0), entry 100 is 128 - 56
// = 72, so values are stretched about the offset, which itself stays fixed.
uint8_t* ImageStab3Accum_createAmpTable8(ImageStab3Accum* a, int32_t offset, int32_t gain) {
  if (a == nullptr) return nullptr;
  uint8_t* t = static_cast<uint8_t*>(env_alloc(a->env, 256));
  if (t == nullptr) return nullptr;
  // The running value 16384 - o x g + i x g, in 32-bit two's complement as the table has always been
  // built (gains below 2^23 never wrap).
  uint32_t run = 16384u - uint32_t(offset) * uint32_t(gain);
  for (int32_t i = 0; i < 256; ++i) {
    // The right shift rounds down, and the 16384 already in the running value makes that a
    // rounding to nearest. The clamp is needed for gains above 1: at offset 0 and gain 2.0, entry
    // 200 would be 400 and is stored as 255.
    const int32_t v = offset + (int32_t(run) >> 15);
    t[i] = uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
    run += uint32_t(gain);
  }
  return t;
}

uint16_t* ImageStab3Accum_createAmpTable16(ImageStab3Accum* a, int32_t bits, int32_t offset, int32_t gain) {
  if (a == nullptr || bits < 1 || bits > 16) return nullptr;
  const int32_t n = int32_t(1) << bits;
  uint16_t* t = static_cast<uint16_t*>(env_alloc(a->env, 2 * n));
  if (t == nullptr) return nullptr;
  // Upper bound for the bits of (i - offset) x gain: the wider of the two extreme differences, at
  // i = 0 and i = n - 1, plus the width of the gain.
  const int32_t p = (magnitude_bits(-int64_t(offset)) > magnitude_bits(int64_t(n) - 1 - offset)
                         ? magnitude_bits(-int64_t(offset))
                         : magnitude_bits(int64_t(n) - 1 - offset)) +
                    magnitude_bits(gain);
  int32_t k = p > 31 ? p - 31 : 0;
  // The cap keeps the final shift 15 - k at 1 or more and the rounding term at 1 or more.
  if (k > 14) k = 14;
  // Example for 16 bits, offset 0, gain 65536: p = 16 + 17 = 33, so k = 2 and g = 16384. The
  // rounding term is then 4096 and the shift 13, and entry 100 becomes (4096 + 1638400) >> 13 =
  // 200, still twice the input.
  const int64_t g = k > 0 ? (int64_t(gain) + (int64_t(1) << (k - 1))) >> k : gain;
  const int64_t round = int64_t(1) << (14 - k);
  for (int32_t i = 0; i < n; ++i) {
    const int64_t v = offset + ((round + int64_t(i - offset) * g) >> (15 - k));
    t[i] = uint16_t(v < 0 ? 0 : v >= n ? n - 1 : v);
  }
  return t;
}

}  // namespace vnr::VNR_INSTANCE
