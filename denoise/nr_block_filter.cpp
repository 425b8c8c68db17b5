// NRBlockFilter: the tile wavefront of the spatial denoise filter.
#include "denoise/nr_block_filter.h"

#if VNR_HAS_NRBLOCKFILTER

#include "runtime/memory.h"
#include "runtime/spin_word.h"

namespace vnr::VNR_INSTANCE {

namespace {

constexpr uint8_t kFrameCell = 255;
// The tile size keeps at most nine tiles on the longer side, so a run never has more tiles than this
// waiting at once (each tile has at most one task queued or running).
constexpr int32_t kMaxPending = 96;

ParallelExecutor* executor_of(NRBlockFilter* f) {
#if VNR_NRBF_BORROWS_EXECUTOR
  return f->executor;
#else
  return &f->executor;
#endif
}

uint8_t& cell(NRBlockFilter* f, int32_t i, int32_t j) {
  return f->grid[j * f->columns + i];
}

bool is_tile(const NRBlockFilter* f, int32_t i, int32_t j) {
  return i >= 1 && j >= 1 && i <= f->columns - 2 && j <= f->rows - 2;
}

// Tile (i, j) may start stage k: it has finished k - 1 with nothing queued, its upper-left, upper,
// upper-right and left neighbours have finished k, the others k - 1. Frame cells pass every test.
bool ready(NRBlockFilter* f, int32_t i, int32_t j, int32_t k) {
  if (!is_tile(f, i, j) || k >= f->count || cell(f, i, j) != 2 * k) return false;
  static constexpr int8_t kDone[4][2] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}};
  static constexpr int8_t kPrev[4][2] = {{1, 0}, {-1, 1}, {0, 1}, {1, 1}};
  for (const auto& d : kDone) {
    if (cell(f, i + d[0], j + d[1]) < 2 * k + 2) return false;
  }
  for (const auto& d : kPrev) {
    if (cell(f, i + d[0], j + d[1]) < 2 * k) return false;
  }
  return true;
}

struct Pending {
  int32_t i[kMaxPending];
  int32_t j[kMaxPending];
  int32_t n;
};

// Runs the queued stage of tile (i, j), then queues the tiles that this completion made ready. A tile
// whose fork is refused goes onto the caller's pending list and runs on this thread.
void run_tile(NRBlockFilter* f, int32_t i, int32_t j, Pending* pending) {
  spin_word_acquire(&f->lock);
  const int32_t s = cell(f, i, j) >> 1;
  spin_word_release(&f->lock);

  const int32_t x0 = f->left + (i - 1) * f->tileSize;
  const int32_t y0 = f->top + (j - 1) * f->tileSize;
  const int32_t x1 = x0 + f->tileSize < f->right ? x0 + f->tileSize : f->right;
  const int32_t y1 = y0 + f->tileSize < f->bottom ? y0 + f->tileSize : f->bottom;
  f->function[s](f->argument[s], x0, y0, x1, y1);

  int32_t ci[9], cj[9], nc = 0;
  spin_word_acquire(&f->lock);
  cell(f, i, j) = static_cast<uint8_t>(cell(f, i, j) + 1);
  const bool line = f->columns == 3 || f->rows == 3;
  if (line) {
    // One tile row or column: the three wavefront events do not reach every tile, so the tile itself
    // and all its neighbours are examined for the lowest stage they have not been queued for.
    for (int32_t b = j - 1; b <= j + 1; ++b) {
      for (int32_t a = i - 1; a <= i + 1; ++a) {
        if (!is_tile(f, a, b) || (cell(f, a, b) & 1) != 0) continue;
        if (ready(f, a, b, cell(f, a, b) >> 1)) {
          cell(f, a, b) = static_cast<uint8_t>(cell(f, a, b) + 1);
          ci[nc] = a;
          cj[nc++] = b;
        }
      }
    }
  } else {
    const int32_t cand[3][3] = {{i - 1, j - 1, s + 1}, {i + 1, j, s}, {i - 1, j + 1, s}};
    for (const auto& c : cand) {
      if (ready(f, c[0], c[1], c[2])) {
        cell(f, c[0], c[1]) = static_cast<uint8_t>(cell(f, c[0], c[1]) + 1);
        ci[nc] = c[0];
        cj[nc++] = c[1];
      }
    }
  }
  spin_word_release(&f->lock);

  for (int32_t k = 0; k < nc; ++k) {
    const NRBlockFilterTask task{ci[k], cj[k], f};
    const ErrorCode st =
        ParallelExecutor_fork(executor_of(f), NRBlockFilter_processBlock, &task, int32_t(sizeof(task)));
    if (st != VNR_OK) {
      // A full queue is expected with a borrowed executor; anything else is worth reporting.
      if (st != VNR_ERROR_STATE) __atomic_fetch_or(&f->forkFailures, uint32_t(st), __ATOMIC_SEQ_CST);
      if (pending->n < kMaxPending) {
        pending->i[pending->n] = ci[k];
        pending->j[pending->n++] = cj[k];
      }
    }
  }
}

}  // namespace

int32_t NRBlockFilter_getBufferSize() {
  return ParallelExecutor_getBufferSize(8, 8, kDenoiseProfile.nrbf_data_size, 1024);
}

