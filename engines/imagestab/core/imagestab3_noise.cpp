// Noise reduction of the merged image: a range-weighted filter whose range narrows with the number of
// frames merged into each block, in two row halves on the core's executor.
//
// In place the halves would race at the seam (each reads up to two rows of the other's half). The rows
// around the seam are saved before the tasks start and each task reads the other half's rows from that
// copy, so each half is filtered in raster order, in place, against the seam rows as they were before the
// call, whatever the timing.
#include "engines/imagestab/core/imagestab3_noise.h"

#include "image/image_if.h"
#include "image/image_yuv422_interleaved.h"
#include "runtime/memory.h"

namespace vnr::VNR_INSTANCE {

// The rows [first, first + count) of each plane of the source around the seam, as they were before the
// tasks started.
struct ImageStab3NoiseSeam {
  // Indexed by image plane number, not by view. Only the planes being filtered get entries; the
  // rest keep count 0, which makes row_of fall back to the source.
  const uint8_t* rows[3];
  int32_t first[3];
  int32_t count[3];
  int32_t pitch[3];
};

namespace {

// The range test relies on the interleaved formats having consecutive enumerator values.
bool interleaved(int32_t f) {
  return f >= IMAGE_FORMAT_YUV422_YUYV && f <= IMAGE_FORMAT_YUV422_UVYY;
}
bool is420(int32_t f) {
  return f == IMAGE_FORMAT_YUV420_PLANAR || f == IMAGE_FORMAT_YUV420_SEMIPLANAR ||
         f == IMAGE_FORMAT_YVU420_SEMIPLANAR;
}

// Normal weighs the 8 surrounding samples, light the 4 direct ones, and fine the 12 with |dc| +
// |dr| <= 2. Fine is the only one that reaches two rows away, which sets the size of the seam
// copy.
enum class Hood { normal, fine, light };

// Column offset first, then row offset. The column offset counts samples of the same component, so
// filter_plane multiplies it by the view's step.
struct Offset {
  int32_t dc, dr;
};
constexpr Offset kNormal[8] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}};
constexpr Offset kLight[4] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
constexpr Offset kFine[12] = {{-2, 0}, {-1, 0}, {1, 0},   {2, 0},  {0, -2}, {0, -1},
                              {0, 1},  {0, 2},  {-1, -1}, {1, -1}, {-1, 1}, {1, 1}};

// One plane as the filter sees it: `samples` samples per row of one component sequence, sample j at byte
// offset_of(j); neighbours `step` samples apart.
struct PlaneView {
  int plane;  // index of the plane in the image (for the seam copy)
  uint8_t* dst;
  const uint8_t* src;
  int32_t pitchD, pitchS;
  int32_t rows;
  int32_t samples;
  // With pos {1, 3}, sample 5 lies in group 2 at byte 2 * 4 + 3 = 11, and its right neighbour at
  // step 2 is sample 7 at byte 15, the same chroma component.
  bool grouped;  // samples in 4-byte groups at pos[j & 1]
  int32_t pos[2];
  // 2 where the two chroma components alternate in one row, so that U is weighed only against U
  // and V only against V; 1 otherwise.
  int32_t step;
  inline int64_t offset_of(int32_t j) const { return grouped ? int64_t(j >> 1) * 4 + pos[j & 1] : j; }
};

