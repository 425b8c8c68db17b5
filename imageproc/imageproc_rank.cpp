// Rank filters over a ring of horizontally filtered rows.
#include "imageproc/imageproc_rank.h"

#if VNR_HAS_IMAGEPROC

#include <cstring>

#include "image/image.h"

namespace vnr::VNR_INSTANCE {

namespace {

enum class Elem : int32_t { none, u8, i32, f32 };

template <typename T>
inline T load(const uint8_t* p, int32_t i) {
  T v;
  std::memcpy(&v, p + sizeof(T) * size_t(i), sizeof v);
  return v;
}
template <typename T>
inline void store(uint8_t* p, int32_t i, T v) {
  std::memcpy(p + sizeof(T) * size_t(i), &v, sizeof v);
}

// Plain ordered comparisons of the element type.
template <bool kMax, typename T>
inline T pick(T a, T b) {
  if constexpr (kMax)
    return a < b ? b : a;
  else
    return b < a ? b : a;
}

inline int32_t clamp_index(int32_t v, int32_t n) {
  return v < 0 ? 0 : v >= n ? n - 1 : v;
}

// out[x] = the rank of s[clamp(x - R) .. clamp(x + R)] for x in [0, w).
template <typename T, bool kMax, int R>
void rank_row(T* out, const uint8_t* s, int32_t w) {
  const auto edge = [&](int32_t x) {
    T m = load<T>(s, clamp_index(x - R, w));
    for (int32_t i = -R + 1; i <= R; ++i) m = pick<kMax>(m, load<T>(s, clamp_index(x + i, w)));
    return m;
  };
  int32_t x = 0;
  for (; x < R && x < w; ++x) out[x] = edge(x);
  for (; x + R < w; ++x) {
    T m = load<T>(s, x - R);
    for (int32_t i = -R + 1; i <= R; ++i) m = pick<kMax>(m, load<T>(s, x + i));
    out[x] = m;
  }
  for (; x < w; ++x) out[x] = edge(x);
}

// Destination rows [first, last] from source rows clamp(first - R) .. clamp(last + R), read once each
// in increasing order; a destination row is written only after the last source row of its window was
// read, so the destination may be the source. `ring` holds (2R + 1) rows of w + 2 samples.
template <typename T, bool kMax, int R>
void rank_rows(const PlaneRef& src, const PlaneRef& dst, T* ring, int32_t first, int32_t last) {
  constexpr int32_t kRows = 2 * R + 1;
  const int32_t w = src.width, h = src.height;
  if (first > last || w < 1 || h < 1) return;
  const int32_t stride = w + 2;
  // Ring slot of virtual row v (unclamped): v mod kRows, kept non-negative.
  const auto slot = [&](int32_t v) { return ring + int64_t(((v % kRows) + kRows) % kRows) * stride; };
  for (int32_t v = first - R; v < first + R; ++v)
    rank_row<T, kMax, R>(slot(v), src.row(clamp_index(v, h)), w);
  for (int32_t y = first; y <= last; ++y) {
    rank_row<T, kMax, R>(slot(y + R), src.row(clamp_index(y + R, h)), w);
    uint8_t* out = dst.row(y);
    const T* rows[kRows];
    for (int32_t i = 0; i < kRows; ++i) rows[i] = slot(y - R + i);
    for (int32_t x = 0; x < w; ++x) {
      T m = rows[0][x];
      for (int32_t i = 1; i < kRows; ++i) m = pick<kMax>(m, rows[i][x]);
      store<T>(out, x, m);
    }
  }
}

template <bool kMax, int R>
void rank_by_elem(Elem e, const PlaneRef& src, const PlaneRef& dst, void* ring, int32_t first, int32_t last) {
  switch (e) {
    case Elem::u8:
      return rank_rows<uint8_t, kMax, R>(src, dst, static_cast<uint8_t*>(ring), first, last);
    case Elem::i32:
      return rank_rows<int32_t, kMax, R>(src, dst, static_cast<int32_t*>(ring), first, last);
    case Elem::f32:
      return rank_rows<float, kMax, R>(src, dst, static_cast<float*>(ring), first, last);
    case Elem::none:
      return;
  }
}

int32_t elem_bytes(Elem e) {
  return e == Elem::u8 ? 1 : e == Elem::none ? 0 : 4;
}

Elem elem_of_pair(int32_t pair, bool int32_ok) {
  switch (pair) {
    case 0x3838:
    case 0x381A:
    case 0x381C:
      return Elem::u8;
    case 0x3E3E:
      return Elem::f32;
    case 0x3939:
      return int32_ok ? Elem::i32 : Elem::none;
    default:
      return Elem::none;
  }
}

template <bool kMax>
int32_t rank_strip(void* data) {
  const ImageProcRankTask& t = *static_cast<const ImageProcRankTask*>(data);
  const Elem e = t.dst->format == IMAGE_FORMAT_UINT8   ? Elem::u8
                 : t.dst->format == IMAGE_FORMAT_FLOAT ? Elem::f32
                                                       : Elem::none;
  if (e == Elem::none) return VNR_OK;
  const int32_t w = t.copy->width, h = t.copy->height;
  rank_by_elem<kMax, 1>(e, plane_ref(t.copy, 0, w, h), plane_ref(t.dst, 0, w, h), t.ring, t.srcTop,
                        t.srcBottom);
  return VNR_OK;
}

// Scratch of one ring: rows x (w + 2) samples.
int64_t ring_bytes(int32_t rows, int32_t w, Elem e) {
  return int64_t(rows) * (int64_t(w) + 2) * elem_bytes(e);
}

// The calling-thread form: one ring, the source read directly.
template <bool kMax, int R>
ErrorCode rank_on_caller(const ImageProc* proc, Image* dst, const Image* src, Elem e) {
  const int32_t w = src->width, h = src->height;
  if (w == 0 || h == 0) return VNR_OK;
  void* ring = imageproc_alloc(proc, ring_bytes(2 * R + 1, w, e));
  if (ring == nullptr) return VNR_ERROR_MALLOC;
  rank_by_elem<kMax, R>(e, plane_ref(src, 0, w, h), plane_ref(dst, 0, w, h), ring, 0, h - 1);
  imageproc_free(proc, ring);
  return VNR_OK;
}

// The 3 x 3 form over the executor: one strip per worker, all reading a temporary copy of the source.
template <bool kMax>
ErrorCode rank3_in_strips(const ImageProc* proc, Image* dst, const Image* src, Elem e) {
  const int32_t w = src->width, h = src->height;
  if (w == 0 || h == 0) return VNR_OK;
  const int32_t n = imageproc_workers(proc);
  // The copy holds plane 0 only, as an image of the destination's element type (the luma of a YUV
  // source as UINT8), copied row by row: the image copy does not serve every element type.
  Image copy;
  construct_Image(&copy, proc->heap);
  const ErrorCode s =
      Image_init(&copy, w, h, nullptr, e == Elem::f32 ? IMAGE_FORMAT_FLOAT : IMAGE_FORMAT_UINT8);
  if (s != VNR_OK || copy.dat0 == nullptr) {
    Image_init(&copy, 0, 0, nullptr, IMAGE_FORMAT_NONE);
    return VNR_ERROR_MALLOC;
  }
  {
    const PlaneRef from = plane_ref(src, 0, w, h), to = plane_ref(&copy, 0, w, h);
    for (int32_t y = 0; y < h; ++y) std::memcpy(to.row(y), from.row(y), size_t(w) * size_t(elem_bytes(e)));
  }
  auto* tasks =
      static_cast<ImageProcRankTask*>(imageproc_alloc(proc, int64_t(n) * int64_t(sizeof(ImageProcRankTask))));
  bool ok = tasks != nullptr;
  int32_t rings = 0;
  for (; ok && rings < n; ++rings) {
    void* ring = imageproc_alloc(proc, ring_bytes(3, w, e));
    if (ring == nullptr) {
      ok = false;
      break;
    }
    ImageProcRankTask& t = tasks[rings];
    t.index = rings;
    t.src = src;
    t.dst = dst;
    t.srcLeft = 0;
    t.srcRight = w - 1;
    per_worker_strip(rings, h, n, &t.srcTop, &t.srcBottom);
    t.dstLeft = 0;
    t.dstRight = dst->width - 1;
    per_worker_strip(rings, dst->height, n, &t.dstTop, &t.dstBottom);
    t.ring = ring;
    t.copy = &copy;
  }
  ErrorCode result = VNR_ERROR_MALLOC;
  if (ok) {
    StripRun run(proc);
    const ParallelExecutorTaskFunction fn =
        kMax ? ImageProc_filterRankMax3x3Strip : ImageProc_filterRankMin3x3Strip;
    for (int32_t k = 0; k < n; ++k) run.fork(fn, &tasks[k], int32_t(sizeof(ImageProcRankTask)));
    result = run.join();
  }
  for (int32_t k = 0; k < rings; ++k) imageproc_free(proc, tasks[k].ring);
  if (tasks != nullptr) imageproc_free(proc, tasks);
  Image_init(&copy, 0, 0, nullptr, IMAGE_FORMAT_NONE);
  return result;
}

// The pair check and the checks of the caller images, before anything is allocated or written.
Elem checked_elem(const ImageProc* proc, const Image* dst, const Image* src, bool int32_ok) {
  if (proc == nullptr || dst == nullptr || src == nullptr) return Elem::none;
  const Elem e = elem_of_pair(format_pair(dst->format, src->format), int32_ok);
  if (e == Elem::none) return e;
  if (dst->width != src->width || dst->height != src->height) return Elem::none;
  if (!image_holds(dst, elem_bytes(e), ChromaUse::none) || !image_holds(src, elem_bytes(e), ChromaUse::none))
    return Elem::none;
  return e;
}

template <bool kMax>
ErrorCode rank3(ImageProc* proc, Image* dst, const Image* src) {
  const Elem e = checked_elem(proc, dst, src, false);
  if (e == Elem::none) return VNR_ERROR_PARAM;
  if (proc->executor == nullptr) return rank_on_caller<kMax, 1>(proc, dst, src, e);
  return rank3_in_strips<kMax>(proc, dst, src, e);
}

}  // namespace

int32_t ImageProc_filterRankMax3x3Strip(void* task) {
  return rank_strip<true>(task);
}
int32_t ImageProc_filterRankMin3x3Strip(void* task) {
  return rank_strip<false>(task);
}

ErrorCode ImageProc_filterRankMax3x3(ImageProc* proc, Image* dst, const Image* src) {
  return rank3<true>(proc, dst, src);
}
ErrorCode ImageProc_filterRankMin3x3(ImageProc* proc, Image* dst, const Image* src) {
  return rank3<false>(proc, dst, src);
}

ErrorCode ImageProc_filterRankMax5x5(ImageProc* proc, Image* dst, const Image* src) {
  const Elem e = checked_elem(proc, dst, src, kImageProcProfile.rank_max5x5_int32);
  if (e == Elem::none) return VNR_ERROR_PARAM;
  return rank_on_caller<true, 2>(proc, dst, src, e);
}

}  // namespace vnr::VNR_INSTANCE

#endif  // VNR_HAS_IMAGEPROC
