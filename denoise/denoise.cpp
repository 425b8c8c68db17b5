// The spatial denoise object: level mapping, tables, the border phase and the interior phase.
#include "denoise/denoise.h"

#if VNR_HAS_DENOISE

#include "denoise/denoise_planes.h"
#include "denoise/denoise_plan.h"
#include "runtime/memory.h"

#if VNR_DENOISE_EXPORTS_RECIPROCALS
// Lists eight consecutive entries from n. The argument is pasted without parentheses, so pass
// plain sums: n + 8 becomes n + 8 + 1 and so on.
#define VNR_RECIP_8(n)                                                                            \
  vnr::VNR_INSTANCE::denoise_reciprocal(n), vnr::VNR_INSTANCE::denoise_reciprocal(n + 1),         \
      vnr::VNR_INSTANCE::denoise_reciprocal(n + 2), vnr::VNR_INSTANCE::denoise_reciprocal(n + 3), \
      vnr::VNR_INSTANCE::denoise_reciprocal(n + 4), vnr::VNR_INSTANCE::denoise_reciprocal(n + 5), \
      vnr::VNR_INSTANCE::denoise_reciprocal(n + 6), vnr::VNR_INSTANCE::denoise_reciprocal(n + 7)
#define VNR_RECIP_64(n)                                                                              \
  VNR_RECIP_8(n), VNR_RECIP_8(n + 8), VNR_RECIP_8(n + 16), VNR_RECIP_8(n + 24), VNR_RECIP_8(n + 32), \
      VNR_RECIP_8(n + 40), VNR_RECIP_8(n + 48), VNR_RECIP_8(n + 56)
// Entry n is denoise_reciprocal(n), the same values fill_tables puts in a call's R. The last run
// starts at 192 and ends at 192 + 56 + 7 = 255.
const int32_t tbl_InvUint8[256] = {VNR_RECIP_64(0), VNR_RECIP_64(64), VNR_RECIP_64(128), VNR_RECIP_64(192)};
#undef VNR_RECIP_64
#undef VNR_RECIP_8
#endif