// Filters rows [r0, r1) of one view. In place, the rows above and the samples to the left within
// the same half are already filtered when they are read, so the raster order is part of the
// result. Rows outside [ownFirst, ownEnd) come from the seam copy, because the other task may be
// writing them.
template <Hood K>
void filter_plane(const PlaneView& pv, const Image* map, uint32_t colShift, uint32_t rowShift,
                  const uint8_t* weights, uint32_t weightRows, const uint32_t* recip, int32_t r0, int32_t r1,
                  bool chroma, const ImageStab3NoiseSeam* seam, int32_t ownFirst, int32_t ownEnd) {
  constexpr int32_t radius = K == Hood::fine ? 2 : 1;
  const Offset* hood = K == Hood::normal ? kNormal : K == Hood::fine ? kFine : kLight;
  constexpr int cnt = K == Hood::normal ? 8 : K == Hood::fine ? 12 : 4;
  // The margin in samples at each row end whose neighbours would fall outside the row: for fine
  // interleaved chroma, 2 * 2 = 4 samples.
  const int32_t R = pv.rows, N = pv.samples, edge = radius * pv.step;
  const int32_t mw = map->width, mh = map->height;
  // The row to read: the saved copy for rows of the other half, else the source itself.
  auto row_of = [&](int32_t r) -> const uint8_t* {
    if (seam != nullptr && (r < ownFirst || r >= ownEnd)) {
      const int p = pv.plane;
      const int32_t i = r - seam->first[p];
      if (i >= 0 && i < seam->count[p]) return seam->rows[p] + int64_t(i) * seam->pitch[p];
    }
    return pv.src + int64_t(r) * pv.pitchS;
  };
  for (int32_t r = r0; r < r1; ++r) {
    uint8_t* out = pv.dst + int64_t(r) * pv.pitchD;
    const uint8_t* in = pv.src + int64_t(r) * pv.pitchS;
    // Rows without a full neighbourhood, and planes too narrow to have an interior sample, pass
    // through unfiltered. In place they already hold the right values.
    if (r < radius || r >= R - radius || N <= 2 * edge) {
      if (out != in)
        for (int32_t j = 0; j < N; ++j) out[pv.offset_of(j)] = in[pv.offset_of(j)];
      continue;
    }
    // The centre row is always entry 2. With radius 1 entries 0 and 4 stay unset, which holds only
    // because those hoods have no row offset beyond 1.
    const uint8_t* rows[5];
    for (int32_t d = -radius; d <= radius; ++d) rows[d + 2] = row_of(r + d);
    int32_t br = int32_t(uint32_t(r) >> rowShift);
    // Rows past the last whole block use the last block row; columns are clamped the same way
    // below.
    if (br >= mh) br = mh - 1;
    const uint8_t* mrow = map->dat0 + int64_t(br) * mw;
    for (int32_t j = 0; j < N; ++j) {
      const int64_t oj = pv.offset_of(j);
      if (j < edge || j >= N - edge) {
        if (out != in) out[oj] = in[oj];
        continue;
      }
      int32_t bc = int32_t(uint32_t(j) >> colShift);
      if (bc >= mw) bc = mw - 1;
      // The block's count picks the weight row, and a higher count means a narrower range. Counts
      // beyond the table use its last, narrowest row.
      uint32_t v = mrow[bc];
      if (v >= weightRows) v = weightRows - 1;
      const uint8_t* wrow = weights + size_t(512) * v;
      // Read before out[oj] is written, so in place the centre is still the unfiltered sample.
      const int32_t c = rows[2][oj];
      uint32_t sw = 0;
      if (!chroma) {
        // The centre has the fixed weight 256, while a neighbour has at most 255. The total weight
        // therefore never drops below 256, even when every neighbour is out of range.
        uint64_t acc = uint64_t(256) * uint32_t(c);
        for (int k = 0; k < cnt; ++k) {
          const int32_t p = rows[2 + hood[k].dr][pv.offset_of(j + hood[k].dc * pv.step)];
          // p - c lies in -255..255, so the index stays within 1..511 of the 512-byte row.
          const uint32_t w = wrow[256 + p - c];
          sw += w;
          acc += uint64_t(w) * uint32_t(p);
        }
        // recip is indexed by the total weight, so it must reach 256 + 12 * 255 = 3316 for the
        // fine hood. Adding 2^23 before the shift by 24 rounds to nearest.
        const uint64_t res = (uint64_t(recip[256 + sw]) * acc + (uint64_t(1) << 23)) >> 24;
        out[oj] = uint8_t(res > 255 ? 255 : res);
      } else {
        // Chroma is summed as signed distance from the neutral value 128, so that rounding treats
        // both directions alike.
        int32_t t = 256 * (c - 128);
        for (int k = 0; k < cnt; ++k) {
          const int32_t p = rows[2 + hood[k].dr][pv.offset_of(j + hood[k].dc * pv.step)];
          const uint32_t w = wrow[256 + p - c];
          sw += w;
          t += int32_t(w) * (p - 128);
        }
        const int64_t P = int64_t(recip[256 + sw]) * t;
        const int64_t half = int64_t(1) << 23;
        // The negative case is negated before the shift so that halves round away from zero on
        // both sides: 1.5 * 2^24 gives 2 and -1.5 * 2^24 gives -2. A plain shift would give -1 for
        // the latter and tint the result.
        const int64_t q = P >= 0 ? (P + half) >> 24 : -((-P + half) >> 24);
        const int64_t res = q + 128;
        out[oj] = uint8_t(res < 0 ? 0 : res > 255 ? 255 : res);
      }
    }
  }
}

