// Kernels of the interleaved YUV 4:2:2 layouts (all eight byte orders): spike removal, K3, K5 and the
// chroma pass, interior and border forms.
#include "denoise/denoise.h"

#if VNR_DENOISE_HAS_422

#include "denoise/denoise_chroma.h"
#include "denoise/denoise_neon.h"

namespace vnr::VNR_INSTANCE {

namespace {

// Byte positions of Y0, Y1, U and V in a group of formats 15 to 22.
constexpr int8_t kGroupOrder[8][4] = {{0, 2, 1, 3}, {0, 2, 3, 1}, {0, 1, 2, 3}, {0, 1, 3, 2},
                                      {1, 3, 2, 0}, {1, 3, 0, 2}, {2, 3, 1, 0}, {2, 3, 0, 1}};

bool is_interleaved(const Image* im) {
  return im != nullptr && im->format >= 15 && im->format <= 22;
}

InterleavedLuma luma_view(const Image* im) {
  const int8_t* o = kGroupOrder[im->format - 15];
  const DenoisePlane p = denoise_plane(im, 0);
  return {p.base, p.pitch, o[0], o[1]};
}

// The U and V bytes of group c in row r.
struct InterleavedChroma {
  uint8_t* base;
  ptrdiff_t pitch;
  int32_t u, v;
  int32_t c0(int32_t c, int32_t r) const { return base[ptrdiff_t(r) * pitch + 4 * ptrdiff_t(c) + u]; }
  int32_t c1(int32_t c, int32_t r) const { return base[ptrdiff_t(r) * pitch + 4 * ptrdiff_t(c) + v]; }
  void set(int32_t c, int32_t r, int32_t a, int32_t b) const {
    uint8_t* g = base + ptrdiff_t(r) * pitch + 4 * ptrdiff_t(c);
    g[u] = uint8_t(a);
    g[v] = uint8_t(b);
  }
};

InterleavedChroma chroma_view(const Image* im) {
  const int8_t* o = kGroupOrder[im->format - 15];
  const DenoisePlane p = denoise_plane(im, 0);
  return {p.base, p.pitch, o[2], o[3]};
}

// The zoom builds take runs of eight samples (four groups) while more than that remain; the others go
// one sample at a time.
constexpr int kLumaRun = kDenoiseProfile.vector_422 ? 8 : 0;
constexpr int kChromaRun = kDenoiseProfile.vector_422 ? 4 : 0;

int32_t row_of_422(int32_t y) {
  return y;
}

#if VNR_DENOISE_TASK_HAS_SPLIT && !VNR_DENOISE_THRESHOLD_MAPS
// The zoom builds' chroma pass with its runs of four groups in the vector form: the visiting order of
// chroma_visit<kChromaRun, true>, each run read before it is stored.
void chroma_422_vector(const DenoiseChromaTask* t, const Image* im, int32_t x0, int32_t y0, int32_t x1,
                       int32_t y1) {
  const InterleavedLuma luma = luma_view(im);
  const InterleavedChroma ch = chroma_view(im);
  const int32_t T = t->Tc;
  const int32_t xs = x0 & ~1;
  const int32_t n = ((x1 & ~1) - xs) / 2;
  if (y0 >= y1 || n <= 0) return;
  const int32_t c0 = xs >> 1;
  const detail::InterleavedRunPlane plane{ch.base, ch.pitch, luma.y0, ch.u, ch.v};
  uint8_t thr[8];
  for (uint8_t& b : thr) b = uint8_t(T);
  for (int32_t y = y0; y < y1; ++y) {
    int32_t i = 0;
    for (; n - i > kChromaRun; i += kChromaRun) {
      uint8_t u[4], v[4];
      detail::chroma_run4_interleaved_neon(plane, c0 + i, y, t->table, thr, t->hi8, t->lo8, u, v);
      for (int32_t l = 0; l < 4; ++l) ch.set(c0 + i + l, y, u[l], v[l]);
    }
    for (; i < n; ++i) {
      int32_t u, v;
      chroma_sample(ch, luma, c0 + i, y, row_of_422, T, t->table, t->reciprocalTable, &u, &v);
      ch.set(c0 + i, y, u, v);
    }
  }
}
#endif

void chroma_422(const DenoiseChromaTask* t, const Image* im, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                bool neon) {
#if VNR_DENOISE_TASK_HAS_SPLIT && !VNR_DENOISE_THRESHOLD_MAPS
  if constexpr (kChromaRun == 4) {
    // The vector compare holds the threshold in a byte.
    if (neon && t->Tc >= 0 && t->Tc <= 255) {
      chroma_422_vector(t, im, x0, y0, x1, y1);
      return;
    }
  }
#endif
  (void)neon;
  const InterleavedLuma luma = luma_view(im);
#if VNR_DENOISE_THRESHOLD_MAPS
  const uint8_t* map = t->chromaThresholdMap;
  const ptrdiff_t mp = im->width >> 1;
  auto threshold = [map, mp](int32_t c, int32_t y) { return int32_t(map[ptrdiff_t(y) * mp + c]); };
#else
  const int32_t T = t->Tc;
  auto threshold = [T](int32_t, int32_t) { return T; };
#endif
  chroma_visit<kChromaRun, true>(chroma_view(im), luma, x0, y0, x1, y1, 1, row_of_422, threshold, t->table,
                                 t->reciprocalTable);
}

}  // namespace

namespace detail {

void denoise_yuv422_luma_rows(int32_t kind, DenoiseLumaTask* t, int32_t x0, int32_t y0, int32_t x1,
                              int32_t y1, bool neon) {
  const Image* im = denoise_target(t);
  const InterleavedLuma v = luma_view(im);
  auto sample = [&](int32_t x, int32_t y) { return luma_sample(kind, t, v, x, y); };
#if VNR_DENOISE_TASK_HAS_SPLIT && !VNR_DENOISE_THRESHOLD_MAPS
  // The vector form serves the orders whose luma bytes alternate with chroma bytes, byte thresholds and
  // shifts of 0 to 7.
  neon = neon && v.y1 == v.y0 + 2 && (kind == 1 || (t->S >= 0 && t->S <= 7 && t->T >= 0 && t->T <= 255));
  uint8_t flat[8];
  for (uint8_t& f : flat) f = uint8_t(t->T);
#else
  neon = false;
  (void)neon;
#endif
  for (int32_t y = y0; y < y1; ++y) {
    int32_t x = x0;
    if constexpr (kLumaRun == 8) {
      for (; x1 - x > 8; x += 8) {
        uint8_t r[8];
#if VNR_DENOISE_TASK_HAS_SPLIT && !VNR_DENOISE_THRESHOLD_MAPS
        if (neon) {
          luma_run8_interleaved_neon(kind, v.base + v.offset(x, y), v.pitch, flat, t->S, t->hi7, t->lo7, r);
        } else
#endif
        {
          for (int32_t l = 0; l < 8; ++l) r[l] = uint8_t(sample(x + l, y));
        }
        for (int32_t l = 0; l < 8; ++l) v.set(x + l, y, r[l]);
      }
    }
    for (; x < x1; ++x) v.set(x, y, sample(x, y));
  }
}

void denoise_yuv422_chroma_rows(DenoiseChromaTask* t, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                                bool neon) {
  chroma_422(t, denoise_target(t), x0, y0, x1, y1, neon);
}

}  // namespace detail

namespace {

// The interior luma kernel `kind` (1 spike removal, 3 K3, 5 K5) over a rectangle of an interleaved image.
int32_t luma_rows_422(int32_t kind, DenoiseLumaTask* t, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  if (!is_interleaved(denoise_target(t))) return int32_t(VNR_ERROR_PARAM);
  detail::denoise_yuv422_luma_rows(kind, t, x0, y0, x1, y1, true);
  return VNR_OK;
}

// K3 and K5 frames: 3 rows at the top, 2 at the bottom and 4 columns at each side for K3; 5, 4 and 6 for
// K5. The interior form then covers the bands between the frame and the inner rectangle, so every luma
// sample is filtered once.
template <int K>
int32_t padding_422(DenoiseLumaTask* t) {
  const Image* im = denoise_target(t);
  if (!is_interleaved(im)) return int32_t(VNR_ERROR_PARAM);
  const int32_t w = im->width, h = im->height;
  const int32_t top = K == 3 ? 3 : 5, bottom = K == 3 ? 2 : 4, side = K == 3 ? 4 : 6;
  const InterleavedLuma v = luma_view(im);
  luma_frame<K>(t, v, w, h, Frame16{nullptr, 0}, top, bottom, side);
  const int32_t bands[4][4] = {{side, top, w - side, t->y0},
                               {side, t->y1, w - side, h - bottom},
                               {side, t->y0, t->x0, t->y1},
                               {t->x1, t->y0, w - side, t->y1}};
  for (const auto& b : bands) {
    if (b[0] < b[2] && b[1] < b[3]) detail::denoise_yuv422_luma_rows(K, t, b[0], b[1], b[2], b[3], true);
  }
  return VNR_OK;
}

}  // namespace

int32_t DeNoiseYuv422I_processRemoveSpikeNoise(void* task, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  return luma_rows_422(1, static_cast<DenoiseLumaTask*>(task), x0, y0, x1, y1);
}

int32_t DeNoiseYuv422I_processK3(void* task, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  return luma_rows_422(3, static_cast<DenoiseLumaTask*>(task), x0, y0, x1, y1);
}

int32_t DeNoiseYuv422I_processK5(void* task, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  return luma_rows_422(5, static_cast<DenoiseLumaTask*>(task), x0, y0, x1, y1);
}

int32_t DeNoiseYuv422I_processPaddingRemoveSpikeNoise(void* task) {
  auto* t = static_cast<DenoiseLumaTask*>(task);
  const Image* im = denoise_target(t);
  const int32_t w = im->width, h = im->height;
  luma_border_bands(t, w, h, 1, [t](int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    DeNoiseYuv422I_processRemoveSpikeNoise(t, x0, y0, x1, y1);
  });
  return VNR_OK;
}

int32_t DeNoiseYuv422I_processPaddingK3(void* task) {
  return padding_422<3>(static_cast<DenoiseLumaTask*>(task));
}

int32_t DeNoiseYuv422I_processPaddingK5(void* task) {
  return padding_422<5>(static_cast<DenoiseLumaTask*>(task));
}

int32_t DeNoiseYuv422I_process(void* task, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  auto* t = static_cast<DenoiseChromaTask*>(task);
  const Image* im = denoise_target(t);
  if (!is_interleaved(im)) return int32_t(VNR_ERROR_PARAM);
  chroma_422(t, im, x0, y0, x1, y1, true);
  return VNR_OK;
}

int32_t DeNoiseYuv422I_processPadding(void* task) {
  auto* t = static_cast<DenoiseChromaTask*>(task);
  const Image* im = denoise_target(t);
  if (!is_interleaved(im)) return int32_t(VNR_ERROR_PARAM);
  const int32_t w = im->width, h = im->height;
  chroma_border_runs(t, w, h, [t, im](int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    chroma_422(t, im, x0, y0, x1, y1, true);
  });
  // The ring: groups as columns, every image row a chroma row.
  const InterleavedChroma ch = chroma_view(im);
  const int32_t positions[2] = {ch.u, ch.v};
  for (int32_t pos : positions) {
    chroma_ring(
        w >> 1, h - 1,
        [&](int32_t c, int32_t r) { return int32_t(ch.base[ptrdiff_t(r) * ch.pitch + 4 * c + pos]); },
        [&](int32_t c, int32_t r, int32_t v) {
          ch.base[ptrdiff_t(r) * ch.pitch + 4 * c + pos] = uint8_t(v);
        });
  }
  return VNR_OK;
}

}  // namespace vnr::VNR_INSTANCE

#endif
