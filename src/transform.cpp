/*
 * Turns per-frame motion into a smoothed correction and warps the frame by it. A smoother
 * subtracts a running average from the raw motion, then limits the rest and adds zoom; a warp maps
 * each output position back to a 16.16 source position and interpolates there. For each frame,
 * vsTransformPrepareFrame must run before a warp and vsTransformFinishFrame after it, since they
 * set up the source and output buffers in VSTransformData and deliver the result. Pixels that the
 * NV and packed warps cannot cover are left unwritten, so the previous content of the output
 * buffer shows through.
 */
#include "src/transform.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// A double product truncated toward zero into 32 bits; values beyond the range saturate instead of
// being undefined (the corrections are limited long before that).
int32_t trunc_i32(double v) {
  // Only NaN differs from itself. It would fail both range tests below and reach the cast, where
  // the conversion is undefined.
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(v);
}

// 32-bit wrap-around of a position, as the incremental stepping of the warp has it.
int32_t wrap_i32(int64_t v) {
  // Going through unsigned types makes the reduction modulo 2^32 explicit, so a position past the
  // 32-bit range wraps instead of overflowing a signed addition.
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v)));
}

// The inverse mapping in 16.16 fixed point: c and s are the source steps for one output pixel, x0
// and y0 the source position that lands on the output centre.
struct Mapping {
  int32_t c, s, x0, y0;
};

// Scales by 65535 while positions are read as 16.16, so an unrotated, unzoomed step is 65535/65536
// of a pixel. The shift is subtracted because the mapping runs from output to source: with width
// 640 and t.x = 2, x0 is 20971520 - 131070 = 20840450, just past source column 318, and the
// picture moves right by two pixels.
Mapping make_mapping(const VSTransformData* td, const VSFrameTransform& t, float z) {
  const double zd = z;
  Mapping m;
  m.c = trunc_i32(zd * std::cos(t.alpha) * 65535);
  m.s = trunc_i32(zd * std::sin(-t.alpha) * 65535);
  m.x0 = wrap_i32((static_cast<int64_t>(td->fiSrc.width >> 1) << 16) - trunc_i32(t.x * 65535));
  m.y0 = wrap_i32((static_cast<int64_t>(td->fiSrc.height >> 1) << 16) - trunc_i32(t.y * 65535));
  return m;
}

// The comparison is exact and includes zoom. A frame with no motion but a zoom of 5 is still
// warped, and only a transform of four zeros takes the plain copy.
bool is_null_motion(const VSFrameTransform& t) {
  return t.alpha == 0 && t.x == 0 && t.y == 0 && t.zoom == 0;
}

// Source position of output pixel (u, v) in 16.16.
void map_point(const Mapping& m, int u, int v, int wd, int hd, int32_t* xs, int32_t* ys) {
  // Rotation and zoom act about the output centre, so offsets are measured from there. They are
  // 64-bit, which keeps the products below from overflowing before the wrap.
  const int64_t du = u - wd / 2, dv = v - hd / 2;
  *xs = wrap_i32(static_cast<int64_t>(m.x0) + m.c * du + m.s * dv);
  *ys = wrap_i32(static_cast<int64_t>(m.y0) - m.s * du + m.c * dv);
}

// Bilinear blend of the four bytes p[0], p[dx], p[dy], p[dx + dy] with 16-bit fractions.
inline uint8_t blend(const uint8_t* p, ptrdiff_t dx, ptrdiff_t dy, int32_t xf, int32_t yf) {
  const int32_t top = (p[0] * (65536 - xf) + p[dx] * xf) >> 8;
  const int32_t bottom = (p[dy] * (65536 - xf) + p[dy + dx] * xf) >> 8;
  return static_cast<uint8_t>((top * ((65536 - yf) >> 8) + bottom * (yf >> 8) + 32768) >> 16);
}

void copy_source_to_output(VSTransformData* td) {
  // When source and output already share a buffer there is nothing to move, and the copy is
  // skipped.
  if (!vsFrameSameBuffer(&td->src, &td->destbuf)) vsFrameCopy(&td->destbuf, &td->src, &td->fiSrc);
}

// Rows [first, last) of band `band` of a frame of height h: four bands of 2 x (h >> 3) rows, the last
// one taking the rest.
void band_rows(int h, int band, int* first, int* last) {
  // The factor 2 after the shift keeps band starts even, so no 2 x 2 block and no chroma row is
  // split between bands. Height 100 gives q8 = 24 and bands 0-24, 24-48, 48-72 and 72-100.
  const int q8 = 2 * (h >> 3);
  *first = band * q8;
  *last = band < 3 ? (band + 1) * q8 : h;
}