// The planes of the layout that the selector names.
int plane_views(Image* dst, const Image* src, int32_t plane, PlaneView* pv) {
  const int32_t F = src->format, W = src->width, H = src->height;
  auto make = [&](int p, int32_t rows, int32_t samples, int32_t step) {
    PlaneView v{};
    v.plane = p;
    v.dst = image_plane(dst, p);
    v.src = image_plane(src, p);
    v.pitchD = image_pitch(dst, p);
    v.pitchS = image_pitch(src, p);
    v.rows = rows;
    v.samples = samples;
    v.step = step;
    return v;
  };
  if (interleaved(F)) {
    int32_t y0, y1, u, vv;
    ImageYuv422Interleaved_getYuvIndex(&y0, &y1, &u, &vv, F);
    // Interleaved chroma has W samples per row, both components together, hence step 2.
    PlaneView v = make(0, H, W, plane == 0 ? 1 : 2);
    v.grouped = true;
    // Chroma sample j: the group's first chroma byte for even j, its second for odd j, in memory order.
    const int32_t c0 = u < vv ? u : vv, c1 = u < vv ? vv : u;
    v.pos[0] = plane == 0 ? y0 : c0;
    v.pos[1] = plane == 0 ? y1 : c1;
    pv[0] = v;
    return 1;
  }
  if (plane == 0) {
    pv[0] = make(0, H, W, 1);
    return 1;
  }
  const int32_t cr = is420(F) ? H / 2 : H;
  if (image_is_any_semiplanar(F)) {
    // A semiplanar chroma row is treated as W alternating samples rather than W / 2 pairs, so its
    // column index matches the luma column.
    pv[0] = make(1, cr, W, 2);
    return 1;
  }
  pv[0] = make(1, cr, (W + 1) / 2, 1);
  pv[1] = make(2, cr, (W + 1) / 2, 1);
  return 2;
}

template <Hood K>
int32_t noise_kernel(Image* dst, const Image* src, const Image* map, const uint8_t* shifts,
                     const uint8_t* weights, const uint32_t* recip, const int32_t* rows, int32_t plane,
                     uint32_t weightRows, const ImageStab3NoiseSeam* seam) {
  const int32_t F = dst->format;
  if (F < IMAGE_FORMAT_YUV422_YUYV || F > IMAGE_FORMAT_YVU420_SEMIPLANAR) return VNR_OK;
  PlaneView pv[2];
  const int np = plane_views(dst, src, plane, pv);
  const bool half = plane != 0 && is420(F);
  // The luma row bounds are halved for 4:2:0 chroma. The split between the tasks is even, so both
  // halves meet at the same chroma row.
  const int32_t r0 = half ? rows[1] / 2 : rows[1], r1 = half ? rows[3] / 2 : rows[3];
  for (int i = 0; i < np; ++i)
    filter_plane<K>(pv[i], map, shifts[0], shifts[1], weights, weightRows, recip, r0, r1, plane != 0, seam,
                    r0, r1);
  return VNR_OK;
}

