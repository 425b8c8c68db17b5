// Ghost detection and removal between brightness neighbours.
#include "engines/hdr/lumivex_ghost.h"

#include "engines/hdr/lumivex_cparam.h"
#include "hdrutil/hdrutil_blend.h"
#include "hdrutil/hdrutil_boxblur.h"
#include "hdrutil/hdrutil_filter3x3.h"
#include "hdrutil/hdrutil_lut.h"
#include "hdrutil/hdrutil_mvl8_or.h"
#include "hdrutil/hdrutil_shiftev.h"
#include "hdrutil/hdrutil_shrink_y.h"
#include "hdrutil/hdrutil_stretch.h"
#include "hdrutil/hdrutil_yimage_op.h"
#include "image/image_copy.h"
#include "image/image_simple.h"
#include "runtime/memory.h"
#include "runtime/priority_queue_int32.h"

namespace vnr::VNR_INSTANCE {

namespace {

// At most this many pyramid levels are made per neighbour pair. The level loop in state 0 also
// stops once a further halving would leave fewer than kMinLevelPixels pixels, but level 0 is made
// whatever its size.
constexpr int32_t kMaxLevels = 8;
constexpr int32_t kMinLevelPixels = 1600;

// The working state of one removal run, kept on the heap because the step function returns to its
// caller and is entered again midway. The Image members from G to T must stay contiguous, with G
// first and T last, since images_of walks them as one array; a new image belongs between the two
// and any other field after T. luma and cparam are indexed by brightness position, not by image
// index, and have room for ten frames.
struct GhostState {
  Image G;
  Image luma[10];
  Image A[kMaxLevels];
  Image B[kMaxLevels];
  Image work;
  Image blur;
  Image take;
  Image pass;
  Image F;
  Image T;
  const Image* current;
  const Image* previous;
  // Entry i is the fitted curve between positions i and i - 1, leading from the brighter level
  // scale to the darker one. Entry 0 has no darker neighbour and stays the identity.
  HDRUtilCParam cparam[10];
  uint8_t* luts;  // lutA, then lutB
  int32_t levels;
  int32_t i;
  int32_t j;
  int32_t m;
  // Set once the images have been constructed; release_all touches nothing before that.
  int32_t built;
};

Image* images_of(GhostState* st, int32_t* count) {
  *count = int32_t((&st->T - &st->G) + 1);
  return &st->G;
}

// Errors are OR-ed together rather than returned early, so one failed release does not keep the
// remaining buffers alive.
ErrorCode release_all(Lumivex* core, GhostState* st) {
  ErrorCode s = VNR_OK;
  if (st != nullptr && st->built) {
    int32_t n = 0;
    Image* im = images_of(st, &n);
    for (int32_t i = 0; i < n; ++i) s |= lumivex_release(&im[i]);
    s |= env_release(core->environment, st->luts);
    st->luts = nullptr;
  }
  return s;
}

// Positions run from the darkest frame to the brightest, as the argument order of the curve
// estimate in state 120 requires. core->order turns a position into an index into core->images.
const Image* frame_at(Lumivex* core, int32_t position) {
  return core->images[core->order[position]];
}

int32_t ceil_div(int32_t a, int32_t b) {
  return int32_t((int64_t(a) + b - 1) / b);
}

// The number of bits needed to store v: 0 gives 0, 255 gives 8 and 256 gives 9. The 64-bit shift
// keeps the comparison free of overflow up to the cap of 31.
int32_t bits_for(int32_t v) {
  int32_t b = 0;
  while (b < 31 && (int64_t(1) << b) <= v) ++b;
  return b;
}

// Follows parents to the root and halves the path on the way, by pointing each visited entry at
// its grandparent. This writes to the table even though the caller only asks a question.
int32_t find_root(int32_t* parent, int32_t a) {
  while (parent[a] != a) {
    parent[a] = parent[parent[a]];
    a = parent[a];
  }
  return a;
}

}  // namespace

// Builds the table that turns an absolute difference into a ghost strength. Differences up to t
// become 0; above it the excess is scaled by g, a fixed-point factor with 15 fraction bits,
// rounded and added to t. With t = 10 and g = 65536 (a gain of 2), v = 20 gives 10 + 20 = 30. The
// result is clamped to 0..255.
void Lumivex_makeGhostLut(uint8_t* lut, int32_t t, int32_t g) {
  for (int32_t v = 0; v < 256; ++v) {
    int64_t r = v <= t ? 0 : t + (((int64_t(v) - t) * g + 16384) >> 15);
    lut[v] = uint8_t(r < 0 ? 0 : r > 255 ? 255 : r);
  }
}

// Hysteresis threshold, done in place: pixels of at least 4 form 4-connected components, and a
// component survives only if its peak exceeds 39. Survivors become 255 and everything else 0, with
// the number of surviving pixels in count. A faint fringe of 5 is thus kept beside a peak of 40
// but dropped when it stands alone. On an allocation failure count is not written, so check the
// result first.
ErrorCode Lumivex_selectGhosts(Lumivex* core, Image* ghost, int64_t* count) {
  const int32_t w = ghost->width, h = ghost->height;
  const int64_t n = int64_t(w) * h;
  // A label is opened only where neither the left nor the upper neighbour has one, so two adjacent
  // pixels cannot both open one. The worst case is a checkerboard: 3 x 3 pixels give at most 5
  // labels, and half is 6.
  const int64_t half = (n + 1) / 2 + 1;
  auto* labels = static_cast<int32_t*>(env_alloc(core->environment, int32_t(n * 4)));
  auto* parent = static_cast<int32_t*>(env_alloc(core->environment, int32_t(half * 4)));
  auto* maxima = static_cast<int32_t*>(env_alloc(core->environment, int32_t(half * 4)));
  ErrorCode s = VNR_OK;
  if (labels == nullptr || parent == nullptr || maxima == nullptr) {
    s = VNR_ERROR_MALLOC;
  } else {
    const int32_t pitch = image_pitch(ghost, 0);
    int32_t next = 0;
    for (int32_t y = 0; y < h; ++y) {
      const uint8_t* row = ghost->dat0 + int64_t(y) * pitch;
      for (int32_t x = 0; x < w; ++x) {
        const int64_t idx = int64_t(y) * w + x;
        labels[idx] = -1;
        if (row[x] < 4) continue;
        const int32_t left = x > 0 ? labels[idx - 1] : -1;
        const int32_t up = y > 0 ? labels[idx - w] : -1;
        int32_t l;
        if (left < 0 && up < 0) {
          if (next >= half) continue;  // cannot happen with 4-connectivity; keeps the tables in bounds
          l = next++;
          parent[l] = l;
          maxima[l] = 0;
        } else if (left < 0 || up < 0) {
          l = find_root(parent, left < 0 ? up : left);
        } else {
          // Two components meet here. The smaller root wins and takes over the larger peak, so the
          // peak found at a root covers all that was merged into it. If both roots are the same,
          // the assignments change nothing.
          const int32_t a = find_root(parent, left), b = find_root(parent, up);
          l = a < b ? a : b;
          const int32_t o = a < b ? b : a;
          parent[o] = l;
          if (maxima[o] > maxima[l]) maxima[l] = maxima[o];
        }
        labels[idx] = l;
        if (row[x] > maxima[l]) maxima[l] = row[x];
      }
    }
    for (int32_t l = 0; l < next; ++l) {
      const int32_t r = find_root(parent, l);
      if (maxima[l] > maxima[r]) maxima[r] = maxima[l];
    }
    int64_t c = 0;
    for (int32_t y = 0; y < h; ++y) {
      uint8_t* row = ghost->dat0 + int64_t(y) * pitch;
      for (int32_t x = 0; x < w; ++x) {
        const int32_t l = labels[int64_t(y) * w + x];
        // A stored label may have lost its root status in a later union, so the root is looked up
        // again before its peak is read.
        const bool keep = l >= 0 && maxima[find_root(parent, l)] > 39;
        row[x] = keep ? 255 : 0;
        c += keep;
      }
    }
    *count = c;
  }
  s |= env_release(core->environment, labels);
  s |= env_release(core->environment, parent);
  s |= env_release(core->environment, maxima);
  return s;
}

namespace {

// One record per seed region. A region is sampled at most once per four pixels of every second row,
// so its counters stay below 2^24 for the largest accepted frame; the decision widens them to 64 bits.
struct Region {
  uint32_t dark;     // darker-frame samples below 10
  uint32_t bright;   // brighter-frame samples above 229
  uint32_t samples;  // samples taken
  int32_t maximum;   // largest ghost value seen
};
static_assert(sizeof(Region) == 16);

// Byte offset of pixel x's luma in a row of plane 0.
int64_t luma_offset(int32_t format, int32_t x) {
  switch (format) {
    case 15:
    case 16:
      return int64_t(x) * 2;
    case 19:
    case 20:
      return int64_t(x) * 2 + 1;
    default:
      return x;
  }
}

}  // namespace

// Decides for each ghost region whether the darker frame of a pair serves as its reference. The
// ghost map is split into regions, the exposure of both frames is sampled within each, and the
// region's values go to take (use the darker frame) or pass (leave it to a brighter one). At most
// one of the two is nonzero at a pixel. core->referenceFlag must be set before the call, and take
// and pass must not share memory with ghost, which is still read while they are written.
ErrorCode Lumivex_makeBlendMask(Lumivex* core, Image* take, Image* pass, const Image* ghost,
                                const Image* darker, const Image* brighter) {
  const int32_t w2 = ghost->width, h2 = ghost->height;
  const int32_t w = darker->width, h = darker->height;
  const int32_t f = darker->format;
  if (!((f >= 15 && f <= 16) || (f >= 19 && f <= 20) || (f >= 24 && f <= 28)) || brighter->format != f)
    return VNR_ERROR_UNSUPPORTED;
  const int32_t bx = bits_for(w2 - 1), by = bits_for(h2 - 1);
  // Position and ghost value share one 32-bit queue key, so the coordinates may use 24 bits and
  // leave 8 for the value. A 1000 x 750 map needs 10 + 10 bits. The limit also keeps n * 4 well
  // within an int32_t.
  if (bx + by > 24) return VNR_ERROR_UNSUPPORTED;
  const int64_t n = int64_t(w2) * h2;
  Environment* env = core->environment;
  // The scratch tables live one after another, so the call's peak stays within its share of the work
  // buffer: the union-find table only while the seeds are labelled, the queue only while the regions
  // grow, and the region records only from then on.
  auto* labels = static_cast<int32_t*>(env_alloc(env, int32_t(n * 4)));
  auto* parent = static_cast<int32_t*>(env_alloc(env, 65536 * 4));
  Region* regions = nullptr;
  PriorityQueueInt32 queue;
  // Constructed ahead of the allocation checks, because the destruct call at the end runs on the
  // failure path too.
  construct_PriorityQueueInt32(&queue, env);
  ErrorCode s = VNR_OK;
  const int32_t gp = image_pitch(ghost, 0);
  const auto G = [&](int32_t x, int32_t y) { return int32_t(ghost->dat0[int64_t(y) * gp + x]); };
  if (labels == nullptr || parent == nullptr) {
    s = VNR_ERROR_MALLOC;
  } else {
    // Seeds: components of G > 16.
    int32_t next = 0;
    for (int32_t y = 0; y < h2; ++y)
      for (int32_t x = 0; x < w2; ++x) {
        const int64_t idx = int64_t(y) * w2 + x;
        labels[idx] = -1;
        if (G(x, y) <= 16) continue;
        const int32_t left = x > 0 ? labels[idx - 1] : -1;
        const int32_t up = y > 0 ? labels[idx - w2] : -1;
        if (left < 0 && up < 0) {
          // The table has 65536 entries. Past the limit a pixel that would open a new label stays
          // at -1, and the growing below may still add it to a neighbouring region.
          if (next >= 65535) continue;
          parent[next] = next;
          labels[idx] = next++;
        } else if (left < 0 || up < 0) {
          labels[idx] = find_root(parent, left < 0 ? up : left);
        } else {
          const int32_t a = find_root(parent, left), b = find_root(parent, up);
          const int32_t l = a < b ? a : b;
          parent[a < b ? b : a] = l;
          labels[idx] = l;
        }
      }
    // Roots renumbered in label order, in the union-find table itself. The smaller root wins every
    // union, so a label's parent is never above it: in increasing order, each entry first becomes its
    // root (the parent's entry already is one), then the root's number, which the root's own entry,
    // visited earlier, already holds.
    for (int32_t l = 0; l < next; ++l) parent[l] = parent[parent[l]];
    int32_t roots = 0;
    // Example: entries {0, 0, 2, 1} become {0, 0, 2, 0} in the first loop and {0, 0, 1, 0} here,
    // with roots = 2. The labels then serve directly as indexes into the region records.
    for (int32_t l = 0; l < next; ++l) parent[l] = parent[l] == l ? roots++ : parent[parent[l]];
    for (int64_t i = 0; i < n; ++i)
      if (labels[i] >= 0) labels[i] = parent[labels[i]];
    s = env_release(env, parent);
    // Cleared so that the release at the end does not hand back the same pointer again.
    parent = nullptr;
    // Region growing from the largest ghost value.
    if (s == VNR_OK) s = PriorityQueueInt32_setCapacity(&queue, int32_t(n));
    // Packs x into the low bits, y above it and the ghost value on top. Subtracting 128 makes the
    // signed order of keys follow the value, from -128 for 0 to 127 for 255. With bx = 4 and by =
    // 3, x = 5, y = 2 and value 130 give 5 + 32 + 256 = 293, from which the masks below recover 5
    // and 2.
    const auto key = [&](int32_t x, int32_t y) {
      return int32_t(uint32_t(x) | uint32_t(y) << bx | uint32_t(G(x, y) - 128) << (bx + by));
    };
    for (int32_t y = 0; y < h2 && s == VNR_OK; ++y)
      for (int32_t x = 0; x < w2 && s == VNR_OK; ++x)
        if (labels[int64_t(y) * w2 + x] >= 0) s = PriorityQueueInt32_add(&queue, key(x, y));
    while (s == VNR_OK && queue.size > 0) {
      const uint32_t k = uint32_t(PriorityQueueInt32_remove(&queue));
      const int32_t x = int32_t(k & ((1u << bx) - 1)), y = int32_t((k >> bx) & ((1u << by) - 1));
      // Keys come out with the largest value first, so from the first zero on only zeros remain.
      // Zero pixels bordering a region carry its label by then, but growth does not go past them.
      if (G(x, y) == 0) break;
      const int32_t l = labels[int64_t(y) * w2 + x];
      const int32_t nx[4] = {x - 1, x, x + 1, x}, ny[4] = {y, y - 1, y, y + 1};
      for (int c = 0; c < 4 && s == VNR_OK; ++c) {
        if (nx[c] < 0 || ny[c] < 0 || nx[c] >= w2 || ny[c] >= h2) continue;
        int32_t* t = &labels[int64_t(ny[c]) * w2 + nx[c]];
        // The first region to reach a pixel keeps it. As strong pixels are expanded first, regions
        // meet along the weak valleys between them.
        if (*t >= 0) continue;
        *t = l;
        s = PriorityQueueInt32_add(&queue, key(nx[c], ny[c]));
      }
    }
    s |= destruct_PriorityQueueInt32(&queue);
    if (s == VNR_OK) {
      // Asks for at least one record, so that a map without seeds does not lead to a zero-sized
      // request.
      regions = static_cast<Region*>(env_alloc(env, int32_t(sizeof(Region)) * (roots > 0 ? roots : 1)));
      if (regions == nullptr) s = VNR_ERROR_MALLOC;
    }
    for (int32_t r = 0; s == VNR_OK && r < roots; ++r) regions[r] = Region{0, 0, 0, 0};
    // Region statistics on the full-size frames.
    if (s == VNR_OK) {
      // Scale factors from frame to ghost map with 15 fraction bits. For w = 4000 and w2 = 1000,
      // sx is 8192 and x = 8 lands on column 2. Rounding down keeps gx below w2 and gy below h2.
      const int32_t sx = int32_t((int64_t(w2) << 15) / w), sy = int32_t((int64_t(h2) << 15) / h);
      const int32_t dp = image_pitch(darker, 0), bp = image_pitch(brighter, 0);
      for (int32_t y = 0; y <= h - 2; y += 2) {
        const uint8_t* dr = darker->dat0 + int64_t(y) * dp;
        const uint8_t* br = brighter->dat0 + int64_t(y) * bp;
        const int32_t gy = int32_t((int64_t(y) * sy) >> 15);
        // Each step looks up the map once and takes luma at x and x + 2 from both frames, hence
        // the two samples added below. Up to three columns at the right edge are left out.
        for (int32_t x = 0; x + 4 <= w; x += 4) {
          const int32_t gx = int32_t((int64_t(x) * sx) >> 15);
          const int32_t l = labels[int64_t(gy) * w2 + gx];
          if (l < 0) continue;
          Region& r = regions[l];
          if (G(gx, gy) > r.maximum) r.maximum = G(gx, gy);
          for (int32_t o = 0; o <= 2; o += 2) {
            r.dark += dr[luma_offset(f, x + o)] < 10;
            r.bright += br[luma_offset(f, x + o)] > 229;
          }
          r.samples += 2;
        }
      }
      const int32_t tp = image_pitch(take, 0), pp = image_pitch(pass, 0);
      for (int32_t y = 0; y < h2; ++y)
        for (int32_t x = 0; x < w2; ++x) {
          const int32_t l = labels[int64_t(y) * w2 + x];
          uint8_t* t = take->dat0 + int64_t(y) * tp + x;
          uint8_t* p = pass->dat0 + int64_t(y) * pp + x;
          *t = 0;
          *p = 0;
          // A region without a sampled peak above 250 is dropped from both masks. A region that
          // met no sample has a maximum of 0 and ends here too, so the ratios below are formed
          // only for regions with samples.
          if (l < 0 || regions[l].maximum <= 250) continue;
          const Region& r = regions[l];
          const int64_t dark = r.dark, bright = r.bright, samples = r.samples;
          bool toDarker;
          // With the flag clear, the darker frame is taken only if the brighter one is clipped: 10
          // % bright samples, or 5 % when they also number three times the dark ones. With it set,
          // the darker frame is the default and is passed over only if at least 5 % of its samples
          // are dark and they reach three times the bright ones. Of 1000 samples, 60 bright and 10
          // dark give take in the first case; 60 dark and 10 bright give pass in the second.
          if (core->referenceFlag == 0)
            toDarker =
                bright * 100 >= samples * 10 || (bright * 100 >= samples * 5 && bright * 100 >= dark * 300);
          else
            toDarker = dark * 100 < samples * 5 || dark * 100 < bright * 300;
          (toDarker ? *t : *p) = uint8_t(G(x, y));
        }
    }
  }
  s |= destruct_PriorityQueueInt32(&queue);
  s |= env_release(env, labels);
  s |= env_release(env, parent);
  s |= env_release(env, regions);
  return s;
}

ErrorCode Lumivexma2_VM_removeGhost(Lumivex* core) {
  return Lumivex_pushStep(core, Lumivexma2_stepRemoveGhost, nullptr);
}

// A resumable state machine. States 110 to 180 run once per brightness position and collect the
// differences between neighbours in G; 190 to 210 turn G into a widened ghost mask; 220 repaints
// the ghost areas of the frames in place. The only wait for another step is in state 120, after
// which execution re-enters at 130 with its data taken from step->state.
ErrorCode Lumivexma2_stepRemoveGhost(Lumivex* core, void*) {
  LumivexStep* step = lumivex_top(core);
  auto* st = static_cast<GhostState*>(step->state);
  const int32_t n = core->count;
  const int32_t w = core->images[0]->width, h = core->images[0]->height, k = core->ghostFactor;
  const int32_t w2 = ceil_div(w, k), h2 = ceil_div(h, k);
  ParallelExecutor* ex = core->executor;
  Environment* env = core->environment;
  const LumivexParams& P = core->params;
  ErrorCode s = VNR_OK;
  for (;;) {
    switch (step->stateNo) {
      case 0: {
        st = static_cast<GhostState*>(env_alloc(env, int32_t(sizeof(GhostState))));
        if (st == nullptr) return VNR_ERROR_MALLOC;
        mem_set(st, 0, sizeof(*st));
        step->state = st;
        int32_t count = 0;
        Image* im = images_of(st, &count);
        for (int32_t i = 0; i < count; ++i) construct_Image(&im[i], env);
        // The images become releasable only now, after their construction, so the flag and the
        // cancel state are set after the loop and before the first call that can fail.
        st->built = 1;
        step->cancelState = kLumivexStateRelease;
        for (int32_t p = 0; p < 10; ++p) HDRUtilCParam_setIdentity(&st->cparam[p]);
        if ((s = lumivex_make_u8(core, &st->G, w2, h2)) != VNR_OK) return s;
        // State 160 merges each pair into G by maximum, so it has to start at zero.
        ImageUint8_clear(&st->G, 0);
        for (int32_t p = 0; p < n; ++p)
          if ((s = lumivex_make_u8(core, &st->luma[p], w2, h2)) != VNR_OK) return s;
        int32_t lw = w2, lh = h2;
        st->levels = 0;
        do {
          if ((s = lumivex_make_u8(core, &st->A[st->levels], lw, lh)) != VNR_OK) return s;
          if ((s = lumivex_make_u8(core, &st->B[st->levels], lw, lh)) != VNR_OK) return s;
          ++st->levels;
          // Sizes are halved rounding up. A 400 x 300 map gives 200 x 150, 100 x 75 and 50 x 38;
          // the next, 25 x 19, has only 475 pixels, so levels is 4.
          lw = (lw + 1) / 2;
          lh = (lh + 1) / 2;
        } while (st->levels < kMaxLevels && int64_t(lw) * lh >= kMinLevelPixels);
        st->luts = static_cast<uint8_t*>(env_alloc(env, 512));
        if (st->luts == nullptr) return VNR_ERROR_MALLOC;
        Lumivex_makeGhostLut(core->ghostLut, P.ghostThreshold, P.ghostGain);
        st->i = 0;
        step->stateNo = 110;
        break;
      }
      case 110:
        // On the first pass this copies the null left by mem_set, which is harmless because
        // position 0 goes from state 120 straight to 180.
        st->previous = st->current;
        st->current = frame_at(core, st->i);
        if ((s = HDRUtil_shrinkY(ex, &st->luma[st->i], st->current, k)) != VNR_OK) return s;
        step->stateNo = 120;
        break;
      case 120:
        if (st->i > 0) {
          // The next state is stored before returning, since the pushed step has to run and fill
          // cparam and both tables before state 130 may read them.
          step->stateNo = 130;
          return Lumivexma2_VM_estimateCParam(core, &st->cparam[st->i], st->luts, st->luts + 256, st->current,
                                              st->previous);
        }
        step->stateNo = 180;
        break;
      case 130: {
        const double gain = st->cparam[st->i].ch[0][0], ex0 = st->cparam[st->i].ch[0][1];
        // Written as a negated condition so that a NaN from the fit is rejected as well.
        if (!(gain <= 1.2 && ex0 >= 0.8)) {
          core->failure |= kLumivexFailExposure;
          if (!P.failSoft) return VNR_ERROR_GENERIC;
          // In soft mode the step ends without an error and with the frames unchanged, as they are
          // written only in state 220. core->failure records the cause.
          step->stateNo = kLumivexStateRelease;
          break;
        }
        // The two tables bring the neighbours to one level scale. Without them the exposure
        // difference itself would show up as a ghost all over the frame.
        if ((s = HDRUtil_applyLutY(ex, &st->A[0], &st->luma[st->i], st->luts)) != VNR_OK) return s;
        if ((s = HDRUtil_applyLutY(ex, &st->B[0], &st->luma[st->i - 1], st->luts + 256)) != VNR_OK) return s;
        for (int32_t l = 1; l < st->levels; ++l) {
          if ((s = HDRUtil_shrinkY(ex, &st->A[l], &st->A[l - 1], 2)) != VNR_OK) return s;
          if ((s = HDRUtil_shrinkY(ex, &st->B[l], &st->B[l - 1], 2)) != VNR_OK) return s;
        }
        step->stateNo = 140;
        break;
      }
      case 140:
        for (int32_t l = 0; l < st->levels; ++l) {
          Image* a = &st->A[l];
          // From here A holds ghost strength instead of luma. Minimum then maximum removes specks
          // too small for a 3 x 3 window while larger areas regain their extent, and the average
          // softens the edges.
          if ((s = HDRUtil_yImageOp_diff(ex, a, a, &st->B[l])) != VNR_OK) return s;
          if ((s = HDRUtil_applyLutY(ex, a, a, core->ghostLut)) != VNR_OK) return s;
          if ((s = HDRUtil_filter3x3_min(env, ex, a, a)) != VNR_OK) return s;
          if ((s = HDRUtil_filter3x3_max(env, ex, a, a)) != VNR_OK) return s;
          if ((s = HDRUtil_filter3x3_avg(env, ex, a, a)) != VNR_OK) return s;
        }
        step->stateNo = 150;
        break;
      case 150:
        // Runs from coarse to fine, so that A[0] ends up with the strongest response of all
        // levels. The luma in B is no longer needed, and B[l] serves as scratch for the enlarged
        // coarser level.
        for (int32_t l = st->levels - 2; l >= 0; --l) {
          if ((s = HDRUtil_stretch(ex, &st->B[l], &st->A[l + 1], 2)) != VNR_OK) return s;
          if ((s = HDRUtil_yImageOp_max(ex, &st->A[l], &st->A[l], &st->B[l])) != VNR_OK) return s;
        }
        step->stateNo = 160;
        break;
      case 160:
        if ((s = HDRUtil_yImageOp_max(ex, &st->G, &st->G, &st->A[0])) != VNR_OK) return s;
        step->stateNo = 180;
        break;
      case 180:
        ++st->i;
        step->stateNo = st->i < n ? 110 : 190;
        break;
      case 190: {
        // Released before the later stages allocate their own buffers, including the full-size
        // ones. release_all visits the same images again, and luts is cleared so that it is not
        // released twice.
        for (int32_t p = 0; p < 10; ++p) s |= lumivex_release(&st->luma[p]);
        for (int32_t l = 0; l < kMaxLevels; ++l) s |= lumivex_release(&st->A[l]) | lumivex_release(&st->B[l]);
        s |= env_release(env, st->luts);
        st->luts = nullptr;
        if (s != VNR_OK) return s;
        int64_t c = 0;
        if ((s = Lumivex_selectGhosts(core, &st->G, &c)) != VNR_OK) return s;
        if (c == 0) {
          step->stateNo = kLumivexStateRelease;
          break;
        }
        // ghostRate is a percentage of the map: at 30, a map of 120000 pixels fails once more than
        // 36000 of them are ghosts.
        if (c * 100 > int64_t(P.ghostRate) * w2 * h2) {
          core->failure |= kLumivexFailGhostArea;
          if (!P.failSoft) return VNR_ERROR_GENERIC;
          step->stateNo = kLumivexStateRelease;
          break;
        }
        step->stateNo = 200;
        break;
      }
      case 200: {
        Image* g = &st->G;
        if ((s = HDRUtil_filter3x3_max(env, ex, g, g)) != VNR_OK) return s;
        if ((s = HDRUtil_filter3x3_avg(env, ex, g, g)) != VNR_OK) return s;
        if ((s = lumivex_make_u8(core, &st->work, w2, h2)) != VNR_OK) return s;
        if ((s = lumivex_make_u8(core, &st->blur, w2, h2)) != VNR_OK) return s;
        const int32_t m = w2 < h2 ? w2 : h2;
        int32_t d = 1;
        // Each round blurs the mask three times, which approximates a Gaussian, and merges the
        // result into g, so the next round starts from the wider mask. The radius grows with the
        // shorter side m: for m = 750, d runs through 1, 11, 21, 31 and r through 2, 5, 9, 12. For
        // very small maps d shrinks slightly, but r stays at 2.
        for (int round = 0; round < 4; ++round) {
          const int32_t r = d / 3 + 2;
          if ((s = HDRUtil_boxblur(ex, &st->blur, g, &st->work, r, env)) != VNR_OK) return s;
          if ((s = HDRUtil_boxblur(ex, &st->blur, &st->blur, &st->work, r, env)) != VNR_OK) return s;
          if ((s = HDRUtil_boxblur(ex, &st->blur, &st->blur, &st->work, r, env)) != VNR_OK) return s;
          if ((s = HDRUtil_mvl8_or(ex, g, g, &st->blur)) != VNR_OK) return s;
          d = d + (15 * m + 999) / 1000 - 2;
        }
        if ((s = HDRUtil_filter3x3_avg(env, ex, g, g)) != VNR_OK) return s;
        if ((s = lumivex_release(&st->work) | lumivex_release(&st->blur)) != VNR_OK) return s;
        step->stateNo = 210;
        break;
      }
      case 210:
        if ((s = lumivex_make_u8(core, &st->take, w2, h2)) != VNR_OK) return s;
        if ((s = lumivex_make_u8(core, &st->pass, w2, h2)) != VNR_OK) return s;
        if ((s = lumivex_make_u8(core, &st->F, w, h)) != VNR_OK) return s;
        st->j = 0;
        step->stateNo = 220;
        break;
      case 220: {
        const Image* f0 = core->images[0];
        // Tries the positions from dark to bright as the reference. Each takes the regions granted
        // to it and hands the rest on through G; the brightest accepts whatever is left. Frames
        // are painted in place, so later rounds read pixels that earlier ones have already
        // replaced.
        for (st->j = 0; st->j < n; ++st->j) {
          const int32_t j = st->j;
          const Image* ref;
          if (j < n - 1) {
            // Lumivex_makeBlendMask reads this flag, so it must be set first. It is true when the
            // reference candidate is image 0 of the input order.
            core->referenceFlag = core->order[j] == 0;
            if ((s = Lumivex_makeBlendMask(core, &st->take, &st->pass, &st->G, frame_at(core, j),
                                           frame_at(core, j + 1))) != VNR_OK)
              return s;
            if ((s = Image_copy(&st->G, &st->pass)) != VNR_OK) return s;
            ref = &st->take;
          } else {
            ref = &st->G;
          }
          if ((s = HDRUtil_stretch(ex, &st->F, ref, k)) != VNR_OK) return s;
          // The level-shifted reference exists only while it is painted in: the blend mask of the next
          // reference position needs its room.
          st->T.env = env;
          if ((s = Image_init(&st->T, w, h, nullptr, f0->format)) != VNR_OK) return s;
          for (st->m = 0; st->m < n; ++st->m) {
            const int32_t m = st->m;
            if (m == j) continue;
            HDRUtilCParam c;
            HDRUtilCParam_setIdentity(&c);
            const int32_t hi = m > j ? m : j, lo = m < j ? m : j;
            // Chains the neighbour curves between j and m. For j = 3 and m = 1 it combines entries
            // 3 and 2, leading from the level of position 3 down to that of 1. For j = 1 and m = 3
            // the same chain is inverted, because the entries lead from bright to dark.
            for (int32_t l = hi; l >= lo + 1; --l) HDRUtilCParam_mul(&c, &st->cparam[l], &c);
            if (j < m) HDRUtilCParam_inv(&c, &c);
            if ((s = HDRUtil_shiftEV(ex, &st->T, frame_at(core, j), c.ch[0], 200, 260)) != VNR_OK) return s;
            Image* target = core->images[core->order[m]];
            // F, the reference mask enlarged to frame size, controls where the level-matched
            // reference replaces the target. T is refilled for every target, as each has its own
            // level.
            if ((s = HDRUtil_blend(ex, target, target, &st->T, &st->F)) != VNR_OK) return s;
          }
          if ((s = lumivex_release(&st->T)) != VNR_OK) return s;
        }
        step->stateNo = kLumivexStateRelease;
        break;
      }
      case kLumivexStateRelease:
        s = release_all(core, st);
        return s | Lumivex_finishStep(core);
      default:
        return Lumivex_finishStep(core);
    }
  }
}

}  // namespace vnr::VNR_INSTANCE
