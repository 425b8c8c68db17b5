// The learned 2x expander: the embedded coefficient sets, classification, the filter against a
// recomputation from the published blocks, edges, worker counts and the rectangle form.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "engines/expander/expander.h"
#include "imageproc/imageproc_resize.h"

using namespace vnr::VNR_INSTANCE;

namespace {

// Tests the learned doubling by recomputing it from the coefficient blocks. class_of turns the
// eight neighbour differences around a pixel into a class, the class picks a block of 100 taps,
// and filter applies 25 of them for each of the four output phases; expect_expand2_model repeats
// this over a plane. That model reads the default coefficient set, so it fits an expander whose
// blocks have not been changed by setPSF. Other tests compare one path of the expander with
// another. Env must be declared before the Expander that uses its memory.
struct Env {
  explicit Env(int32_t bytes = 64 << 20) : buffer(new uint8_t[size_t(bytes)]) {
    EXPECT_EQ(construct_Environment(&env, buffer.get(), bytes), VNR_OK);
  }
  ~Env() { EXPECT_EQ(destruct_Environment(&env), VNR_OK); }
  std::unique_ptr<uint8_t[]> buffer;
  Environment env;
};

// An expander, optionally on an executor with the given number of workers.
struct Expander {
  // The expander is usable without an executor, so 0 workers leaves ex unconstructed and has_ex
  // false. Otherwise the executor is initialised before its address is handed over.
  Expander(Environment* env, int32_t workers) {
    EXPECT_EQ(construct_SuperResolutionExpander(&e, env), VNR_OK);
    EXPECT_EQ(SuperResolutionExpander_init(&e), VNR_OK);
    if (workers > 0) {
      EXPECT_EQ(construct_ParallelExecutor(&ex, env), VNR_OK);
      ex.settings.requestedWorkers = workers;
      EXPECT_EQ(ParallelExecutor_init(&ex, 16, 16), VNR_OK);
      SuperResolutionExpander_setParallelExecutor(&e, &ex);
      has_ex = true;
    }
  }
  // The expander refers to the executor, so it is destroyed first.
  ~Expander() {
    destruct_SuperResolutionExpander(&e);
    if (has_ex) destruct_ParallelExecutor(&ex);
  }
  SuperResolutionExpander e;
  ParallelExecutor ex;
  bool has_ex = false;
};

// A UINT8 plane in a buffer of exactly its size (pitch may exceed the width).
struct Plane {
  // The parameter hides the member and may be 0, so this->pitch is used for the size. That relies
  // on pitch being declared before data, since members are initialised in declaration order.
  Plane(int32_t w, int32_t h, int32_t pitch = 0)
      : w(w), h(h), pitch(pitch ? pitch : w), data(size_t(this->pitch) * h) {
    construct_Image(&im, nullptr);
    ImagePackedPlanes p{data.data(), this->pitch};
    EXPECT_EQ(Image_initWithPitch(&im, w, h, &p, IMAGE_FORMAT_UINT8), VNR_OK);
  }
  // Does no bounds check, so callers clamp the coordinates first.
  uint8_t at(int32_t x, int32_t y) const { return data[size_t(y) * pitch + x]; }
  int32_t w, h, pitch;
  std::vector<uint8_t> data;
  Image im;
};

// A narrow spread picks a random base that keeps samples within a byte: 40 gives a base of 0 to
// 215 and samples up to base + 39. Neighbours then often differ by 15 or less, which yields many
// zero digits in the class. Padding bytes are filled too.
void fill_random(Plane& p, uint32_t seed, int spread = 256) {
  std::mt19937 rng(seed);
  const int base = spread >= 256 ? 0 : int(rng() % uint32_t(256 - spread));
  for (auto& v : p.data) v = uint8_t(base + int(rng() % uint32_t(spread)));
}

int clampi(int v, int lo, int hi) {
  return v < lo ? lo : v > hi ? hi : v;
}

// The class of a window centre, computed from the definition.
int class_of(const Plane& s, int x, int y) {
  const int dys[8] = {-1, -1, -1, 0, 0, 1, 1, 1}, dxs[8] = {-1, 0, 1, -1, 1, -1, 0, 1};
  const int c = s.at(clampi(x, 0, s.w - 1), clampi(y, 0, s.h - 1));
  int cls = 0;
  for (int k = 0; k < 8; ++k) {
    const int n = s.at(clampi(x + dxs[k], 0, s.w - 1), clampi(y + dys[k], 0, s.h - 1));
    // Each neighbour adds a base-3 digit: 1 if brighter than the centre by more than 15, 2 if
    // darker by more than 15, otherwise 0. The first neighbour weighs 2187 and the last 1, so a
    // brighter below-right neighbour alone gives class 1, and classes run from 0 to 6560.
    cls = cls * 3 + (n - c > 15 ? 1 : c - n > 15 ? 2 : 0);
  }
  return cls;
}

// Output phase p of source pixel (x, y) from a block of 100 taps, in this build's arithmetic.
int filter(const int16_t* taps, const Plane& s, int x, int y, int p) {
  int64_t sum = 0;
  int16_t acc = 0;
  for (int r = 0; r < 5; ++r) {
    for (int c = 0; c < 5; ++c) {
      const int v = s.at(clampi(x + c - 2, 0, s.w - 1), clampi(y + r - 2, 0, s.h - 1));
      // The taps are interleaved by phase: four values, one per output phase, for each of the 25
      // window positions.
      const int t = taps[(r * 5 + c) * 4 + p];
      // The vector form rounds each product to 1/16 of a level and adds in 16 bits with
      // wraparound. The scalar form below keeps 1/1024 of a level in a wide sum, so the two may
      // differ by rounding.
      acc = int16_t(acc + ((t * v + 128) >> 8));
      sum += (t * v + 2) >> 2;
    }
  }
  // Taps total 4096, so a flat window of 100 gives about 1600 in acc or 102400 in sum, and both
  // shifts bring it back to 100.
  return VNR_EXPANDER_VECTOR_FORMS ? clampi((int(acc) + 8) >> 4, 0, 255)
                                   : clampi(int((sum + 512) >> 10), 0, 255);
}

// The ASSERT macros return from this helper alone, which is why it is void; a calling test carries
// on after a mismatch.
void expect_expand2_model(const Plane& d, const Plane& s) {
  for (int y = 0; y < s.h; ++y) {
    for (int x = 0; x < s.w; ++x) {
      const int16_t* taps = SuperResolutionExpanderCoeff_getCoeffPtr(uint32_t(class_of(s, x, y)));
      for (int p = 0; p < 4; ++p) {
        // Bit 0 of the phase selects the column and bit 1 the row of the 2x2 block: phase 3 of
        // pixel (5, 2) lands at (11, 5).
        ASSERT_EQ(d.at(2 * x + (p & 1), 2 * y + (p >> 1)), filter(taps, s, x, y, p))
            << "pixel " << x << "," << y << " phase " << p << " of " << s.w << "x" << s.h;
      }
    }
  }
}

// A tap total of 4096 is not enough for flat areas, because each product is rounded separately.
// The errors must leave acc within 16v - 8 to 16v + 7 for v to come back. Both arithmetic forms
// are checked, whichever one this build uses.
bool reproduces_constants(const int16_t* block, int p) {
  for (int v = 0; v < 256; ++v) {
    int16_t acc = 0;
    int32_t sum = 0;
    for (int i = 0; i < 25; ++i) {
      acc = int16_t(acc + ((block[i * 4 + p] * v + 128) >> 8));
      sum += (block[i * 4 + p] * v + 2) >> 2;
    }
    if (clampi((acc + 8) >> 4, 0, 255) != v || clampi((sum + 512) >> 10, 0, 255) != v) return false;
  }
  return true;
}

}  // namespace

