// Exported names of the photo stabiliser core: vnr_<instance>_<operation>.
#pragma once

#include "runtime/instance.h"

// Passes the name of each core entry point through VNR_RENAME, so definitions and callers keep the
// plain spelling while the preprocessor substitutes the instance's own symbol. A source that uses
// one of these names without this header refers to the unrenamed symbol.
#define ImageStab3_getBufferSize VNR_RENAME(ImageStab3_getBufferSize)
#define construct_ImageStab3 VNR_RENAME(construct_ImageStab3)
#define destruct_ImageStab3 VNR_RENAME(destruct_ImageStab3)
#define ImageStab3_begin VNR_RENAME(ImageStab3_begin)
#define construct_ImageStab3BlockMap VNR_RENAME(construct_ImageStab3BlockMap)
#define destruct_ImageStab3BlockMap VNR_RENAME(destruct_ImageStab3BlockMap)
#define ImageStab3_detectMotion VNR_RENAME(ImageStab3_detectMotion)
#define ImageStab3_calcRelRect VNR_RENAME(ImageStab3_calcRelRect)
#define ImageStab3_alignImage VNR_RENAME(ImageStab3_alignImage)
#define ImageStab3_alignImage_worker VNR_RENAME(ImageStab3_alignImage_worker)
#define ImageStab3_autoScaling VNR_RENAME(ImageStab3_autoScaling)
