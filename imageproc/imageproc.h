// The toolbox object (ImageProc), its work-buffer size, the output-size queries, and what every toolbox
// operation shares: the format-pair code, the three ways of cutting an image into row strips over the
// object's executor, the status rule for forks and joins, scratch from the object's heap, and the checks
// of caller images made before anything is written.
//
// Status rule: an operation that reports success "whatever its tasks report" still ORs in the
// executor's own failures (a fork that got no task record, a cancelled executor, a failed join); the
// statuses of the tasks themselves are kept apart (StripRun::tasks).
#pragma once

#include <cstdint>

#include "image/image.h"
#include "imageproc/imageproc_rename.h"
#include "imageproc/profile.h"
#include "runtime/environment.h"
#include "runtime/instance.h"
#include "runtime/parallel_executor.h"

#if VNR_HAS_IMAGEPROC

namespace vnr::VNR_INSTANCE {

struct ImageProc {
  Environment* heap;           // supplies every temporary block of an operation
  ParallelExecutor* executor;  // strips are forked here; none: everything on the calling thread
};

VNR_API ErrorCode construct_ImageProc(ImageProc* proc, Environment* heap);
VNR_API ErrorCode destruct_ImageProc(ImageProc* proc);
VNR_API ErrorCode ImageProc_init(ImageProc* proc);
VNR_API ErrorCode ImageProc_setParallelExecutor(ImageProc* proc, ParallelExecutor* executor);

// Bytes an engine reserves for the toolbox at this image size; 0xFFFFFFFF for a negative size or a
// figure past 32 bits.
VNR_API uint32_t ImageProc_getBufferSize(int32_t width, int32_t height, int32_t format);
// The rank filters' copy: the bytes of one unpadded image plus one Image record; -1 past 31 bits.
VNR_API int32_t ImageProc_filterRank_getBufferSize(int32_t width, int32_t height, int32_t format);

// Sizes of the source's aspect ratio that fit inside / cover the box. VNR_ERROR_GENERIC (outputs
// untouched) for a zero size or a result past 32 bits.
VNR_API ErrorCode ImageProc_getSizeFit(int32_t* outWidth, int32_t* outHeight, int32_t width, int32_t height,
                                       int32_t maxWidth, int32_t maxHeight);
VNR_API ErrorCode ImageProc_getSizeMax(int32_t* outWidth, int32_t* outHeight, int32_t width, int32_t height,
                                       int32_t maxWidth, int32_t maxHeight);
// The first size of the source's aspect ratio, in bisection order over scales 0..32 in steps of 1/32768,
// whose area reaches the target. VNR_ERROR_GENERIC (outputs untouched) for a zero size or target.
#if VNR_IMAGEPROC_SIZE_AREA_BY_SIDES
VNR_API ErrorCode ImageProc_getSizeArea(int32_t* outWidth, int32_t* outHeight, int32_t width, int32_t height,
                                        int32_t targetWidth, int32_t targetHeight);
#else
VNR_API ErrorCode ImageProc_getSizeArea(int32_t* outWidth, int32_t* outHeight, int32_t width, int32_t height,
                                        int32_t area);
#endif
// A hook for dumping an image to a file; does nothing.
VNR_API void ImageProc_debugDumpImage(ImageProc* proc, Image* image, const char* fileName);

// ---- Shared by the toolbox's operations.

// (destination format << 8) | source format.
constexpr int32_t format_pair(int32_t dst_format, int32_t src_format) {
  return ((dst_format & 0xFF) << 8) | (src_format & 0xFF);
}

// Fixed strips: ((h + 7) / 8 + 3) & ~3 rows (a multiple of 4, at most eight strips).
constexpr int32_t fixed_strip_rows(int32_t h) {
  return ((h + 7) / 8 + 3) & ~3;
}
// Even strips of the colour conversions: the eighth of the height rounded down to an even count, at
// least 2 rows, so small images are served too.
constexpr int32_t even_strip_rows(int32_t h) {
  const int32_t s = ((h + 7) >> 3) & ~1;
  return s < 2 ? 2 : s;
}
// Worker strips: strip k of n over h rows starts at ceil(k h / n), clamped to [0, h].
constexpr int32_t worker_strip_start(int32_t k, int32_t h, int32_t n) {
  if (n < 1) n = 1;
  const int64_t s = (int64_t(k) * h + n - 1) / n;
  return s < 0 ? 0 : s > h ? h : int32_t(s);
}
// Per-worker strips of the rank filters: strip k of n has rows [k q, k q + q - 1] with q = h / n, the
// last one ending at row h - 1. Inclusive bounds.
constexpr void per_worker_strip(int32_t k, int32_t h, int32_t n, int32_t* first, int32_t* last) {
  if (n < 1) n = 1;
  const int32_t q = h / n;
  *first = k * q;
  *last = k == n - 1 ? h - 1 : k * q + q - 1;
}

// Worker count N of the worker strips: 1 without an executor, else the started threads (and, where
// the profile says so, the participating caller); at least 1.
int32_t imageproc_workers(const ImageProc* proc);
// The executor's started threads, 0 without an executor.
int32_t imageproc_started_threads(const ImageProc* proc);

// Forks strip tasks to the object's executor (or runs them at once without one) and joins them,
// keeping the executor's own failures apart from the tasks' statuses.
class StripRun {
 public:
  explicit StripRun(const ImageProc* proc) : executor_(proc->executor) {}
  // Returns the executor's status for this fork (0 without an executor).
  ErrorCode fork(ParallelExecutorTaskFunction fn, const void* record, int32_t size);
  // Joins (nothing to do without an executor) and returns the OR of the executor's failures.
  ErrorCode join();
  ErrorCode tasks() const { return tasks_; }
  ErrorCode executor_failures() const { return failures_; }

