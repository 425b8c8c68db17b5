// The image-data interface helpers.
#include "image/image_if.h"

namespace vnr::VNR_INSTANCE {

namespace {

// Pixel counts indexed by display mode. They must stay in descending order, because
// IF_getDisplayMode stops at the first entry that the image reaches.
constexpr int32_t kDisplayModePixels[23] = {33177600, 12000000, 10077696, 7990272, 7680000, 5038848,
                                            3981312,  3145728,  2073600,  1920000, 1470000, 1310720,
                                            1228800,  1049088,  995328,   921600,  786432,  480000,
                                            307200,   76800,    57600,    25344,   12288};
constexpr int32_t kDisplayModeCount = 23;

int32_t size_by_name(int32_t width, int32_t height, const char* name, ImageSizeQuery query) {
  const int64_t v = image_size(width, height, Image_getImageFormat(name), query);
  // A size that does not fit the 32-bit result comes back as 0 rather than wrapped.
  return v > INT32_MAX ? 0 : int32_t(v);
}

}  // namespace

// Picks the largest table entry that does not exceed the pixel count. 1920 by 1080 is 2073600
// pixels, which equals entry 8 and gives mode 8; 1900 by 1000 falls short of entry 9 and gives
// mode 10. Counts above the first entry give 24 and counts below the last give 23, and
// IF_getPixelSize answers 0 for both.
int32_t IF_getDisplayMode(int32_t width, int32_t height) {
  // The product is formed in 64 bits, as two large 32-bit sizes would overflow.
  const int64_t n = int64_t(width) * height;
  if (n > kDisplayModePixels[0]) return 24;
  for (int32_t mode = 0; mode < kDisplayModeCount; ++mode) {
    if (n >= kDisplayModePixels[mode]) return mode;
  }
  return 23;
}

int32_t IF_getPixelSize(int32_t mode) {
  return mode >= 0 && mode < kDisplayModeCount ? kDisplayModePixels[mode] : 0;
}

int32_t IF_getImageSize(int32_t width, int32_t height, const char* formatName) {
  return size_by_name(width, height, formatName, IMAGE_SIZE_BYTES);
}
int32_t IF_getImageSizeY(int32_t width, int32_t height, const char* formatName) {
  return size_by_name(width, height, formatName, IMAGE_SIZE_Y_BYTES);
}
int32_t IF_getImageSizeU(int32_t width, int32_t height, const char* formatName) {
  return size_by_name(width, height, formatName, IMAGE_SIZE_U_BYTES);
}
int32_t IF_getImageSizeV(int32_t width, int32_t height, const char* formatName) {
  return size_by_name(width, height, formatName, IMAGE_SIZE_V_BYTES);
}
int32_t IF_getImageSizeUV(int32_t width, int32_t height, const char* formatName) {
  return size_by_name(width, height, formatName, IMAGE_SIZE_UV_BYTES);
}

ErrorCode IF_initImage(Image* image, const velnor_ImageData* data, int32_t format) {
  if (image == nullptr || data == nullptr) return VNR_ERROR_PARAM;
  uint8_t* planes[3] = {data->planes.plane[0], data->planes.plane[1], data->planes.plane[2]};
  // Image_init gets its planes through one untyped argument: the array of pointers when the format
  // has several planes, or the plane pointer itself when it has one.
  void* arg = image_plane_count(format) > 1 ? static_cast<void*>(planes) : static_cast<void*>(planes[0]);
  return Image_init(image, data->width, data->height, arg, format);
}

ErrorCode IF_initImageData(velnor_ImageData* data, const Image* image) {
  if (data == nullptr || image == nullptr) return VNR_ERROR_PARAM;
  data->width = image->width;
  data->height = image->height;
  const int planes = image_plane_count(image->format);
  // Only pointers are handed over, so the data stays usable just as long as the image's planes do.
  // Entries beyond the format's plane count keep what they held before.
  for (int i = 0; i < planes; ++i) data->planes.plane[i] = image_plane(image, i);
  return VNR_OK;
}

#if VNR_IF_HAS_AVAILABLE_IMAGE
int32_t IF_isAvailableImage(const velnor_ImageData*, int32_t) {
  return 1;
}
#endif

#if VNR_IF_HAS_IMAGE_EX
ErrorCode IF_initImageEx(Image* image, const velnor_ImageDataEx* data, int32_t format) {
  if (image == nullptr || data == nullptr) return VNR_ERROR_PARAM;
  const velnor_ImageData& d = data->data;
  // The caller's pitches go along with the planes here, packed into the struct that fits the plane
  // count, so rows may carry padding.
  switch (image_plane_count(format)) {
    case 3: {
      const ImagePlanarPlanes pp = {{d.planes.plane[0], d.planes.plane[1], d.planes.plane[2]},
                                    {data->pitch[0], data->pitch[1], data->pitch[2]}};
      return Image_initWithPitch(image, d.width, d.height, &pp, format);
    }
    case 2: {
      const ImageSemiplanarPlanes pp = {{d.planes.plane[0], d.planes.plane[1]},
                                        {data->pitch[0], data->pitch[1]}};
      return Image_initWithPitch(image, d.width, d.height, &pp, format);
    }
    default: {
      const ImagePackedPlanes pp = {d.planes.plane[0], data->pitch[0]};
      return Image_initWithPitch(image, d.width, d.height, &pp, format);
    }
  }
}

int32_t IF_isAvailableImageEx(const velnor_ImageDataEx* data, int32_t format) {
  // Zero sizes pass, and only negative ones are refused.
  if (data == nullptr || data->data.width < 0 || data->data.height < 0) return 0;
  const int planes = image_plane_count(format);
  for (int i = 0; i < planes; ++i) {
    // Each plane's pitch must hold a full row of that plane, and it must be positive even where
    // the row needs no bytes.
    if (data->pitch[i] < 1 || data->pitch[i] < image_row_bytes(data->data.width, format, i)) return 0;
  }
  return 1;
}
#endif

}  // namespace vnr::VNR_INSTANCE
