// Exported names of the image-data interface helpers: vnr_<instance>_<operation>.
#pragma once

#include "runtime/instance.h"

// Each macro rewrites its name wherever it appears after this include, so declaration, definition
// and calls share one symbol only if all of them see it.
#define IF_getDisplayMode VNR_RENAME(IF_getDisplayMode)
#define IF_getPixelSize VNR_RENAME(IF_getPixelSize)
#define IF_getImageSize VNR_RENAME(IF_getImageSize)
#define IF_getImageSizeY VNR_RENAME(IF_getImageSizeY)
#define IF_getImageSizeU VNR_RENAME(IF_getImageSizeU)
#define IF_getImageSizeV VNR_RENAME(IF_getImageSizeV)
#define IF_getImageSizeUV VNR_RENAME(IF_getImageSizeUV)
#define IF_initImage VNR_RENAME(IF_initImage)
#define IF_initImageData VNR_RENAME(IF_initImageData)
// Renamed in every build, although the declaration sits behind a feature switch.
#define IF_isAvailableImage VNR_RENAME(IF_isAvailableImage)
#define IF_initImageEx VNR_RENAME(IF_initImageEx)
#define IF_isAvailableImageEx VNR_RENAME(IF_isAvailableImageEx)
