// How the instances of the spatial denoise filter differ: which instances carry it, the record form of
// the object, its level maps, margins and chroma passes, how the interior is split (tiles or row bands),
// the visiting order of the kernels and where the tile scheduler's executor lives.
#pragma once

#include <cstdint>

#include "runtime/instance.h"

#if defined(VNR_INSTANCE_nightportrait) || defined(VNR_INSTANCE_istab3) || defined(VNR_INSTANCE_sr) || \
    defined(VNR_INSTANCE_wdr) || defined(VNR_INSTANCE_szo) || defined(VNR_INSTANCE_sz2) ||             \
    defined(VNR_INSTANCE_hsw)
#define VNR_HAS_DENOISE 1
#else
#define VNR_HAS_DENOISE 0
#endif

// The photo engines' object (nine or ten settings words, piece of the photo stabiliser and the
// single-image noise reduction).
#if defined(VNR_INSTANCE_nightportrait) || defined(VNR_INSTANCE_istab3)
#define VNR_DENOISE_PHOTO_FORM 1
#else
#define VNR_DENOISE_PHOTO_FORM 0
#endif
// The borrowed-executor object, named Denoiser (zoom builds and the multi-frame noise reduction).
#if defined(VNR_INSTANCE_szo) || defined(VNR_INSTANCE_sz2) || defined(VNR_INSTANCE_hsw)
#define VNR_DENOISE_NAMED_DENOISER 1
#else
#define VNR_DENOISE_NAMED_DENOISER 0
#endif
// The object that owns an executor and carries the level setter (super-resolution, video WDR).
#if defined(VNR_INSTANCE_sr) || defined(VNR_INSTANCE_wdr)
#define VNR_DENOISE_BANDED_FORM 1
#else
#define VNR_DENOISE_BANDED_FORM 0
#endif
// Per-pixel threshold maps from the stabiliser's accumulation map.
#if defined(VNR_INSTANCE_istab3)
#define VNR_DENOISE_THRESHOLD_MAPS 1
#else
#define VNR_DENOISE_THRESHOLD_MAPS 0
#endif
// The single-image noise reduction's object embeds the executor of its enhancement.
#if defined(VNR_INSTANCE_nightportrait)
#define VNR_DENOISE_ENHANCE_EXECUTOR 1
#else
#define VNR_DENOISE_ENHANCE_EXECUTOR 0
#endif
// Kernels of the interleaved 4:2:2 layouts (photo stabiliser, Denoiser builds).
#if defined(VNR_INSTANCE_istab3) || defined(VNR_INSTANCE_szo) || defined(VNR_INSTANCE_sz2) || \
    defined(VNR_INSTANCE_hsw)
#define VNR_DENOISE_HAS_422 1
#else
#define VNR_DENOISE_HAS_422 0
#endif
// Thresholded sharpening of the photo engines: the single-image noise reduction runs it (both workers);
// the photo stabiliser carries the semi-planar worker alone.
#if defined(VNR_INSTANCE_nightportrait)
#define VNR_DENOISE_HAS_SHARPEN 1
#define VNR_DENOISE_HAS_SHARPEN_PLANAR 1
#elif defined(VNR_INSTANCE_istab3)
#define VNR_DENOISE_HAS_SHARPEN 1
#define VNR_DENOISE_HAS_SHARPEN_PLANAR 0
#else
#define VNR_DENOISE_HAS_SHARPEN 0
#define VNR_DENOISE_HAS_SHARPEN_PLANAR 0
#endif
// The tone-map entry that also hands the luma border kernels a 16-bit image (video WDR).
#if defined(VNR_INSTANCE_wdr)
#define VNR_DENOISE_HAS_16BIT 1
#else
#define VNR_DENOISE_HAS_16BIT 0
#endif
// The tile scheduler borrows its owner's executor (zoom builds) instead of embedding one.
#if defined(VNR_INSTANCE_szo) || defined(VNR_INSTANCE_sz2)
#define VNR_NRBF_BORROWS_EXECUTOR 1
#else
#define VNR_NRBF_BORROWS_EXECUTOR 0
#endif
// The tile scheduler exists (the multi-frame noise reduction runs everything on the calling thread).
#if VNR_HAS_DENOISE && !defined(VNR_INSTANCE_hsw)
#define VNR_HAS_NRBLOCKFILTER 1
#else
#define VNR_HAS_NRBLOCKFILTER 0
#endif
// The kernel records carry the second image (all but super-resolution).
#if defined(VNR_INSTANCE_sr)
#define VNR_DENOISE_TASK_HAS_SECOND 0
#else
#define VNR_DENOISE_TASK_HAS_SECOND 1
#endif
// The reciprocal table of the kernels is exported once, without an instance prefix, as tbl_InvUint8; the
// photo stabiliser's build carries it.
#if defined(VNR_INSTANCE_istab3)
#define VNR_DENOISE_EXPORTS_RECIPROCALS 1
#else
#define VNR_DENOISE_EXPORTS_RECIPROCALS 0
#endif
// The kernel records carry the byte copies of the reciprocals (all vector instances).
#if defined(VNR_INSTANCE_hsw)
#define VNR_DENOISE_TASK_HAS_SPLIT 0
#else
#define VNR_DENOISE_TASK_HAS_SPLIT 1
#endif

