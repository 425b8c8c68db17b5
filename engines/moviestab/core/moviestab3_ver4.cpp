// The software-gyro variants Ver4 and Ver4H: one design over both records, their differences read from
// ver4_traits.
#include "engines/moviestab/core/moviestab3_ver4.h"

#include <initializer_list>
#include <limits>
#include <type_traits>

#include "engines/moviestab/core/moviestab3_rings.h"
#include "engines/moviestab/core/moviestab3_slots.h"
#include "engines/moviestab/core/moviestab3_util.h"
#include "engines/moviestab/core/moviestab3_variant_ops.h"
#include "engines/moviestab/deshaker/deshaker_util.h"
#include "runtime/memory.h"
#include "runtime/rawdouble.h"

namespace vnr::VNR_INSTANCE {

namespace {

// history holds the last three motions handed to the smoother, after any replacement or blending;
// calcPseudoMvec builds a substitute motion from them.
constexpr int32_t kHistoryLength = 3;
// rawRing holds the solved frame-to-frame motions before any replacement. output_raw reaches
// delayFrameNum + 1 slots behind the write index, so a delay of 8 or more wraps onto newer
// entries.
constexpr int32_t kRawRingLength = 8;
constexpr double kPseudoWeight = 0.3;
constexpr double kPi = 3.141592653589793;

// What tells the two variants apart.
template <class V>
struct ver4_traits;
template <>
struct ver4_traits<MovieStab3_Ver4> {
  // Passed to construct_Deshaker as its kind, so it is fixed for the life of the record.
  static constexpr uint32_t smoother = DESHAKER_LINEAR;
  static constexpr bool gyro_prior = false;  // gyro samples seed the trackers
  // With ramps, a failure pulls the motion towards a reference by a weight that decays over the
  // following frames. Without them, a failure replaces the motion outright.
  static constexpr bool weight_ramps = false;
  static constexpr bool gyro_settings =
      false;  // time lag, timestamps, frame rate and coefficient to the gyro
  static constexpr bool row_pass = false;
};
template <>
struct ver4_traits<MovieStab3_Ver4H> {
  static constexpr uint32_t smoother = DESHAKER_MIDRANGE;
  static constexpr bool gyro_prior = true;
  static constexpr bool weight_ramps = true;
  static constexpr bool gyro_settings = true;
  static constexpr bool row_pass = true;
};

bool rect_empty(const Rect& r) {
  return r.left >= r.right || r.top >= r.bottom;
}

double clamp_to(double v, double lo, double hi) {
  if (!(v >= lo)) return lo;
  return v > hi ? hi : v;
}

double clamp01(double v) {
  if (!(v >= 0.0)) return 0.0;  // below 0, or not a number
  return v > 1.0 ? 1.0 : v;
}

void reset_motions(MovieStab3_Ver4Common* obj) {
  for (Mvec8Real* m :
       {&obj->correction, &obj->outputScale, &obj->outputTransform, &obj->accumulated, &obj->gyroMotion}) {
    Mvec8Real_setIdentity(m);
  }
}

// Image bytes of a level, 0 for a level without pixels.
int64_t image_bytes(int32_t w, int32_t h, int32_t format) {
  if (w < 1 || h < 1) return 0;
  return image_size(w, h, format, IMAGE_SIZE_BYTES);
}

// Takes the store arrays for `entries` correspondences per slot when fewer are held.
ErrorCode take_store(MovieStab3_Ver4Common* obj, int32_t entries) {
  if (obj->storeTrackedX[0] != nullptr && obj->storeCapacity >= entries) return VNR_OK;
  ErrorCode s = VNR_OK;
  for (int32_t i = 0; i < kVer4StoreSlots; ++i) {
    for (double** p :
         {&obj->storeTrackedX[i], &obj->storeTrackedY[i], &obj->storeBaseX[i], &obj->storeBaseY[i]}) {
      s |= env_release(obj->heap, *p);
      *p = nullptr;
    }
    s |= env_release(obj->heap, obj->storeWeight[i]);
    obj->storeWeight[i] = nullptr;
  }
  // The capacity stays 0 until the last allocation has succeeded. After a failure halfway, the
  // next call therefore fails the test at the top, releases the arrays that were taken and starts
  // again.
  obj->storeCapacity = 0;
  for (int32_t i = 0; i < kVer4StoreSlots; ++i) {
    for (double** p :
         {&obj->storeTrackedX[i], &obj->storeTrackedY[i], &obj->storeBaseX[i], &obj->storeBaseY[i]}) {
      *p = static_cast<double*>(env_alloc(obj->heap, int32_t(sizeof(double)) * entries));
      if (*p == nullptr) return s | VNR_ERROR_MALLOC;
    }
    obj->storeWeight[i] = static_cast<int32_t*>(env_alloc(obj->heap, int32_t(sizeof(int32_t)) * entries));
    if (obj->storeWeight[i] == nullptr) return s | VNR_ERROR_MALLOC;
  }
  obj->storeCapacity = entries;
  return s;
}

ErrorCode release_store(MovieStab3_Ver4Common* obj) {
  ErrorCode s = VNR_OK;
  for (int32_t i = 0; i < kVer4StoreSlots; ++i) {
    for (double** p :
         {&obj->storeTrackedX[i], &obj->storeTrackedY[i], &obj->storeBaseX[i], &obj->storeBaseY[i]}) {
      s |= env_release(obj->heap, *p);
      *p = nullptr;
    }
    s |= env_release(obj->heap, obj->storeWeight[i]);
    obj->storeWeight[i] = nullptr;
  }
  obj->storeCapacity = 0;
  return s;
}

// Estimates the bytes for n trackers over a w x h picture, or -1 when the arguments, the shrink
// ratio, the level count or an int32_t result do not work out. With n = 0 only the two half-size
// INT32 images at the end count.
int32_t buffer_size(int32_t w, int32_t h, int32_t n) {
  if (w < 1 || h < 1 || n < 0) return -1;
  // The same pixel target that init gives the trackers: a quarter of the picture, at most 230400.
  // For 640 x 480 it is 320 * 240 = 76800; for 1920 x 1080 the quarter is 518400 and the cap
  // applies. A change here needs the same change in init.
  const int64_t half = int64_t(h / 2) * (w / 2);
  int32_t k = 0, L = 0;
  if (SoftGyroUtil_calcShrinkRatio(&k, int32_t(half < 230400 ? half : 230400), w, h) != VNR_OK || k < 1)
    return -1;
  if (SoftGyroUtil_calcResoNum(&L, 600, w / k, h / k) != VNR_OK || L < 1) return -1;
  int64_t size = int64_t(n) * 524288;
  int32_t lw = w / k, lh = h / k;
  // Two 8-bit images per tracker and level. Each level loses two pixels and is then halved, so a
  // width of 640 goes to 319 and then 158. One more image at the size below the last level follows
  // the loop; image_bytes gives 0 if that size has vanished.
  for (int32_t l = 0; l < L; ++l) {
    size += 2 * int64_t(n) * image_bytes(lw, lh, IMAGE_FORMAT_UINT8);
    lw = (lw - 2) >> 1;
    lh = (lh - 2) >> 1;
  }
  size += int64_t(n) * image_bytes(lw, lh, IMAGE_FORMAT_UINT8);
  // Half sizes rounded up: a width of 5 gives 3 and a width of 4 gives 2.
  size += 2 * image_bytes((w - 1) / 2 + 1, (h - 1) / 2 + 1, IMAGE_FORMAT_INT32);
  return size > INT32_MAX ? -1 : int32_t(size);
}

// Zeroes the whole record first, so the ring and store pointers are null and the capacities 0
// until init takes them. A failing sub-object does not stop the others from being constructed; the
// errors are gathered in s.
template <class V>
ErrorCode construct(V* obj, Environment* heap) {
  if (obj == nullptr || heap == nullptr) return VNR_ERROR_PARAM;
  mem_set(obj, 0, sizeof *obj);
  obj->heap = heap;
  obj->outputImageWidth = -1;
  obj->outputImageHeight = -1;
  obj->stabilityThresh = 0.03;
  // Ver4H's record gets Ver4's frame rate, fix level and thresholds too: init and stabilize divide by the
  // frame rate.
  obj->frameRate = 30;
  obj->fixLevel = 4;
  obj->trackingRatio = 1.0;
  obj->rawRingLength = kRawRingLength;
  obj->noMovementMask = 1;
  obj->firstFrame = 1;
  // The Q15 twin of fixLevel, 4 * 32768 = 131072, which set_fix_level keeps in step. Ver4 alone
  // maintains it.
  if constexpr (std::is_same_v<V, MovieStab3_Ver4>) obj->fixLevelQ15 = 4 * 32768;
  ErrorCode s = construct_MovieStab3_Gyro(&obj->gyro, heap);
  s |= construct_Deshaker(&obj->smoother, heap, ver4_traits<V>::smoother);
  s |= construct_MovieStab3_Renderer(&obj->renderer, heap);
  s |= construct_MovieStab3_RendererParams(&obj->renderGrid, heap);
  for (SoftGyro& t : obj->trackers) s |= construct_SoftGyro(&t, heap);
  s |= construct_MILsm(&obj->solver, heap);
  reset_motions(obj);
  return s;
}

// Releases the rings and the store that init took, then takes down the sub-objects that construct
// built. Pointers and capacities are reset together, so that no capacity describes a released
// array.
template <class V>
ErrorCode destruct(V* obj) {
  if (obj == nullptr) return VNR_ERROR_PARAM;
  ErrorCode s = env_release(obj->heap, obj->history);
  s |= env_release(obj->heap, obj->stabilityRing);
  s |= env_release(obj->heap, obj->rawRing);
  obj->history = obj->stabilityRing = obj->rawRing = nullptr;
  obj->stabilityRingCapacity = 0;
  s |= release_store(obj);
  s |= destruct_MovieStab3_Renderer(&obj->renderer);
  s |= destruct_MovieStab3_RendererParams(&obj->renderGrid);
  s |= destruct_MovieStab3_Gyro(&obj->gyro);
  s |= destruct_Deshaker(&obj->smoother);
  for (SoftGyro& t : obj->trackers) s |= destruct_SoftGyro(&t);
  s |= destruct_MILsm(&obj->solver);
  return s;
}

// Sets up trackers, solver, gyro, renderer and smoother from the settings made so far, then clears
// the per-stream state. Most errors are gathered in s and the work goes on; bad arguments and
// failed store or ring allocations return at once.
template <class V>
ErrorCode init(V* obj, int32_t w, int32_t h, int32_t ow, int32_t oh, int32_t format, int32_t imageCount,
               int32_t mode) {
  if (obj == nullptr || !variant_ops::init_args_ok(w, h, ow, oh, format, imageCount, mode))
    return VNR_ERROR_PARAM;
  variant_ops::init_geometry(obj, w, h, ow, oh);
  obj->imageCount = imageCount;

  ErrorCode s = VNR_OK;
  double fov = 0.0;
  // fov is worked out from gyro.focalLength after the gyro's init, and both the trackers and the
  // joint solver take it, so this variant has to initialise the gyro before them. Ver4 passes no
  // angle on and initialises its gyro further down.
  if constexpr (ver4_traits<V>::gyro_settings) {
    s |= MovieStab3_Gyro_init(&obj->gyro, w, h);
    fov = RawDouble_atan(2.0 * obj->gyro.focalLength / RawDouble_hypot(double(w), double(h))) * 180.0 / kPi;
  }
  // Features per tracker: 256 in mode 0, 192 in mode 1, 128 otherwise. The same number sizes the
  // correspondence store below, so each tracked feature of the finest level has a place there.
  const int32_t F = mode == 0 ? 256 : mode == 1 ? 192 : 128;
  const int64_t half = int64_t(h >> 1) * (w >> 1);
  for (SoftGyro& t : obj->trackers) {
    // An empty rectangle is not copied, so the tracker keeps the detection area it already holds.
    if (!rect_empty(obj->detectionRect)) {
      const Rect& d = obj->detectionRect;
      t.detectionRect[0] = d.left, t.detectionRect[1] = d.top, t.detectionRect[2] = d.right;
      t.detectionRect[3] = d.bottom;
    }
    t.targetPixelNum = int32_t(half < 230400 ? half : 230400);
    t.featPntNum = F;
    t.lsmKind = 3;
    t.fitMode = 3;
    t.trackRange[0] = 3;
    t.trackRange[1] = 1;
    t.fullResoFlag = 0;
    t.lutFlag = 0;
    t.executor = obj->executor;
    if constexpr (ver4_traits<V>::gyro_settings) {
      t.minResoPixelNum = 600;
      t.coarseMode = 0;
      t.viewAngle = fov;
    }
    // Runs after the fields above are filled in, since it takes its configuration from the record
    // and not from arguments.
    s |= SoftGyro_init(&t, w, h);
    if constexpr (!ver4_traits<V>::gyro_settings) {
      // The two coarsest levels fit with the rotation solver; with one level only that one.
      for (int32_t l = t.resoNum - 1; l >= 0 && l >= t.resoNum - 2; --l) {
        // With resoNum 4 this reaches levels 3 and 2. An error from SoftGyro_init is only
        // gathered, so the loop also runs after a failed init, which is why levelLsm is tested.
        if (t.levelLsm != nullptr) s |= MILsm_init(&t.levelLsm[l], 0, 2);
      }
    }
  }
  // One solver joins three frames: image 0 is frame t - 2, image 1 is t - 1 and image 2 is the
  // newest, t. accumulate_task and restart_task feed it pairs under these numbers.
  s |= MILsm_init(&obj->solver, 3, 3);
  if constexpr (ver4_traits<V>::gyro_settings) s |= MILsm_setCameraParam(&obj->solver, w, h, fov);
  obj->currentTracker = 0;

  if constexpr (!ver4_traits<V>::gyro_settings) s |= MovieStab3_Gyro_init(&obj->gyro, w, h);
  s |= variant_ops::init_render_and_smoother(obj, format, ow, oh);

  reset_motions(obj);
  variant_ops::set_output_scale(obj, ow, oh);
  obj->failureBits = 0;
  obj->gyroFlag = 0;
  // The mask picks the register bits that must all be set before stabilize reports no movement. It
  // is derived from the frame rate here, so a rate set after init does not alter it until the next
  // init, whereas the thresholds in stabilize follow the new rate at once.
  obj->noMovementMask = window_mask(frames_at_rate(obj->frameRate, 4));
  obj->noMovementRegister = obj->fullRegister = 0;
  obj->trackingRatio = 1.0;
  if constexpr (std::is_same_v<V, MovieStab3_Ver4>) {
    // Sixteen frames at 30 frames per second, scaled with the rate and rounded down: 60 gives 32
    // and 25 gives 13. The 64-bit product keeps a large rate from overflowing.
    obj->holdLength = int32_t((int64_t(obj->frameRate) * 16) / 30);
    obj->holdCounter = 0;
    obj->halfRegister = 0;
  } else {
    obj->approachWeight = 0.0;
  }

  // A larger feature count (a lower mode) than the held store takes larger arrays.
  if (take_store(obj, F) != VNR_OK) return s | VNR_ERROR_MALLOC;
  // Larger arrays may have been kept from an earlier init, so the counts are what marks their old
  // contents as gone.
  for (int32_t& c : obj->storeCount) c = 0;
  obj->storeSlot = 0;
  if (!variant_ops::take_history_rings(obj, kHistoryLength, kRawRingLength, &s)) return s;
  // Makes the next add_image give all three trackers the same base image, so the pictures of an
  // earlier stream are not tracked against.
  obj->firstFrame = 1;
  return s;
}

// The newest frame's images already exist as the base images of the current tracker, because
// add_image set them there first. The target borrows them by swapping its curImages pointer for
// the call, passes no image of its own, and gets its pointer back whether or not the call failed,
// so each tracker ends up holding its own images again.
int32_t track_task(void* data) {
  auto* t = static_cast<MovieStab3_Ver4_TrackTask*>(data);
  Image* own = t->target->curImages;
  t->target->curImages = t->current->baseImages;
  const ErrorCode s = SoftGyro_addImage(t->target, nullptr);
  t->target->curImages = own;
  return int32_t(s);
}

// Turns one tracker's finest-level matches into full-size coordinates about the picture centre,
// feeds them to the joint solver as a pair of images, and copies them into a store slot. It also
// reports the share of matches accepted. Both tasks of a frame feed the same solver, under
// different image pairs.
int32_t accumulate_task(void* data) {
  auto* t = static_cast<MovieStab3_Ver4_AccumulateTask*>(data);
  *t->count = 0;
  // A tracker without lists contributes nothing. Its share is not a number, which makes the Ver4H
  // test rho < M false, so missing lists do not count as a moving subject there.
  if (t->lists == nullptr) {
    *t->share = std::numeric_limits<double>::quiet_NaN();
    return VNR_OK;
  }
  const SoftGyroFPList& list = t->lists[0];
  const double r = t->shrink;
  int32_t accepted = 0, rejected = 0;
  ErrorCode s = VNR_OK;
  for (int32_t k = 0; k < list.num; ++k) {
    // Tracked positions are Q15 level pixels, while refX and refY are whole units of the same
    // level. With trackX 3276800, a shrink ratio of 2 and centreX 960 the result is 100 * 2 - 960
    // = -760.
    const double xt = list.trackX[k] * r / 32768.0 - t->centreX;
    const double yt = list.trackY[k] * r / 32768.0 - t->centreY;
    // In centred coordinates, less than -centre means a position left of or above the picture.
    // Such points, and those the tracker flagged as unused, lower the share but reach neither the
    // solver nor the store.
    if (xt < -t->centreX || yt < -t->centreY || list.usedFlag[k] == 0) {
      ++rejected;
      continue;
    }
    const double xb = r * list.refX[k] - t->centreX, yb = r * list.refY[k] - t->centreY;
    // The capacity limits the store alone. Matches beyond it still go to the solver and into the
    // share, and the reported count is cut back so that restart_task does not read past the
    // arrays.
    if (accepted < t->capacity) {
      t->baseX[accepted] = xb;
      t->baseY[accepted] = yb;
      t->trackedX[accepted] = xt;
      t->trackedY[accepted] = yt;
      t->weight[accepted] = list.strength[k];
    }
    s |= MILsm_addReal(t->solver, t->imageI, xb, yb, t->imageJ, xt, yt, double(list.strength[k]));
    ++accepted;
  }
  *t->count = accepted < t->capacity ? accepted : t->capacity;
  *t->share = accepted + rejected > 0 ? double(accepted) / double(accepted + rejected)
                                      : std::numeric_limits<double>::quiet_NaN();
  return int32_t(s);
}

// Prepares the solver for the next frame. The matches just stored link t - 1 to t, and one frame
// later those two are images 0 and 1, so they are entered again under that pair. It must run after
// the solution has been read, because it clears the solver first.
int32_t restart_task(void* data) {
  MovieStab3_Ver4Common* obj = static_cast<MovieStab3_Ver4_RestartTask*>(data)->obj;
  ErrorCode s = MILsm_clear(&obj->solver);
  const int32_t slot = obj->storeSlot;
  for (int32_t k = 0; k < obj->storeCount[slot]; ++k) {
    s |= MILsm_addReal(&obj->solver, 0, obj->storeBaseX[slot][k], obj->storeBaseY[slot][k], 1,
                       obj->storeTrackedX[slot][k], obj->storeTrackedY[slot][k],
                       double(obj->storeWeight[slot][k]));
  }
  return int32_t(s);
}

int32_t deshake_task(void* data) {
  auto* t = static_cast<MovieStab3_Ver4_DeshakeTask*>(data);
  return int32_t(Deshaker_deshake(t->smoother, t->correction, t->motion));
}

// Runs the tasks on the executor (forked, joined) or inline in order.
ErrorCode run_tasks(ParallelExecutor* ex, int32_t (*fn[])(void*), void* const* records, const int32_t* sizes,
                    int32_t n) {
  ErrorCode s = VNR_OK;
  if (ex == nullptr) {
    for (int32_t i = 0; i < n; ++i) s |= ErrorCode(fn[i](records[i]));
    return s;
  }
  // The records point at results on the caller's stack, such as the share of the two-frame
  // tracker. The join therefore runs even when a fork reported an error, and callers can read the
  // results as soon as this returns.
  for (int32_t i = 0; i < n; ++i) s |= ParallelExecutor_fork(ex, fn[i], records[i], sizes[i]);
  s |= ParallelExecutor_join(ex);
  return s;
}

// Makes the new frame the base of the current tracker and tracks it from the two frames before.
// currentTracker moves on in stabilize, not here, so the two calls have to alternate, one pair per
// frame.
template <class V>
ErrorCode add_image(V* obj, const Image* image) {
  if (obj == nullptr || image == nullptr) return VNR_ERROR_PARAM;
  obj->failureBits = 0;
  const int32_t c = obj->currentTracker;
  ErrorCode s = VNR_OK;
  // On the first frame all trackers share one base, so the picture is tracked against itself. On
  // the second frame c is 1: tracker 0 serves as t - 1, and tracker 2, still holding the first
  // frame, stands in for t - 2.
  if (obj->firstFrame) {
    Mvec8Real_setIdentity(&obj->gyroMotion);
    for (SoftGyro& t : obj->trackers) s |= SoftGyro_setBaseImage(&t, image);
    obj->firstFrame = 0;
  } else {
    s |= SoftGyro_setBaseImage(&obj->trackers[c], image);
  }
  SoftGyro* one = &obj->trackers[(c + 2) % 3];  // base frame t - 1
  SoftGyro* two = &obj->trackers[(c + 1) % 3];  // base frame t - 2
  if constexpr (ver4_traits<V>::gyro_prior) {
    if (obj->gyroFlag == 0) {
      // Without samples the trackers first search the whole frame for a shift.
      one->coarseMode = two->coarseMode = 1;
    } else {
      // gyroMotion covers t - 1 to t. Multiplying it by the last entry of the stability ring, t -
      // 2 to t - 1, gives the two-frame motion for the other tracker. Adding L before the modulo
      // keeps the index from going negative when stabilityIndex is 0.
      const int32_t L = obj->stabilityRingLength;
      Mvec8Real G = obj->gyroMotion, H;
      s |= Mvec8Real_mult(&H, &G, &obj->stabilityRing[(obj->stabilityIndex - 1 + L) % L]);
      // The rings keep motions about the picture centre, while the trackers work from the corner.
      // H has to be formed before this step, as its two factors must share one origin.
      s |= MovieStab3_Util_changeOriginMvec(&G, &G, -obj->centreX, -obj->centreY);
      s |= MovieStab3_Util_changeOriginMvec(&H, &H, -obj->centreX, -obj->centreY);
      s |= SoftGyro_setState(one, nullptr, &G);
      s |= SoftGyro_setState(two, nullptr, &H);
    }
  }
  // The two trackers run as tasks on the executor themselves, so they are denied it for that time
  // and do not fork from inside a task. It is handed back after the join.
  for (SoftGyro& t : obj->trackers) t.executor = nullptr;
  MovieStab3_Ver4_TrackTask tasks[2] = {{one, &obj->trackers[c]}, {two, &obj->trackers[c]}};
  int32_t (*fn[2])(void*) = {track_task, track_task};
  void* const records[2] = {&tasks[0], &tasks[1]};
  const int32_t sizes[2] = {int32_t(sizeof tasks[0]), int32_t(sizeof tasks[1])};
  s |= run_tasks(obj->executor, fn, records, sizes, 2);
  for (SoftGyro& t : obj->trackers) t.executor = obj->executor;
  if constexpr (ver4_traits<V>::gyro_prior) {
    if (obj->gyroFlag == 0) {
      one->coarseMode = two->coarseMode = 0;
      // Without samples, gyroMotion is filled with a motion estimated from the history. stabilize
      // later uses it as the reference that a doubtful motion is pulled towards.
      s |= MovieStab3_Util_calcPseudoMvec(obj->history, kHistoryLength, &obj->gyroMotion, kPseudoWeight);
    }
  }
  // The bits describe this frame alone: they start from zero here, and stabilize adds its own
  // findings to them.
  obj->failureBits = 0;
  for (SoftGyro& t : obj->trackers) {
    uint32_t code = 0;
    s |= SoftGyro_getFailureCode(&t, &code);
    if (code & 1u) obj->failureBits |= kMovieStab3FailFeatureless;
    if (code & ~1u) obj->failureBits |= kMovieStab3FailTracker;  // bit 2 and every other bit
  }
  return s;
}

// Ver3's row pass against the rolling shutter, on the lattice: each vertex is moved twice by the share of
// the previous and the newest frame motion (z rotation and translation) that its row has seen.
ErrorCode row_pass(MovieStab3_Ver4H* obj) {
  Mvec8Real S, Sinv;
  ErrorCode s = Mvec8Real_setIdentity(&S);
  s |= Deshaker_getRollingShutterMvec(&obj->smoother, &S);
  s |= Mvec8Real_inv(&Sinv, &S);
  // stabilize has written the newest motion but not yet advanced rawIndex, so that slot is B and
  // the one before it is A. Calling this after the indices move would read the wrong pair.
  const Mvec8Real& A = obj->rawRing[(obj->rawIndex + kRawRingLength - 1) % kRawRingLength];
  const Mvec8Real& B = obj->rawRing[obj->rawIndex];
  double sinA = 0.0, sinB = 0.0;
  s |= Deshaker_Util_calcZRotSin(&A, &sinA, obj->scanlineOrientation);
  s |= Deshaker_Util_calcZRotSin(&B, &sinB, obj->scanlineOrientation);
  // Rounding can carry a sine slightly past 1, where the arcsine is not a number, so it is clamped
  // first.
  const double thetaA = RawDouble_asin(clamp_to(sinA, -1.0, 1.0)),
               thetaB = RawDouble_asin(clamp_to(sinB, -1.0, 1.0));
  // Translations are divided by m[8] because the matrices are homogeneous; a zero there counts as
  // no translation.
  const double ax = A.m[8] != 0.0 ? A.m[2] / A.m[8] : 0.0, ay = A.m[8] != 0.0 ? A.m[5] / A.m[8] : 0.0;
  const double bx = B.m[8] != 0.0 ? B.m[2] / B.m[8] : 0.0, by = B.m[8] != 0.0 ? B.m[5] / B.m[8] : 0.0;
  const double cx = obj->centreX, cy = obj->centreY, coeff = obj->rollingShutterCoeff, height = obj->height;
  const Rect& rr = obj->renderingRect;
  const double xlo = rr.left + 1, xhi = rr.right - 1, ylo = rr.top + 1, yhi = rr.bottom - 1;
  MovieStab3_RendererParams* grid = &obj->renderGrid;
  // The lattice arrays are written in place, so a grid that holds none ends the pass before the
  // first access.
  if (grid->mappedX == nullptr || grid->mappedY == nullptr) return s | VNR_ERROR_STATE;
  const int64_t n = int64_t(grid->columns) * grid->rows;
  for (int64_t i = 0; i < n; ++i) {
    Mvec8Real M = Sinv;
    for (int pass = 0; pass < 2; ++pass) {
      double px = grid->mappedX[i] - cx, py = grid->mappedY[i] - cy;
      s |= Mvec8Real_trans2DReal(&M, &px, &py, px, py);
      // t is 0 on the middle row and grows downwards, scaled by the coefficient.
      const double t = (py / height) * coeff;
      // A quadratic through three points: minus A at t = -1, nothing at t = 0 and B at t = 1. The
      // weights add up to t: at t = 0.5 they are 0.125 and 0.375, at t = -0.5 they are -0.375 and
      // -0.125. The middle row is thus not moved by them.
      const double wA = t * 0.5 * (1.0 - t), wB = t * 0.5 * (t + 1.0);
      const double theta = -(wA * thetaA + wB * thetaB);
      Mvec8Real R;
      Mvec8Real_setIdentity(&R);
      const double c = RawDouble_cos(theta), sn = RawDouble_sin(theta);
      R.m[0] = c, R.m[1] = sn, R.m[2] = wA * ax + wB * bx;
      R.m[3] = -sn, R.m[4] = c, R.m[5] = wA * ay + wB * by;
      s |= Mvec8Real_trans2DReal(&R, &px, &py, px, py);
      // Keeps the sampling position one pixel inside the rendering rectangle. A position that is
      // not a number falls to the low edge.
      grid->mappedX[i] = clamp_to(px + cx, xlo, xhi);
      grid->mappedY[i] = clamp_to(py + cy, ylo, yhi);
      s |= Mvec8Real_inv(&M, &R);
    }
  }
  return s;
}

// Solves the newest frame's motion jointly from the matches over one and two frames, judges
// whether it can be relied on, replaces or blends it if not, and passes it to the smoother. The
// smoother's correction becomes the output transform and the render lattice. Needs init and an
// add_image for the same frame.
template <class V>
ErrorCode stabilize(V* obj) {
  if (obj == nullptr) return VNR_ERROR_PARAM;
  if (obj->history == nullptr || obj->stabilityRing == nullptr || obj->rawRing == nullptr ||
      obj->stabilityRingLength < 1 || obj->storeTrackedX[0] == nullptr) {
    return VNR_ERROR_STATE;
  }
  // The thresholds are meant per frame at 30 frames per second, so at a higher rate a frame is
  // allowed less motion: 0.03 stays 0.03 at 30 and becomes 0.015 at 60.
  const double T = obj->stabilityThresh * 30.0 / obj->frameRate;
  const double N = obj->noMovementThresh * 30.0 / obj->frameRate;
  const int32_t L = obj->stabilityRingLength, c = obj->currentTracker, w = obj->width, h = obj->height;

  // Starting motions of the joint solve: the last frame's, and the two-frame tracker's.
  Mvec8Real P1 = obj->rawRing[(obj->rawIndex - 1 + kRawRingLength) % kRawRingLength], P2;
  ErrorCode s = Mvec8Real_setIdentity(&P2);
  s |= SoftGyro_outputMvecReal(&obj->trackers[(c + 1) % 3], &P2);
  // The tracker's motion is about the corner, whereas the solver gets centred points, so its start
  // value is moved to the centre. This is the reverse of the step in add_image.
  s |= MovieStab3_Util_changeOriginMvec(&P2, &P2, obj->centreX, obj->centreY);
  // Both start values are relative to image 0, frame t - 2: the previous frame's motion leads to
  // image 1 and the two-frame motion to image 2.
  s |= MILsm_setInitialMvecReal(&obj->solver, &P1, 1);
  s |= MILsm_setInitialMvecReal(&obj->solver, &P2, 2);

  double shareTwo = 0.0;
  auto accumulate = [&](SoftGyro* t, int32_t slot, int32_t image, double* share) {
    return MovieStab3_Ver4_AccumulateTask{t->levelFPLists,
                                          t->shrinkRatio,
                                          obj->centreX,
                                          obj->centreY,
                                          obj->storeTrackedX[slot],
                                          obj->storeTrackedY[slot],
                                          obj->storeBaseX[slot],
                                          obj->storeBaseY[slot],
                                          obj->storeWeight[slot],
                                          &obj->storeCount[slot],
                                          obj->storeCapacity,
                                          image,
                                          2,
                                          &obj->solver,
                                          share};
  };
  {
    // The one-frame tracker supplies the pair 1 to 2, and its matches go to slot 0 or 1 for
    // restart_task to reuse. The two-frame tracker supplies 0 to 2 through slot 2, which is not
    // re-entered. With the pair 0 to 1 left from the previous frame, the three images are linked
    // in a closed triangle.
    MovieStab3_Ver4_AccumulateTask tasks[2] = {
        accumulate(&obj->trackers[(c + 2) % 3], obj->storeSlot, 1, &obj->trackingRatio),
        accumulate(&obj->trackers[(c + 1) % 3], 2, 0, &shareTwo)};
    int32_t (*fn[2])(void*) = {accumulate_task, accumulate_task};
    void* const records[2] = {&tasks[0], &tasks[1]};
    const int32_t sizes[2] = {int32_t(sizeof tasks[0]), int32_t(sizeof tasks[1])};
    s |= run_tasks(obj->executor, fn, records, sizes, 2);
  }

  s |= MILsm_solve(&obj->solver);
  int32_t code = 0;
  s |= MILsm_getFailureCode(&obj->solver, &code);
  // A failed solve marks the frame as a tracker failure but does not end the call; the history,
  // the smoother and the indices still have to advance with the frame.
  if (code != 0) {
    obj->failureBits |= kMovieStab3FailTracker;
    s |= MILsm_clear(&obj->solver);
  }
  Mvec8Real M1, M2, A;
  Mvec8Real_setIdentity(&M1);
  Mvec8Real_setIdentity(&M2);
  s |= MILsm_outputMvecReal(&obj->solver, &M1, 1);
  s |= MILsm_outputMvecReal(&obj->solver, &M2, 2);
  // M1 and M2 both start at frame t - 2, so dividing M1 out of M2 leaves the motion from t - 1 to
  // t.
  s |= MovieStab3_Util_div(&A, &M2, &M1);
  // Scales the matrix so that m[8] is 1, except when it is too close to 0 to divide by. The
  // divisor is copied first because the loop overwrites m[8] as well.
  if (A.m[8] > 1e-6 || A.m[8] < -1e-6) {
    const double d = A.m[8];
    for (double& v : A.m) v /= d;
  }

  // The stability tests follow the gyro motion when samples came for this frame and the solved
  // motion otherwise. The raw ring takes the solved motion in both cases.
  obj->stabilityRing[obj->stabilityIndex] = obj->gyroFlag ? obj->gyroMotion : A;
  obj->rawRing[obj->rawIndex] = A;
  s |= Mvec8Real_setIdentity(&obj->accumulated);
  // Multiplies the ring from the oldest entry to the newest, each new motion on the left. With L =
  // 4 and stabilityIndex 2 the order is slots 3, 0, 1, 2, so the entry just written comes last.
  for (int32_t i = 0; i < L; ++i) {
    s |= Mvec8Real_mult(&obj->accumulated, &obj->stabilityRing[(obj->stabilityIndex + 1 + i) % L],
                        &obj->accumulated);
  }

  // Stability and at-rest tests.
  const uint32_t mask = obj->noMovementMask;
  int32_t s1 = 1, s2 = 1, s3 = 1;
  if constexpr (std::is_same_v<V, MovieStab3_Ver4>) {
    // Ver4 first tests against half the thresholds and keeps that result in its own register,
    // which hold_moving_subject uses beside the full one. s1 and s2 are then reset, so the
    // stricter result does not leak into the full test.
    s |= MovieStab3_Util_isStable(obj->stabilityRing, L, &s1, w, h, T / 2.0);
    s |= MovieStab3_Util_isFixed(&obj->accumulated, &s2, w, h, L * T * 0.125);
    obj->halfRegister = (obj->halfRegister << 1) | ((s1 && s2) ? 1u : 0u);
    s1 = s2 = 1;
  }
  s |= MovieStab3_Util_isStable(obj->stabilityRing, L, &s1, w, h, T);
  // The limit for the accumulated motion grows with the number of frames it covers. With L = 8 and
  // T = 0.03 it is 8 * 0.03 * 0.25 = 0.06.
  s |= MovieStab3_Util_isFixed(&obj->accumulated, &s2, w, h, L * T * 0.25);
  obj->fullRegister = (obj->fullRegister << 1) | ((s1 && s2) ? 1u : 0u);
  s |= MovieStab3_Util_isFixed(&obj->stabilityRing[obj->stabilityIndex], &s3, w, h, N);
  // Each register takes one bit per frame, the newest in bit 0. With a mask of the four lowest
  // bits, no movement is reported once four frames in a row have passed all three tests, and a
  // single failing frame breaks the run.
  obj->noMovementRegister = (obj->noMovementRegister << 1) | ((s3 && s1 && s2) ? 1u : 0u);
  if ((obj->noMovementRegister & mask) == mask) obj->failureBits |= kMovieStab3FailNoMovement;

  // Moving subject and featureless picture.
  const double M = obj->movingSubjectThresh, rho = obj->trackingRatio;
  // m ends up as the smallest levelStats[2] of the three trackers, capped at 32768, which stands
  // for 1.0. A tracker without statistics counts as 0, so any threshold above 0 then reports a
  // featureless picture. A threshold of 0.25 asks for at least 8192.
  int32_t m = obj->trackers[0].levelStats != nullptr ? obj->trackers[0].levelStats[2] : 0;
  const int32_t m1 = obj->trackers[1].levelStats != nullptr ? obj->trackers[1].levelStats[2] : 0;
  const int32_t m2 = obj->trackers[2].levelStats != nullptr ? obj->trackers[2].levelStats[2] : 0;
  m = m1 < m ? m1 : m;
  m = m > 32768 ? 32768 : m;
  m = m2 < m ? m2 : m;
  const bool featureless = m < obj->featurelessThresh * 32768.0;
  if constexpr (std::is_same_v<V, MovieStab3_Ver4>) {
    variant_ops::hold_moving_subject(obj->halfRegister, obj->fullRegister, mask, rho, M, obj->holdLength,
                                     &obj->holdCounter, &obj->failureBits);
    if (featureless) obj->failureBits |= kMovieStab3FailFeatureless;
    // Any failure bit, including those add_image set, replaces the solved motion by one estimated
    // from the history. The raw and stability rings were written earlier and keep the original.
    if (obj->failureBits != 0)
      s |= MovieStab3_Util_calcPseudoMvec(obj->history, kHistoryLength, &A, kPseudoWeight);
  } else {
    if (rho < M) {
      obj->failureBits |= kMovieStab3FailMovingSubject;
      const double r = ver4h_moving_subject_weight(rho, M);
      // The weight is only raised here, so a weak new failure cannot shorten the fading of a
      // stronger earlier one. If both causes apply, the larger weight wins.
      if (r > obj->approachWeight) obj->approachWeight = r;
    }
    if (featureless) {
      obj->failureBits |= kMovieStab3FailFeatureless;
      const double r = ver4h_featureless_weight(m, obj->featurelessThresh);
      if (r > obj->approachWeight) obj->approachWeight = r;
    }
    if (obj->failureBits & kMovieStab3FailNoMovement) {
      s |= MovieStab3_Util_calcPseudoMvec(obj->history, kHistoryLength, &A, kPseudoWeight);
    } else {
      // gyroMotion is the reference: the measured motion when samples came, else the history
      // estimate made in add_image. This also runs on frames without failures, so the pull fades
      // out smoothly once a failure is over.
      s |= MovieStab3_Util_approachRef(&A, &obj->gyroMotion, &A, obj->approachWeight);
    }
  }
  // Stored after replacement or blending, so later estimates build on the motion the smoother
  // received and not on the rejected one.
  obj->history[obj->historyIndex] = A;

  {
    // The two tasks share no data: one works on the smoother, the correction and A, the other on
    // the solver and the store. Nothing below reads the solver, so it can already be prepared for
    // the next frame.
    MovieStab3_Ver4_DeshakeTask deshake{&obj->smoother, &obj->correction, &A};
    MovieStab3_Ver4_RestartTask restart{obj};
    int32_t (*fn[2])(void*) = {deshake_task, restart_task};
    void* const records[2] = {&deshake, &restart};
    const int32_t sizes[2] = {int32_t(sizeof deshake), int32_t(sizeof restart)};
    s |= run_tasks(obj->executor, fn, records, sizes, 2);
  }
  uint32_t smootherCode = 0;
  s |= Deshaker_getFailureCode(&obj->smoother, &smootherCode);
  if (smootherCode & 1u) obj->failureBits |= kMovieStab3FailSmoother;

  s |=
      MovieStab3_Util_changeOriginMvec(&obj->outputTransform, &obj->correction, -obj->centreX, -obj->centreY);
  // The correction was moved to the corner origin first. With the scale as the right-hand factor,
  // output coordinates are scaled to the picture size before the correction acts on them.
  s |= Mvec8Real_mult(&obj->outputTransform, &obj->outputTransform, &obj->outputScale);
  s |= MovieStab3_Util_calcClippingQuadr(&obj->outputTransform, obj->clippingQuadr, &obj->renderingRect,
                                         &obj->outputRect, nullptr);
  s |= MovieStab3_RendererParams_calc(&obj->renderGrid, &obj->outputTransform);
  if constexpr (ver4_traits<V>::row_pass) {
    // row_pass reads two fixed slots, the motions into and out of the frame just before the
    // newest, and so fits a delay of one frame. It edits the lattice in place and has to follow
    // the calculation above.
    if (obj->delayFrameNum == 1) s |= row_pass(obj);
  }

  // The indices move together and last, because the code above, row_pass included, takes them as
  // the slots of the current frame. After this they name the next slots to write, which output_raw
  // allows for.
  obj->historyIndex = (obj->historyIndex + 1) % kHistoryLength;
  obj->stabilityIndex = (obj->stabilityIndex + 1) % L;
  obj->rawIndex = (obj->rawIndex + 1) % kRawRingLength;
  obj->currentTracker = (c + 1) % 3;
  obj->storeSlot = (obj->storeSlot + 1) % 2;
  // Samples count for one frame: unless gyroFlag is set again before the next add_image, that
  // frame is handled as one without gyro data.
  obj->gyroFlag = 0;
  // The weight loses a twentieth per frame, so a full pull of 1.0 drops below one half after 14
  // frames without a new failure.
  if constexpr (ver4_traits<V>::weight_ramps) obj->approachWeight *= 0.95;
  return s;
}

// Settings.

template <class V>
ErrorCode set_coeff(V* obj, double c) {
  if (obj == nullptr) return VNR_ERROR_PARAM;
  obj->rollingShutterCoeff = c;
  ErrorCode s = Deshaker_setRollingShutterCoeff(&obj->smoother, c);
  if constexpr (ver4_traits<V>::gyro_settings) s |= MovieStab3_Gyro_setRollingShutterCoeff(&obj->gyro, c);
  return s;
}

// A rate below 1 is refused because stabilize divides by it.
template <class V>
ErrorCode set_frame_rate(V* obj, int32_t fps) {
  if (obj == nullptr || fps < 1) return VNR_ERROR_PARAM;
  obj->frameRate = fps;
  ErrorCode s = Deshaker_setFrameRate(&obj->smoother, fps);
  if constexpr (ver4_traits<V>::gyro_settings) s |= MovieStab3_Gyro_setFrameRate(&obj->gyro, fps);
  return s;
}

template <class V>
ErrorCode set_fix_level(V* obj, int32_t level) {
  if (obj == nullptr || level < 0) return VNR_ERROR_PARAM;
  obj->fixLevel = level;
  // The product is formed in 64 bits and saturated: level 65535 gives 2147450880, which still
  // fits, and from 65536 on the result is INT32_MAX.
  if constexpr (std::is_same_v<V, MovieStab3_Ver4>)
    obj->fixLevelQ15 = int32_t(int64_t(level) * 32768 > INT32_MAX ? INT32_MAX : int64_t(level) * 32768);
  return Deshaker_setFixLevel(&obj->smoother, level);
}

// Returns the solved motion delayFrameNum frames behind the newest, moved from the centre to the
// corner origin. rawIndex names the next slot to write, hence the extra - 1. With rawIndex 2 and a
// delay of 3 this is (8 + 2 - 3 - 1) % 8 = slot 6, while the newest is in slot 1. The second
// modulo brings a negative remainder back into range.
template <class V>
ErrorCode output_raw(V* obj, Mvec8Real* m) {
  if (obj == nullptr || m == nullptr) return VNR_ERROR_PARAM;
  if (obj->rawRing == nullptr) return VNR_ERROR_STATE;
  const int32_t i =
      ((kRawRingLength + obj->rawIndex - obj->delayFrameNum - 1) % kRawRingLength + kRawRingLength) %
      kRawRingLength;
  return MovieStab3_Util_changeOriginMvec(m, &obj->rawRing[i], -obj->centreX, -obj->centreY);
}

template <class V>
ErrorCode render(V* obj, Image* output, const Image* input, const Mvec8Real* transform) {
  if (obj == nullptr || output == nullptr || input == nullptr) return VNR_ERROR_PARAM;
  if (obj->renderer.draw == nullptr) return VNR_ERROR_STATE;
  return variant_ops::render_lattice(obj, output, input, transform);
}

}  // namespace

namespace {

// clamp(2 x gap / room, 0, 1), without dividing by zero: a room of 0 gives the limit of the quotient
// (the full weight for a positive gap, none otherwise).
double ramp(double gap, double room) {
  if (room == 0.0) return gap > 0.0 ? 1.0 : 0.0;
  return clamp01(2.0 * gap / room);
}

}  // namespace

// The weight grows from 0 at the threshold to 1 halfway from it to the mirrored room 1 - M. With M
// = 0.5, a ratio of 0.4 gives 2 * 0.1 / 0.5 = 0.4, and 0.25 or less gives 1.
double ver4h_moving_subject_weight(double rho, double M) {
  return ramp(M - rho, 1.0 - M);
}

// m is Q15 and is brought to 0..1 before the comparison. With f = 0.25 and m = 4096 the gap is
// 0.25 - 0.125, which gives 2 * 0.125 / 0.75, about 0.33.
double ver4h_featureless_weight(double m, double f) {
  return ramp(f - m / 32768.0, 1.0 - f);
}

int32_t MovieStab3_Ver4_getBufferSize(int32_t w, int32_t h, int32_t n) {
  return buffer_size(w, h, n);
}
int32_t MovieStab3_Ver4H_getBufferSize(int32_t w, int32_t h, int32_t n) {
  return buffer_size(w, h, n);
}

// Generates the named functions of one variant as plain forwards, so argument checks belong in the
// templates and in variant_ops, not here. The task functions take an untyped record, which must be
// of the type the matching task casts to. setErrorSuppressionLevel differs between the variants
// and is written out separately below.
#define VNR_VER4_DEFINE(V)                                                                           \
  ErrorCode construct_MovieStab3_##V(MovieStab3_##V* obj, Environment* heap) {                       \
    return construct(obj, heap);                                                                     \
  }                                                                                                  \
  ErrorCode destruct_MovieStab3_##V(MovieStab3_##V* obj) {                                           \
    return destruct(obj);                                                                            \
  }                                                                                                  \
  ErrorCode MovieStab3_##V##_setDetectionRect(MovieStab3_##V* obj, const velnor_Rect* rect) {        \
    return variant_ops::set_detection_rect(obj, rect);                                               \
  }                                                                                                  \
  ErrorCode MovieStab3_##V##_setRenderingRect(MovieStab3_##V* obj, const velnor_Rect* rect) {        \
    return variant_ops::set_rendering_rect(obj, rect);                                               \
  }                                                                                                  \
  ErrorCode MovieStab3_##V##_setDelayFrameNum(MovieStab3_##V* obj, int32_t n) {                      \
    return variant_ops::set_delay_frame_num(obj, n);                                                 \
  }                                                                                                  \
  ErrorCode MovieStab3_##V##_setOutputImageSize(MovieStab3_##V* obj, int32_t w, int32_t h) {         \
    return variant_ops::set_output_image_size(obj, w, h);                                            \
  }                                                                                                  \
  ErrorCode MovieStab3_##V##_setRollingShutterCoeff(MovieStab3_##V* obj, double c) {                 \
    return set_coeff(obj, c);                                                                        \
  }                                                                                                  \
  ErrorCode MovieStab3_##V##_setScanlineOrientation(MovieStab3_##V* obj, int32_t o) {                \
    return variant_ops::set_scanline_orientation(obj, o);                                            \
  }                                                                                                  \
  ErrorCode MovieStab3_##V##_setFrameRate(MovieStab3_##V* obj, int32_t fps) {                        \
    return set_frame_rate(obj, fps);                                                                 \
  }                                                                                                  \
  ErrorCode MovieStab3_##V##_setFixLevel(MovieStab3_##V* obj, int32_t l) {                           \
    return set_fix_level(obj, l);                                                                    \
  }                                                                                                  \
  ErrorCode MovieStab3_##V##_setMovingSubjectThresh(MovieStab3_##V* obj, double t) {                 \
    return variant_ops::set_unit_thresh(obj, &MovieStab3_##V::movingSubjectThresh, t);               \
  }                                                                                                  \
  ErrorCode MovieStab3_##V##_setNoMovementThresh(MovieStab3_##V* obj, double t) {                    \
    return variant_ops::set_unit_thresh(obj, &MovieStab3_##V::noMovementThresh, t);                  \
  }                                                                                                  \
  ErrorCode MovieStab3_##V##_setFeaturelessThresh(MovieStab3_##V* obj, double t) {                   \
    return variant_ops::set_unit_thresh(obj, &MovieStab3_##V::featurelessThresh, t);                 \
  }                                                                                                  \
  ErrorCode MovieStab3_##V##_setViewAngle(MovieStab3_##V* obj, double angle, int32_t dimension) {    \
    return variant_ops::set_view_angle(obj, angle, dimension);                                       \
  }                                                                                                  \
  ErrorCode MovieStab3_##V##_setParallelExecutor(MovieStab3_##V* obj, ParallelExecutor* executor) {  \
    return variant_ops::set_parallel_executor(obj, executor);                                        \
  }                                                                                                  \
  ErrorCode MovieStab3_##V##_init(MovieStab3_##V* obj, int32_t w, int32_t h, int32_t ow, int32_t oh, \
                                  int32_t f, int32_t n, int32_t mode) {                              \
    return init(obj, w, h, ow, oh, f, n, mode);                                                      \
  }                                                                                                  \
  ErrorCode MovieStab3_##V##_addImage(MovieStab3_##V* obj, const Image* image) {                     \
    return add_image(obj, image);                                                                    \
  }                                                                                                  \
  ErrorCode MovieStab3_##V##_updateGyroData(MovieStab3_##V* obj, const double* x, const double* y,   \
                                            const double* z, const int32_t* t, int32_t n) {          \
    return variant_ops::update_gyro_motion(obj, x, y, z, t, n);                                      \
  }                                                                                                  \
  ErrorCode MovieStab3_##V##_setVerticalDirection(MovieStab3_##V* obj, double x, double y) {         \
    return variant_ops::set_vertical_direction(obj, x, y);                                           \
  }                                                                                                  \
  ErrorCode MovieStab3_##V##_stabilize(MovieStab3_##V* obj) {                                        \
    return stabilize(obj);                                                                           \
  }                                                                                                  \
  ErrorCode MovieStab3_##V##_outputMvec(MovieStab3_##V* obj, Mvec8Real* m) {                         \
    return variant_ops::output_transform(obj, m);                                                    \
  }                                                                                                  \
  ErrorCode MovieStab3_##V##_outputRawMvec(MovieStab3_##V* obj, Mvec8Real* m, void*) {               \
    return output_raw(obj, m);                                                                       \
  }                                                                                                  \
  ErrorCode MovieStab3_##V##_render(MovieStab3_##V* obj, Image* output, const Image* input,          \
                                    const Mvec8Real* transform) {                                    \
    return render(obj, output, input, transform);                                                    \
  }                                                                                                  \
  ErrorCode MovieStab3_##V##_getFailureCode(MovieStab3_##V* obj, uint32_t* bits) {                   \
    return variant_ops::get_failure_code(obj, bits);                                                 \
  }                                                                                                  \
  ErrorCode MovieStab3_##V##_getClippingQuadr(MovieStab3_##V* obj, double* quad) {                   \
    return variant_ops::held_clipping_quadr(obj, quad);                                              \
  }                                                                                                  \
  ErrorCode MovieStab3_##V##_setRenderEffect(MovieStab3_##V* obj, int32_t effect) {                  \
    return variant_ops::set_render_effect(obj, effect);                                              \
  }                                                                                                  \
  int32_t MovieStab3_##V##_softGyroAddImageTask(void* task) {                                        \
    return track_task(task);                                                                         \
  }                                                                                                  \
  int32_t MovieStab3_##V##_lsmAccumulate(void* task) {                                               \
    return accumulate_task(task);                                                                    \
  }                                                                                                  \
  int32_t MovieStab3_##V##_lsmRestart(void* task) {                                                  \
    return restart_task(task);                                                                       \
  }                                                                                                  \
  int32_t MovieStab3_##V##_deshakeTask(void* task) {                                                 \
    return deshake_task(task);                                                                       \
  }

