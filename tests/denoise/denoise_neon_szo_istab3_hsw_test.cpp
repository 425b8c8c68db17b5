// The vector runs of the 4:2:0 interior kernels give the bytes of the scalar runs, on random images at the
// run edges (8, 9, 16, 17 samples a row) and across thresholds, shifts and offset tables; in the build
// whose chroma pass goes one sample at a time (hsw), its runs of eight summed in vector lanes and finished
// in order against sample by sample.
#include <gtest/gtest.h>

#include "denoise/denoise_neon.h"
#include "denoise/denoise_plan.h"
#include "denoise_test_support.h"

namespace vnr::VNR_INSTANCE {
namespace {

#if VNR_DENOISE_TASK_HAS_SPLIT
// Checks that two ways of walking the same kernel agree byte for byte. Each test fills a noisy
// frame, copies it, builds two tasks with equal settings, then calls the kernel with its last
// argument true on one frame and false on the other and compares the planes. The tasks hold raw
// pointers to the frames, weight and reciprocal tables and maps, so those must outlive both calls.
// Nothing here says whether the shared result is right; it only says that both walks give it.
struct Tables {
  int32_t W[256], R[256];
  std::vector<uint8_t> lumaMap, chromaMap;
};

// Splits each reciprocal into its low seven bits and the bits above: 10922 becomes 85 and 42,
// since 85 * 128 + 42 = 10922. For n = 0 and 1 the value 32768 leaves 0 in both parts.
void fill_split(const Tables& t, DenoiseLumaTask* k) {
  for (int n = 0; n < 32; ++n) {
    k->hi7[n] = uint8_t((t.R[n] >> 7) & 255);
    k->lo7[n] = uint8_t(t.R[n] & 127);
  }
}

TEST(DenoiseNeon, LumaRunsEqualScalarRuns) {
  TestHeap heap;
  // 8 and 16 are whole runs, 9 and 17 leave one sample over, and 23 leaves seven.
  const int widths[] = {8, 9, 16, 17, 23, 40};
  // By the model's weight formula {0, 0} rejects every tap, while {255, 7} gives weight 1 up to a
  // difference of 127 and 0 beyond.
  const int params[][2] = {{8, 1}, {12, 2}, {16, 2}, {24, 2}, {0, 0}, {255, 7}, {40, 3}};
  int seed = 1;
  for (int kind : {1, 3, 5}) {
    for (int n : widths) {
      for (const auto& ts : params) {
        SCOPED_TRACE(testing::Message()
                     << "kind " << kind << " width " << n << " T " << ts[0] << " S " << ts[1]);
        // The filtered rectangle starts at column 6 and row 5 and ends 6 columns and 5 rows before
        // the far edges, enough for K5's reach of five.
        const int w = n + 12, h = 16;
        Frame a;
        make_frame(&a, &heap.env, w, h, 26, 3);
        ++seed;
        noisy_fill(&a, seed, 4 + seed % 30);
        Frame b = a;
        // The copied record still carries the pointers of a. Without this both calls would filter
        // the planes of a, and b would stay unfiltered.
        b.image.dat0 = b.plane[0].data();
        b.image.dat1 = b.plane[1].data();
        Tables t;
        denoise_weight_table(ts[0], ts[1], t.W);
        for (int i = 0; i < 256; ++i) t.R[i] = 32768 / (i > 1 ? i : 1);
        DenoiseLumaTask ka{}, kb{};
        ka.first = &a.image;
        kb.first = &b.image;
#if VNR_DENOISE_TASK_HAS_SECOND
        ka.second = &a.image;
        kb.second = &b.image;
#endif
        ka.T = kb.T = ts[0];
        ka.S = kb.S = ts[1];
        ka.weightTable = kb.weightTable = t.W;
        ka.reciprocalTable = kb.reciprocalTable = t.R;
        fill_split(t, &ka);
        fill_split(t, &kb);
#if VNR_DENOISE_THRESHOLD_MAPS
        t.lumaMap.resize(size_t(w) * h);
        // Thresholds from 0 to 39 that vary by pixel, so a run has to look up a separate one for
        // each sample.
        for (size_t i = 0; i < t.lumaMap.size(); ++i) t.lumaMap[i] = uint8_t(mix(seed, int64_t(i), 7) % 40);
        ka.lumaThresholdMap = kb.lumaThresholdMap = t.lumaMap.data();
#endif
        detail::denoise_ypacked_rows(kind, &ka, 6, 5, 6 + n, h - 5, true);
        detail::denoise_ypacked_rows(kind, &kb, 6, 5, 6 + n, h - 5, false);
        EXPECT_TRUE(a.plane[0] == b.plane[0]);
      }
    }
  }
}

#endif

TEST(DenoiseNeon, ChromaRunsEqualScalarRuns) {
  TestHeap heap;
  // 4 is shorter than a run of eight, so such rows are finished wholly by the single-sample path.
  const int samples[] = {8, 9, 16, 17, 4, 21, 40};
  int seed = 100;
  for (int format : {25, 26, 28}) {
    for (int n : samples) {
      // Thresholds outside the byte range keep the scalar runs.
      for (int Tc : {-1, 0, 12, 18, 40, 255, 256}) {
        for (int table = 0; table < 8; ++table) {
          SCOPED_TRACE(testing::Message()
                       << "format " << format << " samples " << n << " Tc " << Tc << " table " << table);
          // 22 luma columns and 20 rows stay free on each side, which covers the offset tables'
          // reach of 20. The rectangle is 2 * n luma samples wide, which makes n chroma samples.
          const int w = 2 * n + 44, h = 48;
          Frame a;
          make_frame(&a, &heap.env, w, h, format, 1 + seed % 3);
          ++seed;
          noisy_fill(&a, seed, 3 + seed % 20);
          Frame b = a;
          b.image.dat0 = b.plane[0].data();
          b.image.dat1 = b.plane[1].data();
          // Two-plane formats have no third plane, so the pointer becomes null.
          b.image.dat2 = b.plane[2].empty() ? nullptr : b.plane[2].data();
          int32_t R[256];
          for (int i = 0; i < 256; ++i) R[i] = 32768 / (i > 1 ? i : 1);
          DenoiseChromaTask ka{}, kb{};
          ka.first = &a.image;
          kb.first = &b.image;
#if VNR_DENOISE_TASK_HAS_SECOND
          ka.second = &a.image;
          kb.second = &b.image;
#endif
          ka.Tc = kb.Tc = Tc;
          ka.table = kb.table = kDenoiseOffsetTables[table];
          ka.reciprocalTable = kb.reciprocalTable = R;
#if VNR_DENOISE_TASK_HAS_SPLIT
          for (int i = 0; i < 8; ++i) {
            // Entry i is the reciprocal for i accepted taps; the 5 stands for the centre and its
            // four direct neighbours. R[5] = 6553 splits into 25 and 153, as 25 * 256 + 153 =
            // 6553.
            ka.hi8[i] = kb.hi8[i] = uint8_t(R[5 + i] >> 8);
            ka.lo8[i] = kb.lo8[i] = uint8_t(R[5 + i] & 255);
          }
#endif
#if VNR_DENOISE_THRESHOLD_MAPS
          // One threshold per chroma column and luma row, from 0 to 47.
          std::vector<uint8_t> map(size_t(w / 2) * h);
          for (size_t i = 0; i < map.size(); ++i) map[i] = uint8_t(mix(seed, int64_t(i), 3) % 48);
          ka.chromaThresholdMap = kb.chromaThresholdMap = map.data();
#endif
          detail::denoise_ycc420_rows(format != 25, &ka, 22, 20, 22 + 2 * n, h - 20, true);
          detail::denoise_ycc420_rows(format != 25, &kb, 22, 20, 22 + 2 * n, h - 20, false);
          EXPECT_TRUE(a.plane[1] == b.plane[1]);
          // For formats 26 and 28 both planes are empty here, and the check on plane 1 covers U
          // and V together.
          EXPECT_TRUE(a.plane[2] == b.plane[2]);
        }
      }
    }
  }
}

#if VNR_DENOISE_TASK_HAS_SPLIT
TEST(DenoiseNeon, InterleavedLumaRunsEqualScalarRuns) {
  TestHeap heap;
  const int widths[] = {8, 9, 16, 17, 25};
  const int params[][2] = {{8, 1}, {16, 2}, {24, 2}, {255, 7}};
  int seed = 500;
  for (int format = 15; format <= 22; ++format) {
    for (int kind : {1, 3, 5}) {
      for (int n : widths) {
        for (const auto& ts : params) {
          SCOPED_TRACE(testing::Message()
                       << "format " << format << " kind " << kind << " width " << n << " T " << ts[0]);
          const int w = n + 12, h = 14;
          Frame a;
          // Pixels come in pairs, so an odd width is rounded up: n = 9 gives w = 21 and a frame 22
          // wide.
          make_frame(&a, &heap.env, w + (w & 1), h, format);
          ++seed;
          noisy_fill(&a, seed, 4 + seed % 30);
          Frame b = a;
          b.image.dat0 = b.plane[0].data();
          Tables t;
          denoise_weight_table(ts[0], ts[1], t.W);
          for (int i = 0; i < 256; ++i) t.R[i] = 32768 / (i > 1 ? i : 1);
          DenoiseLumaTask ka{}, kb{};
          ka.first = ka.second = &a.image;
          kb.first = kb.second = &b.image;
          ka.T = kb.T = ts[0];
          ka.S = kb.S = ts[1];
          ka.weightTable = kb.weightTable = t.W;
          ka.reciprocalTable = kb.reciprocalTable = t.R;
          fill_split(t, &ka);
          fill_split(t, &kb);
#if VNR_DENOISE_THRESHOLD_MAPS
          // A constant map equal to T keeps the threshold the same with or without maps. It is
          // sized by the image's width, which may be one more than w.
          t.lumaMap.assign(size_t(a.image.width) * h, uint8_t(ts[0]));
          ka.lumaThresholdMap = kb.lumaThresholdMap = t.lumaMap.data();
#endif
          detail::denoise_yuv422_luma_rows(kind, &ka, 6, 5, 6 + n, h - 4, true);
          detail::denoise_yuv422_luma_rows(kind, &kb, 6, 5, 6 + n, h - 4, false);
          // Luma and chroma share this plane, so the comparison also covers the chroma bytes
          // between the luma samples.
          EXPECT_TRUE(a.plane[0] == b.plane[0]);
        }
      }
    }
  }
}

TEST(DenoiseNeon, InterleavedChromaRunsEqualScalarRuns) {
  TestHeap heap;
  // By the model's 4:2:2 rule a run of four groups needs more than four remaining: 4 groups make
  // no run, 5 make one, 8 still make one and 9 make two.
  const int groups[] = {4, 5, 8, 9, 13};
  int seed = 900;
  for (int format = 15; format <= 22; ++format) {
    for (int n : groups) {
      for (int Tc : {0, 12, 18, 255}) {
        // The same four indices the model uses for its interior passes.
        for (int table : {0, 5, 6, 7}) {
          SCOPED_TRACE(testing::Message()
                       << "format " << format << " groups " << n << " Tc " << Tc << " table " << table);
          const int w = 2 * n + 44, h = 46;
          Frame a;
          make_frame(&a, &heap.env, w, h, format);
          ++seed;
          noisy_fill(&a, seed, 3 + seed % 20);
          Frame b = a;
          b.image.dat0 = b.plane[0].data();
          int32_t R[256];
          for (int i = 0; i < 256; ++i) R[i] = 32768 / (i > 1 ? i : 1);
          DenoiseChromaTask ka{}, kb{};
          ka.first = ka.second = &a.image;
          kb.first = kb.second = &b.image;
          ka.Tc = kb.Tc = Tc;
          ka.table = kb.table = kDenoiseOffsetTables[table];
          ka.reciprocalTable = kb.reciprocalTable = R;
          for (int i = 0; i < 8; ++i) {
            ka.hi8[i] = kb.hi8[i] = uint8_t(R[5 + i] >> 8);
            ka.lo8[i] = kb.lo8[i] = uint8_t(R[5 + i] & 255);
          }
#if VNR_DENOISE_THRESHOLD_MAPS
          std::vector<uint8_t> map(size_t(w / 2) * h);
          for (size_t i = 0; i < map.size(); ++i) map[i] = uint8_t(mix(seed, int64_t(i), 5) % 48);
          ka.chromaThresholdMap = kb.chromaThresholdMap = map.data();
#endif
          // An odd start column acts as the even one below it.
          detail::denoise_yuv422_chroma_rows(&ka, 23, 20, 22 + 2 * n, h - 20, true);
          detail::denoise_yuv422_chroma_rows(&kb, 23, 20, 22 + 2 * n, h - 20, false);
          EXPECT_TRUE(a.plane[0] == b.plane[0]);
        }
      }
    }
  }
}

#endif

}  // namespace
}  // namespace vnr::VNR_INSTANCE
