// Exported names of the sub-image and copy operations: vnr_<instance>_<operation>.
#pragma once

#include "runtime/instance.h"

// These macros rename declarations, definitions and calls alike, so the header must come before
// any use of the plain names, or the names will not match.
#define Image_initSubImage VNR_RENAME(Image_initSubImage)
#define Image_initSubImageY VNR_RENAME(Image_initSubImageY)
#define Image_initSubImageU VNR_RENAME(Image_initSubImageU)
#define Image_initSubImageV VNR_RENAME(Image_initSubImageV)
#define Image_initSubImageUV VNR_RENAME(Image_initSubImageUV)
#define Image_partialCopy VNR_RENAME(Image_partialCopy)
#define Image_copy VNR_RENAME(Image_copy)