// Shared last step of both smoothers. The limits come first, so the automatic zoom is computed
// from the shift that will really be applied. The value -1 switches a limit off.
void smooth_limits_and_zoom(const VSTransformData* td, VSPathSmoother* s, VSFrameTransform* d, double tau) {
  const VSTransformSettings& c = td->conf;
  if (c.maxShift != -1) {
    const double lim = c.maxShift;
    if (d->x > lim) d->x = lim;
    if (d->x < -lim) d->x = -lim;
    if (d->y > lim) d->y = lim;
    if (d->y < -lim) d->y = -lim;
  }
  if (c.maxAngle != -1.0) {
    if (d->alpha > c.maxAngle) d->alpha = c.maxAngle;
    if (d->alpha < -c.maxAngle) d->alpha = -c.maxAngle;
  }
  if (c.optZoom && c.smoothing > 0) {
    const double zx = std::fabs(2.0 * d->x / td->fiSrc.width);
    const double zy = std::fabs(2.0 * d->y / td->fiSrc.height);
    // Zoom in percent needed to hide the border that the shift exposes, taken from the worse axis.
    // A shift of 32 in a 640-pixel-wide frame gives 100 * 2 * 32 / 640 = 10.
    const double z = 100.0 * (zx > zy ? zx : zy);
    // Low-pass filtering keeps the zoom from jumping with each shift. The fixed zoom is added
    // afterwards and stays out of zoomState; stored there, it would build up from frame to frame.
    s->zoomState = tau * z + (1.0 - tau) * s->zoomState;
    d->zoom = s->zoomState;
  }
  if (c.zoom != 0) d->zoom += c.zoom;
}

}  // namespace

// The -1 values mean "no limit" to the smoothers, but vsTransformInit replaces both limits and the
// zoom with its own values.
void vsTransformConfigDefaults(VSTransformSettings* conf, const char* moduleName) {
  conf->relative = 1;
  conf->smoothing = 30;
  conf->crop = 0;
  conf->zoom = 0.0;
  conf->optZoom = 1;
  conf->interpolType = 2;
  conf->maxShift = -1;
  conf->maxAngle = -1.0;
  conf->modName = moduleName;
}

void vsTransformConfigCopy(VSTransformSettings* conf, const VSTransformData* td) {
  // A null pointer on either side leaves the caller's settings untouched.
  if (conf == nullptr || td == nullptr) return;
  *conf = td->conf;
}

// Overwrites the ring pointer and clears the frames without freeing anything, so a state already
// in use must go through vsTransformRelease first. The settings are copied, but modName remains
// the caller's string and must outlive the state, because error messages print it.
int vsTransformInit(VSTransformData* td, const VSTransformSettings* conf, const VSFrameInfo* src,
                    const VSFrameInfo* dest) {
  td->conf = *conf;
  td->fiSrc = *src;
  td->fiDest = *dest;
  vsFrameClear(&td->src);
  // vsTransformPrepareFrame allocates the output buffer when it finds it empty, so it has to start
  // out cleared.
  vsFrameClear(&td->destbuf);
  vsFrameClear(&td->dest);
  td->srcMalloced = 0;
  // The shift limit is a sixteenth of the output height, capped at half the width for very narrow
  // frames: 1920x1080 gives 1080 >> 4 = 67 pixels. It replaces the limit in the passed settings.
  int lim = dest->height >> 4;
  if (dest->width / 2 < lim) lim = dest->width / 2;
  if (dest->height / 2 < lim) lim = dest->height / 2;
  td->conf.maxShift = lim;
  td->conf.maxAngle = 0.01;
  // The clamp keeps the table index below within its four entries.
  if (td->conf.interpolType < 0) td->conf.interpolType = 0;
  if (td->conf.interpolType > 3) td->conf.interpolType = 3;
  static const VSInterpolateFun kInterpolators[4] = {vsInterpolateNearest, vsInterpolateLinearX,
                                                     vsInterpolateBilinear, vsInterpolateBicubic};
  td->interpolate = kInterpolators[td->conf.interpolType];
  // Five percent of zoom makes the warps step about 0.95 source pixels per output pixel, which
  // enlarges the picture and hides small border gaps.
  td->conf.zoom = 5.0;
  td->ringNext = 0;
  td->ringCount = 0;
  td->ring = nullptr;
  // The ring holds exactly smoothing entries, and vsSmoothWindowAverage wraps its index by the
  // same setting, so smoothing must not change after this point.
  if (td->conf.smoothing > 0) {
    td->ring = static_cast<VSFrameTransform*>(
        vs_zalloc(sizeof(VSFrameTransform) * static_cast<size_t>(td->conf.smoothing)));
  }
  return 0;
}