 private:
  ParallelExecutor* executor_;
  ErrorCode failures_ = VNR_OK;
  ErrorCode tasks_ = VNR_OK;
};

// Runs fn over rows [0, h) in strips of `rows` rows: the record's {top, bottom} pair is refilled for
// every strip (fields at *top and *bottom inside the record) and forked; then joins. Returns the
// executor's failures; the tasks' statuses OR into *tasks when given.
ErrorCode run_row_strips(const ImageProc* proc, ParallelExecutorTaskFunction fn, void* record, int32_t size,
                         int32_t* top, int32_t* bottom, int32_t h, int32_t rows, ErrorCode* tasks = nullptr);

// Scratch from the object's heap (the system allocator in the sr instance); NULL for sizes past 31 bits.
void* imageproc_alloc(const ImageProc* proc, int64_t bytes);
void imageproc_free(const ImageProc* proc, void* block);

// A plane as the kernels see it: rows of `width` samples, `pitch` bytes apart.
struct PlaneRef {
  uint8_t* data;
  int32_t pitch;
  int32_t width;
  int32_t height;
  uint8_t* row(int32_t y) const { return data + int64_t(y) * pitch; }
};
// Row pitch of a plane: the record's, or without pitches the packed row bytes (for plane 0 of a format
// the image model gives no size, its width times the bytes per pixel).
int32_t plane_pitch(const Image* im, int plane);
// Plane `plane` of an image with the given sample extent.
PlaneRef plane_ref(const Image* im, int plane, int32_t width, int32_t height);

// ---- Checks of caller images, made before anything is written.

// Bytes per pixel of plane 0 of the formats the toolbox reads or writes (luma formats 1), 0 for others.
int32_t plane0_pixel_bytes(int32_t format);
// Whether plane `plane` of the image is set and its pitch holds row_bytes (rows > 0), or there is
// nothing to hold (rows or row_bytes 0).
bool plane_holds(const Image* im, int plane, int64_t row_bytes, int64_t rows);
// Which chroma planes an operation touches besides plane 0.
enum class ChromaUse { none, semiplanar420, planar420 };
// Whether the image's planes hold its width x height pixels at `pixel_bytes` bytes each in plane 0 and,
// as asked, the 4:2:0 chroma ((w + 1) / 2 pairs or samples per row, (h + 1) / 2 rows).
bool image_holds(const Image* im, int32_t pixel_bytes, ChromaUse chroma);
// Whether plane 0's rows start on whole samples of `sample_bytes` (1, 2 or 4), as the kernels that read
// typed samples need.
bool samples_aligned(const Image* im, int32_t sample_bytes);
constexpr bool is_420_semiplanar(int32_t f) {
  return f == IMAGE_FORMAT_YUV420_SEMIPLANAR || f == IMAGE_FORMAT_YVU420_SEMIPLANAR;
}

}  // namespace vnr::VNR_INSTANCE

#endif  // VNR_HAS_IMAGEPROC
