// Chroma kernels of YUV 4:2:0, planar and semi-planar: the luma-guided pass, interior and border.
#include "denoise/denoise.h"

#if VNR_HAS_DENOISE

#include "denoise/denoise_chroma.h"
#include "denoise/denoise_neon.h"

namespace vnr::VNR_INSTANCE {

namespace {

// Filters the chroma of 4:2:0 images in place, guided by the luma plane of the same image. The
// interior entry points cast the task and run process_420 over a rectangle given in luma pixels;
// the padding entry points run padding_420, which sends the border runs through the same
// process_420 and then finishes the outermost ring. Planar and semi-planar images share the loops
// through small chroma views. Because results go back into the planes being read, the visiting
// order and the length of a run are part of the result.
int32_t row_of_420(int32_t y) {
  return y >> 1;
}

PlanarChroma planar_view(const Image* im) {
  return {denoise_plane(im, 1), denoise_plane(im, 2)};
}

SemiplanarChroma semiplanar_view(const Image* im) {
  return {denoise_plane(im, 1)};
}

template <bool Semi>
void process_420(const DenoiseChromaTask* t, int32_t x0, int32_t y0, int32_t x1, int32_t y1, bool neon) {
  const Image* im = denoise_target(t);
  const PlaneLuma luma = plane_luma(im);
#if VNR_DENOISE_THRESHOLD_MAPS
  const uint8_t* map = Semi ? t->chromaThresholdMap : nullptr;
  // The chroma map has one row for each luma row, w >> 1 bytes long, which is why it is indexed by
  // y and not by the chroma row.
  const ptrdiff_t mp = im->width >> 1;
#else
  const uint8_t* map = nullptr;
  const ptrdiff_t mp = 0;
#endif
  const int32_t T = t->Tc;
  auto threshold = [=](int32_t c, int32_t y) { return map ? int32_t(map[ptrdiff_t(y) * mp + c]) : T; };
  const int32_t* R = t->reciprocalTable;
  const int32_t* table = t->table;
  // Both ends round down to even, so an odd last column or row is left out. For x0 = 21 and x1 =
  // 40, xs is 20, n is 10 and the first chroma column is 10. Nothing is clipped to the image here;
  // the caller must pass a rectangle whose neighbours exist.
  const int32_t xs = x0 & ~1, ys = y0 & ~1, ye = y1 & ~1;
  const int32_t n = ((x1 & ~1) - xs) / 2;
  if (ys >= ye || n <= 0) return;
#if VNR_DENOISE_TASK_HAS_SPLIT
  // The vector form compares byte thresholds and reads the luma guides 16 bytes at a time (whole rows of
  // an even width).
  neon = neon && (im->width & 1) == 0 && (map != nullptr || (T >= 0 && T <= 255));
  uint8_t flat[8];
  for (uint8_t& f : flat) f = uint8_t(T < 0 ? 0 : T > 255 ? 255 : T);
  // In the semi-planar layout both chroma samples sit in one plane, so both descriptions name it.
  const DenoisePlane p0 = denoise_plane(im, 1), p1 = Semi ? p0 : denoise_plane(im, 2);
  const detail::ChromaRunPlanes planes{luma.base, luma.pitch, p0.base, p0.pitch, p1.base, p1.pitch};
#else
  // One sample at a time, each reading its left neighbour as just stored: runs of eight take everything
  // else in vector lanes (the same reads: no table neighbour lies in the sample's own row) and are
  // finished in order.
  const bool sequential = neon && (im->width & 1) == 0 && map == nullptr && T >= 0 && T <= 255;
  uint8_t flat[8];
  for (uint8_t& f : flat) f = uint8_t(T < 0 ? 0 : T > 255 ? 255 : T);
  const DenoisePlane p0 = denoise_plane(im, 1), p1 = Semi ? p0 : denoise_plane(im, 2);
  const detail::ChromaRunPlanes planes{luma.base, luma.pitch, p0.base, p0.pitch, p1.base, p1.pitch};
#endif
  const int32_t c0 = xs >> 1;
  // A generic lambda lets one loop serve both views, with the layout settled at compile time.
  auto visit = [&](const auto& ch) {
    for (int32_t y = ys; y < ye; y += 2) {
      const int32_t cy = y >> 1;
      int32_t i = 0;
      if constexpr (kRun420 == 8) {
        for (; n - i >= 8; i += 8) {
          const int32_t c = c0 + i;
#if VNR_DENOISE_TASK_HAS_SPLIT
          if (neon) {
            // One threshold per sample: the map's own row for this y, or eight copies of Tc.
            const uint8_t* thr = map ? map + ptrdiff_t(y) * mp + c : flat;
            if constexpr (Semi) {
              uint8_t pairs[16];
              detail::chroma_run8_semiplanar_neon(planes, c, cy, y, table, thr, t->hi8, t->lo8, pairs);
              for (int32_t l = 0; l < 8; ++l) ch.set(c + l, cy, pairs[2 * l], pairs[2 * l + 1]);
            } else {
              uint8_t u[8], v[8];
              detail::chroma_run8_planar_neon(planes, c, cy, y, table, thr, t->hi8, t->lo8, u, v);
              for (int32_t l = 0; l < 8; ++l) ch.set(c + l, cy, u[l], v[l]);
            }
            continue;
          }
#endif
          // The run is computed in full before anything is stored, so its samples don't see each
          // other's new values. Storing inside the first loop would change the output.
          int32_t u[8], v[8];
          for (int32_t l = 0; l < 8; ++l)
            chroma_sample(ch, luma, c + l, y, row_of_420, threshold(c + l, y), table, R, &u[l], &v[l]);
          for (int32_t l = 0; l < 8; ++l) ch.set(c + l, cy, u[l], v[l]);
        }
      }
#if !VNR_DENOISE_TASK_HAS_SPLIT
      // The vector part gathers all but the left neighbour, which is added below once its final
      // value is stored. Column c - 1 is read even for the first sample, so the rectangle must not
      // start at chroma column 0.
      for (; sequential && n - i >= 8; i += 8) {
        const int32_t c = c0 + i;
        uint8_t count[8];
        uint16_t su[8], sv[8];
        detail::chroma_sums8_neon(Semi, planes, c, cy, y, table, flat, count, su, sv);
        for (int32_t l = 0; l < 8; ++l) {
          // Five fixed units join the counted weight. With R[n] = 32768 / n, a count of 3 gives
          // R[8] = 4096, and a full sum of 808 becomes (4096 * 808 + 16384) >> 15 = 101.
          const int32_t r = R[count[l] + 5];
          ch.set(c + l, cy, (r * (su[l] + ch.c0(c + l - 1, cy)) + 16384) >> 15,
                 (r * (sv[l] + ch.c1(c + l - 1, cy)) + 16384) >> 15);
        }
      }
#endif
      // Takes what the runs left over, or the whole row when no run form applies. Each sample is
      // stored before the next is computed, so the next can read it.
      for (; i < n; ++i) {
        int32_t u, v;
        chroma_sample(ch, luma, c0 + i, y, row_of_420, threshold(c0 + i, y), table, R, &u, &v);
        ch.set(c0 + i, cy, u, v);
      }
    }
  };
  if constexpr (Semi) {
    visit(semiplanar_view(im));
  } else {
    visit(planar_view(im));
  }
}

// The kernels take the vector forms wherever they apply (the caller's checks are in the form above).
template <bool Semi>
void process_420(const DenoiseChromaTask* t, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  process_420<Semi>(t, x0, y0, x1, y1, true);
}

// Eight band and corner runs of the interior pass with tables that never look across the edge beside
// them, then the ring.
template <bool Semi>
void padding_420(DenoiseChromaTask* t) {
  const Image* im = denoise_target(t);
  const int32_t w = im->width, h = im->height;
  // The lambda keeps the task by pointer and process_420 reads its table on each call, so a table
  // changed between runs takes effect.
  chroma_border_runs(
      t, w, h, [t](int32_t x0, int32_t y0, int32_t x1, int32_t y1) { process_420<Semi>(t, x0, y0, x1, y1); });
  // Index of the last whole chroma row: a height of 7 gives 2.
  const int32_t last = (h >> 1) - 1;
  if constexpr (Semi) {
    const SemiplanarChroma ch = semiplanar_view(im);
    // The ring's right column is the last whole pair of a row.
    int32_t ncols = w >> 1;
    if constexpr (!VNR_DENOISE_PHOTO_FORM) {
      // An odd width has one more pair only if the pitch has room for it: width 7 gives 4 columns
      // when the pitch is at least 8, else 3.
      if (ch.p.pitch >= 2 * ((w + 1) >> 1)) ncols = (w + 1) >> 1;
    }
    // k picks the byte within a pair, so the ring is run once for each chroma component.
    for (int32_t k = 0; k < 2; ++k) {
      chroma_ring(
          ncols, last, [&](int32_t c, int32_t r) { return ch.p.get(2 * c + k, r); },
          [&](int32_t c, int32_t r, int32_t v) { *ch.p.at(2 * c + k, r) = uint8_t(v); });
    }
  } else {
    const PlanarChroma ch = planar_view(im);
    // Here the rounding up for odd widths depends on the build form alone, with no look at the
    // pitch.
    const int32_t ncols = VNR_DENOISE_PHOTO_FORM ? w >> 1 : (w + 1) >> 1;
    const DenoisePlane planes[2] = {ch.u, ch.v};
    for (const DenoisePlane& p : planes) {
      chroma_ring(
          ncols, last, [&](int32_t c, int32_t r) { return p.get(c, r); },
          [&](int32_t c, int32_t r, int32_t v) { *p.at(c, r) = uint8_t(v); });
    }
  }
}

}  // namespace

namespace detail {
// Turns the run-time layout flag into the template argument and lets the caller choose the form:
// with neon false the samples go through the plain code.
void denoise_ycc420_rows(bool semiplanar, DenoiseChromaTask* task, int32_t x0, int32_t y0, int32_t x1,
                         int32_t y1, bool neon) {
  if (semiplanar) {
    process_420<true>(task, x0, y0, x1, y1, neon);
  } else {
    process_420<false>(task, x0, y0, x1, y1, neon);
  }
}
}  // namespace detail

const int32_t kDenoiseOffsetTables[8][16] = {
    {0, 0, -20, -16, 20, 20, -20, 8, 4, -16, 12, 4, 20, -16, 0, 20},
    {0, 0, 20, -16, 20, 20, 20, 8, 4, -16, 12, 4, 20, -16, 0, 20},
    {0, 0, -20, 16, 20, 20, -20, 8, 4, 16, 12, 4, 20, 16, 0, 20},
    {0, 0, -20, -16, -20, 20, -20, 8, -4, -16, -12, 4, -20, -16, 0, 20},
    {0, 0, -20, -16, 20, -20, -20, -8, 4, -16, 12, -4, 20, -16, 0, -20},
    {0, 0, -20, -20, 20, 16, 20, -8, -4, 16, -12, -4, -20, 16, 0, -20},
    {0, 0, 20, 4, 12, 20, 12, 12, -8, -8, -12, 8, -16, -20, -16, 20},
    {0, 0, -20, -4, -12, -20, -12, -12, 8, 8, 12, -8, 16, 20, 16, -20},
};

int32_t DeNoiseYcc420P_process(void* task, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  process_420<false>(static_cast<DenoiseChromaTask*>(task), x0, y0, x1, y1);
  return VNR_OK;
}

int32_t DeNoiseYcc420Sp_process(void* task, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  process_420<true>(static_cast<DenoiseChromaTask*>(task), x0, y0, x1, y1);
  return VNR_OK;
}

// Takes no rectangle: the border is worked out from the size of the task's image.
int32_t DeNoiseYcc420P_processPadding(void* task) {
  padding_420<false>(static_cast<DenoiseChromaTask*>(task));
  return VNR_OK;
}

int32_t DeNoiseYcc420Sp_processPadding(void* task) {
  padding_420<true>(static_cast<DenoiseChromaTask*>(task));
  return VNR_OK;
}

}  // namespace vnr::VNR_INSTANCE

#endif