// Decides where the warp reads and writes. With crop off it writes to a private buffer that lives
// across frames; with crop on it writes straight into the caller's frame. Returns -1 if a buffer
// cannot be allocated.
int vsTransformPrepareFrame(VSTransformData* td, const VSFrame* src, VSFrame* dest) {
  td->dest = *dest;
  // Warping in place would read pixels that were already overwritten, so the source is copied
  // first. Once the private copy exists, later frames use it too, even with separate buffers:
  // assigning the caller's frame to td->src would lose the owned allocation.
  if (vsFrameSameBuffer(src, dest) || td->srcMalloced) {
    if (!td->srcMalloced) {
      vsFrameAllocate(&td->src, &td->fiSrc);
      if (vsFrameIsEmpty(&td->src)) {
        std::printf("%s malloc failed\n", td->conf.modName);
        return -1;
      }
      td->srcMalloced = 1;
    }
    vsFrameCopy(&td->src, src, &td->fiSrc);
  } else {
    td->src = *src;
  }
  if (td->conf.crop != 0) {
    td->destbuf = *dest;
    return 0;
  }
  if (vsFrameIsEmpty(&td->destbuf)) {
    vsFrameAllocate(&td->destbuf, &td->fiDest);
    if (vsFrameIsEmpty(&td->destbuf)) {
      std::printf("%s malloc failed\n", td->conf.modName);
      return -1;
    }
    // Seeds the new buffer with the current picture, so pixels that the first warp leaves
    // unwritten show image content. Later frames keep what earlier warps left there.
    vsFrameCopy(&td->destbuf, src, &td->fiSrc);
  }
  return 0;
}

// Exponential smoothing: the average moves towards each new motion by tau = 1 / (smoothing + 1),
// or 1/31 for 30, and the correction is built from what the average does not follow. The first
// call only sets the starting state and returns the configured zoom without a shift.
VSFrameTransform vsSmoothRecursive(VSTransformData* td, VSPathSmoother* s, const VSFrameTransform* raw) {
  const int sm = td->conf.smoothing;
  const double tau = 1.0 / (sm + 1);
  if (!s->initialized) {
    s->initialized = 1;
    s->average = *raw;
    s->zoomState = 0.0;
    s->accumulated = vsTransformNull();
    s->accumulated.zoom = td->conf.zoom;
    return s->accumulated;
  }
  VSFrameTransform d;
  if (sm > 0) {
    const VSFrameTransform kept = vsTransformMultiply(&s->average, 1.0 - tau);
    const VSFrameTransform added = vsTransformMultiply(raw, tau);
    s->average = vsTransformAdd(&kept, &added);
  } else {
    // Without smoothing the average equals the raw motion, so the difference taken below cancels
    // out.
    s->average = *raw;
  }
  d = vsTransformSub(raw, &s->average);
  if (td->conf.relative) {
    d = vsTransformAdd(&d, &s->accumulated);
    // Relative motions have to be summed up to give a position. The sum is damped a little each
    // frame, by 1/93 for smoothing 30, so old corrections fade and the picture drifts back to the
    // centre. It is stored before the limits and the zoom are applied, so clamping does not feed
    // back into it.
    s->accumulated = sm > 0 ? vsTransformMultiply(&d, 1.0 - 1.0 / (3.0 * (sm + 1))) : d;
  }
  smooth_limits_and_zoom(td, s, &d, tau);
  return d;
}

// Averages over the last smoothing entries of the ring. If there is no ring, the average is the
// raw motion itself and the difference cancels out. The first call stores its motion and returns
// before the limits and the zoom are applied.
VSFrameTransform vsSmoothWindowAverage(VSTransformData* td, VSPathSmoother* s, const VSFrameTransform* raw) {
  const int n = td->conf.smoothing;
  const double tau = 1.0 / (n + 1);
  if (!s->initialized) {
    s->initialized = 1;
    if (td->ring != nullptr) {
      td->ring[0] = *raw;
      // The modulo matters for a window of one, where the next slot is slot 0 again. It cannot
      // divide by zero, since a ring exists only when smoothing is positive.
      td->ringNext = 1 % n;
      td->ringCount = 1;
    }
    return vsTransformNull();
  }
  VSFrameTransform avg = *raw;
  if (td->ring != nullptr) {
    const int newest = td->ringNext;
    td->ring[newest] = *raw;
    td->ringNext = (newest + 1) % n;
    // Until the ring is full, only the filled slots are summed and the divisor is their number, so
    // the zeroed slots do not pull the average down.
    if (td->ringCount < n) td->ringCount++;
    VSFrameTransform sum = vsTransformNull();
    for (int i = 0; i < td->ringCount; ++i) sum = vsTransformAdd(&sum, &td->ring[i]);
    avg = vsTransformMultiply(&sum, 1.0 / td->ringCount);
    // The average replaces the raw motion in its slot, so later windows mix the newest motion with
    // earlier averages. Inputs 0, 4, 4 give averages 0, 2 and (0 + 2 + 4) / 3 = 2, where a plain
    // window would end at 8/3.
    td->ring[newest] = avg;
  }
  VSFrameTransform d = vsTransformSub(raw, &avg);
  smooth_limits_and_zoom(td, s, &d, tau);
  return d;
}

