// 3x3 filter family.
#include "hdrutil/hdrutil_filter3x3.h"

#include "hdrutil/strips.h"
#include "runtime/heap2.h"
#include "runtime/neon.h"

namespace vnr::VNR_INSTANCE {

#if VNR_HAS_HDR_PIXEL_OPS

namespace {

// Runs one of five 3x3 filters over a byte image by splitting each into a horizontal pass per row
// and a vertical combination of three passes. The run function sets up one shared job, and its
// tasks each claim a strip of rows from an atomic counter and keep their passes in a private
// three-row ring. Each strip puts its first and last output rows into a seam image instead of the
// destination, and the run function copies them over after the join. Neighbouring strips therefore
// still find unfiltered rows at their borders, so source and destination may be the same plane.
template <int K>
struct Kind;

// Each kind: the ring entry type, the horizontal pass of three samples and the vertical combination
// of three passes, in scalar and in 8-lane form.
template <>
struct Kind<HDRUTIL_FILTER3X3_MIN> {
  typedef uint8_t T;
  static T h(int l, int c, int r) { return T(l < c ? (l < r ? l : r) : (c < r ? c : r)); }
  // The minimum of three row minima is the minimum of all nine samples, so the horizontal function
  // serves again.
  static uint8_t v(int a, int b, int c) { return h(a, b, c); }
  static uint8x8_t hv(uint8x8_t l, uint8x8_t c, uint8x8_t r) { return vmin_u8(vmin_u8(l, c), r); }
  static uint8x8_t vv(const T* a, const T* b, const T* c) {
    return vmin_u8(vmin_u8(vld1_u8(a), vld1_u8(b)), vld1_u8(c));
  }
  static void hstore(T* o, uint8x8_t x) { vst1_u8(o, x); }
};

template <>
struct Kind<HDRUTIL_FILTER3X3_MAX> {
  typedef uint8_t T;
  static T h(int l, int c, int r) { return T(l > c ? (l > r ? l : r) : (c > r ? c : r)); }
  static uint8_t v(int a, int b, int c) { return h(a, b, c); }
  static uint8x8_t hv(uint8x8_t l, uint8x8_t c, uint8x8_t r) { return vmax_u8(vmax_u8(l, c), r); }
  static uint8x8_t vv(const T* a, const T* b, const T* c) {
    return vmax_u8(vmax_u8(vld1_u8(a), vld1_u8(b)), vld1_u8(c));
  }
  static void hstore(T* o, uint8x8_t x) { vst1_u8(o, x); }
};

template <>
struct Kind<HDRUTIL_FILTER3X3_AVG> {
  typedef int16_t T;
  static T h(int l, int c, int r) { return T(l + c + r); }
  // 7282 / 65536 approximates 1 / 9, with rounding: a sum of 14 gives 134716 >> 16 = 2, and the
  // largest sum, 2295, gives 255.
  static uint8_t v(int a, int b, int c) { return uint8_t(((a + b + c) * 7282 + 32768) >> 16); }
  static int16x8_t hv(uint8x8_t l, uint8x8_t c, uint8x8_t r) {
    return vreinterpretq_s16_u16(vaddw_u8(vaddl_u8(l, c), r));
  }
  static uint8x8_t vv(const T* a, const T* b, const T* c) {
    const int16x8_t s = vaddq_s16(vaddq_s16(vld1q_s16(a), vld1q_s16(b)), vld1q_s16(c));
    // The doubling high multiply by 3641 equals the scalar multiply by 7282 with the same
    // rounding, so both forms give the same bytes. The sum of at most 2295 fits a signed lane.
    return vqmovun_s16(vqrdmulhq_n_s16(s, 3641));
  }
  static void hstore(T* o, int16x8_t x) { vst1q_s16(o, x); }
};

template <>
struct Kind<HDRUTIL_FILTER3X3_VSOBEL> {
  typedef int16_t T;
  // The row pass keeps its sign, -255 to 255, because the three rows must be able to cancel before
  // the absolute value is taken.
  static T h(int l, int, int r) { return T(l - r); }
  static uint8_t v(int a, int b, int c) {
    const int g = a + 2 * b + c;
    // The weighted sum reaches at most 1020 in size, and (1020 + 2) >> 2 = 255 still fits the
    // byte.
    return uint8_t(((g < 0 ? -g : g) + 2) >> 2);
  }
  static int16x8_t hv(uint8x8_t l, uint8x8_t, uint8x8_t r) { return vreinterpretq_s16_u16(vsubl_u8(l, r)); }
  static uint8x8_t vv(const T* a, const T* b, const T* c) {
    const int16x8_t bb = vld1q_s16(b);
    const int16x8_t g = vaddq_s16(vaddq_s16(vld1q_s16(a), vaddq_s16(bb, bb)), vld1q_s16(c));
    return vqrshrun_n_s16(vabsq_s16(g), 2);
  }
  static void hstore(T* o, int16x8_t x) { vst1q_s16(o, x); }
};

template <>
struct Kind<HDRUTIL_FILTER3X3_HSOBEL> {
  typedef int16_t T;
  // The smoothing is done along the row here and the difference between rows in the vertical step,
  // which is why that step ignores the middle row.
  static T h(int l, int c, int r) { return T(l + 2 * c + r); }
  static uint8_t v(int a, int, int c) {
    const int g = a - c;
    return uint8_t(((g < 0 ? -g : g) + 2) >> 2);
  }
  static int16x8_t hv(uint8x8_t l, uint8x8_t c, uint8x8_t r) {
    return vreinterpretq_s16_u16(vaddw_u8(vaddw_u8(vshlq_n_u16(vmovl_u8(c), 1), l), r));
  }
  static uint8x8_t vv(const T* a, const T*, const T* c) {
    return vqrshrun_n_s16(vabdq_s16(vld1q_s16(a), vld1q_s16(c)), 2);
  }
  static void hstore(T* o, int16x8_t x) { vst1q_s16(o, x); }
};

// Horizontal pass of one row, edges clamped (a row of one pixel is its own neighbour).
template <int K, bool Vec>
void hpass(const uint8_t* p, typename Kind<K>::T* o, int32_t w) {
  typedef Kind<K> F;
  if (w == 1) {
    o[0] = F::h(p[0], p[0], p[0]);
    return;
  }
  o[0] = F::h(p[0], p[0], p[1]);
  int32_t x = 1;
  if constexpr (Vec) {
    // The right-hand load starts at x + 1 and ends at x + 8, so this bound keeps it inside the
    // row.
    for (; x + 8 <= w - 1; x += 8) {
      // A prefetch is only a hint, so an address past the end of the row does no harm.
      __builtin_prefetch(p + x + 64);
      F::hstore(o + x, F::hv(vld1_u8(p + x - 1), vld1_u8(p + x), vld1_u8(p + x + 1)));
    }
  }
  for (; x < w - 1; ++x) o[x] = F::h(p[x - 1], p[x], p[x + 1]);
  o[w - 1] = F::h(p[w - 2], p[w - 1], p[w - 1]);
}

template <int K, bool Vec>
void vcombine(const typename Kind<K>::T* a, const typename Kind<K>::T* b, const typename Kind<K>::T* c,
              uint8_t* out, int32_t w) {
  typedef Kind<K> F;
  int32_t x = 0;
  if constexpr (Vec) {
    // No side neighbours are read here, so the lanes may run right up to w.
    for (; x + 8 <= w; x += 8) vst1_u8(out + x, F::vv(a + x, b + x, c + x));
  }
  for (; x < w; ++x) out[x] = F::v(a[x], b[x], c[x]);
}

template <int K, bool Vec>
int32_t kernel(HDRUtilFilter3x3Job* job) {
  typedef typename Kind<K>::T T;
  // The strip number comes from the shared counter and not from the task's data, so it does not
  // matter which thread runs which task. A claim beyond the last strip returns without work.
  const int32_t k = AtomicInt32_getAndIncrement(&job->next);
  const int32_t n = job->stripCount, w = job->dst->width, h = job->dst->height;
  if (k < 0 || k >= n) return VNR_OK;
  const int32_t s = hdrpix::strip_begin(k, n, h), e = hdrpix::strip_begin(k + 1, n, h);
  // An empty strip leaves its seam rows unwritten; the copy at the end of the run skips it by the
  // same test.
  if (s >= e) return VNR_OK;
  T* ring = static_cast<T*>(Heap2_malloc(job->env, int32_t(3 * sizeof(T)) * w));
  if (ring == nullptr) return int32_t(VNR_ERROR_MALLOC);
  const Image* src = job->src;
  Image* dst = job->dst;
  // Any three consecutive rows fall into different slots. For a strip starting at row 10, rows 9,
  // 10 and 11 use slots 0, 1 and 2, and row 12 then replaces row 9, which is no longer needed.
  auto slot = [&](int32_t y) { return ring + int64_t((y + 3) % 3) * w; };
  auto src_row = [&](int32_t y) { return src->dat0 + int64_t(y) * src->pitch0; };
  uint8_t* seam_first = job->seam.dat0 + int64_t(2 * k) * job->seam.pitch0;
  uint8_t* seam_last = seam_first + job->seam.pitch0;
  // Passes of rows s-1 (when it exists) and s.
  int32_t have = s > 0 ? s - 1 : 0;  // next row whose pass is to be taken
  auto take_through = [&](int32_t y) {
    for (; have <= y && have < h; ++have) hpass<K, Vec>(src_row(have), slot(have), w);
  };
  for (int32_t r = s; r < e; ++r) {
    // The pass of row r + 1 is taken before row r is written, so in-place output cannot disturb a
    // row that is still to be read.
    take_through(r + 1);
    // At the top and bottom of the image the missing row is replaced by the edge row, whose pass
    // is already in the ring.
    const int32_t up = r > 0 ? r - 1 : 0, down = r + 1 < h ? r + 1 : h - 1;
    // Seam rows 2k and 2k + 1 belong to strip k alone, so tasks never write the same row.
    uint8_t* out = r == s ? seam_first : r == e - 1 ? seam_last : dst->dat0 + int64_t(r) * dst->pitch0;
    vcombine<K, Vec>(slot(up), slot(r), slot(down), out, w);
    // A strip of one row is both first and last, but the choice above filled only the first seam
    // row. The copy fills the second, because the final step writes both to the destination.
    if (r == s && s == e - 1) {
      for (int32_t x = 0; x < w; ++x) seam_last[x] = seam_first[x];
    }
  }
  Heap2_free(job->env, ring);
  return VNR_OK;
}

template <int K>
int32_t worker(void* data) {
  // The task data is a pointer to the job, not the job itself, so that all tasks share one counter
  // and one seam image.
  HDRUtilFilter3x3Job* job = *static_cast<HDRUtilFilter3x3Job**>(data);
  // Only the value 1 selects the lanes; other values that reach this point run the scalar form.
  return job->vector == 1 ? kernel<K, true>(job) : kernel<K, false>(job);
}

}  // namespace

int32_t HDRUtil_filter3x3_min_worker(void* data) {
  return worker<HDRUTIL_FILTER3X3_MIN>(data);
}
int32_t HDRUtil_filter3x3_max_worker(void* data) {
  return worker<HDRUTIL_FILTER3X3_MAX>(data);
}
int32_t HDRUtil_filter3x3_avg_worker(void* data) {
  return worker<HDRUTIL_FILTER3X3_AVG>(data);
}
int32_t HDRUtil_filter3x3_vsobel_worker(void* data) {
  return worker<HDRUTIL_FILTER3X3_VSOBEL>(data);
}
int32_t HDRUtil_filter3x3_hsobel_worker(void* data) {
  return worker<HDRUTIL_FILTER3X3_HSOBEL>(data);
}

ErrorCode HDRUtil_filter3x3_run(int32_t vector, int32_t kind, Environment* env, ParallelExecutor* executor,
                                Image* dst, const Image* src) {
  // Zero means the default, which is the vector form, so entries made with 0 and with 1 behave
  // alike.
  if (vector == 0) return HDRUtil_filter3x3_run(1, kind, env, executor, dst, src);
  if (dst == nullptr || src == nullptr || dst->width < 1 || dst->height < 1) return VNR_ERROR_PARAM;
  if (src->width != dst->width || src->height != dst->height || src->format != dst->format)
    return VNR_ERROR_PARAM;
  // This range check also guards the index into the kernel table, whose order must follow the kind
  // constants.
  if (kind < 0 || kind > 4) return VNR_ERROR_UNSUPPORTED;
  if (dst->format != IMAGE_FORMAT_UINT8) return VNR_ERROR_UNSUPPORTED;
  if (dst->dat0 == nullptr || src->dat0 == nullptr) return VNR_ERROR_PARAM;
  static constexpr ParallelExecutorTaskFunction kKernels[] = {
      HDRUtil_filter3x3_min_worker, HDRUtil_filter3x3_max_worker, HDRUtil_filter3x3_avg_worker,
      HDRUtil_filter3x3_vsobel_worker, HDRUtil_filter3x3_hsobel_worker};
  const ParallelExecutorTaskFunction kernel_fn = kKernels[kind];

  HDRUtilFilter3x3Job job{};
  construct_Image(&job.seam, env);
  job.vector = vector;
  job.env = env;
  job.dst = dst;
  job.src = src;
  __atomic_store_n(&job.next, 0, __ATOMIC_SEQ_CST);
  const int32_t w = dst->width, h = dst->height;
  // Under 100 rows, without an executor or without workers, the image is one strip filtered on the
  // calling thread. Otherwise there is one strip per worker.
  const int32_t workers = executor != nullptr && h >= 100 ? ParallelExecutor_getNumberOfWorkers(executor) : 1;
  const bool parallel = executor != nullptr && h >= 100 && workers >= 1;  // no workers: the calling thread
  const int32_t n = parallel ? workers : 1;
  job.stripCount = n;
  // A full barrier before the strips start (an exchange rather than a fence: the thread sanitizer
  // models exchanges).
  (void)__atomic_exchange_n(&job.next, 0, __ATOMIC_SEQ_CST);
  ErrorCode status = Image_init(&job.seam, w, 2 * n, nullptr, IMAGE_FORMAT_UINT8);
  if (status != VNR_OK) return status;
  HDRUtilFilter3x3Job* pointer = &job;
  if (parallel) {
    // Forking stops at the first failure, which leaves some strips unclaimed. The seam rows are
    // then not copied, and the destination may be partly written.
    for (int32_t k = 0; k < n && status == VNR_OK; ++k) {
      status = ParallelExecutor_fork(executor, kernel_fn, &pointer, int32_t(sizeof(pointer)));
    }
    // Tasks already forked use the job and the seam image: they are always joined.
    const ErrorCode joined = ParallelExecutor_join(executor);
    if (status == VNR_OK) status = joined;
  } else {
    status = ErrorCode(kernel_fn(&pointer));
  }
  if (status == VNR_OK) {
    // This copy must wait for the join: until then a neighbouring strip may still read these rows
    // when source and destination share a plane.
    for (int32_t k = 0; k < n; ++k) {
      const int32_t s = hdrpix::strip_begin(k, n, h), e = hdrpix::strip_begin(k + 1, n, h);
      if (s >= e) continue;
      const uint8_t* first = job.seam.dat0 + int64_t(2 * k) * job.seam.pitch0;
      uint8_t* d0 = dst->dat0 + int64_t(s) * dst->pitch0;
      uint8_t* d1 = dst->dat0 + int64_t(e - 1) * dst->pitch0;
      for (int32_t x = 0; x < w; ++x) d0[x] = first[x];
      for (int32_t x = 0; x < w; ++x) d1[x] = first[job.seam.pitch0 + x];
    }
  }
  // The seam image is released on success and failure alike, and a failure of the release is
  // merged into the status.
  return status | Image_init(&job.seam, 0, 0, nullptr, IMAGE_FORMAT_NONE);
}

#define VNR_FILTER3X3_ENTRY(name, vec, kind)                                                   \
  ErrorCode name(Environment* env, ParallelExecutor* executor, Image* dst, const Image* src) { \
    return HDRUtil_filter3x3_run(vec, kind, env, executor, dst, src);                          \
  }
VNR_FILTER3X3_ENTRY(HDRUtil_filter3x3_min, 0, HDRUTIL_FILTER3X3_MIN)
VNR_FILTER3X3_ENTRY(HDRUtil_filter3x3_min_neon, 1, HDRUTIL_FILTER3X3_MIN)
VNR_FILTER3X3_ENTRY(HDRUtil_filter3x3_max, 0, HDRUTIL_FILTER3X3_MAX)
VNR_FILTER3X3_ENTRY(HDRUtil_filter3x3_max_neon, 1, HDRUTIL_FILTER3X3_MAX)
VNR_FILTER3X3_ENTRY(HDRUtil_filter3x3_avg, 0, HDRUTIL_FILTER3X3_AVG)
VNR_FILTER3X3_ENTRY(HDRUtil_filter3x3_avg_neon, 1, HDRUTIL_FILTER3X3_AVG)
VNR_FILTER3X3_ENTRY(HDRUtil_filter3x3_vsobel, 0, HDRUTIL_FILTER3X3_VSOBEL)
VNR_FILTER3X3_ENTRY(HDRUtil_filter3x3_vsobel_neon, 1, HDRUTIL_FILTER3X3_VSOBEL)
VNR_FILTER3X3_ENTRY(HDRUtil_filter3x3_hsobel, 0, HDRUTIL_FILTER3X3_HSOBEL)
VNR_FILTER3X3_ENTRY(HDRUtil_filter3x3_hsobel_neon, 1, HDRUTIL_FILTER3X3_HSOBEL)
#undef VNR_FILTER3X3_ENTRY

#endif

}  // namespace vnr::VNR_INSTANCE
