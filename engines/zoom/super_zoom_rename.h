/*
 * Routes the zoom functions' names through VNR_RENAME; include it before declaring or calling
 * them.
 */
#pragma once
#include "runtime/instance.h"
#define SuperZoom_applyParam VNR_RENAME(SuperZoom_applyParam)
#define SuperZoom_fitRect VNR_RENAME(SuperZoom_fitRect)
#define SuperZoom_enhanceDetail_worker1 VNR_RENAME(SuperZoom_enhanceDetail_worker1)
