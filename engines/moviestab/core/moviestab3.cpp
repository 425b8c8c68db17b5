// The stabiliser core: variant selection and the forwarding operations.
#include "engines/moviestab/core/moviestab3.h"

#include "engines/moviestab/core/moviestab3_8m_rs.h"
#include "engines/moviestab/core/moviestab3_ver3.h"
#include "engines/moviestab/core/moviestab3_ver3h.h"
#include "engines/moviestab/core/moviestab3_ver4.h"
#include "engines/moviestab/core/moviestab3_ver4g.h"
#include "runtime/memory.h"

namespace vnr::VNR_INSTANCE {

namespace {

// What the core knows of one variant: its object size and the filling of its slots; a number outside
// the table has no entry.
struct VariantEntry {
  // Bytes to allocate for the variant object. This must be the size of the type that the install
  // function of the same entry serves.
  int32_t objectSize;
  // Runs once the object is allocated and before the construct slot is called, since it provides
  // that slot.
  void (*install)(MovieStab3* ms);
};

// A new variant needs a case here and one in MovieStab3_getBufferSize. With only this one it could
// be constructed, but its buffer size would read -1.
VariantEntry variant_entry(int32_t variant) {
  switch (variant) {
    case MOVIESTAB3_VER3:
      return {int32_t(sizeof(MovieStab3_Ver3)), ver3_install_slots};
    case MOVIESTAB3_8M_RS:
      return {int32_t(sizeof(MovieStab3_8M_RS)), rs8m_install_slots};
    case MOVIESTAB3_VER4:
      return {int32_t(sizeof(MovieStab3_Ver4)), ver4_install_slots};
    case MOVIESTAB3_VER4H:
      return {int32_t(sizeof(MovieStab3_Ver4H)), ver4h_install_slots};
    case MOVIESTAB3_VER3H:
      return {int32_t(sizeof(MovieStab3_Ver3H)), ver3h_install_slots};
    case MOVIESTAB3_VER4G:
      return {int32_t(sizeof(MovieStab3_Ver4G)), ver4g_install_slots};
    default:
      // The null install marks an unknown number; construct_MovieStab3 tests it before allocating.
      return {0, nullptr};
  }
}

bool usable(const MovieStab3* ms) {
  // Only the object pointer is tested, so a record whose variant constructor returned an error
  // still counts as usable until it is destructed.
  return ms != nullptr && ms->object != nullptr;
}

}  // namespace

int32_t MovieStab3_getBufferSize(int32_t width, int32_t height, int32_t imageCount, int32_t mode,
                                 int32_t variant) {
  // The size follows from the arguments alone and can be asked before a record exists. Two
  // variants take no mode, and MOVIESTAB3_VER4G takes none of the values.
  switch (variant) {
    case MOVIESTAB3_VER3:
      return MovieStab3_Ver3_getBufferSize(width, height, imageCount, mode);
    case MOVIESTAB3_8M_RS:
      return MovieStab3_8M_RS_getBufferSize(width, height, imageCount, mode);
    case MOVIESTAB3_VER4:
      return MovieStab3_Ver4_getBufferSize(width, height, imageCount);
    case MOVIESTAB3_VER4H:
      return MovieStab3_Ver4H_getBufferSize(width, height, imageCount);
    case MOVIESTAB3_VER3H:
      return MovieStab3_Ver3H_getBufferSize(width, height, imageCount, mode);
    case MOVIESTAB3_VER4G:
      return MovieStab3_Ver4G_getBufferSize();
    default:
      // No record is involved here, so an unknown variant shows only as this negative size, which
      // callers must test before allocating.
      return -1;
  }
}

ErrorCode construct_MovieStab3(MovieStab3* ms, Environment* heap, int32_t variant) {
  if (ms == nullptr || heap == nullptr) return VNR_ERROR_PARAM;
  // Zeroing leaves null each slot that the variant does not fill, and the forwarders test for
  // that. It also drops an object pointer already in the record, so a record in use must go
  // through destruct_MovieStab3 first.
  mem_set(ms, 0, sizeof *ms);
  ms->heap = heap;
  const VariantEntry entry = variant_entry(variant);
  // An unknown variant gives the same status as a failed allocation. The object stays null, so
  // later forwarded calls return VNR_ERROR_STATE.
  if (entry.install == nullptr) return VNR_ERROR_MALLOC;
  void* object = env_alloc(heap, entry.objectSize);
  if (object == nullptr) return VNR_ERROR_MALLOC;
  // Storing the pointer before the construct slot runs lets destruct_MovieStab3 release the memory
  // even when that call fails.
  ms->object = object;
  entry.install(ms);
  // The construct slot is called without a null test, so each install function has to fill it.
  return ms->construct(object, heap);
}

// The object pointer is read at once, so the record must be zeroed or have been through
// construct_MovieStab3. The record itself is not freed.
ErrorCode destruct_MovieStab3(MovieStab3* ms) {
  if (ms == nullptr) return VNR_ERROR_PARAM;
  ErrorCode s = VNR_OK;
  if (ms->object != nullptr) {
    // An empty slot is allowed. A failing destruct does not stop the release below; its status is
    // returned afterwards.
    if (ms->destruct != nullptr) s = ms->destruct(ms->object);
    env_release(ms->heap, ms->object);
    // With the pointer cleared, a second call does nothing and returns VNR_OK, and forwarded calls
    // return VNR_ERROR_STATE instead of using released memory.
    ms->object = nullptr;
  }
  return s;
}

// A forwarder: null record, then a record without a variant object (construction failed), then an
// empty slot (the given status), then the call.
#define MS3_FORWARD(slot, empty_status, ...)    \
  if (ms == nullptr) return VNR_ERROR_PARAM;    \
  if (!usable(ms)) return VNR_ERROR_STATE;      \
  if (ms->slot == nullptr) return empty_status; \
  return ms->slot(ms->object, ##__VA_ARGS__)

ErrorCode MovieStab3_setDetectionRect(MovieStab3* ms, const velnor_Rect* rect) {
  // This test precedes the macro, so a null rectangle gives VNR_ERROR_PARAM even where the record
  // has no object.
  if (rect == nullptr) return VNR_ERROR_PARAM;
  MS3_FORWARD(setDetectionRect, VNR_ERROR_UNSUPPORTED, rect);
}
ErrorCode MovieStab3_setRenderingRect(MovieStab3* ms, const velnor_Rect* rect) {
  if (rect == nullptr) return VNR_ERROR_PARAM;
  MS3_FORWARD(setRenderingRect, VNR_ERROR_UNSUPPORTED, rect);
}
ErrorCode MovieStab3_setDelayFrameNum(MovieStab3* ms, int32_t n) {
  // The value is passed on unchecked, so its range is a matter for the variant.
  MS3_FORWARD(setDelayFrameNum, VNR_ERROR_UNSUPPORTED, n);
}
ErrorCode MovieStab3_setOutputImageSize(MovieStab3* ms, int32_t width, int32_t height) {
  MS3_FORWARD(setOutputImageSize, VNR_ERROR_UNSUPPORTED, width, height);
}
ErrorCode MovieStab3_setRollingShutterCoeff(MovieStab3* ms, double c) {
  MS3_FORWARD(setRollingShutterCoeff, VNR_ERROR_UNSUPPORTED, c);
}
ErrorCode MovieStab3_setScanlineOrientation(MovieStab3* ms, int32_t o) {
  MS3_FORWARD(setScanlineOrientation, VNR_ERROR_UNSUPPORTED, o);
}
ErrorCode MovieStab3_setFrameRate(MovieStab3* ms, int32_t fps) {
  MS3_FORWARD(setFrameRate, VNR_ERROR_UNSUPPORTED, fps);
}
ErrorCode MovieStab3_setFixLevel(MovieStab3* ms, int32_t level) {
  MS3_FORWARD(setFixLevel, VNR_ERROR_UNSUPPORTED, level);
}
ErrorCode MovieStab3_setErrorSuppressionLevel(MovieStab3* ms, int32_t level) {
  MS3_FORWARD(setErrorSuppressionLevel, VNR_ERROR_UNSUPPORTED, level);
}
ErrorCode MovieStab3_setMovingSubjectThresh(MovieStab3* ms, double t) {
  MS3_FORWARD(setMovingSubjectThresh, VNR_ERROR_UNSUPPORTED, t);
}
ErrorCode MovieStab3_setNoMovementThresh(MovieStab3* ms, double t) {
  MS3_FORWARD(setNoMovementThresh, VNR_ERROR_UNSUPPORTED, t);
}
ErrorCode MovieStab3_setFeaturelessThresh(MovieStab3* ms, double t) {
  MS3_FORWARD(setFeaturelessThresh, VNR_ERROR_UNSUPPORTED, t);
}
ErrorCode MovieStab3_setViewAngle(MovieStab3* ms, double angle, int32_t dimension) {
  MS3_FORWARD(setViewAngle, VNR_ERROR_UNSUPPORTED, angle, dimension);
}
ErrorCode MovieStab3_setImageGyroTimeLag(MovieStab3* ms, int32_t lag) {
  // An empty slot counts as success here, while the other forwarders return VNR_ERROR_UNSUPPORTED.
  // Callers can therefore set the lag without knowing whether the variant uses it.
  MS3_FORWARD(setImageGyroTimeLag, VNR_OK, lag);
}
ErrorCode MovieStab3_setParallelExecutor(MovieStab3* ms, ParallelExecutor* executor) {
  // A null executor is not refused here and reaches the variant.
  MS3_FORWARD(setParallelExecutor, VNR_ERROR_UNSUPPORTED, executor);
}
ErrorCode MovieStab3_init(MovieStab3* ms, int32_t width, int32_t height, int32_t outWidth, int32_t outHeight,
                          int32_t format, int32_t imageCount, int32_t mode) {
  // Sizes, format, count and mode go on as given; only the record and the slot are checked.
  MS3_FORWARD(init, VNR_ERROR_UNSUPPORTED, width, height, outWidth, outHeight, format, imageCount, mode);
}
ErrorCode MovieStab3_addImage(MovieStab3* ms, const Image* image) {
  if (image == nullptr) return VNR_ERROR_PARAM;
  MS3_FORWARD(addImage, VNR_ERROR_UNSUPPORTED, image);
}
ErrorCode MovieStab3_addImageTimestamp(MovieStab3* ms, int32_t timestamp) {
  MS3_FORWARD(addImageTimestamp, VNR_ERROR_UNSUPPORTED, timestamp);
}
ErrorCode MovieStab3_updateGyroData(MovieStab3* ms, const double* x, const double* y, const double* z,
                                    const int32_t* timestamps, int32_t count) {
  // Null arrays are refused even for a count of 0, and the count itself is not checked.
  if (x == nullptr || y == nullptr || z == nullptr || timestamps == nullptr) return VNR_ERROR_PARAM;
  MS3_FORWARD(updateGyroData, VNR_ERROR_UNSUPPORTED, x, y, z, timestamps, count);
}
ErrorCode MovieStab3_setVerticalDirection(MovieStab3* ms, double x, double y) {
  MS3_FORWARD(setVerticalDirection, VNR_ERROR_UNSUPPORTED, x, y);
}
ErrorCode MovieStab3_stabilize(MovieStab3* ms) {
  // With no further arguments, ##__VA_ARGS__ removes the comma before it, so the slot receives the
  // object alone.
  MS3_FORWARD(stabilize, VNR_ERROR_UNSUPPORTED);
}
ErrorCode MovieStab3_outputMvec(MovieStab3* ms, Mvec8Real* m) {
  if (m == nullptr) return VNR_ERROR_PARAM;
  MS3_FORWARD(outputMvec, VNR_ERROR_UNSUPPORTED, m);
}
ErrorCode MovieStab3_outputMvec6F32(MovieStab3* ms, Mvec6F32* m) {
  if (m == nullptr) return VNR_ERROR_PARAM;
  MS3_FORWARD(outputMvec6F32, VNR_ERROR_UNSUPPORTED, m);
}
ErrorCode MovieStab3_outputRawMvec(MovieStab3* ms, void* m, void* spare) {
  if (m == nullptr) return VNR_ERROR_PARAM;
  // Only m is required; spare may be null and is passed on unchanged.
  MS3_FORWARD(outputRawMvec, VNR_ERROR_UNSUPPORTED, m, spare);
}
ErrorCode MovieStab3_render(MovieStab3* ms, Image* output, const Image* input, const Mvec8Real* transform) {
  // Both images are required, but a null transform is let through to the variant.
  if (output == nullptr || input == nullptr) return VNR_ERROR_PARAM;
  MS3_FORWARD(render, VNR_ERROR_UNSUPPORTED, output, input, transform);
}
ErrorCode MovieStab3_getFailureCode(MovieStab3* ms, uint32_t* bits) {
  if (bits == nullptr) return VNR_ERROR_PARAM;
  MS3_FORWARD(getFailureCode, VNR_ERROR_UNSUPPORTED, bits);
}
ErrorCode MovieStab3_getClippingQuadr(MovieStab3* ms, double* quad) {
  if (quad == nullptr) return VNR_ERROR_PARAM;
  MS3_FORWARD(getClippingQuadr, VNR_ERROR_UNSUPPORTED, quad);
}
ErrorCode MovieStab3_setRenderEffect(MovieStab3* ms, int32_t effect) {
  MS3_FORWARD(setRenderEffect, VNR_ERROR_UNSUPPORTED, effect);
}

#undef MS3_FORWARD

}  // namespace vnr::VNR_INSTANCE