VNR_VER4_DEFINE(Ver4)
VNR_VER4_DEFINE(Ver4H)
#undef VNR_VER4_DEFINE

ErrorCode MovieStab3_Ver4_setErrorSuppressionLevel(MovieStab3_Ver4* obj, int32_t level) {
  if (obj == nullptr || level < 0 || level > 7) return VNR_ERROR_PARAM;
  obj->errorSuppressionLevel = level;
  return VNR_OK;
}

// Accepts any level, and even a null object, without storing anything, so that both variants can
// fill the same slot.
ErrorCode MovieStab3_Ver4H_setErrorSuppressionLevel(MovieStab3_Ver4H*, int32_t) {
  return VNR_OK;
}

ErrorCode MovieStab3_Ver4H_setImageGyroTimeLag(MovieStab3_Ver4H* obj, int32_t lag) {
  if (obj == nullptr) return VNR_ERROR_PARAM;
  return MovieStab3_Gyro_setImageGyroTimeLag(&obj->gyro, lag);
}

ErrorCode MovieStab3_Ver4H_addImageTimestamp(MovieStab3_Ver4H* obj, int32_t timestamp) {
  if (obj == nullptr) return VNR_ERROR_PARAM;
  return MovieStab3_Gyro_addImageTimestamp(&obj->gyro, timestamp);
}

