/* The HDR merge engine: one to ten differently exposed frames of one scene, of one size and pixel
 * format, merged into one photo. The frames are aligned to the first, ghosts (things that moved between
 * exposures) are removed, the frames are merged pairwise through luma-driven weight masks and the levels
 * of the result are stretched.
 *
 * A merge runs in step mode (thread count 0 at initialise: merge returns 1 and every process call runs
 * one slice, returning 1 while work remains and 0 at the end) or in run mode (thread count 1 or more:
 * merge runs to the end on the calling thread or on that many threads of its own; another thread may
 * suspend it, merge or resume then return 8 and resume goes on with it).
 *
 * Formats (names and layouts in velnor_image.h): "YUV420_SEMIPLANAR" (NV12), "YVU420_SEMIPLANAR" (NV21),
 * "YUV420_PLANAR" (I420), "YUV422_SEMIPLANAR" (NV16), "YVU422_SEMIPLANAR" (NV61), "YUV422_YUYV",
 * "YUV422_YVYU", "YUV422_UYVY", "YUV422_VYUY", and the four "BAYER8_<cell>" names, which merge only with
 * image alignment, ghost removal and fine merging off and zoom 1.0 (their levels are not stretched). Any
 * other name ("NV21", "YUV422_PLANAR", ...) gives -1 from getBufferSize and VNR_ERROR_UNSUPPORTED from
 * setImageFormat; a merge before a format is set answers VNR_ERROR_STATE. Frames are 100..8192 pixels
 * on each side, odd sides included. For odd sides the planes of a velnor_ImageData are those of the
 * sides rounded up to even: the rows of a luma plane and of a semi-planar chroma plane are the width
 * rounded up to even bytes apart (their last byte of an odd width holds no pixel), a packed row holds
 * whole pixel-pair groups, planar chroma rows hold (width + 1) / 2 samples, a 4:2:0 luma plane has the
 * height rounded up to even rows and its chroma planes (height + 1) / 2. The merged photo's pixels are
 * written; the bytes that hold no pixel are not part of it. Bayer frames need even sides.
 *
 * Settings are accepted in every state after initialize, also while a merge runs; a merge reads them, and
 * the format, when it starts, so a change made during a merge acts from the next merge on. The values
 * after initialize are given with the setters below.
 *
 * The frames given to a merge of two or more frames are work space: they do not survive it. Everything the
 * engine owns lives in the caller's work buffer. The buffer needs no particular alignment: the size
 * getBufferSize reports serves at any address. Statuses are those of vnr_error.h; the merge calls also return
 * 1 (steps remain) and 8 (suspended). */
#ifndef VELNOR_LUMIVEX_H
#define VELNOR_LUMIVEX_H

#include <stdint.h>

#include "velnor_image.h"
#include "vnr_error.h"

