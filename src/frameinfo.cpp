/*
 * Describes video frames by size and pixel layout and manages their plane buffers. vsFrameInfoInit
 * turns a format into plane count, chroma shifts and pixel size, from which the copy and
 * allocation functions compute each plane, so it has to run first. Zeroed buffers come from the
 * vs_zalloc hook and go back through std::free, so a replacement hook must return
 * malloc-compatible memory. Frames filled by vsFrameFillFromBuffer share the planes of the
 * caller's buffer and must not be passed to vsFrameRelease.
 */
#include "src/frameinfo.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Follows pthread_create: 0 on success, else an error number, on which run_pair does the work on
// the calling thread.
VSThreadStart vs_thread_start = [](pthread_t* thread, void* (*main)(void*), void* arg) {
  return pthread_create(thread, nullptr, main, arg);
};

VSAllocFunc vs_zalloc = vsZeroAlloc;

void* vsZeroAlloc(size_t size) {
  void* p = std::malloc(size);
  if (p != nullptr) std::memset(p, 0, size);
  return p;
}

// Returns 1, or 0 for an unknown format and for the separator PF_PACKED. Test the result before
// using the info.
int vsFrameInfoInit(VSFrameInfo* fi, int width, int height, VSPixelFormat format) {
  fi->width = width;
  fi->height = height;
  fi->pFormat = format;
  fi->planes = 3;
  fi->log2ChromaW = 0;
  fi->log2ChromaH = 0;
  fi->bytesPerPixel = 1;
  switch (format) {
    case PF_GRAY:
      fi->planes = 1;
      break;
    case PF_YUV420P:
      fi->log2ChromaW = 1;
      fi->log2ChromaH = 1;
      break;
    case PF_NV:
      fi->planes = 2;
      // The second plane keeps full-width rows at half the height: 1920 x 1080 gives 1920 bytes by
      // 540 rows.
      fi->log2ChromaH = 1;
      break;
    case PF_YUV422P:
      fi->log2ChromaW = 1;
      break;
    case PF_YUV444P:
      break;
    case PF_YUV410P:
      fi->log2ChromaW = 2;
      fi->log2ChromaH = 2;
      break;
    case PF_YUV411P:
      fi->log2ChromaW = 2;
      break;
    case PF_YUV440P:
      fi->log2ChromaH = 1;
      break;
    case PF_YUVA420P:
      fi->planes = 4;
      fi->log2ChromaW = 1;
      fi->log2ChromaH = 1;
      break;
    case PF_RGB24:
    case PF_BGR24:
      fi->planes = 1;
      fi->bytesPerPixel = 3;
      break;
    case PF_RGBA:
      fi->planes = 1;
      fi->bytesPerPixel = 4;
      break;
    default:
      fi->pFormat = PF_GRAY;
      return 0;
  }
  return 1;
}

// Planes 1 and 2 are subsampled; plane 3 of PF_YUVA420P has the size of plane 0.
int vsFrameInfoPlaneWidthShift(const VSFrameInfo* fi, int plane) {
  return (plane == 1 || plane == 2) ? fi->log2ChromaW : 0;
}

int vsFrameInfoPlaneHeightShift(const VSFrameInfo* fi, int plane) {
  return (plane == 1 || plane == 2) ? fi->log2ChromaH : 0;
}

int vsFrameIsEmpty(const VSFrame* f) {
  return (f == nullptr || f->data[0] == nullptr) ? 1 : 0;
}

int vsFrameSameBuffer(const VSFrame* a, const VSFrame* b) {
  if (a == nullptr || b == nullptr) return 0;
  return (a == b || a->data[0] == b->data[0]) ? 1 : 0;
}

void vsFrameClear(VSFrame* f) {
  std::memset(f, 0, sizeof *f);
}

void vsFrameRelease(VSFrame* f) {
  for (int i = 0; i < 4; ++i) {
    std::free(f->data[i]);
    f->data[i] = nullptr;
    f->linesize[i] = 0;
  }
}

void vsFrameCopyPlane(VSFrame* dest, const VSFrame* src, const VSFrameInfo* fi, int plane) {
  VNR_ASSERT(src->data[plane] != nullptr);
  const int rows = fi->height >> vsFrameInfoPlaneHeightShift(fi, plane);
  if (rows <= 0) return;
  // Equal pitches allow one copy of whole rows, padding included. Otherwise just the visible bytes
  // of each row are copied, so neither pitch may be smaller than that.
  if (src->linesize[plane] == dest->linesize[plane]) {
    std::memcpy(dest->data[plane], src->data[plane],
                static_cast<size_t>(src->linesize[plane]) * static_cast<size_t>(rows));
    return;
  }
  const size_t row_bytes = static_cast<size_t>(fi->width >> vsFrameInfoPlaneWidthShift(fi, plane)) *
                           static_cast<size_t>(fi->bytesPerPixel);
  uint8_t* d = dest->data[plane];
  const uint8_t* s = src->data[plane];
  for (int r = 0; r < rows; ++r) {
    std::memcpy(d, s, row_bytes);
    d += dest->linesize[plane];
    s += src->linesize[plane];
  }
}

void vsFrameCopy(VSFrame* dest, const VSFrame* src, const VSFrameInfo* fi) {
  VNR_ASSERT(fi->planes >= 1 && fi->planes <= 4);
  for (int i = 0; i < fi->planes; ++i) vsFrameCopyPlane(dest, src, fi, i);
}

void vsFrameFillFromBuffer(VSFrame* f, const ZVOFFSCREEN* buf, const VSFrameInfo* fi) {
  VNR_ASSERT(fi->planes >= 1 && fi->planes <= 4);
  vsFrameClear(f);
  for (int i = 0; i < fi->planes; ++i) {
    f->data[i] = buf->plane[i];
    f->linesize[i] = buf->pitch[i];
  }
}

// A plane that cannot be allocated gives back the planes made before it, so that the frame is either
// complete or empty (callers test vsFrameIsEmpty, which looks at the first plane only).
void vsFrameAllocate(VSFrame* f, const VSFrameInfo* fi) {
  vsFrameClear(f);
  if (fi->pFormat > PF_YUVA420P) {
    // Packed formats use one plane with no padding: 640 RGBA pixels give a pitch of 2560 bytes.
    const size_t pitch = static_cast<size_t>(fi->width) * static_cast<size_t>(fi->bytesPerPixel);
    f->data[0] = static_cast<uint8_t*>(vs_zalloc(pitch * static_cast<size_t>(fi->height)));
    if (f->data[0] == nullptr) {
      std::printf("Quorvix:out of memory: cannot allocated buffer");
      return;
    }
    f->linesize[0] = static_cast<int32_t>(pitch);
    return;
  }
  VNR_ASSERT(fi->planes >= 1 && fi->planes <= 4);
  for (int i = 0; i < fi->planes; ++i) {
    // The shift rounds down, so a width of 101 gives a half-width plane of 50 columns;
    // vsFrameCopyPlane uses the same shifts.
    const int w = fi->width >> vsFrameInfoPlaneWidthShift(fi, i);
    const int h = fi->height >> vsFrameInfoPlaneHeightShift(fi, i);
    f->data[i] = static_cast<uint8_t*>(vs_zalloc(static_cast<size_t>(w) * static_cast<size_t>(h)));
    if (f->data[i] == nullptr) {
      std::printf("Quorvix: out of memory: cannot allocated buffer");
      vsFrameRelease(f);
      return;
    }
    f->linesize[i] = w;
  }
}
