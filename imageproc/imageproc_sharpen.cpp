// Sharpen: 3-sum rows in a ring per strip, two stages; Laplacian: a ring of three edge-padded rows.
#include "imageproc/imageproc_sharpen.h"

#if VNR_HAS_IMAGEPROC_FILTERS

#include "imageproc/imageproc_fixed.h"
#include "runtime/neon.h"

namespace vnr::VNR_INSTANCE {

namespace {

// Runs two 3x3 filters over plane 0, each able to write onto its own source.
// ImageProc_filterSharpen cuts the rows into strips and runs sharpen_prime over them, then
// sharpen_pass: the first saves the row sums a strip shares with its neighbours while the source
// is still unwritten, the second walks down the strip and computes one new row of sums per output
// row. ImageProc_filterLaplacian stays on the calling thread and reads its window from padded row
// copies. Both check the planes before they allocate scratch.
constexpr ImageProcProfile kP = kImageProcProfile;

inline int32_t clampi(int32_t v, int32_t lo, int32_t hi) {
  return v < lo ? lo : v > hi ? hi : v;
}

struct SharpenJob {
  PlaneRef dst;
  PlaneRef src;
  int32_t w;
  int32_t h;
  int32_t strength;
};

// One strip, rows [top, bottom), with its own scratch. Scratch rows 0 to 2 rotate during the pass;
// row 3 keeps the sums of image row `bottom` from the priming stage on.
struct SharpenTask {
  const SharpenJob* job;
  uint16_t* rows;  // four 3-sum rows
  int32_t top;
  int32_t bottom;
};

// Clamping y repeats the outermost image row, so a strip may ask for row -1 or row h.
void sums(const SharpenJob& j, uint16_t* out, int32_t y) {
  avg_row(out, j.src.row(clampi(y, 0, j.h - 1)), j.w, kP.column_vector_blocks);
}

// Has to finish in all strips before a pass starts: in place, the strip above overwrites row top -
// 1 and the strip below overwrites row bottom. Scratch row 2 stays unset because the pass fills it
// before reading it.
int32_t sharpen_prime(void* data) {
  const SharpenTask& t = *static_cast<const SharpenTask*>(data);
  const int32_t w = t.job->w;
  sums(*t.job, t.rows, t.top - 1);
  sums(*t.job, t.rows + w, t.top);
  sums(*t.job, t.rows + 3 * int64_t(w), t.bottom);
  return VNR_OK;
}

// a, b and n are the 3-sums of the rows above, at and below. Their total is at most 9 * 255 =
// 2295, so 16 bits hold it. Each step loads c before it stores out, which lets both be the same
// row.
void sharpen_row(const SharpenJob& j, const uint8_t* c, const uint16_t* a, const uint16_t* b,
                 const uint16_t* n, uint8_t* out) {
  int32_t x = 0;
  // Here 32 d and the strength keep only their low 16 bits, while the form below widens the
  // product to 32 bits, so the two forms are not interchangeable.
  if constexpr (kP.sharpen_wrapping_blocks) {
    const int16x8_t g = vdupq_n_s16(int16_t(uint16_t(uint32_t(j.strength))));
    for (; x + 8 <= j.w; x += 8) {
      const int16x8_t c9 = vreinterpretq_s16_u16(vmulq_n_u16(vmovl_u8(vld1_u8(c + x)), 9));
      const int16x8_t s =
          vreinterpretq_s16_u16(vaddq_u16(vaddq_u16(vld1q_u16(a + x), vld1q_u16(b + x)), vld1q_u16(n + x)));
      const int16x8_t d = vshlq_n_s16(vsubq_s16(c9, s), 5);
      const int16x8_t u = vaddq_s16(c9, vqrdmulhq_s16(d, g));
      vst1_u8(out + x, vqmovun_s16(vqrdmulhq_s16(u, vdupq_n_s16(3640))));
    }
  } else if (j.strength >= -32768 && j.strength <= 32767) {
    // The formula itself eight pixels a step. With d = 9c - S and the strength in 16 bits, their product
    // is exact in 32 bits and t = (32 d strength + 2^14) >> 15 = (d strength + 2^9) >> 10. The output
    // ((9c + t) 3640 + 2^14) >> 15 limited to 0..255 is the rounding doubling multiply-high of 9c + t
    // and 3640: exact in 16 bits, and 9c + t beyond 16 bits only saturates where the output is 0 or 255.
    const int16x4_t g = vdup_n_s16(int16_t(j.strength));
    for (; x + 8 <= j.w; x += 8) {
      const int16x8_t c9 = vreinterpretq_s16_u16(vmulq_n_u16(vmovl_u8(vld1_u8(c + x)), 9));
      const int16x8_t sum =
          vreinterpretq_s16_u16(vaddq_u16(vaddq_u16(vld1q_u16(a + x), vld1q_u16(b + x)), vld1q_u16(n + x)));
      const int16x8_t d = vsubq_s16(c9, sum);
      // With d = 80 and strength 1024 this is (81920 + 512) >> 10 = 80.
      const int32x4_t t0 = vrshrq_n_s32(vmull_s16(vget_low_s16(d), g), 10);
      const int32x4_t t1 = vrshrq_n_s32(vmull_s16(vget_high_s16(d), g), 10);
      const int16x8_t u = vcombine_s16(vqmovn_s32(vaddw_s16(t0, vget_low_s16(c9))),
                                       vqmovn_s32(vaddw_s16(t1, vget_high_s16(c9))));
      vst1_u8(out + x, vqmovun_s16(vqrdmulhq_s16(u, vdupq_n_s16(3640))));
    }
  }
  // Finishes the columns past the last group of 8, or the whole row when no vector form ran.
  for (; x < j.w; ++x) out[x] = sharpen_scalar(c[x], int32_t(a[x]) + b[x] + n[x], j.strength);
}

int32_t sharpen_pass(void* data) {
  const SharpenTask& t = *static_cast<const SharpenTask*>(data);
  const SharpenJob& j = *t.job;
  const int32_t w = j.w;
  uint16_t* prev = t.rows;
  uint16_t* cur = t.rows + w;
  uint16_t* spare = t.rows + 2 * int64_t(w);
  for (int32_t y = t.top; y < t.bottom; ++y) {
    uint16_t* next = spare;
    // The strip's last row takes the primed sums, since the strip below may already have written
    // row `bottom`.
    if (y + 1 < t.bottom)
      sums(j, next, y + 1);
    else
      next = t.rows + 3 * int64_t(w);
    sharpen_row(j, j.src.row(y), prev, cur, next, j.dst.row(y));
    // The oldest sums become the next row to fill. Row 3 joins the rotation only on the last turn,
    // so it is not overwritten.
    spare = prev;
    prev = cur;
    cur = next;
  }
  return VNR_OK;
}

// Plane 0 of a caller image, checked to hold w x h samples of `bytes` bytes (aligned to them).
bool plane0_holds(const Image* im, int32_t bytes, int32_t w, int32_t h) {
  // An empty image passes without a look at its pointer or pitch.
  if (w == 0 || h == 0) return true;
  if (im->dat0 == nullptr) return false;
  const int32_t pitch = plane_pitch(im, 0);
  // The pitch has to span a row only when there is a second row to step to.
  if (pitch <= 0 || (h > 1 && pitch < int64_t(w) * bytes)) return false;
  // bytes is 1, 2 or 4, so the ORed value is a multiple of it only if address and pitch both are.
  return ((reinterpret_cast<uintptr_t>(im->dat0) | uintptr_t(pitch)) % uintptr_t(bytes)) == 0;
}

bool covers(const Image* dst, const Image* src) {
  return src->width >= 0 && src->height >= 0 && dst->width >= src->width && dst->height >= src->height;
}

// Needs w and h of at least 1, as the padding reads in[0] and in[w - 1], and a ring of 3 (w + 2)
// samples.
template <typename T>
void laplacian_rows(const Image* dst, const Image* src, T* ring) {
  const int32_t w = src->width, h = src->height;
  const PlaneRef s = plane_ref(src, 0, w, h), d = plane_ref(dst, 0, w, h);
  // Each row pointer sits one sample in, which makes index -1 and index w the padding columns.
  T* r[3] = {ring + 1, ring + 1 + (w + 2), ring + 1 + 2 * int64_t(w + 2)};
  auto load = [&](T* row, int32_t y) {
    const T* in = reinterpret_cast<const T*>(s.row(y));
    for (int32_t x = 0; x < w; ++x) row[x] = in[x];
    row[-1] = in[0];
    row[w] = in[w - 1];
  };
  load(r[0], 0);
  load(r[1], 0);
  for (int32_t y = 0; y < h; ++y) {
    // Row y + 1 is copied before row y is written and the arithmetic reads only the copies, so dst
    // may be src.
    load(r[2], y + 1 < h ? y + 1 : h - 1);
    const T* A = r[0];
    const T* C = r[1];
    const T* B = r[2];
    T* out = reinterpret_cast<T*>(d.row(y));
    for (int32_t x = 0; x < w; ++x) {
      if constexpr (sizeof(T) == 4) {
        // Subtracting one term at a time fixes the rounding; regrouping could change the low bits.
        float l = 8.0f * C[x];
        l = l - C[x - 1];
        l = l - C[x + 1];
        l = l - A[x - 1];
        l = l - A[x];
        l = l - A[x + 1];
        l = l - B[x - 1];
        l = l - B[x];
        l = l - B[x + 1];
        out[x] = l;
      } else {
        int32_t l =
            8 * int32_t(C[x]) - C[x - 1] - C[x + 1] - A[x - 1] - A[x] - A[x + 1] - B[x - 1] - B[x] - B[x + 1];
        if (l < 0) l = -l;
        // A lone 255 among zeros gives 2040, stored as 255; a lone 65535 gives 524280, stored as
        // 65528.
        if constexpr (sizeof(T) == 1)
          out[x] = T(l > 255 ? 255 : l);
        else
          out[x] = T(uint32_t(l) & 0xFFFFu);
      }
    }
    T* free_row = r[0];
    r[0] = r[1];
    r[1] = r[2];
    r[2] = free_row;
  }
}

}  // namespace

// For c = 100 among neighbours of 90, s = 820 and d = 80; strength 1024 gives t = 80, and (980 *
// 3640 + 16384) >> 15 = 109. In a flat area d and t are 0 and c comes back, as 9 * 3640 is close
// to 32768.
uint8_t sharpen_scalar(int32_t c, int32_t s, int32_t strength) {
  const int64_t d = 9 * int64_t(c) - s;
  const int64_t t = (32 * d * strength + 16384) >> 15;
  const int64_t v = ((9 * int64_t(c) + t) * 3640 + 16384) >> 15;
  return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
}

ErrorCode ImageProc_filterSharpen(ImageProc* proc, Image* dst, Image* src, int32_t strength) {
  if (proc == nullptr || dst == nullptr || src == nullptr) return VNR_ERROR_PARAM;
  switch (format_pair(dst->format, src->format)) {
    case 0x3838:
    case 0x381A:
    case 0x381C:
    case 0x1919:
    case 0x1A1A:
    case 0x1C1C:
      break;
    default:
      return VNR_ERROR_PARAM;
  }
  const int32_t w = src->width, h = src->height;
  if (!covers(dst, src) || !plane0_holds(src, 1, w, h) || !plane0_holds(dst, 1, w, h)) return VNR_ERROR_PARAM;
  if (w == 0 || h == 0) return VNR_OK;
  const SharpenJob job{plane_ref(dst, 0, w, h), plane_ref(src, 0, w, h), w, h, strength};
  const int32_t n = proc->executor == nullptr ? 1 : imageproc_workers(proc);
  // Four rows of w 16-bit sums, 8 w bytes, per strip.
  uint16_t* block = static_cast<uint16_t*>(imageproc_alloc(proc, int64_t(n) * w * 8));
  if (block == nullptr) return VNR_ERROR_MALLOC;
  SharpenTask* tasks =
      static_cast<SharpenTask*>(imageproc_alloc(proc, int64_t(n) * int64_t(sizeof(SharpenTask))));
  if (tasks == nullptr) {
    imageproc_free(proc, block);
    return VNR_ERROR_MALLOC;
  }
  for (int32_t k = 0; k < n; ++k)
    tasks[k] = SharpenTask{&job, block + 4 * int64_t(w) * k, worker_strip_start(k, h, n),
                           worker_strip_start(k + 1, h, n)};
  ErrorCode status = VNR_OK;
  if (n < 2) {
    sharpen_prime(&tasks[0]);
    sharpen_pass(&tasks[0]);
  } else {
    const ParallelExecutorTaskFunction stages[2] = {sharpen_prime, sharpen_pass};
    // The join ends one stage before the next is forked. The second stage runs whatever status the
    // first one gave.
    for (ParallelExecutorTaskFunction fn : stages) {
      StripRun run(proc);
      for (int32_t k = 0; k < n; ++k) run.fork(fn, &tasks[k], int32_t(sizeof(SharpenTask)));
      status |= run.join() | run.tasks();
    }
  }
  imageproc_free(proc, tasks);
  imageproc_free(proc, block);
  return status;
}

ErrorCode ImageProc_filterLaplacian(ImageProc* proc, Image* dst, Image* src) {
  if (proc == nullptr || dst == nullptr || src == nullptr) return VNR_ERROR_PARAM;
  int32_t bytes = 0;
  switch (format_pair(dst->format, src->format)) {
    case 0x3838:
    case 0x381A:
    case 0x381C:
      bytes = 1;
      break;
    case 0x3C3C:
      bytes = 2;
      break;
    case 0x3E3E:
      bytes = 4;
      break;
    default:
      return VNR_ERROR_PARAM;
  }
  const int32_t w = src->width, h = src->height;
  if (!covers(dst, src) || !plane0_holds(src, bytes, w, h) || !plane0_holds(dst, bytes, w, h))
    return VNR_ERROR_PARAM;
  if (w == 0 || h == 0) return VNR_OK;
  void* ring = imageproc_alloc(proc, 3 * (int64_t(w) + 2) * bytes);
  if (ring == nullptr) return VNR_ERROR_MALLOC;
  if (bytes == 1)
    laplacian_rows(dst, src, static_cast<uint8_t*>(ring));
  else if (bytes == 2)
    laplacian_rows(dst, src, static_cast<uint16_t*>(ring));
  else
    laplacian_rows(dst, src, static_cast<float*>(ring));
  imageproc_free(proc, ring);
  return VNR_OK;
}

}  // namespace vnr::VNR_INSTANCE

#endif  // VNR_HAS_IMAGEPROC_FILTERS
