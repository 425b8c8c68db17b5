// Fixed-kernel filters: kernel generator, row and column passes in scalar and vector forms, the two-stage
// strip driver shared by the Gaussian blurs and the averaging filter.
#include "imageproc/imageproc_fixed.h"

#if VNR_HAS_IMAGEPROC

#include <cstdint>

#include "runtime/neon.h"
#include "runtime/rawdouble.h"

namespace vnr::VNR_INSTANCE {

namespace {

// Smooths one image plane with separable kernels: a horizontal pass turns source rows into 16-bit
// intermediates, and a vertical pass combines 2r + 1 of those into an output row. The public
// filters check the planes, prepare any taps and describe the work in a FixedJob, which run_fixed
// cuts into horizontal strips, one FixedTask each. stage1 filters the rows around the strip
// borders and stage2 slides a window through the strip, so stage2 depends on the buffers stage1
// filled. The Gaussian vector and scalar paths round differently, so the choice of path for a
// column is part of the result.
constexpr ImageProcProfile kP = kImageProcProfile;

inline int32_t clampi(int32_t v, int32_t lo, int32_t hi) {
  return v < lo ? lo : v > hi ? hi : v;
}

// A double to a 32-bit integer rounding toward zero, saturating; NaN gives 0 (the ARM conversion).
inline int32_t trunc_i32(double v) {
  // NaN differs even from itself and has to be caught first, because both range tests are false
  // for it. Those tests then keep the cast inside int32_t, since converting an out-of-range double
  // is undefined.
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return int32_t(v);
}

// Eight samples from columns start .. start + 7 of a row of w samples, each index clamped into the row.
template <typename T>
inline void gather8(T* lane, const T* in, int32_t start, int32_t w) {
  for (int i = 0; i < 8; ++i) lane[i] = in[clampi(start + i, 0, w - 1)];
}

int16x8_t load8_u16(const uint16_t* in, int32_t start, int32_t w) {
  // The direct load is taken only when all eight samples lie inside the row. Otherwise the border
  // sample is repeated: start = -2 gives in[0], in[0], in[0], in[1] and so on.
  if (start >= 0 && start + 8 <= w) return vreinterpretq_s16_u16(vld1q_u16(in + start));
  uint16_t lane[8];
  gather8(lane, in, start, w);
  return vreinterpretq_s16_u16(vld1q_u16(lane));
}

// Widens to 16 bits and multiplies by 32, so that fraction bits survive the high-half multiplies.
// 255 becomes 8160, and the sum of two mirrored samples, at most 16320, still fits a signed lane.
int16x8_t load8_u8x32(const uint8_t* in, int32_t start, int32_t w) {
  uint8x8_t v;
  if (start >= 0 && start + 8 <= w) {
    v = vld1_u8(in + start);
  } else {
    uint8_t lane[8];
    gather8(lane, in, start, w);
    v = vld1_u8(lane);
  }
  return vreinterpretq_s16_u16(vshlq_n_u16(vmovl_u8(v), 5));
}

// Scalar 16-bit sample or row value as the profile reads it.
inline int64_t s16v(uint16_t v) {
  // The choice matters from 0x8000 up: 0x9000 counts as 36864 when unsigned and as -28672 when
  // signed.
  if constexpr (kP.fixed16_unsigned_samples) return v;
  return int16_t(v);
}

}  // namespace

ErrorCode ImageProc_makeGaussianKernel(int16_t* taps, int32_t* size, double sigma) {
  if (taps == nullptr || size == nullptr || *size < 1 || *size > 7) return VNR_ERROR_PARAM;
  const int32_t n = *size;
  const int32_t r = n >> 1;
  double g[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  const double d = (sigma + sigma) * sigma;
  // Distances 0 to r are evaluated once and mirrored around index r. An even size such as 6 also
  // fills g[6], which the sum over n entries leaves out.
  for (int32_t i = 0; i <= r; ++i) {
    const double v = RawDouble_exp(-double(i * i) / d);
    g[r - i] = v;
    g[r + i] = v;
  }
  double s = 0.0;
  for (int32_t j = 0; j < n; ++j) s += g[j];
  int32_t acc = 0;
  for (int32_t j = 0; j < n; ++j) {
    const int32_t t = trunc_i32(g[j] * 32768.0 / s + 0.5);
    taps[j] = int16_t(uint16_t(uint32_t(t)));
    acc += taps[j];
  }
  // Rounding each tap can move the total off 32768, and the centre absorbs the difference so that
  // flat areas keep their level. With size 3 and sigma 1 the taps round to 8981, 14807, 8981,
  // which total 32769, so the centre becomes 14806.
  taps[r] = int16_t(uint16_t(uint32_t(int32_t(taps[r]) + (32768 - acc))));
  return VNR_OK;
}

// Counts the eight-column blocks, which the row passes start at column r + 1. With w = 32 and r =
// 3, ends_before_w6 gives 23 / 8 = 2 blocks (columns 4 to 19) and reaches_row_end gives 3 (columns
// 4 to 27). A different count moves columns between the two rounding rules and so changes output
// values.
int32_t fixed_row_blocks(int32_t w, int32_t r, bool eight_bit) {
  int32_t n = 0;
  switch (kP.row_vector_run) {
    case RowVectorRun::none:
      return 0;
    case RowVectorRun::ends_before_w6:
      n = (w - 6 - r) >= 0 ? (w - 6 - r) / 8 : 0;
      break;
    case RowVectorRun::reaches_row_end:
      if (eight_bit)
        n = w > 12 ? (w - 7) >> 3 : 0;
      else
        n = (w - 2 - r) >= 0 ? (w - 2 - r) / 8 : 0;
      break;
  }
  return n < 0 ? 0 : n;
}

// ---- 7-tap 8-bit row pass.

void ImageProc_gaussRow7_uint8(uint16_t* out, const uint8_t* in, int32_t w, const int16_t* k) {
  gauss_row7_blocks(out, in, w, k, fixed_row_blocks(w, 3, true));
}

// k points at the centre tap, and the blocks read only k[0] to k[3], so the kernel must be
// symmetric. Each vqdmulhq_s16 yields (a * b) >> 15, which keeps the output at 32 times the
// sample. The caller must keep 4 + 8 * blocks within w, or the stores run past the row.
void gauss_row7_blocks(uint16_t* out, const uint8_t* in, int32_t w, const int16_t* k, int32_t blocks) {
  const int32_t vlo = 4, vhi = 4 + 8 * blocks;  // vector columns [vlo, vhi)
  const int16x8_t k0 = vdupq_n_s16(k[0]), k1 = vdupq_n_s16(k[1]), k2 = vdupq_n_s16(k[2]),
                  k3 = vdupq_n_s16(k[3]);
  for (int32_t x = vlo; x < vhi; x += 8) {
    int16x8_t s;
    if (x + 11 <= w) {
      // Columns x - 3 .. x + 10 all inside the row (x >= 4): the windows load without the edge test.
      auto at = [&](int32_t t) {
        return vreinterpretq_s16_u16(vshlq_n_u16(vmovl_u8(vld1_u8(in + x + t)), 5));
      };
      s = vqdmulhq_s16(k0, at(0));
      s = vaddq_s16(s, vqdmulhq_s16(k1, vaddq_s16(at(-1), at(1))));
      s = vaddq_s16(s, vqdmulhq_s16(k2, vaddq_s16(at(-2), at(2))));
      s = vaddq_s16(s, vqdmulhq_s16(k3, vaddq_s16(at(-3), at(3))));
    } else {
      s = vqdmulhq_s16(k0, load8_u8x32(in, x, w));
      s = vaddq_s16(s, vqdmulhq_s16(k1, vaddq_s16(load8_u8x32(in, x - 1, w), load8_u8x32(in, x + 1, w))));
      s = vaddq_s16(s, vqdmulhq_s16(k2, vaddq_s16(load8_u8x32(in, x - 2, w), load8_u8x32(in, x + 2, w))));
      s = vaddq_s16(s, vqdmulhq_s16(k3, vaddq_s16(load8_u8x32(in, x - 3, w), load8_u8x32(in, x + 3, w))));
    }
    vst1q_u16(out + x, vreinterpretq_u16_s16(s));
  }
  for (int32_t x = 0; x < w; ++x) {
    // Jumps over the columns the blocks have written. The jump bypasses the loop's own test, so
    // the bound is checked again before the column is used.
    if (x == vlo && vhi > vlo) x = vhi;
    if (x >= w) break;
    // The taps total 32768, so a shift by 10 leaves 32 times the sample, with 512 as half a unit.
    // A flat row of 100 gives exactly 3200 here, while the blocks truncate each of four products
    // and can land slightly lower.
    int32_t s = 512;
    for (int32_t t = -3; t <= 3; ++t) s += int32_t(k[t]) * in[clampi(x + t, 0, w - 1)];
    out[x] = uint16_t(s >> 10);
  }
}

// ---- 16-bit passes.

void fixed_row16(uint16_t* out, const uint16_t* in, int32_t w, const int16_t* k, int32_t r) {
  const int32_t blocks = fixed_row_blocks(w, r, false);
  const int32_t vlo = r + 1, vhi = r + 1 + 8 * blocks;
  for (int32_t x = vlo; x < vhi; x += 8) {
    int16x8_t s = vqdmulhq_s16(vdupq_n_s16(k[0]), load8_u16(in, x, w));
    for (int32_t t = 1; t <= r; ++t)
      s = vaddq_s16(
          s, vqdmulhq_s16(vdupq_n_s16(k[t]), vaddq_s16(load8_u16(in, x - t, w), load8_u16(in, x + t, w))));
    vst1q_u16(out + x, vreinterpretq_u16_s16(s));
  }
  for (int32_t x = 0; x < w; ++x) {
    if (x == vlo && vhi > vlo) x = vhi;
    if (x >= w) break;
    // 16384 is half of 32768, so the whole sum is rounded once, whereas the blocks above truncate
    // product by product.
    int64_t s = 16384;
    for (int32_t t = -r; t <= r; ++t) s += int64_t(k[t]) * s16v(in[clampi(x + t, 0, w - 1)]);
    out[x] = uint16_t(uint64_t(s >> 15));
  }
}

// rows holds 2r + 1 pointers with the centre row at rows[r]. A column reads only its own column
// from each row, so the blocks need no edge handling; w = 21 runs 16 columns in blocks and 5 in
// the scalar loop.
void fixed_col16(uint16_t* out, const uint16_t* const* rows, int32_t w, const int16_t* k, int32_t r) {
  const int32_t vend = kP.column_vector_blocks ? w & ~7 : 0;
  for (int32_t x = 0; x < vend; x += 8) {
    int16x8_t s = vqdmulhq_s16(vdupq_n_s16(k[0]), vreinterpretq_s16_u16(vld1q_u16(rows[r] + x)));
    for (int32_t t = 1; t <= r; ++t) {
      const int16x8_t q = vaddq_s16(vreinterpretq_s16_u16(vld1q_u16(rows[r - t] + x)),
                                    vreinterpretq_s16_u16(vld1q_u16(rows[r + t] + x)));
      s = vaddq_s16(s, vqdmulhq_s16(vdupq_n_s16(k[t]), q));
    }
    vst1q_u16(out + x, vreinterpretq_u16_s16(s));
  }
  for (int32_t x = vend; x < w; ++x) {
    int64_t s = 16384;
    for (int32_t t = -r; t <= r; ++t) s += int64_t(k[t]) * s16v(rows[r + t][x]);
    out[x] = uint16_t(uint64_t(s >> 15));
  }
}

void fixed_col8(uint8_t* out, const uint16_t* const* rows, int32_t w, const int16_t* k) {
  const int32_t vend = kP.column_vector_blocks ? w & ~7 : 0;
  for (int32_t x = 0; x < vend; x += 8) {
    int16x8_t s = vqdmulhq_s16(vdupq_n_s16(k[0]), vreinterpretq_s16_u16(vld1q_u16(rows[3] + x)));
    for (int32_t t = 1; t <= 3; ++t) {
      const int16x8_t q = vaddq_s16(vreinterpretq_s16_u16(vld1q_u16(rows[3 - t] + x)),
                                    vreinterpretq_s16_u16(vld1q_u16(rows[3 + t] + x)));
      s = vaddq_s16(s, vqdmulhq_s16(vdupq_n_s16(k[t]), q));
    }
    // Removes the factor 32 with rounding and saturates to 0..255.
    vst1_u8(out + x, vqrshrun_n_s16(s, 5));
  }
  for (int32_t x = vend; x < w; ++x) {
    // Row values carry 5 extra bits and the taps 15, hence the shift by 20: a flat 100 arrives as
    // 3200, and 3200 * 32768 >> 20 is 100 again.
    int32_t s = kP.u8_column_rounding;
    for (int32_t t = -3; t <= 3; ++t) s += int32_t(k[t]) * int16_t(rows[3 + t][x]);
    out[x] = uint8_t(uint32_t(s >> 20));
  }
}

// ---- Averaging passes (vector and scalar forms agree).

void avg_row(uint16_t* out, const uint8_t* in, int32_t w, bool vector) {
  // After the blocks, x is the first column they did not reach. A row shorter than 10 samples runs
  // no block and leaves x at 1, so the loop below then skips nothing.
  int32_t x = 0;
  if (vector) {
    // Interior blocks from column 1 whose right neighbours lie inside the row.
    for (x = 1; x + 9 <= w; x += 8) {
      const uint16x8_t a = vaddl_u8(vld1_u8(in + x - 1), vld1_u8(in + x + 1));
      vst1q_u16(out + x, vaddw_u8(a, vld1_u8(in + x)));
    }
  }
  for (int32_t c = 0; c < w; ++c) {
    if (vector && c == 1 && x > 1) c = x;
    if (c >= w) break;
    out[c] = uint16_t(in[clampi(c - 1, 0, w - 1)] + in[c] + in[clampi(c + 1, 0, w - 1)]);
  }
}

void avg_col(uint8_t* out, const uint16_t* const* rows, int32_t w, bool vector) {
  const int32_t vend = vector ? w & ~7 : 0;
  for (int32_t x = 0; x < vend; x += 8) {
    const uint16x8_t s =
        vaddq_u16(vaddq_u16(vld1q_u16(rows[0] + x), vld1q_u16(rows[1] + x)), vld1q_u16(rows[2] + x));
    // 3640 / 32768 is just under 1/9, and the rounding multiply equals (s * 3640 + 16384) >> 15,
    // the scalar formula. The largest sum, 9 * 255 = 2295, gives 255, so the narrowing never has
    // to clamp.
    const int16x8_t m = vqrdmulhq_s16(vreinterpretq_s16_u16(s), vdupq_n_s16(3640));
    vst1_u8(out + x, vqmovun_s16(m));
  }
  for (int32_t x = vend; x < w; ++x) {
    const int32_t s = int32_t(rows[0][x]) + rows[1][x] + rows[2][x];
    out[x] = uint8_t((s * 3640 + 16384) >> 15);
  }
}

namespace {

enum class Kind : uint8_t { g16, g8, avg };

// Read-only description shared by all tasks of a run. It lives on the public filter's stack, so no
// task may outlive run_fixed.
struct FixedJob {
  Kind kind;
  int32_t r;         // kernel radius (1 for the averaging filter)
  const int16_t* k;  // centre tap
  PlaneRef dst;
  PlaneRef src;
  int32_t w;  // samples per row (the source's)
  int32_t h;  // rows (the source's)
};

// Strip [first, end) with its private buffers. Buffers 0 to 2r - 1 start with filtered rows first
// - r to first + r - 1, buffer 2r is the spare, and buffers 2r + 1 to 3r hold rows end to end + r
// - 1.
struct FixedTask {
  const FixedJob* job;
  uint16_t* slice;  // 3r + 1 row buffers of w values
  int32_t first;
  int32_t end;
};

void row_pass(const FixedJob& j, uint16_t* out, int32_t y) {
  // Rows above and below the image repeat the first and last row, matching the clamped columns.
  y = clampi(y, 0, j.h - 1);
  const uint8_t* in = j.src.row(y);
  switch (j.kind) {
    case Kind::g16:
      fixed_row16(out, reinterpret_cast<const uint16_t*>(in), j.w, j.k, j.r);
      break;
    case Kind::g8:
      ImageProc_gaussRow7_uint8(out, in, j.w, j.k);
      break;
    case Kind::avg:
      avg_row(out, in, j.w, kP.column_vector_blocks);
      break;
  }
}

// Filters the rows a strip shares with its neighbours before output is written. stage2 then reads
// source rows only from its own strip, which matters when source and destination are the same
// plane.
int32_t stage1(void* data) {
  const FixedTask& t = *static_cast<const FixedTask*>(data);
  const FixedJob& j = *t.job;
  const int32_t r = j.r, w = j.w;
  for (int32_t i = 0; i < 2 * r; ++i) row_pass(j, t.slice + int64_t(i) * w, t.first - r + i);
  for (int32_t i = 0; i < r; ++i) row_pass(j, t.slice + int64_t(2 * r + 1 + i) * w, t.end + i);
  return VNR_OK;
}

// Produces the strip's output rows from a window of 2r + 1 filtered rows. Source row y + r is
// filtered before output row y is stored, so an in-place run never reads a row it has already
// overwritten.
int32_t stage2(void* data) {
  const FixedTask& t = *static_cast<const FixedTask*>(data);
  const FixedJob& j = *t.job;
  const int32_t r = j.r, w = j.w;
  uint16_t* win[7];
  for (int32_t i = 0; i < 2 * r; ++i) win[i] = t.slice + int64_t(i) * w;
  uint16_t* free_buf = t.slice + int64_t(2 * r) * w;
  for (int32_t y = t.first; y < t.end; ++y) {
    const int32_t q = y + r;
    // Past the strip's end the row comes from the tail buffers. With r = 1 and rows 0 to 3, output
    // row 0 filters source row 1 into the spare buffer, and row 3 takes buffer 3, which holds row
    // 4.
    if (q >= t.end) {
      win[2 * r] = t.slice + int64_t(2 * r + 1 + (q - t.end)) * w;
    } else {
      row_pass(j, free_buf, q);
      win[2 * r] = free_buf;
    }
    uint8_t* out = j.dst.row(y);
    switch (j.kind) {
      case Kind::g16:
        fixed_col16(reinterpret_cast<uint16_t*>(out), win, w, j.k, r);
        break;
      case Kind::g8:
        fixed_col8(out, win, w, j.k);
        break;
      case Kind::avg:
        avg_col(out, win, w, kP.column_vector_blocks);
        break;
    }
    // The oldest row's buffer becomes the spare for the next source row, so only pointers move and
    // no filtered row is computed twice within the window.
    free_buf = win[0];
    for (int32_t i = 0; i < 2 * r; ++i) win[i] = win[i + 1];
  }
  return VNR_OK;
}

// Runs both stages over the worker strips. The executor's failures (and, with `task_statuses`, the
// tasks' own statuses) are returned.
ErrorCode run_fixed(ImageProc* proc, const FixedJob& job, bool task_statuses) {
  // An empty image succeeds without allocating, and the clamps to w - 1 and h - 1 never see a
  // negative upper bound.
  if (job.w == 0 || job.h == 0) return VNR_OK;
  const int32_t n = imageproc_workers(proc);
  // Counted in 16-bit values, hence the factor 2 in the allocation: r = 3 and w = 100 need 10
  // rows, or 2000 bytes, per worker.
  const int64_t slice = int64_t(3 * job.r + 1) * job.w;
  uint16_t* block = static_cast<uint16_t*>(imageproc_alloc(proc, int64_t(n) * slice * 2));
  if (block == nullptr) return VNR_ERROR_MALLOC;
  FixedTask* tasks = static_cast<FixedTask*>(imageproc_alloc(proc, int64_t(n) * int64_t(sizeof(FixedTask))));
  if (tasks == nullptr) {
    imageproc_free(proc, block);
    return VNR_ERROR_MALLOC;
  }
  for (int32_t k = 0; k < n; ++k)
    tasks[k] = FixedTask{&job, block + k * slice, worker_strip_start(k, job.h, n),
                         worker_strip_start(k + 1, job.h, n)};
  ErrorCode status = VNR_OK;
  if (n < 2 || proc->executor == nullptr) {
    const ErrorCode s = ErrorCode(stage1(&tasks[0]) | stage2(&tasks[0]));
    if (task_statuses) status |= s;
  } else {
    const ParallelExecutorTaskFunction stages[2] = {stage1, stage2};
    // Each stage is forked and joined as its own run, because stage2 writes rows that a
    // neighbouring strip's stage1 still has to read.
    for (ParallelExecutorTaskFunction fn : stages) {
      StripRun run(proc);
      for (int32_t k = 0; k < n; ++k) run.fork(fn, &tasks[k], int32_t(sizeof(FixedTask)));
      status |= run.join();
      if (task_statuses) status |= run.tasks();
    }
  }
  imageproc_free(proc, tasks);
  imageproc_free(proc, block);
  return status;
}

bool same_size(const Image* a, const Image* b) {
  return a->width == b->width && a->height == b->height;
}

// Plane 0 read as rows of `bytes`-byte samples whatever the format: through its pitch, or packed rows
// of width samples in an instance without pitches.
int32_t sample_pitch(const Image* im, int32_t bytes) {
  if constexpr (VNR_IMAGE_HAS_PITCHES) return image_pitch(im, 0);
  const int64_t p = int64_t(im->width) * bytes;
  // A packed row too long for int32_t yields 0, which sample_plane_holds rejects as a pitch.
  return p > INT32_MAX ? 0 : int32_t(p);
}

// Zero-sized planes pass even without data, and negative sizes fail. The pitch must be positive,
// but it need cover a full row only when a second row follows.
bool sample_plane_holds(const Image* im, int32_t bytes, int32_t w, int32_t h) {
  if (im->width < 0 || im->height < 0 || w < 0 || h < 0) return false;
  if (w == 0 || h == 0) return true;
  if (im->dat0 == nullptr) return false;
  const int32_t pitch = sample_pitch(im, bytes);
  if (pitch <= 0 || (h > 1 && pitch < int64_t(w) * bytes)) return false;
  // For 2-byte samples the base address and the pitch must both be even, so that every row can be
  // read through a uint16_t pointer. The OR tests both at once, which works for power-of-two
  // sizes.
  return bytes == 1 || ((reinterpret_cast<uintptr_t>(im->dat0) | uintptr_t(pitch)) % uintptr_t(bytes)) == 0;
}

PlaneRef sample_plane(const Image* im, int32_t bytes, int32_t w, int32_t h) {
  return PlaneRef{im->dat0, sample_pitch(im, bytes), w, h};
}

// Formats are not examined: plane 0 is taken as 16-bit samples whatever the image says. Both
// planes are measured against the source size before anything is written.
ErrorCode gauss16(ImageProc* proc, Image* dst, Image* src, double sigma, int32_t size) {
  if (proc == nullptr || dst == nullptr || src == nullptr) return VNR_ERROR_PARAM;
  if (!same_size(dst, src) || !sample_plane_holds(src, 2, src->width, src->height) ||
      !sample_plane_holds(dst, 2, src->width, src->height))
    return VNR_ERROR_PARAM;
  int16_t taps[7];
  int32_t n = size;
  // The status needs no test, since the sizes passed in are 3, 5 and 7 and both pointers are
  // local.
  ImageProc_makeGaussianKernel(taps, &n, sigma);
  const int32_t r = size >> 1;
  const FixedJob job{Kind::g16,
                     r,
                     taps + r,
                     sample_plane(dst, 2, dst->width, dst->height),
                     sample_plane(src, 2, src->width, src->height),
                     src->width,
                     src->height};
  return run_fixed(proc, job, false);
}

}  // namespace

ErrorCode ImageProc_filterGaussianBlur3x3_uint16(ImageProc* proc, Image* dst, Image* src, double sigma) {
  return gauss16(proc, dst, src, sigma, 3);
}
ErrorCode ImageProc_filterGaussianBlur5x5_uint16(ImageProc* proc, Image* dst, Image* src, double sigma) {
  return gauss16(proc, dst, src, sigma, 5);
}
ErrorCode ImageProc_filterGaussianBlur7x7_uint16(ImageProc* proc, Image* dst, Image* src, double sigma) {
  return gauss16(proc, dst, src, sigma, 7);
}

// Same flow as gauss16 with radius 3, but the intermediates carry the factor 32 that fixed_col8
// takes out again.
ErrorCode ImageProc_filterGaussianBlur7x7_uint8(ImageProc* proc, Image* dst, Image* src, double sigma) {
  if (proc == nullptr || dst == nullptr || src == nullptr) return VNR_ERROR_PARAM;
  if (!same_size(dst, src) || !sample_plane_holds(src, 1, src->width, src->height) ||
      !sample_plane_holds(dst, 1, src->width, src->height))
    return VNR_ERROR_PARAM;
  int16_t taps[7];
  int32_t n = 7;
  ImageProc_makeGaussianKernel(taps, &n, sigma);
  const FixedJob job{Kind::g8,
                     3,
                     taps + 3,
                     sample_plane(dst, 1, dst->width, dst->height),
                     sample_plane(src, 1, src->width, src->height),
                     src->width,
                     src->height};
  return run_fixed(proc, job, false);
}

ErrorCode ImageProc_filterAveraging3x3(ImageProc* proc, Image* dst, Image* src) {
  if (proc == nullptr || dst == nullptr || src == nullptr) return VNR_ERROR_PARAM;
  switch (format_pair(dst->format, src->format)) {
    case 0x3838:
    case 0x381A:
    case 0x381C:
    case 0x1A1A:
    case 0x1C1C:
      break;
    default:
      return VNR_ERROR_UNSUPPORTED;
  }
  // The destination may be larger than the source; only the source-sized area from its top left
  // corner is written.
  if (dst->width < src->width || dst->height < src->height ||
      !sample_plane_holds(src, 1, src->width, src->height) ||
      !sample_plane_holds(dst, 1, src->width, src->height))
    return VNR_ERROR_PARAM;
  const FixedJob job{Kind::avg,
                     1,
                     nullptr,
                     sample_plane(dst, 1, src->width, src->height),
                     sample_plane(src, 1, src->width, src->height),
                     src->width,
                     src->height};
  return run_fixed(proc, job, true);
}

}  // namespace vnr::VNR_INSTANCE

#endif  // VNR_HAS_IMAGEPROC
