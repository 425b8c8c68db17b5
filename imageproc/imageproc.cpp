// The toolbox object, its sizes and size queries, strips and caller checks.
#include "imageproc/imageproc.h"

#if VNR_HAS_IMAGEPROC

namespace vnr::VNR_INSTANCE {

// The heap is stored without a check, so a null one shows up later, when imageproc_alloc returns
// null unless the system allocator serves. A null executor makes StripRun run each task at once,
// in the caller.
ErrorCode construct_ImageProc(ImageProc* proc, Environment* heap) {
  if (proc == nullptr) return VNR_ERROR_PARAM;
  proc->heap = heap;
  proc->executor = nullptr;
  return VNR_OK;
}

// Only forgets the executor: neither it nor the heap is released here, so both stay the caller's
// to free.
ErrorCode destruct_ImageProc(ImageProc* proc) {
  if (proc == nullptr) return VNR_ERROR_PARAM;
  proc->executor = nullptr;
  return VNR_OK;
}

ErrorCode ImageProc_init(ImageProc*) {
  return VNR_OK;
}

ErrorCode ImageProc_setParallelExecutor(ImageProc* proc, ParallelExecutor* executor) {
  if (proc == nullptr) return VNR_ERROR_PARAM;
  proc->executor = executor;
  return VNR_OK;
}

// Room for one image copy plus its Image header, or -1 when the sum does not fit in 32 signed
// bits.
int32_t ImageProc_filterRank_getBufferSize(int32_t width, int32_t height, int32_t format) {
  const int64_t bytes = image_size(width, height, format, IMAGE_SIZE_BYTES);
  if (bytes >= kImageSizeTooBig) return -1;
  const int64_t r = bytes + int64_t(sizeof(Image));
  return r > INT32_MAX ? -1 : int32_t(r);
}

uint32_t ImageProc_getBufferSize(int32_t width, int32_t height, int32_t format) {
  if (width < 0 || height < 0) return 0xFFFFFFFFu;
  // The rank filters' copy in 64 bits: a copy past 32 bits makes the whole figure too big.
  const int64_t image = image_size(width, height, format, IMAGE_SIZE_BYTES);
  if (image >= kImageSizeTooBig) return 0xFFFFFFFFu;
  int64_t m = image + int64_t(sizeof(Image));
  if constexpr (kImageProcProfile.buffer_size_has_row_term) {
    // The row figure competes with the image copy and the larger one counts; they are not added.
    const int64_t rows = int64_t(height) * (int64_t(width) + 10) * 4;
    if (rows > m) m = rows;
  }
  // Half of each side, but at least 1080 by 1440: 4000 x 3000 gives 1500 * 2000 = 3000000 bytes,
  // while 1920 x 1080 gives 1080 * 1440 = 1555200.
  const int64_t a = height <= 2160 ? 1080 : height >> 1;
  const int64_t b = width <= 2880 ? 1440 : width >> 1;
  const int64_t total = m + a * b + 0x101E00;
  return total > int64_t(UINT32_MAX) ? 0xFFFFFFFFu : uint32_t(total);
}

namespace {

bool fits_int32(int64_t v) {
  return v >= INT32_MIN && v <= INT32_MAX;
}

// Fit (cover = false) or cover of the source's aspect ratio against the box.
ErrorCode size_against_box(int32_t* ow, int32_t* oh, int32_t w, int32_t h, int32_t bw, int32_t bh,
                           bool cover) {
  if (w == 0 || h == 0 || bw == 0 || bh == 0) return VNR_ERROR_GENERIC;
  // Comparing w * bh with h * bw compares the two aspect ratios without dividing. 1920 x 1080
  // against 1280 x 1280 gives a = 2457600 and b = 1382400, so the fit keeps the width and takes
  // the height 1382400 / 1920 = 720.
  const int64_t a = int64_t(w) * bh;
  const int64_t b = int64_t(h) * bw;
  int64_t rw, rh;
  if (cover ? a > b : a < b) {
    rh = bh;
    rw = a / h;
  } else {
    rw = bw;
    rh = b / w;
  }
  // Checked before the output pointers, so an oversized result gives the generic error even when
  // those are null. The outputs are written only on success.
  if (!fits_int32(rw) || !fits_int32(rh)) return VNR_ERROR_GENERIC;
  if (ow == nullptr || oh == nullptr) return VNR_ERROR_PARAM;
  *ow = int32_t(rw);
  *oh = int32_t(rh);
  return VNR_OK;
}

// Bisects a common scale in 1/32768 units, between 0 and 32 times the source, for the smallest one
// whose area reaches the target. 1920 x 1080 with area 921600 ends at 1280 x 720. If even 32 times
// is too small, that largest size is the result.
ErrorCode size_for_area(int32_t* ow, int32_t* oh, int32_t w, int32_t h, int64_t area) {
  int64_t lo = 0, hi = 0x100000, rw = 0, rh = 0;
  // Twenty halvings shrink the range of 2^20 to one step; since mid rounds up, later rounds
  // evaluate hi itself, so rw and rh end up belonging to hi and not to a scale that fell short.
  for (int i = 0; i < 30; ++i) {
    const int64_t mid = (lo + hi + 1) >> 1;
    // Both sides round up, so a positive side never becomes 0 at a positive scale.
    rw = (int64_t(w) * mid + 32767) >> 15;
    rh = (int64_t(h) * mid + 32767) >> 15;
    const int64_t got = rw * rh;
    if (got < area) {
      lo = mid;
    } else {
      hi = mid;
      if (got == area) break;
    }
  }
  if (!fits_int32(rw) || !fits_int32(rh)) return VNR_ERROR_GENERIC;
  if (ow == nullptr || oh == nullptr) return VNR_ERROR_PARAM;
  *ow = int32_t(rw);
  *oh = int32_t(rh);
  return VNR_OK;
}

}  // namespace

ErrorCode ImageProc_getSizeFit(int32_t* outWidth, int32_t* outHeight, int32_t width, int32_t height,
                               int32_t maxWidth, int32_t maxHeight) {
  return size_against_box(outWidth, outHeight, width, height, maxWidth, maxHeight, false);
}

// Despite the parameter names the box is a lower bound here: 1920 x 1080 against 1280 x 1280 gives
// 2275 x 1280.
ErrorCode ImageProc_getSizeMax(int32_t* outWidth, int32_t* outHeight, int32_t width, int32_t height,
                               int32_t maxWidth, int32_t maxHeight) {
  return size_against_box(outWidth, outHeight, width, height, maxWidth, maxHeight, true);
}

#if VNR_IMAGEPROC_SIZE_AREA_BY_SIDES
ErrorCode ImageProc_getSizeArea(int32_t* outWidth, int32_t* outHeight, int32_t width, int32_t height,
                                int32_t targetWidth, int32_t targetHeight) {
  if (width == 0 || height == 0 || targetWidth == 0 || targetHeight == 0) return VNR_ERROR_GENERIC;
  // The product is formed in 64 bits, as two 32-bit sides can exceed 32 bits.
  return size_for_area(outWidth, outHeight, width, height, int64_t(targetWidth) * targetHeight);
}
#else
ErrorCode ImageProc_getSizeArea(int32_t* outWidth, int32_t* outHeight, int32_t width, int32_t height,
                                int32_t area) {
  if (width == 0 || height == 0 || area == 0) return VNR_ERROR_GENERIC;
  return size_for_area(outWidth, outHeight, width, height, area);
}
#endif

void ImageProc_debugDumpImage(ImageProc*, Image*, const char*) {}

int32_t imageproc_started_threads(const ImageProc* proc) {
  return proc->executor == nullptr ? 0 : proc->executor->threadsStarted;
}

// Never below 1, even without an executor or before any thread has started.
int32_t imageproc_workers(const ImageProc* proc) {
  if (proc->executor == nullptr) return 1;
  const int32_t n = kImageProcProfile.workers_count_caller
                        ? ParallelExecutor_getNumberOfWorkers(proc->executor)
                        : proc->executor->threadsStarted;
  return n < 1 ? 1 : n;
}

ErrorCode StripRun::fork(ParallelExecutorTaskFunction fn, const void* record, int32_t size) {
  const ErrorCode s = ParallelExecutor_fork(executor_, fn, record, size);
  if (executor_ == nullptr) {
    tasks_ |= s;  // the task ran at once; this is its own status
    return VNR_OK;
  }
  // With an executor, s tells only whether the fork succeeded; the tasks' own statuses arrive in
  // join().
  failures_ |= s;
  return s;
}

ErrorCode StripRun::join() {
  if (executor_ != nullptr) {
    ErrorCode acc = VNR_OK;
    failures_ |= ParallelExecutor_join2(executor_, &acc);
    tasks_ |= acc;
  }
  // Task errors are not part of this result; they are read through tasks().
  return failures_;
}

// Cuts rows 0 .. h - 1 into strips of `rows`, the last one shorter: h = 100 with rows = 32 gives
// 0-32, 32-64, 64-96 and 96-100. The bounds are rewritten before each fork while earlier strips
// may still be pending, so top and bottom should point into the record, and the loop relies on
// fork keeping its own copy of it.
ErrorCode run_row_strips(const ImageProc* proc, ParallelExecutorTaskFunction fn, void* record, int32_t size,
                         int32_t* top, int32_t* bottom, int32_t h, int32_t rows, ErrorCode* tasks) {
  StripRun run(proc);
  // No strip height means one strip for everything; with h <= 0 the loop below does not run at
  // all.
  if (rows < 1) rows = h;
  // A 64-bit y cannot overflow when the last step passes h near INT32_MAX.
  for (int64_t y = 0; y < h; y += rows) {
    *top = int32_t(y);
    *bottom = h - y > rows ? int32_t(y + rows) : h;
    run.fork(fn, record, size);
  }
  const ErrorCode s = run.join();
  // Merged by OR, so the caller must initialise *tasks.
  if (tasks != nullptr) *tasks |= run.tasks();
  return s;
}

void* imageproc_alloc(const ImageProc* proc, int64_t bytes) {
  if (bytes < 1 || bytes > INT32_MAX) return nullptr;
  if (!VNR_HEAP_SYSTEM && proc->heap == nullptr) return nullptr;
  return env_alloc(proc->heap, int32_t(bytes));
}

// The block must come from imageproc_alloc with the same heap still set in proc.
void imageproc_free(const ImageProc* proc, void* block) {
  env_release(proc->heap, block);
}

// Where images carry no pitches, a zero pitch of plane 0 is taken as tightly packed rows: 640
// pixels of RGB888 give 1920. An unknown format or a row past 32 bits gives 0, which plane_holds
// refuses for a non-empty plane.
int32_t plane_pitch(const Image* im, int plane) {
  const int32_t pitch = image_pitch(im, plane);
  if (VNR_IMAGE_HAS_PITCHES || pitch != 0 || plane != 0) return pitch;
  const int64_t packed = int64_t(im->width) * plane0_pixel_bytes(im->format);
  return packed > INT32_MAX ? 0 : int32_t(packed);
}

// Checks nothing itself; image_holds is the test for whether the planes have room.
PlaneRef plane_ref(const Image* im, int plane, int32_t width, int32_t height) {
  return PlaneRef{image_plane(im, plane), plane_pitch(im, plane), width, height};
}

int32_t plane0_pixel_bytes(int32_t format) {
  switch (format) {
    case IMAGE_FORMAT_RGB888:
    case IMAGE_FORMAT_BGR888:
      return 3;
    case IMAGE_FORMAT_BGRA8888:
    case IMAGE_FORMAT_RGBA8888:
    case IMAGE_FORMAT_ARGB8888:
    case IMAGE_FORMAT_INT32:
    case IMAGE_FORMAT_FLOAT:
      return 4;
    case IMAGE_FORMAT_UINT16:
      return 2;
    // For the YUV layouts this counts the luma plane only, one byte per pixel.
    case IMAGE_FORMAT_YUV422_PLANAR:
    case IMAGE_FORMAT_YUV422_SEMIPLANAR:
    case IMAGE_FORMAT_YUV420_PLANAR:
    case IMAGE_FORMAT_YUV420_SEMIPLANAR:
    case IMAGE_FORMAT_YVU420_SEMIPLANAR:
    case IMAGE_FORMAT_UINT8:
      return 1;
    default:
      return 0;
  }
}

bool plane_holds(const Image* im, int plane, int64_t row_bytes, int64_t rows) {
  if (row_bytes <= 0 || rows <= 0) return true;
  if (image_plane(im, plane) == nullptr) return false;
  const int32_t pitch = plane_pitch(im, plane);
  // A single row never steps by the pitch, so there any positive pitch will do.
  return pitch > 0 && (rows == 1 || pitch >= row_bytes);
}

bool image_holds(const Image* im, int32_t pixel_bytes, ChromaUse chroma) {
  if (im == nullptr || im->width < 0 || im->height < 0) return false;
  const int64_t w = im->width, h = im->height;
  if (!plane_holds(im, 0, w * pixel_bytes, h)) return false;
  if (w == 0 || h == 0) return true;
  switch (chroma) {
    case ChromaUse::none:
      return true;
    case ChromaUse::semiplanar420:
      // Chroma sizes round up for odd sides: 5 x 5 pixels need 3 rows of 3 pairs, 6 bytes each.
      return plane_holds(im, 1, 2 * ((w + 1) / 2), (h + 1) / 2);
    case ChromaUse::planar420:
      return plane_holds(im, 1, (w + 1) / 2, (h + 1) / 2) && plane_holds(im, 2, (w + 1) / 2, (h + 1) / 2);
  }
  return false;
}

// Both the start address and the pitch must be multiples of the sample size, or later rows would
// be misaligned even when the first is not. Only plane 0 is looked at, and im must not be null for
// 2- or 4-byte samples.
bool samples_aligned(const Image* im, int32_t sample_bytes) {
  if (sample_bytes != 2 && sample_bytes != 4) return true;
  return (reinterpret_cast<uintptr_t>(im->dat0) % uint32_t(sample_bytes)) == 0 &&
         plane_pitch(im, 0) % sample_bytes == 0;
}

}  // namespace vnr::VNR_INSTANCE

#endif  // VNR_HAS_IMAGEPROC
