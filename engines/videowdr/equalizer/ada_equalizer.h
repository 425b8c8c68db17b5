// The adaptive tile equaliser behind the video WDR interface. Per frame it measures the luma on a
// 320 x 240 analysis copy, builds one contrast-limited equalisation curve per tile of a square grid
// (optionally blended toward a square-root curve), and maps the full-size luma through the curves by
// bilinear interpolation between the four surrounding tiles. The luma is read through a 16-bit base image
// (8.8 fixed point): a box-blurred, upscaled analysis copy, or the spatial denoiser's output when luma
// denoising is on, always held within a band around the frame's own luma. The chroma is then amplified
// where the curve brightened the pixel, plus a constant colour gain.
//
// AdaEqualizer is the thin front that owns the tile division number; AdaEqualizerProc holds every buffer
// and runs the passes on its own executor.
#pragma once

#include <cstdint>

#include "engines/videowdr/equalizer/ada_equalizer_rename.h"
#include "image/image.h"
#include "imageproc/imageproc.h"
#include "runtime/environment.h"
#include "runtime/instance.h"
#include "runtime/parallel_executor.h"

// 255 sqrt(b / 31) and 255 sqrt(i / 255), rounded; exported once, without an instance prefix.
VNR_API const int32_t tbl_gamma_32bin[32];
VNR_API const int32_t tbl_gamma[256];

