// Fixtures of the denoise tests: an engine heap, the instance's object behind one small interface, the
// instance's expected settings as the tests know them, and conversions between frames and the model.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "denoise/denoise.h"
#include "denoise_model.h"
#include "image/yuv_test_support.h"
#include "runtime/environment.h"
#include "runtime/parallel_executor.h"

namespace vnr::VNR_INSTANCE {

// Sets up what the denoise tests share: an engine environment over a plain buffer, a denoiser
// object driven the same way in every build, and a reference model's configuration and images. A
// test builds the heap first, then the object on it, sets levels, runs the reduction on frames,
// and compares the resulting frame with the model's image. The object keeps a pointer to the heap,
// so the heap must outlive it. Build macros choose both the object's members and the expected
// settings, so the two must be kept in step.
struct TestHeap {
  std::vector<uint8_t> buffer;
  Environment env{};
  explicit TestHeap(size_t bytes = 24u << 20) : buffer(bytes) {
    EXPECT_EQ(construct_Environment(&env, buffer.data(), int32_t(buffer.size())), VNR_OK);
  }
  ~TestHeap() { destruct_Environment(&env); }
};

#if !VNR_HEAP_SYSTEM
// Fills the engine heap so that the next allocation fails; returns the blocks taken.
inline std::vector<void*> exhaust(Environment* env) {
  // Sizes halve from 16 MiB down to 8 bytes, and each size is taken until it fails, so large
  // blocks go first and the smaller ones fill the gaps left over. The caller must hand each
  // returned block back with env_release before the heap has room again.
  std::vector<void*> taken;
  for (int32_t size = 1 << 24; size >= 8; size /= 2) {
    while (void* p = env_alloc(env, size)) taken.push_back(p);
  }
  return taken;
}
#endif

// What the tests expect of the instance's settings.
struct Expected {
  // The luma arrays are indexed by luma level minus 1 and Tc by chroma level minus 1, so level 0
  // has no entry.
  int kernel[4], T[4], S[4];
  int Tc[3];
  bool chromaOnlyAtOne;
  bool clampsLevels;
  int marginLuma, marginSpike, marginNone;
  denoise_model::Config::Split split;
  int bands;
  bool runs;
};

inline Expected expected_settings() {
  // The values are matched to the fields by position, so a field added or moved in Expected must
  // be added or moved here too. The branches below then overwrite just what differs in their
  // instance.
  Expected e{{3, 3, 5, 5},
             {8, 12, 12, 16},
             {1, 2, 2, 2},
             {12, 12, 12},
             false,
             true,
             5,
             1,
             0,
             denoise_model::Config::tiles,
             4,
             true};
#if defined(VNR_INSTANCE_nightportrait)
  e.chromaOnlyAtOne = true;
  e.clampsLevels = false;
  e.marginSpike = e.marginNone = 5;
#elif defined(VNR_INSTANCE_szo) || defined(VNR_INSTANCE_sz2)
  e.T[3] = 24;
  e.Tc[2] = 18;
#elif defined(VNR_INSTANCE_hsw)
  e.split = denoise_model::Config::whole;
  e.runs = false;
#elif defined(VNR_INSTANCE_sr) || defined(VNR_INSTANCE_wdr)
  e.clampsLevels = false;
  e.marginSpike = e.marginNone = 5;
  e.split = denoise_model::Config::bands;
#if defined(VNR_INSTANCE_sr)
  e.bands = 2;
#endif
#endif
  return e;
}

// The model's configuration for the levels (already in the instance's accepted range).
inline denoise_model::Config model_config(int spike, int L, int C, int format = 26) {
  const Expected e = expected_settings();
  denoise_model::Config c;
  c.spike = spike != 0;
  if (L >= 1 && L <= 4) {
    c.kernel = e.kernel[L - 1];
    c.T = e.T[L - 1];
    c.S = e.S[L - 1];
  }
  // With chromaOnlyAtOne set, chroma level 2 or 3 counts as off, so the passes and Tc stay at the
  // model's defaults and the margin comes from the luma or spike choice.
  c.chroma = e.chromaOnlyAtOne ? C == 1 : (C >= 1 && C <= 3);
  if (c.chroma) {
    c.Tc = e.Tc[C - 1];
    c.interiorPasses = C + 1;
#if defined(VNR_INSTANCE_nightportrait)
    c.borderPasses = 1;
#elif defined(VNR_INSTANCE_sr) || defined(VNR_INSTANCE_wdr)
    // Level 1 expects two interior passes but one border pass here; levels 2 and 3 expect 3 and 4
    // of both.
    c.borderPasses = C == 1 ? 1 : C + 1;
#else
    c.borderPasses = C + 1;
#endif
  }
  // The first active stage decides: chroma gives 20 whatever the luma level, then luma, then spike
  // removal, then none.
  c.margin = c.chroma ? 20 : c.kernel ? e.marginLuma : c.spike ? e.marginSpike : e.marginNone;
  c.runs = e.runs;
  c.split = e.split;
  // Must come after the general split is set, since it replaces it for the packed formats.
  if (format >= 15 && format <= 22) {
#if defined(VNR_INSTANCE_szo) || defined(VNR_INSTANCE_sz2)
    c.runs422 = true;
    c.split = denoise_model::Config::bands;
#elif defined(VNR_INSTANCE_istab3)
    c.split = denoise_model::Config::tiles;
#endif
  }
  c.bandCount = e.bands;
  return c;
}

// The instance's object behind one interface.
struct Object {
  TestHeap* heap;
  int workers;
#if VNR_DENOISE_NAMED_DENOISER
  Denoiser o{};
  ParallelExecutor ex{};
#else
  DeNoise o{};
#endif
#if VNR_DENOISE_THRESHOLD_MAPS
  Image map{};
  std::vector<uint8_t> mapBytes;
#endif