// The copy of the selected samples when the strength switches the filter off.
ErrorCode copy_through(const Image* dst, const Image* src, int32_t plane) {
  // A shared plane 0 is taken to mean the same image, so there is nothing to copy.
  if (dst->dat0 == src->dat0) return VNR_OK;
  const int32_t F = src->format;
  if (F < IMAGE_FORMAT_YUV422_YUYV || F > IMAGE_FORMAT_YVU420_SEMIPLANAR) return VNR_ERROR_UNSUPPORTED;
  PlaneView pv[2];
  const int np = plane_views(const_cast<Image*>(dst), src, plane, pv);
  for (int i = 0; i < np; ++i)
    for (int32_t r = 0; r < pv[i].rows; ++r)
      for (int32_t j = 0; j < pv[i].samples; ++j)
        pv[i].dst[int64_t(r) * pv[i].pitchD + pv[i].offset_of(j)] =
            pv[i].src[int64_t(r) * pv[i].pitchS + pv[i].offset_of(j)];
  return VNR_OK;
}

}  // namespace

// Row d of the weight table: 255 (q^2 - d^2) / q^2 rounded to nearest, ties to even, below q; else 0.
void imagestab3_build_weight_rows(uint8_t* table, int32_t n, int32_t S) {
  for (int32_t r = 0; r < n; ++r) {
    // Row r serves blocks with count r and has range q = S / (r + 1), rounded. With S = 40, row 0
    // has q = 40 and row 3 has q = 10, so there a neighbour differing by 10 or more gets weight 0.
    const int32_t m = r + 1;
    int32_t q = S / m;
    const int32_t rem = S - q * m;
    // Rounds to nearest with ties to even: 14 / 4 has q = 3 and remainder 2, a tie on an odd q, so
    // q becomes 4; 10 / 4 stays at 2.
    if (2 * rem > m || (2 * rem == m && (q & 1))) ++q;
    uint8_t* row = table + size_t(512) * r;
    for (int32_t d = 0; d < 256; ++d) {
      // With q = 0 the whole row is zero and only the centre sample counts.
      uint32_t w = 0;
      if (d < q) {
        // The added q2 is half of den, which turns the division into rounding: q = 4, d = 2 gives
        // (16 + 510 * 12) / 32 = 191 for the exact 191.25.
        const int64_t q2 = int64_t(q) * q, num = q2 + 510 * (q2 - int64_t(d) * d), den = 2 * q2;
        int64_t t = num / den;
        if (num % den == 0 && (t & 1)) --t;
        w = uint32_t(t);
      }
      // The table is mirrored around 256, so the filter can index it with a signed difference.
      // Entry 0 is not written, and no difference reaches it.
      row[256 + d] = uint8_t(w);
      if (d > 0) row[256 - d] = uint8_t(w);
    }
  }
}

