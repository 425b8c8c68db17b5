// The engine instance that this translation unit is built for.
//
// The common library is one design built once per engine instance. The build passes
// VNR_INSTANCE=<prefix> (and VNR_INSTANCE_<prefix>=1); this header opens the instance's namespace
// vnr::<prefix>, gives the exported C names vnr_<prefix>_<Operation>, and holds the profile of
// named properties in which the instances differ. Code tests a property, never an instance name.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vnr_error.h"

#ifndef VNR_INSTANCE
#error "VNR_INSTANCE must name the engine instance being built"
#endif

#define VNR_CAT_(a, b, c) a##b##c
#define VNR_CAT(a, b, c) VNR_CAT_(a, b, c)
#define VNR_RENAME(name) VNR_CAT(vnr_, VNR_INSTANCE, VNR_CAT(_, name, ))
#define VNR_STR_(x) #x
#define VNR_STR(x) VNR_STR_(x)
#define VNR_API extern "C" __attribute__((visibility("default")))
// The exported symbol for an operation whose name is no C++ identifier (for example "8bit_memcpy").
#define VNR_ASM_NAME(name) __asm__("vnr_" VNR_STR(VNR_INSTANCE) "_" name)

// Properties that decide whether a function or a record field exists at all are preprocessor flags,
// so that an instance without the operation exports nothing for it.
#if defined(VNR_INSTANCE_nr) || defined(VNR_INSTANCE_lumvx)
#define VNR_HAS_MEMORY_ROUTINES 0  // these builds call the platform's memcpy / memset directly
#else
#define VNR_HAS_MEMORY_ROUTINES 1
#endif

#if defined(VNR_INSTANCE_nr) || defined(VNR_INSTANCE_lumvx)
#define VNR_HAS_SYSCALL_CALLBACKS 1  // four callback words in the Environment
#else
#define VNR_HAS_SYSCALL_CALLBACKS 0
#endif

#if defined(VNR_INSTANCE_nr) || defined(VNR_INSTANCE_wdr)
#define VNR_HEAP_OLDER 1  // the older Heap record
#else
#define VNR_HEAP_OLDER 0
#endif

#if defined(VNR_INSTANCE_sr)
#define VNR_HEAP_SYSTEM 1  // no work-buffer heap: the system allocator serves
#else
#define VNR_HEAP_SYSTEM 0
#endif

#define VNR_HEAP_HEAP2 (!VNR_HEAP_OLDER && !VNR_HEAP_SYSTEM)

#if defined(VNR_INSTANCE_lumvx)
#define VNR_HAS_ENV_ALIGNMENT 0  // no Env_mallocAlignment / Env_freeAlignment
#else
#define VNR_HAS_ENV_ALIGNMENT 1
#endif

// Integer-only double arithmetic (Double_*) and the conversions around it.
#if defined(VNR_INSTANCE_mstab3) || defined(VNR_INSTANCE_nr) || defined(VNR_INSTANCE_nightportrait) || \
    defined(VNR_INSTANCE_istab3) || defined(VNR_INSTANCE_lumvx) || defined(VNR_INSTANCE_hsw)
#define VNR_HAS_INTEGER_DOUBLE 1
#else
#define VNR_HAS_INTEGER_DOUBLE 0
#endif

// Concurrency runtime: which operations and record layouts exist.
#if defined(VNR_INSTANCE_nightportrait)
#define VNR_HAS_SYSCALL_MODULE 0  // no Syscall_* operations: its Thread counts processors and pins
#define VNR_ATOMIC_OLDER_FORM 1   // AtomicInt32 with life cycle, get / set / compareAndSet, no getAndSet
#define VNR_THREAD_OLDER_FORM 1   // Thread keeps only a heap block with the handle; no Thread_join2
#define VNR_EXECUTOR_OLDER 1      // older executor: no execute, join2, actual-workers count or hooks
#else
#define VNR_HAS_SYSCALL_MODULE 1
#define VNR_ATOMIC_OLDER_FORM 0
#define VNR_THREAD_OLDER_FORM 0
#define VNR_EXECUTOR_OLDER 0
#endif
#if defined(VNR_INSTANCE_mstab3)
#define VNR_THREAD_CONTROL_BLOCK 1  // per-run thread state lives in a heap block taken at start
#else
#define VNR_THREAD_CONTROL_BLOCK 0
#endif
#if defined(VNR_INSTANCE_mstab3) || defined(VNR_INSTANCE_nightportrait)
#define VNR_SYNC_HAS_RECYCLE 0  // Lock and Condition have no recycle operation
#else
#define VNR_SYNC_HAS_RECYCLE 1
#endif
#if defined(VNR_INSTANCE_lumvx)
#define VNR_HAS_SYSCALL_REGISTRATION 1  // hosts register the processor callbacks
#define VNR_HAS_PRIORITY_QUEUE 1
#else
#define VNR_HAS_SYSCALL_REGISTRATION 0
#define VNR_HAS_PRIORITY_QUEUE 0
#endif