namespace {

// Horizontal step of the blend: (a (65536 - xf) + b xf) >> 8 written as a single product; a << 16 is a
// multiple of 256, so the shift of the sum is a << 8 plus the floor of the difference term.
inline int32_t blend_row(int32_t a, int32_t b, int32_t xf) {
  // With a = 100, b = 50 and xf = 32768 this is 25600 - 6400 = 19200, or 75 << 8, the same as the
  // two-product form in blend. The shift must round a negative difference down for the two to
  // agree.
  return (a << 8) + (((b - a) * xf) >> 8);
}

inline uint8_t blend_rows(int32_t top, int32_t bottom, int32_t wy0, int32_t wy1) {
  return static_cast<uint8_t>((top * wy0 + bottom * wy1 + 32768) >> 16);
}

// One 2 x 2 block whose source square (xi .. xi + 2, yi .. yi + 2) lies inside the planes: every luma
// pixel and the chroma pair are written, each luma row blended once and shared by the two output rows
// that read it.
inline void warp_inner_block(const uint8_t* sy, ptrdiff_t ps, const uint8_t* suv, ptrdiff_t puv, int32_t xi,
                             int32_t yi, int32_t xf, int32_t yf, uint8_t* o0, uint8_t* o1, uint8_t* ouv) {
  // Must stay the same split of yf as in blend, otherwise blocks from the fast path would differ
  // from those of the edge path.
  const int32_t wy0 = (65536 - yf) >> 8, wy1 = yf >> 8;
  const uint8_t* p0 = sy + static_cast<ptrdiff_t>(yi) * ps + xi;
  const uint8_t* p1 = p0 + ps;
  const uint8_t* p2 = p1 + ps;
  const int32_t h00 = blend_row(p0[0], p0[1], xf), h01 = blend_row(p0[1], p0[2], xf);
  const int32_t h10 = blend_row(p1[0], p1[1], xf), h11 = blend_row(p1[1], p1[2], xf);
  const int32_t h20 = blend_row(p2[0], p2[1], xf), h21 = blend_row(p2[1], p2[2], xf);
  o0[0] = blend_rows(h00, h10, wy0, wy1);
  o0[1] = blend_rows(h01, h11, wy0, wy1);
  o1[0] = blend_rows(h10, h20, wy0, wy1);
  o1[1] = blend_rows(h11, h21, wy0, wy1);
  // Chroma is stored as interleaved pairs at half resolution, so the byte offset is xi rounded
  // down to even and the next sample of the same component lies two bytes on. For xi = 5 the first
  // component blends bytes 4 and 6, the second bytes 5 and 7. The luma fractions are reused as
  // they are.
  const uint8_t* q = suv + static_cast<ptrdiff_t>(yi >> 1) * puv + (xi & ~1);
  const uint8_t* r = q + puv;
  ouv[0] = blend_rows(blend_row(q[0], q[2], xf), blend_row(r[0], r[2], xf), wy0, wy1);
  ouv[1] = blend_rows(blend_row(q[1], q[3], xf), blend_row(r[1], r[3], xf), wy0, wy1);
}

// The rows of one band. Every block tests each of its pixels against the source edges; with
// kInnerBlocks, a block whose whole source square lies inside the planes (xi in [0, W - 3], yi in
// [0, H - 3]: it passes every test) is warped by warp_inner_block instead, with the same bytes.
template <bool kInnerBlocks>
void planar_rows(const VSPlanarBand* band) {
  VSTransformData* td = band->td;
  const int W = td->fiSrc.width, H = td->fiSrc.height;
  const int Wd = td->fiDest.width, Hd = td->fiDest.height;
  const Mapping m{band->c, band->s, band->x0, band->y0};
  int first, last;
  band_rows(H, band->band, &first, &last);
  // The bands are cut from the source height, so a shorter output needs this cap.
  if (last > Hd) last = Hd;
  const uint8_t* sy = td->src.data[0];
  const uint8_t* suv = td->src.data[1];
  const ptrdiff_t ps = td->src.linesize[0], puv = td->src.linesize[1];
  uint8_t* dy = td->destbuf.data[0];
  uint8_t* duv = td->destbuf.data[1];
  const ptrdiff_t pd = td->destbuf.linesize[0], pduv = td->destbuf.linesize[1];
  // Below three columns or rows, W - 3 or H - 3 would turn negative and wrap to a huge unsigned
  // limit, letting every block pass as an inner one.
  const bool anyInner = kInnerBlocks && W >= 3 && H >= 3;
  const uint32_t innerX = anyInner ? static_cast<uint32_t>(W - 3) : 0;
  const uint32_t innerY = anyInner ? static_cast<uint32_t>(H - 3) : 0;
  // Only whole 2 x 2 blocks are written, so with an odd output size the last row or column keeps
  // its previous content.
  for (int v = first; v < last && v + 1 < Hd; v += 2) {
    int32_t xs, ys;
    map_point(m, 0, v, Wd, Hd, &xs, &ys);
    for (int u = 0; u + 1 < Wd; u += 2) {
      // The arithmetic shift rounds down, so the fraction is never negative: xs = -1 gives xi = -1
      // and xf = 65535.
      const int32_t xi = xs >> 16, yi = ys >> 16;
      const int32_t xf = xs - static_cast<int32_t>(static_cast<uint32_t>(xi) << 16);
      const int32_t yf = ys - static_cast<int32_t>(static_cast<uint32_t>(yi) << 16);
      // The unsigned comparison also rejects negative positions, because -1 becomes 4294967295.
      if (anyInner && static_cast<uint32_t>(xi) <= innerX && static_cast<uint32_t>(yi) <= innerY) {
        warp_inner_block(sy, ps, suv, puv, xi, yi, xf, yf, dy + v * pd + u, dy + (v + 1) * pd + u,
                         duv + (v >> 1) * pduv + u);
      } else {
        for (int j = 0; j < 2; ++j) {
          const int32_t yy = yi + j;
          // The blend also reads row yy + 1, so the last source row cannot be a starting row. The
          // column test below follows the same rule.
          if (yy < 0 || yy >= H - 1) continue;
          for (int k = 0; k < 2; ++k) {
            const int32_t xx = xi + k;
            if (xx < 0 || xx >= W - 1) continue;
            dy[(v + j) * pd + u + k] = blend(sy + yy * ps + xx, 1, ps, xf, yf);
          }
        }
        if (xi >= 0 && xi < W - 2 && yi >= 0 && yi < H - 2) {
          const uint8_t* q = suv + (yi >> 1) * puv + (xi & ~1);
          uint8_t* o = duv + (v >> 1) * pduv + u;
          o[0] = blend(q, 2, puv, xf, yf);
          o[1] = blend(q + 1, 2, puv, xf, yf);
        }
      }
      // Advancing by two pixels in wrap-around arithmetic gives exactly what map_point would
      // return for the next u. Within a block all pixels share one fraction, so rotation and zoom
      // take effect from block to block.
      xs = wrap_i32(static_cast<int64_t>(xs) + 2 * static_cast<int64_t>(m.c));
      ys = wrap_i32(static_cast<int64_t>(ys) - 2 * static_cast<int64_t>(m.s));
    }
  }
}

}  // namespace