TEST(ExpanderCoeff, SetsHaveTheirLayoutAndProperties) {
  int32_t n = 0;
  EXPECT_EQ(SuperResolutionExpanderCoeff_getClassNum(&n), VNR_OK);
  EXPECT_EQ(n, 6561);
  // Consecutive classes of the default set lie 200 bytes apart, which is 100 taps of two bytes.
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(SuperResolutionExpanderCoeff_getCoeffPtr(1)) -
                reinterpret_cast<const uint8_t*>(SuperResolutionExpanderCoeff_getCoeffPtr(0)),
            200);
  for (int set = 0; set < 2; ++set) {
    const int lo = set == 0 ? -5857 : -32651, hi = set == 0 ? 10558 : 32163;
    for (uint32_t c = 0; c < 6561; ++c) {
      const int16_t* b = set == 0 ? SuperResolutionExpanderCoeff_getCoeffPtr(c)
                                  : SuperResolutionExpanderCoeff_getCoeffPtr_PSF05(c);
      for (int p = 0; p < 4; ++p) {
        int sum = 0, pos = 0, neg = 0;
        for (int i = 0; i < 25; ++i) {
          const int t = b[i * 4 + p];
          sum += t;
          (t > 0 ? pos : neg) += t;
          ASSERT_GE(t, lo);
          ASSERT_LE(t, hi);
        }
        // A total of 4096 gives each phase unit gain, so brightness is kept.
        ASSERT_EQ(sum, 4096) << "set " << set << " class " << c << " phase " << p;
        // Bounding the positive and negative totals separately keeps the 16-bit accumulator from
        // wrapping in any order of addition. At sample 255 a total of 32767 contributes about
        // 32639, plus at most 13 of rounding.
        ASSERT_LE(pos, 32767);
        ASSERT_GE(neg, -32767);
        if (set == 0) {
          // Only the default set is held to zero taps at the four window corners.
          for (int corner : {0, 4, 20, 24}) ASSERT_EQ(b[corner * 4 + p], 0);
        }
      }
    }
    // Class 0 is the one a flat area falls into, so this is the block that must reproduce
    // constants.
    for (int p = 0; p < 4; ++p) {
      EXPECT_TRUE(reproduces_constants(set == 0 ? SuperResolutionExpanderCoeff_getCoeffPtr(0)
                                                : SuperResolutionExpanderCoeff_getCoeffPtr_PSF05(0),
                                       p))
          << "set " << set << " phase " << p;
    }
  }
  // Taps of phase 0 in class 0. They lean towards the upper left, where that output pixel lies,
  // and add up to 4096.
  const int rows[5][5] = {{0, -15, -121, 22, 0},
                          {-17, 178, 723, -123, 13},
                          {-118, 716, 4043, -680, 112},
                          {19, -113, -689, 44, -10},
                          {0, 7, 118, -13, 0}};
  const int16_t* d = SuperResolutionExpanderCoeff_getCoeffPtr(0);
  for (int r = 0; r < 5; ++r) {
    for (int c = 0; c < 5; ++c) {
      EXPECT_EQ(d[(r * 5 + c) * 4 + 0], rows[r][c]);
      // The other phases are mirror images: phase 1 is flipped left to right, phase 2 top to
      // bottom and phase 3 both ways.
      EXPECT_EQ(d[(r * 5 + (4 - c)) * 4 + 1], rows[r][c]);
      EXPECT_EQ(d[((4 - r) * 5 + c) * 4 + 2], rows[r][c]);
      EXPECT_EQ(d[((4 - r) * 5 + (4 - c)) * 4 + 3], rows[r][c]);
    }
  }
  const int centre[5] = {-165, 1000, 3541, -359, 34};
  for (int c = 0; c < 5; ++c)
    EXPECT_EQ(SuperResolutionExpanderCoeff_getCoeffPtr_PSF05(0)[(10 + c) * 4], centre[c]);
}

