// Entry of the software stabiliser: per frame, a grey copy is measured against the previous frame, the
// motion is smoothed into a correction and the frame is warped in the caller's buffer.
#include "zvstab.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "src/zvstab_entry.h"

namespace {

constexpr int32_t kMaxPlaneBytes = INT32_MAX;

ZvStabState* state_of(void** handle) {
  return handle != nullptr ? static_cast<ZvStabState*>(*handle) : nullptr;
}

// Sizes the module can work on: even, large enough for the field grid to lie inside the frame with its
// search ranges, and with every plane (and pitch) countable in 32 bits.
bool size_supported(uint32_t format, int width, int height, const VSDetectConfig* conf) {
  if (width <= 0 || height <= 0 || (width & 1) != 0 || (height & 1) != 0) return false;
  if (!vsDetectGridFits(conf, width, height)) return false;
  const uint64_t pixels = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
  const uint64_t bytes = format == ZVOFFSCREEN_FORMAT_BGR24 ? pixels * 3 : pixels + pixels / 2;
  return bytes <= static_cast<uint64_t>(kMaxPlaneBytes);
}

// The record describes a frame of the set-up geometry whose planes are present and whose pitches hold
// the visible bytes of each row.
bool frame_matches(const ZvStabState* st, const ZVOFFSCREEN* f) {
  if (f->format != st->format || f->width != st->srcInfo.width || f->height != st->srcInfo.height)
    return false;
  if (f->plane[0] == nullptr) return false;
  if (f->format == ZVOFFSCREEN_FORMAT_BGR24) return f->pitch[0] >= 3 * f->width;
  return f->plane[1] != nullptr && f->pitch[0] >= f->width && f->pitch[1] >= f->width;
}

}  // namespace

int ZvStab_create(void** handle, int /*reserved*/) {
  // No word to store the state in: nothing is allocated.
  if (handle == nullptr) return -1;
  void* st = vs_zalloc(sizeof(ZvStabState));
  if (st == nullptr) {
    std::printf("%s init: out of memory!\n", kZvStabModuleName);
    return -1;
  }
  *handle = st;
  return 0;
}

int ZvStab_setup(void** handle, ZVOFFSCREEN* frame) {
  ZvStabState* st = state_of(handle);
  if (st == nullptr || frame == nullptr || frame->plane[0] == nullptr) return -1;
  if (frame->format != ZVOFFSCREEN_FORMAT_BGR24 && frame->format != ZVOFFSCREEN_FORMAT_NV) return -1;

  VSDetectConfig dconf;
  vsDetectConfigDefaults(&dconf, kZvStabModuleName);
  if (!size_supported(frame->format, frame->width, frame->height, &dconf)) return -1;
  VSTransformSettings tconf;
  vsTransformConfigDefaults(&tconf, kZvStabModuleName);

  // Set up again: the buffers of the previous geometry are released first (both releases accept a state
  // never set up); until the new set-up completes the state counts as not set up.
  vsDetectRelease(&st->detect);
  vsTransformRelease(&st->transform);
  st->setUp = 0;

  vsFrameInfoInit(&st->grayInfo, frame->width, frame->height, PF_GRAY);
  const VSPixelFormat pf = frame->format == ZVOFFSCREEN_FORMAT_NV ? PF_NV : PF_BGR24;
  vsFrameInfoInit(&st->srcInfo, frame->width, frame->height, pf);
  vsFrameInfoInit(&st->destInfo, frame->width, frame->height, pf);
  st->format = frame->format;

  if (vsDetectInit(&st->detect, &dconf, &st->grayInfo) != 0) {
    std::printf("%s initialization of Motion Detection failed\n", kZvStabModuleName);
    return -1;
  }
  if (vsTransformInit(&st->transform, &tconf, &st->srcInfo, &st->destInfo) != 0) {
    std::printf(" %s initialization of VSTransformData failed\n", kZvStabModuleName);
    return -1;
  }
  vsTransformConfigCopy(&tconf, &st->transform);
  st->smoother.initialized = 0;
  st->setUp = 1;
  return 0;
}

