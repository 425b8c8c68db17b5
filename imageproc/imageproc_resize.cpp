// Bilinear resize and area-average shrinks.
#include "imageproc/imageproc_resize.h"

#if VNR_HAS_IMAGEPROC

#include <type_traits>

#include "imageproc/imageproc_cvt.h"
#include "runtime/neon.h"

namespace vnr::VNR_INSTANCE {

namespace {

// Both images hold their planes for pixels of `bytes` bytes and their samples are aligned to them.
bool pair_holds(const Image* dst, const Image* src, int32_t bytes, ChromaUse chroma) {
  // The && order matters: alignment is looked at after both images have passed the holding check.
  // Callers then reinterpret rows as uint16_t, int32_t or float, which relies on both results.
  return image_holds(dst, bytes, chroma) && image_holds(src, bytes, chroma) && samples_aligned(dst, bytes) &&
         samples_aligned(src, bytes);
}

// The arguments of a resize or shrink task, stored for its worker.
template <class Task>
ErrorCode store_task_args(Task* task, ImageProc* proc, Image* dst, Image* src) {
  // Fills in the three pointers and nothing else; the row range, and for a resize the two row
  // buffers, remain for the caller to set before the worker runs. The images are kept by pointer,
  // so they must outlive the task.
  if (task == nullptr) return VNR_ERROR_PARAM;
  task->proc = proc;
  task->dst = dst;
  task->src = src;
  return VNR_OK;
}

}  // namespace

// ============================================================================ resize

namespace {

// Picks the sample type and row rule of resize_strip and the size of its row buffers. uv stands
// for interleaved byte pairs; a chroma plane of single bytes goes through u8.
enum class Path { u8, u16, i32, f32, uv };

// Repeats the edge sample for positions outside the plane: with n = 4, -1 gives 0 and 4 gives 3. n
// must be at least 1 for the result to be a valid index.
int32_t clamp_index(int64_t v, int32_t n) {
  return v < 0 ? 0 : v >= n ? n - 1 : int32_t(v);
}

// In Q15 one source sample is 32768, so position >> 15 is the sample index and position & 0x7FFF
// the fraction towards the next sample.
struct Steps {
  int64_t step;   // Q15 source distance between output samples
  int64_t start;  // Q15 source position of output sample 0
};

// Lines up the centres of the outer samples, so the start is half of (ws / wd - 1). Doubling 4
// columns to 8 gives step 16384 and start -8192, a quarter sample left of sample 0; halving 8 to 4
// gives step 65536 and start 16384. wd must be positive.
Steps horizontal_steps(int32_t ws, int32_t wd) {
  return Steps{(int64_t(ws) << 15) / wd, (int64_t(ws - int64_t(wd)) << 15) / (2 * int64_t(wd))};
}

// Q15 source row position of destination row y.
int64_t row_position(int32_t y, int32_t hs, int32_t hd) {
  // Works from y directly instead of adding up a step, so a strip starting at any row gets the
  // same position as a single pass would. For hs = 4 and hd = 8, rows 0 to 3 lie at -8192, 8192,
  // 24576 and 40960.
  const int64_t num = (2 * int64_t(y) + 1) * hs - hd;
  return num * 32768 / (2 * int64_t(hd));
}

// The first column past the enlargement groups (a column count; groups run while i < limit).
[[maybe_unused]] int64_t group_limit(int32_t wd, int64_t step) {
  // Subtracts the number of outputs that eight source samples cover. When enlarging, step is at
  // most 32768, so at least 8 comes off and a group starting below the limit stays inside the row.
  // For ws = 12 and wd = 24, step is 16384 and the limit is 24 - 16 = 8: one group fills outputs 1
  // to 8 and the rest go one by one.
  return int64_t(wd) + (-(int64_t(8) << 15)) / step;
}

template <typename T>
const T* src_row(const PlaneRef& s, int32_t r) {
  return reinterpret_cast<const T*>(s.row(r));
}

// Horizontal rules of the integer and float paths.
inline uint32_t lerp_u(uint32_t a, uint32_t b, uint32_t f) {
  // Rounds to nearest with halves upward: a = 10, b = 20, f = 8192 gives 425984 >> 15 = 13 for an
  // exact 12.5. Even 65535 for both samples keeps the sum below 2^32, so 16-bit input cannot
  // overflow.
  return ((32768u - f) * a + f * b + 16384u) >> 15;
}
inline int32_t lerp_i32(int32_t a, int32_t b, int32_t f) {
  // Unsigned arithmetic makes wrapping well defined, and the cast back to signed lets the shift
  // keep the sign. Samples between -65535 and 65535 keep the sum within signed 32 bits; beyond
  // that it may wrap.
  const uint32_t t = uint32_t(a) * uint32_t(32768 - f) + uint32_t(b) * uint32_t(f) + 16384u;
  return int32_t(t) >> 15;
}
inline float lerp_f(float a, float b, int32_t f) {
  // The constant is 1 / 32768. Both weights are applied as whole numbers and scaled once at the
  // end, whereas blend_row scales its weight first, so the two forms may round differently in the
  // last bits.
  return (float(f) * b + float(32768 - f) * a) * 3.0517578125e-5f;
}

// The lanes' offsets (128 + j step) >> 8, j = 0..7, from a group's first position: the same for every
// group of a row, so a row finds them once.
struct GroupLanes {
  // Offsets are in 1/128 of a source sample, rounded from Q15. A step of 16384 gives 0, 64, 128
  // and so on up to 448. With a step of at most 32768 the last offset is at most 896, seven whole
  // samples, which keeps the lookups within nine source samples.
  uint16_t offset[8];
  explicit GroupLanes(int32_t step) {
    for (int j = 0; j < 8; ++j) offset[j] = uint16_t((128 + j * step) >> 8);
  }
};

// Resamples row r of the source into n outputs. `groups`: the 7-bit groups of 8 apply.
template <typename T>
void resample_row(T* out, int32_t n, const PlaneRef& s, int32_t r, int64_t step, int64_t start,
                  int64_t limit) {
  // The output falls into three zones: positions left of sample 0 repeat it, positions before the
  // last sample are interpolated, and the rest repeat the last sample. A source of one column has
  // an empty middle zone, so its neighbour is not read.
  const T* row = src_row<T>(s, r);
  const int32_t ws = s.width;
  const int64_t xmax = int64_t(ws - 1) << 15;
  int32_t i = 0;
  int64_t x = start;
  for (; i < n && x < 0; ++i, x += step) out[i] = row[0];
  // Groups exist for unsigned 8-bit and 16-bit samples. A limit of -1 switches them off at run
  // time, because i starts at 0.
  if constexpr (sizeof(T) <= 2 && !std::is_same_v<T, int16_t>) {
    const GroupLanes lanes{int32_t(step)};
    // The position advances by the exact Q15 step, so the 7-bit rounding inside one group does not
    // carry over into the next. Negative positions were used up by the loop above, as the group
    // code needs x >= 0.
    for (; i < limit; i += 8, x += 8 * step) {
      if constexpr (sizeof(T) == 1)
        detail::resize_group8_u8_lanes(out + i, row, ws, x, lanes.offset);
      else
        detail::resize_group8_u16_lanes(out + i, row, ws, x, lanes.offset);
    }
  }
  // Stopping before xmax keeps ix + 1 at or below ws - 1. A position of 49152 splits into ix = 1
  // and f = 16384, halfway between samples 1 and 2.
  for (; i < n && x < xmax; ++i, x += step) {
    const int32_t ix = int32_t(x >> 15), f = int32_t(x & 0x7FFF);
    if constexpr (std::is_same_v<T, float>)
      out[i] = lerp_f(row[ix], row[ix + 1], f);
    else if constexpr (std::is_same_v<T, int32_t>)
      out[i] = lerp_i32(row[ix], row[ix + 1], f);
    else
      out[i] = T(lerp_u(row[ix], row[ix + 1], uint32_t(f)));
  }
  for (; i < n; ++i) out[i] = row[ws - 1];
}

// Chroma pairs: each byte of a pair by the 8-bit rule. A source of at most 2 pairs pairs its starting
// pair with itself until the position moves on to the next pair.
void resample_row_uv(uint8_t* out, int32_t n, const PlaneRef& s, int32_t r, int64_t step, int64_t start) {
  // n and the plane's width count pairs, so out must hold 2 * n bytes, and byte offsets are twice
  // the pair index.
  const uint8_t* row = s.row(r);
  const int32_t ws = s.width;
  const int64_t xmax = int64_t(ws - 1) << 15;
  const int64_t first = start < 0 ? 0 : start >> 15;
  int32_t i = 0;
  int64_t x = start;
  for (; i < n && x < 0; ++i, x += step) {
    out[2 * i] = row[0];
    out[2 * i + 1] = row[1];
  }
  for (; i < n && x < xmax; ++i, x += step) {
    const int32_t ix = int32_t(x >> 15), f = int32_t(x & 0x7FFF);
    // With two source pairs this yields unblended output. For ws = 2 and n = 4 the positions are
    // -8192, 8192, 24576 and 40960: the first three give pair 0 and the last, past xmax, gives
    // pair 1.
    const int32_t jx = ws <= 2 && ix == first ? ix : ix + 1;
    out[2 * i] = uint8_t(lerp_u(row[2 * ix], row[2 * jx], uint32_t(f)));
    out[2 * i + 1] = uint8_t(lerp_u(row[2 * ix + 1], row[2 * jx + 1], uint32_t(f)));
  }
  for (; i < n; ++i) {
    out[2 * i] = row[2 * (ws - 1)];
    out[2 * i + 1] = row[2 * (ws - 1) + 1];
  }
}

// Mixes two resampled rows by the vertical fraction fy, from 0 to 32767. n counts samples and not
// pixels, so a row of pairs passes twice its width.
template <typename T, bool kPairs>
void blend_row(T* d, const T* a, const T* b, int32_t n, int32_t fy) {
  int32_t x = 0;
  if constexpr (std::is_same_v<T, uint8_t> && !kPairs) {
    if constexpr (kImageProcProfile.resize_neon_7bit) {
      // Whole groups of eight use 7-bit weights and the remainder uses the 15-bit rule: for n =
      // 21, samples 0 to 15 go through the group code and 16 to 20 through lerp_u. The switch
      // point is part of the result, since the two rules can round differently.
      x = n & ~7;
      detail::resize_blend7_u8(d, a, b, x, fy);
    }
  }
  for (; x < n; ++x) {
    if constexpr (std::is_same_v<T, float>) {
      const float g = float(fy) * 3.0517578125e-5f;
      d[x] = a[x] * (1.0f - g) + b[x] * g;
    } else if constexpr (std::is_same_v<T, int32_t>) {
      // The weighted sum wraps in 32 bits as in lerp_i32, but the rounding term is added in 64
      // bits. A sum just below INT32_MAX therefore stays positive here, where adding 16384 in 32
      // bits would flip its sign.
      const uint32_t t = uint32_t(a[x]) * uint32_t(32768 - fy) + uint32_t(b[x]) * uint32_t(fy);
      d[x] = int32_t((int64_t(int32_t(t)) + 16384) >> 15);
    } else {
      d[x] = T(lerp_u(a[x], b[x], uint32_t(fy)));
    }
  }
}

// One strip of one plane. Row buffers remember which source rows they hold, so consecutive destination
// rows that need the same or the next source rows reuse them, whatever row the strip starts at.
template <typename T, bool kPairs>
int32_t resize_strip(const PlaneRef& d, const PlaneRef& s, void* buf_a, void* buf_b, int32_t y0, int32_t y1) {
  const int32_t wd = d.width, hd = d.height, ws = s.width, hs = s.height;
  // resize_plane returns before it gets here when a plane is empty, so this status reaches callers
  // that run a worker on their own task.
  if (wd <= 0 || hd <= 0 || ws <= 0 || hs <= 0) return VNR_ERROR_GENERIC;
  if (y0 < 0) y0 = 0;
  if (y1 > hd) y1 = hd;
  const Steps st = horizontal_steps(ws, wd);
  int64_t limit = -1;
  if constexpr (kImageProcProfile.resize_neon_7bit && !kPairs && sizeof(T) <= 2) {
    // Groups are limited to equal or larger widths. With a step above 32768 the eight lanes would
    // spread over more source samples than a group looks up.
    if (ws <= wd) limit = group_limit(wd, st.step);
  }
  T* a = static_cast<T*>(buf_a);
  T* b = static_cast<T*>(buf_b);
  // Clamped row indices are at least 0, so -1 matches none of them and the first destination row
  // fills both buffers.
  int32_t row_a = -1, row_b = -1;
  auto resample = [&](T* out, int32_t r) {
    if constexpr (kPairs)
      resample_row_uv(out, wd, s, r, st.step, st.start);
    else
      resample_row<T>(out, wd, s, r, st.step, st.start, limit);
  };
  for (int32_t y = y0; y < y1; ++y) {
    const int64_t p = row_position(y, hs, hd);
    const int64_t iy = p >> 15;
    // For a negative position the shift rounds down to row -1 and the mask still gives a fraction
    // from 0 to 32767. Both rows then clamp to row 0, so the fraction has no effect beyond
    // rounding.
    const int32_t fy = int32_t(p & 0x7FFF);
    const int32_t r0 = clamp_index(iy, hs), r1 = clamp_index(iy + 1, hs);
    // When enlarging, neighbouring destination rows often share source rows. For hs = 4 and hd =
    // 8, rows 1 and 2 both need source rows 0 and 1, so row 2 resamples nothing; row 3 needs 1 and
    // 2 and resamples just row 2.
    if (!(row_a == r0 && row_b == r1)) {
      if (row_b == r0) {
        // Buffer b already holds the upper row, so the new lower row overwrites a, whose content
        // is no longer needed, and the pointers are swapped. Writing into b instead would destroy
        // the row about to be used.
        resample(a, r1);
        T* t = a;
        a = b;
        b = t;
      } else {
        resample(a, r0);
        resample(b, r1);
      }
      row_a = r0;
      row_b = r1;
    }
    blend_row<T, kPairs>(reinterpret_cast<T*>(d.row(y)), a, b, kPairs ? 2 * wd : wd, fy);
  }
  return VNR_OK;
}

// One strip's work: destination rows from top up to but excluding bottom. The two row buffers are
// scratch space written by the strip, so strips that run at the same time need separate pairs.
struct ResizeJob {
  PlaneRef dst;
  PlaneRef src;
  void* buf_a;
  void* buf_b;
  int32_t top;
  int32_t bottom;
  Path path;
};

// Turns the run-time path into a template instance. The status after the switch is for a value
// outside the enumeration.
int32_t resize_job(void* data) {
  const ResizeJob& j = *static_cast<const ResizeJob*>(data);
  switch (j.path) {
    case Path::u8:
      return resize_strip<uint8_t, false>(j.dst, j.src, j.buf_a, j.buf_b, j.top, j.bottom);
    case Path::u16:
      return resize_strip<uint16_t, false>(j.dst, j.src, j.buf_a, j.buf_b, j.top, j.bottom);
    case Path::i32:
      return resize_strip<int32_t, false>(j.dst, j.src, j.buf_a, j.buf_b, j.top, j.bottom);
    case Path::f32:
      return resize_strip<float, false>(j.dst, j.src, j.buf_a, j.buf_b, j.top, j.bottom);
    case Path::uv:
      return resize_strip<uint8_t, true>(j.dst, j.src, j.buf_a, j.buf_b, j.top, j.bottom);
  }
  return VNR_ERROR_GENERIC;
}

// Bytes of one row buffer: a destination row of samples (pairs: two bytes each).
int64_t row_buffer_bytes(Path path, int32_t wd) {
  // The width is widened before multiplying, so a very wide row of 4-byte samples does not
  // overflow 32 bits.
  switch (path) {
    case Path::u8:
      return wd;
    case Path::u16:
    case Path::uv:
      return 2 * int64_t(wd);
    case Path::i32:
    case Path::f32:
      return 4 * int64_t(wd);
  }
  return 0;
}

// Strip tasks of the resize: twice the worker count; 1 without an executor or without workers.
int32_t resize_task_count(const ImageProc* proc) {
  // The profile chooses which of the executor's two counts is doubled: 4 gives 8 strips and 0
  // gives 1. The cap of 4096 also bounds the scratch block, which grows with the strip count.
  if (proc->executor == nullptr) return 1;
  const int32_t n = kImageProcProfile.workers_count_caller
                        ? ParallelExecutor_getNumberOfWorkers(proc->executor)
                        : proc->executor->threadsStarted;
  const int64_t t = 2 * int64_t(n);
  return t < 1 ? 1 : t > 4096 ? 4096 : int32_t(t);
}

// Resizes one plane by worker strips. Returns VNR_ERROR_MALLOC without row buffers, else the
// executor's own failures.
ErrorCode resize_plane(const ImageProc* proc, const PlaneRef& d, const PlaneRef& s, Path path) {
  // An empty plane counts as done. This also keeps zero away from the divisions in
  // horizontal_steps and row_position.
  if (d.width <= 0 || d.height <= 0 || s.width <= 0 || s.height <= 0) return VNR_OK;
  const int32_t n = resize_task_count(proc);
  // Slices rounded up to 16 bytes keep every buffer aligned for its samples.
  const int64_t row_bytes = (row_buffer_bytes(path, d.width) + 15) & ~int64_t(15);
  uint8_t* block = static_cast<uint8_t*>(imageproc_alloc(proc, 2 * row_bytes * n));
  if (block == nullptr) return VNR_ERROR_MALLOC;
  ResizeJob job{d, s, nullptr, nullptr, 0, d.height, path};
  ErrorCode s_exec = VNR_OK;
  if (n == 1) {
    job.buf_a = block;
    job.buf_b = block + row_bytes;
    // The sizes were checked above, so the strip cannot fail and its status is not needed. This
    // branch runs on the calling thread over the full height.
    resize_job(&job);
  } else {
    StripRun run(proc);
    for (int32_t k = 0; k < n; ++k) {
      // A strip owns two neighbouring slices of the block. For 8-bit rows of 100 samples a slice
      // is 112 bytes, so strip 3 has its buffers at offsets 672 and 784.
      job.buf_a = block + 2 * row_bytes * k;
      job.buf_b = static_cast<uint8_t*>(job.buf_a) + row_bytes;
      // A strip's bottom is computed by the same call as the next strip's top, so neighbouring
      // strips meet without a gap or an overlap.
      job.top = worker_strip_start(k, d.height, n);
      job.bottom = worker_strip_start(k + 1, d.height, n);
      run.fork(resize_job, &job, int32_t(sizeof job));
    }
    // The join has to come before the block is freed, because the strips write their rows into it.
    s_exec = run.join();
  }
  imageproc_free(proc, block);
  return s_exec;
}

PlaneRef plane0(const Image* im) {
  return plane_ref(im, 0, im->width, im->height);
}

// Chroma pairs of a semi-planar image as a (w / 2) x (h / 2) plane of two-byte samples.
PlaneRef chroma_pairs(const Image* im) {
  // Odd sizes round down: an image 5 pixels wide has 2 pairs here. ImageProc_resizeImage turns odd
  // sizes away beforehand, while ImageProc_shrinkImage lets them through and handles the rounded
  // plane.
  return plane_ref(im, 1, im->width >> 1, im->height >> 1);
}

// RGB888 on the calling thread: both rows blended first (five extra fraction bits), then columns.
void resize_rgb888(const PlaneRef& d, const PlaneRef& s) {
  // Works in the opposite order to resize_strip and truncates where that rounds, so its results
  // are not interchangeable with the per-plane path. It needs no scratch memory, since it blends
  // just the pixels the current column pair needs.
  const int32_t wd = d.width, hd = d.height, ws = s.width, hs = s.height;
  const Steps st = horizontal_steps(ws, wd);
  const int64_t c0 = st.start < 0 ? 0 : st.start >> 15;
  // Splits the start into a whole column and a fraction. For ws = 8 and wd = 2 the start is 49152,
  // giving column 1 and fraction 16384. A negative start stays negative with column 0, which the
  // first loop below relies on.
  const int64_t fx0 = st.start > 0x7FFF ? (st.start & 0x7FFF) : st.start;
  for (int32_t y = 0; y < hd; ++y) {
    const int64_t p = row_position(y, hs, hd);
    const int32_t fy = int32_t(p & 0x7FFF);
    const uint8_t* s0 = s.row(clamp_index(p >> 15, hs));
    const uint8_t* s1 = s.row(clamp_index((p >> 15) + 1, hs));
    uint8_t* out = d.row(y);
    auto vblend = [&](int64_t col, int c, int shift) {
      // Shift 15 gives a finished byte and shift 10 gives the value times 32. In the latter case
      // the horizontal weights add 15 bits more, which is why the final shift is 20; the largest
      // sum, 255 * 32 * 32768, fits a signed 32-bit integer.
      return int32_t(((32768 - fy) * int32_t(s0[3 * col + c]) + fy * int32_t(s1[3 * col + c])) >> shift);
    };
    int32_t k = 0;
    int64_t fx = fx0, col = c0;
    const int64_t last = ws - 1;
    for (; k < wd && fx < 0; ++k, fx += st.step)
      for (int c = 0; c < 3; ++c) out[3 * k + c] = uint8_t(vblend(col, c, 15));
    int32_t A[3], B[3];
    for (int c = 0; c < 3; ++c) {
      A[c] = vblend(col, c, 10);
      // In a row of at most 3 pixels the starting pixel is blended with itself until the position
      // reaches another column. The reload in the loop below does not make this exception.
      B[c] = ws > 3 ? vblend(col + 1, c, 10) : A[c];
    }
    while (col < last && k < wd) {
      for (int c = 0; c < 3; ++c)
        out[3 * k + c] = uint8_t((A[c] * (32768 - int32_t(fx)) + B[c] * int32_t(fx)) >> 20);
      ++k;
      fx += st.step;
      // The column values are fetched again when the position crosses into another pixel. The test
      // against last prevents a read of col + 1 beyond the row; the loop then ends and the tail
      // repeats the last pixel. Masking brings fx back below 32768 for the next weights.
      if (fx >= 32768) {
        col += fx >> 15;
        if (col < last)
          for (int c = 0; c < 3; ++c) {
            A[c] = vblend(col, c, 10);
            B[c] = vblend(col + 1, c, 10);
          }
        fx &= 0x7FFF;
      }
    }
    for (; k < wd; ++k)
      for (int c = 0; c < 3; ++c) out[3 * k + c] = uint8_t(vblend(last, c, 15));
  }
}

// The semi-planar and planar 4:2:0 answers depend on how the instance is built, so the same format
// can be accepted in one instance and refused in another.
bool resize_serves(int32_t f) {
  switch (f) {
    case IMAGE_FORMAT_UINT8:
    case IMAGE_FORMAT_UINT16:
    case IMAGE_FORMAT_INT32:
    case IMAGE_FORMAT_FLOAT:
    case IMAGE_FORMAT_RGB888:
      return true;
    case IMAGE_FORMAT_YUV420_SEMIPLANAR:
    case IMAGE_FORMAT_YVU420_SEMIPLANAR:
      return VNR_HAS_IMAGEPROC_RESIZE_UV;
    case IMAGE_FORMAT_YUV420_PLANAR:
      return kImageProcProfile.resize_serves_planar420;
    default:
      return false;
  }
}

ChromaUse chroma_of(int32_t f) {
  return is_420_semiplanar(f)              ? ChromaUse::semiplanar420
         : f == IMAGE_FORMAT_YUV420_PLANAR ? ChromaUse::planar420
                                           : ChromaUse::none;
}

int32_t task_worker(void* data, Path path) {
  auto* t = static_cast<ImageProcResizeTask*>(data);
  if (t == nullptr) return VNR_ERROR_PARAM;
  // A uv task treats plane 0 of its images as the chroma plane itself, with the width counted in
  // pairs, hence two bytes per pixel and no further chroma to check.
  const int32_t bytes = path == Path::u8 ? 1 : path == Path::u16 || path == Path::uv ? 2 : 4;
  if (!pair_holds(t->dst, t->src, bytes, ChromaUse::none)) return VNR_ERROR_PARAM;
  const PlaneRef d = plane0(t->dst), s = plane0(t->src);
  // Both buffers come from whoever filled the task and must hold one destination row in the path's
  // sample type, as row_buffer_bytes computes it. Tasks that run together must not share them.
  if (t->bufA == nullptr || t->bufB == nullptr) return VNR_ERROR_PARAM;
  switch (path) {
    case Path::u8:
      return resize_strip<uint8_t, false>(d, s, t->bufA, t->bufB, t->top, t->bottom);
    case Path::u16:
      return resize_strip<uint16_t, false>(d, s, t->bufA, t->bufB, t->top, t->bottom);
    case Path::i32:
      return resize_strip<int32_t, false>(d, s, t->bufA, t->bufB, t->top, t->bottom);
    case Path::f32:
      return resize_strip<float, false>(d, s, t->bufA, t->bufB, t->top, t->bottom);
    case Path::uv:
      return resize_strip<uint8_t, true>(d, s, t->bufA, t->bufB, t->top, t->bottom);
  }
  return VNR_ERROR_GENERIC;
}

}  // namespace

namespace detail {

// Convenience form for a single group that builds its own lane table. It expects x >= 0 and a step
// of at most 32768; resample_row shares one table across a row instead.
void resize_group8_u8(uint8_t* out, const uint8_t* s, int32_t ws, int64_t x, int32_t step) {
  resize_group8_u8_lanes(out, s, ws, x, GroupLanes(step).offset);
}

void resize_group8_u16(uint16_t* out, const uint16_t* s, int32_t ws, int64_t x, int32_t step) {
  resize_group8_u16_lanes(out, s, ws, x, GroupLanes(step).offset);
}

void resize_group8_u8_lanes(uint8_t* out, const uint8_t* s, int32_t ws, int64_t x, const uint16_t* offsets) {
  const int64_t base = x >> 15;
  // The group reads s[base .. base + 8]; near the row's end they come through a padded copy.
  uint8_t pad[16] = {};
  const uint8_t* src = s + base;
  // The two loads take 16 bytes although the lanes use at most nine, so close to the row's end a
  // direct load would run past it. With ws = 20 and base = 6, 14 bytes are copied and the last two
  // stay zero.
  if (base + 16 > ws) {
    for (int64_t i = 0; i < 16 && base + i < ws; ++i) pad[i] = s[base + i];
    src = pad;
  }
  const uint8x8x2_t v = {{vld1_u8(src), vld1_u8(src + 8)}};
  const uint16_t d = uint16_t((x & 0x7FFF) >> 8);
  // Adds the group's own 7-bit fraction to the lane offsets, giving positions in 1/128 of a
  // sample. For x = 8192 and step 16384 the first lanes are 32, 96 and 160: samples 0, 0 and 1
  // with right-hand weights 32, 96 and 32.
  const uint16x8_t q = vaddq_u16(vdupq_n_u16(d), vld1q_u16(offsets));
  const uint8x8_t m = vmovn_u16(vshrq_n_u16(q, 7));
  const uint8x8_t w = vmovn_u16(vandq_u16(q, vdupq_n_u16(127)));
  const uint8x8_t a = vtbl2_u8(v, m);
  const uint8x8_t b = vtbl2_u8(v, vadd_u8(m, vdup_n_u8(1)));
  // The two weights add up to 128, so the sum is at most 255 * 128 = 32640 and fits 16 bits. The
  // final narrowing shift by 7 rounds to nearest.
  uint16x8_t sum = vmull_u8(a, vsub_u8(vdup_n_u8(128), w));
  sum = vmlal_u8(sum, b, w);
  vst1_u8(out, vqrshrn_n_u16(sum, 7));
}

void resize_group8_u16_lanes(uint16_t* out, const uint16_t* s, int32_t ws, int64_t x,
                             const uint16_t* offsets) {
  const int64_t base = x >> 15;
  uint16_t pad[16] = {};
  const uint16_t* src = s + base;
  // Here the threshold is 16 samples, not bytes: the four loads below take 32 bytes from src.
  if (base + 16 > ws) {
    for (int64_t i = 0; i < 16 && base + i < ws; ++i) pad[i] = s[base + i];
    src = pad;
  }
  const uint16_t d = uint16_t((x & 0x7FFF) >> 8);
  const uint16x8_t q = vaddq_u16(vdupq_n_u16(d), vld1q_u16(offsets));
  const uint16x8_t m = vshrq_n_u16(q, 7);
  const uint16x8_t w = vandq_u16(q, vdupq_n_u16(127));
  // Byte indices 2m, 2m + 1 of the 16-bit samples, looked up in the 32 loaded bytes.
  const uint8x8x4_t bytes = {{vreinterpret_u8_u16(vld1_u16(src)), vreinterpret_u8_u16(vld1_u16(src + 4)),
                              vreinterpret_u8_u16(vld1_u16(src + 8)),
                              vreinterpret_u8_u16(vld1_u16(src + 12))}};
  const uint16x8_t m2 = vshlq_n_u16(m, 1);
  // Puts byte index 2m in the low half and 2m + 1 in the high half of a lane: m = 3 becomes
  // 0x0706. Adding 0x0202 moves both to the next sample, 0x0908. The largest index, for sample 8,
  // is 17, well inside the 32-byte table.
  const uint16x8_t idx_a_pair = vorrq_u16(m2, vshlq_n_u16(vaddq_u16(m2, vdupq_n_u16(1)), 8));
  const uint16x8_t idx_b_pair = vaddq_u16(idx_a_pair, vdupq_n_u16(0x0202));
  const uint8x16_t ia = vreinterpretq_u8_u16(idx_a_pair);
  const uint8x16_t ib = vreinterpretq_u8_u16(idx_b_pair);
  const uint16x8_t a =
      vreinterpretq_u16_u8(vcombine_u8(vtbl4_u8(bytes, vget_low_u8(ia)), vtbl4_u8(bytes, vget_high_u8(ia))));
  const uint16x8_t b =
      vreinterpretq_u16_u8(vcombine_u8(vtbl4_u8(bytes, vget_low_u8(ib)), vtbl4_u8(bytes, vget_high_u8(ib))));
  const uint16x8_t wa = vsubq_u16(vdupq_n_u16(128), w);
  // A 16-bit sample times a weight of up to 128 needs more than 16 bits, so the halves are summed
  // in 32-bit lanes and narrowed with rounding at the end.
  uint32x4_t lo_sum = vmull_u16(vget_low_u16(a), vget_low_u16(wa));
  uint32x4_t hi_sum = vmull_u16(vget_high_u16(a), vget_high_u16(wa));
  lo_sum = vmlal_u16(lo_sum, vget_low_u16(b), vget_low_u16(w));
  hi_sum = vmlal_u16(hi_sum, vget_high_u16(b), vget_high_u16(w));
  vst1q_u16(out, vcombine_u16(vqrshrn_n_u32(lo_sum, 7), vqrshrn_n_u32(hi_sum, 7)));
}

void resize_blend7_u8(uint8_t* out, const uint8_t* a, const uint8_t* b, int32_t n, int32_t fy) {
  // Rounds the Q15 fraction to 0..128. A fraction of 32767 becomes 128, which gives the lower row
  // full weight and the upper row none. Samples past the last whole group of eight are left
  // untouched; blend_row finishes them.
  const uint8_t v = uint8_t((fy + 128) >> 8);
  const uint8x8_t wb = vdup_n_u8(v), wa = vdup_n_u8(uint8_t(128 - v));
  for (int32_t x = 0; x + 8 <= n; x += 8) {
    uint16x8_t sum = vmull_u8(vld1_u8(a + x), wa);
    sum = vmlal_u8(sum, vld1_u8(b + x), wb);
    vst1_u8(out + x, vqrshrn_n_u16(sum, 7));
  }
}

}  // namespace detail

// The pointer must refer to an ImageProcResizeTask whose images, row range and row buffers are all
// set. The other workers of this family expect the same task type.
int32_t ImageProc_resizerImageUint8(void* task) {
  return task_worker(task, Path::u8);
}
int32_t ImageProc_resizerImageUint16(void* task) {
  return task_worker(task, Path::u16);
}
int32_t ImageProc_resizerImageInt32(void* task) {
  return task_worker(task, Path::i32);
}
int32_t ImageProc_resizerImageFloat(void* task) {
  return task_worker(task, Path::f32);
}

namespace {
template <typename T>
void resample_task_row(T* out, int32_t n, const Image* src, int32_t row, int32_t step, int32_t start,
                       int64_t limit) {
  // There is no status to return, so unusable arguments leave out unchanged. A step of 0 or less
  // is turned away because the position has to move to the right.
  if (out == nullptr || src == nullptr || n <= 0 || step <= 0 || src->width <= 0 || row < 0 ||
      row >= src->height)
    return;
  resample_row<T>(out, n, plane0(src), row, step, start, limit);
}
// Groups only where the instance has them and only within the row.
int64_t task_limit(int32_t limit, int32_t n, int32_t ws, int32_t step) {
  // Returns -1, meaning no groups, when the row is being reduced or the step lies outside
  // 1..32768, the range the lane offsets are built for.
  if (!kImageProcProfile.resize_neon_7bit || ws > n || step <= 0 || step > 32768) return -1;
  // The caller's limit is cut to n - 7 so that a group's eight outputs fit: with n = 20 the last
  // possible group starts at 12 and fills 12 to 19.
  return limit < n - 7 ? limit : n - 7;
}
}  // namespace

void ImageProc_resizerImageUint8_resampleRow(uint8_t* out, int32_t n, const Image* src, int32_t row,
                                             int32_t step, int32_t start, int32_t limit) {
  // Tested here as well as in resample_task_row, because src->width is read while the arguments
  // are being built.
  if (src == nullptr) return;
  resample_task_row<uint8_t>(out, n, src, row, step, start, task_limit(limit, n, src->width, step));
}
void ImageProc_resizerImageUint16_resampleRow(uint16_t* out, int32_t n, const Image* src, int32_t row,
                                              int32_t step, int32_t start, int32_t limit) {
  if (src == nullptr) return;
  resample_task_row<uint16_t>(out, n, src, row, step, start, task_limit(limit, n, src->width, step));
}
void ImageProc_resizerImageInt32_resampleRow(int32_t* out, int32_t n, const Image* src, int32_t row,
                                             int32_t step, int32_t start) {
  resample_task_row<int32_t>(out, n, src, row, step, start, -1);
}
void ImageProc_resizerImageFloat_resampleRow(float* out, int32_t n, const Image* src, int32_t row,
                                             int32_t step, int32_t start) {
  resample_task_row<float>(out, n, src, row, step, start, -1);
}

ErrorCode ImageProc_resizerImageUint8_setArgs(ImageProcResizeTask* task, ImageProc* proc, Image* dst,
                                              Image* src) {
  return store_task_args(task, proc, dst, src);
}
ErrorCode ImageProc_resizerImageUint16_setArgs(ImageProcResizeTask* task, ImageProc* proc, Image* dst,
                                               Image* src) {
  return store_task_args(task, proc, dst, src);
}
ErrorCode ImageProc_resizerImageInt32_setArgs(ImageProcResizeTask* task, ImageProc* proc, Image* dst,
                                              Image* src) {
  return store_task_args(task, proc, dst, src);
}
ErrorCode ImageProc_resizerImageFloat_setArgs(ImageProcResizeTask* task, ImageProc* proc, Image* dst,
                                              Image* src) {
  return store_task_args(task, proc, dst, src);
}

#if VNR_HAS_IMAGEPROC_RESIZE_UV
int32_t ImageProc_resizerImageUV(void* task) {
  return task_worker(task, Path::uv);
}
void ImageProc_resizerImageUV_resampleRow(uint8_t* out, int32_t n, const Image* src, int32_t row,
                                          int32_t step, int32_t start) {
  // The width and n both count chroma pairs, as for the uv worker, so plane 0 of src must be the
  // chroma plane.
  if (out == nullptr || src == nullptr || n <= 0 || step <= 0 || src->width <= 0 || row < 0 ||
      row >= src->height)
    return;
  resample_row_uv(out, n, plane0(src), row, step, start);
}
ErrorCode ImageProc_resizerImageUV_setArgs(ImageProcResizeTask* task, ImageProc* proc, Image* dst,
                                           Image* src) {
  return store_task_args(task, proc, dst, src);
}
#endif

ErrorCode ImageProc_resizeImageUint8(ImageProc* proc, Image* dst, const Image* src) {
  // Neither format is looked at: plane 0 of both images is treated as single bytes. Equal sizes
  // are resampled as well instead of going to ImageProc_cvt.
  if (proc == nullptr || !image_holds(dst, 1, ChromaUse::none) || !image_holds(src, 1, ChromaUse::none))
    return VNR_ERROR_PARAM;
  return resize_plane(proc, plane0(dst), plane0(src), Path::u8);
}

ErrorCode ImageProc_resizeImage(ImageProc* proc, Image* dst, const Image* src) {
  if (proc == nullptr || dst == nullptr || src == nullptr) return VNR_ERROR_PARAM;
  // Equal sizes are handed over before the format checks, so a pair with different formats is
  // accepted or refused by ImageProc_cvt. Past this point both formats must match.
  if (dst->width == src->width && dst->height == src->height) return ImageProc_cvt(proc, dst, src);
  const int32_t f = dst->format;
  // The destination format is judged before the match with the source, so an unserved format
  // yields the instance's own status even when the two formats differ.
  if (!resize_serves(f)) return kImageProcProfile.resize_unsupported_status;
  if (src->format != f) return VNR_ERROR_PARAM;
  const ChromaUse chroma = chroma_of(f);
  // Combining the four sizes with | leaves the lowest bit set if one of them is odd, and chroma at
  // half size needs all four to be even.
  if (chroma != ChromaUse::none && ((dst->width | dst->height | src->width | src->height) & 1) != 0)
    return VNR_ERROR_PARAM;
  const int32_t bytes = plane0_pixel_bytes(f);
  if (!pair_holds(dst, src, bytes, chroma)) return VNR_ERROR_PARAM;
  if (dst->width == 0 || dst->height == 0 || src->width == 0 || src->height == 0) return VNR_OK;
  switch (f) {
    case IMAGE_FORMAT_RGB888:
      resize_rgb888(plane0(dst), plane0(src));
      return VNR_OK;
    case IMAGE_FORMAT_UINT16:
      return resize_plane(proc, plane0(dst), plane0(src), Path::u16);
    case IMAGE_FORMAT_INT32:
      return resize_plane(proc, plane0(dst), plane0(src), Path::i32);
    case IMAGE_FORMAT_FLOAT:
      return resize_plane(proc, plane0(dst), plane0(src), Path::f32);
    case IMAGE_FORMAT_YUV420_SEMIPLANAR:
    case IMAGE_FORMAT_YVU420_SEMIPLANAR: {
      const ErrorCode s = resize_plane(proc, plane0(dst), plane0(src), Path::u8);
      // Running out of memory on luma ends the operation with chroma untouched. Other failures are
      // kept and combined bitwise with the chroma result, so chroma is still attempted.
      if (s & VNR_ERROR_MALLOC) return s;
      return s | resize_plane(proc, chroma_pairs(dst), chroma_pairs(src), Path::uv);
    }
    case IMAGE_FORMAT_YUV420_PLANAR: {
      ErrorCode s = resize_plane(proc, plane0(dst), plane0(src), Path::u8);
      // The two chroma planes follow luma at half size as plain bytes; the loop stops as soon as
      // an allocation has failed.
      for (int plane = 1; plane <= 2 && !(s & VNR_ERROR_MALLOC); ++plane)
        s |= resize_plane(proc, plane_ref(dst, plane, dst->width >> 1, dst->height >> 1),
                          plane_ref(src, plane, src->width >> 1, src->height >> 1), Path::u8);
      return s;
    }
    default:
      return resize_plane(proc, plane0(dst), plane0(src), Path::u8);
  }
}

// ============================================================================ shrink

namespace {

// The source columns (or rows) under one destination cell and their weights in 1/256 of a sample:
// `first` with w_first, the ones strictly between with 256, `last` with w_last. A cell inside one
// source column either gives both weights to it (lone = true, last = first) or its second weight to
// the next column (clamped to the image), by the instance's profile.
struct Span {
  int32_t first;
  int32_t last;
  int32_t w_first;
  int32_t w_last;
  // Sum of the weights, by which the cell's result is divided. For a lone cell it equals w_first,
  // since that field already holds both weights.
  int32_t total;
};

// Cuts the interval from p0 to p1 into parts of source samples. For 5 columns to 2 the first cell
// runs from 0 to 81919: column 0 weighs 256, column 1 256 and column 2 127, 639 in total. For 4
// columns to 4 the first cell lies in column 0 alone and its weights add up to 511.
Span cell_span(int64_t p0, int64_t p1, int32_t n) {
  Span s;
  const int32_t c0 = clamp_index(p0 >> 15, n), c1 = clamp_index(p1 >> 15, n);
  const int32_t w0 = 256 - int32_t((p0 & 0x7FFF) >> 7), w1 = int32_t((p1 & 0x7FFF) >> 7);
  s.first = c0;
  s.total = w0 + w1 + (c1 - c0 > 1 ? 256 * (c1 - c0 - 1) : 0);
  if (c1 > c0) {
    s.last = c1;
    s.w_first = w0;
    // In the last column there is no next one to take the second weight, so such a cell falls
    // through to the lone form whatever the profile says.
    s.w_last = w1;
  } else if (kImageProcProfile.shrink_lone_cell_weight_to_next && c0 + 1 < n) {
    s.last = c0 + 1;
    s.w_first = w0;
    s.w_last = w1;
  } else {
    s.last = c0;
    s.w_first = w0 + w1;
    s.w_last = w0 + w1;
  }
  return s;
}

int64_t column_step(int32_t ws, int32_t wd) {
  // Subtracting 1 keeps the right edge of the last cell below ws << 15, so the cell ends in the
  // last real column instead of one past it.
  return ((int64_t(ws) << 15) - 1) / wd;
}
Span column_span(int32_t x, int64_t step, int32_t ws) {
  return cell_span(int64_t(x) * step, int64_t(x + 1) * step, ws);
}
Span row_span(int32_t y, int32_t hs, int32_t hd) {
  // The bottom of row y uses the same formula as the top of row y + 1, so neighbouring cells share
  // an exact edge whichever strip computes them.
  const int64_t t = ((int64_t(hs) * y << 15) - 1) / hd;
  const int64_t b = ((int64_t(hs) * (int64_t(y) + 1) << 15) - 1) / hd;
  return cell_span(t, b, hs);
}
inline int32_t span_weight(const Span& s, int32_t i) {
  // first is tested before last because the two are equal in a lone span, where w_first carries
  // the full weight.
  if (i == s.first) return s.w_first;
  return i == s.last ? s.w_last : 256;
}

// Whether every cell's reciprocal weight 2^30 / (Wx Wy) is at least 1.
bool norms_positive(int32_t wd, int32_t hd, int32_t ws, int32_t hs) {
  // Takes the largest total on both axes separately; some cell combines the two, so their product
  // is the true maximum. A reduction by 128 in both directions gives totals near 32768 and a
  // product near 2^30, which is about the limit.
  const int64_t step = column_step(ws, wd);
  int64_t mx = 0, my = 0;
  for (int32_t x = 0; x < wd; ++x) {
    const int64_t t = column_span(x, step, ws).total;
    if (t > mx) mx = t;
  }
  for (int32_t y = 0; y < hd; ++y) {
    const int64_t t = row_span(y, hs, hd).total;
    if (t > my) my = t;
  }
  return mx * my <= (int64_t(1) << 30);
}

enum class ShrinkKind { u8, i32, f32, uv };

// Weighted sum of one cell of channel c of `channels` interleaved samples.
template <typename T, typename Acc>
Acc cell_sum(const PlaneRef& s, const Span& rows, const Span& cols, int channels, int c) {
  Acc sum = 0;
  for (int32_t r = rows.first; r <= rows.last; ++r) {
    const T* row = reinterpret_cast<const T*>(s.row(r));
    // First and last columns by their weights, the inner ones by 256.
    Acc rs = Acc(row[channels * cols.first + c]) * cols.w_first;
    // A lone column has been counted in full by w_first, so adding w_last as well would count it
    // twice. The inner columns share the weight 256, which is applied once to their sum.
    if (cols.last != cols.first) {
      Acc inner = 0;
      for (int32_t i = cols.first + 1; i < cols.last; ++i) inner += Acc(row[channels * i + c]);
      rs += inner * 256 + Acc(row[channels * cols.last + c]) * cols.w_last;
    }
    sum += rs * span_weight(rows, r);
  }
  return sum;
}

// The reference form: every cell's spans, reciprocal and weighted sum computed afresh.
void shrink_rows_reference(const PlaneRef& d, const PlaneRef& s, ShrinkKind kind, int32_t y0, int32_t y1) {
  const int32_t wd = d.width, hd = d.height, ws = s.width, hs = s.height;
  if (wd <= 0 || hd <= 0 || ws <= 0 || hs <= 0) return;
  if (y0 < 0) y0 = 0;
  if (y1 > hd) y1 = hd;
  const int64_t step = column_step(ws, wd);
  const int channels = kind == ShrinkKind::uv ? 2 : 1;
  for (int32_t y = y0; y < y1; ++y) {
    const Span rows = row_span(y, hs, hd);
    uint8_t* out = d.row(y);
    for (int32_t x = 0; x < wd; ++x) {
      const Span cols = column_span(x, step, ws);
      // Wx Wy <= 2^30 (the operations refuse larger cells), so a 32-bit division serves.
      const uint64_t cell = uint64_t(rows.total) * uint64_t(cols.total);
      const int64_t norm = cell <= (1u << 30) ? int64_t((1u << 30) / uint32_t(cell)) : 0;
      for (int c = 0; c < channels; ++c) {
        switch (kind) {
          case ShrinkKind::u8:
          case ShrinkKind::uv: {
            // The reciprocal is cut down to a whole number and the added half makes up for it. A
            // flat area of 200 with both totals 511 has norm 4112; the scaled sum is just under
            // 200 and rounds to 200.
            const int64_t v =
                (cell_sum<uint8_t, int64_t>(s, rows, cols, channels, c) * norm + (1 << 29)) >> 30;
            out[channels * x + c] = uint8_t(v > 255 ? 255 : v);
            break;
          }
          case ShrinkKind::i32: {
            // norm times the cell's total weight is at most 2^30, so the product stays within
            // about 2^61 even for extreme samples and fits 64 bits.
            const int64_t v = (cell_sum<int32_t, int64_t>(s, rows, cols, 1, 0) * norm + (1 << 29)) >> 30;
            reinterpret_cast<int32_t*>(out)[x] = int32_t(v > INT32_MAX   ? INT32_MAX
                                                         : v < INT32_MIN ? INT32_MIN
                                                                         : v);
            break;
          }
          case ShrinkKind::f32: {
            // Uses the same whole-number reciprocal as the integer kinds, divided by 2^30, but
            // without a rounding term.
            const double v = cell_sum<float, double>(s, rows, cols, 1, 0) * double(norm) / 1073741824.0;
            reinterpret_cast<float*>(out)[x] = float(v);
            break;
          }
        }
      }
    }
  }
}

// The fast form of the 8-bit and byte-pair averages, the same bytes as the reference: the column spans
// of a chunk of destination columns are computed once per strip; for each destination row the weighted
// sum over its source rows of every source byte under the chunk is formed once into a 32-bit line
// (sum over r of s(c, r) wy(r)), and each cell then adds its columns of the line with their weights. The
// integer sums are the reference's, term for term; the form is taken only when no cell's sum can leave
// 32 bits (255 Wx Wy < 2^32) and every column span fits the line, else the reference runs.
constexpr int32_t kLineBytes = 2048;
// Together with kLineBytes this bounds the two stack arrays at about 18 KB. A chunk ends at
// whichever limit is reached first.
constexpr int32_t kChunkCells = 512;

bool shrink_bytes_fast(const PlaneRef& d, const PlaneRef& s, int32_t channels, int32_t y0, int32_t y1) {
  const int32_t wd = d.width, ws = s.width, hs = s.height, hd = d.height;
  const int64_t step = column_step(ws, wd);
  // All tests come before the first write, so a false result leaves the destination untouched for
  // the reference form. Row weights are measured for this strip alone, so strips of one plane may
  // take different forms.
  int64_t max_wx = 0, max_wy = 0;
  for (int32_t x = 0; x < wd; ++x) {
    const Span c = column_span(x, step, ws);
    if (c.total > max_wx) max_wx = c.total;
    if ((int64_t(c.last) - c.first + 1) * channels > kLineBytes) return false;
  }
  for (int32_t y = y0; y < y1; ++y) {
    const int64_t t = row_span(y, hs, hd).total;
    if (t > max_wy) max_wy = t;
  }
  // The bound is 16843009. A 16-fold reduction on both axes has totals up to 4096 and a product of
  // 16777216, which passes; a 17-fold one does not.
  if (max_wx * max_wy > int64_t(UINT32_MAX / 255)) return false;

  Span cols[kChunkCells];
  uint32_t line[kLineBytes];
  for (int32_t x0 = 0; x0 < wd;) {
    // A chunk: consecutive cells whose source columns all fit the line.
    const int32_t c_lo = column_span(x0, step, ws).first;
    int32_t c_hi = c_lo, n = 0;
    // The first cell of a chunk was shown to fit the line by the scan above, so n ends up at least
    // 1 and the outer loop moves forward.
    while (x0 + n < wd && n < kChunkCells) {
      const Span c = column_span(x0 + n, step, ws);
      const int32_t hi = c.last > c_hi ? c.last : c_hi;
      if ((int64_t(hi) - c_lo + 1) * channels > kLineBytes) break;
      c_hi = hi;
      cols[n++] = c;
    }
    const int32_t bytes = (c_hi - c_lo + 1) * channels;
    for (int32_t y = y0; y < y1; ++y) {
      const Span rows = row_span(y, hs, hd);
      const uint8_t* p = s.row(rows.first) + int64_t(c_lo) * channels;
      const uint32_t wf = uint32_t(rows.w_first);
      // The first source row assigns instead of adding, so the line needs no clearing between
      // destination rows. If it is the sole row, w_first already includes both weights.
      for (int32_t i = 0; i < bytes; ++i) line[i] = p[i] * wf;
      if (rows.last != rows.first) {
        for (int32_t r = rows.first + 1; r < rows.last; ++r) {
          p = s.row(r) + int64_t(c_lo) * channels;
          for (int32_t i = 0; i < bytes; ++i) line[i] += uint32_t(p[i]) << 8;
        }
        p = s.row(rows.last) + int64_t(c_lo) * channels;
        const uint32_t wl = uint32_t(rows.w_last);
        for (int32_t i = 0; i < bytes; ++i) line[i] += p[i] * wl;
      }
      uint8_t* out = d.row(y) + int64_t(x0) * channels;
      // Reset for each destination row because rows.total may differ. Within a row, neighbouring
      // cells with the same column total share one division.
      int32_t last_total = -1;
      int64_t norm = 0;
      for (int32_t k = 0; k < n; ++k) {
        const Span& c = cols[k];
        if (c.total != last_total) {
          // Cells are at most 2^32 / 255 here, so the reciprocal is the reference's 32-bit one.
          last_total = c.total;
          norm = int64_t((1u << 30) / uint32_t(uint64_t(rows.total) * uint64_t(c.total)));
        }
        const int32_t span = c.last - c.first;
        for (int32_t ch = 0; ch < channels; ++ch) {
          const uint32_t* q = line + (c.first - c_lo) * channels + ch;
          // Same order as cell_sum: first column, inner columns shifted by 8 for their weight 256,
          // then the last. The bound tested at the top keeps this sum in 32 bits; the
          // multiplication by norm below needs 64.
          uint32_t sum = q[0] * uint32_t(c.w_first);
          if (span != 0) {
            uint32_t inner = 0;
            for (int32_t i = 1; i < span; ++i) inner += q[i * channels];
            sum += (inner << 8) + q[span * channels] * uint32_t(c.w_last);
          }
          const int64_t v = (int64_t(sum) * norm + (1 << 29)) >> 30;
          out[k * channels + ch] = uint8_t(v > 255 ? 255 : v);
        }
      }
    }
    x0 += n;
  }
  return true;
}

// Destination rows [y0, y1) of one plane: the fast form for the byte kinds where it applies, else the
// reference.
void shrink_rows(const PlaneRef& d, const PlaneRef& s, ShrinkKind kind, int32_t y0, int32_t y1,
                 bool fast = true) {
  if (fast && (kind == ShrinkKind::u8 || kind == ShrinkKind::uv) && d.width > 0 && d.height > 0 &&
      s.width > 0 && s.height > 0) {
    const int32_t a = y0 < 0 ? 0 : y0, b = y1 > d.height ? d.height : y1;
    // An empty strip ends here. A false result from the fast form falls through to the reference,
    // as the wider sample kinds do directly.
    if (a >= b || shrink_bytes_fast(d, s, kind == ShrinkKind::uv ? 2 : 1, a, b)) return;
  }
  shrink_rows_reference(d, s, kind, y0, y1);
}

struct ShrinkJob {
  PlaneRef dst;
  PlaneRef src;
  ShrinkKind kind;
  int32_t top;
  int32_t bottom;
};

int32_t shrink_job(void* data) {
  const ShrinkJob& j = *static_cast<const ShrinkJob*>(data);
  shrink_rows(j.dst, j.src, j.kind, j.top, j.bottom);
  return VNR_OK;
}

// Checks a plane pair and runs it in fixed strips; VNR_ERROR_PARAM when a cell's reciprocal weight
// would be 0.
ErrorCode shrink_plane(const ImageProc* proc, const PlaneRef& d, const PlaneRef& s, ShrinkKind kind) {
  // The callers run norms_positive on these sizes first; nothing here repeats that test.
  if (d.width <= 0 || d.height <= 0) return VNR_OK;
  ShrinkJob job{d, s, kind, 0, 0};
  // The runner gets pointers to the job's own top and bottom, which is how it sets the rows of a
  // strip before shrink_job reads them.
  return run_row_strips(proc, shrink_job, &job, int32_t(sizeof job), &job.top, &job.bottom, d.height,
                        fixed_strip_rows(d.height));
}

bool shrink_sizes_ok(const Image* dst, const Image* src) {
  // Equal sizes pass. The positive sizes matter later, since the step, the spans and the box
  // factor all divide by them.
  return dst->width > 0 && dst->height > 0 && dst->width <= src->width && dst->height <= src->height;
}

// The integer-factor box average of RGB888 (three channels) and, where the instance has it, FLOAT.
template <typename T, int kChannels>
void box_average(const PlaneRef& d, const PlaneRef& s) {
  // The factor comes from the widths and is used for rows too, so box_fits must have passed;
  // source columns and rows beyond the last whole box are ignored. For f = 2, inv is 8192, and
  // samples 10, 11, 12 and 13 give (46 * 8192 + 16384) >> 15 = 12.
  const int32_t f = s.width / d.width;
  const int64_t inv = 0x8000 / (int64_t(f) * f);
  for (int32_t y = 0; y < d.height; ++y) {
    T* out = reinterpret_cast<T*>(d.row(y));
    for (int32_t x = 0; x < d.width; ++x)
      for (int c = 0; c < kChannels; ++c) {
        if constexpr (std::is_same_v<T, float>) {
          float sum = 0.0f;
          for (int32_t r = 0; r < f; ++r) {
            const float* row = reinterpret_cast<const float*>(s.row(y * f + r));
            for (int32_t i = 0; i < f; ++i) sum += row[int64_t(x) * f + i];
          }
          // Truncated toward zero to 64 bits (NaN as 0, beyond the range at the nearest limit).
          const double ds = sum;
          // The comparison with itself fails for NaN alone. The limits of 9.2e18 lie just inside
          // the 64-bit range, so the final cast is defined.
          const int64_t t = !(ds == ds)     ? 0
                            : ds >= 9.2e18  ? INT64_MAX
                            : ds <= -9.2e18 ? INT64_MIN
                                            : int64_t(ds);
          const int64_t lim = INT64_MAX / 0x8000;
          // The average is a whole number even for FLOAT: four samples of 0.9 sum to 3.6, are cut
          // to 3 and give 1.0. Sums beyond lim would overflow when multiplied by inv, so they are
          // scaled in double instead.
          out[x] = t > lim || t < -lim ? float((double(t) * double(inv) + 16384.0) / 32768.0)
                                       : float((t * inv + 0x4000) >> 15);
        } else {
          int64_t sum = 0;
          for (int32_t r = 0; r < f; ++r) {
            const uint8_t* row = s.row(y * f + r);
            for (int32_t i = 0; i < f; ++i) sum += row[kChannels * (int64_t(x) * f + i) + c];
          }
          out[kChannels * x + c] = T((inv * sum + 0x4000) >> 15);
        }
      }
  }
}

bool box_fits(const Image* dst, const Image* src) {
  // Tests that the width's factor also fits the height. 12x8 to 4x4 has factor 3 and would need 12
  // rows, so it fails; 9x8 to 4x4 has factor 2 and passes.
  return int64_t(src->width / dst->width) * dst->height <= src->height;
}

ShrinkKind wide_kind(const Image* dst) {
  return dst->format == IMAGE_FORMAT_FLOAT ? ShrinkKind::f32 : ShrinkKind::i32;
}

ErrorCode shrink_driver(ImageProc* proc, Image* dst, const Image* src, int32_t bytes, ShrinkKind kind) {
  if (proc == nullptr || dst == nullptr || src == nullptr) return VNR_ERROR_PARAM;
  // The order matters: norms_positive divides by the destination sizes, so they must be known to
  // be positive first.
  if (!shrink_sizes_ok(dst, src) || !pair_holds(dst, src, bytes, ChromaUse::none) ||
      !norms_positive(dst->width, dst->height, src->width, src->height))
    return VNR_ERROR_PARAM;
  return shrink_plane(proc, plane0(dst), plane0(src), kind);
}

int32_t shrink_task(void* data, ShrinkKind kind) {
  auto* t = static_cast<ImageProcShrinkTask*>(data);
  if (t == nullptr) return VNR_ERROR_PARAM;
  const int32_t bytes = kind == ShrinkKind::u8 ? 1 : kind == ShrinkKind::uv ? 2 : 4;
  if (!pair_holds(t->dst, t->src, bytes, ChromaUse::none) || t->dst->width > t->src->width ||
      t->dst->height > t->src->height)
    return VNR_ERROR_PARAM;
  // One worker serves both 4-byte types, and the destination's format decides between them; a
  // format other than FLOAT is averaged as int32_t.
  if (kind == ShrinkKind::i32) kind = wide_kind(t->dst);
  shrink_rows(plane0(t->dst), plane0(t->src), kind, t->top, t->bottom);
  return VNR_OK;
}

}  // namespace

namespace detail {
void shrink_average_bytes(const PlaneRef& d, const PlaneRef& s, int32_t channels, int32_t y0, int32_t y1,
                          bool fast) {
  // Two channels select byte pairs and other counts select single bytes. Passing fast as false
  // forces the reference form.
  shrink_rows(d, s, channels == 2 ? ShrinkKind::uv : ShrinkKind::u8, y0, y1, fast);
}
}  // namespace detail

int32_t ImageProc_shrinkaverageImageUint8(void* task) {
  return shrink_task(task, ShrinkKind::u8);
}
int32_t ImageProc_shrinkaverageImageInt32(void* task) {
  return shrink_task(task, ShrinkKind::i32);
}
int32_t ImageProc_shrinkaverageImageUV(void* task) {
  return shrink_task(task, ShrinkKind::uv);
}
ErrorCode ImageProc_shrinkaverageImageUint8_setArgs(ImageProcShrinkTask* task, ImageProc* proc, Image* dst,
                                                    Image* src) {
  return store_task_args(task, proc, dst, src);
}
ErrorCode ImageProc_shrinkaverageImageInt32_setArgs(ImageProcShrinkTask* task, ImageProc* proc, Image* dst,
                                                    Image* src) {
  return store_task_args(task, proc, dst, src);
}
ErrorCode ImageProc_shrinkaverageImageUV_setArgs(ImageProcShrinkTask* task, ImageProc* proc, Image* dst,
                                                 Image* src) {
  return store_task_args(task, proc, dst, src);
}

ErrorCode ImageProc_shrinkImageUint8(ImageProc* proc, Image* dst, const Image* src) {
  return shrink_driver(proc, dst, src, 1, ShrinkKind::u8);
}

ErrorCode ImageProc_shrinkImageInt32(ImageProc* proc, Image* dst, const Image* src) {
  // Needed ahead of the driver's own test, because wide_kind reads the destination's format while
  // the arguments are being built.
  if (dst == nullptr) return VNR_ERROR_PARAM;
  return shrink_driver(proc, dst, src, 4, wide_kind(dst));
}

ErrorCode ImageProc_shrinkImage(ImageProc* proc, Image* dst, const Image* src) {
  if (proc == nullptr || dst == nullptr || src == nullptr) return VNR_ERROR_PARAM;
  const int32_t df = dst->format, sf = src->format;
  // An 8-bit destination takes plane 0 of a semi-planar source and ignores its chroma. Reduction
  // from one UINT8 image to another depends on the profile.
  const bool luma =
      df == IMAGE_FORMAT_UINT8 &&
      (is_420_semiplanar(sf) || (kImageProcProfile.shrink_uint8_and_float_box && sf == IMAGE_FORMAT_UINT8));
  const bool same = df == sf && (is_420_semiplanar(df) || df == IMAGE_FORMAT_INT32 ||
                                 df == IMAGE_FORMAT_FLOAT || df == IMAGE_FORMAT_RGB888);
  if (!luma && !same) return VNR_ERROR_GENERIC;
  if (!shrink_sizes_ok(dst, src)) return VNR_ERROR_PARAM;
  const bool box =
      df == IMAGE_FORMAT_RGB888 || (df == IMAGE_FORMAT_FLOAT && kImageProcProfile.shrink_uint8_and_float_box);
  const int32_t bytes = plane0_pixel_bytes(df);
  // Chroma is required when both images are semi-planar. In the luma case the source's chroma
  // plane is not used, so it is not checked.
  const ChromaUse chroma = same && is_420_semiplanar(df) ? ChromaUse::semiplanar420 : ChromaUse::none;
  if (!image_holds(dst, bytes, chroma) || !image_holds(src, luma ? 1 : bytes, chroma) ||
      !samples_aligned(dst, bytes) || !samples_aligned(src, luma ? 1 : bytes))
    return VNR_ERROR_PARAM;
  if (box) {
    if (!box_fits(dst, src)) return VNR_ERROR_PARAM;
    if (df == IMAGE_FORMAT_RGB888)
      box_average<uint8_t, 3>(plane0(dst), plane0(src));
    else
      box_average<float, 1>(plane0(dst), plane0(src));
    return VNR_OK;
  }
  if (!norms_positive(dst->width, dst->height, src->width, src->height)) return VNR_ERROR_PARAM;
  if (luma) return shrink_plane(proc, plane0(dst), plane0(src), ShrinkKind::u8);
  if (!is_420_semiplanar(df)) return shrink_plane(proc, plane0(dst), plane0(src), wide_kind(dst));
  const PlaneRef dc = chroma_pairs(dst), sc = chroma_pairs(src);
  // Tested before luma is written, so refusing the chroma sizes leaves the destination unchanged.
  // A destination one pixel wide or high has no chroma cell after halving and skips both this test
  // and the chroma pass.
  if (dc.width > 0 && dc.height > 0 && !norms_positive(dc.width, dc.height, sc.width, sc.height))
    return VNR_ERROR_PARAM;
  ErrorCode s = shrink_plane(proc, plane0(dst), plane0(src), ShrinkKind::u8);
  if (dc.width > 0 && dc.height > 0) s |= shrink_plane(proc, dc, sc, ShrinkKind::uv);
  return s;
}

#if VNR_HAS_IMAGEPROC_SHRINK2
namespace {

struct Shrink2Job {
  // The chroma planes are described by a width in bytes here, unlike chroma_pairs, which counts
  // pairs.
  PlaneRef dst_y, src_y, dst_c, src_c;
  int32_t top;
  int32_t bottom;
};

int32_t shrink2_job(void* data) {
  const Shrink2Job& j = *static_cast<const Shrink2Job*>(data);
  const int32_t w = j.dst_y.width;
  // Rounds up, so an odd width still gets a pair for its last column: 5 luma columns need 3 pairs.
  const int32_t pairs = (w + 1) / 2;
  for (int32_t y = j.top; y < j.bottom; ++y) {
    const uint8_t* s0 = j.src_y.row(2 * y);
    const uint8_t* s1 = j.src_y.row(2 * y + 1);
    uint8_t* d = j.dst_y.row(y);
    for (int32_t x = 0; x < w; ++x)
      d[x] = uint8_t((s0[2 * x] + s0[2 * x + 1] + s1[2 * x] + s1[2 * x + 1]) >> 2);
    // Destination chroma row y / 2 belongs to the even luma row y, so one strip writes it even
    // where a boundary splits the two luma rows. Its source is chroma row y, twice y / 2: luma row
    // 6 fills chroma row 3 from source chroma row 6.
    if ((y & 1) == 0) {
      const uint8_t* sc = j.src_c.row(y);
      uint8_t* dc = j.dst_c.row(y / 2);
      for (int32_t i = 0; i < pairs; ++i) {
        // Chroma is picked, not averaged: every second source pair is copied as it stands, while
        // luma above is the truncated mean of a 2x2 block.
        dc[2 * i] = sc[4 * i];
        dc[2 * i + 1] = sc[4 * i + 1];
      }
    }
  }
  return VNR_OK;
}

}  // namespace

ErrorCode ImageProc_shrink2(ImageProc* proc, Image* dst, const Image* src) {
  if (src == nullptr) return VNR_ERROR_PARAM;
  // Other source formats are reported as success with the destination untouched, and this comes
  // before the remaining arguments are checked.
  if (!is_420_semiplanar(src->format)) return VNR_OK;
  if (proc == nullptr || dst == nullptr || dst->format != src->format || dst->width < 0 || dst->height < 0 ||
      2 * int64_t(dst->width) > src->width || 2 * int64_t(dst->height) > src->height ||
      !image_holds(dst, 1, ChromaUse::semiplanar420) || !image_holds(src, 1, ChromaUse::semiplanar420))
    return VNR_ERROR_PARAM;
  const int32_t hd = dst->height;
  if (dst->width == 0 || hd == 0) return VNR_OK;
  Shrink2Job job{plane0(dst),
                 plane0(src),
                 plane_ref(dst, 1, dst->width, (hd + 1) / 2),
                 plane_ref(src, 1, src->width, (src->height + 1) / 2),
                 0,
                 hd};
  const int32_t n = imageproc_started_threads(proc);
  if (n < 1) {
    shrink2_job(&job);
    return VNR_OK;
  }
  StripRun run(proc);
  for (int32_t k = 0; k < n; ++k) {
    // Multiplying before dividing spreads the remainder over the strips and makes them meet
    // exactly: 10 rows in 4 strips start at 0, 2, 5 and 7. With more threads than rows some strips
    // are empty.
    job.top = int32_t(int64_t(k) * hd / n);
    job.bottom = int32_t((int64_t(k) + 1) * hd / n);
    run.fork(shrink2_job, &job, int32_t(sizeof job));
  }
  return run.join();
}
#endif

}  // namespace vnr::VNR_INSTANCE

#endif  // VNR_HAS_IMAGEPROC