#if defined(VNR_INSTANCE_istab3)
#define VNR_IMAGE_HAS_PITCHES 0  // reduced Image record: rows follow one another without gaps
#else
#define VNR_IMAGE_HAS_PITCHES 1
#endif

// Image model operations that only some instances carry.
#if defined(VNR_INSTANCE_istab3)
#define VNR_IMAGE_HAS_444_BAYER_PREDICATES 0  // reduced format set: no 4:4:4 or Bayer predicates
#else
#define VNR_IMAGE_HAS_444_BAYER_PREDICATES 1
#endif
#if defined(VNR_INSTANCE_istab3) || defined(VNR_INSTANCE_nightportrait)
#define VNR_IMAGE_HAS_SUBIMAGE 0
#else
#define VNR_IMAGE_HAS_SUBIMAGE 1
#endif
#if defined(VNR_INSTANCE_nr) || defined(VNR_INSTANCE_lumvx) || defined(VNR_INSTANCE_sr) || \
    defined(VNR_INSTANCE_hsw)
#define VNR_IMAGE_HAS_PLANE_VIEWS 1  // Image_initSubImageY / U / V / UV
#else
#define VNR_IMAGE_HAS_PLANE_VIEWS 0
#endif
#if defined(VNR_INSTANCE_mstab3)
#define VNR_IF_HAS_AVAILABLE_IMAGE 0
#else
#define VNR_IF_HAS_AVAILABLE_IMAGE 1
#endif
#if defined(VNR_INSTANCE_lumvx) || defined(VNR_INSTANCE_sr) || defined(VNR_INSTANCE_wdr) || \
    defined(VNR_INSTANCE_hsw)
#define VNR_IF_HAS_IMAGE_EX 1  // IF_initImageEx and IF_isAvailableImageEx
#else
#define VNR_IF_HAS_IMAGE_EX 0
#endif

// Motion models and fitters carried per instance. The affine model (Mvec6F32) and the fitters Lsm0, Lsm2,
// Lsm4 and Lsm6 compute in the integer double arithmetic and exist exactly where it does.
#define VNR_HAS_AFFINE_MODEL VNR_HAS_INTEGER_DOUBLE
#if VNR_HAS_AFFINE_MODEL && !defined(VNR_INSTANCE_lumvx)
#define VNR_HAS_ROLLING_MODEL 1          // MvecRolling and LsmRolling
#define VNR_HAS_ROTATION_SCALE_FITTERS 1  // Lsm3R and Lsm3S
#else
#define VNR_HAS_ROLLING_MODEL 0
#define VNR_HAS_ROTATION_SCALE_FITTERS 0
#endif
#if defined(VNR_INSTANCE_mstab3) || defined(VNR_INSTANCE_nr) || defined(VNR_INSTANCE_istab3) || \
    defined(VNR_INSTANCE_lumvx) || defined(VNR_INSTANCE_sr) || defined(VNR_INSTANCE_hsw)
#define VNR_HAS_PROJECTIVE_MODEL 1  // Mvec8Real
#else
#define VNR_HAS_PROJECTIVE_MODEL 0
#endif
#if defined(VNR_INSTANCE_mstab3) || defined(VNR_INSTANCE_lumvx) || defined(VNR_INSTANCE_sr)
#define VNR_HAS_FIXED_PROJECTIVE_MODEL 1  // Mvec8F32
#else
#define VNR_HAS_FIXED_PROJECTIVE_MODEL 0
#endif

