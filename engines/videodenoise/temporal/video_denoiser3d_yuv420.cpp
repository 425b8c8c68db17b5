// The temporal blend objects of both 4:2:0 layouts: block list, tone-table and blend tasks, the
// eight-column and single-pixel forms of the blend.
#include "engines/videodenoise/temporal/video_denoiser3d_yuv420.h"

#include "runtime/memory.h"
#include "runtime/neon.h"

namespace vnr::VNR_INSTANCE {

namespace {

// The low bound is tested first, so if hi were below lo, a value under lo would still give lo.
// blend_block returns early on a previous image too small for its row and group limits, which
// keeps those ranges non-empty.
int32_t clampi(int32_t v, int32_t lo, int32_t hi) {
  return v < lo ? lo : v > hi ? hi : v;
}

// Nearest pixel of a Q15 position.
int32_t pix(int32_t v) {
  // Adding half a pixel (16384) and shifting rounds to the nearest pixel: 1.5 pixels is 49152, and
  // 65536 >> 15 gives 2, while 49151 gives 1. The sum is taken in 64 bits so that a position near
  // the int32_t limit can't overflow.
  return int32_t((int64_t(v) + 16384) >> 15);
}
// Nearest chroma sample of a Q15 luma position.
int32_t pix_chroma(int32_t v) {
  // This equals pix(v) >> 1: the position is rounded to a whole luma pixel, then halved downwards.
  // Luma 3.0 (98304) gives chroma 1 and luma 3.5 (114688) gives chroma 2. The chroma sample is
  // therefore the one that covers the luma pixel chosen by pix.
  return int32_t((int64_t(v) + 16384) >> 16);
}

// Weighted mean in 1/256 steps, where a larger k leans towards the source. The weights add up to
// 256 in both branches, so equal inputs come back unchanged and the result can't exceed 255. For
// previous 100, source 110 and k 120 the weights are 135 and 121, and (13500 + 13310 + 128) >> 8
// is 105.
uint8_t blend(int32_t previous, int32_t source, int32_t k) {
  int32_t pw, sw;
  // Without this case k = 255 would give the source a weight of 256, which does not fit the 8-bit
  // lanes of blend8. It also lets callers pass a k far above 255 without capping it first.
  if (k >= 255) {
    pw = 1;
    sw = 255;
  } else {
    pw = 255 - k;
    sw = k + 1;
  }
  return uint8_t((previous * pw + source * sw + 128) >> 8);
}

// Strengths are products of a difference with the plane's level; a negative level acts as 0.
int32_t usable_level(int32_t level) {
  // The upper limit lets the vector forms load the level into 8-bit lanes without wrapping, so
  // they and the scalar forms work with the same number.
  return level < 0 ? 0 : level > 255 ? 255 : level;
}

void identity(uint8_t* t) {
  for (int i = 0; i < 256; ++i) t[i] = uint8_t(i);
}

// Zeroing the record leaves the blend flags off, although levels 12 and 10 are stored: blending
// starts only after a level setter has been called with a nonzero value. The rectangle of -1
// values counts as empty, which makes init_blend replace it with the full frame.
ErrorCode construct_blend(VideoDenoiser3DBlend* o, Environment* env, bool planar) {
  if (o == nullptr || env == nullptr) return VNR_ERROR_PARAM;
  mem_set(o, 0, sizeof *o);
  o->environment = env;
  ErrorCode s = construct_Image(&o->ownPrevious, env);
  o->levelY = 12;
  o->levelUV = 10;
  identity(o->tableY);
  identity(o->tableUV);
  o->rect[0] = o->rect[1] = o->rect[2] = o->rect[3] = -1;
  o->planar = planar ? 1 : 0;
  return s;
}

// The block list goes back to the environment it was allocated from, and its pointer is cleared so
// that a second call does not release it again. The executor and the external previous image are
// only borrowed and are left alone.
ErrorCode destruct_blend(VideoDenoiser3DBlend* o) {
  if (o == nullptr) return VNR_ERROR_PARAM;
  const ErrorCode s = Image_init(&o->ownPrevious, 0, 0, nullptr, IMAGE_FORMAT_NONE);
  if (o->blocks != nullptr) env_release(o->environment, o->blocks);
  o->blocks = nullptr;
  o->blockCount = 0;
  o->previousStored = 0;
  return s;
}

// The block list over the processing rectangle, limited to the frame.
ErrorCode build_blocks(VideoDenoiser3DBlend* o) {
  // The old list is dropped before any check, so every early return below leaves a null list and a
  // count of zero. process_frame reads the null pointer as nothing to blend.
  if (o->blocks != nullptr) env_release(o->environment, o->blocks);
  o->blocks = nullptr;
  o->blockCount = 0;
  // The block side is a sixteenth of the smaller frame side, rounded down to a multiple of 8 so
  // that a full block row splits into whole eight-column groups. For 1920x1080 this is 1080 / 16 =
  // 67, then 64.
  const int32_t side = (o->width < o->height ? o->width : o->height) / 16;
  const int32_t s = side & ~7;
  // Frames whose smaller side is below 128 pixels give no block size.
  if (s < 1) return VNR_ERROR_PARAM;
  const int32_t L = clampi(o->rect[0], 0, o->width), T = clampi(o->rect[1], 0, o->height);
  const int32_t R = clampi(o->rect[2], 0, o->width), B = clampi(o->rect[3], 0, o->height);
  // An empty rectangle after clipping is not an error: the frame simply has no blocks.
  if (R <= L || B <= T) return VNR_OK;
  // Both divisions round up so that partial blocks at the right and bottom are counted. 1920x1080
  // with side 64 gives 30 * 17 = 510 blocks, the last row being 56 pixels high. The count is
  // 64-bit because the byte size is checked before it is narrowed for env_alloc.
  const int64_t n = int64_t((R - L + s - 1) / s) * ((B - T + s - 1) / s);
  if (n * int64_t(sizeof(VideoDenoiser3DBlock)) > INT32_MAX) return VNR_ERROR_MALLOC;
  o->blocks = static_cast<VideoDenoiser3DBlock*>(
      env_alloc(o->environment, int32_t(n * sizeof(VideoDenoiser3DBlock))));
  if (o->blocks == nullptr) return VNR_ERROR_MALLOC;
  int32_t i = 0;
  for (int32_t y0 = T; y0 < B; y0 += s) {
    for (int32_t x0 = L; x0 < R; x0 += s) {
      // Right and bottom edges are exclusive and cut to the rectangle, so blocks tile it without
      // overlap and tasks can take separate ranges of the list.
      o->blocks[i++] = {x0, y0, x0 + s < R ? x0 + s : R, y0 + s < B ? y0 + s : B};
    }
  }
  o->blockCount = i;
  return VNR_OK;
}

// Copies the frame plane by plane, row by row, for the source's size.
ErrorCode copy_frame(Image* dst, const Image* src, bool planar) {
  if (dst == nullptr || src == nullptr) return VNR_ERROR_PARAM;
  if (dst->dat0 == nullptr || src->dat0 == nullptr || dst->dat1 == nullptr || src->dat1 == nullptr)
    return VNR_ERROR_PARAM;
  if (planar && (dst->dat2 == nullptr || src->dat2 == nullptr)) return VNR_ERROR_PARAM;
  // The source decides how much is copied. The destination may be larger, but a smaller one is
  // refused before any byte is written.
  const int32_t w = src->width, h = src->height;
  if (dst->width < w || dst->height < h) return VNR_ERROR_PARAM;
  for (int32_t y = 0; y < h; ++y) {
    mem_copy(dst->dat0 + size_t(y) * dst->pitch0, src->dat0 + size_t(y) * src->pitch0, uint32_t(w));
  }
  const int32_t rows = h / 2;
  for (int32_t r = 0; r < rows; ++r) {
    if (planar) {
      mem_copy(dst->dat1 + size_t(r) * dst->pitch1, src->dat1 + size_t(r) * src->pitch1, uint32_t(w / 2));
      mem_copy(dst->dat2 + size_t(r) * dst->pitch2, src->dat2 + size_t(r) * src->pitch2, uint32_t(w / 2));
    } else {
      // A semi-planar row holds w / 2 pairs of two bytes, hence w bytes, where each planar chroma
      // row takes w / 2.
      mem_copy(dst->dat1 + size_t(r) * dst->pitch1, src->dat1 + size_t(r) * src->pitch1, uint32_t(w));
    }
  }
  return VNR_OK;
}

// Rewrites the luma rows in place. Strips cover separate rows, so they need no locking among
// themselves.
int32_t lut_y_task(void* data) {
  auto* t = static_cast<VideoDenoiser3DLutTask*>(data);
  Image* im = t->image;
  for (int32_t y = t->firstRow; y < t->endRow; ++y) {
    uint8_t* row = im->dat0 + size_t(y) * im->pitch0;
    for (int32_t x = 0; x < im->width; ++x) row[x] = t->table[row[x]];
  }
  return 0;
}

int32_t lut_uv_task(void* data, bool planar) {
  auto* t = static_cast<VideoDenoiser3DLutTask*>(data);
  Image* im = t->image;
  const int32_t rows = (im->height + 1) / 2;
  // Row bounds are in luma rows, as in lut_y_task, and each step of two handles one chroma row.
  // With strips starting on even rows, no chroma row falls to two tasks, which matters because a
  // second lookup would apply the table twice.
  for (int32_t y = t->firstRow; y < t->endRow; y += 2) {
    const int32_t r = y / 2;
    if (r >= rows) break;
    if (planar) {
      // Half the width rounded up, so an odd width keeps its last chroma sample: width 5 gives 3.
      const int32_t n = (im->width - 1) / 2 + 1;
      uint8_t* u = im->dat1 + size_t(r) * im->pitch1;
      uint8_t* v = im->dat2 + size_t(r) * im->pitch2;
      for (int32_t j = 0; j < n; ++j) {
        u[j] = t->table[u[j]];
        v[j] = t->table[v[j]];
      }
    } else {
      uint8_t* c = im->dat1 + size_t(r) * im->pitch1;
      // The width in bytes covers both interleaved components, and one table serves the two of
      // them.
      for (int32_t j = 0; j < im->width; ++j) c[j] = t->table[c[j]];
    }
  }
  return 0;
}

// Runs the tone-table task over row strips of the source (rounded down to even rows).
ErrorCode apply_table(VideoDenoiser3DBlend* o, Image* image, const uint8_t* table,
                      ParallelExecutorTaskFunction fn) {
  // Without an executor a single task covers the whole image on the calling thread.
  if (o->executor == nullptr) {
    VideoDenoiser3DLutTask t{image, table, 0, image->height};
    return ErrorCode(fn(&t));
  }
  const int32_t n = ParallelExecutor_getNumberOfWorkers(o->executor);
  const int32_t H = image->height;
  ErrorCode s = VNR_OK;
  for (int32_t i = 0; i < n; ++i) {
    // Neighbouring strips compute their shared bound with the same formula, so they meet without
    // gap or overlap. With 1080 rows and 7 workers, strip 3 ends and strip 4 starts at 617 & ~1 =
    // 616. The product is 64-bit to avoid overflow.
    VideoDenoiser3DLutTask t{image, table, int32_t(int64_t(i) * H / n) & ~1,
                             int32_t(int64_t(i + 1) * H / n) & ~1};
    s |= ParallelExecutor_fork(o->executor, fn, &t, int32_t(sizeof t));
  }
  // The join runs even if a fork failed, and its status is merged with theirs. Returning only
  // after it means the next table and the blend see a finished image.
  return s | ParallelExecutor_join(o->executor);
}

// Plain copy of the pointers, pitches and size of an image, so that the block code can pick a
// chroma plane by index.
struct Planes {
  uint8_t* y;
  int32_t yp;
  uint8_t* c[2];  // planar: U and V; semi-planar: the pair plane (c[1] unused)
  int32_t cp[2];
  int32_t w, h;
};
// Field order must follow Planes, since the initializer is positional.
Planes planes_of(const Image* im) {
  return Planes{im->dat0, im->pitch0, {im->dat1, im->dat2}, {im->pitch1, im->pitch2}, im->width, im->height};
}

struct Pos {
  int32_t x, y;
};

// Blend of one block; returns the OR of the transform statuses.
ErrorCode blend_block(const VideoDenoiser3DBlend* o, const VideoDenoiser3DBlock& b, const Planes& src,
                      const Planes& prev, const Planes& res) {
  // The transform is called only for the four corners; every position between them is
  // interpolated. The corners are ordered top left, top right, bottom left, bottom right, and the
  // row interpolation below depends on that order.
  const bool planar = o->planar != 0;
  const int32_t lY = usable_level(o->levelY), lC = usable_level(o->levelUV);
  Pos P[4];
  const int32_t cx[4] = {b.x0, b.x1, b.x0, b.x1}, cy[4] = {b.y0, b.y0, b.y1, b.y1};
  ErrorCode s = VNR_OK;
  for (int i = 0; i < 4; ++i) {
    P[i] = {0, 0};
    // Coordinates go in and come out in Q15, so one pixel is 32768. The results are positions in
    // the previous image. A failing status is collected but does not stop the block, and the
    // corner was preset to 0 for a transform that writes nothing.
    s |= o->transform(o->model, &P[i].x, &P[i].y, cx[i] * 32768, cy[i] * 32768);
  }
  const int32_t w = o->width, h = o->height;
  // If all four corners land at least one pixel inside the frame, the rows skip the search for
  // usable columns. One corner outside is enough to make every row pair of the block search.
  bool inside = true;
  for (const Pos& p : P) {
    const int32_t px = pix(p.x), py = pix(p.y);
    if (!(px >= 1 && px < w - 1 && py >= 1 && py < h - 1)) inside = false;
  }
  const int32_t bw = b.x1 - b.x0, bh = b.y1 - b.y0;
  if (bw < 1 || bh < 1) return s;
  const int32_t W = src.w, H = src.h;
  // Previous-result reads stay inside the previous image.
  const int32_t pmaxRow = prev.h - 2, pmaxCol = prev.w - 1, pmaxGroup = prev.w - 8;
  const int32_t pmaxCRow = prev.h / 2 - 1, pmaxCCol = (prev.w + 1) / 2 - 1, pmaxCGroup = (prev.w - 8) / 2;
  // A previous image with fewer than two rows or eight columns can't satisfy the limits above, so
  // nothing is blended from it.
  if (pmaxRow < 0 || pmaxGroup < 0) return s;

  // Rows are taken in pairs because two luma rows share one chroma row and one strength. A pair
  // whose second row would lie past the source is not started.
  for (int32_t y = b.y0; y < b.y1; y += 2) {
    if (y + 1 >= H) break;
    const int64_t t = y - b.y0;
    // Positions on the left and right block edges for this row, interpolated between the corners.
    // If the left edge moves from 0 to 65536 over 64 rows, row 32 starts at 32768, one pixel in.
    // The differences are widened first, because two int32_t positions can be further apart than
    // int32_t holds.
    const int64_t XL = P[0].x + ((int64_t(P[2].x) - P[0].x) * t) / bh;
    const int64_t YL = P[0].y + ((int64_t(P[2].y) - P[0].y) * t) / bh;
    const int64_t XR = P[1].x + ((int64_t(P[3].x) - P[1].x) * t) / bh;
    const int64_t YR = P[1].y + ((int64_t(P[3].y) - P[1].y) * t) / bh;
    // Step per column along the row. With no motion a 64-pixel block spans 64 * 32768, so the step
    // is 32768, exactly one pixel.
    const int64_t dX = (XR - XL) / bw, dY = (YR - YL) / bw;
    auto at = [&](int32_t x) { return Pos{int32_t(XL + (x - b.x0) * dX), int32_t(YL + (x - b.x0) * dY)}; };
    int32_t start = b.x0, end = b.x1;
    if (!inside) {
      // Find the first and last columns whose mapped position is inside the frame. The scan from
      // the left checks the left border and the one from the right checks the right border; both
      // check the row. Steps of two keep the parity of the block edges, so the run stays aligned
      // with the chroma samples. Columns outside the run are not written and keep what the result
      // image held, which is the source pixel when both are the same image.
      start = -1;
      for (int32_t x = b.x0; x < b.x1; x += 2) {
        const Pos p = at(x);
        const int32_t py = pix(p.y);
        if (pix(p.x) >= 1 && py >= 1 && py < H - 1) {
          start = x;
          break;
        }
      }
      if (start < 0) continue;
      end = b.x1;
      for (;;) {
        if (end <= start) break;
        // The end is exclusive, so the column tested is the one before it.
        const Pos p = at(end - 1);
        const int32_t py = pix(p.y);
        if (py >= 1 && py < H - 1 && pix(p.x) < W - 1) break;
        end -= 2;
      }
      if (end <= start) continue;
    }
    const uint8_t* s0 = src.y + size_t(y) * src.yp;
    const uint8_t* s1 = s0 + src.yp;
    uint8_t* o0 = res.y + size_t(y) * res.yp;
    uint8_t* o1 = o0 + res.yp;
    const int32_t cr = y / 2;

    // Chroma of one even column x from its own position and its own luma difference.
    auto chroma_pixel = [&](int32_t x, const Pos& p, int32_t d2half) {
      // Row and column are clamped once more, because the border test was made on luma positions
      // against the source size, whereas this read is from the previous image.
      const int32_t pr = clampi(pix_chroma(p.y), 0, pmaxCRow), pc = clampi(pix_chroma(p.x), 0, pmaxCCol);
      const int32_t j = x / 2;
      for (int c = 0; c < 2; ++c) {
        int32_t pv, sv;
        uint8_t* out;
        if (planar) {
          pv = prev.c[c][size_t(pr) * prev.cp[c] + pc];
          sv = src.c[c][size_t(cr) * src.cp[c] + j];
          out = &res.c[c][size_t(cr) * res.cp[c] + j];
        } else {
          pv = prev.c[0][size_t(pr) * prev.cp[0] + 2 * pc + c];
          sv = src.c[0][size_t(cr) * src.cp[0] + 2 * j + c];
          out = &res.c[0][size_t(cr) * res.cp[0] + 2 * j + c];
        }
        // Strength grows with the chroma difference and with twice the luma difference, so a
        // change in brightness alone also pulls chroma towards the source. With a chroma
        // difference of 3, a luma half of 4 and level 10, k is (3 + 8) * 10 = 110. No cap is
        // needed because blend handles large values.
        const int32_t kc = ((pv > sv ? pv - sv : sv - pv) + 2 * d2half) * lC;
        *out = blend(pv, sv, kc);
      }
    };
    // The single-pixel form; returns d2 >> 1.
    auto luma_pixel = [&](int32_t x, const Pos& p) {
      const int32_t r = clampi(pix(p.y), 0, pmaxRow), c = clampi(pix(p.x), 0, pmaxCol);
      const int32_t p0 = prev.y[size_t(r) * prev.yp + c], p1 = prev.y[size_t(r + 1) * prev.yp + c];
      // Both source pixels are read before either output is stored, since the result may be the
      // source image.
      const int32_t a = s0[x], bb = s1[x];
      // The two rows are compared as a sum, which damps noise, and share one strength. Previous
      // 100 and 104 against source 110 and 110 give d2 = -16 and half = 8; at level 12, k is 96
      // and the outputs are 104 and 106.
      const int32_t d2 = (p0 + p1) - (a + bb);
      const int32_t half = (d2 < 0 ? -d2 : d2) >> 1;
      const int32_t k = half * lY;
      o0[x] = blend(p0, a, k);
      o1[x] = blend(p1, bb, k);
      return half;
    };

    int32_t x = start;
    for (; x + 8 <= end; x += 8) {
      // The position of the first column serves all eight luma pixels, which are read side by side
      // from the previous image. Motion is thus rounded once per group, not per pixel.
      const Pos p = at(x);
      const int32_t r = clampi(pix(p.y), 0, pmaxRow), c = clampi(pix(p.x), 0, pmaxGroup);
      const uint8_t* p0 = prev.y + size_t(r) * prev.yp + c;
      const uint8_t* p1 = p0 + prev.yp;
      uint8_t d[8];
      if (planar) {
        // Each chroma sample of the group from its own position and its own difference, read before
        // the group's luma is stored.
        int32_t halves[4];
        Pos pos[4];
        for (int q = 0; q < 4; ++q) {
          pos[q] = at(x + 2 * q);
          const int32_t rr = clampi(pix(pos[q].y), 0, pmaxRow), cc = clampi(pix(pos[q].x), 0, pmaxCol);
          // The same measure as in luma_pixel. It has to be taken here, because with the result in
          // the source image the call below overwrites s0 and s1. The array d filled by that call
          // is not used for planar chroma.
          const int32_t d2 = (prev.y[size_t(rr) * prev.yp + cc] + prev.y[size_t(rr + 1) * prev.yp + cc]) -
                             (s0[x + 2 * q] + s1[x + 2 * q]);
          halves[q] = (d2 < 0 ? -d2 : d2) >> 1;
        }
        vd3d_luma_group_neon(s0 + x, s1 + x, p0, p1, lY, o0 + x, o1 + x, d);
        for (int q = 0; q < 4; ++q) chroma_pixel(x + 2 * q, pos[q], halves[q]);
      } else {
        // Luma must run first, as it fills d for the chroma call.
        vd3d_luma_group_neon(s0 + x, s1 + x, p0, p1, lY, o0 + x, o1 + x, d);
        const int32_t pr = clampi(pix_chroma(p.y), 0, pmaxCRow), pc = clampi(pix_chroma(p.x), 0, pmaxCGroup);
        // Eight bytes of the pair row are four pairs. Byte j is weighted by d[j], so with an even
        // x the first component uses the even column's luma difference and the second uses the odd
        // neighbour's.
        vd3d_chroma_group_neon(prev.c[0] + size_t(pr) * prev.cp[0] + 2 * pc,
                               src.c[0] + size_t(cr) * src.cp[0] + x, d, lC,
                               res.c[0] + size_t(cr) * res.cp[0] + x);
      }
    }
    // Handles the up to seven columns left after the groups, and whole runs shorter than eight.
    // Chroma is written at even columns only, once per pair of luma columns, using the difference
    // measured before the luma was stored.
    for (; x < end; ++x) {
      const Pos p = at(x);
      const int32_t half = luma_pixel(x, p);
      if ((x & 1) == 0) chroma_pixel(x, p, half);
    }
  }
  return s;
}

// Blends a range of the block list. The image views are built once per task, and the status of
// every block is merged so that one failure does not stop the others.
int32_t blend_task(void* data) {
  auto* t = static_cast<VideoDenoiser3DBlendTask*>(data);
  const Planes src = planes_of(t->source), prev = planes_of(t->previous), res = planes_of(t->result);
  ErrorCode s = VNR_OK;
  for (int32_t i = t->firstBlock; i < t->endBlock; ++i)
    s |= blend_block(t->record, t->record->blocks[i], src, prev, res);
  return int32_t(s);
}

// The third plane is required only in the planar layout.
bool has_planes(const Image* im, bool planar) {
  return im != nullptr && im->dat0 != nullptr && im->dat1 != nullptr && (!planar || im->dat2 != nullptr);
}

ErrorCode process_frame(VideoDenoiser3DBlend* o, Image* result, Image* source, const void* model,
                        ParallelExecutorTaskFunction lutY, ParallelExecutorTaskFunction lutUV,
                        ParallelExecutorTaskFunction blendFn) {
  if (o == nullptr || result == nullptr || source == nullptr) return VNR_ERROR_PARAM;
  const bool planar = o->planar != 0;
  if (!has_planes(result, planar) || !has_planes(source, planar)) return VNR_ERROR_PARAM;
  // The tasks reach the motion model through the record, so the caller's model has to stay valid
  // until the join below. A record can therefore process only one frame at a time.
  o->model = model;
  // Mode 0 blends against the object's own copy of the last result; any other mode uses the image
  // given to setPreviousResult, which the caller must keep alive.
  Image* previous = o->mode == 0 ? &o->ownPrevious : o->externalPrevious;
  const bool previousReady = o->mode == 0 ? o->previousStored != 0 : has_planes(previous, planar);
  // A frame with nothing to blend against (the first after init, or the first after the blend flags
  // were set) is passed through unblended.
  const bool first = o->frameCount == 0 || !previousReady;
  ErrorCode s = VNR_OK;
  if (first && result != source) s |= copy_frame(result, source, planar);
  // The tables are applied to the source itself, so the caller's image is changed. This has to
  // finish before the blend, which compares these toned pixels with the previous result.
  if (o->tableYEnabled) s |= apply_table(o, source, o->tableY, lutY);
  if (o->tableUVEnabled) s |= apply_table(o, source, o->tableUV, lutUV);
  const bool blending = o->blendY != 0 || o->blendUV != 0;
  if (!first && blending && o->transform != nullptr && o->blocks != nullptr) {
    const int32_t n = o->executor == nullptr ? 1 : ParallelExecutor_getNumberOfWorkers(o->executor);
    if (o->executor == nullptr) {
      VideoDenoiser3DBlendTask t{o, 0, o->blockCount, source, previous, result};
      s |= ErrorCode(blendFn(&t));
    } else {
      for (int32_t i = 0; i < n; ++i) {
        // Splits the block list evenly: 510 blocks on 4 workers give bounds 0, 127, 255, 382 and
        // 510. With fewer blocks than workers some ranges are empty, and their tasks do nothing.
        VideoDenoiser3DBlendTask t{o,
                                   int32_t(int64_t(i) * o->blockCount / n),
                                   int32_t(int64_t(i + 1) * o->blockCount / n),
                                   source,
                                   previous,
                                   result};
        s |= ParallelExecutor_fork(o->executor, blendFn, &t, int32_t(sizeof t));
      }
      s |= ParallelExecutor_join(o->executor);
    }
  }
  // The result, not the source, becomes the next previous image, so the filtering accumulates over
  // frames. The copy must come after the join, both to take finished pixels and because the tasks
  // were still reading ownPrevious. The stored flag is raised only if the copy succeeded.
  if (blending && o->mode == 0) {
    const ErrorCode c = copy_frame(&o->ownPrevious, result, planar);
    s |= c;
    if (c == VNR_OK) o->previousStored = 1;
  }
  ++o->frameCount;
  return s;
}

// Starts a new sequence: clearing the stored flag and the frame count makes the next frame pass
// through unblended, so no result from before the call is mixed in.
ErrorCode init_blend(VideoDenoiser3DBlend* o, int32_t width, int32_t height, VideoDenoiser3DTransform t) {
  if (o == nullptr) return VNR_ERROR_PARAM;
  o->transform = t;
  o->width = width;
  o->height = height;
  ErrorCode s = VNR_OK;
  o->previousStored = 0;
  // ownPrevious gets its size only here and only in mode 0, so the mode has to be set before init.
  if (o->mode == 0) {
    s |= Image_init(&o->ownPrevious, width, height, nullptr,
                    o->planar ? IMAGE_FORMAT_YUV420_PLANAR : IMAGE_FORMAT_YUV420_SEMIPLANAR);
  }
  // Only an empty or inverted rectangle is replaced by the full frame. A valid one, including one
  // filled in by an earlier init, is kept, and build_blocks clips it to the new size.
  if (o->rect[0] >= o->rect[2] || o->rect[1] >= o->rect[3]) {
    o->rect[0] = 0;
    o->rect[1] = 0;
    o->rect[2] = width;
    o->rect[3] = height;
  }
  s |= build_blocks(o);
  o->frameCount = 0;
  return s;
}

}  // namespace

// Lane-by-lane equivalent of vd3d_luma_group_neon; the two must be changed together. Results are
// gathered in a and b before anything is stored, so the outputs may overlap the inputs, as with
// the vector loads.
void vd3d_luma_group_scalar(const uint8_t* s0, const uint8_t* s1, const uint8_t* p0, const uint8_t* p1,
                            int32_t level, uint8_t* o0, uint8_t* o1, uint8_t* d) {
  const int32_t l = usable_level(level);
  uint8_t a[8], b[8];
  for (int i = 0; i < 8; ++i) {
    // Each sum is halved before the subtraction, as vhadd_u8 does. This can give one more than the
    // single-pixel form: sums of 3 and 4 give 1 here, but 0 when their difference is halved.
    const int32_t sm = (s0[i] + s1[i]) >> 1, pm = (p0[i] + p1[i]) >> 1;
    d[i] = uint8_t(sm > pm ? sm - pm : pm - sm);
    int32_t k = d[i] * l;
    // Matches the saturating narrow of the vector form. At level 12 a difference of 22 gives 264,
    // capped to 255, which leaves the previous pixel a weight of 1 in 256.
    if (k > 255) k = 255;
    a[i] = blend(p0[i], s0[i], k);
    b[i] = blend(p1[i], s1[i], k);
  }
  for (int i = 0; i < 8; ++i) {
    o0[i] = a[i];
    o1[i] = b[i];
  }
}

namespace {
// Eight-lane version of blend. For k = 255 the maximum lifts the previous weight from 0 to 1 and
// the saturating add holds the source weight at 255, which reproduces the special case without a
// branch. The sum is at most 255 * 256 = 65280 and fits 16 bits; the narrowing shift adds the
// rounding 128.
inline uint8x8_t blend8(uint8x8_t p, uint8x8_t s, uint8x8_t k) {
  const uint8x8_t pw = vmax_u8(vsub_u8(vdup_n_u8(255), k), vdup_n_u8(1));
  const uint8x8_t sw = vqadd_u8(k, vdup_n_u8(1));
  return vrshrn_n_u16(vmlal_u8(vmull_u8(p, pw), s, sw), 8);
}
}  // namespace

void vd3d_luma_group_neon(const uint8_t* s0, const uint8_t* s1, const uint8_t* p0, const uint8_t* p1,
                          int32_t level, uint8_t* o0, uint8_t* o1, uint8_t* d) {
  // All four rows are loaded before the first store, which allows the outputs to be the source
  // rows.
  const uint8x8_t a = vld1_u8(s0), b = vld1_u8(s1), p = vld1_u8(p0), q = vld1_u8(p1);
  const uint8x8_t diff = vabd_u8(vhadd_u8(a, b), vhadd_u8(p, q));
  // The largest product, 255 * 255 = 65025, fits 16 bits, so only the narrowing saturates.
  const uint8x8_t k = vqmovn_u16(vmull_u8(diff, vdup_n_u8(uint8_t(usable_level(level)))));
  vst1_u8(d, diff);
  vst1_u8(o0, blend8(p, a, k));
  vst1_u8(o1, blend8(q, b, k));
}

// Scalar equivalent of vd3d_chroma_group_neon, covering eight consecutive bytes of a pair row. The
// local buffer allows out to be the same row as src.
void vd3d_chroma_group_scalar(const uint8_t* prev, const uint8_t* src, const uint8_t* d, int32_t level,
                              uint8_t* out) {
  const int32_t l = usable_level(level);
  uint8_t r[8];
  for (int j = 0; j < 8; ++j) {
    const int32_t dd = 2 * d[j] > 255 ? 255 : 2 * d[j];
    int32_t e = (prev[j] > src[j] ? prev[j] - src[j] : src[j] - prev[j]) + dd;
    // The caps on dd and e imitate 8-bit saturation and do not alter the outcome compared with
    // chroma_pixel: at level 0 the strength is 0 either way, and at any higher level a capped sum
    // already gives k of at least 255.
    if (e > 255) e = 255;
    int32_t k = e * l;
    if (k > 255) k = 255;
    r[j] = blend(prev[j], src[j], k);
  }
  for (int j = 0; j < 8; ++j) out[j] = r[j];
}

void vd3d_chroma_group_neon(const uint8_t* prev, const uint8_t* src, const uint8_t* d, int32_t level,
                            uint8_t* out) {
  const uint8x8_t p = vld1_u8(prev), s = vld1_u8(src), dd = vld1_u8(d);
  // Doubling and adding both saturate, so a large luma difference can't wrap round to a weak
  // strength.
  const uint8x8_t e = vqadd_u8(vabd_u8(p, s), vqadd_u8(dd, dd));
  const uint8x8_t k = vqmovn_u16(vmull_u8(e, vdup_n_u8(uint8_t(usable_level(level)))));
  vst1_u8(out, blend8(p, s, k));
}

// Defines the complete function set of one layout, with PLANAR passed on wherever the layout
// matters. Level setters also switch the blend flags, so process skips blending when neither level
// is set to a nonzero value. Tables are copied; a null table restores the identity and turns the
// lookup off. setRect rebuilds the blocks at once if the size is known, otherwise init does it.
// The task functions take a void pointer so that they can be handed to the executor.
#define VNR_VD3D_DEFINE(P, PLANAR)                                                                    \
  ErrorCode construct_VideoDenoiser3D_##P(VideoDenoiser3DBlend* o, Environment* env) {                \
    return construct_blend(o, env, PLANAR);                                                           \
  }                                                                                                   \
  ErrorCode destruct_VideoDenoiser3D_##P(VideoDenoiser3DBlend* o) {                                   \
    return destruct_blend(o);                                                                         \
  }                                                                                                   \
  ErrorCode VideoDenoiser3D_##P##_setMode(VideoDenoiser3DBlend* o, int32_t mode) {                    \
    if (o == nullptr) return VNR_ERROR_PARAM;                                                         \
    o->mode = mode;                                                                                   \
    return VNR_OK;                                                                                    \
  }                                                                                                   \
  ErrorCode VideoDenoiser3D_##P##_setParallelExecutor(VideoDenoiser3DBlend* o, ParallelExecutor* e) { \
    if (o == nullptr) return VNR_ERROR_PARAM;                                                         \
    o->executor = e;                                                                                  \
    return VNR_OK;                                                                                    \
  }                                                                                                   \
  ErrorCode VideoDenoiser3D_##P##_setTrans(VideoDenoiser3DBlend* o, VideoDenoiser3DTransform t) {     \
    if (o == nullptr) return VNR_ERROR_PARAM;                                                         \
    o->transform = t;                                                                                 \
    return VNR_OK;                                                                                    \
  }                                                                                                   \
  ErrorCode VideoDenoiser3D_##P##_setDenoiseLevelY(VideoDenoiser3DBlend* o, int32_t level) {          \
    if (o == nullptr) return VNR_ERROR_PARAM;                                                         \
    o->levelY = level;                                                                                \
    o->blendY = level != 0;                                                                           \
    return VNR_OK;                                                                                    \
  }                                                                                                   \
  ErrorCode VideoDenoiser3D_##P##_setDenoiseLevelUV(VideoDenoiser3DBlend* o, int32_t level) {         \
    if (o == nullptr) return VNR_ERROR_PARAM;                                                         \
    o->levelUV = level;                                                                               \
    o->blendUV = level != 0;                                                                          \
    return VNR_OK;                                                                                    \
  }                                                                                                   \
  ErrorCode VideoDenoiser3D_##P##_setNormalizeTableY(VideoDenoiser3DBlend* o, const uint8_t* t) {     \
    if (o == nullptr) return VNR_ERROR_PARAM;                                                         \
    if (t != nullptr)                                                                                 \
      mem_copy(o->tableY, t, 256);                                                                    \
    else                                                                                              \
      identity(o->tableY);                                                                            \
    o->tableYEnabled = t != nullptr;                                                                  \
    return VNR_OK;                                                                                    \
  }                                                                                                   \
  ErrorCode VideoDenoiser3D_##P##_setNormalizeTableUV(VideoDenoiser3DBlend* o, const uint8_t* t) {    \
    if (o == nullptr) return VNR_ERROR_PARAM;                                                         \
    if (t != nullptr)                                                                                 \
      mem_copy(o->tableUV, t, 256);                                                                   \
    else                                                                                              \
      identity(o->tableUV);                                                                           \
    o->tableUVEnabled = t != nullptr;                                                                 \
    return VNR_OK;                                                                                    \
  }                                                                                                   \
  ErrorCode VideoDenoiser3D_##P##_setRect(VideoDenoiser3DBlend* o, const int32_t* rect) {             \
    if (o == nullptr || rect == nullptr) return VNR_ERROR_PARAM;                                      \
    for (int i = 0; i < 4; ++i) o->rect[i] = rect[i];                                                 \
    if (o->width >= 1 && o->height >= 1) return build_blocks(o);                                      \
    return VNR_OK;                                                                                    \
  }                                                                                                   \
  ErrorCode VideoDenoiser3D_##P##_setPreviousResult(VideoDenoiser3DBlend* o, Image* previous) {       \
    if (o == nullptr || previous == nullptr) return VNR_ERROR_PARAM;                                  \
    o->externalPrevious = previous;                                                                   \
    return VNR_OK;                                                                                    \
  }                                                                                                   \
  ErrorCode VideoDenoiser3D_##P##_init(VideoDenoiser3DBlend* o, int32_t width, int32_t height,        \
                                       VideoDenoiser3DTransform t) {                                  \
    return init_blend(o, width, height, t);                                                           \
  }                                                                                                   \
  int32_t VideoDenoiser3D_##P##_applyLutYTask(void* task) {                                           \
    return lut_y_task(task);                                                                          \
  }                                                                                                   \
  int32_t VideoDenoiser3D_##P##_applyLutUVTask(void* task) {                                          \
    return lut_uv_task(task, PLANAR);                                                                 \
  }                                                                                                   \
  int32_t VideoDenoiser3D_##P##_blendTask(void* task) {                                               \
    return blend_task(task);                                                                          \
  }                                                                                                   \
  ErrorCode VideoDenoiser3D_##P##_process(VideoDenoiser3DBlend* o, Image* result, Image* source,      \
                                          const void* model) {                                        \
    return process_frame(o, result, source, model, VideoDenoiser3D_##P##_applyLutYTask,               \
                         VideoDenoiser3D_##P##_applyLutUVTask, VideoDenoiser3D_##P##_blendTask);      \
  }

// Both sets share the code above, so a change there affects the two layouts alike.
VNR_VD3D_DEFINE(Yuv420Planar, true)
VNR_VD3D_DEFINE(Yuv420Semiplanar, false)

ErrorCode VideoDenoiser3D_Yuv420Planar_copyImage(Image* destination, const Image* source) {
  // Gives access to the planar copy with the checks of copy_frame: missing planes or a destination
  // smaller than the source return VNR_ERROR_PARAM.
  return copy_frame(destination, source, true);
}

}  // namespace vnr::VNR_INSTANCE