namespace {

ErrorCode reduce(ImageStab3* core, Image* dst, Image* src, int32_t plane) {
  if (core == nullptr || dst == nullptr || src == nullptr) return VNR_ERROR_PARAM;
  const int32_t S = plane == 0 ? core->lumaNoiseStrength : core->chromaNoiseStrength;
  ImageStab3Accum& a = core->accum;
  env_release(core->env, a.diffWeightTable);
  a.diffWeightTable = nullptr;
  a.diffWeightRows = 0;
  // Only a negative strength switches the filter off; 0 still runs it, with all neighbour weights
  // zero.
  if (S < 0) return copy_through(dst, src, plane);
  if (src->width != dst->width || src->height != dst->height || src->format != dst->format)
    return VNR_ERROR_PARAM;
  const Image* map = &core->accumCountMap;
  if (map->dat0 == nullptr || core->frameCount <= 0) return VNR_ERROR_STATE;
  const int32_t n = core->frameCount;
  uint8_t* table = static_cast<uint8_t*>(env_alloc(core->env, 512 * n));
  if (table == nullptr) return VNR_ERROR_MALLOC;
  // The core owns the table from here on. The error returns below leave it there, and the next
  // call releases it at its start.
  a.diffWeightTable = table;
  a.diffWeightRows = uint32_t(n);
  imagestab3_build_weight_rows(table, n, S);
  const uint32_t mode = uint32_t(plane == 0 ? core->lumaNoiseKernelMode : core->chromaNoiseKernelMode);
  // A negative mode becomes a large unsigned value and is rejected here too.
  if (mode > 2) return VNR_ERROR_UNSUPPORTED;
  const ImageStab3NoiseKernel kernel = core->namedKernels.reduceNoise[mode];
  const int32_t F = src->format, s = core->ghostBlockShift;
  if (F < IMAGE_FORMAT_YUV422_YUYV || F > IMAGE_FORMAT_YVU420_SEMIPLANAR || kernel == nullptr)
    return VNR_ERROR_UNSUPPORTED;
  // Column shift, then row shift, from sample position to map block. They shrink by one in each
  // direction where chroma has half the samples: with s = 4, 4:2:0 chroma row 20 belongs to luma
  // row 40, and 20 >> 3 equals 40 >> 4. Semiplanar rows keep the full column shift because they
  // hold W samples.
  uint8_t shifts[2] = {uint8_t(s), uint8_t(s)};
  if (plane != 0) {
    if (F == IMAGE_FORMAT_YUV420_SEMIPLANAR || F == IMAGE_FORMAT_YVU420_SEMIPLANAR) {
      shifts[1] = uint8_t(s - 1);
    } else if (F == IMAGE_FORMAT_YUV422_PLANAR) {
      shifts[0] = uint8_t(s - 1);
    } else if (F == IMAGE_FORMAT_YUV420_PLANAR) {
      shifts[0] = shifts[1] = uint8_t(s - 1);
    }
  }
  const int32_t H = src->height;
  // Must match the split in ImageStab3_reduceNoiseYuv_worker, or the saved rows miss the real
  // seam. It is rounded down to even so that 4:2:0 chroma splits exactly: H = 1082 gives 540 and
  // chroma row 270.
  const int32_t half = int32_t((uint32_t(H) / 2) & ~1u);

  // Save the rows within two of the seam of each plane the call filters.
  ImageStab3NoiseSeam seam{};
  PlaneView pv[2];
  const int np = plane_views(dst, src, plane, pv);
  int32_t bytes = 0;
  for (int i = 0; i < np; ++i) {
    const int p = pv[i].plane;
    const int32_t sp = plane != 0 && is420(F) ? half / 2 : half;
    // Two rows on each side cover the largest radius. The bounds are clamped for images with fewer
    // rows.
    int32_t f = sp - 2, e = sp + 2;
    if (f < 0) f = 0;
    if (e > pv[i].rows) e = pv[i].rows;
    seam.first[p] = f;
    seam.count[p] = e > f ? e - f : 0;
    seam.pitch[p] = pv[i].pitchS;
    bytes += seam.count[p] * pv[i].pitchS;
  }
  // At least one byte is requested, so that a null result means only a failed allocation.
  uint8_t* saved = static_cast<uint8_t*>(env_alloc(core->env, bytes > 0 ? bytes : 1));
  if (saved == nullptr) return VNR_ERROR_MALLOC;
  uint8_t* at = saved;
  for (int i = 0; i < np; ++i) {
    const int p = pv[i].plane;
    seam.rows[p] = at;
    const uint32_t n_ = uint32_t(seam.count[p] * seam.pitch[p]);
    // Whole pitches are copied, so the view's byte offsets apply to the saved rows unchanged.
    if (n_ > 0) custom_memcpy(at, pv[i].src + int64_t(seam.first[p]) * pv[i].pitchS, n_);
    at += n_;
  }

  const int32_t range[4] = {0, 0, src->width, H};
  ImageStab3_NoiseTask t{0,     dst,   src,    map,   shifts,     table, a.recipTable,
                         range, plane, kernel, &seam, uint32_t(n)};
  ErrorCode forks = VNR_OK;
  for (int32_t i = 0; i < 2; ++i) {
    // Both forks are handed the same t with only the index changed, which relies on the executor
    // keeping its own copy of the sizeof t bytes.
    t.taskIndex = i;
    forks |= ParallelExecutor_fork(&core->executor, ImageStab3_reduceNoiseYuv_worker, &t, sizeof t);
  }
  // The tasks point into saved, table and the locals seam, shifts and range, so nothing may be
  // released and the function may not return before this join.
  const ErrorCode joined = ParallelExecutor_join(&core->executor);
  env_release(core->env, saved);
  env_release(core->env, table);
  a.diffWeightTable = nullptr;
  a.diffWeightRows = 0;
  // A fork that failed left its half unfiltered.
  return forks != VNR_OK ? (forks | joined) : VNR_OK;
}

}  // namespace