// Multi-image least squares (the MILsm facade, its solvers and the fixed-point functions): the builds
// that carry the software gyro.
#if defined(VNR_INSTANCE_mstab3) || defined(VNR_INSTANCE_lumvx) || defined(VNR_INSTANCE_sr)
#define VNR_HAS_MILSM 1
#else
#define VNR_HAS_MILSM 0
#endif

// Luma preparation for motion detection (normForMvecDetect, shrink2ForMvecDetect, calcLocalY): absent
// from the zoom and WDR builds.
#if defined(VNR_INSTANCE_szo) || defined(VNR_INSTANCE_wdr) || defined(VNR_INSTANCE_sz2)
#define VNR_HAS_MVEC_LUMA 0
#else
#define VNR_HAS_MVEC_LUMA 1
#endif
// Fills and bit-depth conversions of the single-channel images: which builds carry which.
#if defined(VNR_INSTANCE_mstab3) || defined(VNR_INSTANCE_nr) || defined(VNR_INSTANCE_nightportrait) || \
    defined(VNR_INSTANCE_lumvx)
#define VNR_HAS_IMAGE_WIDE_CLEARS 0  // ImageUint16_clear and ImageFloat_clear
#else
#define VNR_HAS_IMAGE_WIDE_CLEARS 1
#endif
#if defined(VNR_INSTANCE_nr) || defined(VNR_INSTANCE_nightportrait) || defined(VNR_INSTANCE_lumvx) || \
    defined(VNR_INSTANCE_istab3)
#define VNR_HAS_IMAGE_UINT8_TO_UINT16 0
#else
#define VNR_HAS_IMAGE_UINT8_TO_UINT16 1
#endif
#if defined(VNR_INSTANCE_sr) || defined(VNR_INSTANCE_szo) || defined(VNR_INSTANCE_wdr) || \
    defined(VNR_INSTANCE_sz2) || defined(VNR_INSTANCE_hsw)
#define VNR_HAS_IMAGE_UINT16_TO_UINT8 1
#else
#define VNR_HAS_IMAGE_UINT16_TO_UINT8 0
#endif

// Feature points, the motion detector and its ghost and texture measures. The detector exists where the
// affine model does; the sr build carries the feature points alone, for its software gyro.
#if VNR_HAS_AFFINE_MODEL || defined(VNR_INSTANCE_sr)
#define VNR_HAS_FEATURE_POINTS 1
#else
#define VNR_HAS_FEATURE_POINTS 0
#endif
#define VNR_HAS_MVEC_DETECT VNR_HAS_AFFINE_MODEL
#if defined(VNR_INSTANCE_nightportrait) || defined(VNR_INSTANCE_istab3) || defined(VNR_INSTANCE_hsw)
#define VNR_HAS_MVEC_MEASURES 1
#else
#define VNR_HAS_MVEC_MEASURES 0
#endif

// Image classes of the RGB, four-channel and Bayer layouts and the weighted averaging: which instances
// carry which operations.
#if defined(VNR_INSTANCE_nr) || defined(VNR_INSTANCE_lumvx)
#define VNR_HAS_IMAGE_UINT8888 0
#else
#define VNR_HAS_IMAGE_UINT8888 1
#endif
#if defined(VNR_INSTANCE_mstab3) || defined(VNR_INSTANCE_nightportrait) || defined(VNR_INSTANCE_sr) || \
    defined(VNR_INSTANCE_wdr) || defined(VNR_INSTANCE_hsw)
