// The Image record: format names and families, plane geometry, initialisation over caller planes or
// over one owned block of the Environment's heap.
#include "image/image.h"

#include "runtime/environment.h"

// The name table ends after RGB161616, FLOAT or INT16; the profile holds the same length.
#if defined(VNR_INSTANCE_nightportrait)
#define VNR_FORMAT_NAME_COUNT 62
#elif defined(VNR_INSTANCE_nr) || defined(VNR_INSTANCE_lumvx) || defined(VNR_INSTANCE_sr) || \
    defined(VNR_INSTANCE_hsw)
#define VNR_FORMAT_NAME_COUNT 65
#else
// The count is the last named id plus one, so 63 names end at IMAGE_FORMAT_FLOAT, which is id 62.
#define VNR_FORMAT_NAME_COUNT 63
#endif

namespace vnr::VNR_INSTANCE {

// The table's #if lines need a preprocessor number and cannot read the constexpr profile, so the
// count exists twice. This check stops the build when the two disagree.
static_assert(VNR_FORMAT_NAME_COUNT == kProfile.image_format_count);

// The index is the ImageFormatId value, so the order must follow the enum exactly. The assertion
// above checks only the length, and a name inserted in the middle would shift every later id.
const char* const ImageFormatStrings[kProfile.image_format_count] = {
    "RGB565",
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
#if VNR_FORMAT_NAME_COUNT >= 63
    "FLOAT",
#endif
#if VNR_FORMAT_NAME_COUNT >= 65
    "UINT88",
    "INT16",
#endif
};

namespace {

// Products and sums of sizes saturate at kImageSizeTooBig, so no intermediate value can overflow.
int64_t mul(int64_t a, int64_t b) {
  // Operands here are never negative. Two saturated values multiply to 2^80, which no longer fits
  // 64 bits, so the overflow test is needed besides the comparison with the limit.
  int64_t r;
  if (__builtin_mul_overflow(a, b, &r) || r > kImageSizeTooBig) return kImageSizeTooBig;
  return r;
}
int64_t add(int64_t a, int64_t b) {
  // Both operands are at most kImageSizeTooBig, so the plain 64-bit sum cannot overflow before it
  // is compared.
  return a + b > kImageSizeTooBig ? kImageSizeTooBig : a + b;
}
// Rounds up to the next even number: 5 becomes 6 and 6 stays 6.
int64_t even_up(int64_t v) {
  return (v + 1) & ~int64_t(1);
}

bool is_420_family(int32_t f) {
  return image_is_yuv420(f) || image_is_yvu420(f);
}
// Covers the interleaved ids 15 to 22 as well as the planar and semi-planar ones, so total_bytes
// handles them all with one formula.
bool is_422_family(int32_t f) {
  return image_is_yuv422(f) || image_is_yvu422(f);
}

// Total bytes of all planes, or 0 for a format the profile does not size. The family tests come
// first, then the formats with a fixed number of bytes per pixel.
int64_t total_bytes(int64_t w, int64_t h, int32_t f) {
  // The mask has 64 bits, so id 64 and IMAGE_FORMAT_NONE always end here with 0.
  if (!image_format_in(kImageProfile.sized_formats, f)) return 0;
  const bool pad = kImageProfile.planes_padded;
  const int64_t wh = mul(w, h);
  // For 5x2 the padded form gives 6 * 4 = 24 bytes and the other (5 + 6) * 2 = 22. For an even
  // width both come to two bytes per pixel.
  if (is_422_family(f)) return pad ? mul(even_up(w), mul(2, h)) : mul(add(w, even_up(w)), h);
  if (is_420_family(f)) {
    // For 5x3 the rounded area is 6 * 4 = 24. Padded planes take 24 + 12 = 36 bytes; otherwise
    // only the chroma is rounded, giving 12 + 15 = 27.
    const int64_t a = mul(even_up(w), even_up(h));
    return pad ? add(a, a / 2) : add(a / 2, wh);
  }
  if (image_in(f, 29, 35)) return mul(3, wh);
  switch (f) {
    case IMAGE_FORMAT_RGB565:
    case IMAGE_FORMAT_UINT16:
      return mul(2, wh);
    case IMAGE_FORMAT_RGB888:
    case IMAGE_FORMAT_BGR888:
    case IMAGE_FORMAT_HSV:
      return mul(3, wh);
    case IMAGE_FORMAT_UINT8:
      return wh;
    case IMAGE_FORMAT_INT32:
    case IMAGE_FORMAT_FLOAT:
      return mul(4, wh);
    case IMAGE_FORMAT_LAB:
      return mul(12, wh);
    case IMAGE_FORMAT_RGB161616:
      return mul(6, wh);
    default:
      break;
  }
  if (image_in(f, 3, 14)) return mul(4, wh);
  if (image_in(f, 36, 39)) return wh;
  if (image_in(f, 40, 43) || image_in(f, 48, 55)) return mul(2, wh);
  // Five bytes hold four pixels. The division comes last, over the whole image, so 6x2 gives 60 /
  // 4 = 15 bytes although one row alone gives 30 / 4 = 7.
  if (image_in(f, 44, 47)) return mul(mul(5, w), h) / 4;
  return 0;
}

// Kinds of the older numbering, by meaning.
constexpr ImageSizeQuery kOlderKinds[] = {
    IMAGE_SIZE_BYTES,  IMAGE_SIZE_ROWS,    IMAGE_SIZE_Y_BYTES, IMAGE_SIZE_Y_ROWS,   IMAGE_SIZE_U_BYTES,
    IMAGE_SIZE_U_ROWS, IMAGE_SIZE_V_BYTES, IMAGE_SIZE_V_ROWS,  IMAGE_SIZE_UV_BYTES, IMAGE_SIZE_UV_ROWS};
// One more than IMAGE_SIZE_UV_ROW_BYTES, the highest query value. Image_getSize checks a raw kind
// against it before casting, so it must grow with the enum.
constexpr int32_t kNewerKindCount = 14;

}  // namespace

// Answers by switching on the query. Only IMAGE_SIZE_BYTES consults the profile's mask of sized
// formats; the plane queries look at the format family alone, and the row queries answer for any
// format.
int64_t image_size(int32_t width, int32_t height, int32_t f, ImageSizeQuery query) {
  if (width < 0 || height < 0) return 0;
  const bool pad = kImageProfile.planes_padded;
  const Planar444Geometry p444 = kImageProfile.planar444;
  const int64_t w = width, h = height, w2 = even_up(w), h2 = even_up(h);
  const bool i420 = is_420_family(f);
  // Ids 23 to 28 are the 4:2:2 and 4:2:0 layouts with separate planes. Planar 4:4:4 is id 35 and
  // is treated apart, because its geometry depends on the profile.
  const bool planar_or_semi = image_in(f, 23, 28);
  // Where the profile does not size the chroma of YVU422_SEMIPLANAR, its chroma byte queries stay
  // 0, though the format still counts as two planes.
  const bool chroma_pairs = image_is_any_semiplanar(f) &&
                            (f != IMAGE_FORMAT_YVU422_SEMIPLANAR || kImageProfile.yvu422_chroma_sized);
  int64_t v = 0;
  switch (query) {
    case IMAGE_SIZE_BYTES:
      v = total_bytes(w, h, f);
      break;
    case IMAGE_SIZE_ROWS:
    case IMAGE_SIZE_Y_ROWS:
      // Only padded 4:2:0 layouts round the luma rows, so 3 rows become 4.
      v = pad && i420 ? h2 : h;
      break;
    case IMAGE_SIZE_Y_BYTES:
      if (planar_or_semi) {
        v = pad ? mul(w2, i420 ? h2 : h) : mul(w, h);
      } else if (f == IMAGE_FORMAT_YUV444_PLANAR) {
        // The cases left for w * h are exact and padded_rows. With padded_rows the row-bytes query
        // still answers the even width, so rows times pitch can exceed this figure; default_layout
        // makes up the difference.
        v = p444 == Planar444Geometry::luma_only ? mul(w2, h)
            : p444 == Planar444Geometry::absent  ? 0
                                                 : mul(w, h);
      }
      break;
    case IMAGE_SIZE_Y_ROW_BYTES:
      if (planar_or_semi) {
        v = pad ? w2 : w;
      } else if (f == IMAGE_FORMAT_YUV444_PLANAR) {
        v = p444 == Planar444Geometry::exact ? w : p444 == Planar444Geometry::absent ? 0 : w2;
      }
      break;
    case IMAGE_SIZE_U_BYTES:
    case IMAGE_SIZE_V_BYTES:
      if (f == IMAGE_FORMAT_YUV422_PLANAR) {
        v = (pad ? mul(h, w2) : mul(w, h)) / 2;
      } else if (f == IMAGE_FORMAT_YUV420_PLANAR) {
        // Without padding the rows are still rounded up but the width is not: 5x3 gives 4 * 5 / 4
        // = 5 bytes for each chroma plane.
        v = (pad ? mul(w2, h2) : mul(h2, w)) / 4;
      } else if (f == IMAGE_FORMAT_YUV444_PLANAR &&
                 (p444 == Planar444Geometry::exact || p444 == Planar444Geometry::padded_rows)) {
        v = mul(w, h);
      }
      break;
    case IMAGE_SIZE_U_ROWS:
    case IMAGE_SIZE_V_ROWS:
    case IMAGE_SIZE_UV_ROWS:
      // An odd height still needs a chroma row for its last luma row, so 3 rows give 2, with or
      // without padding.
      v = i420 ? (h + 1) / 2 : h;
      break;
    case IMAGE_SIZE_U_ROW_BYTES:
    case IMAGE_SIZE_V_ROW_BYTES:
      if (f == IMAGE_FORMAT_YUV422_PLANAR || f == IMAGE_FORMAT_YUV420_PLANAR) {
        // A width of 5 gives 3 bytes with padding and 2 without.
        v = pad ? (w + 1) / 2 : w / 2;
      } else if (f == IMAGE_FORMAT_YUV444_PLANAR) {
        v = p444 == Planar444Geometry::exact ? w : p444 == Planar444Geometry::padded_rows ? w2 : 0;
      }
      break;
    case IMAGE_SIZE_UV_BYTES:
      // A 4:2:0 chroma plane has half the rows, each as wide as a luma row since it holds pairs; a
      // 4:2:2 one has all the rows. Padded 5x3 in 4:2:0 gives 6 * 4 / 2 = 12.
      if (chroma_pairs) v = i420 ? (pad ? mul(w2, h2) : mul(h2, w)) / 2 : mul(h, pad ? w2 : w);
      break;
    case IMAGE_SIZE_UV_ROW_BYTES:
      if (chroma_pairs) v = pad ? w2 : w;
      break;
  }
  // A saturated product may have been divided by 2 or 4 above, but 2^38 is still beyond INT32_MAX,
  // so it is turned back into the one marker value here.
  return v > INT32_MAX ? kImageSizeTooBig : v;
}

int32_t image_size_kind(ImageSizeQuery query) {
  // The enum values are themselves the newer kinds; the older kinds are positions in kOlderKinds,
  // found by the search below.
  if constexpr (kImageProfile.size_numbering == ImageSizeNumbering::newer) return query;
  for (int32_t k = 0; k < int32_t(sizeof kOlderKinds / sizeof kOlderKinds[0]); ++k) {
    if (kOlderKinds[k] == query) return k;
  }
  return -1;
}

// Asks the size queries about an image one row high. A single-plane format has no row-bytes query,
// so its total size for one row serves as the pitch. Planes a one- or two-plane format lacks give
// 0.
int64_t image_row_bytes(int32_t width, int32_t f, int plane) {
  switch (image_plane_count(f)) {
    case 3:
      return image_size(width, 1, f,
                        plane == 0   ? IMAGE_SIZE_Y_ROW_BYTES
                        : plane == 1 ? IMAGE_SIZE_U_ROW_BYTES
                                     : IMAGE_SIZE_V_ROW_BYTES);
    case 2:
      return plane == 0   ? image_size(width, 1, f, IMAGE_SIZE_Y_ROW_BYTES)
             : plane == 1 ? image_size(width, 1, f, IMAGE_SIZE_UV_ROW_BYTES)
                          : 0;
    default:
      return plane == 0 ? image_size(width, 1, f, IMAGE_SIZE_BYTES) : 0;
  }
}

// Uses a width of 1 because the row queries never depend on the width, provided it is not
// negative.
int64_t image_plane_rows(int32_t height, int32_t f, int plane) {
  switch (image_plane_count(f)) {
    case 3:
      return image_size(1, height, f,
                        plane == 0   ? IMAGE_SIZE_Y_ROWS
                        : plane == 1 ? IMAGE_SIZE_U_ROWS
                                     : IMAGE_SIZE_V_ROWS);
    case 2:
      return plane == 0   ? image_size(1, height, f, IMAGE_SIZE_Y_ROWS)
             : plane == 1 ? image_size(1, height, f, IMAGE_SIZE_UV_ROWS)
                          : 0;
    default:
      return plane == 0 ? image_size(1, height, f, IMAGE_SIZE_ROWS) : 0;
  }
}

namespace {

// Bytes of one plane by the size queries, which can be less or more than pitch times rows;
// default_layout compares the two.
int64_t plane_bytes(int32_t w, int32_t h, int32_t f, int plane) {
  switch (image_plane_count(f)) {
    case 3:
      return image_size(w, h, f,
                        plane == 0   ? IMAGE_SIZE_Y_BYTES
                        : plane == 1 ? IMAGE_SIZE_U_BYTES
                                     : IMAGE_SIZE_V_BYTES);
    case 2:
      return plane == 0   ? image_size(w, h, f, IMAGE_SIZE_Y_BYTES)
             : plane == 1 ? image_size(w, h, f, IMAGE_SIZE_UV_BYTES)
                          : 0;
    default:
      return plane == 0 ? image_size(w, h, f, IMAGE_SIZE_BYTES) : 0;
  }
}

// Where the planes of an owned block of a geometry lie, their default pitches and the block's size.
// Planes follow one another at the sizes of the size queries; a plane whose rows at the default pitch
// reach past its size (odd widths of some layouts) is given the room its rows need, and the block is
// never smaller than the total size. A geometry with a total size of 0 has no block.
struct Layout {
  int planes;
  // From the start of the block. Entries past the plane count hold the end of the last plane, so
  // they can be read without a check.
  int64_t offset[3];
  int32_t pitch[3];
  int64_t block;
};

bool fits(int64_t v) {
  return v >= 0 && v <= INT32_MAX;
}

// Fills the layout, or returns false when a pitch, a plane or the block does not fit a signed
// 32-bit count. After false the record may be only partly filled and must not be used.
bool default_layout(int32_t w, int32_t h, int32_t f, Layout* lay) {
  lay->planes = image_plane_count(f);
  int64_t at = 0;
  for (int i = 0; i < 3; ++i) {
    lay->offset[i] = at;
    lay->pitch[i] = 0;
    if (i >= lay->planes) continue;
    const int64_t pitch = image_row_bytes(w, f, i);
    const int64_t rows = image_plane_rows(h, f, i);
    const int64_t bytes = plane_bytes(w, h, f, i);
    // Takes the larger of the two measures. A planar 4:4:4 image of 5x2 with padded_rows has a
    // pitch of 6, so each plane needs 12 bytes rather than 10; the offsets become 0, 12 and 24,
    // and the block 36 instead of the total of 30.
    const int64_t span = mul(pitch, rows) > bytes ? mul(pitch, rows) : bytes;
    if (!fits(pitch) || !fits(span)) return false;
    lay->pitch[i] = int32_t(pitch);
    at = add(at, span);
  }
  const int64_t total = image_size(w, h, f, IMAGE_SIZE_BYTES);
  // The total can also be the larger one: unpadded YUV420_PLANAR at 5x3 has planes of 15, 5 and 5
  // bytes, but a total of 27, so the block is 27.
  lay->block = total == 0 ? 0 : (total > at ? total : at);
  return fits(lay->block);
}

// The block size the image's recorded geometry calls for by default, not the size really
// allocated. It must be asked before width, height and format are overwritten. The -1 for an
// impossible geometry never equals a positive block size.
int64_t block_of(const Image* im) {
  Layout lay;
  return default_layout(im->width, im->height, im->format, &lay) ? lay.block : -1;
}

void* allocate(Environment* env, int64_t n) {
  // Without the system heap a block can come only from an Environment, so an image constructed
  // with none can hold views but gets VNR_ERROR_MALLOC when it needs a block.
  if (!VNR_HEAP_SYSTEM && env == nullptr) return nullptr;
  // The cast loses nothing because both callers pass sizes that have gone through fits().
  return env_alloc(env, int32_t(n));
}

void clear_planes(Image* im) {
  im->dat0 = im->dat1 = im->dat2 = nullptr;
}

// Forgets a view's planes, or returns an owned block to the heap unless `keep` says it stays.
void drop_planes(Image* im, bool keep) {
  // A view is forgotten even when keep is set, since its planes are not the image's to reuse or
  // release.
  if (im->external) {
    clear_planes(im);
    im->external = 0;
  } else if (im->dat0 != nullptr && !keep) {
    // Plane 0 is the start of the block and the other planes point inside it, so this one release
    // covers all of them.
    env_release(im->env, im->dat0);
    clear_planes(im);
  }
}

// Writes only the pitches of planes in use; the others keep their old values and mean nothing for
// the current format.
void set_pitches(Image* im, const int32_t* pitch, int planes) {
#if VNR_IMAGE_HAS_PITCHES
  if (planes > 0) im->pitch0 = pitch[0];
  if (planes > 1) im->pitch1 = pitch[1];
  if (planes > 2) im->pitch2 = pitch[2];
#else
  (void)im, (void)pitch, (void)planes;
#endif
}

// Clears the planes the format does not use, so no pointer survives from an earlier layout with
// more planes.
void set_planes(Image* im, uint8_t* const* dat, int planes) {
  im->dat0 = dat[0];
  im->dat1 = planes > 1 ? dat[1] : nullptr;
  im->dat2 = planes > 2 ? dat[2] : nullptr;
}

}  // namespace

// Must run before the init functions, which read external, dat0 and env from the record. It
// overwrites without releasing, so an image that still owns a block must give it up first.
ErrorCode construct_Image(Image* image, Environment* env) {
  if (image == nullptr) return VNR_ERROR_PARAM;
  *image = Image{};
  // Zero would mean IMAGE_FORMAT_RGB565, so the empty state has to be set explicitly.
  image->format = IMAGE_FORMAT_NONE;
  image->env = env;
  return VNR_OK;
}

// Finds the id of an exact, case-sensitive name by linear search; an unknown or null name gives
// IMAGE_FORMAT_NONE.
int32_t Image_getImageFormat(const char* name) {
  if (name == nullptr) return IMAGE_FORMAT_NONE;
  for (int32_t id = 0; id < kProfile.image_format_count; ++id) {
    const char* a = ImageFormatStrings[id];
    const char* b = name;
    while (*a != '\0' && *a == *b) ++a, ++b;
    // The two characters are equal here only if both strings have ended, so a mere prefix such as
    // RGB8 does not match RGB888.
    if (*a == *b) return id;
  }
  return IMAGE_FORMAT_NONE;
}

const char* Image_getImageFormatStr(int32_t id) {
  // As unsigned, a negative id becomes a huge number, so one comparison rejects both ends.
  return uint32_t(id) < uint32_t(kProfile.image_format_count) ? ImageFormatStrings[id] : nullptr;
}

// This and the predicates below export the constexpr family tests of the header, returning 1 or 0.
int32_t Image_isRgb(int32_t id) {
  return image_is_rgb(id);
}
int32_t Image_isUint8888(int32_t id) {
  return image_is_uint8888(id);
}
int32_t Image_isYuv(int32_t id) {
  return image_is_yuv(id);
}
int32_t Image_isYuv422Interleaved(int32_t id) {
  return image_is_yuv422_interleaved(id);
}
// Includes the interleaved ids but not YVU422_SEMIPLANAR, which Image_isYvu422 reports.
int32_t Image_isYuv422(int32_t id) {
  return image_is_yuv422(id);
}
int32_t Image_isYvu422(int32_t id) {
  return image_is_yvu422(id);
}
int32_t Image_isYuv420(int32_t id) {
  return image_is_yuv420(id);
}
int32_t Image_isYvu420(int32_t id) {
  return image_is_yvu420(id);
}
int32_t Image_isYuvPlanar(int32_t id) {
  return image_is_yuv_planar(id);
}
int32_t Image_isYuvSemiplanar(int32_t id) {
  return image_is_yuv_semiplanar(id);
}
int32_t Image_isYvuSemiplanar(int32_t id) {
  return image_is_yvu_semiplanar(id);
}
#if VNR_IMAGE_HAS_444_BAYER_PREDICATES
int32_t Image_isYuv444Interleaved(int32_t id) {
  return image_is_yuv444_interleaved(id);
}
int32_t Image_isYuv444(int32_t id) {
  return image_is_yuv444(id);
}
int32_t Image_isBayer8(int32_t id) {
  return image_is_bayer8(id);
}
int32_t Image_isBayer10Unpacked(int32_t id) {
  return image_is_bayer10_unpacked(id);
}
int32_t Image_isBayer10M8L2Packed(int32_t id) {
  return image_is_bayer10_m8l2packed(id);
}
int32_t Image_isBayer12Unpacked(int32_t id) {
  return image_is_bayer12_unpacked(id);
}
int32_t Image_isBayer16(int32_t id) {
  return image_is_bayer16(id);
}
// True for the 10-bit unpacked, 12-bit unpacked and 16-bit Bayer ids; the 8-bit and M8L2-packed
// ones are left out.
int32_t Image_isBayerUnpacked(int32_t id) {
  return image_is_bayer_unpacked(id);
}
#endif

// Translates the instance's kind number to a query and narrows the answer. A result of 0 can mean
// an empty image as well as a question without an answer.
int32_t Image_getSize(int32_t width, int32_t height, int32_t format, int32_t kind) {
  ImageSizeQuery query;
  if constexpr (kImageProfile.size_numbering == ImageSizeNumbering::newer) {
    if (uint32_t(kind) >= uint32_t(kNewerKindCount)) return 0;
    query = ImageSizeQuery(kind);
  } else {
    if (uint32_t(kind) >= sizeof kOlderKinds / sizeof kOlderKinds[0]) return 0;
    query = kOlderKinds[kind];
  }
  const int64_t v = image_size(width, height, format, query);
  return fits(v) ? int32_t(v) : 0;
}

// Sets the image to a new geometry over caller planes or an owned block. All parameter checks come
// before drop_planes, so VNR_ERROR_PARAM leaves the image as it was; VNR_ERROR_MALLOC comes after
// the old planes were given up.
ErrorCode Image_init(Image* image, int32_t width, int32_t height, void* planes, int32_t format) {
  if (image == nullptr || width < 0 || height < 0) return VNR_ERROR_PARAM;
  Layout lay;
  // The 32-bit size limit holds for views too, even though they allocate nothing.
  if (!default_layout(width, height, format, &lay)) return VNR_ERROR_PARAM;
  uint8_t* given[3] = {nullptr, nullptr, nullptr};
  if (planes != nullptr) {
    if (lay.planes == 1) {
      given[0] = static_cast<uint8_t*>(planes);
    } else {
      // A view of a planar or semi-planar layout needs every one of its planes.
      uint8_t* const* array = static_cast<uint8_t* const*>(planes);
      for (int i = 0; i < lay.planes; ++i) {
        if (array[i] == nullptr) return VNR_ERROR_PARAM;
        given[i] = array[i];
      }
    }
  }

  // An owned block is kept only for a geometry with the same block size and no caller planes.
  drop_planes(image, planes == nullptr && lay.block > 0 && lay.block == block_of(image));
  if (planes != nullptr) {
    image->external = 1;
    set_planes(image, given, lay.planes);
  } else {
    // Plane 0 is null here if the old planes were dropped or there were none; a kept block skips
    // the allocation.
    if (image->dat0 == nullptr && lay.block > 0) {
      void* block = allocate(image->env, lay.block);
      if (block == nullptr) return VNR_ERROR_MALLOC;
      image->dat0 = static_cast<uint8_t*>(block);
    }
    if (image->dat0 != nullptr) {
      // Planes are laid out from the new geometry, for a kept block as for a new one.
      uint8_t* dat[3] = {image->dat0, image->dat0 + lay.offset[1], image->dat0 + lay.offset[2]};
      set_planes(image, dat, lay.planes);
    }
  }
  image->width = width;
  image->height = height;
  image->format = format;
  // A view gets the default pitches as well, so caller planes must have their rows at exactly
  // those distances. Image_initWithPitch takes other distances.
  set_pitches(image, lay.pitch, lay.planes);
  return VNR_OK;
}

#if VNR_IMAGE_HAS_PITCHES
// Like Image_init, but the caller gives the pitches. The plane record is read by the plane count
// of the format, so its type must match that family.
ErrorCode Image_initWithPitch(Image* image, int32_t width, int32_t height, const void* planes,
                              int32_t format) {
  if (image == nullptr || width < 0 || height < 0) return VNR_ERROR_PARAM;
  Layout lay;
  if (!default_layout(width, height, format, &lay)) return VNR_ERROR_PARAM;
  if (planes == nullptr) {
    // Unlike the other parameter errors, this one changes the image: a view is forgotten, and an
    // owned block is released unless it matches the block size of the requested geometry.
    drop_planes(image, lay.block > 0 && lay.block == block_of(image));
    return VNR_ERROR_PARAM;
  }
  uint8_t* dat[3] = {nullptr, nullptr, nullptr};
  int32_t pitch[3] = {0, 0, 0};
  switch (lay.planes) {
    case 3: {
      const auto* p = static_cast<const ImagePlanarPlanes*>(planes);
      for (int i = 0; i < 3; ++i) dat[i] = p->dat[i], pitch[i] = p->pitch[i];
      break;
    }
    case 2: {
      const auto* p = static_cast<const ImageSemiplanarPlanes*>(planes);
      for (int i = 0; i < 2; ++i) dat[i] = p->dat[i], pitch[i] = p->pitch[i];
      break;
    }
    default: {
      const auto* p = static_cast<const ImagePackedPlanes*>(planes);
      dat[0] = p->dat, pitch[0] = p->pitch;
    }
  }
  // Every pitch must hold a row, every view plane must exist, and no plane may exceed a 32-bit size.
  int64_t total = 0;
  int64_t extent[3] = {0, 0, 0};
  for (int i = 0; i < lay.planes; ++i) {
    if (pitch[i] < 0 || pitch[i] < image_row_bytes(width, format, i)) return VNR_ERROR_PARAM;
    // Plane 0 alone chooses between a view and an owned block; when it is null, the other plane
    // pointers are ignored.
    if (dat[0] != nullptr && dat[i] == nullptr) return VNR_ERROR_PARAM;
    // For YUV420_PLANAR at 6x4 with pitches 8, 4 and 4 the extents are 32, 8 and 8, so an own
    // block puts the planes at 0, 32 and 40.
    extent[i] = mul(pitch[i], image_plane_rows(height, format, i));
    if (!fits(extent[i])) return VNR_ERROR_PARAM;
    total = add(total, extent[i]);
  }
  // Three planes that each fit can still add up to more than a 32-bit count.
  if (!fits(total)) return VNR_ERROR_PARAM;

  drop_planes(image, false);  // never keeps an owned block
  // With no caller planes and a total of 0 neither branch runs: the image has no planes but still
  // takes the new geometry and returns VNR_OK.
  if (dat[0] != nullptr) {
    image->external = 1;
    set_planes(image, dat, lay.planes);
  } else if (total > 0) {
    // The block also covers the default layout of the geometry, so a later Image_init may keep it.
    void* block = allocate(image->env, total > lay.block ? total : lay.block);
    if (block == nullptr) return VNR_ERROR_MALLOC;
    uint8_t* base = static_cast<uint8_t*>(block);
    uint8_t* own[3] = {base, base + extent[0], base + extent[0] + extent[1]};
    set_planes(image, own, lay.planes);
  }
  image->width = width;
  image->height = height;
  image->format = format;
  set_pitches(image, pitch, lay.planes);
  return VNR_OK;
}
#endif

}  // namespace vnr::VNR_INSTANCE