TEST(Expander, ClassifiesByDifferencesAboveFifteen) {
  // Centre 100, the above-left neighbour varied: 116 -> 2187, 115 -> 0, 84 -> 4374, 85 -> 0.
  Env env;
  Expander x(&env.env, 0);
  // The values sit on either side of the threshold: differences of 16 count, differences of 15 do
  // not.
  for (auto [n, cls] : {std::pair{116, 2187}, {115, 0}, {84, 4374}, {85, 0}}) {
    uint8_t win[5][5];
    std::memset(win, 100, sizeof win);
    win[1][1] = uint8_t(n);
    const uint8_t* rows[5] = {win[0], win[1], win[2], win[3], win[4]};
    uint8_t d0[2], d1[2];
    // The row pointers refer to the window's left column, not to its centre. The upper two output
    // pixels go to d0 and the lower two to d1.
    SuperResolutionExpander_expand2_pixel(&x.e, rows, d0, d1);
    Plane s(5, 5);
    for (int r = 0; r < 5; ++r) std::memcpy(&s.data[size_t(r) * 5], win[r], 5);
    ASSERT_EQ(class_of(s, 2, 2), cls);
    const int16_t* taps = SuperResolutionExpanderCoeff_getCoeffPtr(uint32_t(cls));
    EXPECT_EQ(d0[0], filter(taps, s, 2, 2, 0)) << n;
    EXPECT_EQ(d0[1], filter(taps, s, 2, 2, 1)) << n;
    EXPECT_EQ(d1[0], filter(taps, s, 2, 2, 2)) << n;
    EXPECT_EQ(d1[1], filter(taps, s, 2, 2, 3)) << n;
  }
}