#define VNR_HAS_IMAGE_RGB565 1
#define VNR_HAS_IMAGE_BAYER 1  // every Bayer class, the demosaics and the mosaics
#else
#define VNR_HAS_IMAGE_RGB565 0
#define VNR_HAS_IMAGE_BAYER 0
#endif
#if VNR_HAS_IMAGE_BAYER || defined(VNR_INSTANCE_lumvx)
#define VNR_HAS_IMAGE_BAYER8_SHRINK 1
#else
#define VNR_HAS_IMAGE_BAYER8_SHRINK 0
#endif
#if VNR_HAS_IMAGE_RGB565 || defined(VNR_INSTANCE_istab3)
#define VNR_HAS_IMAGE_RGB888 1
#else
#define VNR_HAS_IMAGE_RGB888 0
#endif
#if defined(VNR_INSTANCE_istab3)
#define VNR_RGB_HAS_FULL_CLASSES 0  // no 4:4:4 outputs, no RGB565 output, RGB888 without Bayer and RGB outputs
#else
#define VNR_RGB_HAS_FULL_CLASSES 1
#endif
#if defined(VNR_INSTANCE_nightportrait)
#define VNR_RGB888_HAS_RECT_FORMS 0  // whole-image conversions only, and no RGB161616 output
#else
#define VNR_RGB888_HAS_RECT_FORMS 1
#endif
#if defined(VNR_INSTANCE_sr) || defined(VNR_INSTANCE_szo) || defined(VNR_INSTANCE_wdr) || \
    defined(VNR_INSTANCE_sz2) || defined(VNR_INSTANCE_hsw)
#define VNR_HAS_WEIGHTED_AVERAGE 1
#else
#define VNR_HAS_WEIGHTED_AVERAGE 0
#endif
#if defined(VNR_INSTANCE_sr)
#define VNR_WEIGHTED_AVERAGE_REPORTS_STATUS 0  // returns nothing; an unused word in place of the Environment
#else
#define VNR_WEIGHTED_AVERAGE_REPORTS_STATUS 1
#endif

