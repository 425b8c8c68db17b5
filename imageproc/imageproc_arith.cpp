// Pixel arithmetic, the colour difference, the masked blend and the conversions to 8 bits.
#include "imageproc/imageproc_arith.h"

#if VNR_HAS_IMAGEPROC

#include <cstring>
#include <limits>

#include "runtime/neon.h"

namespace vnr::VNR_INSTANCE {

// FLOAT quotients by zero follow IEEE 754 (an infinity or a NaN), which the target's float is.
static_assert(std::numeric_limits<float>::is_iec559);

namespace {

// Element-wise arithmetic on plane 0 of images, together with a colour difference, a masked blend
// and range conversions to 8 bits. Most entry points go through run_op, where rule_of turns the
// operation and format pair into a kernel, images_fit checks the images, and run_rule hands a job
// to arith_task, which calls arith_row for each row. Colour difference and the wrapped blends have
// their own row tasks, forked in strips; the conversions and the plain blends loop on the calling
// thread. Each path finishes its checks before the first write, and profile flags choose between
// scalar code and the vector kernels at the end.
template <typename T>
T load(const uint8_t* p, int32_t i) {
  T v;
  std::memcpy(&v, p + sizeof(T) * size_t(i), sizeof v);
  return v;
}
// The memcpy lets samples sit at unaligned addresses, and the offset is formed in size_t so that a
// long row does not overflow 32 bits.
template <typename T>
void store(uint8_t* p, int32_t i, T v) {
  std::memcpy(p + sizeof(T) * size_t(i), &v, sizeof v);
}

// ============================================================================ sample types

enum class Sample : int32_t { none, u8, u16, i32, f32 };

// The element type in which an operation reads plane 0 of an image of this format: the 8-bit luma of
// the YUV layouts counts as UINT8.
Sample sample_of(int32_t f) {
  switch (f) {
    case IMAGE_FORMAT_UINT8:
    case IMAGE_FORMAT_YUV420_SEMIPLANAR:
    case IMAGE_FORMAT_YVU420_SEMIPLANAR:
    case IMAGE_FORMAT_YUV420_PLANAR:
      return Sample::u8;
    case IMAGE_FORMAT_UINT16:
      return Sample::u16;
    case IMAGE_FORMAT_INT32:
      return Sample::i32;
    case IMAGE_FORMAT_FLOAT:
      return Sample::f32;
    default:
      return Sample::none;
  }
}
// The 0 for Sample::none does not reach a size check from the rule tables, since every rule there
// names a real type on both sides.
int32_t bytes_of(Sample s) {
  switch (s) {
    case Sample::u8:
      return 1;
    case Sample::u16:
      return 2;
    case Sample::i32:
    case Sample::f32:
      return 4;
    default:
      return 0;
  }
}

bool same_size(const Image* a, const Image* b) {
  return a->width == b->width && a->height == b->height;
}

// ============================================================================ kernels

enum class K : int32_t {
  // Where a name has two types, the first is the destination's and the second the source's:
  // abs_i32_u8 reads bytes and writes 32-bit integers. A single type serves both sides.
  abs_i32_u8,
  abs_u8_i32,
  abs_i32,
  abs_f32,
  add_u8,
  add_i32_u8,
  add_i32,
  add_f32,
  mla_f32,
  sub_u8,
  sub_i32_u8,
  sub_i32,
  sub_u16,
  sub_f32,
  abssub_u8,
  abssub_i32_u8,
  abssub_i32,
  abssub_u16,
  abssub_f32,
  mul_u8,
  mul_i32_u8,
  mul_i32,
  mul_u16,
  mul_f32,
  div_i32,
  div_f32,
  max_u8,
  max_i32_u8,
  max_i32,
  max_f32,
  min_u8,
  min_i32_u8,
  min_i32,
  min_u16,
  min_f32,
  // From here to the shifts the second operand is a constant. nsub is pixel minus constant and
  // nsubr is constant minus pixel.
  nsub_u8,
  nsub_i32_u8,
  nsub_i32,
  nsub_u16,
  nsub_f32,
  nsubr_u8,
  nsubr_i32_u8,
  nsubr_i32,
  nsubr_f32,
  nadd_u8,
  nadd_i32_u8,
  nadd_i32,
  nadd_u16,
  nadd_f32,
  nmul_u8,
  nmul_i32_u8,
  nmul_i32,
  nmul_u16,
  nmul_f32,
  nmax_u8,
  nmax_i32_u8,
  nmax_i32,
  nmax_u16,
  nmax_f32,
  nmin_u8,
  nmin_i32_u8,
  nmin_i32,
  nmin_u16,
  nmin_f32,
  // shifts, destination from source; the count is already reduced to 0..255
  shr_u8_u8,
  shr_u8_i32,
  shr_u8_u16,
  shl_u8_u16,
  shr_i32_u8,
  shr_i32_i32,
  shr_u16_u8,
  shl_u16_u8,
  shr_u16_i32,
  shr_u16_u16,
  shl_u16_u16,
};

// What rule_of decides for one format pair. src is the sample type of both sources, and strips
// tells run_rule whether to fork the rows or run them in one call.
struct Rule {
  K k;
  Sample src;
  Sample dst;
  bool strips;
};

// One job over rows [top, bottom) of the destination; src2 is NULL for the one-source operations.
struct ArithJob {
  const ImageProc* proc;
  Image* dst;
  const Image* src1;
  const Image* src2;
  int32_t left;
  // Together with bottom, this is refilled by run_row_strips for each strip through the pointers
  // that run_rule passes, so the record must stay writable while strips are being forked.
  int32_t top;
  int32_t right;
  int32_t bottom;
  K k;
  int32_t ki;  // integer constant or shift count
  float kf;    // FLOAT constant
};

// f may return a wider type, and the cast to Td then keeps the low bits, so any clamping has to
// happen inside f. Each element is loaded before its result is stored, which lets d be a or b when
// Ts and Td have the same size; a widening kernel run in place would overwrite source elements it
// has not read yet.
template <typename Ts, typename Td, typename F>
inline void each2(uint8_t* d, const uint8_t* a, const uint8_t* b, int32_t n, F f) {
  for (int32_t i = 0; i < n; ++i) store<Td>(d, i, Td(f(load<Ts>(a, i), load<Ts>(b, i))));
}
template <typename Ts, typename Td, typename F>
inline void each1(uint8_t* d, const uint8_t* a, int32_t n, F f) {
  for (int32_t i = 0; i < n; ++i) store<Td>(d, i, Td(f(load<Ts>(a, i))));
}

// Taking 64-bit values lets callers combine a pixel with any 32-bit constant before clamping,
// without overflow.
inline int64_t clamp64(int64_t v, int64_t lo, int64_t hi) {
  return v < lo ? lo : v > hi ? hi : v;
}
// Negating as unsigned gives INT32_MIN the magnitude 2147483648, where a signed negation would
// overflow.
inline uint32_t magnitude(int32_t v) {
  return v < 0 ? 0u - uint32_t(v) : uint32_t(v);
}
// Signed overflow is undefined in C++, so the sum is formed unsigned and wraps: 2147483647 + 1
// gives -2147483648. wrap_sub and wrap_mul work in the same way.
inline int32_t wrap_add(int32_t a, int32_t b) {
  return int32_t(uint32_t(a) + uint32_t(b));
}
inline int32_t wrap_sub(int32_t a, int32_t b) {
  return int32_t(uint32_t(a) - uint32_t(b));
}
inline int32_t wrap_mul(int32_t a, int32_t b) {
  return int32_t(uint32_t(a) * uint32_t(b));
}
// Works on the bit pattern, so -0.0 becomes +0.0 and a NaN stays a NaN with its sign removed.
inline float clear_sign(float v) {
  uint32_t u;
  std::memcpy(&u, &v, 4);
  u &= 0x7FFFFFFFu;
  std::memcpy(&v, &u, 4);
  return v;
}
// Shifts by a count of 0..255: 32 and more shift every bit out.
inline uint32_t shr_logical(uint32_t v, int32_t n) {
  return n >= 32 ? 0u : v >> n;
}
// A negative value fills with ones: -5 shifted by 1 gives -3, and by 32 or more gives -1.
inline int32_t shr_arith(int32_t v, int32_t n) {
  return n >= 32 ? (v < 0 ? -1 : 0) : v >> n;
}
inline uint32_t shl(uint32_t v, int32_t n) {
  return n >= 32 ? 0u : v << n;
}

// Where the profile asks for it, whole groups of four go to the flushing kernel and the remainder
// is multiplied plainly: n = 10 sends 8 elements there and leaves 2. The float pointers need
// 4-byte alignment, so if any of the three rows lacks it, the whole row takes the scalar loop.
void mul_f32_row(const ArithJob&, uint8_t* d, const uint8_t* a, const uint8_t* b, int32_t n) {
  int32_t i = 0;
  if constexpr (kImageProcProfile.mul_float_neon_flush) {
    const int32_t nv = n & ~3;
    if ((reinterpret_cast<uintptr_t>(d) | reinterpret_cast<uintptr_t>(a) | reinterpret_cast<uintptr_t>(b)) %
            4 ==
        0) {
      detail::mul_f32_flush_neon(reinterpret_cast<float*>(d), reinterpret_cast<const float*>(a),
                                 reinterpret_cast<const float*>(b), nv);
      i = nv;
    }
  }
  for (; i < n; ++i) store<float>(d, i, load<float>(a, i) * load<float>(b, i));
}

// Handles one row of n elements. The one-source kernels ignore b, the integer kernels with a
// constant or shift take it from ki, and the FLOAT ones from kf. How a result that does not fit is
// treated, by wrapping or by clamping, differs from case to case, so check the case before reusing
// it for another format.
void arith_row(const ArithJob& j, uint8_t* d, const uint8_t* a, const uint8_t* b, int32_t n) {
  const int32_t k = j.ki;
  const float c = j.kf;
  using u8 = uint8_t;
  using u16 = uint16_t;
  using i32 = int32_t;
  switch (j.k) {
    case K::abs_i32_u8:
      return each1<u8, i32>(d, a, n, [](u8 v) { return v; });
    case K::abs_u8_i32:
      // Keeps the low eight bits of the magnitude: -300 becomes 300 and is stored as 44.
      return each1<i32, u8>(d, a, n, [](i32 v) { return magnitude(v) & 0xFF; });
    case K::abs_i32:
      // INT32_MIN has no positive counterpart in 32 bits and comes out unchanged.
      return each1<i32, i32>(d, a, n, [](i32 v) { return i32(magnitude(v)); });
    case K::abs_f32:
      return each1<float, float>(d, a, n, [](float v) { return clear_sign(v); });

    case K::add_u8:
      // Bytes wrap on addition, so 200 + 100 is stored as 44, whereas nadd_u8 clamps at 255.
      return each2<u8, u8>(d, a, b, n, [](u8 x, u8 y) { return (x + y) & 0xFF; });
    case K::add_i32_u8:
      return each2<u8, i32>(d, a, b, n, [](u8 x, u8 y) { return x + y; });
    case K::add_i32:
      return each2<i32, i32>(d, a, b, n, wrap_add);
    case K::add_f32:
      return each2<float, float>(d, a, b, n, [](float x, float y) { return x + y; });

    case K::mla_f32:
      // The destination is also an input: it must hold valid floats beforehand, and each row must
      // be processed exactly once or its product is added twice.
      for (int32_t i = 0; i < n; ++i) {
        const float p = load<float>(a, i) * load<float>(b, i);  // rounded before the addition
        store<float>(d, i, load<float>(d, i) + p);
      }
      return;

    case K::sub_u8:
      // Stops at zero: 10 - 20 gives 0.
      return each2<u8, u8>(d, a, b, n, [](u8 x, u8 y) { return x > y ? x - y : 0; });
    case K::sub_i32_u8:
      // The floor at zero holds for the 32-bit destination too, so 10 - 20 is stored as 0 and not
      // as -10.
      return each2<u8, i32>(d, a, b, n, [](u8 x, u8 y) { return x > y ? x - y : 0; });
    case K::sub_i32:
      return each2<i32, i32>(d, a, b, n, wrap_sub);
    case K::sub_u16:
      // The difference is held to 0..255 although the destination has 16 bits: 1000 - 200 is
      // stored as 255. nsub_u16, by contrast, clamps to 0..65535.
      return each2<u16, u16>(d, a, b, n, [](u16 x, u16 y) { return clamp64(int64_t(x) - y, 0, 255); });
    case K::sub_f32:
      return each2<float, float>(d, a, b, n, [](float x, float y) { return x - y; });

    case K::abssub_u8:
      return each2<u8, u8>(d, a, b, n, [](u8 x, u8 y) { return x > y ? x - y : y - x; });
    case K::abssub_i32_u8:
      return each2<u8, i32>(d, a, b, n, [](u8 x, u8 y) { return x > y ? x - y : y - x; });
    case K::abssub_i32:
      // The subtraction wraps before the magnitude is taken, so distances past 31 bits fold back:
      // 2147483647 against -2147483648 gives 1.
      return each2<i32, i32>(d, a, b, n, [](i32 x, i32 y) { return i32(magnitude(wrap_sub(x, y))); });
    case K::abssub_u16:
      return each2<u16, u16>(d, a, b, n, [](u16 x, u16 y) { return x > y ? x - y : y - x; });
    case K::abssub_f32:
      return each2<float, float>(d, a, b, n, [](float x, float y) { return clear_sign(x - y); });

    case K::mul_u8:
      // Keeps the low byte: 20 x 20 = 400 is stored as 144.
      return each2<u8, u8>(d, a, b, n, [](u8 x, u8 y) { return (x * y) & 0xFF; });
    case K::mul_i32_u8:
      return each2<u8, i32>(d, a, b, n, [](u8 x, u8 y) { return x * y; });
    case K::mul_i32:
      return each2<i32, i32>(d, a, b, n, wrap_mul);
    case K::mul_u16:
      return each2<u16, u16>(d, a, b, n, [](u16 x, u16 y) {
        // One factor is made unsigned because two uint16_t values would otherwise multiply as int,
        // and 65535 x 65535 overflows that. The profile then picks the result of a large product:
        // 300 x 300 = 90000 becomes 24464 when wrapping and 65535 when saturating.
        const uint32_t p = uint32_t(x) * y;
        if constexpr (kImageProcProfile.mul_uint16_wraps) return p & 0xFFFFu;
        return p > 65535u ? 65535u : p;
      });
    case K::mul_f32:
      return mul_f32_row(j, d, a, b, n);

    case K::div_i32:
      // A zero divisor gives 0 and the one quotient past 32 bits keeps its low bits, so no division
      // traps.
      return each2<i32, i32>(d, a, b, n, [](i32 x, i32 y) {
        if (y == 0) return 0;
        if (y == -1) return wrap_sub(0, x);
        return x / y;
      });
    case K::div_f32:
      return each2<float, float>(d, a, b, n, [](float x, float y) { return x / y; });

    case K::max_u8:
      return each2<u8, u8>(d, a, b, n, [](u8 x, u8 y) { return x < y ? y : x; });
    case K::max_i32_u8:
      return each2<u8, i32>(d, a, b, n, [](u8 x, u8 y) { return x < y ? y : x; });
    case K::max_i32:
      return each2<i32, i32>(d, a, b, n, [](i32 x, i32 y) { return x < y ? y : x; });
    case K::max_f32: {
      // The vector kernel's tail of (n mod 4) elements selects by a > b, so a NaN there gives b.
      const int32_t body = kImageProcProfile.max_min_float_nan_tails ? n & ~3 : n;
      // A NaN on either side makes the comparison false, so these elements give a, the opposite of
      // the tail. With the flag set and n = 10, eight elements go here and two to the tail;
      // without it the tail is empty.
      each2<float, float>(d, a, b, body, [](float x, float y) { return x <= y ? y : x; });
      return each2<float, float>(d + 4 * size_t(body), a + 4 * size_t(body), b + 4 * size_t(body), n - body,
                                 [](float x, float y) { return x > y ? x : y; });
    }

    case K::min_u8:
      if constexpr (kImageProcProfile.min_neon) return detail::min_u8_neon(d, a, b, n);
      return each2<u8, u8>(d, a, b, n, [](u8 x, u8 y) { return x < y ? x : y; });
    case K::min_i32_u8:
      return each2<u8, i32>(d, a, b, n, [](u8 x, u8 y) { return x < y ? x : y; });
    case K::min_i32:
      return each2<i32, i32>(d, a, b, n, [](i32 x, i32 y) { return x < y ? x : y; });
    case K::min_u16:
      if constexpr (kImageProcProfile.min_neon) {
        // The vector kernel takes typed pointers, so rows at odd addresses fall through to the
        // byte-wise loader below, which gives the same minimum.
        if ((reinterpret_cast<uintptr_t>(d) | reinterpret_cast<uintptr_t>(a) |
             reinterpret_cast<uintptr_t>(b)) %
                2 ==
            0)
          return detail::min_u16_neon(reinterpret_cast<uint16_t*>(d), reinterpret_cast<const uint16_t*>(a),
                                      reinterpret_cast<const uint16_t*>(b), n);
      }
      return each2<u16, u16>(d, a, b, n, [](u16 x, u16 y) { return x < y ? x : y; });
    case K::min_f32: {
      // The vector kernel's tail of (n mod 8) elements selects by b < a, so a NaN there gives a.
      const int32_t body = kImageProcProfile.max_min_float_nan_tails ? n & ~7 : n;
      // Here a NaN on either side gives b. With the flag set and n = 13, eight elements go here
      // and five to the tail; with it clear, all thirteen do.
      each2<float, float>(d, a, b, body, [](float x, float y) { return x <= y ? x : y; });
      return each2<float, float>(d + 4 * size_t(body), a + 4 * size_t(body), b + 4 * size_t(body), n - body,
                                 [](float x, float y) { return y < x ? y : x; });
    }

    case K::nsub_u8:
      // The difference is formed in 64 bits because k can be any 32-bit value: 5 minus -300 is
      // 305, stored as 255.
      return each1<u8, u8>(d, a, n, [k](u8 v) { return clamp64(int64_t(v) - k, 0, 255); });
    case K::nsub_i32_u8:
      // Integer destinations of 32 bits wrap instead of clamping, and may go negative: 5 minus 10
      // is stored as -5.
      return each1<u8, i32>(d, a, n, [k](u8 v) { return wrap_sub(v, k); });
    case K::nsub_i32:
      return each1<i32, i32>(d, a, n, [k](i32 v) { return wrap_sub(v, k); });
    case K::nsub_u16:
      return each1<u16, u16>(d, a, n, [k](u16 v) { return clamp64(int64_t(v) - k, 0, 65535); });
    case K::nsub_f32:
      return each1<float, float>(d, a, n, [c](float v) { return v - c; });

    case K::nsubr_u8:
      return each1<u8, u8>(d, a, n, [k](u8 v) { return clamp64(int64_t(k) - v, 0, 255); });
    case K::nsubr_i32_u8:
      return each1<u8, i32>(d, a, n, [k](u8 v) { return wrap_sub(k, v); });
    case K::nsubr_i32:
      return each1<i32, i32>(d, a, n, [k](i32 v) { return wrap_sub(k, v); });
    case K::nsubr_f32:
      return each1<float, float>(d, a, n, [c](float v) { return c - v; });

    case K::nadd_u8:
      return each1<u8, u8>(d, a, n, [k](u8 v) { return clamp64(int64_t(v) + k, 0, 255); });
    case K::nadd_i32_u8:
      return each1<u8, i32>(d, a, n, [k](u8 v) { return wrap_add(v, k); });
    case K::nadd_i32:
      return each1<i32, i32>(d, a, n, [k](i32 v) { return wrap_add(v, k); });
    case K::nadd_u16:
      // This one wraps where the 8-bit form clamps: 65000 + 1000 is stored as 464.
      return each1<u16, u16>(d, a, n, [k](u16 v) { return (uint32_t(v) + uint32_t(k)) & 0xFFFFu; });
    case K::nadd_f32:
      return each1<float, float>(d, a, n, [c](float v) { return c + v; });

    case K::nmul_u8:
      // k is the constant already cut to a whole number by constant_of, so a factor of 1.5 acts as
      // 1 and 0.5 as 0. Fractional factors take effect in the FLOAT kernel.
      return each1<u8, u8>(d, a, n, [k](u8 v) { return clamp64(int64_t(v) * k, 0, 255); });
    case K::nmul_i32_u8:
      return each1<u8, i32>(d, a, n, [k](u8 v) { return wrap_mul(v, k); });
    case K::nmul_i32:
      return each1<i32, i32>(d, a, n, [k](i32 v) { return wrap_mul(v, k); });
    case K::nmul_u16:
      return each1<u16, u16>(d, a, n, [k](u16 v) { return clamp64(int64_t(v) * k, 0, 65535); });
    case K::nmul_f32:
      return each1<float, float>(d, a, n, [c](float v) { return c * v; });

    // The integer constant is compared as a signed number and stored with the destination's width.
    case K::nmax_u8:
      // With k = 300 every byte is below k, so the whole row becomes 300 & 0xFF = 44; with k = -1
      // no byte is, and the row is copied.
      return each1<u8, u8>(d, a, n, [k](u8 v) { return v < k ? uint32_t(k) & 0xFF : v; });
    case K::nmax_i32_u8:
      return each1<u8, i32>(d, a, n, [k](u8 v) { return v < k ? k : v; });
    case K::nmax_i32:
      return each1<i32, i32>(d, a, n, [k](i32 v) { return v < k ? k : v; });
    case K::nmax_u16:
      return each1<u16, u16>(d, a, n, [k](u16 v) { return v < k ? uint32_t(k) & 0xFFFF : v; });
    case K::nmax_f32:
      // A NaN pixel stays NaN, and a NaN constant leaves the pixels as they are.
      return each1<float, float>(d, a, n, [c](float v) { return c >= v ? c : v; });

    case K::nmin_u8:
      // For k = -1 no byte is below k, so every element takes its low byte, 255.
      return each1<u8, u8>(d, a, n, [k](u8 v) { return v < k ? v : uint32_t(k) & 0xFF; });
    case K::nmin_i32_u8:
      return each1<u8, i32>(d, a, n, [k](u8 v) { return v > k ? k : v; });
    case K::nmin_i32:
      return each1<i32, i32>(d, a, n, [k](i32 v) { return v > k ? k : v; });
    case K::nmin_u16:
      return each1<u16, u16>(d, a, n, [k](u16 v) { return v < k ? v : uint32_t(k) & 0xFFFF; });
    case K::nmin_f32:
      // Unlike the maximum above, a NaN pixel is replaced by the constant here, and a NaN constant
      // replaces every pixel.
      return each1<float, float>(d, a, n, [c](float v) { return v <= c ? v : c; });

    case K::shr_u8_u8:
      return each1<u8, u8>(d, a, n, [k](u8 v) { return shr_logical(v, k); });
    case K::shr_u8_i32:
      // The arithmetic shift comes first and the cut to a byte second: -256 shifted by 4 is -16,
      // stored as 240.
      return each1<i32, u8>(d, a, n, [k](i32 v) { return uint32_t(shr_arith(v, k)) & 0xFF; });
    case K::shr_u8_u16:
      return each1<u16, u8>(d, a, n, [k](u16 v) { return shr_logical(v, k) & 0xFF; });
    case K::shl_u8_u16:
      // Bits shifted past the low byte are lost: 0x0123 shifted left by 4 is stored as 0x30.
      return each1<u16, u8>(d, a, n, [k](u16 v) { return shl(v, k) & 0xFF; });
    case K::shr_i32_u8:
      return each1<u8, i32>(d, a, n, [k](u8 v) { return i32(shr_logical(v, k)); });
    case K::shr_i32_i32:
      return each1<i32, i32>(d, a, n, [k](i32 v) { return shr_arith(v, k); });
    case K::shr_u16_u8:
      return each1<u8, u16>(d, a, n, [k](u8 v) { return shr_logical(v, k); });
    case K::shl_u16_u8:
      return each1<u8, u16>(d, a, n, [k](u8 v) { return shl(v, k) & 0xFFFF; });
    case K::shr_u16_i32:
      return each1<i32, u16>(d, a, n, [k](i32 v) { return uint32_t(shr_arith(v, k)) & 0xFFFF; });
    case K::shr_u16_u16:
      return each1<u16, u16>(d, a, n, [k](u16 v) { return shr_logical(v, k); });
    case K::shl_u16_u16:
      return each1<u16, u16>(d, a, n, [k](u16 v) { return shl(v, k) & 0xFFFF; });
  }
}

// Task entry for the executor, also called directly by run_rule when the job is not split. Rows
// are clipped to the image, so a strip may reach past the last row without touching memory beyond
// it. Width and height come from the destination, which images_fit has matched against the
// sources.
int32_t arith_task(void* data) {
  const ArithJob& j = *static_cast<const ArithJob*>(data);
  const int32_t w = j.dst->width, h = j.dst->height;
  const PlaneRef d = plane_ref(j.dst, 0, w, h);
  const PlaneRef a = plane_ref(j.src1, 0, w, h);
  // plane_ref needs an image, so one-source jobs pass the first source again; their kernels do not
  // read these rows.
  const PlaneRef b = plane_ref(j.src2 != nullptr ? j.src2 : j.src1, 0, w, h);
  for (int32_t y = j.top < 0 ? 0 : j.top; y < j.bottom && y < h; ++y)
    arith_row(j, d.row(y), a.row(y), b.row(y), w);
  return VNR_OK;
}

// ============================================================================ pair tables

enum class Op : int32_t {
  abs,
  add,
  mla,
  sub,
  abssub,
  mul,
  div,
  max,
  min,
  n_sub,
  n_subr,
  n_add,
  n_mul,
  n_max,
  n_min
};

constexpr Sample U8 = Sample::u8, U16 = Sample::u16, I32 = Sample::i32, F32 = Sample::f32;

// Maps an operation and a (destination << 8) | source code to a kernel. In the codes 0x38 stands
// for bytes, 0x39 for INT32, 0x3C for UINT16 and 0x3E for FLOAT, while 0x1A and 0x1C are YUV
// formats whose luma is read as bytes. A false result means the pair is refused, and *r is then
// left as it was.
bool rule_of(Op op, int32_t pair, Rule* r) {
  // Returning true lets a case fill the rule and report success in one statement. Behind a
  // condition and &&, a profile that lacks the pair skips the fill and returns false.
  const auto set = [r](K k, Sample s, Sample d, bool strips) {
    *r = Rule{k, s, d, strips};
    return true;
  };
  // Gates UINT16 for subtracting, adding and multiplying a constant. The constant maximum and
  // minimum take UINT16 whatever this flag says, and the reversed subtraction has no UINT16 pair.
  const bool n16 = kImageProcProfile.n_ops_uint16;
  switch (op) {
    case Op::abs:
      switch (pair) {
        case 0x3938:
          return set(K::abs_i32_u8, U8, I32, false);
        case 0x3839:
          return set(K::abs_u8_i32, I32, U8, false);
        case 0x3939:
          return set(K::abs_i32, I32, I32, false);
        case 0x3E3E:
          return set(K::abs_f32, F32, F32, false);
      }
      return false;
    case Op::add:
      switch (pair) {
        case 0x3838:
        case 0x381A:
        case 0x381C:
        case 0x1A1A:
        case 0x1C1C:
          // For YUV destinations just plane 0 is processed, so the chroma planes keep whatever
          // they held.
          return set(K::add_u8, U8, U8, false);
        case 0x3938:
          return set(K::add_i32_u8, U8, I32, false);
        case 0x3939:
          return set(K::add_i32, I32, I32, false);
        case 0x3E3E:
          return set(K::add_f32, F32, F32, true);
      }
      return false;
    case Op::mla:
      return pair == 0x3E3E && set(K::mla_f32, F32, F32, true);
    case Op::sub:
      switch (pair) {
        case 0x381A:
          // The flag decides about 0x381A alone; 0x381C has no case in this operation and is
          // refused on every profile.
          if (!kImageProcProfile.sub_uint8_from_yuv) return false;
          [[fallthrough]];
        case 0x3838:
        case 0x1A1A:
        case 0x1C1C:
          return set(K::sub_u8, U8, U8, false);
        case 0x3938:
          return set(K::sub_i32_u8, U8, I32, false);
        case 0x3939:
          return set(K::sub_i32, I32, I32, false);
        case 0x3C3C:
          return set(K::sub_u16, U16, U16, false);
        case 0x3E3E:
          return set(K::sub_f32, F32, F32, true);
      }
      return false;
    // The pairs 0x381A and 0x381C are absent because ImageProc_abssub sends them to
    // colour_difference before this table is consulted.
    case Op::abssub:
      switch (pair) {
        case 0x3838:
        case 0x1A1A:
        case 0x1C1C:
          return set(K::abssub_u8, U8, U8, false);
        case 0x3938:
          return set(K::abssub_i32_u8, U8, I32, false);
        case 0x3939:
          return set(K::abssub_i32, I32, I32, false);
        case 0x3C3C:
          return set(K::abssub_u16, U16, U16, false);
        case 0x3E3E:
          return set(K::abssub_f32, F32, F32, false);
      }
      return false;
    case Op::mul:
      switch (pair) {
        case 0x3838:
          return set(K::mul_u8, U8, U8, false);
        case 0x3938:
          return set(K::mul_i32_u8, U8, I32, false);
        case 0x3939:
          return set(K::mul_i32, I32, I32, false);
        case 0x3C3C:
          return set(K::mul_u16, U16, U16, false);
        case 0x3E3E:
          return set(K::mul_f32, F32, F32, true);
      }
      return false;
    case Op::div:
      switch (pair) {
        case 0x3939:
          return set(K::div_i32, I32, I32, false);
        case 0x3E3E:
          return set(K::div_f32, F32, F32, true);
      }
      return false;
    case Op::max:
      switch (pair) {
        case 0x3838:
          return set(K::max_u8, U8, U8, false);
        case 0x3938:
          return set(K::max_i32_u8, U8, I32, false);
        case 0x3939:
          return set(K::max_i32, I32, I32, false);
        case 0x3E3E:
          return set(K::max_f32, F32, F32, false);
      }
      return false;
    case Op::min: {
      // With min_inline set, every minimum runs on the calling thread. The widening pair 0x3938
      // does so in either case.
      const bool strips = !kImageProcProfile.min_inline;
      switch (pair) {
        case 0x3838:
          return set(K::min_u8, U8, U8, strips);
        case 0x3938:
          return set(K::min_i32_u8, U8, I32, false);
        case 0x3939:
          return set(K::min_i32, I32, I32, strips);
        case 0x3C3C:
          return kImageProcProfile.min_uint16 && set(K::min_u16, U16, U16, strips);
        case 0x3E3E:
          return set(K::min_f32, F32, F32, strips);
      }
      return false;
    }
    case Op::n_sub:
      switch (pair) {
        case 0x3838:
          return set(K::nsub_u8, U8, U8, false);
        case 0x3938:
          return set(K::nsub_i32_u8, U8, I32, false);
        case 0x3939:
          return set(K::nsub_i32, I32, I32, false);
        case 0x3C3C:
          return n16 && set(K::nsub_u16, U16, U16, false);
        case 0x3E3E:
          return set(K::nsub_f32, F32, F32, false);
      }
      return false;
    case Op::n_subr:
      switch (pair) {
        case 0x3838:
          return set(K::nsubr_u8, U8, U8, false);
        case 0x3938:
          return set(K::nsubr_i32_u8, U8, I32, false);
        case 0x3939:
          return set(K::nsubr_i32, I32, I32, false);
        case 0x3E3E:
          return set(K::nsubr_f32, F32, F32, false);
      }
      return false;
    case Op::n_add:
      switch (pair) {
        case 0x3838:
          return set(K::nadd_u8, U8, U8, false);
        case 0x3938:
          return set(K::nadd_i32_u8, U8, I32, false);
        case 0x3939:
          return set(K::nadd_i32, I32, I32, false);
        case 0x3C3C:
          return n16 && set(K::nadd_u16, U16, U16, false);
        case 0x3E3E:
          return set(K::nadd_f32, F32, F32, false);
      }
      return false;
    case Op::n_mul:
      switch (pair) {
        case 0x3838:
          return set(K::nmul_u8, U8, U8, false);
        case 0x3938:
          return set(K::nmul_i32_u8, U8, I32, false);
        case 0x3939:
          return set(K::nmul_i32, I32, I32, false);
        case 0x3C3C:
          return n16 && set(K::nmul_u16, U16, U16, false);
        case 0x3E3E:
          return set(K::nmul_f32, F32, F32, false);
      }
      return false;
    case Op::n_max:
      switch (pair) {
        case 0x3838:
          return set(K::nmax_u8, U8, U8, false);
        case 0x3938:
          return set(K::nmax_i32_u8, U8, I32, false);
        case 0x3939:
          return set(K::nmax_i32, I32, I32, false);
        case 0x3C3C:
          return set(K::nmax_u16, U16, U16, false);
        case 0x3E3E:
          return set(K::nmax_f32, F32, F32, false);
      }
      return false;
    case Op::n_min:
      switch (pair) {
        case 0x3838:
          return set(K::nmin_u8, U8, U8, false);
        case 0x3938:
          return set(K::nmin_i32_u8, U8, I32, false);
        case 0x3939:
          return set(K::nmin_i32, I32, I32, false);
        case 0x3C3C:
          return set(K::nmin_u16, U16, U16, false);
        case 0x3E3E:
          return set(K::nmin_f32, F32, F32, false);
      }
      return false;
  }
  return false;
}

// Checks of the caller images of an element-wise operation: the sources have the destination's size,
// the second source the first one's sample type, and every plane 0 holds its rows.
bool images_fit(const Image* dst, const Image* s1, const Image* s2, const Rule& r) {
  if (!same_size(s1, dst)) return false;
  // Sample types are compared and not formats, so a UINT8 image can be the second source beside a
  // YUV one. The kernel reads both sources with the same element type, so a different type here
  // would misread the rows.
  if (s2 != nullptr && (!same_size(s2, dst) || sample_of(s2->format) != sample_of(s1->format))) return false;
  if (!image_holds(dst, bytes_of(r.dst), ChromaUse::none) ||
      !image_holds(s1, bytes_of(r.src), ChromaUse::none))
    return false;
  return s2 == nullptr || image_holds(s2, bytes_of(r.src), ChromaUse::none);
}

// Expects checked images. The job sits on this stack, which is sound because run_row_strips joins
// before returning. A height of 100 gives strips of 16 rows, so seven of them.
ErrorCode run_rule(ImageProc* proc, const Rule& r, Image* dst, const Image* s1, const Image* s2, int32_t ki,
                   float kf) {
  const int32_t h = dst->height;
  ArithJob job{proc, dst, s1, s2, 0, 0, dst->width, h, r.k, ki, kf};
  // An unsplit job ignores the executor and reports success; a split one returns the executor's
  // own failures.
  if (!r.strips) {
    arith_task(&job);
    return VNR_OK;
  }
  return run_row_strips(proc, arith_task, &job, int32_t(sizeof job), &job.top, &job.bottom, h,
                        fixed_strip_rows(h));
}

// The common path of the element-wise operations: null checks, then the rule, then the images, and
// only then the work. An unsupported format pair gives the same VNR_ERROR_PARAM as an image that
// does not fit. two_sources is what tells a forgotten second image from an operation that has
// none.
ErrorCode run_op(ImageProc* proc, Op op, Image* dst, const Image* s1, const Image* s2, bool two_sources,
                 int32_t ki = 0, float kf = 0.0f) {
  if (proc == nullptr || dst == nullptr || s1 == nullptr || (two_sources && s2 == nullptr))
    return VNR_ERROR_PARAM;
  Rule r;
  if (!rule_of(op, format_pair(dst->format, s1->format), &r)) return VNR_ERROR_PARAM;
  if (!images_fit(dst, s1, s2, r)) return VNR_ERROR_PARAM;
  return run_rule(proc, r, dst, s1, s2, ki, kf);
}

// The integer constant: value + bias in double precision, truncated toward zero, saturated; NaN gives 0.
int32_t constant_of(float value, double bias) {
  const double v = double(value) + bias;
  if (v != v) return 0;
  // The limits are tested in double precision, which represents both exactly, because an
  // out-of-range conversion to int32_t is undefined.
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return int32_t(v);
}

ErrorCode run_constant(ImageProc* proc, Op op, Image* dst, const Image* src, float value) {
  // The bias lifts a value that float rounding left just under a whole number. 2.999995 becomes 3
  // with 1e-5 but stays 2 with 1e-9, so the smaller bias makes the multiplier less forgiving.
  const double bias = op == Op::n_mul && kImageProcProfile.n_mul_small_bias ? 1e-9 : 1e-5;
  // Both forms of the constant travel with the job, the biased integer and the untouched float;
  // the kernel picked from the formats decides which is read.
  return run_op(proc, op, dst, src, nullptr, false, constant_of(value, bias), value);
}

// ============================================================================ colour difference

struct ColourDiffJob {
  const ImageProc* proc;
  int32_t top;
  int32_t bottom;
  Image* dst;
  const Image* src1;
  const Image* src2;
};

// Bytes of a chroma row the colour difference reads, and the step between chroma rows.
int32_t colour_chroma_read(int32_t w) {
  // An odd last column copies its left neighbour, so its chroma pair is not read: width 5 reads 4
  // bytes. Width 1 has no neighbour and reads its one pair.
  return w == 1 ? 2 : 2 * (w / 2);
}
// Depending on the profile, chroma rows are taken to lie one image width apart or one plane pitch
// apart. colour_source_fits and colour_diff_task both use this function, so the rows checked are
// the rows read.
int32_t colour_chroma_step(const Image* im) {
  return kImageProcProfile.colour_diff_chroma_rows_width ? im->width : plane_pitch(im, 1);
}

// The Q15 chroma terms of one block, then the pixel: the largest |dY + t| over R, G and B, at most 255.
struct ChromaTerms {
  int32_t r, g, b;
};
// 16384 is half of 1 << 15 and rounds each term. For du = 0 and dv = 10 the terms are 14, -7 and
// 0; the shift floors, which is why the green one is -7.
inline ChromaTerms chroma_terms(int32_t du, int32_t dv) {
  return {(45941 * dv + 16384) >> 15, (-11272 * du - 23396 * dv + 16384) >> 15, (58065 * du + 16384) >> 15};
}
// Continuing with terms 14, -7 and 0, a luma difference of 5 gives magnitudes 19, 2 and 5, so the
// pixel is 19.
inline uint8_t colour_pixel(int32_t dy, const ChromaTerms& t) {
  const auto mag = [](int32_t v) { return v < 0 ? -v : v; };
  int32_t m = mag(dy + t.r);
  m = mag(dy + t.g) > m ? mag(dy + t.g) : m;
  m = mag(dy + t.b) > m ? mag(dy + t.b) : m;
  return uint8_t(m > 255 ? 255 : m);
}

// Works on pairs of luma rows sharing one chroma row, so a strip has to start on an even row;
// otherwise rows would be paired across a chroma boundary.
int32_t colour_diff_task(void* data) {
  const ColourDiffJob& j = *static_cast<const ColourDiffJob*>(data);
  const int32_t w = j.dst->width, h = j.dst->height;
  const PlaneRef d = plane_ref(j.dst, 0, w, h), a = plane_ref(j.src1, 0, w, h),
                 b = plane_ref(j.src2, 0, w, h);
  const int32_t step1 = colour_chroma_step(j.src1), step2 = colour_chroma_step(j.src2);
  // The chroma byte order is read from the first source and applied to both.
  const bool vu = j.src1->format == IMAGE_FORMAT_YVU420_SEMIPLANAR;
  const int32_t iu = vu ? 1 : 0, iv = vu ? 0 : 1;
  for (int32_t y = j.top < 0 ? 0 : j.top; y < j.bottom && y < h; y += 2) {
    const int32_t yn = y + 1 < h ? y + 1 : y;  // an odd last row pairs with itself
    const uint8_t* c1 = j.src1->dat1 + int64_t(y / 2) * step1;
    const uint8_t* c2 = j.src2->dat1 + int64_t(y / 2) * step2;
    uint8_t* d0 = d.row(y);
    // When the last row stands alone, d1 and d0 are the same row and receive the same values
    // twice.
    uint8_t* d1 = d.row(yn);
    const uint8_t *a0 = a.row(y), *a1 = a.row(yn), *b0 = b.row(y), *b1 = b.row(yn);
    int32_t x = 0;
    // Whole groups of eight columns use coarser Q6 coefficients, so they can differ slightly from
    // the loop below: a V difference of 100 with equal luma and U gives 139 here and 140 there.
    if constexpr (kImageProcProfile.colour_diff_q6_groups) {
      x = w & ~7;
      detail::colour_diff_q6_neon(d0, d1, a0, a1, c1, b0, b1, c2, vu, x);
    }
    for (; x + 1 < w; x += 2) {
      // x is even, so it is also the byte offset of the chroma pair that covers columns x and x +
      // 1.
      const ChromaTerms t = chroma_terms(c1[x + iu] - c2[x + iu], c1[x + iv] - c2[x + iv]);
      d0[x] = colour_pixel(a0[x] - b0[x], t);
      d0[x + 1] = colour_pixel(a0[x + 1] - b0[x + 1], t);
      d1[x] = colour_pixel(a1[x] - b1[x], t);
      d1[x + 1] = colour_pixel(a1[x + 1] - b1[x + 1], t);
    }
    if (w == 1) {
      // The lone column has no left neighbour to copy: it takes chroma pair 0.
      const ChromaTerms t = chroma_terms(c1[iu] - c2[iu], c1[iv] - c2[iv]);
      d0[0] = colour_pixel(a0[0] - b0[0], t);
      d1[0] = colour_pixel(a1[0] - b1[0], t);
    } else if (w & 1) {
      d0[w - 1] = d0[w - 2];
      d1[w - 1] = d1[w - 2];
    }
  }
  return VNR_OK;
}

// Accepts a source with semi-planar chroma and the destination's size. Empty images pass before
// the chroma pointer is looked at.
bool colour_source_fits(const Image* s, const Image* dst) {
  if (!image_is_any_semiplanar(s->format) || !same_size(s, dst) || !image_holds(s, 1, ChromaUse::none))
    return false;
  const int32_t w = s->width, h = s->height;
  if (w == 0 || h == 0) return true;
  if (s->dat1 == nullptr) return false;
  // The plane's own rows hold the bytes read from each chroma row and are no shorter than the step
  // between the rows read.
  const int32_t rows = (h + 1) / 2, step = colour_chroma_step(s), own = plane_pitch(s, 1);
  const int32_t read = colour_chroma_read(w);
  // The step matters only when there is a second chroma row to reach. For a 5 x 4 image with
  // width-spaced rows, 4 bytes are read per row, the step is 5, and the plane's own pitch must be
  // at least 5.
  return own >= read && own >= step && (rows == 1 || step >= read);
}

ErrorCode colour_difference(ImageProc* proc, Image* dst, const Image* src1, const Image* src2) {
  if (!image_holds(dst, 1, ChromaUse::none) || !colour_source_fits(src1, dst) ||
      !colour_source_fits(src2, dst))
    return VNR_ERROR_PARAM;
  const int32_t h = dst->height;
  // A height of 30 gives strips of 8 rows starting at 0, 8, 16 and 24. The starts must be even
  // because colour_diff_task advances two rows at a time from its top.
  ColourDiffJob job{proc, 0, h, dst, src1, src2};
  // Quarter strips: a quarter of the height rounded up to a multiple of 4, so strips hold whole row pairs.
  return run_row_strips(proc, colour_diff_task, &job, int32_t(sizeof job), &job.top, &job.bottom, h,
                        ((h + 3) / 4 + 3) & ~3);
}

// ============================================================================ blend

inline uint8_t mix(int32_t a, int32_t b, int32_t m) {
  // Weights are in units of 1/128: 128 yields a, 0 yields b. The shift truncates, so a = 101, b =
  // 100, m = 64 gives 100.
  return uint8_t((m * a + (128 - m) * b) >> 7);
}
inline uint8_t mixr(int32_t a, int32_t b, int32_t m) {
  // Adding 64, half of the divisor, rounds to nearest, and the same inputs give 101.
  return uint8_t((m * a + (128 - m) * b + 64) >> 7);
}

// Rows [max(top, 0), min(bottom, h)) of a YUV 4:2:0 semi-planar blend: the luma row, and on even rows
// the chroma row, byte j of which takes the weight of luma column j (the byte past an odd last column
// that column's weight).
int32_t blend_yuv_task(void* data) {
  const ImageProcBlendTask& t = *static_cast<const ImageProcBlendTask*>(data);
  const int32_t w = t.dst->width, h = t.dst->height;
  const PlaneRef d0 = plane_ref(t.dst, 0, w, h), a0 = plane_ref(t.a, 0, w, h), b0 = plane_ref(t.b, 0, w, h);
  const PlaneRef d1 = plane_ref(t.dst, 1, w, h), a1 = plane_ref(t.a, 1, w, h), b1 = plane_ref(t.b, 1, w, h);
  const PlaneRef m0 = plane_ref(t.mask, 0, w, h);
  // Columns below nv go through the truncating vector kernel and the rest through mixr, which
  // rounds, so the two parts of a row can differ by one for equal inputs. nv is a multiple of 16,
  // which satisfies the kernel's groups of eight.
  const int32_t nv = kImageProcProfile.blend_yuv_neon ? w & ~15 : 0;
  // Chroma rows have an even byte count: width 5 gives 6 bytes, and byte 5 reuses the weight of
  // column 4.
  const int32_t cb = 2 * ((w + 1) / 2);
  for (int32_t y = t.top < 0 ? 0 : t.top; y < t.bottom && y < h; ++y) {
    const uint8_t* m = m0.row(y);
    uint8_t* d = d0.row(y);
    const uint8_t *a = a0.row(y), *b = b0.row(y);
    detail::blend_row_neon(d, a, b, m, nv);
    for (int32_t x = nv; x < w; ++x) d[x] = mixr(a[x], b[x], m[x]);
    // A chroma row is blended once, with the mask of the even luma row. The test uses the absolute
    // row number, so two strips cannot both write the same chroma row.
    if (y & 1) continue;
    // The pointers now move to the chroma plane, while m stays on the luma row's weights.
    d = d1.row(y / 2);
    a = a1.row(y / 2);
    b = b1.row(y / 2);
    detail::blend_row_neon(d, a, b, m, nv);
    for (int32_t x = nv; x < cb; ++x) d[x] = mixr(a[x], b[x], m[x < w ? x : w - 1]);
  }
  return VNR_OK;
}

// RGB888 rows through the wrapper: one weight per byte.
int32_t blend_rgb_task(void* data) {
  const ImageProcBlendTask& t = *static_cast<const ImageProcBlendTask*>(data);
  const int32_t w = t.dst->width, h = t.dst->height;
  const PlaneRef d0 = plane_ref(t.dst, 0, w, h), a0 = plane_ref(t.a, 0, w, h), b0 = plane_ref(t.b, 0, w, h);
  const PlaneRef m0 = plane_ref(t.mask, 0, w, h);
  // Here each of the 3 x w colour bytes has its own weight, unlike RGB888 in ImageProc_blend,
  // where the three bytes of a pixel share one.
  const int32_t n = 3 * w;
  for (int32_t y = t.top < 0 ? 0 : t.top; y < t.bottom && y < h; ++y) {
    uint8_t* d = d0.row(y);
    const uint8_t *a = a0.row(y), *b = b0.row(y), *m = m0.row(y);
    for (int32_t i = 0; i < n; ++i) d[i] = mixr(a[i], b[i], m[i]);
  }
  return VNR_OK;
}

// a and b have the destination's size and b a's format, both hold the destination's layout; the mask
// has one byte per weight and holds mask_row_bytes per row over the destination's height.
bool blend_fits(const Image* dst, const Image* a, const Image* b, const Image* mask, int32_t bpp,
                ChromaUse chroma, int64_t mask_row_bytes, bool mask_same_width) {
  if (a == nullptr || b == nullptr || mask == nullptr) return false;
  if (!same_size(a, dst) || !same_size(b, dst) || b->format != a->format) return false;
  // The width test is dropped for masks with three weights per pixel, whose image width need not
  // equal the destination's; their length is checked through mask_row_bytes instead.
  if (mask->height != dst->height || (mask_same_width && mask->width != dst->width)) return false;
  if (plane0_pixel_bytes(mask->format) != 1 || !plane_holds(mask, 0, mask_row_bytes, dst->height))
    return false;
  return image_holds(dst, bpp, chroma) && image_holds(a, bpp, chroma) && image_holds(b, bpp, chroma);
}

}  // namespace

// ============================================================================ image by image

ErrorCode ImageProc_abs(ImageProc* proc, Image* dst, const Image* src) {
  return run_op(proc, Op::abs, dst, src, nullptr, false);
}
ErrorCode ImageProc_add(ImageProc* proc, Image* dst, const Image* src1, const Image* src2) {
  return run_op(proc, Op::add, dst, src1, src2, true);
}
// Accepts FLOAT images alone and adds the product to what dst already holds, so dst must be
// initialised.
ErrorCode ImageProc_mla(ImageProc* proc, Image* dst, const Image* src1, const Image* src2) {
  return run_op(proc, Op::mla, dst, src1, src2, true);
}
ErrorCode ImageProc_sub(ImageProc* proc, Image* dst, const Image* src1, const Image* src2) {
  return run_op(proc, Op::sub, dst, src1, src2, true);
}
ErrorCode ImageProc_abssub(ImageProc* proc, Image* dst, const Image* src1, const Image* src2) {
  // The formats are needed to choose a path, so the pointers are tested first. A null falls
  // through to run_op, which reports it.
  if (proc != nullptr && dst != nullptr && src1 != nullptr && src2 != nullptr) {
    const int32_t pair = format_pair(dst->format, src1->format);
    if (pair == 0x381A || pair == 0x381C) return colour_difference(proc, dst, src1, src2);
  }
  return run_op(proc, Op::abssub, dst, src1, src2, true);
}
ErrorCode ImageProc_mul(ImageProc* proc, Image* dst, const Image* src1, const Image* src2) {
  return run_op(proc, Op::mul, dst, src1, src2, true);
}
ErrorCode ImageProc_div(ImageProc* proc, Image* dst, const Image* src1, const Image* src2) {
  return run_op(proc, Op::div, dst, src1, src2, true);
}
// There is no UINT16 pair for the maximum of two images, although the maximum with a constant has
// one.
ErrorCode ImageProc_max(ImageProc* proc, Image* dst, const Image* src1, const Image* src2) {
  return run_op(proc, Op::max, dst, src1, src2, true);
}
ErrorCode ImageProc_min(ImageProc* proc, Image* dst, const Image* src1, const Image* src2) {
  return run_op(proc, Op::min, dst, src1, src2, true);
}

// ============================================================================ image and constant

ErrorCode ImageProc_n_sub(ImageProc* proc, Image* dst, const Image* src, float value) {
  return run_constant(proc, Op::n_sub, dst, src, value);
}
// Computes value minus pixel. Byte destinations clamp to 0..255, 32-bit ones wrap.
ErrorCode ImageProc_n_subr(ImageProc* proc, Image* dst, const Image* src, float value) {
  return run_constant(proc, Op::n_subr, dst, src, value);
}
ErrorCode ImageProc_n_add(ImageProc* proc, Image* dst, const Image* src, float value) {
  return run_constant(proc, Op::n_add, dst, src, value);
}
ErrorCode ImageProc_n_mul(ImageProc* proc, Image* dst, const Image* src, float value) {
  return run_constant(proc, Op::n_mul, dst, src, value);
}
ErrorCode ImageProc_n_max(ImageProc* proc, Image* dst, const Image* src, float value) {
  return run_constant(proc, Op::n_max, dst, src, value);
}
ErrorCode ImageProc_n_min(ImageProc* proc, Image* dst, const Image* src, float value) {
  return run_constant(proc, Op::n_min, dst, src, value);
}

// A format switch of its own replaces rule_of because the kernel also depends on the sign of the
// count. After that the job takes the same checks and the same run_rule as the other operations.
ErrorCode ImageProc_n_shift(ImageProc* proc, Image* dst, const Image* src, int32_t count) {
  if (proc == nullptr || dst == nullptr || src == nullptr) return VNR_ERROR_PARAM;
  // Forms with a 16-bit side run in strips and shift left for a negative count; the others take any
  // count as a right shift by its low eight bits.
  const int32_t right = int32_t(uint32_t(count) & 0xFF);
  // Negated as unsigned so that INT32_MIN does not overflow. A count of -3 gives left = 3 and
  // right = 253; a count of 256 gives 0 for both, a shift by nothing.
  const int32_t left = int32_t((0u - uint32_t(count)) & 0xFF);
  const bool neg = count < 0;
  Rule r;
  int32_t n = right;
  switch (format_pair(dst->format, src->format)) {
    case 0x3838:
      // With no left form, a count of -3 shifts right by 253 and clears every byte.
      r = {K::shr_u8_u8, U8, U8, false};
      break;
    case 0x3839:
      r = {K::shr_u8_i32, I32, U8, false};
      break;
    case 0x383C:
      r = {neg ? K::shl_u8_u16 : K::shr_u8_u16, U16, U8, true};
      break;
    case 0x3938:
    case 0x391A:
    case 0x391C:
      r = {K::shr_i32_u8, U8, I32, false};
      break;
    case 0x3939:
      r = {K::shr_i32_i32, I32, I32, false};
      break;
    case 0x3C38:
    case 0x3C1A:
    case 0x3C1C:
      r = {neg ? K::shl_u16_u8 : K::shr_u16_u8, U8, U16, true};
      break;
    case 0x3C39:
      if (!kImageProcProfile.n_shift_uint16_from_int32) return VNR_ERROR_PARAM;
      // This pair has a 16-bit side but runs unsplit and has no left form: a count of -3 shifts
      // right by 253 and leaves 0, or 0xFFFF for negative pixels.
      r = {K::shr_u16_i32, I32, U16, false};
      break;
    case 0x3C3C:
      r = {neg ? K::shl_u16_u16 : K::shr_u16_u16, U16, U16, true};
      break;
    default:
      return VNR_ERROR_PARAM;
  }
  // In this switch the strips flag also marks the forms that have a left shift, so changing the
  // flag for a pair changes how its negative counts are read.
  if (r.strips && neg) n = left;
  if (!images_fit(dst, src, nullptr, r)) return VNR_ERROR_PARAM;
  return run_rule(proc, r, dst, src, nullptr, n, 0.0f);
}

// ============================================================================ blend entry points

ErrorCode ImageProc_blendImageWrapper(ImageProcBlendTask* task) {
  // The caller's record doubles as the working record: left, right, top and bottom are
  // overwritten, so their incoming values do not matter. The other three images are tested for
  // null in blend_fits.
  if (task == nullptr || task->proc == nullptr || task->dst == nullptr) return VNR_ERROR_PARAM;
  Image* dst = task->dst;
  const int32_t w = dst->width, h = dst->height;
  ParallelExecutorTaskFunction fn;
  if (is_420_semiplanar(dst->format)) {
    if (!blend_fits(dst, task->a, task->b, task->mask, 1, ChromaUse::semiplanar420, w, true))
      return VNR_ERROR_PARAM;
    fn = blend_yuv_task;
  } else if (dst->format == IMAGE_FORMAT_RGB888) {
    // The mask must supply 3 x w bytes per row, computed in 64 bits so that a large width does not
    // overflow.
    if (!blend_fits(dst, task->a, task->b, task->mask, 3, ChromaUse::none, 3 * int64_t(w), false))
      return VNR_ERROR_PARAM;
    fn = blend_rgb_task;
  } else {
    return VNR_ERROR_PARAM;
  }
  task->left = 0;
  task->right = w;
  return run_row_strips(task->proc, fn, task, int32_t(sizeof *task), &task->top, &task->bottom, h,
                        fixed_strip_rows(h));
}

// Semi-planar pairs go to the wrapper, which splits the rows and blends chroma as well. Byte and
// RGB888 images are blended below on the calling thread with the truncating mix, so a half-way
// result differs by one from the rounding tasks.
ErrorCode ImageProc_blend(ImageProc* proc, Image* dst, const Image* a, const Image* b, const Image* mask) {
  if (proc == nullptr || dst == nullptr || a == nullptr) return VNR_ERROR_PARAM;
  const int32_t pair = format_pair(dst->format, a->format);
  if (pair == 0x1A1A || pair == 0x1C1C) {
    ImageProcBlendTask task{proc, dst, a, b, mask, 0, 0, 0, 0};
    return ImageProc_blendImageWrapper(&task);
  }
  int32_t bpp;
  if (pair == 0x3838)
    bpp = 1;
  else if (pair == 0x0101)
    bpp = 3;
  else
    return VNR_ERROR_PARAM;
  const int32_t w = dst->width, h = dst->height;
  if (!blend_fits(dst, a, b, mask, bpp, ChromaUse::none, w, true)) return VNR_ERROR_PARAM;
  const PlaneRef d0 = plane_ref(dst, 0, w, h), a0 = plane_ref(a, 0, w, h), b0 = plane_ref(b, 0, w, h);
  const PlaneRef m0 = plane_ref(mask, 0, w, h);
  for (int32_t y = 0; y < h; ++y) {
    uint8_t* d = d0.row(y);
    const uint8_t *ar = a0.row(y), *br = b0.row(y), *m = m0.row(y);
    for (int32_t x = 0; x < w; ++x)
      for (int32_t c = 0; c < bpp; ++c) {
        // All channels of pixel x use m[x]: for RGB888, pixel 2 covers bytes 6..8 under one
        // weight.
        const int32_t i = bpp * x + c;
        d[i] = mix(ar[i], br[i], m[x]);
      }
  }
  return VNR_OK;
}

// ============================================================================ conversions to 8 bits

namespace {

// The source may be larger than the destination; its top-left part of the destination's size is
// what gets converted. Both accepted source types have four bytes per sample, hence the factor 4.
bool conversion_fits(const Image* dst, const Image* src, int32_t format) {
  if (dst == nullptr || src == nullptr || src->format != format) return false;
  if (!image_holds(dst, 1, ChromaUse::none) || src->width < dst->width || src->height < dst->height)
    return false;
  return plane_holds(src, 0, int64_t(dst->width) * 4, dst->height);
}

}  // namespace

ErrorCode ImageProc_ImageInt32_toUint8(ImageProc* proc, Image* dst, const Image* src, int32_t lo,
                                       int32_t hi) {
  if (proc == nullptr || !conversion_fits(dst, src, IMAGE_FORMAT_INT32)) return VNR_ERROR_PARAM;
  const int32_t w = dst->width, h = dst->height;
  const PlaneRef d = plane_ref(dst, 0, w, h), s = plane_ref(src, 0, w, h);
  // Ranges and differences in 64 bits: they pass 32 bits for ranges beyond 2^31.
  int64_t base, range;
  // A proper range from the caller is used as given. Otherwise, with hi <= lo, the smallest and
  // largest values of the converted area become the range.
  if (hi > lo) {
    base = lo;
    range = int64_t(hi) - lo;
  } else {
    // An empty image has no first sample to start the search from.
    if (h < 1 || w < 1) return VNR_OK;
    int32_t mn = load<int32_t>(s.row(0), 0), mx = mn;
    for (int32_t y = 0; y < h; ++y) {
      const uint8_t* r = s.row(y);
      for (int32_t x = 0; x < w; ++x) {
        const int32_t v = load<int32_t>(r, x);
        mn = v < mn ? v : mn;
        mx = v > mx ? v : mx;
      }
    }
    base = mn;
    range = int64_t(mx) - mn;
  }
  // Scale has 20 fraction bits and the shift by 12 leaves a 256-step result. For 0..1000 the scale
  // is 1048, so 500 gives 524000 >> 12 = 127. A flat area has range 0 and scale 0, which avoids
  // the division and yields 0 throughout.
  const int64_t scale = range == 0 ? 0 : 1048576 / range;
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* r = s.row(y);
    uint8_t* o = d.row(y);
    for (int32_t x = 0; x < w; ++x) {
      const int64_t p = (int64_t(load<int32_t>(r, x)) - base) * scale;
      // Values below the range go to 0. The cap is needed at the top as well: a range of 1024 maps
      // its upper end to 256.
      o[x] = uint8_t(p < 0 ? 0 : (p >> 12) > 255 ? 255 : p >> 12);
    }
  }
  return VNR_OK;
}