namespace vnr::VNR_INSTANCE {

struct AdaEqualizerProc {
  Environment* environment;
  int32_t width, height;
  int32_t analysisWidth, analysisHeight;
  Image* input;
  Image* output;
  Image analysis;
  int32_t yLevel, cLevel;
  int32_t tileWidth, tileHeight, tilesAcross, tilesDown, tileCount;
  int32_t bins;
  uint32_t* histograms;
  uint8_t* curves;
  int32_t radius;
  int32_t strength, mode, colourEnhance, gamma;
  uint16_t* columnWeights;
  Image base;
  Image analysisBase;
  ImageProc imageProc;
  ParallelExecutor executor;
};

struct AdaEqualizer {
  Environment* environment;
  int32_t divisionNumber;
  AdaEqualizerProc proc;
};

struct AdaEqualizerHistogramTask {
  int32_t index;
  const Image* analysis;
  int32_t firstColumn, firstRow, lastColumn, lastRow;
  uint32_t* histograms;
  int32_t tileWidth, tileHeight, radius, bins, tilesAcross;
};
struct AdaEqualizerClampTask {
  int32_t index;
  int32_t width;
  int32_t firstRow, endRow;
  Image* base;
  const Image* input;
};
struct AdaEqualizerToneTask {
  int32_t index;
  int32_t firstTileRow, lastTileRow;
  int32_t tilesDown, tilesAcross, bins;
  int32_t tileHeight, tileWidth;
  int32_t scaleY, scaleX;  // Q15, analysis to frame
  int32_t mode;
  const uint8_t* curves;
  const uint16_t* columnWeights;
  const Image* base;
  Image* output;
};
struct AdaEqualizerColourTask {
  int32_t index;
  int32_t width;
  int32_t firstRow, endRow;
  int32_t colourEnhance;
  const Image* base;
  const Image* input;
  Image* output;
};

VNR_API uint32_t AdaEqualizer_getBufferSize(int32_t width, int32_t height, int32_t format);
VNR_API ErrorCode construct_AdaEqualizer(AdaEqualizer* eq, Environment* env);
VNR_API ErrorCode destruct_AdaEqualizer(AdaEqualizer* eq);
VNR_API ErrorCode AdaEqualizer_init(AdaEqualizer* eq, int32_t width, int32_t height, int32_t format);
VNR_API ErrorCode AdaEqualizer_setParams(AdaEqualizer* eq, int32_t strength, int32_t mode, int32_t gamma,
                                         int32_t colourEnhance, int32_t yLevel, int32_t cLevel);
VNR_API ErrorCode AdaEqualizer_setInputImage(AdaEqualizer* eq, Image* image, int32_t format);
VNR_API ErrorCode AdaEqualizer_setOutputImage(AdaEqualizer* eq, Image* image, int32_t format);
VNR_API ErrorCode AdaEqualizer_calcHistogram(AdaEqualizer* eq);
VNR_API ErrorCode AdaEqualizer_equalize(AdaEqualizer* eq);

VNR_API uint32_t AdaEqualizerProc_getBufferSize(int32_t width, int32_t height, int32_t analysisWidth,
                                                int32_t analysisHeight, int32_t format, int32_t tileWidth,
                                                int32_t tileHeight, int32_t bins);
VNR_API ErrorCode construct_AdaEqualizerProc(AdaEqualizerProc* proc, Environment* env);
VNR_API ErrorCode destruct_AdaEqualizerProc(AdaEqualizerProc* proc);
VNR_API ErrorCode AdaEqualizerProc_init(AdaEqualizerProc* proc, int32_t analysisWidth, int32_t analysisHeight,
                                        int32_t width, int32_t height, int32_t format, int32_t tileWidth,
                                        int32_t tileHeight, int32_t radius, int32_t bins);
VNR_API ErrorCode AdaEqualizerProc_setParams(AdaEqualizerProc* proc, int32_t strength, int32_t mode,
                                             int32_t gamma, int32_t colourEnhance, int32_t yLevel,
                                             int32_t cLevel);
VNR_API ErrorCode AdaEqualizerProc_calcHistogram(AdaEqualizerProc* proc);
VNR_API ErrorCode AdaEqualizerProc_equalize(AdaEqualizerProc* proc);
VNR_API ErrorCode AdaEqualizerProc_clipHistogram(AdaEqualizerProc* proc, int32_t strength);
VNR_API int32_t AdaEqualizerProc_histogramTask(void* task);
VNR_API int32_t AdaEqualizerProc_clampToInputTask(void* task);
VNR_API int32_t AdaEqualizerProc_mapTask1(void* task);
VNR_API int32_t AdaEqualizerProc_mapTask2(void* task);

// Eight-sample steps of the pixel passes, in NEON and scalar forms that give the same bytes.
// Clamp: base samples into the band [Y x 256 - 128, Y x 256 + 383] of their luma.
void ada_clamp8_scalar(uint16_t* base, const uint8_t* luma);
void ada_clamp8_neon(uint16_t* base, const uint8_t* luma);
// Tone: eight output pixels from their base values and column weights through the row curves L and R.
void ada_tone8_scalar(const uint16_t* base, const uint16_t* weights, const uint8_t* L, const uint8_t* R,
                      uint8_t* out);
void ada_tone8_neon(const uint16_t* base, const uint16_t* weights, const uint8_t* L, const uint8_t* R,
                    uint8_t* out);
// The tone step over `groups` groups of eight pixels of one row, the curves loaded once.
void ada_tone_row_neon(const uint16_t* base, const uint16_t* weights, const uint8_t* L, const uint8_t* R,
                       uint8_t* out, int32_t groups);
// Row curves of the tone pass: L between the top-left and bottom-left tile curves, R between the
// top-right and bottom-right ones, with the row weights wT and wB (0..128 each), 32 bins (a curve of
// fewer bins repeats its last). ada_row_curves takes eight bins at a time where it can and gives the
// bytes of the scalar form.
void ada_row_curves_scalar(const uint8_t* TL, const uint8_t* TR, const uint8_t* BL, const uint8_t* BR,
                           int32_t bins, int32_t wT, int32_t wB, uint8_t* L, uint8_t* R);
void ada_row_curves(const uint8_t* TL, const uint8_t* TR, const uint8_t* BL, const uint8_t* BR, int32_t bins,
                    int32_t wT, int32_t wB, uint8_t* L, uint8_t* R);
// Colour: eight chroma bytes (four pairs) with the gains of the pairs' even luma columns.
void ada_colour8_scalar(const uint8_t* chroma, const uint8_t* yout, const uint16_t* base,
                        int32_t colourEnhance, uint8_t* out);
void ada_colour8_neon(const uint8_t* chroma, const uint8_t* yout, const uint16_t* base, int32_t colourEnhance,
                      uint8_t* out);

}  // namespace vnr::VNR_INSTANCE