TEST(Expander, Expand2EqualsTheBlocksRecomputedOnRandomPlanes) {
  Env env;
  Expander x(&env.env, 0);
  // With a height of 1 the whole window clamps to a single row, and a width of 4 is narrower than
  // the five-column window.
  const int sizes[][2] = {{4, 1},  {4, 4},  {5, 3},  {12, 7},  {13, 2},
                          {14, 5}, {23, 9}, {31, 6}, {40, 17}, {67, 11}};
  uint32_t seed = 1;
  for (auto [w, h] : sizes) {
    for (int spread : {256, 40}) {
      // The source pitch exceeds the width by 0 to 2 bytes, so code that takes the width for the
      // pitch fails on the padded planes.
      Plane s(w, h, w + (seed % 3));
      fill_random(s, seed++, spread);
      Plane d(2 * w, 2 * h);
      ASSERT_EQ(SuperResolutionExpander_expand2(&x.e, &d.im, &s.im), VNR_OK);
      expect_expand2_model(d, s);
    }
  }
}

// On a flat plane each pixel has class 0, so this follows that block through the whole enlargement
// at each of the 256 levels.
TEST(Expander, UniformPlanesAreReproduced) {
  Env env;
  Expander x(&env.env, 0);
  for (int v = 0; v < 256; ++v) {
    Plane s(21, 3);
    std::memset(s.data.data(), v, s.data.size());
    Plane d(42, 6);
    SuperResolutionExpander_expand2(&x.e, &d.im, &s.im);
    for (uint8_t o : d.data) ASSERT_EQ(o, v);
  }
}