namespace vnr::VNR_INSTANCE {

namespace {

// Format 25 keeps its chroma in planes 1 and 2; 26 and 28 keep it in plane 1 alone, as band_planes
// shows.
bool is_420(int32_t f) {
  return f == 25 || f == 26 || f == 28;
}

// These formats are handled as a single plane 0 holding luma and chroma, with no halving of chroma
// rows.
[[maybe_unused]] bool is_422(int32_t f) {
  return f >= 15 && f <= 22;
}

// Everything one call allocates, released together.
struct CallTables {
  // The environment that allocated the tables must also release them. There is no destructor, so
  // each return after a successful alloc_tables has to call release(), and the tasks that point
  // into the tables must be finished by then.
  Environment* env;
  int32_t* W;
  int32_t* R;
  uint8_t* lumaMap;
  uint8_t* chromaMap;
  void release() {
    env_release(env, W);
    env_release(env, R);
    env_release(env, lumaMap);
    env_release(env, chromaMap);
    // W may already be null here, since alloc_tables leaves it unset at luma level 0.
    W = R = nullptr;
    lumaMap = chromaMap = nullptr;
  }
};

// T and S must be final, because the weights are computed from them. W is null when the luma level
// is 0; R is filled regardless, since the chroma task uses it too.
void fill_tables(const CallTables& t, int32_t T, int32_t S) {
  if (t.W != nullptr) denoise_weight_table(T, S, t.W);
  for (int32_t n = 0; n < 256; ++n) t.R[n] = denoise_reciprocal(n);
}

// Builds the two task records the kernels read. They borrow the images and tables rather than own
// them, and they copy T, S and Tc, so overrides must be applied to the plan first.
template <class LumaTask, class ChromaTask>
void fill_tasks(LumaTask* lt, ChromaTask* ct, Image* first, Image* second, const Rect& inner,
                const DenoisePlan& p, const CallTables& tables) {
  // Zeroing first gives a defined value to fields that are not assigned below.
  custom_memset(lt, 0, sizeof(*lt));
  custom_memset(ct, 0, sizeof(*ct));
  lt->first = ct->first = first;
#if VNR_DENOISE_TASK_HAS_SECOND
  lt->second = ct->second = second;
#else
  (void)second;
#endif
  lt->x0 = ct->x0 = inner.left;
  lt->y0 = ct->y0 = inner.top;
  lt->x1 = ct->x1 = inner.right;
  lt->y1 = ct->y1 = inner.bottom;
  lt->T = p.T;
  lt->S = p.S;
  lt->weightTable = tables.W;
  lt->reciprocalTable = ct->reciprocalTable = tables.R;
  ct->Tc = p.Tc;
  // The border kernel starts from table 0. The interior passes swap this field for their own table
  // in fill_passes; the four band tables stay the same for all passes.
  ct->table = kDenoiseOffsetTables[0];
  ct->bandLeft = kDenoiseOffsetTables[1];
  ct->bandTop = kDenoiseOffsetTables[2];
  ct->bandRight = kDenoiseOffsetTables[3];
  ct->bandBottom = kDenoiseOffsetTables[4];
#if VNR_DENOISE_THRESHOLD_MAPS
  lt->lumaThresholdMap = tables.lumaMap;
  ct->chromaThresholdMap = tables.chromaMap;
#endif
#if VNR_DENOISE_TASK_HAS_SPLIT
  // Splits a reciprocal into bits 7 to 14 and bits 0 to 6, so that hi7 * 128 + lo7 restores a
  // value below 32768. For example 1000 becomes 7 and 104.
  for (int32_t n = 0; n < 32; ++n) {
    lt->hi7[n] = uint8_t((tables.R[n] >> 7) & 255);
    lt->lo7[n] = uint8_t(tables.R[n] & 127);
  }
  // Slot k holds the reciprocal of 5 + k, so divisors 5 to 12 are covered, split into bytes: 1000
  // would become 3 and 232.
  for (int32_t k = 0; k < 8; ++k) {
    ct->hi8[k] = uint8_t((tables.R[5 + k] >> 8) & 255);
    ct->lo8[k] = uint8_t(tables.R[5 + k] & 255);
  }
#endif
}

// The kernels of one layout.
struct Kernels {
  // Border kernels take just the task and find their area from its x0 to y1 fields. Interior
  // kernels also take left, top, right and bottom, which lets a scheduler or a band hand them part
  // of the area.
  int32_t (*spikePadding)(void*);
  int32_t (*spike)(void*, int32_t, int32_t, int32_t, int32_t);
  int32_t (*lumaPadding)(void*);
  int32_t (*luma)(void*, int32_t, int32_t, int32_t, int32_t);
  int32_t (*chromaPadding)(void*);
  int32_t (*chromaInterior)(void*, int32_t, int32_t, int32_t, int32_t);
};

// Picks kernels by layout and by luma kernel size. A size other than 5, including 0, yields the K3
// pair, so callers must test p.kernel != 0 before using luma or lumaPadding.
Kernels kernels_of(int32_t format, int32_t kernel) {
  Kernels k{};
#if VNR_DENOISE_HAS_422
  // In 4:2:2 one plane carries both luma and chroma, so the whole set differs, not just the chroma
  // pair.
  if (is_422(format)) {
    k.spikePadding = DeNoiseYuv422I_processPaddingRemoveSpikeNoise;
    k.spike = DeNoiseYuv422I_processRemoveSpikeNoise;
    k.lumaPadding = kernel == 5 ? DeNoiseYuv422I_processPaddingK5 : DeNoiseYuv422I_processPaddingK3;
    k.luma = kernel == 5 ? DeNoiseYuv422I_processK5 : DeNoiseYuv422I_processK3;
    k.chromaPadding = DeNoiseYuv422I_processPadding;
    k.chromaInterior = DeNoiseYuv422I_process;
    return k;
  }
#endif
  k.spikePadding = DeNoiseYPacked_processPaddingRemoveSpikeNoise;
  k.spike = DeNoiseYPacked_processRemoveSpikeNoise;
  k.lumaPadding = kernel == 5 ? DeNoiseYPacked_processPaddingK5 : DeNoiseYPacked_processPaddingK3;
  k.luma = kernel == 5 ? DeNoiseYPacked_processK5 : DeNoiseYPacked_processK3;
  // The luma kernels above serve the 4:2:0 layouts alike; the choice here depends on whether
  // chroma sits in two planes or in one.
  if (format == 25) {
    k.chromaPadding = DeNoiseYcc420P_processPadding;
    k.chromaInterior = DeNoiseYcc420P_process;
  } else {
    k.chromaPadding = DeNoiseYcc420Sp_processPadding;
    k.chromaInterior = DeNoiseYcc420Sp_process;
  }
  return k;
}

// Interior pass i uses offset table kPassTable[i]. Tables 1 to 4 are skipped because fill_tasks
// gives them to the border bands.
constexpr int32_t kPassTable[4] = {0, 5, 6, 7};

// The stages of the interior phase, in pipeline order.
struct Stages {
  // Parallel arrays, one slot per stage. Six slots suffice: one spike stage, one luma stage and at
  // most four chroma passes. The task pointers are borrowed, so lt and passes must outlive the
  // run.
  DenoiseRectKernel function[6];
  void* task[6];
  int32_t chroma[6];
  int32_t count;
};

// Collects the enabled stages in the order they must run, since each filters the result of the one
// before. Spike and luma share one task; the chroma passes have one each.
Stages stages_of(const Kernels& k, const DenoisePlan& p, bool spike, DenoiseLumaTask* lt,
                 DenoiseChromaTask* passes) {
  Stages s{};
  if (spike) {
    s.function[s.count] = k.spike;
    s.chroma[s.count] = 0;
    s.task[s.count++] = lt;
  }
  if (p.kernel != 0) {
    s.function[s.count] = k.luma;
    s.chroma[s.count] = 0;
    s.task[s.count++] = lt;
  }
  if (p.chroma) {
    // The bound of 4 matches the size of passes and keeps the count within the six slots, whatever
    // the plan asks for.
    for (int32_t i = 0; i < p.interiorPasses && i < 4; ++i) {
      s.function[s.count] = k.chromaInterior;
      s.chroma[s.count] = 1;
      s.task[s.count++] = &passes[i];
    }
  }
  return s;
}

// Checks shared by every form: sizes the kernels can serve (else the call does nothing and reports 0).
bool size_fits(const Image* im, const DenoisePlan& p) {
  const int32_t w = im->width, h = im->height;
  // Interleaved 4:2:2 rows are whole groups of two pixels.
  if (is_422(im->format) && (w & 1) != 0) return false;
  // Chroma filtering needs 40 pixels in both directions; luma and spike filtering alone need 10.
  const int32_t least = p.chroma ? 40 : 10;
  if (w < least || h < least) return false;
  // What remains inside the margins must be non-empty, with its longer side at least 8. With a
  // margin of 16 a 40x40 image leaves 8x8 and passes; with 17 it leaves 6x6 and is refused.
  const int32_t iw = w - 2 * p.margin, ih = h - 2 * p.margin;
  if (iw <= 0 || ih <= 0) return false;
  return (iw > ih ? iw : ih) >= 8;
}

// Runs a border kernel on a private copy of its task (the chroma border kernel rewrites its table).
template <class Task>
void run_border(int32_t (*fn)(void*), const Task& task, ParallelExecutor* executor) {
  // The copy lives on this stack frame, so a successful fork is joined before returning. A null
  // executor or a failed fork runs the kernel on the calling thread instead, so the border work is
  // done either way.
  Task copy = task;
  if (executor != nullptr) {
    if (ParallelExecutor_fork(executor, fn, &copy, int32_t(sizeof(copy))) == VNR_OK) {
      ParallelExecutor_join(executor);
      return;
    }
  }
  fn(&copy);
}

// Filters the frame's edge before the interior stages start. The steps are joined one by one, so
// each sees the finished result of the previous one.
void border_phase(const Kernels& k, const DenoisePlan& p, bool spike, const DenoiseLumaTask& lt,
                  const DenoiseChromaTask& ct, ParallelExecutor* executor, int32_t forkedChromaPasses) {
  if (spike) run_border(k.spikePadding, lt, executor);
  if (p.kernel != 0) run_border(k.lumaPadding, lt, executor);
  if (p.chroma) {
    // Each pass gets a fresh copy of ct and so starts again from offset table 0. The first
    // forkedChromaPasses go to the executor and the rest run directly: with 2 passes and a count
    // of 1, the second stays on the caller.
    for (int32_t i = 0; i < p.borderPasses; ++i)
      run_border(k.chromaPadding, ct, i < forkedChromaPasses ? executor : nullptr);
  }
}

#if VNR_DENOISE_BANDED_FORM || VNR_DENOISE_NAMED_DENOISER

// Row bands of one stage over [y0, y1): q = ((y1 - y0) / parts) with bit 0 cleared, the last band taking
// the rest.
void band_rows(const Rect* r, int32_t part, int32_t parts, int32_t* b0, int32_t* b1) {
  // Even heights keep band boundaries at the parity of r->top, so with an even top no 4:2:0 chroma
  // row is split between bands. Rows 10 to 1070 in 4 parts: 1060 / 4 = 265, cut to 264, giving
  // 10-274, 274-538, 538-802 and 802-1070.
  const int32_t q = ((r->bottom - r->top) / parts) & ~1;
  *b0 = r->top + part * q;
  *b1 = part == parts - 1 ? r->bottom : r->top + (part + 1) * q;
}

// The first count entries are valid. Planes not listed are read straight from the image, so a
// stage must not write to them.
struct BandPlanes {
  int32_t planes[3];  // which planes the stage writes
  int32_t count;
  int32_t rowShift;  // 1: 4:2:0 chroma rows are half the luma rows
};

BandPlanes band_planes(const Image* im, int32_t chroma) {
  BandPlanes b{};
  // A 4:2:2 chroma pass also writes plane 0, so it is treated like a luma stage here and rowShift
  // stays 0.
  if (chroma == 0 || is_422(im->format)) {
    b.planes[b.count++] = 0;
  } else if (im->format == 25) {
    b.planes[b.count++] = 1;
    b.planes[b.count++] = 2;
    b.rowShift = 1;
  } else {
    b.planes[b.count++] = 1;
    b.rowShift = 1;
  }
  return b;
}

// Rows of context a band needs around its own: luma kernels read 5 above and 4 below, chroma passes 20
// luma rows (10 chroma rows) and a cross neighbour beyond.
int32_t band_context(int32_t chroma) {
  // Both contexts are even, so subtracting one keeps the parity of the band's start and halves
  // cleanly to chroma rows: 22 luma rows give 11 chroma rows.
  if (chroma == 0) return 6;
  return 22;
}

// The arrays are indexed by plane number, not by position in BandPlanes; entries of planes the
// stage does not write stay 0.
struct BandLayout {
  int32_t copyTop, copyBottom;  // image rows of the copy (luma rows)
  ptrdiff_t offset[3];          // of each written plane's copy in the scratch block
  int32_t rowBytes[3];
  int32_t planeRows[3];  // first plane row of the copy, row count
  int32_t planeCount[3];
};

// Plans one band's copy without touching pixels. The cursor runs on from band to band, so the
// copies lie one after another in a single block and its final value is the size to allocate.
BandLayout band_layout(const Image* im, const BandPlanes& bp, int32_t b0, int32_t b1, int32_t ctx,
                       ptrdiff_t* cursor) {
  BandLayout l{};
  // Context is cut off at the image edges, so the first and last bands may have less of it.
  l.copyTop = b0 - ctx < 0 ? 0 : b0 - ctx;
  l.copyBottom = b1 + ctx > im->height ? im->height : b1 + ctx;
  for (int32_t i = 0; i < bp.count; ++i) {
    const int32_t p = bp.planes[i];
    const int32_t rows = int32_t(image_plane_rows(im->height, im->format, p));
    const int32_t first = p == 0 ? l.copyTop : l.copyTop >> bp.rowShift;
    // Rounds up so an odd bottom row still brings its chroma row; the next line caps it at the
    // plane's end. For the band 274-538 with 22 rows of context the copy is luma rows 252 to 560,
    // chroma rows 126 to 280.
    int32_t last = p == 0 ? l.copyBottom : (l.copyBottom + 1) >> bp.rowShift;
    if (last > rows) last = rows;
    l.planeRows[p] = first;
    l.planeCount[p] = last - first;
    l.rowBytes[p] = int32_t(image_row_bytes(im->width, im->format, p));
    // The cursor starts at 0 and is rounded up to a multiple of 16 after each plane, for example
    // from 1000 to 1008, so each plane copy starts at a 16-byte offset.
    l.offset[p] = *cursor;
    *cursor += ptrdiff_t(l.rowBytes[p]) * (last - first);
    *cursor = (*cursor + 15) & ~ptrdiff_t(15);
  }
  return l;
}

// Everything one worker needs for one band. The band member carries the shared task, kernel and
// scratch block; the rest says which rows of it belong to this band.
struct BandWork {
  DenoiseBandTask band;
  Image* image;  // the image the stage filters
  BandPlanes planes;
  BandLayout layout;
  int32_t b0, b1;
};

// The two pitches are separate because image rows may be padded while scratch rows are packed at
// exactly rowBytes.
void copy_rows(uint8_t* dst, ptrdiff_t dpitch, const uint8_t* src, ptrdiff_t spitch, int32_t bytes,
               int32_t rows) {
  for (int32_t r = 0; r < rows; ++r) custom_memcpy(dst + r * dpitch, src + r * spitch, uint32_t(bytes));
}

// Filters one band inside its scratch copy, then writes the band's rows back. The data must point
// to a BandWork, not just to its DenoiseBandTask. Bands can run together because none reads a
// written plane from the image, and the rows they store do not overlap.
int32_t run_band(void* data) {
  auto* work = static_cast<BandWork*>(data);
  const Image* im = work->image;
  const BandLayout& l = work->layout;
  // A view of the copy: the written planes come from the scratch block, the others (read only, such as
  // the luma guide of a chroma pass) from the image, all shifted to the copy's first row.
  Image view = *im;
  // The kernel sees an image as tall as the copy, so the context rows look like ordinary rows
  // around the band.
  view.height = l.copyBottom - l.copyTop;
  const int32_t shift = work->planes.rowShift;
  for (int32_t p = 0; p < image_plane_count(im->format); ++p) {
    uint8_t* base = image_plane(im, p);
    int32_t pitch = image_pitch(im, p);
    // Chroma planes of 4:2:0 start at half the luma row; 4:2:2 has no such halving.
    int32_t firstRow = p == 0 ? l.copyTop : (l.copyTop >> (is_422(im->format) ? 0 : 1));
    bool written = false;
    for (int32_t i = 0; i < work->planes.count; ++i) written |= work->planes.planes[i] == p;
    if (written) {
      base = work->band.scratch + l.offset[p];
      pitch = l.rowBytes[p];
      // The scratch copy already begins at the copy's first row, so it needs no further shift.
      firstRow = 0;
    }
    uint8_t* at = base + ptrdiff_t(firstRow) * pitch;
    if (p == 0) view.dat0 = at;
    if (p == 1) view.dat1 = at;
    if (p == 2) view.dat2 = at;
#if VNR_IMAGE_HAS_PITCHES
    if (p == 0) view.pitch0 = pitch;
    if (p == 1) view.pitch1 = pitch;
    if (p == 2) view.pitch2 = pitch;
#endif
  }
  (void)shift;
  const Rect* r = work->band.rect;
  // The kernel runs on a copy of the stage's task that filters the band's view.
  auto run_on_view = [&](auto t) {
    // Builds differ in which image pointer the kernels filter, so the view replaces that one. The
    // task is taken by value, which keeps one band's view out of the task its neighbours read.
    if constexpr (kDenoiseProfile.filters_second_image) {
#if VNR_DENOISE_TASK_HAS_SECOND
      t.second = &view;
#endif
    } else {
      t.first = &view;
    }
    // Rows are relative to the view: band 274-538 with copyTop 252 becomes rows 22 to 286. Columns
    // are unchanged, since the copy spans the full width.
    work->band.kernel(&t, r->left, work->b0 - l.copyTop, r->right, work->b1 - l.copyTop);
  };
  // The task pointer is untyped, so this flag alone picks the cast; it has to match the stage that
  // supplied the task.
  if (work->band.chroma != 0) {
    run_on_view(*static_cast<DenoiseChromaTask*>(work->band.task));
  } else {
    run_on_view(*static_cast<DenoiseLumaTask*>(work->band.task));
  }
  // Back into the image: the band's own rows only.
  for (int32_t i = 0; i < work->planes.count; ++i) {
    const int32_t p = work->planes.planes[i];
    const int32_t rs = p == 0 ? 0 : work->planes.rowShift;
    // For chroma of band 274-538 this gives rows 137 to 269. With the copy starting at chroma row
    // 126, they are read from scratch row 11 on, which leaves the context rows behind.
    const int32_t from = work->b0 >> rs, to = work->b1 >> rs;
    copy_rows(image_plane(im, p) + ptrdiff_t(from) * image_pitch(im, p), image_pitch(im, p),
              work->band.scratch + l.offset[p] + ptrdiff_t(from - l.planeRows[p]) * l.rowBytes[p],
              l.rowBytes[p], l.rowBytes[p], to - from);
  }
  return VNR_OK;
}

// One stage in row bands at once. Every band works on a copy of its rows and their surroundings taken
// before any band starts, so each sees the rows of its neighbours as they were when the stage began.
[[maybe_unused]] ErrorCode run_banded_stage(Environment* env, ParallelExecutor* executor, Image* im,
                                            DenoiseRectKernel kernel, void* task, int32_t chroma,
                                            const Rect* inner, int32_t parts) {
  // Room for four bands, so parts must be from 1 to 4. The array stays on this stack frame until
  // the join below.
  BandWork work[4];
  const BandPlanes bp = band_planes(im, chroma);
  const int32_t ctx = band_context(chroma);
  ptrdiff_t bytes = 0;
  // The first loop only lays out the copies, because the block can be allocated once the sizes of
  // all bands are known.
  for (int32_t k = 0; k < parts; ++k) {
    BandWork& w = work[k];
    w.band = DenoiseBandTask{k, task, inner, kernel, parts, chroma, nullptr, 0, 0};
    w.image = im;
    w.planes = bp;
    band_rows(inner, k, parts, &w.b0, &w.b1);
    w.layout = band_layout(im, bp, w.b0, w.b1, ctx, &bytes);
    w.band.copyTop = w.layout.copyTop;
    w.band.copyBottom = w.layout.copyBottom;
  }
  // env_alloc takes a 32-bit size, so the total is checked before the cast.
  if (bytes > INT32_MAX) return VNR_ERROR_MALLOC;
  auto* scratch = static_cast<uint8_t*>(env_alloc(env, int32_t(bytes)));
  if (scratch == nullptr) return VNR_ERROR_MALLOC;
  // This loop must finish before the first fork: a band that has already run would have changed
  // rows its neighbour still has to copy as context.
  for (int32_t k = 0; k < parts; ++k) {
    BandWork& w = work[k];
    w.band.scratch = scratch;
    for (int32_t i = 0; i < bp.count; ++i) {
      const int32_t p = bp.planes[i];
      copy_rows(scratch + w.layout.offset[p], w.layout.rowBytes[p],
                image_plane(im, p) + ptrdiff_t(w.layout.planeRows[p]) * image_pitch(im, p),
                image_pitch(im, p), w.layout.rowBytes[p], w.layout.planeCount[p]);
    }
  }
  int32_t forked = 0;
  for (int32_t k = 0; k < parts; ++k) {
    // A band that cannot be forked runs here at once. That is harmless to the others, as their
    // input is already in the scratch block.
    if (executor != nullptr &&
        ParallelExecutor_fork(executor, run_band, &work[k], int32_t(sizeof(BandWork))) == VNR_OK) {
      ++forked;
    } else {
      run_band(&work[k]);
    }
  }
  // The join has to come before the release, since the workers read and write the scratch block.
  if (forked > 0) ParallelExecutor_join(executor);
  env_release(env, scratch);
  return VNR_OK;
}

#endif

// Allocates the tables of a call; fails with everything released.
ErrorCode alloc_tables(CallTables* t, Environment* env, const DenoisePlan& p, int32_t lumaLevel,
                       const Image* im) {
  *t = CallTables{env, nullptr, nullptr, nullptr, nullptr};
  // 1024 bytes hold 256 weights of 4 bytes. At luma level 0 no table is needed and W stays null.
  if (lumaLevel != 0 && (t->W = static_cast<int32_t*>(env_alloc(env, 1024))) == nullptr)
    return VNR_ERROR_MALLOC;
  if ((t->R = static_cast<int32_t*>(env_alloc(env, 1024))) == nullptr) {
    t->release();
    return VNR_ERROR_MALLOC;
  }
#if VNR_DENOISE_THRESHOLD_MAPS
  // One byte per pixel for luma, and half the width at full height for chroma. The 64-bit product
  // cannot wrap, and the chroma map is never larger than the luma map, so one limit check covers
  // both.
  const int64_t lumaBytes = int64_t(im->width) * im->height;
  const int64_t chromaBytes = int64_t(im->width >> 1) * im->height;
  if (lumaBytes > INT32_MAX ||
      (t->lumaMap = static_cast<uint8_t*>(env_alloc(env, int32_t(lumaBytes)))) == nullptr ||
      (t->chromaMap = static_cast<uint8_t*>(env_alloc(env, int32_t(chromaBytes)))) == nullptr) {
    t->release();
    return VNR_ERROR_MALLOC;
  }
#else
  (void)im;
#endif
  (void)p;
  return VNR_OK;
}

// The caller's threshold overrides replace the plan's; then the call's tables are filled.
void apply_overrides(DenoisePlan* p, const DenoiseSettings& s, const CallTables& tables) {
  // Zero means no override. The caller's shift counts just together with a threshold; on its own
  // it is ignored.
  if (s.lumaThreshold != 0) {
    p->T = s.lumaThreshold;
    p->S = s.lumaShift;
  }
  if (s.chromaThreshold != 0) p->Tc = s.chromaThreshold;
  // The tables come last because the weights depend on the T and S chosen above.
  fill_tables(tables, p->T, p->S);
}

// The four chroma passes: the call's chroma task, each with its pass's offset table.
void fill_passes(DenoiseChromaTask passes[4], const DenoiseChromaTask& ct) {
  // The copies share the tables and images of ct and differ in their offset table alone.
  for (int32_t i = 0; i < 4; ++i) {
    passes[i] = ct;
    passes[i].table = kDenoiseOffsetTables[kPassTable[i]];
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------------
#if VNR_DENOISE_PHOTO_FORM

namespace {

#if VNR_DENOISE_THRESHOLD_MAPS
// Makes sure the map covers the whole image before denoise_threshold_maps reads it.
ErrorCode check_accumulation_map(const DeNoise* o, const Image* im) {
  const Image* m = o->accumMap;
  if (m == nullptr || m->dat0 == nullptr) return VNR_ERROR_PARAM;
  if (o->accumShift < 0 || o->accumShift > 15) return VNR_ERROR_PARAM;
  // Cells are 1 << accumShift pixels wide, and a partial cell counts as a full one: at shift 2 a
  // width of 1920 needs 480 cells, 1921 needs 481.
  const int32_t needW = ((im->width - 1) >> o->accumShift) + 1;
  const int32_t needH = ((im->height - 1) >> o->accumShift) + 1;
  if (m->width < needW || m->height < needH) return VNR_ERROR_PARAM;
  return VNR_OK;
}

// Expects check_accumulation_map to have passed, because it dereferences accumMap without a test.
void fill_maps(const DeNoise* o, const Image* im, const CallTables& t, int32_t T, int32_t Tc,
               int32_t lumaLevel, int32_t chromaLevel) {
  denoise_threshold_maps(o->accumMap->dat0, o->accumMap->width, o->accumShift, o->accumFrames, im->width,
                         im->height, T, Tc, lumaLevel, chromaLevel, t.lumaMap, t.chromaMap);
}
#endif

}  // namespace

#if VNR_DENOISE_ENHANCE_EXECUTOR
int32_t DeNoise_getBufferSize() {
  return NRBlockFilter_getBufferSize() + 6400 + ParallelExecutor_getBufferSize(4, 4, 16, 4);
}
#else
// The product equals the two threshold maps of alloc_tables, width * height plus (width >> 1) *
// height, with 6400 bytes on top. For 1920x1080 that is 3110400 + 6400 = 3116800.
int32_t DeNoise_getBufferSize(int32_t width, int32_t height) {
  return height * (width + (width >> 1)) + 6400;
}
#endif

ErrorCode construct_DeNoise(DeNoise* object, Environment* env) {
  if (object == nullptr) return VNR_ERROR_PARAM;
  custom_memset(object, 0, sizeof(*object));
  object->heap = env;
  object->lumaLevel = 1;
  object->chromaLevel = 1;
#if VNR_DENOISE_ENHANCE_EXECUTOR
  ErrorCode s = construct_ParallelExecutor(&object->executor, env);
  if (s != VNR_OK) return s;
  // Set between construction and init, so it is in place when init runs.
  object->executor.settings.callerParticipates = 1;
  s = ParallelExecutor_init(&object->executor, 16, 16);
  // The two status codes are merged with OR, so callers should compare the result with VNR_OK
  // rather than with one particular error.
  if (s != VNR_OK) return s | destruct_ParallelExecutor(&object->executor);
#else
  // Starts with map cells of 4 pixels. accumMap itself is still null and must be set before
  // reduceNoise, which otherwise returns VNR_ERROR_PARAM.
  object->accumShift = 2;
#endif
  return VNR_OK;
}

ErrorCode destruct_DeNoise(DeNoise* object) {
  if (object == nullptr) return VNR_ERROR_PARAM;
#if VNR_DENOISE_ENHANCE_EXECUTOR
  return destruct_ParallelExecutor(&object->executor);
#else
  return VNR_OK;
#endif
}

// Plans the call, filters the border on the calling thread, then lets an NRBlockFilter run the
// interior stages. Nothing enabled or an image that is too small counts as success and leaves the
// pixels alone.
ErrorCode DeNoise_reduceNoise(DeNoise* object, Image* src, Image* dst) {
  if (object == nullptr || src == nullptr || dst == nullptr) return VNR_ERROR_PARAM;
  const int32_t format = src->format;
#if VNR_DENOISE_THRESHOLD_MAPS
  // Two different Image records are accepted if they share plane 0, so both describe the same
  // pixels.
  if (dst != src && dst->dat0 != src->dat0) return VNR_ERROR_UNSUPPORTED;
  if (!is_420(format) && !is_422(format)) return VNR_ERROR_UNSUPPORTED;
  const ErrorCode mapStatus = check_accumulation_map(object, dst);
  if (mapStatus != VNR_OK) return mapStatus;
#else
  if (!is_420(format)) return VNR_ERROR_UNSUPPORTED;
#endif
  DenoiseSettings s{object->removeSpikeNoise,  object->lumaLevel,
                    object->chromaLevel,       object->lumaThresholdOverride,
                    object->lumaShiftOverride, object->chromaThresholdOverride};
  DenoisePlan p = denoise_plan(&s);
  // denoise_plan gets the settings by pointer and may adjust the levels; the values it leaves are
  // stored back in the object.
  object->lumaLevel = s.luma;
  object->chromaLevel = s.chroma;
  const bool spike = s.spike != 0;
  if (!spike && p.kernel == 0 && !p.chroma) return VNR_OK;
  if (!size_fits(dst, p)) return VNR_OK;

  CallTables tables;
  ErrorCode st = alloc_tables(&tables, object->heap, p, s.luma, dst);
  if (st != VNR_OK) return st;
#if VNR_DENOISE_THRESHOLD_MAPS
  // The maps use the plan's own T and a fixed 12, as this runs before the overrides, which reach
  // the weight table and the tasks but not the maps.
  fill_maps(object, dst, tables, p.T, 12, s.luma, s.chroma);
#endif
  apply_overrides(&p, s, tables);

  const Rect inner{p.margin, p.margin, dst->width - p.margin, dst->height - p.margin};
  DenoiseLumaTask lt;
  DenoiseChromaTask ct;
  fill_tasks(&lt, &ct, src, dst, inner, p, tables);
  DenoiseChromaTask passes[4];
  fill_passes(passes, ct);

#if VNR_DENOISE_ENHANCE_EXECUTOR
  NRBlockFilter local;
  NRBlockFilter* nrbf = &local;
#else
  auto* nrbf = static_cast<NRBlockFilter*>(env_alloc(object->heap, int32_t(sizeof(NRBlockFilter))));
  if (nrbf == nullptr) {
    tables.release();
    return VNR_ERROR_MALLOC;
  }
#endif
  construct_NRBlockFilter(nrbf, object->heap);
  st = NRBlockFilter_init(nrbf, nullptr, &inner);
  if (st != VNR_OK) {
    destruct_NRBlockFilter(nrbf);
#if !VNR_DENOISE_ENHANCE_EXECUTOR
    env_release(object->heap, nrbf);
#endif
    tables.release();
    return VNR_ERROR_MALLOC;
  }
  const Kernels k = kernels_of(format, p.kernel);
  // The border goes first, with no executor, so its kernels have finished when the interior stages
  // start.
  border_phase(k, p, spike, lt, ct, nullptr, 0);
  const Stages stages = stages_of(k, p, spike, &lt, passes);
  // Stages are added in pipeline order; the pointers to lt, passes and tables must stay valid
  // until the run returns.
  for (int32_t i = 0; i < stages.count; ++i)
    NRBlockFilter_addFilter(nrbf, stages.function[i], stages.task[i]);
  NRBlockFilter_run(nrbf);
  destruct_NRBlockFilter(nrbf);
#if !VNR_DENOISE_ENHANCE_EXECUTOR
  env_release(object->heap, nrbf);
#endif
  tables.release();
  return VNR_OK;
}

// ---------------------------------------------------------------------------------------------------
#elif VNR_DENOISE_NAMED_DENOISER

int32_t Denoiser_getBufferSize(int32_t, int32_t) {
  return 6400;
}

// The executor starts as null. Builds that split their work need Denoiser_setParallelExecutor
// before the first reduceNoise.
ErrorCode construct_Denoiser(Denoiser* object, Environment* env) {
  if (object == nullptr) return VNR_ERROR_PARAM;
  custom_memset(object, 0, sizeof(*object));
  object->environment = env;
  object->lumaLevel = 1;
  object->chromaLevel = 1;
  return VNR_OK;
}

// The environment and executor are borrowed, so they are merely forgotten here; their owner
// destroys them.
ErrorCode destruct_Denoiser(Denoiser* object) {
  if (object == nullptr) return VNR_ERROR_PARAM;
  custom_memset(object, 0, sizeof(*object));
  return VNR_OK;
}

ErrorCode Denoiser_setParallelExecutor(Denoiser* object, ParallelExecutor* executor) {
  if (object == nullptr) return VNR_ERROR_PARAM;
  object->executor = executor;
  return VNR_OK;
}

int32_t Denoiser_runQuarterTask(void* bandTask) {
  return run_band(bandTask);
}

// Filters the pixels of second, whose format and size drive the whole call; first must share its
// plane 0.
ErrorCode Denoiser_reduceNoise(Denoiser* object, Image* first, Image* second) {
  if (object == nullptr || first == nullptr || second == nullptr) return VNR_ERROR_PARAM;
  if (first != second && first->dat0 != second->dat0) return VNR_ERROR_UNSUPPORTED;
  // The image filtered decides the layout (its planes are the ones the kernels address).
  const int32_t format = second->format;
  if (!is_420(format) && !is_422(format)) return VNR_ERROR_UNSUPPORTED;
  DenoiseSettings s{object->spikeRemoval,  object->lumaLevel, object->chromaLevel,
                    object->lumaThreshold, object->lumaShift, object->chromaThreshold};
  DenoisePlan p = denoise_plan(&s);
  object->lumaLevel = s.luma;
  object->chromaLevel = s.chroma;
  const bool spike = s.spike != 0;
  // The 4:2:0 split decides whether an executor is needed, for 4:2:2 images too. The test comes
  // before the early returns, so a missing executor is reported even if there is nothing to
  // filter.
  constexpr bool kUsesExecutor = kDenoiseProfile.split_420 != DenoiseSplit::whole;
  const DenoiseSplit split = is_422(format) ? kDenoiseProfile.split_422 : kDenoiseProfile.split_420;
  if (kUsesExecutor && object->executor == nullptr) return VNR_ERROR_SYSTEM;
  if (!spike && p.kernel == 0 && !p.chroma) return VNR_OK;
  if (!size_fits(second, p)) return VNR_OK;

  Environment* env = object->environment;
  CallTables tables;
  ErrorCode st = alloc_tables(&tables, env, p, s.luma, second);
  if (st != VNR_OK) return st;
  apply_overrides(&p, s, tables);

  const Rect inner{p.margin, p.margin, second->width - p.margin, second->height - p.margin};
  DenoiseLumaTask lt;
  DenoiseChromaTask ct;
  fill_tasks(&lt, &ct, first, second, inner, p, tables);
  DenoiseChromaTask passes[4];
  fill_passes(passes, ct);
  const Kernels k = kernels_of(format, p.kernel);
  ParallelExecutor* executor = kUsesExecutor ? object->executor : nullptr;
  // Passing borderPasses as the count lets every chroma border pass go to the executor; with a
  // null executor they run directly.
  border_phase(k, p, spike, lt, ct, executor, p.borderPasses);
  const Stages stages = stages_of(k, p, spike, &lt, passes);
#if VNR_HAS_NRBLOCKFILTER
  if (split == DenoiseSplit::bands) {
    // Each banded stage joins its workers before the next begins. A failed stage ends the loop,
    // and the image keeps the work of the border and of earlier stages.
    for (int32_t i = 0; i < stages.count && st == VNR_OK; ++i) {
      st = run_banded_stage(env, executor, second, stages.function[i], stages.task[i], stages.chroma[i],
                            &inner, kDenoiseProfile.bands);
    }
  } else if (stages.count > 0) {
    auto* nrbf = static_cast<NRBlockFilter*>(env_alloc(env, int32_t(sizeof(NRBlockFilter))));
    if (nrbf == nullptr) {
      tables.release();
      return VNR_ERROR_MALLOC;
    }
    construct_NRBlockFilter(nrbf, env, executor);
    st = NRBlockFilter_init(nrbf, nullptr, &inner);
    // If init fails, the interior stages are skipped but the cleanup still runs, and st carries
    // the error to the caller.
    if (st == VNR_OK) {
      for (int32_t i = 0; i < stages.count; ++i)
        NRBlockFilter_addFilter(nrbf, stages.function[i], stages.task[i]);
      NRBlockFilter_run(nrbf);
    }
    destruct_NRBlockFilter(nrbf);
    env_release(env, nrbf);
  }
#else
  (void)split;
  // Without a block filter, each stage covers the whole inner rectangle on the calling thread
  // before the next one starts.
  for (int32_t i = 0; i < stages.count; ++i)
    stages.function[i](stages.task[i], inner.left, inner.top, inner.right, inner.bottom);
#endif
  tables.release();
  return st;
}

// ---------------------------------------------------------------------------------------------------
#else

int32_t DeNoise_getBufferSize(int32_t width, int32_t height) {
  // Half the image size, but not below 1440 by 1080. A 3840x2160 image counts as 1920 * 1080 =
  // 2073600, a 1920x1080 one as 1440 * 1080 = 1555200.
  const int64_t a = width <= 2880 ? 1440 : width >> 1;
  const int64_t b = height <= 2160 ? 1080 : height >> 1;
  const int64_t total =
      a * b + 7936 + NRBlockFilter_getBufferSize() + ParallelExecutor_getBufferSize(16, 16, 64, 16);
  // A total that does not fit the 32-bit result is reported as -1, so callers must test for it
  // before allocating.
  return total > INT32_MAX ? -1 : int32_t(total);
}

// The object owns its executor, unlike the environment it merely points to. If init fails, the
// executor is destroyed again before returning, so a failed construct needs no destruct.
ErrorCode construct_DeNoise(DeNoise* object, Environment* env) {
  if (object == nullptr) return VNR_ERROR_PARAM;
  custom_memset(object, 0, sizeof(*object));
  object->environment = env;
  object->lumaLevel = 1;
  object->chromaLevel = 1;
  object->lumaPercent = 100;
  object->chromaPercent = 100;
  object->gamma = 100;
  object->lumaGain = 32768;
  object->chromaGain = 32768;
  object->lowPercentile = 0;
  object->highPercentile = 100;
  ErrorCode s = construct_ParallelExecutor(&object->executor, env);
  if (s != VNR_OK) return s;
  object->executor.settings.callerParticipates = 1;
  s = ParallelExecutor_init(&object->executor, 16, 16);
  if (s != VNR_OK) return s | destruct_ParallelExecutor(&object->executor);
  return VNR_OK;
}

ErrorCode destruct_DeNoise(DeNoise* object) {
  if (object == nullptr) return VNR_ERROR_PARAM;
  return destruct_ParallelExecutor(&object->executor);
}

ErrorCode DeNoise_setDenoiseLevel(DeNoise* object, int32_t lumaLevel, int32_t chromaLevel) {
  if (object == nullptr) return VNR_ERROR_PARAM;
  // Both levels are checked before either is stored, so a refused call leaves the old pair in
  // place.
  if (lumaLevel < 0 || lumaLevel > 4 || chromaLevel < 0 || chromaLevel > 3) return VNR_ERROR_UNSUPPORTED;
  object->lumaLevel = lumaLevel;
  object->chromaLevel = chromaLevel;
  return VNR_OK;
}

// Returns the levels as last set, or 1 and 1 after construction. reduce_banded plans on a copy, so
// adjustments made there do not show up here.
ErrorCode DeNoise_getDenoiseLevel(DeNoise* object, int32_t* lumaLevel, int32_t* chromaLevel) {
  if (object == nullptr || lumaLevel == nullptr || chromaLevel == nullptr) return VNR_ERROR_PARAM;
  *lumaLevel = object->lumaLevel;
  *chromaLevel = object->chromaLevel;
  return VNR_OK;
}

int32_t DeNoise_runBandTask(void* bandTask) {
  return run_band(bandTask);
}

namespace {

// wide: the 16-bit image of the tone-map entry (else NULL); size: the image whose size sets the inner
// rectangle.
ErrorCode reduce_banded(DeNoise* object, Image* first, Image* second, Image* wide, const Image* size) {
  // Filters first in place: the border on a temporary executor, then the interior in bands on the
  // object's own. In the plain form second is merely checked for sharing plane 0 and may be null.
  if (object == nullptr || first == nullptr) return VNR_ERROR_PARAM;
  if (wide == nullptr && second != nullptr && first != second && first->dat0 != second->dat0) {
    return VNR_ERROR_UNSUPPORTED;
  }
  const int32_t format = first->format;
  if (!is_420(format)) return VNR_ERROR_UNSUPPORTED;
  if (wide != nullptr) {
    // The 16-bit image must cover the frame, and the size image may not exceed it, so the inner
    // rectangle stays inside both.
    if (size == nullptr || wide->dat0 == nullptr || wide->width < first->width ||
        wide->height < first->height || size->width > first->width || size->height > first->height)
      return VNR_ERROR_PARAM;
  }
  DenoiseSettings s{object->spikeRemoval,  object->lumaLevel, object->chromaLevel,
                    object->lumaThreshold, object->lumaShift, object->chromaThreshold};
  DenoisePlan p = denoise_plan(&s);
  // Comes before apply_overrides, so a threshold set by the caller still wins over this value.
  if (wide != nullptr && s.luma == 3) p.T = 8;  // the tone map's K5 at level 3
  const bool spike = s.spike != 0;
  if (!spike && p.kernel == 0 && !p.chroma) return VNR_OK;
  if (!size_fits(first, p)) return VNR_OK;
  const Rect inner{p.margin, p.margin, size->width - p.margin, size->height - p.margin};
  const int32_t iw = inner.right - inner.left, ih = inner.bottom - inner.top;
  // size_fits looked at first, but the rectangle comes from size, which may be smaller, so it is
  // tested again. One side may be under 8 if the other is not.
  if (iw <= 0 || ih <= 0 || (iw < 8 && ih < 8)) return VNR_OK;

  Environment* env = object->environment;
  CallTables tables;
  ErrorCode st = alloc_tables(&tables, env, p, s.luma, first);
  if (st != VNR_OK) return st;
  apply_overrides(&p, s, tables);

  DenoiseLumaTask lt;
  DenoiseChromaTask ct;
  // Only the 16-bit entry hands the border kernels a second image: they store their 16-bit results there.
  fill_tasks(&lt, &ct, first, wide, inner, p, tables);
  DenoiseChromaTask passes[4];
  fill_passes(passes, ct);
  const Kernels k = kernels_of(format, p.kernel);

  // The border kernels run one after another on the executor of a scheduler made for the purpose.
  NRBlockFilter nrbf;
  construct_NRBlockFilter(&nrbf, env);
  // Init is called although no filter is ever added; only the scheduler's executor is used.
  st = NRBlockFilter_init(&nrbf, nullptr, &inner);
  if (st != VNR_OK) {
    destruct_NRBlockFilter(&nrbf);
    tables.release();
    return st;
  }
  // Just the first chroma border pass is forked; further ones run on this thread. run_border joins
  // each fork, so the scheduler can be destroyed right after.
  border_phase(k, p, spike, lt, ct, &nrbf.executor, 1);
  destruct_NRBlockFilter(&nrbf);

  const Stages stages = stages_of(k, p, spike, &lt, passes);
  for (int32_t i = 0; i < stages.count && st == VNR_OK; ++i) {
    st = run_banded_stage(env, &object->executor, first, stages.function[i], stages.task[i], stages.chroma[i],
                          &inner, kDenoiseProfile.bands);
  }
  tables.release();
  return st;
}

}  // namespace

// Passing first as the size image makes the inner rectangle follow the frame itself. A null first
// is caught before its size is read.
ErrorCode DeNoise_reduceNoise(DeNoise* object, Image* first, Image* second) {
  return reduce_banded(object, first, second, nullptr, first);
}

#if VNR_DENOISE_HAS_16BIT
ErrorCode DeNoise_reduceNoise_16bit(DeNoise* object, Image* frame, Image* image16, Image* sizeImage) {
  // A null image16 has to be refused here, because reduce_banded would take it as a request for
  // the plain form. The other two pointers are checked there.
  if (image16 == nullptr) return VNR_ERROR_PARAM;
  return reduce_banded(object, frame, nullptr, image16, sizeImage);
}
#endif

#endif

}  // namespace vnr::VNR_INSTANCE

#endif
