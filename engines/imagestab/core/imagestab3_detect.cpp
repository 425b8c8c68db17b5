// Frame motion of the photo stabiliser core: detection against the base frame, its rejection tests and
// coarse difference map, and the relative rectangle of a frame.
#include <algorithm>

#include "engines/imagestab/core/imagestab3_core.h"
#include "hdrutil/hdrutil_mvec.h"
#include "image/image_shrink_dispatcher.h"
#include "imageproc/imageproc_resize.h"
#include "runtime/memory.h"

namespace vnr::VNR_INSTANCE {
namespace {

// Measures how a frame has moved against the base image and judges the result.
// ImageStab3_detectMotion shrinks the frame into level 0 of the current pyramid, runs the detector
// and gathers rejection flags in motionFlags, with those held in runFlags carrying over to later
// frames. ImageStab3_calcRelRect inverts the detector's result to derive the frame's relative
// rectangle and narrow coveredRect, so it has to follow the detection of the same frame. Both work
// on the shared core object and refuse a frame that does not match the base.
int64_t abs64(int64_t v) {
  return v < 0 ? -v : v;
}
int32_t abs32(int32_t v) {
  return v < 0 ? -v : v;
}

// Round a Q15 coordinate to whole pixels, an exact half to the even neighbour.
int64_t round_q15_even(int64_t v) {
  // The mask leaves out only bit 14, the half. If the rest is zero, the value is whole or an even
  // number plus a half, and the plain shift is right: 2.5 (81920) gives 2, while 3.5 (114688) has
  // bit 15 set and rounds up to 4.
  return (v & 0xBFFF) != 0 ? (v + 16384) >> 15 : v >> 15;
}

// The frame must have the base image's size and layout: the crop, the relative rectangle and the work
// images are all laid out for it.
bool matches_base(const ImageStab3* core, const Image* im) {
  const Image* base = core->accum.image;
  return im != nullptr && base != nullptr && im->width == base->width && im->height == base->height &&
         im->format == base->format;
}

// Half the mean absolute difference of every 2x2 block of level L of the base pyramid against the 2x2
// block at its mapped position in the current pyramid, written into coarseDiffMap.
ErrorCode coarse_difference(ImageStab3* core, int32_t L) {
  MvecDetect& md = core->detector;
  // A level the pyramid lacks is not an error: the map keeps its former content.
  if (L >= md.levelNum || md.basePyramid == nullptr || md.curPyramid == nullptr || md.curModel == nullptr)
    return VNR_OK;
  const Image& A = md.basePyramid[L];
  const Image& B = md.curPyramid[L];
  const Mvec6F32& w = *static_cast<const Mvec6F32*>(md.curModel);
  Image D;
  construct_Image(&D, core->env);
  ErrorCode st = Image_init(&D, A.width >> 1, A.height >> 1, nullptr, IMAGE_FORMAT_UINT8);
  if (st != VNR_OK) {
    Image_init(&D, 0, 0, nullptr, IMAGE_FORMAT_NONE);
    return st;
  }
  const int32_t dp = image_pitch(&D, 0);
  custom_memset(D.dat0, 0, uint32_t(dp) * uint32_t(D.height));
  // The working model's translation is at level 0: level L takes it divided by 2^L.
  const int64_t X0 = int64_t(w.tx / (int64_t(1) << L)) + 16386;
  // The added 16386 is half a pixel (16384) plus 2, so the later shift by 15 picks the nearest
  // pixel instead of the one below.
  const int64_t Y0 = int64_t(w.ty / (int64_t(1) << L)) + 16386;
  const int64_t ap = image_pitch(&A, 0), bp = image_pitch(&B, 0);
  const int32_t wB = B.width, hB = B.height;
  for (int32_t y = 0; y < (A.height & ~1); y += 2) {
    uint8_t* out = D.dat0 + int64_t(y >> 1) * dp;
    const uint8_t* a0 = A.dat0 + int64_t(y) * ap;
    const uint8_t* a1 = a0 + ap;
    for (int32_t x = 0; x < (A.width & ~1); x += 2) {
      const int64_t X = X0 + int64_t(w.a) * x + int64_t(w.b) * y;
      const int64_t Y = Y0 + int64_t(w.c) * x + int64_t(w.d) * y;
      const int64_t px = X >> 15, py = Y >> 15;
      // The block also reads column px + 1 and row py + 1, hence the limit of size minus one.
      // Skipped blocks keep the zero from the memset and count as no difference.
      if (px < 0 || py < 0 || px >= int64_t(wB) - 1 || py >= int64_t(hB) - 1) continue;
      const uint8_t* b0 = B.dat0 + py * bp + px;
      const uint8_t* b1 = b0 + bp;
      const int32_t s =
          abs32(a0[x] - b0[0]) + abs32(a0[x + 1] - b0[1]) + abs32(a1[x] - b1[0]) + abs32(a1[x + 1] - b1[1]);
      // Four differences of 10 sum to 40, and (40 + 4) >> 3 gives 5. The largest sum, 1020, gives
      // 128, so the byte cannot overflow.
      out[x >> 1] = uint8_t((s + 4) >> 3);
    }
  }
  Image& map = core->coarseDiffMap;
  // Equal sizes are copied row by row because the two pitches may differ; only another size needs
  // the ImageProc object.
  if (D.width == map.width && D.height == map.height) {
    const int32_t mp = image_pitch(&map, 0);
    for (int32_t y = 0; y < D.height; ++y)
      custom_memcpy(map.dat0 + int64_t(y) * mp, D.dat0 + int64_t(y) * dp, uint32_t(D.width));
  } else if (core->imageProc == nullptr) {
    st = VNR_ERROR_STATE;
  } else {
    st = ImageProc_resizeImage(core->imageProc, &map, &D);
  }
  Image_init(&D, 0, 0, nullptr, IMAGE_FORMAT_NONE);
  return st;
}

// Rotation test: the linear part's largest deviation from the identity.
bool rotation_exceeds(const Mvec6F32& m, int32_t threshold) {
  // Taking both signs of c and b makes this the larger of |d - 32768| + |c| and |a - 32768| + |b|.
  // A pure zoom therefore counts too: a = d = 33096 gives 328.
  const int64_t d = std::max({abs64(int64_t(m.d) + m.c - 32768), abs64(int64_t(m.d) - m.c - 32768),
                              abs64(int64_t(m.a) - m.b - 32768), abs64(int64_t(m.a) + m.b - 32768)});
  return d > threshold;
}

// Margin test: whether the margin rectangle, moved by the motion, leaves the W x H base frame.
bool margin_leaves(const Mvec6F32& m, const Rect& r, int32_t W, int32_t H) {
  auto mx = [&](int64_t x, int64_t y) { return round_q15_even(int64_t(m.a) * x + int64_t(m.b) * y + m.tx); };
  auto my = [&](int64_t x, int64_t y) { return round_q15_even(int64_t(m.c) * x + int64_t(m.d) * y + m.ty); };
  // Right and bottom are exclusive, so 1 is taken off after the mapping. With no motion and right
  // = W the corner lands on W - 1 and passes; a shift of one pixel gives W and fails.
  const int64_t xs[4] = {mx(r.left, r.top), mx(r.right, r.top) - 1, mx(r.left, r.bottom),
                         mx(r.right, r.bottom) - 1};
  const int64_t ys[4] = {my(r.left, r.top), my(r.right, r.top), my(r.left, r.bottom) - 1,
                         my(r.right, r.bottom) - 1};
  for (int i = 0; i < 4; ++i)
    if (xs[i] < 0 || xs[i] >= W || ys[i] < 0 || ys[i] >= H) return true;
  return false;
}

}  // namespace

ErrorCode ImageStab3_detectMotion(ImageStab3* core, const Image* frame) {
  if (core == nullptr || frame == nullptr) return VNR_ERROR_PARAM;
  if (core->accum.image == nullptr || core->detector.curPyramid == nullptr) return VNR_ERROR_STATE;
  if (!matches_base(core, frame)) return VNR_ERROR_PARAM;
  MvecDetect& md = core->detector;
  core->motionFlags = 0;
  const Rect crop{md.cropLeft, md.cropTop, md.cropRight, md.cropBottom};
  ErrorCode st = Image_toYUint8Shrink(&md.curPyramid[0], frame, &crop, core->shrinkRatio);
  if (st != VNR_OK) return st;
  st = MvecDetect_detectMvec(&md, nullptr, nullptr);
  if (st != VNR_OK) return st;

  constexpr bool gated = kImageStabProfile.detection_gated_by_first_frame;
  // Gated profiles measure and judge nothing on the first frame; the others skip only the
  // measurements, while frameIndex is 0.
  const bool measure = gated ? core->firstFrame == 0 : core->frameIndex != 0;
  const bool judge = gated ? core->firstFrame == 0 : true;
  core->motionFlags = core->runFlags;
  if (measure) {
    // A negative threshold switches its test off. Nothing here clears runFlags, so a flag raised
    // once is reported for the following frames as well.
    if (core->highFreqThreshold >= 0 && MvecDetect_calcHighFreq(&md) > core->highFreqThreshold)
      core->runFlags |= kImageStab3FlagHighFrequency;
    if (core->featurelessThreshold >= 0 &&
        int64_t(MvecDetect_calcFeatRelSum(&md)) < int64_t(core->featurelessThreshold))
      core->runFlags |= kImageStab3FlagFeatureless;
  }
  core->motionFlags |= core->runFlags;
  if (!gated) core->firstFrame = 0;

  if (judge) {
    if (core->coarseDiffLevel >= 0 && core->coarseDiffLevel < 31) {
      st = coarse_difference(core, core->coarseDiffLevel);
      if (st != VNR_OK) return st;
    }
    const Mvec6F32& m = md.result;
    if (core->rotationThreshold >= 0 && rotation_exceeds(m, core->rotationThreshold))
      core->motionFlags |= kImageStab3FlagRotation;
    const Rect& r = core->marginRect;
    // An empty or inverted margin rectangle disables the margin test.
    if (int64_t(r.right) - r.left > 0 && int64_t(r.bottom) - r.top > 0 &&
        margin_leaves(m, r, core->accum.image->width, core->accum.image->height))
      core->motionFlags |= kImageStab3FlagMargin;
  }
  if (gated) core->firstFrame = 0;
  return VNR_OK;
}

ErrorCode ImageStab3_calcRelRect(ImageStab3* core, const Image* frame, Rect* rect) {
  if (core == nullptr || frame == nullptr || rect == nullptr) return VNR_ERROR_PARAM;
  if (!matches_base(core, frame)) return VNR_ERROR_PARAM;
  const int32_t W = frame->width, H = frame->height;
  *rect = Rect{0, 0, W, H};
  // Until the corners are computed, the caller's rectangle is the whole frame, which is also what
  // it holds if the inversion fails.
  const Mvec6F32& m = core->detector.result;
  HDRUtilMvec fwd{}, inv{};
  ErrorCode st = HDRUtilMvec6F32_set(&fwd, m.a, m.b, m.tx, m.c, m.d, m.ty);
  if (st == VNR_OK) st = HDRUtilMvec_inv(&inv, &fwd);
  if (st != VNR_OK) return st;
  int32_t cx[4], cy[4];
  const int32_t px[4] = {0, W - 1, 0, W - 1}, py[4] = {0, 0, H - 1, H - 1};
  for (int i = 0; i < 4; ++i) {
    st = HDRUtilMvec_transform(&inv, &cx[i], &cy[i], 2 * px[i], 2 * py[i]);
    if (st != VNR_OK) return st;
  }
  // Corners in the order top-left, top-right, bottom-left, bottom-right.
  auto ceil15 = [](int64_t v) { return (v + 32767) >> 15; };
  auto floor15 = [](int64_t v) { return v >> 15; };
  // The innermost of the two left corners is rounded inwards, and likewise on the other sides. The
  // corners are pixel positions, so right and bottom get 1 added to become exclusive.
  int64_t left = std::max<int64_t>(ceil15(std::max(cx[0], cx[2])), 0);
  int64_t top = std::max<int64_t>(ceil15(std::max(cy[0], cy[1])), 0);
  int64_t right = std::min<int64_t>(floor15(std::min(cx[1], cx[3])) + 1, W);
  int64_t bottom = std::min<int64_t>(floor15(std::min(cy[2], cy[3])) + 1, H);
  // Left and top end even, right and bottom odd, each then moved in by 2. A left of 5 becomes 8; a
  // right of 100 becomes 97.
  if (left & 1) ++left;
  if (top & 1) ++top;
  if ((right & 1) == 0) --right;
  if ((bottom & 1) == 0) --bottom;
  left += 2, top += 2, right -= 2, bottom -= 2;
  // Each call intersects with the earlier rectangles, so coveredRect can only shrink here.
  Rect& cov = core->coveredRect;
  cov.left = int32_t(std::max<int64_t>(cov.left, left));
  cov.top = int32_t(std::max<int64_t>(cov.top, top));
  cov.right = int32_t(std::min<int64_t>(cov.right, right));
  cov.bottom = int32_t(std::min<int64_t>(cov.bottom, bottom));
  *rect = Rect{int32_t(left), int32_t(top), int32_t(right), int32_t(bottom)};
  // Rounding can use up a narrow overlap: 0 to 4 becomes 2 to 1 and is refused.
  if (left < 0 || left >= right || right > W || top < 0 || top >= bottom || bottom > H)
    return VNR_ERROR_SYSTEM;
  return VNR_OK;
}

}  // namespace vnr::VNR_INSTANCE