// The eight-pixel form of the build against its pixel form on every kind of tap set the blocks can hold:
// the default set, a blend with the second set and the second set itself (setPSF 0.25 and 0.5, taps up to
// the 16-bit limits), and random taps over the whole 16-bit range. Window rows sit at every byte offset
// and their own row spacing, with samples of every spread and at both ends of the range; the form writes
// its 16 bytes of each destination row and nothing beside them.
TEST(Expander, EightPixelBlockEqualsThePixelForm) {
  Env env;
  Expander x(&env.env, 0);
  std::mt19937 rng(7);
  // These taps need not total 4096 and can overflow the accumulator, so the two forms must also
  // agree on how they wrap.
  std::vector<int16_t> wild(size_t(64) * kExpanderBlockTaps);
  for (auto& t : wild) t = int16_t(uint16_t(rng()));
  enum Set { kDefault, kBlend, kSecond, kWild };
  for (Set set : {kDefault, kBlend, kSecond, kWild}) {
    // Returns to the default blocks before each set, so the blend of one round does not carry into
    // the next.
    ASSERT_EQ(SuperResolutionExpander_init(&x.e), VNR_OK);
    if (set == kBlend) {
      ASSERT_EQ(SuperResolutionExpander_setPSF(&x.e, 0.25), VNR_OK);
    }
    if (set == kSecond) {
      ASSERT_EQ(SuperResolutionExpander_setPSF(&x.e, 0.5), VNR_OK);
    }
    const int16_t* saved[kExpanderClassCount];
    // Saves the block pointers, not the taps. The wild set redirects them into a local vector, and
    // they are put back before the expander is used again.
    std::memcpy(saved, x.e.blocks, sizeof saved);
    if (set == kWild)
      for (int32_t c = 0; c < kExpanderClassCount; ++c)
        x.e.blocks[c] = &wild[size_t(c % 64) * kExpanderBlockTaps];
    for (int trial = 0; trial < 1000; ++trial) {
      const int offset = trial % 16, pitch = 16 + offset + trial % 5;
      // Eight neighbouring five-column windows cover 12 columns; the buffer leaves 16 bytes from
      // the start of the last row.
      std::vector<uint8_t> buf(size_t(offset) + 4 * size_t(pitch) + 16);
      const int spread = trial % 2 ? 256 : 48;
      // The wide spread covers 0 to 255 exactly, and the narrow one 76 to 123.
      for (auto& v : buf)
        v = uint8_t(100 + int(rng() % uint32_t(spread)) - spread / 2 + (spread == 256 ? 28 : 0));
      if (trial % 7 == 0)
        for (auto& v : buf) v = trial % 14 == 0 ? 255 : 0;  // the ends of the range
      const uint8_t* rows[5];
      for (int k = 0; k < 5; ++k) rows[k] = buf.data() + offset + size_t(k) * pitch;
      // Each output has at least three guard bytes on both sides of its 16. The two fills differ,
      // and the start positions shift with offset to vary the alignment.
      std::vector<uint8_t> out0(16 + 2 * 3 + offset, 0xA5), out1(16 + 2 * 3 + offset, 0x5A);
      uint8_t* b0 = out0.data() + 3 + offset / 2;
      uint8_t* b1 = out1.data() + 3 + offset % 3;
      detail::expand2_block8_form(&x.e, rows, b0, b1);
      for (int i = 0; i < 8; ++i) {
        // Pixel i sees the same five rows moved i columns to the right, as the eight-pixel form
        // does for its i-th result.
        const uint8_t* p[5] = {rows[0] + i, rows[1] + i, rows[2] + i, rows[3] + i, rows[4] + i};
        uint8_t d0[2], d1[2];
        SuperResolutionExpander_expand2_pixel(&x.e, p, d0, d1);
        ASSERT_EQ(b0[2 * i], d0[0]) << "set " << set << " trial " << trial << " pixel " << i;
        ASSERT_EQ(b0[2 * i + 1], d0[1]) << "set " << set << " trial " << trial << " pixel " << i;
        ASSERT_EQ(b1[2 * i], d1[0]) << "set " << set << " trial " << trial << " pixel " << i;
        ASSERT_EQ(b1[2 * i + 1], d1[1]) << "set " << set << " trial " << trial << " pixel " << i;
      }
      for (uint8_t* q = out0.data(); q < b0; ++q) ASSERT_EQ(*q, 0xA5);
      for (uint8_t* q = b0 + 16; q < out0.data() + out0.size(); ++q) ASSERT_EQ(*q, 0xA5);
      for (uint8_t* q = out1.data(); q < b1; ++q) ASSERT_EQ(*q, 0x5A);
      for (uint8_t* q = b1 + 16; q < out1.data() + out1.size(); ++q) ASSERT_EQ(*q, 0x5A);
    }
    std::memcpy(x.e.blocks, saved, sizeof saved);
  }
}

TEST(Expander, SameBytesOnEveryWorkerCount) {
  Env env;
  Plane s(203, 61);
  fill_random(s, 99, 90);
  std::vector<uint8_t> ref;
  for (int workers = 0; workers <= 16; ++workers) {
    Expander x(&env.env, workers);
    Plane d(406, 122);
    ASSERT_EQ(SuperResolutionExpander_expand2(&x.e, &d.im, &s.im), VNR_OK);
    // The run without an executor comes first. It is checked against the model and then serves as
    // the reference for the other worker counts.
    if (workers == 0) {
      ref = d.data;
      expect_expand2_model(d, s);
    } else {
      ASSERT_EQ(d.data, ref) << workers << " workers";
    }
  }
}