// Sends every block through the per-pixel tests. It serves as the plain form whose output
// vsTransformPlanarRows has to reproduce byte for byte.
void vsTransformPlanarRowsReference(const VSPlanarBand* band) {
  planar_rows<false>(band);
}

void vsTransformPlanarRows(const VSPlanarBand* band) {
  planar_rows<true>(band);
}

void* vsTransformPlanarThreadMain(void* arg) {
  vsTransformPlanarRows(static_cast<const VSPlanarBand*>(arg));
  return nullptr;
}

// Warps the four bands in parallel. They need no lock because they only read the shared state and
// write separate rows. The band records live on this stack, so all threads must be joined before
// returning.
int vsTransformPlanarThreaded(VSTransformData* td, VSFrameTransform t) {
  if (is_null_motion(t)) {
    copy_source_to_output(td);
    return 0;
  }
  const Mapping m = make_mapping(td, t, static_cast<float>(1.0 + t.zoom * (-0.01)));
  VSPlanarBand bands[4];
  pthread_t threads[4];
  bool started[4] = {false, false, false, false};
  for (int i = 0; i < 4; ++i) {
    bands[i] = VSPlanarBand{m.c, m.s, m.x0, m.y0, td, i};
    const int err = vs_thread_start(&threads[i], vsTransformPlanarThreadMain, &bands[i]);
    if (err == 0) {
      // Remembers which handles are valid, since joining a thread that was never created is
      // undefined.
      started[i] = true;
    } else {
      // The band is warped here, so the frame is complete even without its thread.
      std::printf("create thread %d failed: err=%d", i, err);
      vsTransformPlanarRows(&bands[i]);
    }
  }
  for (int i = 0; i < 4; ++i) {
    if (started[i]) pthread_join(threads[i], nullptr);
  }
  return 0;
}

