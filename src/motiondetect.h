// Motion detection of the software stabiliser: block matching of the most contrasted fields of a fixed
// grid, coarse on 4x4-averaged frames and refined at full resolution, reduced to one shift and rotation.
#pragma once

#include <cstdint>

#include "src/frameinfo.h"
#include "src/transformtype.h"
#include "src/vsvector.h"

struct VSDetectConfig {
  int shakiness;
  int accuracy;
  int stepSize;
  int virtualTripod;
  double contrastThreshold;
  const char* modName;
};

struct VSMeasureField {
  int x;
  int y;
  int size;
};

// Copying this struct copies the fields pointer and not the array behind it, so two copies refer
// to the same field list. Freeing the list through one copy leaves the other dangling.
struct VSFieldGrid {
  int maxShift;
  int stepSize;
  int fieldNum;
  int maxFields;
  double contrastThreshold;
  int fieldSize;
  VSMeasureField* fields;
};

// The index travels with the contrast value, so reordering these entries by contrast does not lose
// which field each one belongs to.
struct VSRankedField {
  double contrast;
  int index;
};

struct VSFieldMotion {
  int x;
  int y;
  // The field is held by value, so a motion keeps its own position and size and does not depend on
  // the grid's array staying alive.
  VSMeasureField f;
  double contrast;
  double match;
  int index;
};

// Both grids and all four frames are embedded by value. A plain struct assignment would therefore
// share the grids' field arrays between two states, so pass the state by pointer, as the functions
// below do.
struct VSDetectState {
  VSFrameInfo fi;
  VSFrameInfo fiQuarter;
  VSDetectConfig conf;
  // Positions and shifts of this grid count pixels of the 4x4-averaged frame. One such pixel spans
  // four at full resolution, so a coarse shift of 3 stands for 12 pixels in the full frame.
  VSFieldGrid quarterGrid;
  VSFieldGrid fullGrid;
  VSFrame curr;
  VSFrame currQuarter;
  VSFrame prev;
  VSFrame prevQuarter;
  int16_t hasSeenOneFrame;
  int initialized;
  int frameNum;
  int subsampleShift;
};

using VSContrastFunc = double (*)(VSDetectState* md, const VSMeasureField* field);

VS_API void vsDetectConfigDefaults(VSDetectConfig* conf, const char* moduleName);
VS_API int vsDetectInit(VSDetectState* md, const VSDetectConfig* conf, const VSFrameInfo* fi);
VS_API int vsDetectInitFields(VSDetectState* md, VSFieldGrid* grid, int fieldSize, int searchRange,
                              int searchStep, short keepBorder, double minContrast);
VS_API int vsDetectFrameThreaded(VSDetectState* md, VSVector* motions, const VSFrame* frame);
VS_API int vsDetectFrame(VSDetectState* md, VSVector* motions, const VSFrame* frame);
VS_API void vsDetectRelease(VSDetectState* md);
VS_API void vsSubsamplePlane(const uint8_t* src, int srcWidth, int srcHeight, int srcPitch, uint8_t* dst,
                             int dstWidth, int dstHeight, int dstPitch, int shift);
// Library-internal: the block means with a loop over the block's rows and columns for every shift, the
// form vsSubsamplePlane must match byte for byte.
void vsSubsamplePlaneReference(const uint8_t* src, int srcWidth, int srcHeight, int srcPitch, uint8_t* dst,
                               int dstWidth, int dstHeight, int dstPitch, int shift);
VS_API double vsFieldContrast(const uint8_t* plane, const VSMeasureField* field, int pitch, int height,
                              int bytesPerPixel);
// Has the signature of VSContrastFunc and can be handed to vsSelectFields. vsFieldContrast cannot,
// since it takes a plane with its pitch and height instead of the detection state.
VS_API double vsFieldContrastPlanar(VSDetectState* md, const VSMeasureField* field);
// Has the signature qsort expects of a comparator: both arguments are untyped pointers to
// elements, so the compiler cannot check that the sorted array holds the type the comparator
// reads.
VS_API int vsCompareContrastDesc(const void* a, const void* b);
VS_API VSVector vsSelectFields(VSDetectState* md, const VSFieldGrid* grid, VSContrastFunc contrast);
VS_API uint32_t vsBlockDifference(const uint8_t* img1, const uint8_t* img2, const VSMeasureField* field,
                                  int pitch1, int pitch2, int height, int bytesPerPixel, int dx, int dy,
                                  uint32_t threshold);
VS_API VSFieldMotion vsFieldShiftCoarse(VSDetectState* md, const VSFieldGrid* grid,
                                        const VSMeasureField* field, int fieldIndex);
VS_API VSVector vsFieldShiftsCoarseHalf(VSDetectState* md, const VSVector* ranked, int half);
// Has the shape of a pthread start routine. The argument arrives untyped, so the caller and this
// function must agree on what it points to, and the pointee must live until the thread is joined.
VS_API void* vsFieldShiftsCoarseThreadMain(void* arg);
VS_API VSVector vsFieldShiftsCoarseThreaded(VSDetectState* md);
VS_API VSVector vsFieldShiftsCoarse(VSDetectState* md);
VS_API void vsFieldShiftPlanarSpiral(VSDetectState* md, const VSFieldGrid* grid, const VSMeasureField* field,
                                     int fieldIndex, VSFieldMotion* motion);
VS_API void vsFieldShiftsPlanarHalf(VSDetectState* md, VSVector* motions, int half);
VS_API void* vsFieldShiftsPlanarThreadMain(void* arg);
VS_API int vsFieldShiftsPlanarThreaded(VSDetectState* md, VSVector* motions);
// Takes the motions through a mutable pointer, whereas the coarse step returns its vector by
// value. This matches the coarse-then-refine order, in which the full-resolution search starts
// from coarse results.
VS_API int vsFieldShiftsPlanar(VSDetectState* md, VSVector* motions);
VS_API VSFrameTransform vsMotionsToTransformSimple(VSFrameInfo fi, const char* moduleName,
                                                   const VSVector* motions);
VS_API double vsFieldAngle(const VSFieldMotion* motion, int centerX, int centerY);
VS_API void vsLocalMotionOffset(VSFieldMotion* out, const VSFieldMotion* in, const VSFieldMotion* offset);
VS_API void vsLocalMotionsTrimmedMean(VSFieldMotion* out, const VSVector* motions);
VS_API double vsTrimmedMeanDouble(double* values, int n, double* low, double* high);
VS_API int* vsLocalMotionsX(const VSVector* motions);
VS_API int* vsLocalMotionsY(const VSVector* motions);
VS_API VSArray vsLocalMotionsMatchQuality(const VSVector* motions);

// Whether frames of this size give a field grid whose searches stay inside the full and the
// quarter-resolution frames: at least twice the grid border in both directions.
bool vsDetectGridFits(const VSDetectConfig* conf, int width, int height);