// The layout in a kernel's name does not select any code: noise_kernel reads the layout from
// dst->format. Only the hood differs between these functions.
#define VNR_NOISE_KERNEL(name, hood)                                                                 \
  int32_t name(Image* dst, const Image* src, const Image* map, const uint8_t* shifts,                \
               const uint8_t* weights, const uint32_t* recip, const int32_t* rows, int32_t plane,    \
               uint32_t weightRows, const ImageStab3NoiseSeam* seam) {                               \
    return noise_kernel<hood>(dst, src, map, shifts, weights, recip, rows, plane, weightRows, seam); \
  }
VNR_NOISE_KERNEL(ImageStab3Accum_reduceNoise_Ycc420SP_normal, Hood::normal)
VNR_NOISE_KERNEL(ImageStab3Accum_reduceNoise_Ycc420SP_fine, Hood::fine)
VNR_NOISE_KERNEL(ImageStab3Accum_reduceNoise_Ycc420SP_light, Hood::light)
VNR_NOISE_KERNEL(ImageStab3Accum_reduceNoise_Ycc422SP_normal, Hood::normal)
VNR_NOISE_KERNEL(ImageStab3Accum_reduceNoise_Ycc422SP_fine, Hood::fine)
VNR_NOISE_KERNEL(ImageStab3Accum_reduceNoise_Ycc422SP_light, Hood::light)
VNR_NOISE_KERNEL(ImageStab3Accum_reduceNoise_Yuv420P_normal, Hood::normal)
VNR_NOISE_KERNEL(ImageStab3Accum_reduceNoise_Yuv420P_fine, Hood::fine)
VNR_NOISE_KERNEL(ImageStab3Accum_reduceNoise_Yuv420P_light, Hood::light)
VNR_NOISE_KERNEL(ImageStab3Accum_reduceNoise_Yuv422P_normal, Hood::normal)
VNR_NOISE_KERNEL(ImageStab3Accum_reduceNoise_Yuv422P_fine, Hood::fine)
VNR_NOISE_KERNEL(ImageStab3Accum_reduceNoise_Yuv422P_light, Hood::light)
#undef VNR_NOISE_KERNEL

#define VNR_NOISE_KERNEL_I(name, hood)                                                               \
  int32_t name(Image* dst, const Image* src, const Image* map, const uint8_t* shifts,                \
               const uint8_t* weights, const uint32_t* recip, const int32_t* rows, int32_t plane,    \
               uint32_t weightRows, const ImageStab3NoiseSeam* seam) {                               \
    if (!interleaved(dst->format)) return VNR_OK;                                                    \
    return noise_kernel<hood>(dst, src, map, shifts, weights, recip, rows, plane, weightRows, seam); \
  }