ErrorCode ImageProc_ImageFloat_toUint8(ImageProc* proc, Image* dst, const Image* src, int32_t lo,
                                       int32_t hi) {
  if (proc == nullptr || !conversion_fits(dst, src, IMAGE_FORMAT_FLOAT)) return VNR_ERROR_PARAM;
  const int32_t w = dst->width, h = dst->height;
  const PlaneRef d = plane_ref(dst, 0, w, h), s = plane_ref(src, 0, w, h);
  float low, high;
  if (hi > lo) {
    low = float(lo);
    high = float(hi);
  } else {
    if (h < 1 || w < 1) return VNR_OK;
    low = high = load<float>(s.row(0), 0);
    for (int32_t y = 0; y < h; ++y) {
      const uint8_t* r = s.row(y);
      for (int32_t x = 0; x < w; ++x) {
        const float v = load<float>(r, x);
        if (!(v <= high)) high = v;
        if (v <= low) low = v;
      }
    }
  }
  float range = high - low;
  // Widens a range too small to divide by. With low = 0 it becomes 1e-9, but near 5 the addition
  // disappears in float rounding and the range stays 0, the case handled by the infinite scale.
  if (double(range) < 1e-9) {
    high = float(double(low) + 1e-9);
    range = high - low;
  }
  // A range lost in the rounding to float gives an infinite scale: every product is then 0 x inf (NaN)
  // or an infinity, both mapped like the quotient would be.
  const float scale = range == 0.0f ? std::numeric_limits<float>::infinity() : 255.0f / range;
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* r = s.row(y);
    uint8_t* o = d.row(y);
    for (int32_t x = 0; x < w; ++x) {
      const float v = (load<float>(r, x) - low) * scale;
      // The negated test sends NaN to 0 along with the negatives, and the cap comes before the
      // cast, which is undefined outside the byte range. Fractions are dropped: for 0..10, the
      // value 5 gives 127.5 and is stored as 127.
      o[x] = !(v >= 0.0f) ? 0 : v > 255.0f ? 255 : uint8_t(v);
    }
  }
  return VNR_OK;
}

