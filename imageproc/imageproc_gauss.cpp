// Gaussian blurs: the kernel construction, the transposing convolution passes, the dispatcher and the
// three pyramid forms.
#include "imageproc/imageproc_gauss.h"

#if VNR_HAS_IMAGEPROC_FILTERS

#include "imageproc/imageproc_fixed.h"
#include "imageproc/imageproc_resize.h"
#include "runtime/rawdouble.h"

namespace vnr::VNR_INSTANCE {

namespace {

// Blurs images with a sampled Gaussian, directly or through resized copies. The direct form checks
// both images, builds a kernel, convolves the source rows into a transposed scratch plane and then
// the scratch rows into the destination, so one row routine serves both directions. Small sigmas
// of luma, and of 16-bit images where the profile asks for it, go to the fixed 7x7 filters. The
// pyramid form splits the variance between a blur on a resized copy and a base blur at full size,
// and ends in the direct form.
constexpr ImageProcProfile kP = kImageProcProfile;

// NaN fails v == v, and an infinity fails the second test because inf - inf is NaN. Both tests
// rely on strict IEEE arithmetic.
bool finite(double v) {
  return v == v && v - v == 0.0;
}

// Taps t[0 .. 101] normalised over both sides (203 entries, t[0] counted once) in single precision.
void normalise(float* t) {
  // Float addition is not associative, so summing in another order can change the last bits of the
  // taps.
  float s = 0.0f;
  for (int32_t j = -101; j <= 101; ++j) s += t[j < 0 ? -j : j];
  const float m = float(1.0 / (double(s) + 1e-9));
  for (int32_t i = 0; i <= 101; ++i) t[i] = m * t[i];
}

}  // namespace

// Samples the Gaussian, normalises, cuts the tail and normalises again so that the kept taps sum
// to about 1. For sigma 1 on a large image t[3] is about 0.0044 and t[4] about 0.00013, below the
// cut, so the radius is 3. A zero or negative sigma becomes 1e-16, which leaves the centre tap
// alone: radius 0, q[0] = 32768.
void gauss_kernel(GaussKernel* k, double sigma, int32_t w, int32_t h) {
  if (sigma <= 1e-16) sigma = 1e-16;
  // The radius may not exceed half the shorter side: 20 x 9 gives at most 4. A side under two
  // samples would give 0, so there the limit is lifted and the tail cut alone decides.
  int32_t bound = (w / 2 < h / 2) ? w / 2 : h / 2;
  if (bound < 1) bound = 0x40000000;
  const double d = sigma * (sigma + sigma);
  for (int32_t i = 0; i <= 101; ++i) k->t[i] = float(RawDouble_exp(double(-(i * i)) / d));
  normalise(k->t);
  k->radius = 0;
  for (int32_t i = 0; i <= 101; ++i) {
    if (i <= bound && k->t[i] > 0.000244140625f)
      k->radius = i;
    else
      k->t[i] = 0.0f;
  }
  normalise(k->t);
  // Taps are rounded one by one, so their sum may miss 32768 by a few units. The centre tap can be
  // 32768 itself, which int16_t could not hold.
  for (int32_t i = 0; i <= 101; ++i) k->q[i] = i <= k->radius ? int32_t(double(k->t[i]) * 32768.0 + 0.5) : 0;
}

namespace {

enum class Rule : uint8_t { luma1, luma2, u16, chroma, f32 };

// One pass, shared read-only by its strips. Pitches are in bytes whatever the element type. The
// integer rules do not read t, so it may be null for them; q or t must hold r + 1 taps.
struct ConvJob {
  const uint8_t* in;
  int32_t in_pitch;
  uint8_t* out;
  int32_t out_pitch;
  int32_t n;  // elements per input row
  int32_t r;
  const int32_t* q;  // taps q[0 .. r]
  const float* t;
};

using ConvFn = void (*)(const ConvJob&, int32_t, int32_t);

struct ConvTask {
  const ConvJob* job;
  ConvFn fn;
  int32_t top;
  int32_t bottom;
};

int32_t conv_task(void* data) {
  const ConvTask& t = *static_cast<const ConvTask*>(data);
  t.fn(*t.job, t.top, t.bottom);
  return VNR_OK;
}

// luma1 drops 10 of the 15 tap bits, so 255 x 32768 becomes 8160 = 255 x 32 and five fraction bits
// survive between the passes. luma2 drops 15 + 5 = 20 bits, which turns 8160 x 32768 back into
// 255. The two must be used as a pair. Each added constant is half the divisor, for rounding to
// nearest.
template <Rule R>
inline uint32_t finish(int64_t acc) {
  switch (R) {
    case Rule::luma1:
      return uint32_t(uint64_t((acc + 512) >> 10));
    case Rule::luma2:
      return uint32_t(uint64_t((acc + 524288) >> 20));
    case Rule::u16: {
      // Rounded taps can sum to 32769, and a full-scale area would then give 65537; without the
      // limit it would wrap to almost black.
      const int64_t v = (acc + 16384) >> 15;
      return v > 65535 ? 65535u : uint32_t(uint64_t(v));
    }
    default:
      return uint32_t(uint64_t((acc + 16384) >> 15));
  }
}

// Convolves input rows [top, bottom) (C interleaved channels) and writes position x of row y to
// output row x, element y.
template <typename In, typename Out, int C, Rule R>
void conv_pass(const ConvJob& j, int32_t top, int32_t bottom) {
  const int32_t n = j.n, r = j.r;
  // Columns r + 1 to right_start - 1 have all neighbours inside the row and skip the clamp: n =
  // 10, r = 2 gives columns 3 to 6. In a short row, such as n = 4, right_start is r + 1 and the
  // edge branches cover everything.
  const int32_t right_start = (r + 1 > n - r - 1) ? r + 1 : n - r - 1;
  for (int32_t y = top; y < bottom; ++y) {
    const In* p = reinterpret_cast<const In*>(j.in + int64_t(y) * j.in_pitch);
    auto at = [&](int64_t i, int c) { return p[(i < 0 ? 0 : i > n - 1 ? n - 1 : i) * C + c]; };
    for (int32_t x = 0; x < n; ++x) {
      // Input row y fills element y of each output row, so strips share output rows but write
      // different elements.
      Out* o = reinterpret_cast<Out*>(j.out + int64_t(x) * j.out_pitch) + int64_t(y) * C;
      for (int c = 0; c < C; ++c) {
        if constexpr (R == Rule::f32) {
          float acc;
          // The left edge sums left to right, the right edge right to left, the interior in pairs
          // outward from the centre. Merging the branches would change the low bits of float
          // results.
          if (x <= r) {
            acc = 0.0f;
            for (int32_t k = -r; k <= r; ++k) acc = acc + j.t[k < 0 ? -k : k] * at(int64_t(x) + k, c);
          } else if (x >= right_start) {
            acc = 0.0f;
            for (int32_t k = r; k >= -r; --k) acc = acc + j.t[k < 0 ? -k : k] * at(int64_t(x) + k, c);
          } else {
            acc = j.t[0] * p[int64_t(x) * C + c];
            for (int32_t k = 1; k <= r; ++k)
              acc = acc + (p[int64_t(x - k) * C + c] + p[int64_t(x + k) * C + c]) * j.t[k];
          }
          o[c] = acc;
        } else {
          // Full-scale 16-bit samples already reach 65535 x 32768 = 2147450880, so one unit of
          // excess in the tap sum would overflow a signed 32-bit sum.
          int64_t acc = 0;
          if (x <= r || x >= right_start) {
            for (int32_t k = -r; k <= r; ++k) acc += int64_t(j.q[k < 0 ? -k : k]) * at(int64_t(x) + k, c);
          } else {
            acc = int64_t(j.q[0]) * p[int64_t(x) * C + c];
            for (int32_t k = 1; k <= r; ++k)
              acc += int64_t(j.q[k]) * (int64_t(p[int64_t(x - k) * C + c]) + p[int64_t(x + k) * C + c]);
          }
          o[c] = Out(finish<R>(acc));
        }
      }
    }
  }
}

ErrorCode run_conv(const ImageProc* proc, const ConvJob& job, ConvFn fn, int32_t rows) {
  ConvTask t{&job, fn, 0, 0};
  return run_row_strips(proc, conv_task, &t, int32_t(sizeof t), &t.top, &t.bottom, rows,
                        fixed_strip_rows(rows));
}

// Pass 1 src -> scratch (transposed), pass 2 scratch -> dst.
ErrorCode separable(const ImageProc* proc, const PlaneRef& s, const PlaneRef& d, uint8_t* scratch,
                    int32_t elem, int32_t r, const int32_t* q, const float* t, ConvFn p1, ConvFn p2) {
  const int32_t sp = int32_t(int64_t(s.height) * elem);
  const ConvJob j1{s.data, s.pitch, scratch, sp, s.width, r, q, t};
  // Pass 1 must be complete before pass 2 starts, since a scratch row collects elements from all
  // strips. The source is read in pass 1 alone, so d may be the same plane as s. Pass 2 runs even
  // after a failure, and the statuses are ORed.
  ErrorCode st = run_conv(proc, j1, p1, s.height);
  const ConvJob j2{scratch, sp, d.data, d.pitch, s.height, r, q, t};
  st |= run_conv(proc, j2, p2, s.width);
  return st;
}

bool plane_ok(const Image* im, int plane, int64_t row_bytes, int64_t rows, int32_t align) {
  if (row_bytes <= 0 || rows <= 0) return true;
  if (!plane_holds(im, plane, row_bytes, rows)) return false;
  // The alignments asked for are 1, 2 and 4, so the OR is aligned exactly when address and pitch
  // both are. The typed row accesses of conv_pass depend on both.
  const uintptr_t a =
      reinterpret_cast<uintptr_t>(image_plane(im, plane)) | uintptr_t(uint32_t(plane_pitch(im, plane)));
  return a % uintptr_t(align) == 0;
}

}  // namespace

ErrorCode ImageProc_gaussBlur2(ImageProc* proc, Image* dst, Image* src, double sigma) {
  if (proc == nullptr || dst == nullptr || src == nullptr || !finite(sigma)) return VNR_ERROR_PARAM;
  const int32_t pair = format_pair(dst->format, src->format);
  int32_t bytes = 1, align = 1, elem = 2;
  bool yuv = false, luma = false;
  switch (pair) {
    case 0x3838:
    case 0x381A:
    case 0x381C:
      luma = true;
      break;
    case 0x1A1A:
    case 0x1C1C:
      if (!kP.gauss_yuv_pairs) return VNR_ERROR_PARAM;
      luma = yuv = true;
      break;
    case 0x3C3C:
      bytes = align = 2;
      break;
    case 0x3E3E:
      bytes = align = elem = 4;
      break;
    case 0x0101:
      bytes = 3;
      elem = 6;
      break;
    default:
      return VNR_ERROR_PARAM;
  }
  if (dst->width != src->width || dst->height != src->height || src->width < 0 || src->height < 0)
    return VNR_ERROR_PARAM;
  const int32_t w = src->width, h = src->height, cw = w >> 1, ch = h >> 1;
  if (!plane_ok(src, 0, int64_t(w) * bytes, h, align) || !plane_ok(dst, 0, int64_t(w) * bytes, h, align))
    return VNR_ERROR_PARAM;
  if (yuv && (!plane_ok(src, 1, 2 * int64_t(cw), ch, 1) || !plane_ok(dst, 1, 2 * int64_t(cw), ch, 1)))
    return VNR_ERROR_PARAM;
  if (sigma <= 1e-16) sigma = 1e-16;
  GaussKernel k;
  // Needed even when a 7x7 filter takes the luma, because the chroma taps are derived from this
  // kernel.
  gauss_kernel(&k, sigma, dst->width, dst->height);
  if (w == 0 || h == 0) return VNR_OK;

  const bool fixed8 = luma && sigma <= 1.8;
  const bool fixed16 = pair == 0x3C3C && kP.gauss_uint16_to_7x7 && sigma <= 1.8;
  if (fixed16) return ImageProc_filterGaussianBlur7x7_uint16(proc, dst, src, sigma);
  // Luma and chroma use the scratch in turn, so the larger need is enough: a 640 x 480 semi-planar
  // image takes 614400 bytes, or 307200 when the 7x7 filter does the luma.
  int64_t scratch_bytes = fixed8 ? 0 : int64_t(w) * h * elem;
  if (yuv && int64_t(cw) * ch * 4 > scratch_bytes) scratch_bytes = int64_t(cw) * ch * 4;
  uint8_t* scratch = nullptr;
  if (scratch_bytes > 0) {
    scratch = static_cast<uint8_t*>(imageproc_alloc(proc, scratch_bytes));
    if (scratch == nullptr) return VNR_ERROR_MALLOC;
  }
  ErrorCode status = VNR_OK;
  const PlaneRef s0 = plane_ref(src, 0, w, h), d0 = plane_ref(dst, 0, w, h);
  if (fixed8) {
    status = ImageProc_filterGaussianBlur7x7_uint8(proc, dst, src, sigma);
  } else {
    switch (pair) {
      case 0x3C3C:
        status = separable(proc, s0, d0, scratch, 2, k.radius, k.q, k.t,
                           conv_pass<uint16_t, uint16_t, 1, Rule::u16>,
                           conv_pass<uint16_t, uint16_t, 1, Rule::u16>);
        break;
      case 0x3E3E:
        status = separable(proc, s0, d0, scratch, 4, k.radius, k.q, k.t,
                           conv_pass<float, float, 1, Rule::f32>, conv_pass<float, float, 1, Rule::f32>);
        break;
      case 0x0101:
        status = separable(proc, s0, d0, scratch, 6, k.radius, k.q, k.t,
                           conv_pass<uint8_t, uint16_t, 3, Rule::luma1>,
                           conv_pass<uint16_t, uint8_t, 3, Rule::luma2>);
        break;
      default:
        status = separable(proc, s0, d0, scratch, 2, k.radius, k.q, k.t,
                           conv_pass<uint8_t, uint16_t, 1, Rule::luma1>,
                           conv_pass<uint16_t, uint8_t, 1, Rule::luma2>);
        break;
    }
  }
  if (status == VNR_ERROR_MALLOC) {  // the 7x7 filter found no scratch: nothing written
    imageproc_free(proc, scratch);
    return status;
  }
  if (yuv && cw > 0 && ch > 0) {
    // Every second luma tap gives a Gaussian of half the sigma, to suit the half-size plane. Sigma
    // 1.8 on a large image has radius 6, so rc = 3 and taps 0, 2, 4 and 6 are taken. The largest
    // radius, 101, gives rc = 50, which just fills qc.
    const int32_t rc = k.radius >> 1;
    double s2 = double(k.t[0]);
    for (int32_t j = 1; j <= rc; ++j) s2 += double(k.t[2 * j] + k.t[2 * j]);
    int32_t qc[51];
    for (int32_t j = 0; j <= rc; ++j) {
      // Rescales by the sum of the taken taps. Truncating keeps the integer sum from passing
      // 32768, so the chroma rule needs no upper limit.
      const double v = double(k.t[2 * j]) * 32768.0 / s2;
      qc[j] = v >= 2147483647.0 ? INT32_MAX : int32_t(v);
    }
    status |= separable(proc, plane_ref(src, 1, cw, ch), plane_ref(dst, 1, cw, ch), scratch, 4, rc, qc,
                        nullptr, conv_pass<uint8_t, uint16_t, 2, Rule::chroma>,
                        conv_pass<uint16_t, uint8_t, 2, Rule::chroma>);
  }
  imageproc_free(proc, scratch);
  return status;
}

namespace {

struct Temp {
  explicit Temp(Environment* env) { construct_Image(&im, env); }
  ~Temp() { Image_init(&im, 0, 0, nullptr, IMAGE_FORMAT_NONE); }
  Image im;
};

ErrorCode pgauss(ImageProc* proc, Image* dst, Image* src, double sigma, int32_t depth);

// One reduced level: resize src into a temp of tw x th, blur it with s, resize back, blur dst with base.
// `ignore`: the steps' statuses are dropped (but a missing block stops the level).
ErrorCode reduced_level(ImageProc* proc, Image* dst, Image* src, int32_t tw, int32_t th, double s,
                        double base, int32_t depth, bool recursive, bool ignore) {
  Temp t(proc->heap);
  ErrorCode st = Image_init(&t.im, tw, th, nullptr, src->format);
  if (st != VNR_OK) return st;
  auto step = [&](ErrorCode e) {
    if (ignore) return e == VNR_ERROR_MALLOC ? e : VNR_OK;
    return e;
  };
  // The last read of src, so dst may be the same image.
  if ((st = step(ImageProc_resizeImage(proc, &t.im, src))) != VNR_OK) return st;
  st = recursive ? pgauss(proc, &t.im, &t.im, s, depth + 1) : ImageProc_gaussBlur2(proc, &t.im, &t.im, s);
  if ((st = step(st)) != VNR_OK) return st;
  if ((st = step(ImageProc_resizeImage(proc, dst, &t.im))) != VNR_OK) return st;
  return step(ImageProc_gaussBlur2(proc, dst, dst, base));
}

// A view of plane `plane` of a semi-planar image as a one-plane image of the given format and size.
ErrorCode plane_view(Image* view, Environment* env, const Image* parent, int plane, int32_t format, int32_t w,
                     int32_t h) {
  construct_Image(view, env);
  if (parent->format < 23 || (parent->format > 28 && parent->format != 35)) return VNR_ERROR_UNSUPPORTED;
  if (plane == 1 && !is_420_semiplanar(parent->format) && parent->format != 24 && parent->format != 27)
    return VNR_ERROR_UNSUPPORTED;
  if (w < 1 || h < 1 || image_plane(parent, plane) == nullptr || plane_pitch(parent, plane) < 1)
    return VNR_ERROR_PARAM;
  view->width = w;
  view->height = h;
  view->format = format;
  view->external = 1;
  // The view borrows the parent's pixels and must not outlive them.
  view->dat0 = image_plane(parent, plane);
#if VNR_IMAGE_HAS_PITCHES
  view->pitch0 = plane_pitch(parent, plane);
#endif
  return VNR_OK;
}

// Variances of successive Gaussians add, so the base blur's share is taken from sigma squared and
// the rest goes to the copy, where halving the size halves the sigma. Sigma 3 with base 1.4 leaves
// 9 - 1.96 = 7.04, s = 2.65, or 1.33 at half size, which the next call blurs directly.
ErrorCode pgauss(ImageProc* proc, Image* dst, Image* src, double sigma, int32_t depth) {
  const int32_t ws = src->width, hs = src->height;
  switch (kP.pgauss_form) {
    case PgaussForm::base14_recursive: {
      const double b = 1.4, kk = 1.4 * 1.4;
      // At full size a level removes just 1.96 of variance, so sigma 20 on a 30-pixel-wide image
      // would need about 200 levels; the depth limit ends that.
      if (sigma <= b || depth >= kPgaussMaxDepth) return ImageProc_gaussBlur2(proc, dst, src, sigma);
      double s = RawDouble_sqrt(sigma * sigma - kk);
      int32_t f = 1;
      if (s * s > kk && ws > 32 && hs > 32) {
        s *= 0.5;
        f = 2;
      }
      const int32_t tw = (ws / f) & ~1, th = (hs / f) & ~1;
      if (tw < 1 || th < 1) return ImageProc_gaussBlur2(proc, dst, src, sigma);
      return reduced_level(proc, dst, src, tw, th, s, b, depth, true, false);
    }
    case PgaussForm::base16_single: {
      const double rem = sigma * sigma - 256.0;
      double s = rem > 0.0 ? RawDouble_sqrt(rem) : 0.0;
      if (!(s > 4.0) || ws <= 32) {
        const ErrorCode e = ImageProc_gaussBlur2(proc, dst, src, sigma);
        return e == VNR_ERROR_MALLOC ? e : VNR_OK;
      }
      int32_t f = 1;
      // Sigma 20 leaves 400 - 256 = 144, s = 12. One halving gives 6, a second gives 3 at f = 4
      // and stops. A width of 60 stops at f = 2 with s = 6, as 60 is not above 64.
      do {
        s *= 0.5;
        f *= 2;
      } while (s > 4.0 && int64_t(ws) > 32 * int64_t(f));
      const int32_t tw = (ws / f) & ~3, th = (hs / f) & ~3;
      if (tw < 1 || th < 1) {
        const ErrorCode e = ImageProc_gaussBlur2(proc, dst, src, sigma);
        return e == VNR_ERROR_MALLOC ? e : VNR_OK;
      }
      return reduced_level(proc, dst, src, tw, th, s, 16.0, depth, false, true);
    }
    case PgaussForm::base18_split: {
      // Luma and chroma go through pgauss as separate views, chroma with half the sigma for its
      // half-size plane. A failure in one does not stop the other.
      if (src->format == IMAGE_FORMAT_YUV420_SEMIPLANAR && depth == 0) {
        Image sy, dy, suv, duv;
        ErrorCode st = VNR_OK, a, b;
        st |= (a = plane_view(&sy, proc->heap, src, 0, IMAGE_FORMAT_UINT8, dst->width, dst->height));
        st |= (b = plane_view(&dy, proc->heap, dst, 0, IMAGE_FORMAT_UINT8, dst->width, dst->height));
        if (a == VNR_OK && b == VNR_OK) st |= pgauss(proc, &dy, &sy, sigma, depth + 1);
        st |= (a = plane_view(&suv, proc->heap, src, 1, IMAGE_FORMAT_UINT88, dst->width >> 1,
                              dst->height >> 1));
        st |= (b = plane_view(&duv, proc->heap, dst, 1, IMAGE_FORMAT_UINT88, dst->width >> 1,
                              dst->height >> 1));
        if (a == VNR_OK && b == VNR_OK) st |= pgauss(proc, &duv, &suv, sigma * 0.5, depth + 1);
        return st;
      }
      const double b = 1.8, kk = 3.24;
      if (sigma <= b || depth >= kPgaussMaxDepth) return ImageProc_gaussBlur2(proc, dst, src, sigma);
      double s = RawDouble_sqrt(sigma * sigma - kk);
      int32_t f = 1;
      // Halves whenever both sides exceed 32, however small s is: sigma 3 gives s = 2.4, then 1.2
      // on the half-size copy.
      if (ws > 32 && hs > 32) {
        s *= 0.5;
        f = 2;
      }
      const int32_t tw = int32_t(double(ws) / f), th = int32_t(double(hs) / f);
      if (tw < 1 || th < 1) return ImageProc_gaussBlur2(proc, dst, src, sigma);
      return reduced_level(proc, dst, src, tw, th, s, b, depth, true, false);
    }
  }
  return VNR_ERROR_PARAM;
}

}  // namespace

ErrorCode ImageProc_pgaussBlur(ImageProc* proc, Image* dst, Image* src, double sigma) {
  if (proc == nullptr || dst == nullptr || src == nullptr || !finite(sigma)) return VNR_ERROR_PARAM;
  // Checked up front because pgauss takes its level sizes from src alone.
  if (dst->width != src->width || dst->height != src->height) return VNR_ERROR_PARAM;
  return pgauss(proc, dst, src, sigma, 0);
}

}  // namespace vnr::VNR_INSTANCE

#endif  // VNR_HAS_IMAGEPROC_FILTERS
