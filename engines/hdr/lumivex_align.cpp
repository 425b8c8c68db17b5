// Frame alignment: per-neighbour tracking on normalised luma pyramids, chaining, plausibility of the
// corners, zoom, the rectangle every frame covers, auto scaling and the warp.
#include "engines/hdr/lumivex_align.h"

#include "hdrutil/hdrutil_mvec.h"
#include "hdrutil/hdrutil_shrink_y.h"
#include "hdrutil/hdrutil_warp.h"
#include "image/image_copy.h"
#include "image/image_simple.h"
#include "image/image_uint8_mvec.h"
#include "motion/softgyro/softgyro.h"
#include "runtime/memory.h"
#include "runtime/rawdouble.h"

namespace vnr::VNR_INSTANCE {

namespace {

// Brings the frames of a merge onto frame 0 in a single slice of the step stack. The step
// allocates this record; align then measures the motion between neighbours in core->order,
// multiplies the pairs into one chain per frame and warps with it. Pairs are indexed by position
// in that order, chains by frame number. The record must be zeroed before use, since gyroBuilt
// tells release whether there is a gyro to destruct.
struct AlignState {
  SoftGyro gyro;
  Mvec8Real motion;
  int32_t shrink;
  int32_t rect[4];
  HDRUtilMvec pair[10];
  HDRUtilMvec chain[10];
  int32_t reliable[4];
  uint8_t lut[256];
  int32_t position;
  int32_t gyroBuilt;
};

// Moves the mean to 128 and scales by 128 / sd, a gain with 8 fraction bits. With mean 100 and sd
// 64 the gain is 512, so v = 132 gives (32 * 512 >> 8) + 128 = 192. An sd of 1 or less takes the
// largest gain, which avoids a division by zero.
void normalisation_lut(uint8_t* lut, int32_t mean, int32_t sd) {
  const int32_t g = sd > 1 ? (sd / 2 + 32768) / sd : 32768;
  for (int32_t v = 0; v < 256; ++v) {
    int32_t r = (((v - mean) * g) >> 8) + 128;
    lut[v] = uint8_t(r < 0 ? 0 : r > 255 ? 255 : r);
  }
}

// The luma pyramid of a frame in the gyro's base array.
ErrorCode build_pyramid(Lumivex* core, AlignState* st, const Image* frame) {
  SoftGyro* g = &st->gyro;
  const Rect r{st->rect[0], st->rect[1], st->rect[2], st->rect[3]};
  ErrorCode s = HDRUtil_shrinkYEx(core->executor, &g->baseImages[0], frame, &r, st->shrink, st->lut);
  if (s != VNR_OK) return s;
  // Each level is half the one before, so the order is fixed; the table is applied at level 0 only
  // and carries through.
  for (int32_t l = 1; l < g->resoNum; ++l) {
    s = HDRUtil_shrinkYEx(core->executor, &g->baseImages[l], &g->baseImages[l - 1], nullptr, 2, nullptr);
    if (s != VNR_OK) return s;
  }
  Image* top = &g->baseImages[g->resoNum - 1];
  return ImageUint8_calcLocalY(top, top);
}

// Hands the corner over in half pixels and gets 1/32768 pixels back, hence the divisions by 32768
// and the shifts by 15 in align.
ErrorCode transform_corner(const HDRUtilMvec* m, int32_t cx, int32_t cy, int32_t* x, int32_t* y) {
  return HDRUtilMvec_transform(m, x, y, 2 * cx, 2 * cy);
}

ErrorCode release(Lumivex* core, AlignState* st) {
  ErrorCode s = VNR_OK;
  if (st != nullptr && st->gyroBuilt) s = destruct_SoftGyro(&st->gyro);
  return s | Lumivex_finishStep(core);
}

ErrorCode align(Lumivex* core, AlignState* st) {
  const int32_t n = core->count;
  const int32_t w = core->images[0]->width, h = core->images[0]->height;
  const LumivexParams& P = core->params;
  const int32_t r0 = core->rank[0];
  ErrorCode s = VNR_OK;
  bool failed = false;
  if (P.alignment) {
    SoftGyro* g = &st->gyro;
    st->shrink = 2;
    st->rect[0] = 0, st->rect[1] = 0, st->rect[2] = w & ~1, st->rect[3] = h & ~1;
    g->shrinkRatio = st->shrink;
    for (int i = 0; i < 4; ++i) g->detectionRect[i] = st->rect[i];
    g->lsmKind = 3;
    g->fitMode = 3;
    g->minResoPixelNum = 1600;
    g->featPntNum = 256;
    g->coarseMode = 0;
    g->shiftRefMode = 0;
    g->normalizeFlag = 0;
    g->lutFlag = 0;
    s = SoftGyro_init(g, w, h);
    if (s != VNR_OK) return s;
    g->executor = core->executor;
    for (st->position = 0; st->position < n && !failed; ++st->position) {
      const int32_t p = st->position;
      const int32_t f = core->order[p];
      normalisation_lut(st->lut, core->mean[f], core->stdev[f]);
      // The swap keeps the previous frame's pyramid as the current one, so a frame is shrunk once
      // and only the older pyramid is overwritten.
      Image* t = g->baseImages;
      g->baseImages = g->curImages;
      g->curImages = t;
      s = build_pyramid(core, st, core->images[f]);
      if (s != VNR_OK) return s;
      if (p > 0) {
        s = SoftGyro_setBaseImage(g, nullptr);
        s |= SoftGyro_addImage(g, nullptr);
        s |= SoftGyro_outputMvecReal(g, &st->motion);
        uint32_t code = 0;
        SoftGyro_getFailureCode(g, &code);
        // A tracking failure is kept apart from an error: it ends the loop, and failSoft decides
        // its outcome below.
        if (code != 0) {
          failed = true;
        } else if (s & 0x80000000u) {
          return s;
        } else {
          HDRUtilMvec8Real_initByMvec(&st->pair[p], &st->motion);
        }
      }
    }
    SoftGyro_memClear(g);
  }
  if (!failed) {
    // Chains: output (frame 0) point to the point of frame i sampled there.
    HDRUtilMvec_setIdentity(&st->chain[core->order[r0]], 1);
    // These products map a frame's points to frame 0, and each needs its predecessor uninverted,
    // so the inversion waits for its own loop.
    for (int32_t p = r0 + 1; p < n; ++p) {
      s = HDRUtilMvec_mul(&st->chain[core->order[p]], &st->chain[core->order[p - 1]], &st->pair[p]);
      if (s != VNR_OK) return s;
    }
    for (int32_t p = r0 + 1; p < n; ++p) {
      s = HDRUtilMvec_inv(&st->chain[core->order[p]], &st->chain[core->order[p]]);
      if (s != VNR_OK) return s;
    }
    for (int32_t p = r0; p >= 1; --p) {
      s = HDRUtilMvec_mul(&st->chain[core->order[p - 1]], &st->pair[p], &st->chain[core->order[p]]);
      if (s != VNR_OK) return s;
    }
    // Plausibility: no corner may move farther than the threshold.
    const double limit = double(100 - P.reliableRectRate) * double(w < h ? w : h) * 0.005;
    // With reliableRectRate 80 and a shorter side of 1000, the limit is 20 * 1000 * 0.005 = 100
    // pixels.
    const int32_t cx[4] = {0, w - 1, 0, w - 1}, cy[4] = {0, 0, h - 1, h - 1};
    for (int32_t i = 0; i < n && !failed; ++i) {
      for (int c = 0; c < 4; ++c) {
        int32_t x = 0, y = 0;
        s = transform_corner(&st->chain[i], cx[c], cy[c], &x, &y);
        if (s != VNR_OK) return s;
        if (RawDouble_hypot(x / 32768.0 - cx[c], y / 32768.0 - cy[c]) > limit) {
          failed = true;
          break;
        }
      }
    }
  }
  if (failed) {
    core->failure |= kLumivexFailAlign;
    if (!P.failSoft) return VNR_ERROR_GENERIC;
    return VNR_OK;
  }
  // 32768 is a factor of 1. As the right-hand operand, z scales the output point about the frame
  // centre before the chain acts on it.
  if (P.zoomStep != 32768) {
    HDRUtilMvec z;
    HDRUtilMvec8Real_setIdentity(&z);
    HDRUtilMvec8Real_translate(&z, -w / 2.0, -h / 2.0);
    HDRUtilMvec8Real_expand(&z, P.zoomStep / 32768.0, P.zoomStep / 32768.0);
    HDRUtilMvec8Real_translate(&z, w / 2.0, h / 2.0);
    for (int32_t i = 0; i < n; ++i) {
      s = HDRUtilMvec_mul(&st->chain[i], &st->chain[i], &z);
      if (s != VNR_OK) return s;
    }
  }
  int32_t R[4] = {0, 0, w, h};
  for (int32_t i = 0; i < n; ++i) {
    HDRUtilMvec v;
    s = HDRUtilMvec_inv(&v, &st->chain[i]);
    if (s != VNR_OK) return s;
    int32_t x[4], y[4];
    const int32_t cx[4] = {0, w - 1, 0, w - 1}, cy[4] = {0, 0, h - 1, h - 1};
    for (int c = 0; c < 4; ++c) {
      s = transform_corner(&v, cx[c], cy[c], &x[c], &y[c]);
      if (s != VNR_OK) return s;
    }
    const auto mx = [](int32_t a, int32_t b) { return a > b ? a : b; };
    const auto mn = [](int32_t a, int32_t b) { return a < b ? a : b; };
    // Left and top round up; right and bottom round down, plus one to be exclusive. A left corner
    // at 3.25 gives 4, a right one at 636.5 gives 637. The 64-bit sum keeps the added 32767 from
    // overflowing.
    R[0] = mx(R[0], int32_t((int64_t(mx(x[0], x[2])) + 32767) >> 15));
    R[1] = mx(R[1], int32_t((int64_t(mx(y[0], y[1])) + 32767) >> 15));
    R[2] = mn(R[2], (mn(x[1], x[3]) >> 15) + 1);
    R[3] = mn(R[3], (mn(y[2], y[3]) >> 15) + 1);
  }
  if (P.autoScaling) {
    const int32_t rw = R[2] - R[0], rh = R[3] - R[1];
    // The smaller ratio keeps the aspect and fits both sides. With w = 1000, h = 800 and R = {20,
    // 0, 1000, 800} it is 0.98, and columns 0 to 1000 are sampled from 20 to 1000.
    const double sc = int64_t(rw) * h <= int64_t(rh) * w ? double(rw) / w : double(rh) / h;
    HDRUtilMvec a;
    HDRUtilMvec8Real_setIdentity(&a);
    HDRUtilMvec8Real_translate(&a, -w / 2.0, -h / 2.0);
    HDRUtilMvec8Real_expand(&a, sc, sc);
    HDRUtilMvec8Real_translate(&a, (R[0] + R[2]) / 2.0, (R[1] + R[3]) / 2.0);
    for (int32_t i = 0; i < n; ++i) {
      s = HDRUtilMvec_mul(&st->chain[i], &st->chain[i], &a);
      if (s != VNR_OK) return s;
    }
    R[0] = 0, R[1] = 0, R[2] = w, R[3] = h;
  }
  for (int i = 0; i < 4; ++i) core->reliableRect[i] = R[i];
  // Runs from the last frame down because, without inPlace, frame i is written over the buffer of
  // frame i + 1, which must have been moved already; images[n] has to be a spare buffer.
  for (int32_t i = n - 1; i >= 0; --i) {
    Image* frame = core->images[i];
    const bool identity = HDRUtilMvec_isIdentity(&st->chain[i]) != 0;
    if (core->inPlace) {
      if (!identity)
        s = HDRUtil_transformImageByMvec(core->executor, frame, frame, &st->chain[i], 6, core->environment);
    } else {
      Image* dst = core->images[i + 1];
      s = identity
              ? Image_copy(dst, frame)
              : HDRUtil_transformImageByMvec(core->executor, dst, frame, &st->chain[i], 6, core->environment);
    }
    if (s != VNR_OK) return s;
  }
  // Moves the pointers down by one so that frame k is found at images[k] again.
  if (!core->inPlace)
    for (int32_t k = 0; k < n; ++k) core->images[k] = core->images[k + 1];
  return VNR_OK;
}

}  // namespace

ErrorCode Lumivexma2_VM_alignImages(Lumivex* core) {
  return Lumivex_pushStep(core, Lumivexma2_stepAlignImages, nullptr);
}

ErrorCode Lumivexma2_stepAlignImages(Lumivex* core, void*) {
  LumivexStep* step = lumivex_top(core);
  auto* st = static_cast<AlignState*>(step->state);
  if (step->stateNo == kLumivexStateRelease || step->stateNo == kLumivexStateFinish) return release(core, st);
  st = static_cast<AlignState*>(env_alloc(core->environment, int32_t(sizeof(AlignState))));
  if (st == nullptr) return VNR_ERROR_MALLOC;
  mem_set(st, 0, sizeof(*st));
  step->state = st;
  ErrorCode s = construct_SoftGyro(&st->gyro, core->environment);
  if (s != VNR_OK) return s;
  st->gyroBuilt = 1;
  // From here on a failure makes Lumivex_cleanup call this function again in the release state;
  // before this point it just frees the blocks.
  step->cancelState = kLumivexStateRelease;
  // With alignment off the pairs stay identities, so align still forms usable chains for the zoom.
  for (int32_t p = 0; p < 10; ++p) HDRUtilMvec_setIdentity(&st->pair[p], 1);
  for (int32_t p = 0; p < 10; ++p) HDRUtilMvec_setIdentity(&st->chain[p], 1);
  s = align(core, st);
  if (s != VNR_OK) return s;
  step->cancelState = 0;
  return release(core, st);
}

}  // namespace vnr::VNR_INSTANCE