namespace {

// Declared without a general body: the macro below supplies one specialisation per variant, and
// any other type would fail to link.
template <class V>
void install_common(MovieStab3* ms);

// Fills the slots both variants have in common through slot_of adapters; outputRawMvec gets its
// own lambda, which casts the untyped arguments and passes the spare one on. The two gyro timing
// slots are not touched here, so each installer has to set them itself.
#define VNR_VER4_INSTALL(V)                                                                              \
  template <>                                                                                            \
  void install_common<MovieStab3_##V>(MovieStab3 * ms) {                                                 \
    ms->construct = slot_of<&construct_MovieStab3_##V>::call;                                            \
    ms->destruct = slot_of<&destruct_MovieStab3_##V>::call;                                              \
    ms->setDetectionRect = slot_of<&MovieStab3_##V##_setDetectionRect>::call;                            \
    ms->setRenderingRect = slot_of<&MovieStab3_##V##_setRenderingRect>::call;                            \
    ms->setDelayFrameNum = slot_of<&MovieStab3_##V##_setDelayFrameNum>::call;                            \
    ms->setOutputImageSize = slot_of<&MovieStab3_##V##_setOutputImageSize>::call;                        \
    ms->setRollingShutterCoeff = slot_of<&MovieStab3_##V##_setRollingShutterCoeff>::call;                \
    ms->setScanlineOrientation = slot_of<&MovieStab3_##V##_setScanlineOrientation>::call;                \
    ms->setFrameRate = slot_of<&MovieStab3_##V##_setFrameRate>::call;                                    \
    ms->setFixLevel = slot_of<&MovieStab3_##V##_setFixLevel>::call;                                      \
    ms->setErrorSuppressionLevel = slot_of<&MovieStab3_##V##_setErrorSuppressionLevel>::call;            \
    ms->setMovingSubjectThresh = slot_of<&MovieStab3_##V##_setMovingSubjectThresh>::call;                \
    ms->setNoMovementThresh = slot_of<&MovieStab3_##V##_setNoMovementThresh>::call;                      \
    ms->setFeaturelessThresh = slot_of<&MovieStab3_##V##_setFeaturelessThresh>::call;                    \
    ms->setViewAngle = slot_of<&MovieStab3_##V##_setViewAngle>::call;                                    \
    ms->setParallelExecutor = slot_of<&MovieStab3_##V##_setParallelExecutor>::call;                      \
    ms->init = slot_of<&MovieStab3_##V##_init>::call;                                                    \
    ms->addImage = slot_of<&MovieStab3_##V##_addImage>::call;                                            \
    ms->updateGyroData = slot_of<&MovieStab3_##V##_updateGyroData>::call;                                \
    ms->setVerticalDirection = slot_of<&MovieStab3_##V##_setVerticalDirection>::call;                    \
    ms->stabilize = slot_of<&MovieStab3_##V##_stabilize>::call;                                          \
    ms->outputMvec = slot_of<&MovieStab3_##V##_outputMvec>::call;                                        \
    ms->outputMvec6F32 = nullptr;                                                                        \
    ms->outputRawMvec = [](void* o, void* m, void* spare) {                                              \
      return MovieStab3_##V##_outputRawMvec(static_cast<MovieStab3_##V*>(o), static_cast<Mvec8Real*>(m), \
                                            spare);                                                      \
    };                                                                                                   \
    ms->render = slot_of<&MovieStab3_##V##_render>::call;                                                \
    ms->getFailureCode = slot_of<&MovieStab3_##V##_getFailureCode>::call;                                \
    ms->getClippingQuadr = slot_of<&MovieStab3_##V##_getClippingQuadr>::call;                            \
    ms->setRenderEffect = slot_of<&MovieStab3_##V##_setRenderEffect>::call;                              \
  }

VNR_VER4_INSTALL(Ver4)
VNR_VER4_INSTALL(Ver4H)
#undef VNR_VER4_INSTALL

}  // namespace

// The timing slots are set to null explicitly, so a table that held another variant before does
// not keep that variant's functions.
void ver4_install_slots(MovieStab3* ms) {
  install_common<MovieStab3_Ver4>(ms);
  ms->setImageGyroTimeLag = nullptr;
  ms->addImageTimestamp = nullptr;
}

void ver4h_install_slots(MovieStab3* ms) {
  install_common<MovieStab3_Ver4H>(ms);
  ms->setImageGyroTimeLag = slot_of<&MovieStab3_Ver4H_setImageGyroTimeLag>::call;
  ms->addImageTimestamp = slot_of<&MovieStab3_Ver4H_addImageTimestamp>::call;
}

}  // namespace vnr::VNR_INSTANCE