void ZvStab_bgr24ToGray(ZVOFFSCREEN* src, ZVOFFSCREEN* dst) {
  for (int y = 0; y < src->height; ++y) {
    const uint8_t* s = src->plane[0] + static_cast<ptrdiff_t>(y) * src->pitch[0];
    uint8_t* d = dst->plane[0] + static_cast<ptrdiff_t>(y) * dst->pitch[0];
    for (int x = 0; x < src->width; ++x, s += 3)
      d[x] = static_cast<uint8_t>((29 * s[0] + 150 * s[1] + 77 * s[2]) >> 8);
  }
}

int ZvStab_processFrame(void** handle, ZVOFFSCREEN* frame) {
  ZvStabState* st = state_of(handle);
  if (st == nullptr) return -1;
  if (frame == nullptr) return -1;
  VSVector motions{};
  if (!st->setUp) {
    // Not set up: the detection refuses the frame, which stays as it was.
    if (vsDetectFrameThreaded(&st->detect, &motions, nullptr) != 0) {
      std::printf("%s motion detection failed\n", kZvStabModuleName);
      return -1;
    }
  }
  if (!frame_matches(st, frame)) return -1;

  const int w = frame->width, h = frame->height;
  uint8_t* gray = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(w) * static_cast<size_t>(h)));
  if (gray == nullptr) return -1;
  if (frame->format == ZVOFFSCREEN_FORMAT_BGR24) {
    ZVOFFSCREEN g{};
    g.format = 0;
    g.width = w;
    g.height = h;
    g.plane[0] = gray;
    g.pitch[0] = w;
    ZvStab_bgr24ToGray(frame, &g);
  } else {
    const size_t row = static_cast<size_t>(frame->pitch[0] < w ? frame->pitch[0] : w);
    for (int y = 0; y < h; ++y) {
      std::memcpy(gray + static_cast<size_t>(y) * static_cast<size_t>(w),
                  frame->plane[0] + static_cast<ptrdiff_t>(y) * frame->pitch[0], row);
    }
  }
  ZVOFFSCREEN grayRecord{};
  grayRecord.width = w;
  grayRecord.height = h;
  grayRecord.plane[0] = gray;
  grayRecord.pitch[0] = w;
  VSFrame grayFrame;
  vsFrameFillFromBuffer(&grayFrame, &grayRecord, &st->grayInfo);

  if (vsDetectFrameThreaded(&st->detect, &motions, &grayFrame) != 0) {
    std::printf("%s motion detection failed\n", kZvStabModuleName);
    vs_vector_del(&motions);
    std::free(gray);
    return -1;
  }
  const VSFrameTransform raw = vsMotionsToTransformSimple(st->grayInfo, kZvStabModuleName, &motions);

  VSFrame target;
  vsFrameFillFromBuffer(&target, frame, &st->srcInfo);
  int result = 0;
  if (vsTransformPrepareFrame(&st->transform, &target, &target) != 0) {
    // No private frame to warp from: the caller's frame stays as it was.
    result = -1;
  } else {
    const VSFrameTransform correction = vsSmoothRecursive(&st->transform, &st->smoother, &raw);
    vsTransformFrameThreaded(&st->transform, correction);
    vsTransformFinishFrame(&st->transform);
  }
  vs_vector_del(&motions);
  std::free(gray);
  return result;
}

int ZvStab_release(void** handle) {
  ZvStabState* st = state_of(handle);
  if (st == nullptr) return -1;
  vsDetectRelease(&st->detect);
  vsTransformRelease(&st->transform);
  return 0;
}

int ZvStab_destroy(void** handle) {
  if (handle == nullptr || *handle == nullptr) return 0;
  ZvStab_release(handle);
  std::free(*handle);
  *handle = nullptr;
  return 0;
}