namespace vnr {

enum class DenoiseSplit { tiles, bands, whole };

struct DenoiseLevel {
  int32_t kernel;  // 0 none, 3 K3, 5 K5
  int32_t T, S;
};

struct DenoiseProfile {
  bool present;
  // Level maps: luma levels 1 to 4, chroma thresholds of levels 1 to 3.
  DenoiseLevel luma[4];
  int32_t chroma_threshold[3];
  bool clamps_levels;            // levels above the range are stored back as the highest level
  bool chroma_only_level_one;    // chroma runs only at chroma level 1 (otherwise at 1 to 3)
  bool luma_above_range_is_off;  // a luma level above 4 selects nothing (when not clamping)
  // Margin when chroma is off: with a luma kernel, with spike removal only, with nothing.
  int32_t margin_luma, margin_spike, margin_none;
  // Chroma border passes: C + 1, or once at C = 1 (banded objects; nightportrait has only C = 1).
  bool border_once_at_level_one;
  // Interior chroma passes at chroma level C: C + 1 (capped by the four pass tables).
  DenoiseSplit split_420;
  DenoiseSplit split_422;
  int32_t bands;              // row bands per stage when banded
  bool vector_order;          // runs of eight read before stored (otherwise one sample at a time)
  bool vector_422;            // interleaved 4:2:2: runs while more than 8 samples (4 groups) remain
  bool filters_second_image;  // the kernels filter the second image argument (else the first)
  bool accepts_422;           // formats 15 to 22
  int32_t nrbf_data_size;     // task data figure of NRBlockFilter_getBufferSize
};

constexpr DenoiseProfile denoise_profile_of(Instance i) {
  DenoiseProfile p{};
  p.present = i == Instance::nightportrait || i == Instance::istab3 || i == Instance::sr ||
              i == Instance::wdr || i == Instance::szo || i == Instance::sz2 || i == Instance::hsw;
  p.luma[0] = {3, 8, 1};
  p.luma[1] = {3, 12, 2};
  p.luma[2] = {5, 12, 2};
  p.luma[3] = {5, 16, 2};
  p.chroma_threshold[0] = p.chroma_threshold[1] = p.chroma_threshold[2] = 12;
  p.clamps_levels = true;
  p.margin_luma = 5;
  p.margin_spike = 1;
  p.margin_none = 0;
  p.split_420 = DenoiseSplit::tiles;
  p.split_422 = DenoiseSplit::bands;
  p.bands = 4;
  p.vector_order = true;
  p.filters_second_image = true;
  p.accepts_422 = true;
  p.nrbf_data_size = 184;
  switch (i) {
    case Instance::nightportrait:
      p.clamps_levels = false;
      p.chroma_only_level_one = true;
      p.luma_above_range_is_off = true;
      p.margin_spike = p.margin_none = 5;
      p.accepts_422 = false;
      p.nrbf_data_size = 176;
      break;
    case Instance::istab3:
      p.split_422 = DenoiseSplit::tiles;
      break;
    case Instance::szo:
    case Instance::sz2:
      p.vector_422 = true;
      p.luma[3] = {5, 24, 2};
      p.chroma_threshold[2] = 18;
      break;
    case Instance::hsw:
      p.split_420 = p.split_422 = DenoiseSplit::whole;
      p.vector_order = false;
      break;
    case Instance::sr:
    case Instance::wdr:
      p.clamps_levels = false;  // the setter refuses values out of range
      p.margin_spike = p.margin_none = 5;
      p.border_once_at_level_one = true;
      p.split_420 = DenoiseSplit::bands;
      p.bands = i == Instance::sr ? 2 : 4;
      p.filters_second_image = false;
      p.accepts_422 = false;
      p.nrbf_data_size = i == Instance::sr ? 168 : 176;
      break;
    default:
      break;
  }
  return p;
}

}  // namespace vnr

namespace vnr::VNR_INSTANCE {
inline constexpr DenoiseProfile kDenoiseProfile = denoise_profile_of(kInstance);
static_assert(kDenoiseProfile.present == bool(VNR_HAS_DENOISE));
static_assert(!VNR_HAS_DENOISE || kDenoiseProfile.accepts_422 == bool(VNR_DENOISE_HAS_422));
}  // namespace vnr::VNR_INSTANCE