TEST(Expander, RectangleFormMakesTheBlocksOfItsRectangle) {
  Env env;
  Expander x(&env.env, 3);
  Plane s(37, 23);
  fill_random(s, 5, 120);
  Plane full(74, 46);
  SuperResolutionExpander_expand2(&x.e, &full.im, &s.im);
  {
    Plane d(74, 46);
    ASSERT_EQ(SuperResolutionExpander_expand2_withRect(&x.e, &d.im, nullptr, &s.im, nullptr), VNR_OK);
    EXPECT_EQ(d.data, full.data);
  }
  // Columns 5..20 and rows 3..18 of the source, windows clamped at the whole source's edges.
  const SuperResolutionExpanderRect q{5, 3, 21, 19};
  // The left and top of this rectangle shift the result, counted in source pixels. With {-2, 1},
  // source column 5 lands at destination column 6 and source row 3 at row 8. Its right and bottom
  // are 0 and limit nothing.
  for (auto r : {SuperResolutionExpanderRect{0, 0, 0, 0}, SuperResolutionExpanderRect{-2, 1, 0, 0}}) {
    Plane d(74, 46);
    // The value 7 marks pixels the call must leave alone, and the loop expects it outside the
    // rectangle.
    std::memset(d.data.data(), 7, d.data.size());
    ASSERT_EQ(SuperResolutionExpander_expand2_withRect(&x.e, &d.im, &r, &s.im, &q), VNR_OK);
    for (int y = 0; y < 46; ++y) {
      for (int xx = 0; xx < 74; ++xx) {
        const int sx = xx / 2 - r.left, sy = y / 2 - r.top;
        const bool inside = sx >= q.left && sx < q.right && sy >= q.top && sy < q.bottom;
        // Inside, the bytes must equal those of the full enlargement. Windows at the border of q
        // therefore have to read real neighbours beyond it, not repeated edge samples.
        const int expect = inside ? full.at(2 * sx + (xx & 1), 2 * sy + (y & 1)) : 7;
        ASSERT_EQ(d.at(xx, y), expect) << xx << "," << y;
      }
    }
  }
  // A rectangle reaching past the source and a placement past the destination write nothing outside.
  Plane small(20, 20);
  // The source rectangle exceeds the 37x23 plane on each side, and the shifted result would need
  // 80 columns where the destination has 20. Only the return value is asserted.
  const SuperResolutionExpanderRect big{-4, -4, 100, 100}, shift{3, 3, 0, 0};
  EXPECT_EQ(SuperResolutionExpander_expand2_withRect(&x.e, &small.im, &shift, &s.im, &big), VNR_OK);
}

TEST(Expander, ExpandChoosesItsRoadByTheTargetWidth) {
  Env env;
  Expander x(&env.env, 2);
  Plane s(30, 20);
  fill_random(s, 11, 200);
  Plane two(60, 40);
  SuperResolutionExpander_expand2(&x.e, &two.im, &s.im);
  {  // exactly twice: the learned 2x alone
    Plane d(60, 40);
    ASSERT_EQ(SuperResolutionExpander_expand(&x.e, &d.im, &s.im), VNR_OK);
    EXPECT_EQ(d.data, two.data);
  }
  {  // 2.4 times the width: table interpolation of the doubled plane
    // A width of 72 is 2.4 times 30. The expected plane is made in two calls, expand2 and then the
    // eight-tap enlargement with the same expander's table.
    Plane d(72, 48), ref(72, 48);
    ASSERT_EQ(SuperResolutionExpander_expand(&x.e, &d.im, &s.im), VNR_OK);
    SuperResolutionExpander_bicexpand(&x.e, &ref.im, &two.im);
    EXPECT_EQ(d.data, ref.data);
  }
  {  // narrower: the general resize of the doubled plane
    // One column fewer, 71 instead of 72, is enough to switch paths. The reference resizes the
    // same doubled plane, so the learned step is shared and only the second step differs.
    Plane d(71, 47), ref(71, 47);
    ASSERT_EQ(SuperResolutionExpander_expand(&x.e, &d.im, &s.im), VNR_OK);
    ImageProc proc;
    construct_ImageProc(&proc, &env.env);
    ImageProc_resizeImage(&proc, &ref.im, &two.im);
    EXPECT_EQ(d.data, ref.data);
  }
}