namespace vnr {

enum class Instance { mstab3, nr, nightportrait, istab3, lumvx, sr, szo, wdr, sz2, hsw };

enum class HeapKind { heap2, older, system };

// The named properties in which the instances differ. Add a property where a behaviour differs and
// name it after what differs.
struct Profile {
  HeapKind heap;
  bool heap_rejects_empty_buffer;  // construct_Heap2 refuses a NULL buffer or a size below 1
  bool has_memory_routines;
  bool has_syscall_callbacks;
  bool image_has_pitches;
  int32_t image_format_count;   // entries of ImageFormatStrings
  ErrorCode empty_slot_status;  // Lock / Condition records whose operation slot is empty
  // Memory routines: bytes per vector block in the middle of a copy or fill (4: plain 32-bit words).
  int32_t memory_block_bytes;
  bool condition_clock_is_timeofday;    // timed waits read the time with gettimeofday, not clock_gettime
  int32_t executor_fixed_auto_workers;  // automatic worker count without the processor count (0: ask it)
  bool executor_calls_hooks;            // the executor calls the hooks of its settings block
  // Luma kernels written with vector loads and stores (the results equal the scalar forms'):
  bool uint8_shrink_neon = false;  // ImageUint8_toYUint8Shrink, 16 outputs per step
  bool mvec_sums_neon = false;     // row and window sums of normForMvecDetect and calcLocalY
  bool mvec_shrink2_neon = false;  // shrink2ForMvecDetect
  // RGB888 / BGR888 byte order known by id (istab3: bytes R, G, B whatever the id).
  bool rgb_order_from_id = true;
  // RGB565 / RGB888 conversions, 16-bit channel outputs and 16-bit fills in their SIMD row forms
  // (nightportrait, wdr); the results are those of the scalar forms.
  bool pixel_simd_kernels = false;
  // Green-sample luma shrinks of the RGB565, 3-byte and 4-byte layouts, 16 outputs a step for the factors
  // 1 to 4 (the results equal the scalar forms').
  bool rgb_shrink_neon = false;
  bool bayer_shrink_neon = false;  // 8-bit (k 1-4) and unpacked (k 1, 2, 4) Bayer luma shrinks, row forms
};

constexpr Profile profile_of(Instance i) {
  Profile p{HeapKind::heap2, false, true, false, true, 63, VNR_ERROR_STATE, 4, false, 0, false};
  switch (i) {
    case Instance::mstab3:
      p.heap_rejects_empty_buffer = true;
      p.empty_slot_status = VNR_OK;
      p.executor_fixed_auto_workers = 2;
      p.memory_block_bytes = 8;
      break;
    case Instance::nr:
      p.heap = HeapKind::older;
      p.has_memory_routines = false;
      p.has_syscall_callbacks = true;
      p.image_format_count = 65;
      p.executor_calls_hooks = true;
      break;
    case Instance::nightportrait:
      p.pixel_simd_kernels = true;
      p.image_format_count = 62;
      p.empty_slot_status = VNR_OK;
      p.condition_clock_is_timeofday = true;
      p.memory_block_bytes = 16;
      break;
    case Instance::istab3:
      p.image_has_pitches = false;
      p.rgb_order_from_id = false;
      break;
    case Instance::lumvx:
      p.has_memory_routines = false;
      p.has_syscall_callbacks = true;
      p.image_format_count = 65;
      break;
    case Instance::sr:
      p.heap = HeapKind::system;
      p.image_format_count = 65;
      break;
    case Instance::szo:
    case Instance::sz2:
      break;
    case Instance::wdr:
      p.pixel_simd_kernels = true;
      p.heap = HeapKind::older;
      p.memory_block_bytes = 8;
      break;
    case Instance::hsw:
      p.image_format_count = 65;
      break;
  }
  p.uint8_shrink_neon = i == Instance::nightportrait;
  p.mvec_sums_neon = i == Instance::mstab3 || i == Instance::nightportrait;
  p.mvec_shrink2_neon = i == Instance::nightportrait;
  p.rgb_shrink_neon = i == Instance::nightportrait;
  p.bayer_shrink_neon = i == Instance::nightportrait;
  return p;
}

// How the image model differs between instances: the size-query numbering and arithmetic, which formats
// have a size, and which formats each view and copy operation accepts (bit i of a mask = format id i).
enum class ImageSizeNumbering { older, newer };  // kinds 0..9 or 0..13
enum class Planar444Geometry {
  exact,        // YUV444_PLANAR: three w x h planes with rows of w bytes
  padded_rows,  // as exact, but rows of w rounded up to even bytes
  luma_only,    // only the luma plane has sizes (w rounded up to even), the chroma planes none
  absent,       // not a planar format of the instance
};

constexpr uint64_t format_ids(int lo, int hi) {
  uint64_t m = 0;
  for (int i = lo; i <= hi; ++i) m |= uint64_t(1) << i;
  return m;
}

struct ImageProfile {
  ImageSizeNumbering size_numbering;
  bool planes_padded;      // luma rounded up to even width (and height for 4:2:0)
  uint64_t sized_formats;  // formats whose total size (kind 0) is not 0
  Planar444Geometry planar444;
  bool yvu422_chroma_sized;         // YVU422_SEMIPLANAR answers the chroma-plane queries
  bool reduced_formats;             // predicates know only ids 1 and 15..28
  uint64_t subimage_formats;        // Image_initSubImage
  uint64_t copy_formats;            // Image_partialCopy
  uint64_t view_y_formats;          // Image_initSubImageY
  uint64_t view_uv_planar_formats;  // Image_initSubImageU / V
  uint64_t view_chroma_formats;     // Image_initSubImageUV
};

constexpr ImageProfile image_profile_of(Instance i) {
  const uint64_t yuv422_family = format_ids(15, 24) | format_ids(27, 27);
  const uint64_t yuv420_family = format_ids(25, 26) | format_ids(28, 28);
  const uint64_t all_copyable = format_ids(0, 57);
  const uint64_t subimage_common = format_ids(0, 35) | format_ids(56, 57) | format_ids(60, 61);
  const uint64_t bayer_views = format_ids(36, 43) | format_ids(48, 55);
  ImageProfile p{ImageSizeNumbering::newer,
                 true,
                 format_ids(0, 62),
                 Planar444Geometry::exact,
                 true,
                 false,
                 subimage_common | format_ids(62, 62),
                 all_copyable,
                 format_ids(23, 28) | format_ids(35, 35),
                 format_ids(23, 23) | format_ids(25, 25) | format_ids(35, 35),
                 format_ids(24, 24) | format_ids(26, 28)};
  const uint64_t nr_lumvx_views = format_ids(15, 22) | format_ids(56, 57);
  switch (i) {
    case Instance::mstab3:
    case Instance::nightportrait:
      p.size_numbering = ImageSizeNumbering::older;
      p.planes_padded = false;
      p.sized_formats = i == Instance::mstab3 ? format_ids(0, 61) : format_ids(0, 57);
      p.subimage_formats = i == Instance::mstab3 ? subimage_common : 0;
      p.view_y_formats = p.view_uv_planar_formats = p.view_chroma_formats = 0;
      break;
    case Instance::istab3:
      p.planes_padded = false;
      p.sized_formats =
          yuv422_family | yuv420_family | format_ids(1, 1) | format_ids(56, 57) | format_ids(60, 62);
      p.planar444 = Planar444Geometry::absent;
      p.reduced_formats = true;
      p.subimage_formats = p.copy_formats = 0;
      p.view_y_formats = p.view_uv_planar_formats = p.view_chroma_formats = 0;
      break;
    case Instance::nr:
      p.sized_formats = format_ids(15, 24) | yuv420_family | format_ids(56, 57);
      p.planar444 = Planar444Geometry::luma_only;
      p.yvu422_chroma_sized = false;
      p.subimage_formats = p.copy_formats = nr_lumvx_views | yuv420_family;
      p.view_y_formats = yuv420_family;
      p.view_uv_planar_formats = format_ids(25, 25);
      p.view_chroma_formats = format_ids(26, 26) | format_ids(28, 28);
      break;
    case Instance::lumvx:
      p.sized_formats = yuv422_family | yuv420_family | format_ids(36, 39) | format_ids(56, 57);
      p.planar444 = Planar444Geometry::luma_only;
      p.subimage_formats = p.copy_formats = nr_lumvx_views | format_ids(24, 28) | format_ids(36, 39);
      p.view_y_formats = format_ids(24, 28);
      p.view_uv_planar_formats = format_ids(25, 25);
      break;
    case Instance::sr:
      p.planar444 = Planar444Geometry::padded_rows;
      p.subimage_formats |= bayer_views;
      break;
    case Instance::hsw:
      p.sized_formats &= ~format_ids(58, 59);
      p.subimage_formats |= bayer_views;
      break;
    case Instance::wdr:
      p.sized_formats &= ~format_ids(58, 59);
      p.view_y_formats = p.view_uv_planar_formats = p.view_chroma_formats = 0;
      break;
    case Instance::szo:
    case Instance::sz2:
      p.view_y_formats = p.view_uv_planar_formats = p.view_chroma_formats = 0;
      break;
  }
  return p;
}

}  // namespace vnr

