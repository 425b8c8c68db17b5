/*
 * Smooths an 8-bit image: an output pixel is the mean of the source pixels around it, weighted by
 * how close their guide level is to its own and by an optional confidence. The work is one
 * downward pass in average; the public entries only pick its arguments and what happens to its
 * status. Input rows extend two cumulative tables per guide bin, one of weights and one of
 * weighted values, kept in a ring of rows. Once the window below an output row is in, differences
 * of table cells give its histograms.
 */
#include "image/weighted_average.h"

#if VNR_HAS_WEIGHTED_AVERAGE

#include "image/rgb_yuv.h"
#include "runtime/memory.h"
#include "runtime/numconv.h"
#include "runtime/rawdouble.h"

namespace vnr::VNR_INSTANCE {
namespace {

// Bins lie 16 levels apart and a level is split over two neighbours, so level 255 needs bins 15
// and 16.
constexpr int kBins = 17;

struct Rows {
  const uint8_t* base;
  intptr_t pitch;
  const uint8_t* row(int32_t y) const { return base + y * pitch; }
};

bool usable(const Image* im, int32_t w, int32_t h) {
  return im != nullptr && im->dat0 != nullptr && im->width >= w && im->height >= h;
}

Rows rows_of(const Image* im) {
  return Rows{im->dat0, rgbyuv::pitch_of(*im, 0, im->width)};
}

// An empty source returns VNR_OK before the other images are looked at. Image rows are not read
// again once the output row of the same index is stored, so dst may be the same image as an input.
ErrorCode average(Image* dst, const Image* src, const Image* guide, const Image* confidence, Environment* env,
                  int32_t sigma, int32_t radius) {
  if (src == nullptr || sigma <= 0 || radius < 0) return VNR_ERROR_PARAM;
  const int32_t w = src->width, h = src->height;
  if (w <= 0 || h <= 0) return VNR_OK;
  if (!usable(src, w, h) || !usable(dst, w, h) || !usable(guide, w, h) ||
      (confidence != nullptr && !usable(confidence, w, h))) {
    return VNR_ERROR_PARAM;
  }
  const int64_t diag2 = int64_t{w} * w + int64_t{h} * h;
  if (diag2 > INT32_MAX) return VNR_ERROR_PARAM;
  // The radius is in 1/1024 of the diagonal: 640 x 480 has diagonal 800, so radius 64 gives fd =
  // 51200, R = 50 and r = 25.
  const int64_t fd = int64_t{radius} * isqrt(static_cast<int32_t>(diag2));
  const int64_t R = fd >> 10, r = fd >> 11;
  // Table sizes in 64 bits: a ring of 2R + 2 rows of 2R + w + 1 columns of 17 cells, twice.
  const int64_t ring = 2 * R + 2, cols = 2 * R + w + 1;
  const int64_t row_cells = cols * kBins;
  const int64_t table_bytes = ring * row_cells * 4;
  const int64_t pointer_bytes = ring * static_cast<int64_t>(sizeof(uint32_t*));
  if (table_bytes > INT32_MAX || R > INT32_MAX / 4) return VNR_ERROR_MALLOC;
  uint32_t* counts = static_cast<uint32_t*>(env_alloc(env, static_cast<int32_t>(table_bytes)));
  uint32_t* values = static_cast<uint32_t*>(env_alloc(env, static_cast<int32_t>(table_bytes)));
  uint32_t** count_rows = static_cast<uint32_t**>(env_alloc(env, static_cast<int32_t>(pointer_bytes)));
  uint32_t** value_rows = static_cast<uint32_t**>(env_alloc(env, static_cast<int32_t>(pointer_bytes)));
  ErrorCode status = VNR_OK;
  if (counts == nullptr || values == nullptr || count_rows == nullptr || value_rows == nullptr) {
    status = VNR_ERROR_MALLOC;
  } else {
    // Table columns 0 .. R are never written and serve as the zero border, so the clearing is
    // needed.
    mem_set(counts, 0, static_cast<uint32_t>(table_bytes));
    mem_set(values, 0, static_cast<uint32_t>(table_bytes));
    for (int64_t i = 0; i < ring; ++i) {
      count_rows[i] = counts + i * row_cells;
      value_rows[i] = values + i * row_cells;
    }

    // Range weights: a Gaussian row smoothed by a box 33 levels wide.
    int64_t gauss[513], weight[513];
    for (int d = -256; d <= 256; ++d) {
      // sigma has 15 fraction bits: 655360 means 20 levels, so d = 20 gives t = 1.
      const double t = d * 32768.0 / sigma;
      gauss[d + 256] = static_cast<int64_t>(256.0 * RawDouble_exp(-(t * t)));
    }
    for (int d = -256; d <= 256; ++d) {
      uint32_t sum = 0;
      for (int j = d - 16; j <= d + 16; ++j) {
        const int k = j < -256 ? -256 : j > 256 ? 256 : j;
        sum += static_cast<uint32_t>(gauss[k + 256]);
      }
      weight[d + 256] = static_cast<int32_t>(sum);
    }

    const Rows s = rows_of(src), g = rows_of(guide);
    const Rows c = confidence != nullptr ? rows_of(confidence) : Rows{nullptr, 0};
    uint8_t* out = dst->dat0;
    const intptr_t out_pitch = rgbyuv::pitch_of(*dst, 0, dst->width);
    const int32_t Ri = static_cast<int32_t>(R), ri = static_cast<int32_t>(r);
    auto slot = [&](int64_t row) { return row % ring; };

    // R extra rows complete the last outputs. They feed the last image row again, whereas nothing
    // is counted above row 0.
    for (int32_t y = 0; y < h + Ri; ++y) {
      const int32_t in = y < h ? y : h - 1;
      const uint8_t* srow = s.row(in);
      const uint8_t* grow = g.row(in);
      const uint8_t* crow = confidence != nullptr ? c.row(in) : nullptr;
      uint32_t* cc = count_rows[slot(y)];
      uint32_t* cv = value_rows[slot(y)];
      // The row before (before the first row: a slot not yet written, all zero).
      const uint32_t* pc = count_rows[slot(y + ring - 1)];
      const uint32_t* pv = value_rows[slot(y + ring - 1)];
      for (int32_t x = 0; x < w; ++x) {
        // Image column x sits at table column x + R + 1, so a window's left edge never falls
        // before column 0.
        const int64_t col = (int64_t{x} + Ri + 1) * kBins, left = col - kBins;
        for (int k = 0; k < kBins; ++k) {
          // Left plus above minus their overlap. Cells may wrap at 32 bits; a box difference is
          // still exact if the box's own sum fits.
          cc[col + k] = cc[left + k] + pc[col + k] - pc[left + k];
          cv[col + k] = cv[left + k] + pv[col + k] - pv[left + k];
        }
        const uint32_t gv = grow[x], v = srow[x];
        // Confidence becomes 0 .. 31, so a value below 8 drops the pixel from both tables.
        const uint32_t p = crow != nullptr ? crow[x] >> 3 : 1;
        // Level 100 gives b = 6, hi = 4 and lo = 12: 12 parts go to bin 6 and 4 to bin 7.
        const uint32_t b = gv >> 4, hi = gv & 15, lo = 16 - hi;
        cc[col + b] += lo * p;
        cc[col + b + 1] += hi * p;
        cv[col + b] += v * lo * p;
        cv[col + b + 1] += v * hi * p;
      }
      // Right of the image nothing is added: copy the last image column.
      const int64_t last = (int64_t{w} + Ri) * kBins;
      for (int64_t col = last + kBins; col < cols * kBins; col += kBins)
        for (int k = 0; k < kBins; ++k) {
          cc[col + k] = cc[last + k];
          cv[col + k] = cv[last + k];
        }
      if (y < Ri) continue;

      // Output row y - R from the box sums of the outer and the inner window.
      const int32_t oy = y - Ri;
      // Rows above the image count as zero. The oldest row needed is y - 2R - 1, hence a ring of
      // 2R + 2 rows.
      auto row_or_null = [&](uint32_t** rows, int64_t t) -> const uint32_t* {
        return t < 0 ? nullptr : rows[slot(t)];
      };
      const uint32_t* ob_c = count_rows[slot(oy + Ri)];
      const uint32_t* ob_v = value_rows[slot(oy + Ri)];
      const uint32_t* ot_c = row_or_null(count_rows, int64_t{oy} - Ri - 1);
      const uint32_t* ot_v = row_or_null(value_rows, int64_t{oy} - Ri - 1);
      const uint32_t* ib_c = count_rows[slot(oy + ri)];
      const uint32_t* ib_v = value_rows[slot(oy + ri)];
      const uint32_t* it_c = row_or_null(count_rows, int64_t{oy} - ri - 1);
      const uint32_t* it_v = row_or_null(value_rows, int64_t{oy} - ri - 1);
      const uint8_t* sr = s.row(oy);
      const uint8_t* gr = g.row(oy);
      uint8_t* orow = out + oy * out_pitch;
      for (int32_t x = 0; x < w; ++x) {
        // The outer window covers image columns x - R .. x + R: its last column is table column x
        // + 2R + 1, and the one before its first is x.
        const int64_t ol = int64_t{x} * kBins, orr = (int64_t{x} + 2 * Ri + 1) * kBins;
        const int64_t il = (int64_t{x} + Ri - ri) * kBins, ir = (int64_t{x} + Ri + ri + 1) * kBins;
        auto box = [&](const uint32_t* bot, const uint32_t* top, int64_t l, int64_t rr, int k) {
          uint32_t v = bot[rr + k] - bot[l + k];
          if (top != nullptr) v -= top[rr + k] - top[l + k];
          return v;
        };
        const int32_t gv = gr[x];
        // This trace of the source pixel avoids a zero divisor: if no bin has weight, q is sr[x] +
        // 0.5 and the pixel passes through.
        double sw = 0.001, sv = 0.001 * sr[x];
        for (int k = 0; k < kBins; ++k) {
          // The inner box is added to the outer one, so pixels within r count twice.
          const int32_t cnt = static_cast<int32_t>(box(ob_c, ot_c, ol, orr, k) + box(ib_c, it_c, il, ir, k));
          const int32_t val = static_cast<int32_t>(box(ob_v, ot_v, ol, orr, k) + box(ib_v, it_v, il, ir, k));
          // For k = 6 and gv = 100 the index is 95 - 100 + 256 = 251; it stays within 1 .. 511.
          const int64_t wk = weight[((255 * k) >> 4) - gv + 256];
          sw += static_cast<double>(wk * cnt);
          sv += static_cast<double>(wk * val);
        }
        const double q = (sv + 0.5 * sw) / sw;
        orow[x] = static_cast<uint8_t>(q < 0 ? 0 : q > 255 ? 255 : static_cast<int32_t>(q));
      }
    }
  }
  env_release(env, value_rows);
  env_release(env, count_rows);
  env_release(env, values);
  env_release(env, counts);
  return status;
}

}  // namespace

#if VNR_WEIGHTED_AVERAGE_REPORTS_STATUS
ErrorCode ImageUint8_weightedAverage(Image* dst, const Image* src, const Image* guide, Environment* env,
                                     int32_t sigma, int32_t radius) {
  return average(dst, src, guide, nullptr, env, sigma, radius);
}
ErrorCode ImageUint8_weightedAverage2(Image* dst, const Image* src, const Image* guide,
                                      const Image* confidence, Environment* env, int32_t sigma,
                                      int32_t radius) {
  // average takes a null confidence as weight 1 everywhere, so it must be refused here.
  if (confidence == nullptr) return VNR_ERROR_PARAM;
  return average(dst, src, guide, confidence, env, sigma, radius);
}
#else
void ImageUint8_weightedAverage(Image* dst, const Image* src, const Image* guide, int32_t, int32_t sigma,
                                int32_t radius) {
  average(dst, src, guide, nullptr, nullptr, sigma, radius);
}
void ImageUint8_weightedAverage2(Image* dst, const Image* src, const Image* guide, const Image* confidence,
                                 int32_t, int32_t sigma, int32_t radius) {
  if (confidence != nullptr) average(dst, src, guide, confidence, nullptr, sigma, radius);
}
#endif

}  // namespace vnr::VNR_INSTANCE

#endif