// Runs the same four bands one after another, so the result matches the threaded version.
int vsTransformPlanarFixed(VSTransformData* td, VSFrameTransform t) {
  if (is_null_motion(t)) {
    copy_source_to_output(td);
    return 0;
  }
  const Mapping m = make_mapping(td, t, static_cast<float>(1.0 + t.zoom * (-0.01)));
  for (int i = 0; i < 4; ++i) {
    const VSPlanarBand band{m.c, m.s, m.x0, m.y0, td, i};
    vsTransformPlanarRows(&band);
  }
  return 0;
}

// Maps every pixel on its own instead of in 2 x 2 blocks, and blends each byte of a pixel with the
// same byte of its neighbours, bpp bytes apart.
int vsTransformPacked(VSTransformData* td, VSFrameTransform t) {
  if (is_null_motion(t)) {
    copy_source_to_output(td);
    return 0;
  }
  const Mapping m = make_mapping(td, t, static_cast<float>(1.0 + t.zoom / (-100.0)));
  const int W = td->fiSrc.width, H = td->fiSrc.height;
  const int Wd = td->fiDest.width, Hd = td->fiDest.height;
  const int bpp = td->fiSrc.bytesPerPixel;
  const uint8_t* src = td->src.data[0];
  const ptrdiff_t ps = td->src.linesize[0];
  uint8_t* dst = td->destbuf.data[0];
  const ptrdiff_t pd = td->destbuf.linesize[0];
  for (int v = 0; v < Hd; ++v) {
    for (int u = 0; u < Wd; ++u) {
      int32_t xs, ys;
      map_point(m, u, v, Wd, Hd, &xs, &ys);
      const int32_t xi = xs >> 16, yi = ys >> 16;
      // Pixels whose 2 x 2 source square is not fully inside the frame are skipped and keep what
      // the output buffer held.
      if (xi < 0 || xi >= W - 1 || yi < 0 || yi >= H - 1) continue;
      const int32_t xf = xs - static_cast<int32_t>(static_cast<uint32_t>(xi) << 16);
      const int32_t yf = ys - static_cast<int32_t>(static_cast<uint32_t>(yi) << 16);
      const uint8_t* p = src + yi * ps + static_cast<ptrdiff_t>(xi) * bpp;
      uint8_t* o = dst + v * pd + static_cast<ptrdiff_t>(u) * bpp;
      for (int ch = 0; ch < bpp; ++ch) o[ch] = blend(p + ch, bpp, ps, xf, yf);
    }
  }
  return 0;
}

int vsTransformFrameThreaded(VSTransformData* td, VSFrameTransform t) {
  // Only PF_NV takes the banded path, and the packed path runs on the calling thread. Neither
  // looks at interpolType; both blend bilinearly.
  return td->fiSrc.pFormat == PF_NV ? vsTransformPlanarThreaded(td, t) : vsTransformPacked(td, t);
}

int vsTransformFrame(VSTransformData* td, VSFrameTransform t) {
  return td->fiSrc.pFormat == PF_NV ? vsTransformPlanarFixed(td, t) : vsTransformPacked(td, t);
}

// Each plane warped with its own chroma shifts through the selected interpolator. The zoom is in
// percent like everywhere else in the module.
int vsTransformPlanarFloat(VSTransformData* td, VSFrameTransform t) {
  if (is_null_motion(t)) {
    copy_source_to_output(td);
    return 0;
  }
  const float z = static_cast<float>(1.0 + t.zoom * (-0.01));
  // Formats ordered after PF_YUVA420P are handled as a single plane, so this test depends on the
  // order of the format enumeration.
  const int planes = td->fiSrc.pFormat > PF_YUVA420P ? 1 : td->fiSrc.planes;
  for (int p = 0; p < planes; ++p) {
    const int ws = vsFrameInfoPlaneWidthShift(&td->fiSrc, p), hs = vsFrameInfoPlaneHeightShift(&td->fiSrc, p);
    const int W = td->fiSrc.width >> ws, H = td->fiSrc.height >> hs;
    const int Wd = td->fiDest.width >> ws, Hd = td->fiDest.height >> hs;
    VSFrameTransform tp = t;
    // A shift counts luma pixels and must shrink with the plane: t.x = 8 becomes 4 on a plane of
    // half width. Angle and zoom do not depend on resolution.
    tp.x = t.x / (1 << ws);
    tp.y = t.y / (1 << hs);
    // make_mapping takes the centre from fiSrc, so a temporary copy carries the plane's size. The
    // copy shares its buffers with td and must not be released.
    VSTransformData plane_td = *td;
    plane_td.fiSrc.width = W;
    plane_td.fiSrc.height = H;
    const Mapping m = make_mapping(&plane_td, tp, z);
    const uint8_t* src = td->src.data[p];
    const int ps = td->src.linesize[p];
    uint8_t* dst = td->destbuf.data[p];
    const ptrdiff_t pd = td->destbuf.linesize[p];
    for (int v = 0; v < Hd; ++v) {
      for (int u = 0; u < Wd; ++u) {
        int32_t xs, ys;
        map_point(m, u, v, Wd, Hd, &xs, &ys);
        uint8_t fallback;
        // With crop off, uncovered pixels show the unwarped source at the same place. With crop on
        // they become black, which is 0 in the first plane and the neutral 128 in the others.
        if (td->conf.crop == 0) {
          fallback = (u < W && v < H) ? src[static_cast<ptrdiff_t>(v) * ps + u] : 0;
        } else {
          fallback = p == 0 ? 0 : 128;
        }
        td->interpolate(dst + v * pd + u, xs, ys, src, ps, W, H, fallback);
      }
    }
  }
  return 0;
}

