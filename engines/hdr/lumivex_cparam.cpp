// Response-curve estimation: Halton-placed sample pairs, four admission rounds of shrinking distance,
// a ratio-of-sums gain and a Gauss-Newton refinement of gain and exponent, then the two LUTs.
#include "engines/hdr/lumivex_cparam.h"

#include "runtime/memory.h"
#include "runtime/rawdouble.h"

namespace vnr::VNR_INSTANCE {

// Estimates how the brighter frame's luma maps to the darker one's, as a gain and an exponent, and
// fills a lookup table for each frame. Lumivexma2_VM_estimateCParam queues the step, whose single
// slice runs up to four rounds. A round draws samples at spread-out positions, fits the curve and
// rebuilds both tables; the next round uses these tables to drop pairs that disagree by more than
// its threshold. The tables therefore have to be complete before the next round begins.
const int32_t c_param_thresholds[4] = {256, 64, 16, 4};

// The macros spell out the 256 quotients as constant expressions, so the table needs no set-up
// call before use.
#define VNR_D255(i) (double(i) / 255.0)
#define VNR_D255_8(i)                                                                               \
  VNR_D255(i), VNR_D255(i + 1), VNR_D255(i + 2), VNR_D255(i + 3), VNR_D255(i + 4), VNR_D255(i + 5), \
      VNR_D255(i + 6), VNR_D255(i + 7)
#define VNR_D255_64(i)                                                                          \
  VNR_D255_8(i), VNR_D255_8(i + 8), VNR_D255_8(i + 16), VNR_D255_8(i + 24), VNR_D255_8(i + 32), \
      VNR_D255_8(i + 40), VNR_D255_8(i + 48), VNR_D255_8(i + 56)
const double HDRUtil_tab_div_255[256] = {VNR_D255_64(0), VNR_D255_64(64), VNR_D255_64(128), VNR_D255_64(192)};
#undef VNR_D255_64
#undef VNR_D255_8
#undef VNR_D255

namespace {

constexpr int32_t kMaxSamples = 5000;
constexpr int32_t kMinSamples = 800;
constexpr int32_t kMaxTries = 320000;

// v / 32768 rounded half to even.
int32_t rhe15(int32_t v) {
  // The shift rounds down for negative v too, so r lies in 0 to 32767. 49152 (1.5) has q = 1 and
  // goes up to 2; 16384 (0.5) has q = 0 and stays 0.
  int32_t q = v >> 15;
  const int32_t r = v - q * 32768;
  if (r > 16384 || (r == 16384 && (q & 1))) ++q;
  return q;
}

// The factors are 1.402, 0.344, 0.714 and 1.772 times 32768, the full-range BT.601 conversion.
// Green adds both products first, so it is rounded once. With y = 100, u = 128 and v = 138, R is
// 114, G 93 and B 100. The results are not clamped here.
void fill_colour(int32_t* s, int32_t y, int32_t u, int32_t v) {
  s[kCpY] = y;
  s[kCpU] = u;
  s[kCpV] = v;
  s[kCpR] = y + rhe15(45941 * (v - 128));
  s[kCpG] = y - rhe15(11277 * (u - 128) + 23401 * (v - 128));
  s[kCpB] = y + rhe15(58065 * (u - 128));
}

// Packed 4:2:2: byte offsets of Y0 and of U and V within a pixel pair.
void sample_packed(int32_t* s, const Image* im, int32_t x, int32_t y, int yo, int uo, int vo) {
  const int32_t p = image_pitch(im, 0);
  // x has to be even, so that the byte offset 2 * x lands on the start of a pixel pair, and row y
  // + 1 must exist. Chroma comes from the upper row only.
  const uint8_t* r0 = im->dat0 + int64_t(y) * p + int64_t(x) * 2;
  const uint8_t* r1 = r0 + p;
  const int32_t l = (r0[yo] + r0[yo + 2] + r1[yo] + r1[yo + 2] + 2) >> 2;
  fill_colour(s, l, r0[uo], r0[vo]);
}

int32_t luma4(const Image* im, int32_t x, int32_t y) {
  const int32_t p = image_pitch(im, 0);
  const uint8_t* r0 = im->dat0 + int64_t(y) * p + x;
  const uint8_t* r1 = r0 + p;
  return (r0[0] + r0[1] + r1[0] + r1[1] + 2) >> 2;
}

// Semi-planar: chroma row (y >> shift), pair at x; uFirst tells the order.
void sample_semi(int32_t* s, const Image* im, int32_t x, int32_t y, int shift, bool uFirst) {
  // Chroma pairs are interleaved, so for an even x the byte offset of its pair is x itself; shift
  // 0 suits 4:2:2 rows, shift 1 suits 4:2:0.
  const uint8_t* c = im->dat1 + int64_t(y >> shift) * image_pitch(im, 1) + x;
  fill_colour(s, luma4(im, x, y), uFirst ? c[0] : c[1], uFirst ? c[1] : c[0]);
}

void sample_planar420(int32_t* s, const Image* im, int32_t x, int32_t y) {
  const int32_t u = im->dat1[int64_t(y / 2) * image_pitch(im, 1) + x / 2];
  const int32_t v = im->dat2[int64_t(y / 2) * image_pitch(im, 2) + x / 2];
  fill_colour(s, luma4(im, x, y), u, v);
}

}  // namespace

// The three offsets place Y0, U and V in a four-byte pixel pair: 0, 1, 3 reads Y0 U Y1 V. The
// other packed kernels differ only in these numbers.
void Lumivexma2_sampleCParam_Yuyv(LumivexCParamSample* o, const Image* a, const Image* b, int32_t xa,
                                  int32_t ya, int32_t xb, int32_t yb) {
  sample_packed(o->v[0], a, xa, ya, 0, 1, 3);
  sample_packed(o->v[1], b, xb, yb, 0, 1, 3);
}
void Lumivexma2_sampleCParam_Yvyu(LumivexCParamSample* o, const Image* a, const Image* b, int32_t xa,
                                  int32_t ya, int32_t xb, int32_t yb) {
  sample_packed(o->v[0], a, xa, ya, 0, 3, 1);
  sample_packed(o->v[1], b, xb, yb, 0, 3, 1);
}
void Lumivexma2_sampleCParam_Vyuy(LumivexCParamSample* o, const Image* a, const Image* b, int32_t xa,
                                  int32_t ya, int32_t xb, int32_t yb) {
  sample_packed(o->v[0], a, xa, ya, 1, 2, 0);
  sample_packed(o->v[1], b, xb, yb, 1, 2, 0);
}
void Lumivexma2_sampleCParam_Uyvy(LumivexCParamSample* o, const Image* a, const Image* b, int32_t xa,
                                  int32_t ya, int32_t xb, int32_t yb) {
  sample_packed(o->v[0], a, xa, ya, 1, 0, 2);
  sample_packed(o->v[1], b, xb, yb, 1, 0, 2);
}
void Lumivexma2_sampleCParam_Yuv422Semiplanar(LumivexCParamSample* o, const Image* a, const Image* b,
                                              int32_t xa, int32_t ya, int32_t xb, int32_t yb) {
  sample_semi(o->v[0], a, xa, ya, 0, true);
  sample_semi(o->v[1], b, xb, yb, 0, true);
}
void Lumivexma2_sampleCParam_Yvu422Semiplanar(LumivexCParamSample* o, const Image* a, const Image* b,
                                              int32_t xa, int32_t ya, int32_t xb, int32_t yb) {
  sample_semi(o->v[0], a, xa, ya, 0, false);
  sample_semi(o->v[1], b, xb, yb, 0, false);
}
void Lumivexma2_sampleCParam_Yuv420Planar(LumivexCParamSample* o, const Image* a, const Image* b, int32_t xa,
                                          int32_t ya, int32_t xb, int32_t yb) {
  sample_planar420(o->v[0], a, xa, ya);
  sample_planar420(o->v[1], b, xb, yb);
}
void Lumivexma2_sampleCParam_Yuv420Semiplanar(LumivexCParamSample* o, const Image* a, const Image* b,
                                              int32_t xa, int32_t ya, int32_t xb, int32_t yb) {
  sample_semi(o->v[0], a, xa, ya, 1, true);
  sample_semi(o->v[1], b, xb, yb, 1, true);
}
void Lumivexma2_sampleCParam_Yvu420Semiplanar(LumivexCParamSample* o, const Image* a, const Image* b,
                                              int32_t xa, int32_t ya, int32_t xb, int32_t yb) {
  sample_semi(o->v[0], a, xa, ya, 1, false);
  sample_semi(o->v[1], b, xb, yb, 1, false);
}

LumivexCParamKernel lumivex_cparam_kernel(int32_t format) {
  switch (format) {
    case 15:
      return Lumivexma2_sampleCParam_Yuyv;
    case 16:
      return Lumivexma2_sampleCParam_Yvyu;
    case 19:
      return Lumivexma2_sampleCParam_Vyuy;
    case 20:
      return Lumivexma2_sampleCParam_Uyvy;
    case 24:
      return Lumivexma2_sampleCParam_Yuv422Semiplanar;
    case 27:
      return Lumivexma2_sampleCParam_Yvu422Semiplanar;
    case 25:
      return Lumivexma2_sampleCParam_Yuv420Planar;
    case 26:
      return Lumivexma2_sampleCParam_Yuv420Semiplanar;
    case 28:
      return Lumivexma2_sampleCParam_Yvu420Semiplanar;
    default:
      return nullptr;
  }
}

namespace {

// Freed with the step, while the parameter block, tables and images it points to stay the caller's
// and must live until the step has run.
struct CParamArgs {
  HDRUtilCParam* params;
  uint8_t* lutA;
  uint8_t* lutB;
  const Image* brighter;
  const Image* darker;
};

struct CParamState {
  VdcSeq seq2;
  VdcSeq seq3;
  int32_t base3DrivesX;
  uint8_t samples[kMaxSamples][6][2];  // per channel (brighter, darker)
  int64_t sums[6][2];
  int32_t count;
  int32_t iteration;
  LumivexCParamSample scratch;
};

// Rejects colours that are nearly black or nearly clipped. refine fills its tables for 7 to 237
// only, so a wider range here would make it read unset entries.
bool admissible(const int32_t* s) {
  for (int c = kCpY; c <= kCpB; ++c)
    if (s[c] < 7 || s[c] > 237) return false;
  return true;
}

// The tables bring both lumas to a common scale. If they give 100 and 110, the difference of 10
// passes the threshold 16 and fails 4. They must hold the previous round's curve, so round 0 does
// not call this.
bool within(const CParamArgs* a, int32_t yb, int32_t yd, int32_t t) {
  const int32_t d = int32_t(a->lutA[yb]) - int32_t(a->lutB[yd]);
  return (d < 0 ? -d : d) <= t;
}

void add_sums(CParamState* st, int32_t i) {
  for (int c = 0; c < 6; ++c)
    for (int f = 0; f < 2; ++f) st->sums[c][f] += st->samples[i][c][f];
}

// Gain and exponent of channel 0 by Gauss-Newton from (a, 1).
void refine(const CParamState* st, double* pa, double* pg) {
  double a = *pa, g = *pg, previous = 0.0;
  double f[256], fa[256], fg[256];
  const double eps = 1.0 / 65536.0;
  for (int it = 0; it < 10; ++it) {
    // The model is evaluated once per luma value rather than per sample; f is the prediction, fa
    // and fg the same with a or g raised by eps for the numeric derivatives.
    for (int v = 7; v <= 237; ++v) {
      const double l = HDRUtil_tab_log2[v];
      f[v] = a * RawDouble_exp2(g * l);
      fa[v] = (a + eps) * RawDouble_exp2(g * l);
      fg[v] = a * RawDouble_exp2((g + eps) * l);
    }
    double srr = 0, sra = 0, srg = 0, saa = 0, sag = 0, sgg = 0;
    for (int32_t i = 0; i < st->count; ++i) {
      const int x = st->samples[i][kCpY][0];
      const double t = HDRUtil_tab_div_255[st->samples[i][kCpY][1]];
      const double r = f[x] - t;
      const double ja = (fa[x] - f[x]) * 65536.0;
      const double jg = (fg[x] - f[x]) * 65536.0;
      srr += r * r;
      sra += r * ja;
      srg += r * jg;
      saa += ja * ja;
      sag += ja * jg;
      sgg += jg * jg;
    }
    const double d = saa * sgg - sag * sag;
    // previous is 0 in the first pass, so for a nonzero srr rel is 1 there and cannot stop the
    // loop. A determinant near zero stops it before the divisions below.
    const double rel = srr != 0.0 ? (srr - previous) / srr : 0.0;
    if ((srr < 0 ? -srr : srr) < 1.0 / 256 || (rel < 0 ? -rel : rel) < 1.0 / 256 ||
        (d < 0 ? -d : d) < 1.0 / 256)
      break;
    // Solves the 2x2 normal equations by Cramer's rule; with sag = 0 the change in a is just -sra
    // / saa.
    a += (srg * sag - sra * sgg) / d;
    g += (sra * sag - srg * saa) / d;
    previous = srr;
  }
  *pa = a;
  *pg = g;
}

}  // namespace

ErrorCode Lumivexma2_VM_estimateCParam(Lumivex* core, HDRUtilCParam* params, uint8_t* lutA, uint8_t* lutB,
                                       const Image* brighter, const Image* darker) {
  // The arguments go on the heap because the step runs after this function has returned.
  auto* args = static_cast<CParamArgs*>(env_alloc(core->environment, int32_t(sizeof(CParamArgs))));
  if (args == nullptr) return VNR_ERROR_MALLOC;
  *args = CParamArgs{params, lutA, lutB, brighter, darker};
  const ErrorCode s = Lumivex_pushStep(core, Lumivexma2_stepEstimateCParam, args);
  if (s != VNR_OK) env_release(core->environment, args);
  return s;
}

ErrorCode Lumivexma2_stepEstimateCParam(Lumivex* core, void* argBlock) {
  LumivexStep* step = lumivex_top(core);
  auto* a = static_cast<CParamArgs*>(argBlock);
  if (a == nullptr) return VNR_ERROR_PARAM;
  if (step->stateNo == kLumivexStateFinish || step->stateNo == kLumivexStateRelease)
    return Lumivex_finishStep(core);
  const LumivexCParamKernel kernel = lumivex_cparam_kernel(a->brighter->format);
  if (kernel == nullptr || a->darker->format != a->brighter->format) return VNR_ERROR_UNSUPPORTED;
  auto* st = static_cast<CParamState*>(env_alloc(core->environment, int32_t(sizeof(CParamState))));
  if (st == nullptr) return VNR_ERROR_MALLOC;
  // Stored at once so that finishing the step frees it; cancelState stays 0, so Lumivex_cleanup
  // does just that.
  step->state = st;
  mem_set(st, 0, sizeof(*st));
  // The sequences are started once, not per round, so later rounds carry on from where the last
  // one stopped.
  VdcSeq_init(&st->seq2, 2, 65536);
  VdcSeq_init(&st->seq3, 3, 65536);
  const int32_t w = a->brighter->width, h = a->brighter->height;
  const int64_t W = w / 2, H = h / 2;
  st->base3DrivesX = w >= h;
  VdcSeq* sx = st->base3DrivesX ? &st->seq3 : &st->seq2;
  VdcSeq* sy = st->base3DrivesX ? &st->seq2 : &st->seq3;
  HDRUtilCParam* p = a->params;
  for (st->iteration = 0; st->iteration < 4; ++st->iteration) {
    const int32_t t = c_param_thresholds[st->iteration];
    const bool gated = st->iteration > 0;
    mem_set(st->sums, 0, sizeof(st->sums));
    if (gated) {
      int32_t kept = 0;
      // Survivors are packed to the front in place; kept never passes i, so no unread sample is
      // overwritten, and the sums are rebuilt alongside.
      for (int32_t i = 0; i < st->count; ++i) {
        if (!within(a, st->samples[i][kCpY][0], st->samples[i][kCpY][1], t)) continue;
        if (kept != i) mem_copy(st->samples[kept], st->samples[i], sizeof(st->samples[i]));
        add_sums(st, kept);
        ++kept;
      }
      st->count = kept;
    }
    const int64_t tries = W * H < kMaxTries ? W * H : kMaxTries;
    for (int64_t tried = 0; st->count < kMaxSamples && tried < tries; ++tried) {
      // Works in 2x2 cells, so the doubled coordinates are even and the samplers may read the next
      // column and row. For w = 640 and a range of 65536, a value of 32768 gives cell 160 and x =
      // 320.
      const int64_t x = W * int64_t(VdcSeq_nextUint32(sx)) / int64_t(sx->range);
      const int64_t y = H * int64_t(VdcSeq_nextUint32(sy)) / int64_t(sy->range);
      LumivexCParamSample* s = &st->scratch;
      kernel(s, a->brighter, a->darker, int32_t(2 * x), int32_t(2 * y), int32_t(2 * x), int32_t(2 * y));
      if (!admissible(s->v[0]) || !admissible(s->v[1])) continue;
      if (gated && !within(a, s->v[0][kCpY], s->v[1][kCpY], t)) continue;
      for (int c = 0; c < 6; ++c) {
        st->samples[st->count][c][0] = uint8_t(s->v[0][c] < 0 ? 0 : s->v[0][c] > 255 ? 255 : s->v[0][c]);
        st->samples[st->count][c][1] = uint8_t(s->v[1][c] < 0 ? 0 : s->v[1][c] > 255 ? 255 : s->v[1][c]);
      }
      add_sums(st, st->count);
      ++st->count;
    }
    if (st->count < kMinSamples) {
      // Too few samples is reported through these extreme values, not through the status, so the
      // caller has to test them. After round 0 the tables still hold the previous round's curve.
      p->ch[0][0] = 1e99;
      p->ch[0][1] = -1e99;
      return Lumivex_finishStep(core);
    }
    // Darker over brighter: sums of 300000 and 600000 give 0.5. Round 0 keeps this gain with
    // exponent 1, because its samples have not been filtered by a curve yet.
    double gain = st->sums[kCpY][0] != 0 ? double(st->sums[kCpY][1]) / double(st->sums[kCpY][0]) : 0.0;
    double exponent = 1.0;
    if (gated) refine(st, &gain, &exponent);
    p->ch[0][0] = gain;
    p->ch[0][1] = exponent;
    // This is the level that 238, the first value above the admitted range, reaches through the
    // gain: 0.5 gives 119.5 and a cap of 119, while 1.2 gives 255. The negated test also turns a
    // NaN into 0.
    const double capd = gain * 238.0 + 0.5;
    const int32_t cap = !(capd > 0.0) ? 0 : capd >= 255.0 ? 255 : int32_t(capd);
    for (int32_t v = 0; v < 256; ++v) {
      int32_t m = HDRUtilCParam_apply(v, p, 0);
      m = m < 0 ? 0 : m;
      // Both tables stop at the same cap, so pairs beyond it compare as equal in the next round.
      // lutA applies the curve, lutB only limits.
      a->lutA[v] = uint8_t(m < cap ? m : cap);
      a->lutB[v] = uint8_t(v < cap ? v : cap);
    }
  }
  return Lumivex_finishStep(core);
}

}  // namespace vnr::VNR_INSTANCE
