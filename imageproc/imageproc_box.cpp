// Box blurs and box sums: running-sum line passes (transposing or not), the sums' column pass, and the
// dispatchers with their checks.
#include "imageproc/imageproc_box.h"

#if VNR_HAS_IMAGEPROC_FILTERS

#include <cstring>

namespace vnr::VNR_INSTANCE {

namespace {

// Computes box means and box sums from running sums, so the work per sample does not grow with the
// box once a line is primed. Blurs and RGB sums make two line passes that each transpose, source
// to scratch to destination; one-channel sums make a plain line pass and then a column pass. The
// public functions choose element types and scaling by format pair, finish their checks before
// allocating the scratch, and free it after the last pass. As the first pass writes only scratch,
// source and destination may be the same image.
constexpr ImageProcProfile kP = kImageProcProfile;

// How a window sum is scaled, m being the truncated reciprocal of the size. The q forms add half a
// unit before the shift and wrap modulo 2^32; trunc15 adds nothing and multiplies in 64 bits. For
// size 3, m = 32768 / 3 = 10922, and a sum of 300 gives 3292984 >> 15 = 100 by q15 but 3276600 >>
// 15 = 99 by trunc15. fmul scales in float, and sum leaves the value as it is.
enum class Norm : uint8_t { q10, q20, q15, q15_logical, trunc15, fmul, sum };

struct LineJob {
  const uint8_t* in;
  int32_t in_pitch;
  uint8_t* out;
  int32_t out_pitch;
  int32_t n;   // elements per input line
  int32_t r;   // radius
  uint32_t m;  // reciprocal of the integer norms
  // Read by Norm::fmul only, where 0 asks for the plain sum.
  float rcp;   // reciprocal of the float mean
};

using LineFn = void (*)(const LineJob&, int32_t, int32_t);

struct LineTask {
  const LineJob* job;
  LineFn fn;
  int32_t top;
  int32_t bottom;
};

int32_t line_task(void* data) {
  const LineTask& t = *static_cast<const LineTask*>(data);
  t.fn(*t.job, t.top, t.bottom);
  return VNR_OK;
}

template <typename T>
inline uint32_t as_u32(T v) {
  if constexpr (sizeof(T) == 4)
    return uint32_t(v);
  else
    return uint32_t(v);
}

template <Norm N>
inline uint32_t norm_int(uint32_t s, uint32_t m) {
  switch (N) {
    case Norm::q10:
      return uint32_t(int32_t(s * m + 512u) >> 10);
    case Norm::q20:
      return uint32_t(int32_t(s * m + 524288u) >> 20);
    case Norm::q15:
      // The shift is made on a signed value, so negative INT32 sums keep their sign; q15_logical
      // takes the product as unsigned.
      return uint32_t(int32_t(s * m + 16384u) >> 15);
    case Norm::q15_logical:
      return (s * m + 16384u) >> 15;
    case Norm::trunc15:
      return uint32_t(uint64_t((int64_t(int32_t(s)) * int64_t(m)) >> 15));
    default:
      return s;
  }
}

// Running sums along every input line [top, bottom) with C interleaved channels; the result for
// position x of line y goes to output line x, element y (Transpose) or output line y, element x.
template <typename In, typename Out, int C, Norm N, bool Transpose>
void line_pass(const LineJob& j, int32_t top, int32_t bottom) {
  const int32_t n = j.n, r = j.r;
  for (int32_t y = top; y < bottom; ++y) {
    const In* p = reinterpret_cast<const In*>(j.in + int64_t(y) * j.in_pitch);
    // Clamping the index repeats the edge samples outward. n must be at least 1, which callers
    // ensure by returning early on empty images.
    auto at = [&](int64_t i, int c) { return p[(i < 0 ? 0 : i > n - 1 ? n - 1 : i) * C + c]; };
    if constexpr (N == Norm::fmul) {
      float s[C];
      for (int c = 0; c < C; ++c) {
        // Primes the sum for the window centred at x = -1, so the loop below can treat x = 0 like
        // any other position. With r = 1 and samples 10, 20, 30 the start is 2 x 10 + 10 = 30;
        // adding 20 and dropping 10 gives 40 = 10 + 10 + 20, and the next two steps give 60 and
        // 80.
        s[c] = float(r + 1) * at(0, c);
        for (int32_t i = 0; i < r; ++i) s[c] = s[c] + at(i, c);
      }
      for (int32_t x = 0; x < n; ++x) {
        Out* o = Transpose ? reinterpret_cast<Out*>(j.out + int64_t(x) * j.out_pitch) + int64_t(y) * C
                           : reinterpret_cast<Out*>(j.out + int64_t(y) * j.out_pitch) + int64_t(x) * C;
        for (int c = 0; c < C; ++c) {
          // Add first, then subtract: float sums depend on the order, and each rounding is carried
          // along the rest of the line.
          s[c] = s[c] + at(int64_t(x) + r, c);
          s[c] = s[c] - at(int64_t(x) - r - 1, c);
          o[c] = j.rcp == 0.0f ? s[c] : s[c] * j.rcp;
        }
      }
    } else {
      // Unsigned, so that overflow wraps instead of being undefined. Negative INT32 samples still
      // work, since adding and subtracting modulo 2^32 gives the right bits whenever the true sum
      // fits.
      uint32_t s[C];
      for (int c = 0; c < C; ++c) {
        s[c] = uint32_t(r + 1) * as_u32(at(0, c));
        for (int32_t i = 0; i < r; ++i) s[c] += as_u32(at(i, c));
      }
      for (int32_t x = 0; x < n; ++x) {
        // With Transpose, strips of input lines write to the same output lines but to different
        // elements of them, so they never touch the same sample.
        Out* o = Transpose ? reinterpret_cast<Out*>(j.out + int64_t(x) * j.out_pitch) + int64_t(y) * C
                           : reinterpret_cast<Out*>(j.out + int64_t(y) * j.out_pitch) + int64_t(x) * C;
        for (int c = 0; c < C; ++c) {
          s[c] += as_u32(at(int64_t(x) + r, c));
          s[c] -= as_u32(at(int64_t(x) - r - 1, c));
          o[c] = Out(norm_int<N>(s[c], j.m));
        }
      }
    }
  }
}

// Forks fn over fixed strips of `rows` input lines (or runs it at once when `inline_run`).
ErrorCode run_lines(const ImageProc* proc, const LineJob& job, LineFn fn, int32_t rows, bool inline_run) {
  if (inline_run) {
    fn(job, 0, rows);
    return VNR_OK;
  }
  LineTask t{&job, fn, 0, 0};
  return run_row_strips(proc, line_task, &t, int32_t(sizeof t), &t.top, &t.bottom, rows,
                        fixed_strip_rows(rows));
}

// ---- The sums' column pass.

struct ColumnJob {
  const uint8_t* in;
  int32_t in_pitch;
  uint8_t* out;
  int32_t out_pitch;
  int32_t h;
  int32_t r;
  int32_t groups_end;  // columns below it form the groups of eight
};

using ColumnFn = void (*)(const ColumnJob&, int32_t, int32_t);

struct ColumnTask {
  const ColumnJob* job;
  ColumnFn fn;
  int32_t left;
  int32_t right;
};

int32_t column_task(void* data) {
  const ColumnTask& t = *static_cast<const ColumnTask*>(data);
  t.fn(*t.job, t.left, t.right);
  return VNR_OK;
}

// Replaces a subnormal by a zero of the same sign: an all-zero exponent field leaves only the sign
// bit.
inline float ftz(float v) {
  uint32_t b;
  std::memcpy(&b, &v, 4);
  if ((b & 0x7F800000u) == 0) b &= 0x80000000u;
  std::memcpy(&v, &b, 4);
  return v;
}

// Builds row 0 in full, then derives each row from the output row above it, plus the row that
// enters the window and minus the one that leaves. With r = 1 a column 10, 20, 30 gives 2 x 10 +
// 20 = 40, then 60, then 80. The output is thus the running state: it must not share memory with
// the input, and the work can be split by columns but not by rows.
template <typename T>
void column_pass(const ColumnJob& j, int32_t left, int32_t right) {
  const int32_t h = j.h, r = j.r;
  auto in_row = [&](int64_t y) {
    return reinterpret_cast<const T*>(j.in + (y < 0 ? 0 : y > h - 1 ? h - 1 : y) * j.in_pitch);
  };
  auto out_row = [&](int32_t y) { return reinterpret_cast<T*>(j.out + int64_t(y) * j.out_pitch); };
  for (int32_t x = left; x < right; ++x) {
    const bool group = x < j.groups_end;
    T* o = out_row(0);
    // T(0.5) differs from T(0) only for a floating type, so this picks float and leaves int32_t to
    // the integer branch.
    if constexpr (sizeof(T) == 4 && T(0.5) != T(0)) {
      const bool flush = group && kP.box_float_groups_flush_denormals;
      auto f = [&](float v) { return flush ? ftz(v) : v; };
      float s = f(float(r + 1) * f(in_row(0)[x]));
      for (int32_t k = 1; k <= r; ++k) s = f(s + f(in_row(k)[x]));
      o[x] = s;
    } else {
      uint32_t s = uint32_t(r + 1) * uint32_t(in_row(0)[x]);
      for (int32_t k = 1; k <= r; ++k) s += uint32_t(in_row(k)[x]);
      o[x] = T(s);
    }
  }
  for (int32_t y = 1; y < h; ++y) {
    const T* enter = in_row(int64_t(y) + r);
    const T* leave = in_row(int64_t(y) - r - 1);
    const T* prev = out_row(y - 1);
    T* o = out_row(y);
    for (int32_t x = left; x < right; ++x) {
      // Decided by the absolute column, not by the position in the strip, so the choice of
      // formula, and with it the rounding, does not depend on how the columns are split.
      const bool group = x < j.groups_end;
      if constexpr (sizeof(T) == 4 && T(0.5) != T(0)) {
        if (group && kP.box_float_groups_add_difference) {
          if (kP.box_float_groups_flush_denormals)
            o[x] = ftz(ftz(prev[x]) + ftz(ftz(enter[x]) - ftz(leave[x])));
          else
            o[x] = prev[x] + (enter[x] - leave[x]);
        } else {
          o[x] = (prev[x] - leave[x]) + enter[x];
        }
      } else {
        // The arithmetic is modular, so a 16-bit sum that truly fits comes out right even if a
        // step in between wrapped.
        o[x] = T(uint32_t(prev[x]) - uint32_t(leave[x]) + uint32_t(enter[x]));
      }
    }
  }
}

// Each task points at the caller's job, so the join has to come before the return.
ErrorCode run_columns(const ImageProc* proc, const ColumnJob& job, ColumnFn fn, int32_t w) {
  StripRun run(proc);
  const int32_t c = box_column_strip(w);
  ColumnTask t{&job, fn, 0, 0};
  for (int64_t x = 0; x < w; x += c) {
    t.left = int32_t(x);
    t.right = w - x > c ? int32_t(x + c) : w;
    run.fork(column_task, &t, int32_t(sizeof t));
  }
  return run.join();
}

// ---- Checks.

bool same_size(const Image* a, const Image* b) {
  return a->width == b->width && a->height == b->height && a->width >= 0 && a->height >= 0;
}

// Plane `plane` holds rows of row_bytes (rows of them) aligned to `align` bytes.
bool plane_ok(const Image* im, int plane, int64_t row_bytes, int64_t rows, int32_t align) {
  if (row_bytes <= 0 || rows <= 0) return true;
  if (!plane_holds(im, plane, row_bytes, rows)) return false;
  // ORing address and pitch lets one remainder test both: if either has a low bit set, some row
  // would be misaligned. Address 0x1000 with pitch 6 gives 0x1006, which fails for align 4. align
  // must be a power of two.
  const uintptr_t a =
      reinterpret_cast<uintptr_t>(image_plane(im, plane)) | uintptr_t(uint32_t(plane_pitch(im, plane)));
  return a % uintptr_t(align) == 0;
}

PlaneRef p0(const Image* im) {
  return plane_ref(im, 0, im->width, im->height);
}

// Element layout of a one-plane pair.
struct Elem {
  int32_t bytes;  // per pixel
  int32_t align;
};

LineJob job_of(const uint8_t* in, int32_t in_pitch, uint8_t* out, int32_t out_pitch, int32_t n, int32_t r,
               uint32_t m, float rcp) {
  return LineJob{in, in_pitch, out, out_pitch, n, r, m, rcp};
}

// Two transposing passes src -> scratch -> dst over plane `plane` of w x h elements.
ErrorCode two_passes(const ImageProc* proc, const uint8_t* src, int32_t src_pitch, uint8_t* dst,
                     int32_t dst_pitch, uint8_t* scratch, int32_t scratch_elem, int32_t w, int32_t h,
                     int32_t r, uint32_t m1, uint32_t m2, float rcp, LineFn pass1, LineFn pass2,
                     bool inline_run) {
  // The scratch is transposed: w lines of h pixels each, packed without padding.
  const int32_t sp = int32_t(int64_t(h) * scratch_elem);
  const LineJob j1 = job_of(src, src_pitch, scratch, sp, w, r, m1, rcp);
  ErrorCode s = run_lines(proc, j1, pass1, h, inline_run);
  const LineJob j2 = job_of(scratch, sp, dst, dst_pitch, h, r, m2, rcp);
  // Needs all of the first pass, because each scratch line holds one pixel from every input line.
  // It runs even if the first pass reported a failure, and both statuses are returned together.
  s |= run_lines(proc, j2, pass2, w, inline_run);
  return s;
}

// The destination's format is the high byte and the source's the low one: 0x3D01 in box_sum()
// pairs a 3-byte source pixel with a 6-byte destination pixel.
int32_t pair_code(const Image* dst, const Image* src) {
  return format_pair(dst->format, src->format);
}

}  // namespace

ErrorCode ImageProc_boxBlur2(ImageProc* proc, Image* dst, Image* src, int32_t size) {
  if (proc == nullptr || dst == nullptr || src == nullptr) return VNR_ERROR_PARAM;
  const int32_t pair = pair_code(dst, src);
  bool yuv = false;
  Elem e{1, 1};
  // Bytes per scratch pixel. 8-bit samples are widened to 16 bits between the passes, so RGB takes
  // 6.
  int32_t scratch_elem = 2;
  switch (pair) {
    case 0x3838:
    case 0x381A:
    case 0x381C:
      break;
    case 0x1A1A:
    case 0x1C1C:
      yuv = true;
      break;
    case 0x0101:
      e = {3, 1};
      scratch_elem = 6;
      break;
    case 0x3939:
    case 0x3E3E:
      e = {4, 4};
      scratch_elem = 4;
      break;
    case 0x3C3C:
      e = {2, 2};
      break;
    default:
      return VNR_ERROR_PARAM;
  }
  if (size < 1 || !same_size(dst, src)) return VNR_ERROR_PARAM;
  const int32_t w = src->width, h = src->height, cw = w >> 1, ch = h >> 1;
  if (!plane_ok(src, 0, int64_t(w) * e.bytes, h, e.align) ||
      !plane_ok(dst, 0, int64_t(w) * e.bytes, h, e.align))
    return VNR_ERROR_PARAM;
  if (yuv && (!plane_ok(src, 1, 2 * int64_t(cw), ch, 1) || !plane_ok(dst, 1, 2 * int64_t(cw), ch, 1)))
    return VNR_ERROR_PARAM;
  if (w == 0 || h == 0) return VNR_OK;
  int64_t bytes = int64_t(w) * h * scratch_elem;
  if (yuv && int64_t(cw) * ch * 4 > bytes) bytes = int64_t(cw) * ch * 4;
  uint8_t* scratch = static_cast<uint8_t*>(imageproc_alloc(proc, bytes));
  if (scratch == nullptr) return VNR_ERROR_MALLOC;

  // Half width of the box; a size of 5 gives 2, so the window runs from x - 2 to x + 2.
  const int32_t r = (size - 1) >> 1;
  const PlaneRef s0 = p0(src), d0 = p0(dst);
  ErrorCode status = VNR_OK;
  switch (pair) {
    case 0x0101:
      status =
          two_passes(proc, s0.data, s0.pitch, d0.data, d0.pitch, scratch, 6, w, h, r, 1024u / uint32_t(size),
                     0x100000u / uint32_t(size), 0.0f, line_pass<uint8_t, uint16_t, 3, Norm::q10, true>,
                     line_pass<uint16_t, uint8_t, 3, Norm::q20, true>, false);
      break;
    case 0x3939:
      status =
          two_passes(proc, s0.data, s0.pitch, d0.data, d0.pitch, scratch, 4, w, h, r, 32768u / uint32_t(size),
                     32768u / uint32_t(size), 0.0f, line_pass<int32_t, int32_t, 1, Norm::q15, true>,
                     line_pass<int32_t, int32_t, 1, Norm::q15, true>, false);
      break;
    case 0x3C3C:
      status =
          two_passes(proc, s0.data, s0.pitch, d0.data, d0.pitch, scratch, 2, w, h, r, 32768u / uint32_t(size),
                     32768u / uint32_t(size), 0.0f, line_pass<uint16_t, uint16_t, 1, Norm::q15, true>,
                     line_pass<uint16_t, uint16_t, 1, Norm::q15, true>, false);
      break;
    case 0x3E3E:
      status = two_passes(proc, s0.data, s0.pitch, d0.data, d0.pitch, scratch, 4, w, h, r, 0, 0,
                          1.0f / float(size), line_pass<float, float, 1, Norm::fmul, true>,
                          line_pass<float, float, 1, Norm::fmul, true>, false);
      break;
    default:
      // Both passes round, but the truncated reciprocals can still lose a step. For size 5 a flat
      // 200 sums to 1000; m = 204 gives 204512 >> 10 = 199, and the second pass, with m = 209715,
      // keeps 199.
      status =
          two_passes(proc, s0.data, s0.pitch, d0.data, d0.pitch, scratch, 2, w, h, r, 1024u / uint32_t(size),
                     0x100000u / uint32_t(size), 0.0f, line_pass<uint8_t, uint16_t, 1, Norm::q10, true>,
                     line_pass<uint16_t, uint8_t, 1, Norm::q20, true>, false);
      break;
  }
  if (yuv && cw > 0 && ch > 0) {
    // The chroma box is about half the luma box, forced odd: size 5 gives 3, and sizes 7 and 9
    // give 5. The two interleaved channels are summed separately, and the luma scratch is reused.
    const int32_t sc = ((size >> 1) + 1) | 1, rc = (sc - 1) >> 1;
    const PlaneRef s1 = plane_ref(src, 1, cw, ch), d1 = plane_ref(dst, 1, cw, ch);
    status |=
        two_passes(proc, s1.data, s1.pitch, d1.data, d1.pitch, scratch, 4, cw, ch, rc, 32768u / uint32_t(sc),
                   32768u / uint32_t(sc), 0.0f, line_pass<uint8_t, uint16_t, 2, Norm::q15_logical, true>,
                   line_pass<uint16_t, uint8_t, 2, Norm::q15_logical, true>, false);
  }
  imageproc_free(proc, scratch);
  return status;
}

// Runs on the calling thread without forking, and truncates where ImageProc_boxBlur2 rounds. For
// the semi-planar pairs it filters plane 0 only and does not write plane 1.
ErrorCode ImageProc_boxBlur(ImageProc* proc, Image* dst, Image* src, int32_t size) {
  if (proc == nullptr || dst == nullptr || src == nullptr) return VNR_ERROR_PARAM;
  const int32_t pair = pair_code(dst, src);
  Elem e{1, 1};
  switch (pair) {
    case 0x3838:
    case 0x1A1A:
    case 0x1C1C:
      break;
    case 0x3939:
    case 0x3E3E:
      e = {4, 4};
      break;
    case 0x3C3C:
      e = {2, 2};
      break;
    default:
      // A pair that is not served counts as nothing to do and leaves dst unwritten, whereas
      // ImageProc_boxBlur2 answers VNR_ERROR_PARAM.
      return VNR_OK;
  }
  if (size < 1 || !same_size(dst, src)) return VNR_ERROR_PARAM;
  const int32_t w = src->width, h = src->height;
  if (!plane_ok(src, 0, int64_t(w) * e.bytes, h, e.align) ||
      !plane_ok(dst, 0, int64_t(w) * e.bytes, h, e.align))
    return VNR_ERROR_PARAM;
  if (w == 0 || h == 0) return VNR_OK;
  const int32_t se = pair == 0x3C3C ? 2 : 4;
  uint8_t* scratch = static_cast<uint8_t*>(imageproc_alloc(proc, int64_t(w) * h * se));
  if (scratch == nullptr) return VNR_ERROR_MALLOC;
  const int32_t r = (size - 1) >> 1;
  const uint32_t m = 32768u / uint32_t(size);
  const PlaneRef s0 = p0(src), d0 = p0(dst);
  // The statuses of these calls are dropped because an inline run cannot return anything but
  // VNR_OK.
  switch (pair) {
    case 0x3939:
      two_passes(proc, s0.data, s0.pitch, d0.data, d0.pitch, scratch, 4, w, h, r, m, m, 0.0f,
                 line_pass<int32_t, int32_t, 1, Norm::trunc15, true>,
                 line_pass<int32_t, int32_t, 1, Norm::trunc15, true>, true);
      break;
    case 0x3C3C:
      two_passes(proc, s0.data, s0.pitch, d0.data, d0.pitch, scratch, 2, w, h, r, m, m, 0.0f,
                 line_pass<uint16_t, uint16_t, 1, Norm::trunc15, true>,
                 line_pass<uint16_t, uint16_t, 1, Norm::trunc15, true>, true);
      break;
    case 0x3E3E:
      two_passes(proc, s0.data, s0.pitch, d0.data, d0.pitch, scratch, 4, w, h, r, 0, 0, 1.0f / float(size),
                 line_pass<float, float, 1, Norm::fmul, true>, line_pass<float, float, 1, Norm::fmul, true>,
                 true);
      break;
    default:
      two_passes(proc, s0.data, s0.pitch, d0.data, d0.pitch, scratch, 4, w, h, r, m, m, 0.0f,
                 line_pass<uint8_t, int32_t, 1, Norm::trunc15, true>,
                 line_pass<int32_t, uint8_t, 1, Norm::trunc15, true>, true);
      break;
  }
  imageproc_free(proc, scratch);
  return VNR_OK;
}

namespace {

// Common body of the two sums. separate marks the form with two box sides, which does not take the
// 16-bit pair and allows larger RGB boxes.
ErrorCode box_sum(ImageProc* proc, Image* dst, Image* src, int32_t sx, int32_t sy, bool separate) {
  if (proc == nullptr || dst == nullptr || src == nullptr) return VNR_ERROR_PARAM;
  const int32_t pair = pair_code(dst, src);
  const bool rgb = pair == 0x3D01;
  Elem in{4, 4}, out{4, 4};
  switch (pair) {
    case 0x3E3E:
    case 0x3939:
      break;
    case 0x3C3C:
      if (separate) return VNR_ERROR_PARAM;
      in = out = {2, 2};
      break;
    case 0x3D01:
      in = {3, 1};
      out = {6, 2};
      break;
    default:
      return VNR_ERROR_PARAM;
  }
  // RGB sums are stored in 16 bits. Equal sides of 15 reach at most 225 x 255 = 57375, which fits;
  // with separate sides the box area has to stay within 257 samples for bright input to fit as
  // well.
  const int32_t limit = separate ? 25 : 15;
  if (rgb ? (sx < 1 || sy < 1 || sx > limit || sy > limit) : (sx < 0 || sy < 0)) return VNR_ERROR_PARAM;
  if (!same_size(dst, src)) return VNR_ERROR_PARAM;
  const int32_t w = src->width, h = src->height;
  if (!plane_ok(src, 0, int64_t(w) * in.bytes, h, in.align) ||
      !plane_ok(dst, 0, int64_t(w) * out.bytes, h, out.align))
    return VNR_ERROR_PARAM;
  if (w == 0 || h == 0) return VNR_OK;
  // Sized by the destination's pixel, because the first pass already writes the summed type.
  uint8_t* scratch = static_cast<uint8_t*>(imageproc_alloc(proc, int64_t(w) * h * out.bytes));
  if (scratch == nullptr) return VNR_ERROR_MALLOC;
  const PlaneRef s0 = p0(src), d0 = p0(dst);
  ErrorCode status = VNR_OK;
  if (rgb) {
    const int32_t sp = int32_t(int64_t(h) * 6);
    const LineJob j1 = job_of(s0.data, s0.pitch, scratch, sp, w, (sx - 1) >> 1, 0, 0.0f);
    status |= run_lines(proc, j1, line_pass<uint8_t, uint16_t, 3, Norm::sum, true>, h, false);
    const LineJob j2 = job_of(scratch, sp, d0.data, d0.pitch, h, (sy - 1) >> 1, 0, 0.0f);
    status |= run_lines(proc, j2, line_pass<uint16_t, uint16_t, 3, Norm::sum, true>, w, false);
  } else {
    const int32_t sp = int32_t(int64_t(w) * out.bytes);
    // The radius here is size / 2, so an even size widens to the next odd one: 4 sums five
    // samples, and 0 sums one. The RGB branch uses (size - 1) >> 1, where 4 sums three.
    const LineJob j1 = job_of(s0.data, s0.pitch, scratch, sp, w, sx / 2, 0, 0.0f);
    const ColumnJob j2{scratch, sp, d0.data, d0.pitch, h, sy / 2, w & ~7};
    switch (pair) {
      case 0x3E3E:
        // The zero reciprocal in j1 turns the float mean into a plain sum.
        status |= run_lines(proc, j1, line_pass<float, float, 1, Norm::fmul, false>, h, false);
        status |= run_columns(proc, j2, column_pass<float>, w);
        break;
      case 0x3939:
        status |= run_lines(proc, j1, line_pass<int32_t, int32_t, 1, Norm::sum, false>, h, false);
        status |= run_columns(proc, j2, column_pass<int32_t>, w);
        break;
      default:
        status |= run_lines(proc, j1, line_pass<uint16_t, uint16_t, 1, Norm::sum, false>, h, false);
        status |= run_columns(proc, j2, column_pass<uint16_t>, w);
        break;
    }
  }
  imageproc_free(proc, scratch);
  return status;
}

}  // namespace

ErrorCode ImageProc_boxSum(ImageProc* proc, Image* dst, Image* src, int32_t size) {
  return box_sum(proc, dst, src, size, size, false);
}

ErrorCode ImageProc_boxSum2(ImageProc* proc, Image* dst, Image* src, int32_t sizeX, int32_t sizeY) {
  return box_sum(proc, dst, src, sizeX, sizeY, true);
}

}  // namespace vnr::VNR_INSTANCE

#endif  // VNR_HAS_IMAGEPROC_FILTERS