namespace vnr::VNR_INSTANCE {

inline constexpr Instance kInstance = Instance::VNR_INSTANCE;
inline constexpr Profile kProfile = profile_of(kInstance);
inline constexpr ImageProfile kImageProfile = image_profile_of(kInstance);

static_assert(kProfile.has_memory_routines == bool(VNR_HAS_MEMORY_ROUTINES));
static_assert(kProfile.has_syscall_callbacks == bool(VNR_HAS_SYSCALL_CALLBACKS));
static_assert((kProfile.heap == HeapKind::older) == bool(VNR_HEAP_OLDER));
static_assert((kProfile.heap == HeapKind::system) == bool(VNR_HEAP_SYSTEM));
static_assert(kProfile.image_has_pitches == bool(VNR_IMAGE_HAS_PITCHES));
static_assert((kInstance == Instance::mstab3 || kInstance == Instance::nr ||
               kInstance == Instance::nightportrait || kInstance == Instance::istab3 ||
               kInstance == Instance::lumvx || kInstance == Instance::hsw) == bool(VNR_HAS_INTEGER_DOUBLE));
static_assert(kImageProfile.reduced_formats == !VNR_IMAGE_HAS_444_BAYER_PREDICATES);
static_assert((kImageProfile.subimage_formats != 0) == bool(VNR_IMAGE_HAS_SUBIMAGE));
static_assert((kImageProfile.view_y_formats != 0) == bool(VNR_IMAGE_HAS_PLANE_VIEWS));
static_assert((kImageProfile.copy_formats != 0) == bool(VNR_IMAGE_HAS_PITCHES));

}  // namespace vnr::VNR_INSTANCE

// True on the 32-bit target, where record sizes given in bytes are exact.
#define VNR_POINTER_IS_32BIT (UINTPTR_MAX == 0xFFFFFFFFu)