#ifdef __cplusplus
extern "C" {
#endif

#define VNR_LUMIVEX_API __attribute__((visibility("default")))

/* The caller's handle word: initialise stores the context's address in it, finalise clears it. Every
 * call takes the address of this very word (a copy of it is refused). */
typedef struct velnor_LumivexContext* velnor_Lumivex;

/* Optional host callback: pins the calling thread to the processors of mask, non-zero on failure. */
typedef struct velnor_SyscallCallback {
  void* context;
  int (*setThreadAffinityMask)(void* context, uint32_t mask);
} velnor_SyscallCallback;

/* Bits of the merge status. */
#define VELNOR_LUMIVEX_STATUS_ALIGNMENT 1u  /* alignment failed or was judged unreliable */
#define VELNOR_LUMIVEX_STATUS_EXPOSURE 2u   /* exposure relation of two neighbours not usable */
#define VELNOR_LUMIVEX_STATUS_GHOST_AREA 4u /* ghost area too large */
#define VELNOR_LUMIVEX_STATUS_OTHER 0x80000000u

VNR_LUMIVEX_API const char* velnor_Lumivex_getVersion(void);
/* Work-buffer bytes, -1 for a width or height outside 100..8192 or a name not accepted. */
VNR_LUMIVEX_API int32_t velnor_Lumivex_getBufferSize(int32_t width, int32_t height, const char* formatName);
VNR_LUMIVEX_API ErrorCode velnor_Lumivex_initialize(velnor_Lumivex* handle, void* buffer, int32_t size,
                                                    int32_t threads, const velnor_SyscallCallback* callback);
VNR_LUMIVEX_API ErrorCode velnor_Lumivex_finalize(velnor_Lumivex* handle);
VNR_LUMIVEX_API ErrorCode velnor_Lumivex_setImageFormat(velnor_Lumivex* handle, const char* formatName);
VNR_LUMIVEX_API ErrorCode velnor_Lumivex_getImageFormat(velnor_Lumivex* handle, char* buffer, int32_t length);
VNR_LUMIVEX_API ErrorCode velnor_Lumivex_merge(velnor_Lumivex* handle, const velnor_ImageData* output,
                                               velnor_ImageData* const* frames, uint32_t count);
VNR_LUMIVEX_API ErrorCode velnor_Lumivex_mergeEx(velnor_Lumivex* handle, const velnor_ImageDataEx* output,
                                                 velnor_ImageDataEx* const* frames, uint32_t count);
VNR_LUMIVEX_API ErrorCode velnor_Lumivex_process(velnor_Lumivex* handle);
VNR_LUMIVEX_API ErrorCode velnor_Lumivex_suspend(velnor_Lumivex* handle);
VNR_LUMIVEX_API ErrorCode velnor_Lumivex_resume(velnor_Lumivex* handle);
/* The merge status word itself, or 0x80000001 / 0x80000002 for a bad handle. */
VNR_LUMIVEX_API uint32_t velnor_Lumivex_getMergeStatus(velnor_Lumivex* handle);
VNR_LUMIVEX_API ErrorCode velnor_Lumivex_getReliableRect(velnor_Lumivex* handle, velnor_Rect* rect);
/* Enlarges the source, centred and whole, into a destination at least as large. */
VNR_LUMIVEX_API ErrorCode velnor_Lumivex_makeThumbnail(velnor_Lumivex* handle, const velnor_ImageData* source,
                                                       const velnor_ImageData* destination);

/* Settings, with their ranges and the values after initialize; a value out of range answers
 * VNR_ERROR_PARAM and changes nothing. The four statuses (image alignment, ghost removal, auto scaling,
 * fail-soft merging) and fine merging take any value, non-zero meaning on; all five are on. Ghost
 * detection sensitivity 0..10 (4), ghost removal strength 0..10 (6; 5 is the gain 1.0, each step a
 * factor of 2^(1/5)), merge smoothness 0..10 (6), merge parameters 0..255 each (0, 128, 0, 255: the ramp
 * levels of the weight mask), reliable-rectangle rate threshold and ghost rate threshold in percent
 * 0..100 (85 and 50), FM parameters -255..511 each (144, 224, 32, 112: the ramp levels of the fine weight
 * mask), FM sigma 1..300 (100), FM x-size 0..1000 per mille of the short side (0), FM and single colour
 * correction levels 0..500 each (8 and 2 for luma and chroma). */
VNR_LUMIVEX_API ErrorCode velnor_Lumivex_setImageAlignmentStatus(velnor_Lumivex* handle, uint32_t value);
VNR_LUMIVEX_API ErrorCode velnor_Lumivex_getImageAlignmentStatus(velnor_Lumivex* handle, uint32_t* value);
VNR_LUMIVEX_API ErrorCode velnor_Lumivex_setGhostRemovalStatus(velnor_Lumivex* handle, uint32_t value);
VNR_LUMIVEX_API ErrorCode velnor_Lumivex_getGhostRemovalStatus(velnor_Lumivex* handle, uint32_t* value);
VNR_LUMIVEX_API ErrorCode velnor_Lumivex_setAutoScalingStatus(velnor_Lumivex* handle, uint32_t value);
VNR_LUMIVEX_API ErrorCode velnor_Lumivex_getAutoScalingStatus(velnor_Lumivex* handle, uint32_t* value);
VNR_LUMIVEX_API ErrorCode velnor_Lumivex_setGhostDetectionSensitivityLevel(velnor_Lumivex* handle,
                                                                           uint32_t value);
VNR_LUMIVEX_API ErrorCode velnor_Lumivex_getGhostDetectionSensitivityLevel(velnor_Lumivex* handle,
                                                                           uint32_t* value);
VNR_LUMIVEX_API ErrorCode velnor_Lumivex_setGhostRemovalStrengthLevel(velnor_Lumivex* handle, uint32_t value);
VNR_LUMIVEX_API ErrorCode velnor_Lumivex_getGhostRemovalStrengthLevel(velnor_Lumivex* handle,
                                                                      uint32_t* value);
VNR_LUMIVEX_API ErrorCode velnor_Lumivex_setFailSoftMergingStatus(velnor_Lumivex* handle, uint32_t value);
VNR_LUMIVEX_API ErrorCode velnor_Lumivex_getFailSoftMergingStatus(velnor_Lumivex* handle, uint32_t* value);
VNR_LUMIVEX_API ErrorCode velnor_Lumivex_setMergeSmoothnessLevel(velnor_Lumivex* handle, uint32_t value);
VNR_LUMIVEX_API ErrorCode velnor_Lumivex_getMergeSmoothnessLevel(velnor_Lumivex* handle, uint32_t* value);
VNR_LUMIVEX_API ErrorCode velnor_Lumivex_setMergeParameters(velnor_Lumivex* handle, uint32_t p0, uint32_t p1,
                                                            uint32_t p2, uint32_t p3);
VNR_LUMIVEX_API ErrorCode velnor_Lumivex_getMergeParameters(velnor_Lumivex* handle, uint32_t* p0,
                                                            uint32_t* p1, uint32_t* p2, uint32_t* p3);
VNR_LUMIVEX_API ErrorCode velnor_Lumivex_setReliableRectRateThreshold(velnor_Lumivex* handle, uint32_t value);
VNR_LUMIVEX_API ErrorCode velnor_Lumivex_getReliableRectRateThreshold(velnor_Lumivex* handle,
                                                                      uint32_t* value);
VNR_LUMIVEX_API ErrorCode velnor_Lumivex_setGhostRateThreshold(velnor_Lumivex* handle, uint32_t value);
VNR_LUMIVEX_API ErrorCode velnor_Lumivex_getGhostRateThreshold(velnor_Lumivex* handle, uint32_t* value);
VNR_LUMIVEX_API ErrorCode velnor_Lumivex_setFineMergingStatus(velnor_Lumivex* handle, uint32_t value);
VNR_LUMIVEX_API ErrorCode velnor_Lumivex_getFineMergingStatus(velnor_Lumivex* handle, uint32_t* value);
VNR_LUMIVEX_API ErrorCode velnor_Lumivex_setFMParameters(velnor_Lumivex* handle, int32_t p0, int32_t p1,
                                                         int32_t p2, int32_t p3);
VNR_LUMIVEX_API ErrorCode velnor_Lumivex_getFMParameters(velnor_Lumivex* handle, int32_t* p0, int32_t* p1,
                                                         int32_t* p2, int32_t* p3);
VNR_LUMIVEX_API ErrorCode velnor_Lumivex_setFMSigma(velnor_Lumivex* handle, uint32_t value);
VNR_LUMIVEX_API ErrorCode velnor_Lumivex_getFMSigma(velnor_Lumivex* handle, uint32_t* value);
VNR_LUMIVEX_API ErrorCode velnor_Lumivex_setFMXSizePermil(velnor_Lumivex* handle, uint32_t value);
VNR_LUMIVEX_API ErrorCode velnor_Lumivex_getFMXSizePermil(velnor_Lumivex* handle, uint32_t* value);
VNR_LUMIVEX_API ErrorCode velnor_Lumivex_setFMColorCorrectionLevels(velnor_Lumivex* handle, uint32_t luma,
                                                                    uint32_t chroma);
VNR_LUMIVEX_API ErrorCode velnor_Lumivex_getFMColorCorrectionLevels(velnor_Lumivex* handle, uint32_t* luma,
                                                                    uint32_t* chroma);
VNR_LUMIVEX_API ErrorCode velnor_Lumivex_setSingleColorCorrectionLevels(velnor_Lumivex* handle, uint32_t luma,
                                                                        uint32_t chroma);
VNR_LUMIVEX_API ErrorCode velnor_Lumivex_getSingleColorCorrectionLevels(velnor_Lumivex* handle,
                                                                        uint32_t* luma, uint32_t* chroma);
/* The zoom must be positive and finite with a usable step 32768 / zoom (at least 1, at most 2^31 - 1);
 * 1.0 after initialize. */
VNR_LUMIVEX_API ErrorCode velnor_Lumivex_setZoom(velnor_Lumivex* handle, double zoom);
VNR_LUMIVEX_API ErrorCode velnor_Lumivex_getZoom(velnor_Lumivex* handle, double* zoom);
/* Not offered by this engine: always 0x80000010. */
VNR_LUMIVEX_API ErrorCode velnor_Lumivex_setColorCorrectionParameters(velnor_Lumivex* handle,
                                                                      const void* parameters);
VNR_LUMIVEX_API ErrorCode velnor_Lumivex_getColorCorrectionParameters(velnor_Lumivex* handle,
                                                                      void* parameters);

#ifdef __cplusplus
}
#endif

#endif
