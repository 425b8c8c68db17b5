// The multi-frame super-resolution core.
#include "engines/superres/super_resolution.h"

#include <cstring>
#include <initializer_list>

#include "imageproc/imageproc_arith.h"
#include "imageproc/imageproc_box.h"
#include "imageproc/imageproc_cvt.h"
#include "imageproc/imageproc_fixed.h"
#include "imageproc/imageproc_rank.h"
#include "imageproc/imageproc_resize.h"

namespace vnr::VNR_INSTANCE {

namespace {

// An image gives up its pixels by being initialised again with zero size and no format, which
// leaves the struct ready for a later make.
ErrorCode release(Image* im) {
  return Image_init(im, 0, 0, nullptr, IMAGE_FORMAT_NONE);
}

// No planes are handed in, so Image_init has to provide the pixels and can fail; callers check the
// code before they use the image.
ErrorCode make(Image* im, int32_t w, int32_t h, int32_t format) {
  return Image_init(im, w, h, nullptr, format);
}

// Elements 2 and 5 of the row-by-row matrix are the x and y shifts; elements 0 and 4, set by
// scaling below, are the factors.
void translation(Mvec8Real* m, double tx, double ty) {
  Mvec8Real_setIdentity(m);
  m->m[2] = tx;
  m->m[5] = ty;
}

void scaling(Mvec8Real* m, double sx, double sy) {
  Mvec8Real_setIdentity(m);
  m->m[0] = sx;
  m->m[4] = sy;
}

// Strip tasks over the rows of an image, forked on the core's executor and joined.
ErrorCode run_strips(SuperResolution* core, ParallelExecutorTaskFunction fn, SuperResolutionStripTask t,
                     int32_t h) {
  // When fixed_strip_rows gives nothing positive, strips are four rows high: h = 10 then gives
  // rows 0-4, 4-8 and 8-10, each end exclusive.
  const int32_t rows = fixed_strip_rows(h) > 0 ? fixed_strip_rows(h) : 4;
  ErrorCode s = VNR_OK;
  for (int32_t y = 0; y < h; y += rows) {
    t.y0 = y;
    t.y1 = y + rows < h ? y + rows : h;
    const ErrorCode f = ParallelExecutor_fork(&core->executor, fn, &t, int32_t(sizeof t));
    if (f != VNR_OK) {
      // A strip that cannot be forked runs here on the calling thread, so its rows are still done,
      // but the fork's code stays in the result.
      s |= f;
      fn(&t);
    }
  }
  // The join must come before the return, because callers read or release the strip images
  // straight afterwards.
  return s | ParallelExecutor_join(&core->executor);
}

// Walks the width and not the pitch, so row padding never counts; the total is 64-bit because a
// large plane of bytes can exceed 32 bits.
int64_t byte_sum(const Image* im) {
  int64_t s = 0;
  for (int32_t y = 0; y < im->height; ++y)
    for (int32_t x = 0; x < im->width; ++x) s += im->dat0[size_t(y) * im->pitch0 + x];
  return s;
}

}  // namespace

// Adds plane b onto dst in place and caps at 128, the ceiling addImage also puts on the difference
// mask: 100 + 60 is stored as 128. The sum is formed in 32 bits, so it cannot wrap before the cap.
int32_t SuperResolution_addClampTask(void* task) {
  const SuperResolutionStripTask* t = static_cast<const SuperResolutionStripTask*>(task);
  for (int32_t y = t->y0; y < t->y1; ++y) {
    uint8_t* g = t->dst->dat0 + size_t(y) * t->dst->pitch0;
    const uint8_t* b = t->b->dat0 + size_t(y) * t->b->pitch0;
    for (int32_t x = t->x0; x < t->x1; ++x) {
      const int32_t v = g[x] + b[x];
      g[x] = uint8_t(v > 128 ? 128 : v);
    }
  }
  return VNR_OK;
}

int32_t SuperResolution_makeBlendMask_worker1(void* task) {
  const SuperResolutionStripTask* t = static_cast<const SuperResolutionStripTask*>(task);
  for (int32_t y = t->y0; y < t->y1; ++y) {
    float* f2 = reinterpret_cast<float*>(t->dst->dat0 + size_t(y) * t->dst->pitch0);
    const float* f1 = reinterpret_cast<const float*>(t->a->dat0 + size_t(y) * t->a->pitch0);
    // On entry dst holds the local covariance and a the widened difference. A difference of 8 is
    // the zero point, each level above it adds 8, and half the covariance is taken off: difference
    // 16 with covariance 20 gives 64 - 10 = 54.
    for (int32_t x = t->x0; x < t->x1; ++x) f2[x] = (f1[x] - 8.0f) * 8.0f - 0.5f * f2[x];
  }
  return VNR_OK;
}

// Turns the difference g of two equally sized images into a mask t that is high where they
// disagree. Structure that d and x share gives a positive covariance and lowers the mask, so a
// plain brightness difference on matching detail counts for less than a real mismatch.
ErrorCode SuperResolution_makeBlendMask(SuperResolution* core, Image* t, const Image* d, const Image* x,
                                        Image* g) {
  ImageProc* p = &core->imageProc;
  Image f[4];
  ErrorCode s = VNR_OK;
  for (auto& im : f) {
    construct_Image(&im, core->env);
    s |= make(&im, d->width, d->height, IMAGE_FORMAT_FLOAT);
  }
  if (s == VNR_OK) {
    s |= ImageProc_cvt(p, &f[0], d);
    s |= ImageProc_cvt(p, &f[1], x);
    s |= ImageProc_boxBlur2(p, &f[2], &f[0], 3);
    s |= ImageProc_boxBlur2(p, &f[3], &f[1], 3);
    s |= ImageProc_mul(p, &f[2], &f[2], &f[3]);
    s |= ImageProc_mul(p, &f[0], &f[0], &f[1]);
    s |= ImageProc_boxBlur2(p, &f[0], &f[0], 3);
    // Blurred product minus product of the blurs: the covariance of d and x around each pixel.
    s |= ImageProc_sub(p, &f[2], &f[0], &f[2]);
    // g is widened in place, so the caller's difference image is changed too. If this step fails,
    // t is left unwritten.
    const ErrorCode m = ImageProc_filterRankMax3x3(p, g, g);
    s |= m;
    if (m == VNR_OK) {
      s |= ImageProc_cvt(p, &f[1], g);
      s |= run_strips(core, SuperResolution_makeBlendMask_worker1,
                      SuperResolutionStripTask{p, &f[2], &f[1], nullptr, 0, 0, d->width, 0}, d->height);
      s |= ImageProc_boxBlur2(p, &f[2], &f[2], 3);
      s |= ImageProc_cvt(p, t, &f[2]);
    }
  }
  for (auto& im : f) release(&im);
  return s;
}

// The record is zeroed before the members are constructed, since doing it later would wipe them. A
// thread count left at zero makes init ask for four workers.
ErrorCode construct_SuperResolution(SuperResolution* core, Environment* env) {
  std::memset(core, 0, sizeof *core);
  core->env = env;
  ErrorCode s = construct_SoftGyro(&core->tracker, env);
  for (Image* im : {&core->A, &core->B, &core->C, &core->D}) s |= construct_Image(im, env);
  for (int i = 0; i < kSuperResolutionSlots; ++i) {
    s |= construct_Image(&core->frames[i], env);
    s |= construct_Image(&core->small[i], env);
  }
  s |= construct_ImageProc(&core->imageProc, env);
  s |= construct_ParallelExecutor(&core->executor, env);
  s |= construct_SuperResolutionRenderer(&core->renderer, env);
  s |= construct_SuperResolutionExpander(&core->expander, env);
  s |= construct_DeNoise(&core->denoiser, env);
  core->maxMoveRatio = 0.05;
  core->ghostSuppression = 1;
  core->referenceSelection = 1;
  return s;
}

ErrorCode destruct_SuperResolution(SuperResolution* core) {
  destruct_SoftGyro(&core->tracker);
  for (Image* im : {&core->A, &core->B, &core->C, &core->D}) release(im);
  for (int i = 0; i < kSuperResolutionSlots; ++i) {
    release(&core->frames[i]);
    release(&core->small[i]);
  }
  destruct_DeNoise(&core->denoiser);
  destruct_ImageProc(&core->imageProc);
  destruct_ParallelExecutor(&core->executor);
  destruct_SuperResolutionRenderer(&core->renderer);
  destruct_SuperResolutionExpander(&core->expander);
  return VNR_OK;
}

// Only stored: init reads the count when it sets up the executor, so a change after init waits for
// the next one.
ErrorCode SuperResolution_setNumberOfThreads(SuperResolution* core, int32_t count) {
  core->threadCount = count;
  return VNR_OK;
}

// 50 becomes 0.05. addImage reads the ratio for each frame, so a new value applies from the next
// frame on.
ErrorCode SuperResolution_setMaxMoveRatio(SuperResolution* core, int32_t permille) {
  core->maxMoveRatio = permille / 1000.0;
  return VNR_OK;
}

// Readies the core for a new sequence. zoom is Q15, 32768 meaning 1x. Settings such as the thread
// count must precede this call, and setZoomParam must follow it, because the centre and the
// expansion scale are overwritten here.
ErrorCode SuperResolution_init(SuperResolution* core, int32_t w, int32_t h, int32_t zoom, int32_t flag) {
  core->zoom = zoom;
  core->frameCount = 0;
  core->executor.settings.requestedWorkers = core->threadCount > 0 ? core->threadCount : 4;
  ParallelExecutor_init(&core->executor, 16, 16);
  // The toolbox, expander, tracker and renderer all share this one executor by pointer.
  ImageProc_setParallelExecutor(&core->imageProc, &core->executor);
  SuperResolutionExpander_setParallelExecutor(&core->expander, &core->executor);
  ErrorCode s = SuperResolutionExpander_init(&core->expander);
  for (int i = 0; i < kSuperResolutionSlots; ++i) {
    release(&core->frames[i]);
    release(&core->small[i]);
  }
  SoftGyro* g = &core->tracker;
  // The tracker's fields are filled in before SoftGyro_init runs; the detection rectangle is
  // trimmed to even sizes.
  g->fitMode = 3;
  g->targetPixelNum = w * h;
  g->lsmKind = 2;
  g->featPntNum = 512;
  g->normalizeFlag = 0;
  g->detectionRect[0] = 0;
  g->detectionRect[1] = 0;
  g->detectionRect[2] = w & ~1;
  g->detectionRect[3] = h & ~1;
  g->executor = &core->executor;
  s |= SoftGyro_init(g, w, h);
  if (s != VNR_OK) return s;
  s |= SuperResolutionRenderer_init(&core->renderer);
  s |= SuperResolutionRenderer_setInterpolationType(&core->renderer, 2, 1);
  s |= SuperResolutionRenderer_setBicubicParam(&core->renderer, 0.0f, 1.0f);
  if (s != VNR_OK) return s;
  core->renderer.executor = &core->executor;
  core->renderer.expander = &core->expander;
  core->renderer.expansionScale = int32_t(zoom * 1.05);
  // A nonzero flag leaves the matrix and the output size alone, so setZoomParam has to supply them
  // before the first frame. With flag 0 the whole frame is enlarged: w = 1920 at zoom 65536 gives
  // outW = 3840 and a matrix factor of 0.5. The product is 64-bit because at 2x it passes 31 bits
  // from w = 32768.
  if (flag == 0) {
    scaling(&core->P, 32768.0 / zoom, 32768.0 / zoom);
    core->w0 = w;
    core->h0 = h;
    core->outW = int32_t((int64_t(w) * zoom) >> 15);
    core->outH = int32_t((int64_t(h) * zoom) >> 15);
  }
  core->cx = w >> 1;
  core->cy = h >> 1;
  return VNR_OK;
}

// Selects a zoomed window: the middle of the output lands on (cx, cy) of the base frame.
ErrorCode SuperResolution_setZoomParam(SuperResolution* core, int32_t outW, int32_t outH, int32_t cx,
                                       int32_t cy, int32_t zoom) {
  core->outW = outW;
  core->outH = outH;
  core->cx = cx;
  core->cy = cy;
  core->zoom = zoom;
  const double z = zoom / 32768.0;
  // Size of the source area behind the output, with two pixels to spare: outW = 1920 at 2x gives
  // 962.
  core->w0 = int32_t(outW / z + 2.0);
  core->h0 = int32_t(outH / z + 2.0);
  Mvec8Real t1, s, t2, tmp;
  translation(&t1, cx, cy);
  scaling(&s, 1.0 / z, 1.0 / z);
  translation(&t2, -double(outW / 2), -double(outH / 2));
  Mvec8Real_mult(&tmp, &s, &t2);
  // Read from right to left: move the output centre to the origin, shrink by the zoom, move to
  // (cx, cy). For 1920x1080 at 2x around (1000, 500), output (960, 540) maps to (1000, 500) and
  // (0, 0) to (520, 230).
  Mvec8Real_mult(&core->P, &t1, &tmp);
  // Trimming after the matrix is built does no harm, as outW / 2 is the same for 1921 and 1920.
  core->outW &= ~1;
  core->outH &= ~1;
  core->w0 &= ~1;
  core->h0 &= ~1;
  core->renderer.expander = &core->expander;
  core->renderer.expansionScale = int32_t(zoom * 1.1);
  return VNR_OK;
}

ErrorCode SuperResolution_setInterpolationType(SuperResolution* core, int32_t luma, int32_t chroma) {
  return SuperResolutionRenderer_setInterpolationType(&core->renderer, luma, chroma);
}

// Starts the accumulation from this frame and, with ghost suppression on, prepares the references
// later frames are compared with. The count becomes 1 only at the end, so after a failure on the
// first frame addImage tries the next frame as the base.
ErrorCode SuperResolution_setBaseImage(SuperResolution* core, const Image* frame) {
  SoftGyro_setBaseImage(&core->tracker, frame);
  ImageProc* p = &core->imageProc;
  const int32_t fmt = frame->format;
  release(&core->A);
  release(&core->B);
  ErrorCode s;
  // Twice the output height in 8-bit rows leaves room for 16-bit sums; the deconvolution reads
  // each pair of rows as one.
  if ((s = make(&core->A, core->outW, 2 * core->outH, fmt)) != VNR_OK) return s;
  if ((s = make(&core->C, core->outW, core->outH, fmt)) != VNR_OK) return s;
  // Black with neutral chroma.
  if ((s = ImageProc_clear(p, &core->C, 0, 128, 128)) != VNR_OK) return s;
  core->motions[0] = core->P;
  SuperResolutionRenderer_setMotionVector(&core->renderer, &core->P, 0);
  if ((s = SuperResolutionRenderer_render(&core->renderer, &core->C, frame)) != VNR_OK) return s;
  if ((s = SuperResolutionRenderer_append(&core->renderer, &core->A, &core->C, 256)) != VNR_OK) return s;
  if (core->ghostSuppression != 0) {
    Image* sm = &core->small[0];
    if ((s = make(sm, core->w0, core->h0, fmt)) != VNR_OK) return s;
    // The reference is shrunk in two steps, through small[0]. addImage takes new frames along the
    // same route, so the two small images are comparable.
    if ((s = ImageProc_resizeImage(p, sm, &core->C)) != VNR_OK) return s;
    int32_t sw = 0, sh = 0;
    if ((s = ImageProc_getSizeArea(&sw, &sh, core->w0, core->h0, 518400)) != VNR_OK) return s;
    // Never larger than the source area, and even, so that the half-size coverage map in addImage
    // divides exactly.
    core->sw = (sw < core->w0 ? sw : core->w0) & ~1;
    core->sh = (sh < core->h0 ? sh : core->h0) & ~1;
    if ((s = make(&core->D, core->sw, core->sh, fmt)) != VNR_OK) return s;
    if ((s = ImageProc_resizeImage(p, &core->D, sm)) != VNR_OK) return s;
    if ((s = make(&core->B, core->outW, core->outH, fmt)) != VNR_OK) return s;
    if ((s = ImageProc_cvt(p, &core->B, &core->C)) != VNR_OK) return s;
    if ((s = DeNoise_reduceNoise(&core->denoiser, &core->B, &core->B)) != VNR_OK) return s;
    if ((s = ImageProc_filterAveraging3x3(p, &core->B, &core->B)) != VNR_OK) return s;
  }
  release(&core->small[0]);
  release(&core->frames[core->frameCount]);
  core->frameCount = 1;
  return VNR_OK;
}

ErrorCode SuperResolution_addImage(SuperResolution* core, const Image* frame) {
  if (core->frameCount == 0) return SuperResolution_setBaseImage(core, frame);
  // Sixteen motion, frame and small-frame slots are indexed by the count.
  if (core->frameCount >= kSuperResolutionSlots) return VNR_ERROR_STATE;
  const int32_t n = core->frameCount, W = frame->width, H = frame->height, fmt = frame->format;
  ImageProc* p = &core->imageProc;
  // A tracker error does not stop the frame here; its code is kept in s and merged into later
  // results.
  const ErrorCode s = SoftGyro_addImage(&core->tracker, frame);
  Mvec8Real G, M;
  ErrorCode f = SoftGyro_outputMvecReal(&core->tracker, &G);
  if (f != VNR_OK) return s | f;
  // P is applied first, then the tracked motion, so M takes an output pixel to its place in this
  // frame.
  Mvec8Real_mult(&M, &G, &core->P);
  if ((f = SuperResolutionRenderer_setMotionVector(&core->renderer, &M, 0)) != VNR_OK) return s | f;
  // Corner test.
  const int32_t t = int32_t(core->maxMoveRatio * core->maxMoveRatio * double(W * W + H * H));
  const int32_t oc[4][2] = {{0, 0}, {core->outW, 0}, {0, core->outH}, {core->outW, core->outH}};
  const int32_t fc[4][2] = {{0, 0}, {W, 0}, {0, H}, {W, H}};
  for (int i = 0; i < 4; ++i) {
    int32_t x = 0, y = 0;
    Mvec8Real_trans2D(&M, &x, &y, oc[i][0], oc[i][1]);
    const bool outside = x < 0 || y < 0 || x >= W || y >= H;
    const int64_t dx = int64_t(x) - fc[i][0], dy = int64_t(y) - fc[i][1];
    // Both conditions are needed: a zoomed window may sit far from the frame's corners while
    // staying inside it. A rejected frame is not an error; the count stays, so the next frame
    // reuses slot n.
    if (outside && dx * dx + dy * dy > t) {
      core->motions[n] = M;
      return VNR_OK;
    }
  }
  core->motions[n] = M;
  if ((f = SuperResolutionRenderer_render(&core->renderer, &core->C, frame)) != VNR_OK) return s | f;
  if (core->ghostSuppression == 0) {
    release(&core->small[n]);
    release(&core->frames[n]);
    // The weight shrinks with the count: 128 for the second frame, 85 for the third, 64 for the
    // fourth.
    SuperResolutionRenderer_append(&core->renderer, &core->A, &core->C, 256 / (n + 1));
    core->frameCount = n + 1;
    return s;
  }
  Image X, Gm, Hm, T, T2, I1, I2, mask;
  // All are constructed before any step can fail, so the releases further down are valid on every
  // path.
  for (Image* im : {&X, &Gm, &Hm, &T, &T2, &I1, &I2, &mask}) construct_Image(im, core->env);
  const int32_t sw = core->sw, sh = core->sh;
  f = make(&core->small[n], core->w0, core->h0, fmt);
  if (f == VNR_OK) f |= ImageProc_resizeImage(p, &core->small[n], &core->C);
  if (f == VNR_OK) f |= make(&X, sw, sh, fmt);
  if (f == VNR_OK) f |= ImageProc_resizeImage(p, &X, &core->small[n]);
  if (f == VNR_OK) f |= make(&Gm, sw, sh, IMAGE_FORMAT_UINT8);
  if (f == VNR_OK) f |= make(&Hm, sw >> 1, sh >> 1, IMAGE_FORMAT_UINT8);
  if (f == VNR_OK) f |= make(&T, sw, sh, IMAGE_FORMAT_UINT8);
  if (f == VNR_OK) {
    f |= ImageProc_abssub(p, &Gm, &core->D, &X);
    f |= SuperResolution_makeBlendMask(core, &T, &core->D, &X, &Gm);
    // Softens the mask's edges, then limits it to 128 so that the coverage added later shares its
    // scale.
    f |= ImageProc_boxBlur2(p, &Gm, &T, 5);
    f |= ImageProc_n_min(p, &Gm, &Gm, 128.0f);
  }
  release(&T);
  if (f == VNR_OK) {
    // Coverage: output areas whose source lies outside the frame take the reference.
    f |= ImageProc_clearY(p, &Hm, 0);
    Mvec8Real S, N;
    scaling(&S, double(core->outW) / Hm.width, double(core->outH) / Hm.height);
    // Takes a coverage pixel to the output grid and on into the frame; with outW = 3840 and a map
    // 480 wide, one step is 8 output pixels.
    Mvec8Real_mult(&N, &core->motions[n], &S);
    for (int32_t y = 0; y < Hm.height; ++y)
      for (int32_t x = 0; x < Hm.width; ++x) {
        int32_t qx = 0, qy = 0;
        Mvec8Real_trans2D(&N, &qx, &qy, x, y);
        if (qx < 1 || qy < 1 || qx > W - 2 || qy > H - 2) Hm.dat0[size_t(y) * Hm.pitch0 + x] = 255;
      }
    // The uncovered area is first widened and then feathered, so the switch to the reference
    // begins before the frame's edge and leaves no hard seam.
    f |= ImageProc_filterRankMax3x3(p, &Hm, &Hm);
    f |= ImageProc_boxBlur2(p, &Hm, &Hm, 15);
    f |= make(&T2, sw, sh, IMAGE_FORMAT_UINT8);
    if (f == VNR_OK) {
      f |= ImageProc_resizeImage(p, &T2, &Hm);
      f |= ImageProc_boxBlur2(p, &T2, &T2, 5);
      f |= ImageProc_boxBlur2(p, &T2, &T2, 5);
      f |= run_strips(core, SuperResolution_addClampTask,
                      SuperResolutionStripTask{p, &Gm, nullptr, &T2, 0, 0, sw, 0}, sh);
    }
  }
  release(&T2);
  int mode = 0;
  if (f == VNR_OK && core->referenceSelection != 0) {
    f |= make(&I1, sw, sh, IMAGE_FORMAT_UINT8);
    f |= make(&I2, sw, sh, IMAGE_FORMAT_UINT8);
    int64_t sums[2] = {0, 0};
    const Image* srcs[2] = {&X, &core->D};
    for (int k = 0; k < 2 && f == VNR_OK; ++k) {
      // Measures detail: what a second averaging removes from the once-averaged image. The first
      // averaging keeps single-pixel noise from passing for sharpness.
      f |= ImageProc_filterAveraging3x3(p, &I1, const_cast<Image*>(srcs[k]));
      f |= ImageProc_filterAveraging3x3(p, &I2, &I1);
      f |= ImageProc_abssub(p, &I1, &I1, &I2);
      sums[k] = byte_sum(&I1);
    }
    const double s1 = double(sums[0]), s2 = double(sums[1]);
    // A lead of more than 5% is needed to act. Sums of 100 for the frame and 110 for the reference
    // give 2, which drops the frame; 110 and 100 give 1, which makes it the new reference; 100 and
    // 104 give 0, a normal blend.
    mode = s1 * 1.05 < s2 ? 2 : s2 * 1.05 < s1 ? 1 : 0;
  }
  release(&I1);
  release(&I2);
  if (f == VNR_OK) f |= make(&mask, core->outW, core->outH, IMAGE_FORMAT_UINT8);
  if (f == VNR_OK) f |= ImageProc_resizeImage(p, &mask, &Gm);
  release(&core->small[n]);
  release(&core->frames[n]);
  if (f == VNR_OK) {
    if (mode == 0) {
      f |= SuperResolutionRenderer_blendappend(&core->renderer, &core->A, &core->B, &core->C, &mask,
                                               256 / (n + 1));
      core->frameCount = n + 1;
    } else if (mode == 1) {
      // The sharper frame replaces both references, and the accumulator restarts from it alone.
      // The tracker keeps its base, so later motions still combine with P as before.
      f |= ImageProc_cvt(p, &core->D, &X);
      f |= ImageProc_cvt(p, &core->B, &core->C);
      f |= DeNoise_reduceNoise(&core->denoiser, &core->B, &core->B);
      f |= ImageProc_clear(p, &core->A, 0, 128, 128);
      f |= SuperResolutionRenderer_append(&core->renderer, &core->A, &core->C, 256);
      core->frameCount = 1;
    }
  }
  for (Image* im : {&mask, &Gm, &X, &Hm}) release(im);
  // Codes are merged by OR: nonzero means something failed, but the value need not match a single
  // error.
  return s | f;
}

ErrorCode SuperResolution_outputImage(SuperResolution* core, Image* output) {
  // The accumulator holds sums over frames, so the renderer has to know how many went in.
  core->renderer.frameCount = core->frameCount;
  return SuperResolutionRenderer_output(&core->renderer, output, &core->A, core->sharpness);
}

ErrorCode SuperResolution_outputImageGamma(SuperResolution* core, Image* output) {
  return SuperResolution_outputImage(core, output);
}

// Sharpens the accumulated luma in place, so it belongs after the last addImage and before output.
// The references and the rendered frame are released first, and adding frames again needs a new
// base image.
ErrorCode SuperResolution_deconvolution(SuperResolution* core, double sigma) {
  release(&core->B);
  release(&core->C);
  release(&core->D);
  SuperResolutionDeconvolution d;
  construct_SuperResolutionDeconvolution(&d, core->env);
  // Largest possible luma sum, for example 1020 for four frames.
  d.ceiling = 255 * core->frameCount;
  SuperResolutionDeconvolution_setImageProc(&d, &core->imageProc);
  // sigma is given in input pixels and scaled to the output grid: 0.8 at 2x becomes 1.6.
  return SuperResolutionDeconvolution_solveBlur(&d, &core->A, sigma * core->zoom / 32768.0);
}

// Needs no core, so it can size the heap beforehand. Four 1000x1000 frames with a 2000x2000 output
// give 72736912 bytes. The arithmetic is modulo 2^32, so the total must stay below 2^31 to come
// back positive.
int32_t SuperResolution_getBufferSize(int32_t w, int32_t h, int32_t outW, int32_t outH, int32_t frames) {
  const uint32_t F = uint32_t(frames) * uint32_t(w) * uint32_t(h), O = uint32_t(outW) * uint32_t(outH);
  return int32_t(F + ((3 * O) & 0x7FFFFFFFu) + 10485760u + ((3 * F) >> 1) + 4170752u + 2 * ((3 * O) >> 1) +
                 O + uint32_t(outW + 20) * uint32_t(outH + 20) + 4 * O);
}

}  // namespace vnr::VNR_INSTANCE