// ---- Per-format image classes: which operations exist and how the instances' classes differ.
#if defined(VNR_INSTANCE_nr) || defined(VNR_INSTANCE_lumvx)
#define VNR_HAS_YUV422_TO_RGB 0  // the packed 4:2:2 class has no conversions to RGB
#else
#define VNR_HAS_YUV422_TO_RGB 1
#endif
#if VNR_HAS_YUV422_TO_RGB && !defined(VNR_INSTANCE_istab3)
#define VNR_HAS_YUV422_TO_UINT8888 1
#else
#define VNR_HAS_YUV422_TO_UINT8888 0
#endif
#if defined(VNR_INSTANCE_nr) || defined(VNR_INSTANCE_istab3) || defined(VNR_INSTANCE_lumvx)
#define VNR_HAS_YUV444_INTERLEAVED 0  // no packed 4:4:4 class
#else
#define VNR_HAS_YUV444_INTERLEAVED 1
#endif
#if defined(VNR_INSTANCE_nightportrait)
#define VNR_YUV444_RGB888_TAKES_RECT 1  // one toRgb888 with an optional rectangle, no _withRect
#else
#define VNR_YUV444_RGB888_TAKES_RECT 0
#endif
#if defined(VNR_INSTANCE_istab3) || defined(VNR_INSTANCE_hsw) || defined(VNR_INSTANCE_sr) || \
    defined(VNR_INSTANCE_szo) || defined(VNR_INSTANCE_wdr) || defined(VNR_INSTANCE_sz2)
#define VNR_HAS_YUV420_CLASSES 1  // ImageYuv420Planar and ImageYuv420Semiplanar
#else
#define VNR_HAS_YUV420_CLASSES 0
#endif
#if VNR_HAS_YUV420_CLASSES && !defined(VNR_INSTANCE_istab3)
#define VNR_HAS_YUV420_TO_UINT8888 1
#else
#define VNR_HAS_YUV420_TO_UINT8888 0
#endif
#if defined(VNR_INSTANCE_szo) || defined(VNR_INSTANCE_sz2)
#define VNR_HAS_LUMA_SHRINK_DISPATCHER 0  // no Image_toYUint8Shrink
#define VNR_HAS_YUV_PLANAR_SHRINK 0       // no ImageYuvPlanarSemiplanar_toYUint8Shrink
#else
#define VNR_HAS_LUMA_SHRINK_DISPATCHER 1
#define VNR_HAS_YUV_PLANAR_SHRINK 1
#endif

namespace vnr {

struct ClassProfile {
  uint64_t luma_shrink_formats;  // source ids that Image_toYUint8Shrink serves (bit i = id i)
  uint64_t yuv422_orders;        // packed 4:2:2 ids whose byte order ImageYuv422Interleaved knows
  bool rgb32_order_table;        // ImageUint8888_getUint8888Index knows the twelve orders
  bool yuv_loops_vectorised;     // the YUV fills and luma shrinks run NEON row loops
};

constexpr ClassProfile class_profile_of(Instance i) {
  const uint64_t whole_table = format_ids(0, 1) | format_ids(3, 56);
  ClassProfile p{whole_table, format_ids(15, 22), true, false};
  switch (i) {
    case Instance::nr:
      p.luma_shrink_formats = format_ids(15, 22) | format_ids(25, 26) | format_ids(28, 28) | format_ids(56, 56);
      break;
    case Instance::istab3:
      p.luma_shrink_formats = format_ids(1, 1) | format_ids(3, 28) | format_ids(56, 56);
      p.rgb32_order_table = false;
      break;
    case Instance::lumvx:
      p.yuv422_orders = format_ids(15, 16) | format_ids(19, 20);
      p.luma_shrink_formats = p.yuv422_orders | format_ids(24, 28) | format_ids(36, 39) | format_ids(56, 56);
      break;
    case Instance::nightportrait:
      p.yuv_loops_vectorised = true;
      break;
    case Instance::szo:
    case Instance::sz2:
      p.luma_shrink_formats = 0;  // no dispatcher
      break;
    default:
      break;
  }
  return p;
}

}  // namespace vnr

namespace vnr::VNR_INSTANCE {
inline constexpr ClassProfile kClassProfile = class_profile_of(kInstance);
static_assert((kClassProfile.luma_shrink_formats != 0) == bool(VNR_HAS_LUMA_SHRINK_DISPATCHER));
}  // namespace vnr::VNR_INSTANCE
