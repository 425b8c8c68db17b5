// Format names, families and size queries in every instance, with the instance differences.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "image/image.h"

namespace vnr::VNR_INSTANCE {
namespace {

// Checks format names, family predicates and size queries against fixed tables, choosing the
// expected value by instance wherever instances differ. An entry's position in this table is its
// format id, so the name tests walk ids 0 to 64 in both directions and use the instance's format
// count as the cut-off. family() and ids() turn a predicate and a list of id ranges into
// 65-character strings that can be compared directly. The size tests pass raw kind numbers to
// Image_getSize, or go through q(), which translates a query by meaning into the instance's own
// number.
const char* const kAllNames[65] = {"RGB565",
                                   "RGB888",
                                   "BGR888",
                                   "BGRA8888",
                                   "BRGA8888",
                                   "GBRA8888",
                                   "GRBA8888",
                                   "RBGA8888",
                                   "RGBA8888",
                                   "ABGR8888",
                                   "ABRG8888",
                                   "AGBR8888",
                                   "AGRB8888",
                                   "ARBG8888",
                                   "ARGB8888",
                                   "YUV422_YUYV",
                                   "YUV422_YVYU",
                                   "YUV422_YYUV",
                                   "YUV422_YYVU",
                                   "YUV422_VYUY",
                                   "YUV422_UYVY",
                                   "YUV422_VUYY",
                                   "YUV422_UVYY",
                                   "YUV422_PLANAR",
                                   "YUV422_SEMIPLANAR",
                                   "YUV420_PLANAR",
                                   "YUV420_SEMIPLANAR",
                                   "YVU422_SEMIPLANAR",
                                   "YVU420_SEMIPLANAR",
                                   "YUV444_YUV",
                                   "YUV444_YVU",
                                   "YUV444_UYV",
                                   "YUV444_VYU",
                                   "YUV444_UVY",
                                   "YUV444_VUY",
                                   "YUV444_PLANAR",
                                   "BAYER8_RGGB",
                                   "BAYER8_GRBG",
                                   "BAYER8_GBRG",
                                   "BAYER8_BGGR",
                                   "BAYER10_UNPACKED_RGGB",
                                   "BAYER10_UNPACKED_GRBG",
                                   "BAYER10_UNPACKED_GBRG",
                                   "BAYER10_UNPACKED_BGGR",
                                   "BAYER10_M8L2PACKED_RGGB",
                                   "BAYER10_M8L2PACKED_GRBG",
                                   "BAYER10_M8L2PACKED_GBRG",
                                   "BAYER10_M8L2PACKED_BGGR",
                                   "BAYER12_UNPACKED_RGGB",
                                   "BAYER12_UNPACKED_GRBG",
                                   "BAYER12_UNPACKED_GBRG",
                                   "BAYER12_UNPACKED_BGGR",
                                   "BAYER16_RGGB",
                                   "BAYER16_GRBG",
                                   "BAYER16_GBRG",
                                   "BAYER16_BGGR",
                                   "UINT8",
                                   "INT32",
                                   "HSV",
                                   "LAB",
                                   "UINT16",
                                   "RGB161616",
                                   "FLOAT",
                                   "UINT88",
                                   "INT16"};

// Selects between the two sets of raw kind numbers for Image_getSize. The same number can mean
// different planes in the two sets, so a test that passes a literal kind has to branch on this
// first.
bool newer_numbering() {
  return kInstance != Instance::mstab3 && kInstance != Instance::nightportrait;
}

// An id at or past the instance's format count must fail both ways: its name lookup gives null,
// and the name that longer tables hold at that position gives 255.
TEST(ImageFormatNames, NamesAndIdsMapBothWaysOverTheInstanceTable) {
  const int32_t n = kProfile.image_format_count;
  for (int32_t id = 0; id < 65; ++id) {
    SCOPED_TRACE(id);
    if (id < n) {
      ASSERT_NE(Image_getImageFormatStr(id), nullptr);
      EXPECT_STREQ(Image_getImageFormatStr(id), kAllNames[id]);
      EXPECT_EQ(Image_getImageFormat(kAllNames[id]), id);
      // The string table is indexed directly and not through a range-checked call, so this stays
      // inside the branch where id < n.
      EXPECT_STREQ(ImageFormatStrings[id], kAllNames[id]);
    } else {
      EXPECT_EQ(Image_getImageFormatStr(id), nullptr);
      EXPECT_EQ(Image_getImageFormat(kAllNames[id]), 255);
    }
  }
}

// Lookup matches the whole string, case included. A trailing space, a bare prefix such as "YUV420"
// and a longer string such as "RGB5650" all give 255, the same answer as a null name.
TEST(ImageFormatNames, UnknownCasedNullAndOutOfRangeGiveNone) {
  for (const char* name : {"yuv420_semiplanar", "YUV420_SEMIPLANAR ", "YUV420", "", "RGB5650", "Rgb565"}) {
    EXPECT_EQ(Image_getImageFormat(name), 255) << name;
  }
  EXPECT_EQ(Image_getImageFormat(nullptr), 255);
  EXPECT_EQ(Image_getImageFormat("YUV420_SEMIPLANAR"), 26);
  EXPECT_EQ(Image_getImageFormat("YVU420_SEMIPLANAR"), 28);
  EXPECT_EQ(Image_getImageFormat("RGB565"), 0);
  // The two extremes and -1 cover both ends of the range check; an index check that tested the
  // upper bound alone would let the negative ids through.
  for (int32_t id : {-1, 65, 255, INT32_MIN, INT32_MAX})
    EXPECT_EQ(Image_getImageFormatStr(id), nullptr) << id;
}

TEST(ImageFormatNames, TableLengthPerInstance) {
  // Comparing two booleans tests both directions at once. With a count of 64, id 63 would be found
  // while the right side is false, so a table of that length fails here too.
  EXPECT_EQ(Image_getImageFormat("UINT88") == 63, kProfile.image_format_count == 65);
  EXPECT_EQ(Image_getImageFormatStr(62) != nullptr, kProfile.image_format_count >= 63);
  if (kInstance == Instance::nightportrait) {
    EXPECT_EQ(Image_getImageFormatStr(62), nullptr);
  }
  if (kInstance == Instance::mstab3) {
    EXPECT_STREQ(Image_getImageFormatStr(62), "FLOAT");
  }
}

// The ids of each family, as one string of 0 and 1 per id 0..64.
std::string family(int32_t (*pred)(int32_t)) {
  std::string s;
  // A predicate must return exactly 1 or 0. Another non-zero value becomes '?', which matches no
  // string built by ids(), so a merely truthy result is caught.
  for (int32_t id = 0; id < 65; ++id) s += pred(id) == 1 ? '1' : (pred(id) == 0 ? '0' : '?');
  return s;
}
// Both ends of a range are included, so {23, 23} sets one character. Bounds have to stay within 0
// to 64 because s[i] is not range-checked. An empty list gives 65 zeros, meaning that no id
// belongs to the family.
std::string ids(std::initializer_list<std::pair<int, int>> ranges) {
  std::string s(65, '0');
  for (auto [lo, hi] : ranges)
    for (int i = lo; i <= hi; ++i) s[i] = '1';
  return s;
}

// In the istab3 instance some families shrink: the RGB family keeps id 1 alone, the 8888 family is
// empty, and the YUV and planar families lose id 35. The other sets checked before the conditional
// block are the same in every instance.
TEST(ImageFormatFamilies, PredicatesGiveTheirIdSets) {
  const bool reduced = kInstance == Instance::istab3;
  EXPECT_EQ(family(Image_isRgb), reduced ? ids({{1, 1}}) : ids({{0, 2}}));
  EXPECT_EQ(family(Image_isUint8888), reduced ? ids({}) : ids({{3, 14}}));
  EXPECT_EQ(family(Image_isYuv), reduced ? ids({{15, 28}}) : ids({{15, 35}}));
  EXPECT_EQ(family(Image_isYuv422Interleaved), ids({{15, 22}}));
  // Ids 27 and 28, the YVU semiplanar formats, are outside the YUV 4:2:2 and 4:2:0 families
  // although Image_isYuv accepts them. Code that wants every 4:2:0 format has to ask
  // Image_isYvu420 as well.
  EXPECT_EQ(family(Image_isYuv422), ids({{15, 24}}));
  EXPECT_EQ(family(Image_isYvu422), ids({{27, 27}}));
  EXPECT_EQ(family(Image_isYuv420), ids({{25, 26}}));
  EXPECT_EQ(family(Image_isYvu420), ids({{28, 28}}));
  EXPECT_EQ(family(Image_isYuvPlanar),
            reduced ? ids({{23, 23}, {25, 25}}) : ids({{23, 23}, {25, 25}, {35, 35}}));
  EXPECT_EQ(family(Image_isYuvSemiplanar), ids({{24, 24}, {26, 26}}));
  EXPECT_EQ(family(Image_isYvuSemiplanar), ids({{27, 28}}));
#if VNR_IMAGE_HAS_444_BAYER_PREDICATES
  EXPECT_EQ(family(Image_isYuv444Interleaved), ids({{29, 34}}));
  EXPECT_EQ(family(Image_isYuv444), ids({{29, 35}}));
  EXPECT_EQ(family(Image_isBayer8), ids({{36, 39}}));
  EXPECT_EQ(family(Image_isBayer10Unpacked), ids({{40, 43}}));
  EXPECT_EQ(family(Image_isBayer10M8L2Packed), ids({{44, 47}}));
  EXPECT_EQ(family(Image_isBayer12Unpacked), ids({{48, 51}}));
  EXPECT_EQ(family(Image_isBayer16), ids({{52, 55}}));
  // The unpacked family is a union with a gap: ids 44 to 47 are the packed 10-bit formats and must
  // stay out, while 8-bit Bayer at 36 to 39 is not counted either.
  EXPECT_EQ(family(Image_isBayerUnpacked), ids({{40, 43}, {48, 55}}));
#endif
}

// Id 64 has a name in the instances with 65 formats, yet it belongs to none of these families, so
// having a name does not imply having a family.
TEST(ImageFormatFamilies, IdsOutsideTheTableBelongToNoFamily) {
  int32_t (*const preds[])(int32_t) = {Image_isRgb,       Image_isUint8888,         Image_isYuv,
                                       Image_isYuv422,    Image_isYuv420,           Image_isYvu420,
                                       Image_isYuvPlanar, Image_isYvuSemiplanar,    Image_isYuvSemiplanar,
                                       Image_isYvu422,    Image_isYuv422Interleaved};
  for (auto pred : preds)
    for (int32_t id : {-1, 64, 65, 255, INT32_MIN, INT32_MAX}) EXPECT_EQ(pred(id), 0) << id;
}

TEST(ImageSize, SemiplanarOddSizeDiffersBetweenNumberings) {
  // 5 x 3 YUV420_SEMIPLANAR: padded 6 x 4 luma + 12 chroma; exact 15 luma + 12 chroma.
  const bool padded = kImageProfile.planes_padded;
  EXPECT_EQ(Image_getSize(5, 3, 26, 0), padded ? 36 : 27);
  EXPECT_EQ(Image_getSize(5, 3, 255, 3), 3);                           // rows of an unknown format
  EXPECT_EQ(Image_getSize(5, 3, 26, newer_numbering() ? 14 : 10), 0);  // past the numbering
  EXPECT_EQ(Image_getSize(5, 3, 26, -1), 0);
}

// FLOAT takes four bytes per pixel: 7 x 5 x 4 = 140. The mstab3 instance knows the name at id 62
// but still gives size 0, so a successful name lookup does not promise a usable size.
TEST(ImageSize, FloatHasASizeWhereTheInstanceSaysSo) {
  const bool sized = kInstance != Instance::mstab3 && kInstance != Instance::nightportrait &&
                     kInstance != Instance::nr && kInstance != Instance::lumvx;
  EXPECT_EQ(Image_getSize(7, 5, 62, 0), sized ? 140 : 0);
}

// For 10 x 10 pixels, HSV takes three bytes per pixel (300) and LAB twelve (1200). Elsewhere both
// give 0, which callers must read as "no size" and not as an empty image.
TEST(ImageSize, HsvAndLabHaveSizesInSomeInstancesOnly) {
  const bool sized = kInstance == Instance::szo || kInstance == Instance::sz2 || kInstance == Instance::sr ||
                     kInstance == Instance::mstab3;
  EXPECT_EQ(Image_getSize(10, 10, 58, 0), sized ? 300 : 0);
  EXPECT_EQ(Image_getSize(10, 10, 59, 0), sized ? 1200 : 0);
}

// Ids 63 and 64 give 0 even in instances whose name table reaches them, the same answer as for the
// none id and for ids outside the table.
TEST(ImageSize, NoFormatHasATotalForUint88Int16OrNone) {
  for (int32_t f : {63, 64, 255, -1, 1000}) EXPECT_EQ(Image_getSize(10, 10, f, 0), 0) << f;
}

// Plane queries by meaning, through the instance's own kind numbers.
int32_t q(int32_t w, int32_t h, int32_t f, ImageSizeQuery query) {
  // A negative kind marks a query for which this instance has no number of its own.
  const int32_t kind = image_size_kind(query);
  // The fallback steps back two enumerators, so it depends on a plane's byte count sitting two
  // places before its row-byte query. With a height of 1 the plane has a single row, and its byte
  // count is the row length.
  if (kind < 0) return Image_getSize(w, 1, f, image_size_kind(ImageSizeQuery(query - 2)));  // bytes of 1 row
  return Image_getSize(w, h, f, kind);
}

TEST(ImageSize, OwnedLayoutsAddUpToTheTotalForEvenSizes) {
  // For even sizes every numbering lays out planes back to back that fill the total exactly.
  for (int32_t f : {23, 24, 25, 26, 27, 28, 35}) {
    // These format and instance pairs are left out of the sum check; the istab3 one matches its
    // YUV family, which ends at id 28.
    if (kInstance == Instance::istab3 && f == 35) continue;
    if ((kInstance == Instance::nr || kInstance == Instance::lumvx) && f == 35) continue;
    if (kInstance == Instance::nr && f == 27) continue;
    SCOPED_TRACE(f);
    const int32_t w = 64, h = 48;
    // For format 26 at 64 x 48 the parts are 3072 luma bytes and 1536 interleaved chroma bytes,
    // 4608 in total. Planar formats reach their total through separate U and V queries instead.
    int32_t sum = q(w, h, f, IMAGE_SIZE_Y_BYTES);
    if (image_is_yuv_planar(f))
      sum += q(w, h, f, IMAGE_SIZE_U_BYTES) + q(w, h, f, IMAGE_SIZE_V_BYTES);
    else
      sum += q(w, h, f, IMAGE_SIZE_UV_BYTES);
    EXPECT_EQ(sum, Image_getSize(w, h, f, 0));
    EXPECT_EQ(q(w, h, f, IMAGE_SIZE_Y_BYTES), w * h);
  }
}

// Kind 8 shows why literals cannot be shared: it asks for V bytes in the newer numbering and for
// interleaved chroma bytes in the older one. At 8 x 6 each planar chroma plane is 4 x 3 = 12
// bytes, and the interleaved plane is 8 x 3 = 24.
TEST(ImageSize, OlderNumberingRenumbersThePlaneKinds) {
  if (newer_numbering()) {
    EXPECT_EQ(Image_getSize(8, 6, 25, 5), 12);   // U bytes
    EXPECT_EQ(Image_getSize(8, 6, 25, 8), 12);   // V bytes
    EXPECT_EQ(Image_getSize(8, 6, 26, 11), 24);  // chroma bytes
    EXPECT_EQ(Image_getSize(8, 6, 26, 13), 8);   // chroma row bytes
  } else {
    EXPECT_EQ(Image_getSize(8, 6, 25, 4), 12);
    EXPECT_EQ(Image_getSize(8, 6, 25, 6), 12);
    EXPECT_EQ(Image_getSize(8, 6, 26, 8), 24);
    EXPECT_EQ(Image_getSize(8, 6, 26, 9), 3);  // chroma rows
  }
}

// The limit is the largest signed 32-bit value, 2,147,483,647. A 46340 square fits below it, while
// a 46341 square is 4,634 bytes over and gives 0 instead of a wrapped negative count.
TEST(ImageSize, SizesPastA32BitCountGiveZero) {
  EXPECT_EQ(Image_getSize(65536, 65536, 56, 0), 0);
  EXPECT_EQ(Image_getSize(46341, 46341, 56, 0), 0);  // 2,147,488,281
  EXPECT_EQ(Image_getSize(46340, 46340, 56, 0), 2147395600);
  EXPECT_EQ(Image_getSize(INT32_MAX, INT32_MAX, 26, 0), 0);
  if (kImageProfile.planes_padded) {
    EXPECT_EQ(Image_getSize(INT32_MAX, 1, 26, 4), 0);  // rounds up to 2^31
  }
  // A negative width or height gives 0 too, so a caller sees one failure value for bad and for
  // oversized input.
  EXPECT_EQ(Image_getSize(-1, 5, 56, 0), 0);
  EXPECT_EQ(Image_getSize(5, -1, 56, 1), 0);
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE
