// The YUV warp driver: checks, kernel choice, out-of-place warp, in-place band scheme and strips.
#include "hdrutil/hdrutil_warp.h"

#if VNR_HAS_HDRUTIL_WARP

#include "image/image_copy.h"

namespace vnr::VNR_INSTANCE {

namespace {

// YVU orders share a kernel with their YUV twins because the kernels blend the two chroma
// components separately and put each back in its own position, so which is U and which is V never
// matters. Only the luma byte position separates the two packed kernels.
HDRUtilWarpKernel kernel_of(int32_t format) {
  switch (format) {
    case IMAGE_FORMAT_YUV422_YUYV:
    case IMAGE_FORMAT_YUV422_YVYU:
      return HDRUtil_transformImage_Yuyv;
    case IMAGE_FORMAT_YUV422_VYUY:
    case IMAGE_FORMAT_YUV422_UYVY:
      return HDRUtil_transformImage_Uyvy;
    case IMAGE_FORMAT_YUV422_SEMIPLANAR:
    case IMAGE_FORMAT_YVU422_SEMIPLANAR:
      return HDRUtil_transformImage_Yuv422Semiplanar;
    case IMAGE_FORMAT_YUV420_PLANAR:
      return HDRUtil_transformImage_Yuv420Planar;
    case IMAGE_FORMAT_YUV420_SEMIPLANAR:
    case IMAGE_FORMAT_YVU420_SEMIPLANAR:
      return HDRUtil_transformImage_Yuv420Semiplanar;
    default:
      return nullptr;
  }
}

// Whether every plane the kernel touches has rows of the bytes it reads and writes.
bool rows_fit(const Image* im, HDRUtilWarpKernel kernel) {
  // An odd width still needs a whole chroma sample for its last column: w = 5 gives 3 pairs, so a
  // packed row takes 12 bytes and a semi-planar chroma row 6.
  const int64_t w = im->width, pairs = (w + 1) / 2;
  if (im->height < 2) return true;
  if (kernel == HDRUtil_transformImage_Yuyv || kernel == HDRUtil_transformImage_Uyvy) {
    return image_pitch(im, 0) >= 4 * pairs;
  }
  if (image_pitch(im, 0) < w) return false;
  if (kernel == HDRUtil_transformImage_Yuv420Planar)
    return image_pitch(im, 1) >= pairs && image_pitch(im, 2) >= pairs;
  return image_pitch(im, 1) >= 2 * pairs;
}

}  // namespace

int32_t HDRUtil_isValidImage(const Image* image) {
  if (image == nullptr) return 0;
  const int32_t f = image->format;
  // The fixed 64 x 64 probe tests the format alone; the image's own width, height and pitches are
  // not examined here.
  if (Image_getSize(64, 64, f, 0) == 0) return 0;
  if (f == IMAGE_FORMAT_YUV422_PLANAR || f == IMAGE_FORMAT_YUV420_PLANAR || f == IMAGE_FORMAT_YUV444_PLANAR) {
    return image->dat0 != nullptr && image->dat1 != nullptr && image->dat2 != nullptr;
  }
  if (f == IMAGE_FORMAT_YUV422_SEMIPLANAR || f == IMAGE_FORMAT_YUV420_SEMIPLANAR ||
      f == IMAGE_FORMAT_YVU422_SEMIPLANAR || f == IMAGE_FORMAT_YVU420_SEMIPLANAR) {
    return image->dat0 != nullptr && image->dat1 != nullptr;
  }
  return image->dat0 != nullptr;
}

namespace detail {
int32_t hdrutil_warp_band_height(int32_t format, int32_t h, int32_t workers) {
  const int64_t S = Image_getSize(16, 16, format, 0);
  const int64_t U = Image_getSize(16, 16, IMAGE_FORMAT_UINT8, 0);
  if (S < 1 || h < 1) return 0;
  const int64_t N = workers < 1 ? 1 : workers;
  // X is how many rows of this format fit in 9/10 of the bytes of an h-row UINT8 plane, and the
  // four slots together must stay within it. With U = 256, S = 384, h = 1080 and N = 4, X = 648
  // and B = 8 * 20 = 160, so the slots use 640 rows.
  const int64_t X = (U * 9 * h) / (10 * S);
  int64_t B = 2 * N * (X / (8 * N));
  // Too few rows for a multiple of 2 * N: settle for any even height. Below X = 8 this is 0 too,
  // and the caller takes a full-size image.
  if (B == 0) B = 2 * (X / 8);
  return int32_t(B);
}
}  // namespace detail

int32_t HDRUtil_transformImage_task(void* task) {
  const HDRUtilWarpTask* t = static_cast<const HDRUtilWarpTask*>(task);
  if (t == nullptr || t->kernel == nullptr) return int32_t(VNR_ERROR_PARAM);
  return int32_t(t->kernel(t->ctx, t->dstRow, t->imageRow, t->rows));
}

ErrorCode HDRUtil_transformImage_runBand(HDRUtilWarpKernel kernel, const HDRUtilWarpContext* ctx, int32_t d,
                                         int32_t y, int32_t n) {
  if (kernel == nullptr || ctx == nullptr || ctx->dst == nullptr) return VNR_ERROR_PARAM;
  // The height tested is that of ctx->dst, which in an in-place warp is the band image: with B =
  // 24 its 96 rows run inline however tall the picture is.
  if (ctx->executor == nullptr || ctx->dst->height <= 99) return kernel(ctx, d, y, n);
  const int32_t N = ParallelExecutor_getNumberOfWorkers(ctx->executor);
  if (N < 1) return kernel(ctx, d, y, n);
  // Twice ceil(ceil(n / 2) / N): every strip but the last starts and ends on an even row.
  const int32_t strip = 2 * (((n + 1) / 2 + N - 1) / N);
  // n = 0 gives a strip of 0, and the loop step must be positive.
  if (strip < 1) return kernel(ctx, d, y, n);
  // One record is rewritten for each strip, so the loop depends on fork having taken its contents,
  // by the size passed, before the next turn.
  HDRUtilWarpTask task{kernel, ctx, d, y, 0};
  for (int32_t done = 0; done < n; done += strip) {
    task.dstRow = d + done;
    task.imageRow = y + done;
    task.rows = n - done < strip ? n - done : strip;
    const ErrorCode st =
        ParallelExecutor_fork(ctx->executor, HDRUtil_transformImage_task, &task, int32_t(sizeof(task)));
    if (st != VNR_OK) {
      // Strips already forked still use ctx and the destination, which the caller releases after
      // an error, so they are waited for first. The fork's status is the one returned.
      ParallelExecutor_join(ctx->executor);
      return st;
    }
  }
  return ParallelExecutor_join(ctx->executor);
}

ErrorCode HDRUtil_transformImage(ParallelExecutor* executor, Image* dst, const Image* src,
                                 HDRUtilPointTransform fn, const void* fnContext, int32_t s,
                                 Environment* env) {
  if (dst == nullptr || src == nullptr || dst->width != src->width || dst->height != src->height ||
      dst->format != src->format || !HDRUtil_isValidImage(dst) || !HDRUtil_isValidImage(src)) {
    return VNR_ERROR_PARAM;
  }
  const HDRUtilWarpKernel kernel = kernel_of(src->format);
  // Tested before fn, s and the pitches, so a valid image in a layout without a kernel reports
  // this even when those are wrong too.
  if (kernel == nullptr) return VNR_ERROR_UNSUPPORTED;
  // No sampling range below 2 x 2, no cell layout outside these exponents, and rows must hold what the
  // kernel reads and writes.
  if (fn == nullptr || src->width < 2 || src->height < 2 || s < 1 || s > 15 || !rows_fit(src, kernel) ||
      !rows_fit(dst, kernel)) {
    return VNR_ERROR_PARAM;
  }
  const int32_t w = src->width, h = src->height;
  Image band;
  // Constructed before anything can fail, because the release at the end runs on every path from
  // here.
  construct_Image(&band, env);
  HDRUtilWarpContext* ctx =
      static_cast<HDRUtilWarpContext*>(env_alloc(env, int32_t(sizeof(HDRUtilWarpContext))));
  ErrorCode st = VNR_OK;
  if (ctx == nullptr) {
    st = VNR_ERROR_MALLOC;
  } else {
    *ctx = HDRUtilWarpContext{executor, dst, src, fn, fnContext, s, env};
    if (dst != src && dst->dat0 != src->dat0) {
      st = HDRUtil_transformImage_runBand(kernel, ctx, 0, 0, h);
    } else {
      int32_t N = 1;
      if (executor != nullptr && h > 99) {
        N = ParallelExecutor_getNumberOfWorkers(executor);
        if (N < 1) N = 1;
      }
      const int32_t B = detail::hdrutil_warp_band_height(src->format, h, N);
      // From here the kernels write to the band image while ctx->src still reads the caller's
      // planes.
      ctx->dst = &band;
      if (B == 0) {
        st = Image_init(&band, w, h, nullptr, src->format);
        if (st == VNR_OK) st = HDRUtil_transformImage_runBand(kernel, ctx, 0, 0, h);
        if (st == VNR_OK) st = Image_copy(dst, &band);
      } else {
        const int32_t nb = (h + B - 1) / B;
        // B is even, so every slot and every band starts on an even row, as the 4:2:0 kernels need
        // to pair chroma rows.
        st = Image_init(&band, w, 4 * B, nullptr, src->format);
        // Bands alternately from the top (slots 0, 1) and the bottom (slots 3, 2); each is written back
        // four steps later, when its neighbours have been read.
        auto plan = [&](int32_t i, int32_t* bandIndex, int32_t* slot) {
          const int32_t k = i / 2;
          if ((i & 1) == 0)
            *bandIndex = k, *slot = k % 2;
          else
            *bandIndex = nb - 1 - k, *slot = 3 - (k % 2);
        };
        // With nb = 7 the bands run 0, 6, 1, 5, 2, 4, 3 in slots 0, 3, 1, 2, 0, 3, 1. The four
        // extra turns only write back the bands still held in slots.
        for (int32_t i = 0; st == VNR_OK && i < nb + 4; ++i) {
          int32_t bi, slot;
          // Step i reuses the slot of step i - 4, so this copy must come before the warp below or
          // the older band would be overwritten unsaved.
          if (i >= 4 && i - 4 < nb) {
            plan(i - 4, &bi, &slot);
            // Only the bottom band can be short: h = 1080 and B = 160 leave it 120 rows from row
            // 960.
            const int32_t first = bi * B, rows = (bi + 1) * B < h ? B : h - first;
            const Rect r{0, slot * B, w, slot * B + rows};
            st = Image_partialCopy(dst, &band, 0, first, &r);
            if (st != VNR_OK) break;
          }
          if (i < nb) {
            plan(i, &bi, &slot);
            const int32_t first = bi * B, rows = (bi + 1) * B < h ? B : h - first;
            st = HDRUtil_transformImage_runBand(kernel, ctx, slot * B, first, rows);
          }
        }
      }
    }
  }
  st |= Image_init(&band, 0, 0, nullptr, IMAGE_FORMAT_NONE);
  st |= env_release(env, ctx);
  return st;
}

ErrorCode HDRUtil_transformImageByMvec(ParallelExecutor* executor, Image* dst, const Image* src,
                                       const HDRUtilMvec* mvec, int32_t s, Environment* env) {
  if (mvec == nullptr) return VNR_ERROR_PARAM;
  if (mvec->transform == nullptr) return VNR_ERROR_STATE;
  // The record itself is passed as the function's context, so it must stay valid until the warp
  // returns.
  return HDRUtil_transformImage(executor, dst, src, mvec->transform, mvec, s, env);
}

}  // namespace vnr::VNR_INSTANCE

#endif  // VNR_HAS_HDRUTIL_WARP