  explicit Object(TestHeap* h, int workers_ = -1) : heap(h), workers(workers_) {
#if VNR_DENOISE_NAMED_DENOISER
    EXPECT_EQ(construct_Denoiser(&o, &h->env), VNR_OK);
    EXPECT_EQ(construct_ParallelExecutor(&ex, &h->env), VNR_OK);
    // The worker count is set before the init call, as in the other branch.
    ex.settings.requestedWorkers = workers;
    EXPECT_EQ(ParallelExecutor_init(&ex, 16, 16), VNR_OK);
    Denoiser_setParallelExecutor(&o, &ex);
#else
    EXPECT_EQ(construct_DeNoise(&o, &h->env), VNR_OK);
#if VNR_DENOISE_BANDED_FORM
    o.executor.settings.requestedWorkers = workers;
    EXPECT_EQ(ParallelExecutor_init(&o.executor, 16, 16), VNR_OK);
#endif
#endif
  }
  ~Object() {
#if VNR_DENOISE_NAMED_DENOISER
    // The denoiser was given a pointer to the executor, so it is destroyed first.
    destruct_Denoiser(&o);
    destruct_ParallelExecutor(&ex);
#else
    destruct_DeNoise(&o);
#endif
  }
  void set(int spike, int L, int C) {
#if VNR_DENOISE_PHOTO_FORM
    o.removeSpikeNoise = spike;
#else
    o.spikeRemoval = spike;
#endif
    o.lumaLevel = L;
    o.chromaLevel = C;
  }
  int lumaLevel() const {
    return o.lumaLevel;
  }
  int chromaLevel() const {
    return o.chromaLevel;
  }
  ErrorCode reduce(Image* a, Image* b) {
#if VNR_DENOISE_NAMED_DENOISER
    return Denoiser_reduceNoise(&o, a, b);
#else
    return DeNoise_reduceNoise(&o, a, b);
#endif
  }
#if VNR_DENOISE_THRESHOLD_MAPS
  // An accumulation map of blocks of 1 << shift pixels with the given frame counts.
  void set_map(int w, int h, int shift, int frames, const std::function<int(int, int)>& merged) {
    // Rounds up so that a partial block at the edge gets an entry: width 50 with shift 4 gives (49
    // >> 4) + 1 = 4 blocks.
    const int mw = ((w - 1) >> shift) + 1, mh = ((h - 1) >> shift) + 1;
    mapBytes.assign(size_t(mw) * mh, 0);
    for (int j = 0; j < mh; ++j)
      for (int i = 0; i < mw; ++i) mapBytes[size_t(j) * mw + i] = uint8_t(merged(i, j));
    construct_Image(&map, &heap->env);
    ASSERT_EQ(Image_init(&map, mw, mh, mapBytes.data(), 56), VNR_OK);
    // The denoiser points at this object's own map, so the object must stay where it is while the
    // map is in use. If the init above fails, the assertion returns before this line and the old
    // settings remain.
    o.accumMap = &map;
    o.accumShift = shift;
    o.accumFrames = frames;
  }
#endif
};

// Byte positions of Y0, Y1, U, V in the groups of formats 15 to 22.
inline const int kOrder422[8][4] = {{0, 2, 1, 3}, {0, 2, 3, 1}, {0, 1, 2, 3}, {0, 1, 3, 2},
                                    {1, 3, 2, 0}, {1, 3, 0, 2}, {2, 3, 1, 0}, {2, 3, 0, 1}};

// Frame <-> model (component 0 of a semi-planar pair is the model's U).
inline denoise_model::Img to_model(Frame& f) {
  const Image& im = f.image;
  denoise_model::Img m;
  m.w = im.width;
  m.h = im.height;
  if (im.format >= 15 && im.format <= 22) {
    const int* o = kOrder422[im.format - 15];
    m.packed422 = true;
    m.Y.resize(size_t(m.w) * m.h);
    m.U.resize(size_t(m.cw()) * m.ch());
    m.V.resize(m.U.size());
    for (int y = 0; y < m.h; ++y) {
      for (int g = 0; g < m.w / 2; ++g) {
        // Four bytes carry two pixels sharing one U and V. In format 15 the order {0, 2, 1, 3}
        // reads luma from bytes 0 and 2, U from byte 1 and V from byte 3.
        const uint8_t* q = f.row(0, y) + 4 * g;
        m.y(2 * g, y) = q[o[0]];
        m.y(2 * g + 1, y) = q[o[1]];
        m.u(g, y) = q[o[2]];
        m.v(g, y) = q[o[3]];
      }
    }
    return m;
  }
  m.Y.resize(size_t(m.w) * m.h);
  m.U.resize(size_t(m.cw()) * m.ch());
  m.V.resize(m.U.size());
  for (int y = 0; y < m.h; ++y)
    for (int x = 0; x < m.w; ++x) m.y(x, y) = f.row(0, y)[x];
  for (int r = 0; r < m.ch(); ++r) {
    for (int c = 0; c < m.cw(); ++c) {
      if (im.format == 25) {
        m.u(c, r) = f.row(1, r)[c];
        m.v(c, r) = f.row(2, r)[c];
      } else {
        m.u(c, r) = f.row(1, r)[2 * c];
        m.v(c, r) = f.row(1, r)[2 * c + 1];
      }
    }
  }
  return m;
}

// A noisy frame: smooth ramps and blobs with bounded noise, so every kernel branch is taken.
inline void noisy_fill(Frame* f, int seed, int amplitude = 12) {
  fill_frame(f, [&](int p, int64_t x, int64_t y) {
    // Luma ramps stay within 60 to 179 and chroma within 110 to 149; at x 10, y 5 the luma base is
    // 60 + 40 = 100.
    const int base = p == 0 ? int(60 + (x * 3 + y * 2) % 120) : int(110 + ((x * 5) / 7 + y) % 40);
    // Mixing p into the hashed position gives the planes different noise, while the same seed
    // repeats the same frame.
    const int noise = int(mix(seed, x * 131 + p, y)) % (2 * amplitude + 1) - amplitude;
    const int v = base + noise;
    // Clamped before narrowing, because -3 would otherwise wrap to 253.
    return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
  });
}

inline void expect_frame_equals_model(Frame& f, const denoise_model::Img& m, const char* what) {
  // Only image samples reach the model form, so row padding is not compared. Frame and model must
  // have the same size, as the loops run over the model's counts.
  const denoise_model::Img got = to_model(f);
  int bad = 0;
  for (size_t i = 0; i < m.Y.size() && bad < 5; ++i) {
    if (got.Y[i] != m.Y[i]) {
      ADD_FAILURE() << what << ": luma (" << i % m.w << ", " << i / m.w << ") " << got.Y[i]
                    << " != " << m.Y[i];
      ++bad;
    }
  }
  // The counter carries on from luma, which stops at 5, so chroma can still report at least 5
  // mismatches of its own.
  for (size_t i = 0; i < m.U.size() && bad < 10; ++i) {
    if (got.U[i] != m.U[i] || got.V[i] != m.V[i]) {
      ADD_FAILURE() << what << ": chroma (" << i % m.cw() << ", " << i / m.cw() << ") " << got.U[i] << "/"
                    << got.V[i] << " != " << m.U[i] << "/" << m.V[i];
      ++bad;
    }
  }
}

}  // namespace vnr::VNR_INSTANCE