#if VNR_NRBF_BORROWS_EXECUTOR
ErrorCode construct_NRBlockFilter(NRBlockFilter* nrbf, Environment* env, ParallelExecutor* executor) {
  if (nrbf == nullptr) return VNR_ERROR_PARAM;
  custom_memset(nrbf, 0, sizeof(*nrbf));
  nrbf->heap = env;
  nrbf->executor = executor;
  return VNR_OK;
}
#else
ErrorCode construct_NRBlockFilter(NRBlockFilter* nrbf, Environment* env) {
  if (nrbf == nullptr) return VNR_ERROR_PARAM;
  custom_memset(nrbf, 0, sizeof(*nrbf));
  nrbf->heap = env;
  return construct_ParallelExecutor(&nrbf->executor, env);
}
#endif

ErrorCode destruct_NRBlockFilter(NRBlockFilter* nrbf) {
  if (nrbf == nullptr) return VNR_ERROR_PARAM;
  ErrorCode s = env_release(nrbf->heap, nrbf->grid);
  nrbf->grid = nullptr;
#if VNR_NRBF_BORROWS_EXECUTOR
  nrbf->executor = nullptr;
#else
  s |= destruct_ParallelExecutor(&nrbf->executor);
#endif
  return s;
}

ErrorCode NRBlockFilter_init(NRBlockFilter* nrbf, Rect* outRect, const Rect* rect) {
  if (nrbf == nullptr || rect == nullptr) return VNR_ERROR_PARAM;
  const int32_t w = rect->right - rect->left;
  const int32_t h = rect->bottom - rect->top;
  const int32_t longer = w > h ? w : h;
  // The tile size would be 0 below eight pixels, and an empty rectangle has no tile.
  if (w <= 0 || h <= 0 || longer < 8) return VNR_ERROR_PARAM;
  env_release(nrbf->heap, nrbf->grid);
  nrbf->grid = nullptr;
  nrbf->count = 0;
  nrbf->left = rect->left;
  nrbf->top = rect->top;
  nrbf->right = rect->right;
  nrbf->bottom = rect->bottom;
  const int32_t t = ((longer / 8) + 31) & ~31;
  const int32_t qw = (w + t - 1) / t;
  const int32_t qh = (h + t - 1) / t;
  nrbf->tileSize = t;
  if (outRect != nullptr) {
    nrbf->columns = qw + 1;
    nrbf->rows = qh + 1;
    *outRect =
        Rect{rect->left, rect->top, rect->left + t * (nrbf->columns - 2), rect->top + t * (nrbf->rows - 2)};
  } else {
    nrbf->columns = qw + 2;
    nrbf->rows = qh + 2;
  }
  const int32_t cells = nrbf->columns * nrbf->rows;
  nrbf->grid = static_cast<uint8_t*>(env_alloc(nrbf->heap, cells));
  if (nrbf->grid == nullptr) return VNR_ERROR_MALLOC;
#if !VNR_NRBF_BORROWS_EXECUTOR
  const ErrorCode s = ParallelExecutor_init(&nrbf->executor, 16, cells > 1 ? cells : 1);
  if (s != VNR_OK) {
    env_release(nrbf->heap, nrbf->grid);
    nrbf->grid = nullptr;
    return s;
  }
#endif
  return VNR_OK;
}

ErrorCode NRBlockFilter_addFilter(NRBlockFilter* nrbf, NRBlockFilterFunc function, void* argument) {
  if (nrbf == nullptr || function == nullptr) return VNR_ERROR_PARAM;
  if (nrbf->count >= 8) return VNR_ERROR_UNSUPPORTED;
  nrbf->function[nrbf->count] = function;
  nrbf->argument[nrbf->count] = argument;
  ++nrbf->count;
  return VNR_OK;
}

ErrorCode NRBlockFilter_run(NRBlockFilter* nrbf) {
  if (nrbf == nullptr || nrbf->grid == nullptr) return VNR_ERROR_PARAM;
  if (nrbf->count == 0) return VNR_OK;
  const int32_t C = nrbf->columns, R = nrbf->rows;
  // A grid without tiles (an output rectangle over a single tile column or row) has nothing to run.
  if (C < 3 || R < 3) return VNR_OK;
  custom_memset(nrbf->grid, 0, uint32_t(C * R));
  for (int32_t i = 0; i < C; ++i) nrbf->grid[i] = nrbf->grid[(R - 1) * C + i] = kFrameCell;
  for (int32_t j = 0; j < R; ++j) nrbf->grid[j * C] = nrbf->grid[j * C + C - 1] = kFrameCell;
  nrbf->forkFailures = 0;
  __atomic_store_n(&nrbf->lock, 0u, __ATOMIC_SEQ_CST);
  nrbf->grid[C + 1] = 1;
  const NRBlockFilterTask task{1, 1, nrbf};
  ErrorCode s =
      ParallelExecutor_fork(executor_of(nrbf), NRBlockFilter_processBlock, &task, int32_t(sizeof(task)));
  if (s != VNR_OK) {
    // Nobody else will run the first tile: run the wavefront from here.
    NRBlockFilterTask local = task;
    NRBlockFilter_processBlock(&local);
    s = s == VNR_ERROR_STATE ? VNR_OK : s;
  }
  ParallelExecutor_join(executor_of(nrbf));
  return s | static_cast<ErrorCode>(__atomic_load_n(&nrbf->forkFailures, __ATOMIC_SEQ_CST));
}

int32_t NRBlockFilter_processBlock(void* data) {
  const auto* task = static_cast<const NRBlockFilterTask*>(data);
  NRBlockFilter* f = task->filter;
  Pending pending;
  pending.n = 0;
  run_tile(f, task->column, task->row, &pending);
  while (pending.n > 0) {
    --pending.n;
    run_tile(f, pending.i[pending.n], pending.j[pending.n], &pending);
  }
  return VNR_OK;
}

}  // namespace vnr::VNR_INSTANCE

#endif
