// The two builds of the zoom engine differ only in their public names and version text.
#pragma once

#include "runtime/instance.h"

#if defined(VNR_INSTANCE_sz2)
#define VNR_ZOOM_API(name) velnor_SuperZoom2_##name
#define VNR_ZOOM_PARAM_SET_DEFAULT velnor_SuperZoom2Param_setDefault
#define VNR_ZOOM_VERSION "Velnor SuperZoom2 2.1.0 2014/07/18"
#else
#define VNR_ZOOM_API(name) velnor_SuperZoom_##name
#define VNR_ZOOM_PARAM_SET_DEFAULT velnor_SuperZoomParam_setDefault
#define VNR_ZOOM_VERSION "Velnor SuperZoom 2.1.0 2014/07/18"
#endif