VNR_NOISE_KERNEL_I(ImageStab3Accum_reduceNoise_Yuv422I_normal, Hood::normal)
VNR_NOISE_KERNEL_I(ImageStab3Accum_reduceNoise_Yuv422I_fine, Hood::fine)
VNR_NOISE_KERNEL_I(ImageStab3Accum_reduceNoise_Yuv422I_light, Hood::light)
#undef VNR_NOISE_KERNEL_I

void imagestab3_noise_kernels(int32_t f, ImageStab3NoiseKernel* out) {
  // The order normal, fine, light is what the noise kernel mode indexes. Formats without kernels
  // keep null entries, which reduce reports as unsupported.
  out[0] = out[1] = out[2] = nullptr;
  if (interleaved(f)) {
    out[0] = ImageStab3Accum_reduceNoise_Yuv422I_normal;
    out[1] = ImageStab3Accum_reduceNoise_Yuv422I_fine;
    out[2] = ImageStab3Accum_reduceNoise_Yuv422I_light;
    return;
  }
  switch (f) {
    case IMAGE_FORMAT_YUV422_PLANAR:
      out[0] = ImageStab3Accum_reduceNoise_Yuv422P_normal;
      out[1] = ImageStab3Accum_reduceNoise_Yuv422P_fine;
      out[2] = ImageStab3Accum_reduceNoise_Yuv422P_light;
      return;
    case IMAGE_FORMAT_YUV422_SEMIPLANAR:
    case IMAGE_FORMAT_YVU422_SEMIPLANAR:
      out[0] = ImageStab3Accum_reduceNoise_Ycc422SP_normal;
      out[1] = ImageStab3Accum_reduceNoise_Ycc422SP_fine;
      out[2] = ImageStab3Accum_reduceNoise_Ycc422SP_light;
      return;
    case IMAGE_FORMAT_YUV420_PLANAR:
      out[0] = ImageStab3Accum_reduceNoise_Yuv420P_normal;
      out[1] = ImageStab3Accum_reduceNoise_Yuv420P_fine;
      out[2] = ImageStab3Accum_reduceNoise_Yuv420P_light;
      return;
    case IMAGE_FORMAT_YUV420_SEMIPLANAR:
    case IMAGE_FORMAT_YVU420_SEMIPLANAR:
      out[0] = ImageStab3Accum_reduceNoise_Ycc420SP_normal;
      out[1] = ImageStab3Accum_reduceNoise_Ycc420SP_fine;
      out[2] = ImageStab3Accum_reduceNoise_Ycc420SP_light;
      return;
    default:
      return;
  }
}

int32_t ImageStab3_reduceNoiseYuv_worker(void* data) {
  const ImageStab3_NoiseTask* t = static_cast<const ImageStab3_NoiseTask*>(data);
  const int32_t* r = t->range;
  // The same even split as in reduce, taken relative to the top of the range.
  const int32_t half = int32_t((uint32_t(r[3] - r[1]) / 2) & ~1u), seam = r[1] + half;
  // Each task writes its own half: rows [top, seam) and [seam, bottom).
  const int32_t rows[4] = {r[0], t->taskIndex == 0 ? r[1] : seam, r[2], t->taskIndex == 0 ? seam : r[3]};
  t->kernel(t->dst, t->src, t->map, t->shifts, t->weights, t->recip, rows, t->plane, t->weightRows, t->seam);
  return 0;
}

ErrorCode ImageStab3_reduceNoiseLuma(ImageStab3* core, Image* dst, Image* src) {
  return reduce(core, dst, src, 0);
}
ErrorCode ImageStab3_reduceNoiseChroma(ImageStab3* core, Image* dst, Image* src) {
  return reduce(core, dst, src, 1);
}

}  // namespace vnr::VNR_INSTANCE
