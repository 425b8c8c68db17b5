// Exposure merging: the root step and its schedule, the pairwise merges and the final level stretch.
#include "engines/hdr/lumivex_merge.h"

#include "engines/hdr/lumivex_align.h"
#include "engines/hdr/lumivex_ghost.h"
#include "hdrutil/hdrutil_blend.h"
#include "hdrutil/hdrutil_boxblur.h"
#include "hdrutil/hdrutil_edgemap.h"
#include "hdrutil/hdrutil_filter3x3.h"
#include "hdrutil/hdrutil_lut.h"
#include "hdrutil/hdrutil_shrink.h"
#include "hdrutil/hdrutil_shrink_y.h"
#include "hdrutil/hdrutil_stat.h"
#include "hdrutil/hdrutil_stretch.h"
#include "image/image_simple.h"
#include "runtime/memory.h"
#include "runtime/rawdouble.h"

namespace vnr::VNR_INSTANCE {

namespace {

// Merges n exposures into one image through resumable steps on the core's step stack.
// Lumivex_merge checks the frames, resets the per-merge state and pushes the root step, which
// ranks the frames by mean level, has them aligned and cleared of ghosts, then folds them together
// pair by pair. Each pair gets a mask from its levels, and the last blend may also stretch levels.
// With a single frame, or once core->failure is set, frame 0 alone goes to the output. Steps keep
// their position in stateNo, so they can return and be called again.
int32_t ceil_div(int32_t a, int32_t b) {
  return int32_t((int64_t(a) + b - 1) / b);
}

// fallback is the image in slot 0 as it stood before alignment and ghost removal; i is the frame
// being merged.
struct MergeState {
  Image* fallback;
  int32_t i;
};

struct Merge2Args {
  Image* dst;
  Image* a;
  Image* b;
  int32_t last;
  int32_t index;
};

// Lives across calls of the merge step. It is zeroed and its images are constructed before the
// release state can be reached through cancelState.
struct Merge2State {
  Image* a;
  Image* b;
  int32_t radius;
  int32_t passes;
  uint8_t lut[256];
  int32_t brighter;
  Image blur;
  Image fine;
  Image mask;
};

}  // namespace

// Picks an even factor near a quarter of the blur width, at least 2 but at most about a tenth of
// the shorter side. For 4000x3000 and smoothness 120: a is 360, b is 90, the cap is 300, so 90.
// With sides of at least 100 the cap is 10 or more, so the result is never 0.
int32_t Lumivex_maskShrinkFactor(int32_t width, int32_t height, int32_t smoothness) {
  const int32_t m = width < height ? width : height;
  const int32_t a = int32_t((int64_t(smoothness) * m + 500) / 1000);
  const int32_t b = ((a + 2) / 4) & ~1;
  const int32_t c = ((m + 5) / 10) & ~1;
  const int32_t bb = b > 2 ? b : 2;
  return bb < c ? bb : c;
}

// Fills a table that is flat outside the two positions and linear with rounding between them. From
// (0, 0) to (128, 255), level 64 gives 128. The points may come in either order; y2 below y1 makes
// a falling ramp.
void Lumivex_makeRampLut(uint8_t* lut, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  int32_t lo, hi, ylo, yhi;
  if (x1 < x2) {
    lo = x1, hi = x2, ylo = y1, yhi = y2;
  } else {
    lo = x2, hi = x1, ylo = y2, yhi = y1;
    if (x1 == x2) ylo = y1, yhi = y2;  // equal positions: the second point is the larger
  }
  for (int32_t v = 0; v < 256; ++v) {
    int64_t r;
    // Testing v <= lo first makes equal positions a hard step and keeps the division below away
    // from a zero width.
    if (v <= lo)
      r = ylo;
    else if (v >= hi)
      r = yhi;
    else
      r = (int64_t(ylo) * (hi - v) + int64_t(yhi) * (v - lo) + (hi - lo) / 2) / (hi - lo);
    lut[v] = uint8_t(r < 0 ? 0 : r > 255 ? 255 : r);
  }
}

// Interpolates between the two sorted samples around position (n - 1) * perMille / 1000. One
// sample in bin 10 and one in bin 20 at 250 give 12.5, rounded to 13. An empty histogram gives 0.
int32_t Lumivex_getPercentile(const int32_t* hist, int32_t perMille) {
  int64_t n = 0;
  int32_t lastBin = 0;
  for (int32_t i = 0; i < 256; ++i) {
    n += hist[i];
    if (hist[i] > 0) lastBin = i;
  }
  if (n <= 0) return 0;
  const int64_t t = (n - 1) * perMille;
  const int64_t p0 = t / 1000, p1 = p0 + 1;
  const int64_t r = t % 1000;
  // Bins that hold sorted positions p0 and p1.
  int32_t b0 = -1, b1 = -1;
  int64_t seen = 0;
  for (int32_t i = 0; i < 256 && b1 < 0; ++i) {
    if (hist[i] <= 0) continue;
    seen += hist[i];
    if (b0 < 0 && p0 < seen) b0 = i;
    if (p1 < seen) b1 = i;
  }
  // At 1000 per mille p1 lies one past the last sample, so the last filled bin stands in for it.
  if (b0 < 0) b0 = lastBin;
  if (b1 < 0) b1 = lastBin;
  if (b0 == b1) return b0;
  return int32_t((int64_t(b0) * (1000 - r) + int64_t(b1) * r + 500) / 1000);
}

// Derives the level range for the stretch from one luma and two chroma histograms, which start at
// stats[1]. Strengths below 10 keep the 10 per mille percentile and scale the shift instead: L = 8
// with a percentile of 20 gives a lower limit of 16. Strength 0 gives 0 and 255, the identity.
void Lumivex_stretchLimits(uint8_t* limits, const uint32_t* stats, int32_t L, int32_t C) {
  int32_t hist[3][256];
  for (int c = 0; c < 3; ++c)
    for (int i = 0; i < 256; ++i) {
      const uint32_t v = stats[1 + c * 256 + i];
      // Held at the int32_t maximum, as a wrapped negative count would be skipped as an empty bin.
      hist[c][i] = v > 0x7fffffffu ? 0x7fffffff : int32_t(v);
    }
  const int32_t p = L > 10 ? L : 10, f = L < 10 ? L : 10;
  int32_t lo = (f * Lumivex_getPercentile(hist[0], p) + 5) / 10;
  int32_t hi = 255 - (f * (255 - Lumivex_getPercentile(hist[0], 1000 - p)) + 5) / 10;
  const int32_t pc = C > 10 ? C : 10, fc = C < 10 ? C : 10;
  int32_t e = 0;
  for (int c = 1; c <= 2; ++c) {
    const int32_t a = (fc * Lumivex_getPercentile(hist[c], pc) + 5) / 10;
    const int32_t q = (fc * (255 - Lumivex_getPercentile(hist[c], 1000 - pc)) + 5) / 10;
    // Both chroma planes share one range, centred on 128 and wide enough for the farthest end of
    // either, so neutral grey keeps its place.
    if (128 - a > e) e = 128 - a;
    if (127 - q > e) e = 127 - q;
  }
  int32_t clo = 128 - e > 0 ? 128 - e : 0;
  const int32_t chi = e > 127 ? 255 : (e + 128 > 144 ? e + 128 : 144);
  // The limits keep luma at least 8 levels wide and chroma at least 32, which bounds how strongly
  // a nearly flat image is stretched.
  if (lo > 124) lo = 124;
  if (hi < 132) hi = 132;
  if (clo > 112) clo = 112;
  limits[0] = uint8_t(lo < 0 ? 0 : lo);
  limits[1] = uint8_t(hi > 255 ? 255 : hi);
  limits[2] = uint8_t(clo);
  limits[3] = uint8_t(chi > 255 ? 255 : chi);
}

// Blends a and b by the mask. The stretch is measured only when asked for and for format ids 15 to
// 35; passing the same image twice selects the single-image colour levels.
ErrorCode Lumivex_doBlend(Lumivex* core, Image* dst, const Image* a, const Image* b, const Image* mask,
                          int32_t stretch) {
  uint8_t lim[4] = {0, 255, 0, 255};
  if (stretch != 0 && dst->format >= 15 && dst->format <= 35) {
    const bool same = a == b;
    const int32_t L = same ? core->params.singleColorLuma : core->params.fmColorLuma;
    const int32_t C = same ? core->params.singleColorChroma : core->params.fmColorChroma;
    auto* stats = static_cast<uint32_t*>(env_alloc(core->environment, 1025 * 4));
    if (stats == nullptr) return VNR_ERROR_MALLOC;
    ErrorCode s = HDRUtil_getStatBeforeBlend(stats, a, b, mask, 100000);
    if (s == VNR_OK) Lumivex_stretchLimits(lim, stats, L, C);
    // Released before s is tested, so the buffer is returned also when the statistics fail.
    s |= env_release(core->environment, stats);
    if (s != VNR_OK) return s;
  }
  // Without a stretch the level mapping is the identity and the blend is the plain one, which also
  // serves the Bayer layouts that the mapping kernels do not take.
  if (lim[0] == 0 && lim[1] == 255 && lim[2] == 0 && lim[3] == 255)
    return HDRUtil_blend(core->executor, dst, a, b, mask);
  return HDRUtil_blend_cc(core->executor, dst, a, b, mask, lim[0], lim[1], lim[2], lim[3]);
}

namespace {

// Fills 400 entries, the size makeMask allocates; sigma must not be 0. With sigma 100, entry 0 is
// 0, entry 100 is 100 and entry 399 is 255.
void edge_table(uint8_t* e, int32_t sigma) {
  // 1 - exp(-d^2 / (2 sigma^2)) through the library's exp2: 2^(-log2(e) d^2 / (2 sigma^2)).
  const double log2e = 1.4426950408889634;
  for (int32_t d = 0; d < 400; ++d) {
    const double x = -log2e * double(d) * d / (2.0 * double(sigma) * sigma);
    const double v = (1.0 - RawDouble_exp2(x)) * 255.0 + 0.5;
    e[d] = uint8_t(v <= 0 ? 0 : v >= 255 ? 255 : int32_t(v));
  }
}

}  // namespace

// Turns Y into a mask in place, coarse to fine. The half-size copy is solved first, then enlarged
// and blended with this level's own LUT result, weighted by a twice-averaged edge map. A shorter
// side of 300 with minSize 8 halves six times, down to 5, where only the LUT is applied. minSize
// must be above 1, since halving rounds up and would stay at 1.
ErrorCode Lumivexma2_makeMaskRecursive(Lumivex* core, Image* Y, int32_t minSize, const uint8_t* table,
                                       const uint8_t* lut) {
  ParallelExecutor* ex = core->executor;
  Environment* env = core->environment;
  const int32_t w = Y->width, h = Y->height;
  if ((w < h ? w : h) < minSize) return HDRUtil_applyLutY(ex, Y, Y, lut);
  Image half, E, U;
  construct_Image(&half, env);
  construct_Image(&E, env);
  construct_Image(&U, env);
  ErrorCode s = lumivex_make_u8(core, &half, (w + 1) / 2, (h + 1) / 2);
  if (s == VNR_OK) s = HDRUtil_shrinkY(ex, &half, Y, 2);
  if (s == VNR_OK) s = Lumivexma2_makeMaskRecursive(core, &half, minSize, table, lut);
  if (s == VNR_OK) s = lumivex_make_u8(core, &E, w, h);
  if (s == VNR_OK) s = HDRUtil_edgemap_sobel(ex, &E, Y, table);
  if (s == VNR_OK) s = HDRUtil_filter3x3_avg(env, ex, &E, &E);
  if (s == VNR_OK) s = HDRUtil_filter3x3_avg(env, ex, &E, &E);
  // Overwrites Y, so the shrink and the edge map above must already have read the original levels.
  if (s == VNR_OK) s = HDRUtil_applyLutY(ex, Y, Y, lut);
  if (s == VNR_OK) s = lumivex_make_u8(core, &U, w, h);
  if (s == VNR_OK) s = HDRUtil_stretch(ex, &U, &half, 2);
  s |= lumivex_release(&half);
  if (s == VNR_OK) s = HDRUtil_blend(ex, Y, &U, Y, &E);
  s |= lumivex_release(&E);
  s |= lumivex_release(&U);
  return s;
}

ErrorCode Lumivexma2_makeMask(Lumivex* core, Image* mask, const Image* source, int32_t factor,
                              const uint8_t* lut) {
  const int32_t w = source->width, h = source->height;
  const int32_t m = w < h ? w : h;
  const int64_t x = int64_t(core->params.fmXSize) * m;
  // fmXSize is in thousandths of the source's shorter side, not the shrunk mask's. The result
  // never falls below 8, which also ends the recursion: 10 on a side of 3000 gives 30.
  const int32_t minSize = x < 7500 ? 8 : int32_t((x + 500) / 1000);
  ErrorCode s = lumivex_make_u8(core, mask, ceil_div(w, factor), ceil_div(h, factor));
  if (s != VNR_OK) return s;
  if ((s = HDRUtil_shrinkY(core->executor, mask, source, factor)) != VNR_OK) return s;
  auto* table = static_cast<uint8_t*>(env_alloc(core->environment, 400));
  if (table == nullptr) return VNR_ERROR_MALLOC;
  edge_table(table, core->params.fmSigma > 0 ? core->params.fmSigma : 1);
  s = Lumivexma2_makeMaskRecursive(core, mask, minSize, table, lut);
  return s | env_release(core->environment, table);
}

ErrorCode Lumivex_VM_merge2(Lumivex* core, Image* dst, Image* a, Image* b, int32_t last, int32_t index) {
  auto* args = static_cast<Merge2Args*>(env_alloc(core->environment, int32_t(sizeof(Merge2Args))));
  if (args == nullptr) return VNR_ERROR_MALLOC;
  *args = Merge2Args{dst, a, b, last, index};
  const ErrorCode s = Lumivex_pushStep(core, Lumivex_stepMerge2, args);
  // Freed here only when the push fails; otherwise the step still needs the block.
  if (s != VNR_OK) env_release(core->environment, args);
  return s;
}

// Merges one pair as a state machine: setup, then either the blurred mask (155 to 170) or the
// edge-aware one (172), then release. A return without Lumivex_finishStep leaves the step on the
// stack at its current stateNo.
ErrorCode Lumivex_stepMerge2(Lumivex* core, void* argBlock) {
  LumivexStep* step = lumivex_top(core);
  auto* args = static_cast<Merge2Args*>(argBlock);
  auto* st = static_cast<Merge2State*>(step->state);
  ParallelExecutor* ex = core->executor;
  Environment* env = core->environment;
  const LumivexParams& P = core->params;
  ErrorCode s = VNR_OK;
  if (args == nullptr) return VNR_ERROR_PARAM;
  for (;;) {
    switch (step->stateNo) {
      case 0:
        st = static_cast<Merge2State*>(env_alloc(env, int32_t(sizeof(Merge2State))));
        if (st == nullptr) return VNR_ERROR_MALLOC;
        mem_set(st, 0, sizeof(*st));
        step->state = st;
        construct_Image(&st->blur, env);
        construct_Image(&st->fine, env);
        construct_Image(&st->mask, env);
        // Set only after the images are constructed, as the release state works on all three.
        step->cancelState = kLumivexStateRelease;
        st->a = args->a;
        st->b = args->b;
        step->stateNo = 10;
        break;
      case 10:
        // Compares with frame 0, not with the result merged so far.
        st->brighter = core->mean[args->index] > core->mean[0];
        step->stateNo = 150;
        break;
      case 150:
        step->stateNo = P.fineMerging ? 172 : 155;
        break;
      // Shrinks frame b into core->work, the buffer that is blurred next. The radius is measured
      // on the shrunk size: 4000x3000 at factor 90 gives 45x34, and smoothness 120 a radius of 4.
      case 155: {
        const int32_t sf = core->maskFactor;
        const int32_t w2 = ceil_div(st->b->width, sf), h2 = ceil_div(st->b->height, sf);
        st->radius = int32_t((int64_t(P.mergeSmoothness) * (w2 < h2 ? w2 : h2) + 500) / 1000);
        if ((s = lumivex_make_u8(core, &core->work, w2, h2)) != VNR_OK) return s;
        if ((s = HDRUtil_alignedShrinkY(ex, &core->work, st->b, nullptr, sf, nullptr, nullptr)) != VNR_OK)
          return s;
        if ((s = lumivex_make_u8(core, &st->blur, w2, h2)) != VNR_OK) return s;
        st->passes = 0;
        step->stateNo = 160;
        break;
      }
      case 160:
        if ((s = HDRUtil_boxblur(ex, &core->work, &core->work, &st->blur, st->radius, env)) != VNR_OK)
          return s;
        // One pass per call: the step returns in this same state until three are done. Repeated
        // box blurs come close to a Gaussian.
        if (++st->passes < 3) return VNR_OK;
        step->stateNo = 170;
        break;
      case 170: {
        if ((s = lumivex_release(&st->blur)) != VNR_OK) return s;
        // A brighter frame gets a falling ramp, strong in the dark levels; otherwise the ramp
        // rises with the level.
        if (st->brighter)
          Lumivex_makeRampLut(st->lut, P.mp[2], 255, P.mp[3], 0);
        else
          Lumivex_makeRampLut(st->lut, P.mp[0], 0, P.mp[1], 255);
        if ((s = HDRUtil_applyLutY(ex, &core->work, &core->work, st->lut)) != VNR_OK) return s;
        if ((s = lumivex_make_u8(core, &st->mask, st->b->width, st->b->height)) != VNR_OK) return s;
        if ((s = HDRUtil_stretch(ex, &st->mask, &core->work, core->maskFactor)) != VNR_OK) return s;
        if ((s = lumivex_release(&core->work)) != VNR_OK) return s;
        if ((s = Lumivex_doBlend(core, args->dst, st->a, st->b, &st->mask, args->last)) != VNR_OK) return s;
        step->stateNo = kLumivexStateRelease;
        break;
      }
      // Unlike the blurred path, this mask comes from image a, at a quarter of its size.
      case 172:
        if (st->brighter)
          Lumivex_makeRampLut(st->lut, P.fm[2], 255, P.fm[3], 0);
        else
          Lumivex_makeRampLut(st->lut, P.fm[0], 0, P.fm[1], 255);
        if ((s = Lumivexma2_makeMask(core, &st->fine, st->a, 4, st->lut)) != VNR_OK) return s;
        if ((s = lumivex_make_u8(core, &st->mask, st->a->width, st->a->height)) != VNR_OK) return s;
        if ((s = HDRUtil_stretch(ex, &st->mask, &st->fine, 4)) != VNR_OK) return s;
        if ((s = lumivex_release(&st->fine)) != VNR_OK) return s;
        if ((s = Lumivex_doBlend(core, args->dst, st->a, st->b, &st->mask, args->last)) != VNR_OK) return s;
        step->stateNo = kLumivexStateRelease;
        break;
      case kLumivexStateRelease:
        if (st != nullptr)
          s = lumivex_release(&st->blur) | lumivex_release(&st->fine) | lumivex_release(&st->mask);
        return s | Lumivex_finishStep(core);
      default:
        return Lumivex_finishStep(core);
    }
  }
}

ErrorCode Lumivexma2_VM_merge(Lumivex* core) {
  return Lumivex_pushStep(core, Lumivexma2_stepMerge, nullptr);
}

ErrorCode Lumivexma2_stepMerge(Lumivex* core, void*) {
  LumivexStep* step = lumivex_top(core);
  auto* st = static_cast<MergeState*>(step->state);
  const int32_t n = core->count;
  ErrorCode s = VNR_OK;
  for (;;) {
    switch (step->stateNo) {
      case 0: {
        st = static_cast<MergeState*>(env_alloc(core->environment, int32_t(sizeof(MergeState))));
        if (st == nullptr) return VNR_ERROR_MALLOC;
        mem_set(st, 0, sizeof(*st));
        step->state = st;
        s = HDRUtil_getAvgStdevYs(core->executor, core->mean, core->stdev, core->images, n, 5000);
        if (s != VNR_OK) return s;
        // An insertion sort of indices by rising mean, with equal means kept in frame order. Means
        // 120, 40, 90 give order 1, 2, 0, and the inverse rank 2, 0, 1.
        for (int32_t i = 0; i < n; ++i) {
          int32_t j = i;
          while (j > 0 && core->mean[core->order[j - 1]] > core->mean[i]) {
            core->order[j] = core->order[j - 1];
            --j;
          }
          core->order[j] = i;
        }
        for (int32_t i = 0; i < n; ++i) core->rank[core->order[i]] = i;
        st->fallback = core->images[0];
        if (n == 1) {
          step->stateNo = kLumivexStateRelease;
          break;
        }
        // The next state is stored before the child step is pushed, so this step goes on at 110
        // once alignment is done.
        step->stateNo = 110;
        return Lumivexma2_VM_alignImages(core);
      }
      case 110:
        step->stateNo = core->failure != 0 ? kLumivexStateRelease : 120;
        break;
      case 120:
        if (!core->params.ghostRemoval) {
          step->stateNo = 300;
          break;
        }
        step->stateNo = 130;
        return Lumivexma2_VM_removeGhost(core);
      case 130:
        step->stateNo = core->failure != 0 ? kLumivexStateRelease : 300;
        break;
      case 300:
        st->i = 1;
        step->stateNo = 310;
        break;
      case 310: {
        const int32_t i = st->i;
        core->meanFrame0 = core->mean[0];
        core->meanFrameI = core->mean[i];
        // Intermediate results go into slot 1, the last one into slot n, the output. With three
        // frames: 0 and 1 into slot 1, then slot 1 and 2 into slot 3. The destination is therefore
        // also a source in each merge but the last.
        Image* dst = i < n - 1 ? core->images[1] : core->images[n];
        Image* a = i == 1 ? core->images[0] : core->images[1];
        step->stateNo = 320;
        return Lumivex_VM_merge2(core, dst, a, core->images[i], i == n - 1, i);
      }
      case 320:
        ++st->i;
        step->stateNo = st->i < n ? 310 : kLumivexStateRelease;
        break;
      // Reached on success, failure or a single frame. Except on success, frame 0 is blended with
      // itself under a zero mask, which copies it to the output and applies the single-image
      // stretch.
      case kLumivexStateRelease: {
        if (n >= 2 && core->failure == 0) return Lumivex_finishStep(core);
        const Image* src = st->fallback;
        Image mask;
        construct_Image(&mask, core->environment);
        s = lumivex_make_u8(core, &mask, src->width, src->height);
        if (s == VNR_OK) s = ImageUint8_clear(&mask, 0);
        if (s == VNR_OK) s = Lumivex_doBlend(core, core->images[n], src, src, &mask, 1);
        s |= lumivex_release(&mask);
        if (s != VNR_OK) return s;
        return Lumivex_finishStep(core);
      }
      default:
        return Lumivex_finishStep(core);
    }
  }
}

// Returns 1 without doing the work when the core has no threads, and the caller then drives it
// through process. Frame slots 0 to n - 1 are followed by the output in slot n, so ten frames use
// eleven slots.
ErrorCode Lumivex_merge(Lumivex* core, Image* output, Image** frames, int32_t n) {
  if (core == nullptr || output == nullptr || frames == nullptr || n < 1 || n > 10) return VNR_ERROR_PARAM;
  const int32_t w = output->width, h = output->height;
  if (w < 100 || w > 8192 || h < 100 || h > 8192 || !Lumivex_checkImagePlanes(output)) return VNR_ERROR_PARAM;
  for (int32_t i = 0; i < n; ++i)
    if (frames[i] == nullptr || frames[i]->width != w || frames[i]->height != h ||
        !Lumivex_checkImagePlanes(frames[i]))
      return VNR_ERROR_PARAM;
  // A step left on the stack means an earlier merge is still open; its state must not be
  // overwritten.
  if (core->top != nullptr) return VNR_ERROR_STATE;
  core->ghostFactor = Lumivex_ghostShrinkFactor(w, h);
  core->maskFactor = Lumivex_maskShrinkFactor(w, h, core->params.mergeSmoothness);
  core->reliableRect[0] = 0, core->reliableRect[1] = 0, core->reliableRect[2] = w, core->reliableRect[3] = h;
  core->failure = 0;
  core->count = n;
  for (int32_t i = 0; i < n; ++i) core->images[i] = frames[i];
  core->images[n] = output;
  core->mergeStarted = 1;
  core->inPlace = output->dat0 == frames[0]->dat0;
  const ErrorCode s = Lumivexma2_VM_merge(core);
  if (s != VNR_OK) return s;
  if (core->threads == 0) return 1;
  return Lumivex_runThreads(core);
}

}  // namespace vnr::VNR_INSTANCE