// ============================================================================ vector kernels

namespace detail {

// Processes whole groups of four and ignores a remainder, which mul_f32_row multiplies itself.
void mul_f32_flush_neon(float* d, const float* a, const float* b, int32_t n) {
  const uint32x4_t exp_mask = vdupq_n_u32(0x7F800000u);
  const uint32x4_t sign_mask = vdupq_n_u32(0x80000000u);
  const uint32x4_t zero = vdupq_n_u32(0);
  // Subnormals (exponent field 0) become a zero of their sign, as the vector unit's flush-to-zero mode
  // does; spelt out so that every target gives the same bytes.
  const auto flush = [&](float32x4_t v) {
    const uint32x4_t u = vreinterpretq_u32_f32(v);
    const uint32x4_t tiny = vceqq_u32(vandq_u32(u, exp_mask), zero);
    return vreinterpretq_f32_u32(vbslq_u32(tiny, vandq_u32(u, sign_mask), u));
  };
  const uint32x4_t abs_mask = vdupq_n_u32(0x7FFFFFFFu);
  const uint32x4_t smallest_normal = vdupq_n_u32(0x00800000u);
  for (int32_t i = 0; i + 4 <= n; i += 4) {
    // Both the factors and the product are flushed, so a subnormal input counts as zero even when
    // multiplied by something large.
    const float32x4_t fa = flush(vld1q_f32(a + i)), fb = flush(vld1q_f32(b + i));
    const float32x4_t p = flush(vmulq_f32(fa, fb));
    // The unit flushes a product that is tiny before rounding, also one that rounds up to the smallest
    // normal number; a target that tests after rounding keeps that one, so it is tested here exactly
    // (the product of two floats is exact in double precision).
    const uint32x4_t at_min = vceqq_u32(vandq_u32(vreinterpretq_u32_f32(p), abs_mask), smallest_normal);
    const uint32x2_t any = vorr_u32(vget_low_u32(at_min), vget_high_u32(at_min));
    // Most groups have no lane at the smallest normal number and are stored at once; the slower
    // exact test runs when at least one does.
    if ((vget_lane_u32(any, 0) | vget_lane_u32(any, 1)) == 0) {
      vst1q_f32(d + i, p);
      continue;
    }
    float xa[4], xb[4], xp[4];
    vst1q_f32(xa, fa);
    vst1q_f32(xb, fb);
    vst1q_f32(xp, p);
    for (int j = 0; j < 4; ++j) {
      const double exact = double(xa[j]) * double(xb[j]);
      // The limit is 2^-126. Take 1 - 2^-24 times 2^-126: the float product can round up to
      // exactly 2^-126, but the exact value lies below it, so the lane becomes zero. An exact zero
      // is skipped because p already has the correctly signed zero.
      if (exact != 0.0 && exact < 1.1754943508222875e-38 && exact > -1.1754943508222875e-38)
        xp[j] = exact < 0 ? -0.0f : 0.0f;
    }
    vst1q_f32(d + i, vld1q_f32(xp));
  }
}

// Covers whole groups of eight bytes and leaves a remainder untouched. There is no rounding term,
// so it truncates like mix and not like mixr.
void blend_row_neon(uint8_t* d, const uint8_t* a, const uint8_t* b, const uint8_t* m, int32_t n) {
  // (m a + max(0, 128 - m) b) >> 7, saturated to 255: the sum fits 16 bits for every weight.
  const uint8x8_t k128 = vdup_n_u8(128);
  for (int32_t i = 0; i + 8 <= n; i += 8) {
    const uint8x8_t w = vld1_u8(m + i);
    uint16x8_t acc = vmull_u8(w, vld1_u8(a + i));
    // The saturating subtraction keeps the weight of b from going below zero: with m = 200, b
    // drops out and a = 100 gives 20000 >> 7 = 156.
    acc = vmlal_u8(acc, vqsub_u8(k128, w), vld1_u8(b + i));
    vst1_u8(d + i, vqshrn_n_u16(acc, 7));
  }
}

void colour_diff_q6_neon(uint8_t* d0, uint8_t* d1, const uint8_t* y10, const uint8_t* y11, const uint8_t* c1,
                         const uint8_t* y20, const uint8_t* y21, const uint8_t* c2, bool vu_order,
                         int32_t n) {
  // Saturating 16-bit sums: a sum that saturates has a magnitude past 32767 and gives 255 like the exact
  // one, so the lanes equal exact integer arithmetic.
  const int16x8_t k32 = vdupq_n_s16(32);
  // For chroma bytes U0 V0 U1 V1 and so on, asking for the first of each pair returns U0 U0 U1 U1
  // up to U3 U3, which lines the chroma up with eight luma columns.
  const auto per_column = [](uint8x8_t pairs, bool second) {
    const uint8x8x2_t split = vuzp_u8(pairs, pairs);  // first bytes, second bytes (each twice)
    const uint8x8_t v = second ? split.val[1] : split.val[0];
    return vzip_u8(v, v).val[0];  // each pair's byte for both of its columns
  };
  const auto row = [&](uint8_t* d, const uint8_t* ya, const uint8_t* yb, int16x8_t tv, int16x8_t tu,
                       int16x8_t tg, int32_t x) {
    // The widening subtraction is unsigned, but read as signed its lanes hold the true difference
    // of -255..255. Times 64 that is at most 16320 in size, so the shift does not overflow.
    const int16x8_t dy64 = vshlq_n_s16(vreinterpretq_s16_u16(vsubl_u8(vld1_u8(ya + x), vld1_u8(yb + x))), 6);
    const int16x8_t r = vqaddq_s16(dy64, tv);
    const int16x8_t b = vqaddq_s16(dy64, tu);
    const int16x8_t g = vqsubq_s16(dy64, tg);
    const int16x8_t m = vmaxq_s16(vmaxq_s16(vqabsq_s16(r), vqabsq_s16(g)), vqabsq_s16(b));
    // 32 is half of 64 and rounds. A luma difference of 5 with dv = 10 and du = 0 gives a maximum
    // of 320 + 890 = 1210, and 1242 >> 6 = 19.
    vst1_u8(d + x, vqmovun_s16(vshrq_n_s16(vqaddq_s16(m, k32), 6)));
  };
  for (int32_t x = 0; x + 8 <= n; x += 8) {
    const uint8x8_t p1 = vld1_u8(c1 + x), p2 = vld1_u8(c2 + x);
    // In VU order U is the second byte of each pair, so vu_order itself selects U and its negation
    // selects V.
    const int16x8_t du = vreinterpretq_s16_u16(vsubl_u8(per_column(p1, vu_order), per_column(p2, vu_order)));
    const int16x8_t dv =
        vreinterpretq_s16_u16(vsubl_u8(per_column(p1, !vu_order), per_column(p2, !vu_order)));
    const int16x8_t tv = vmulq_n_s16(dv, 89);
    const int16x8_t tu = vmulq_n_s16(du, 113);
    // 22 dU + 45 dV fits 16 bits; G = 64 dY - (22 dU + 45 dV).
    const int16x8_t tg = vaddq_s16(vmulq_n_s16(du, 22), vmulq_n_s16(dv, 45));
    // One set of chroma terms serves both luma rows. The rows may be the same memory, as for an
    // odd last row, since both calls then store equal results.
    row(d0, y10, y20, tv, tu, tg, x);
    row(d1, y11, y21, tv, tu, tg, x);
  }
}

// Sixteen bytes at a time, then one by one: n = 20 takes one vector step and four single ones.
// Both parts compute the same minimum, so the split does not show in the output.
void min_u8_neon(uint8_t* d, const uint8_t* a, const uint8_t* b, int32_t n) {
  int32_t i = 0;
  for (; i + 16 <= n; i += 16) vst1q_u8(d + i, vminq_u8(vld1q_u8(a + i), vld1q_u8(b + i)));
  for (; i < n; ++i) d[i] = a[i] < b[i] ? a[i] : b[i];
}

// Needs 2-byte aligned rows, which arith_row tests before casting. n counts samples and not bytes.
void min_u16_neon(uint16_t* d, const uint16_t* a, const uint16_t* b, int32_t n) {
  int32_t i = 0;
  for (; i + 8 <= n; i += 8) vst1q_u16(d + i, vminq_u16(vld1q_u16(a + i), vld1q_u16(b + i)));
  for (; i < n; ++i) d[i] = a[i] < b[i] ? a[i] : b[i];
}

}  // namespace detail

}  // namespace vnr::VNR_INSTANCE

#endif  // VNR_HAS_IMAGEPROC