int vsTransformFinishFrame(VSTransformData* td) {
  // With crop on, the warp has already written into the caller's frame, so only the private buffer
  // needs copying out.
  if (td->conf.crop == 0 && !vsFrameIsEmpty(&td->destbuf) && !vsFrameIsEmpty(&td->dest)) {
    vsFrameCopy(&td->dest, &td->destbuf, &td->fiDest);
  }
  return 0;
}

// Frees only what the state owns. Without srcMalloced the source belongs to the caller, and with
// crop on destbuf is the caller's output frame, so crop must keep its value from the first frame
// up to this call.
void vsTransformRelease(VSTransformData* td) {
  if (td->srcMalloced) {
    vsFrameRelease(&td->src);
    td->srcMalloced = 0;
  }
  if (td->conf.crop == 0) vsFrameRelease(&td->destbuf);
  std::free(td->ring);
  td->ring = nullptr;
}

namespace {

inline int pixel_or(const uint8_t* plane, int pitch, int width, int height, int x, int y, uint8_t fallback) {
  if (x < 0 || y < 0 || x >= width || y >= height) return fallback;
  return plane[static_cast<ptrdiff_t>(y) * pitch + x];
}

inline uint8_t clamp_u8(int64_t v) {
  return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// Bilinear blend in which neighbours outside the plane take the fallback value.
uint8_t bilinear_border(int32_t x, int32_t y, const uint8_t* plane, int pitch, int width, int height,
                        uint8_t fallback) {
  // Shift and mask also split negative positions correctly: x = -16384, a quarter pixel left of
  // the plane, gives xi = -1 and xf = 49152, so the fallback counts for 25 percent and column 0
  // for 75.
  const int32_t xi = x >> 16, yi = y >> 16;
  const int64_t xf = x & 0xFFFF, yf = y & 0xFFFF;
  const int64_t p00 = pixel_or(plane, pitch, width, height, xi, yi, fallback);
  const int64_t p10 = pixel_or(plane, pitch, width, height, xi + 1, yi, fallback);
  const int64_t p01 = pixel_or(plane, pitch, width, height, xi, yi + 1, fallback);
  const int64_t p11 = pixel_or(plane, pitch, width, height, xi + 1, yi + 1, fallback);
  const int64_t top = p00 * (65536 - xf) + p10 * xf;
  const int64_t bottom = p01 * (65536 - xf) + p11 * xf;
  return clamp_u8(((top >> 8) * ((65536 - yf) >> 8) + (bottom >> 8) * (yf >> 8) + 32768) >> 16);
}

// Catmull-Rom weights (a = -0.5) of the four taps for the 16-bit fraction t, in 16.16.
void cubic_weights(int64_t t, int64_t w[4]) {
  const int64_t t2 = (t * t) >> 16, t3 = (t2 * t) >> 16;
  w[0] = (-t3 + 2 * t2 - t) / 2;
  w[1] = (3 * t3 - 5 * t2 + 2 * 65536) / 2;
  w[2] = (-3 * t3 + 4 * t2 + t) / 2;
  w[3] = (t3 - t2) / 2;
}

}  // namespace

void vsInterpolateNearest(uint8_t* out, int32_t x, int32_t y, const uint8_t* plane, int pitch, int width,
                          int height, uint8_t fallback) {
  // Adding half a pixel before the shift rounds to the nearest one: 98304, or 1.5, becomes 2. The
  // sum is 64-bit so that positions near the 32-bit limit do not overflow.
  const int32_t xn = static_cast<int32_t>((static_cast<int64_t>(x) + 32768) >> 16);
  const int32_t yn = static_cast<int32_t>((static_cast<int64_t>(y) + 32768) >> 16);
  *out = static_cast<uint8_t>(pixel_or(plane, pitch, width, height, xn, yn, fallback));
}

// Blends along x only and takes the nearest row for y, so two pixels are read per output pixel.
void vsInterpolateLinearX(uint8_t* out, int32_t x, int32_t y, const uint8_t* plane, int pitch, int width,
                          int height, uint8_t fallback) {
  const int32_t yr = static_cast<int32_t>((static_cast<int64_t>(y) + 32768) >> 16);
  const int32_t xi = x >> 16;
  const int64_t f = x & 0xFFFF;
  const int64_t v0 = pixel_or(plane, pitch, width, height, xi, yr, fallback);
  const int64_t v1 = pixel_or(plane, pitch, width, height, xi + 1, yr, fallback);
  *out = clamp_u8((v0 * (65536 - f) + v1 * f + 32768) >> 16);
}

void vsInterpolateBilinear(uint8_t* out, int32_t x, int32_t y, const uint8_t* plane, int pitch, int width,
                           int height, uint8_t fallback) {
  const int32_t xi = x >> 16, yi = y >> 16;
  if (xi >= 0 && xi < width - 1 && yi >= 0 && yi < height - 1) {
    const int64_t xf = x & 0xFFFF, yf = y & 0xFFFF;
    const uint8_t* p = plane + static_cast<ptrdiff_t>(yi) * pitch + xi;
    const int64_t top = (p[0] * (65536 - xf) + p[1] * xf) >> 8;
    const int64_t bottom = (p[pitch] * (65536 - xf) + p[pitch + 1] * xf) >> 8;
    *out = clamp_u8(((top * ((65536 - yf) >> 8) + bottom * (yf >> 8)) >> 16) + 1);
    return;
  }
  // Here all four neighbours lie outside and the fallback is the whole result. At xi = -1 the
  // right-hand neighbour is column 0, so that case still goes to the border blend.
  if (xi < -1 || yi < -1 || xi >= width || yi >= height) {
    *out = fallback;
    return;
  }
  *out = bilinear_border(x, y, plane, pitch, width, height, fallback);
}

void vsInterpolateBicubic(uint8_t* out, int32_t x, int32_t y, const uint8_t* plane, int pitch, int width,
                          int height, uint8_t fallback) {
  const int32_t xi = x >> 16, yi = y >> 16;
  // The four taps span xi - 1 to xi + 2, and likewise in y. That leaves 1 to width - 3 as the
  // range in which no tap falls outside the plane.
  if (xi >= 1 && xi <= width - 3 && yi >= 1 && yi <= height - 3) {
    int64_t wx[4], wy[4];
    cubic_weights(x & 0xFFFF, wx);
    cubic_weights(y & 0xFFFF, wy);
    int64_t acc = 0;
    for (int j = 0; j < 4; ++j) {
      const uint8_t* row = plane + static_cast<ptrdiff_t>(yi - 1 + j) * pitch + (xi - 1);
      int64_t r = 0;
      for (int k = 0; k < 4; ++k) r += wx[k] * row[k];
      // Each row sum is brought back to pixel scale before the vertical weight is applied, so the
      // total is again 16.16 and one final rounding shift is enough.
      acc += wy[j] * (r >> 16);
    }
    *out = clamp_u8((acc + 32768) >> 16);
    return;
  }
  // Positions too close to the edge for four taps, or up to one pixel outside, use the bilinear
  // border blend.
  if (xi >= -1 && xi < width && yi >= -1 && yi < height) {
    *out = bilinear_border(x, y, plane, pitch, width, height, fallback);
    return;
  }
  // Outside the plane: the nearest edge pixel fades into the fallback over ten pixels.
  const int32_t ex = xi < 0 ? 0 : (xi >= width ? width - 1 : xi);
  const int32_t ey = yi < 0 ? 0 : (yi >= height ? height - 1 : yi);
  const int64_t dx =
      xi < 0 ? -static_cast<int64_t>(xi) : (xi >= width ? static_cast<int64_t>(xi) - (width - 1) : 0);
  const int64_t dy =
      yi < 0 ? -static_cast<int64_t>(yi) : (yi >= height ? static_cast<int64_t>(yi) - (height - 1) : 0);
  // The larger of the two distances counts. With edge 200, fallback 100 and d = 3 the result is
  // (200 * 7 + 100 * 3) / 10 = 170; at d = 10 the edge no longer contributes, so the fade meets
  // the plain fallback without a step.
  const int64_t d = dx > dy ? dx : dy;
  if (d > 10) {
    *out = fallback;
    return;
  }
  const int64_t edge = plane[static_cast<ptrdiff_t>(ey) * pitch + ex];
  *out = clamp_u8((edge * (10 - d) + static_cast<int64_t>(fallback) * d) / 10);
}
