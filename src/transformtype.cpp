#include "src/transformtype.h"

VSFrameTransform vsTransformSet(int x, int y, double alpha, double zoom, double barrel, double rshutter,
                                int extra) {
  VSFrameTransform t;
  t.x = x;
  t.y = y;
  t.alpha = alpha;
  t.zoom = zoom;
  t.barrel = barrel;
  t.rshutter = rshutter;
  t.extra = extra;
  return t;
}

VSFrameTransform vsTransformNull() {
  return vsTransformSet(0, 0, 0.0, 0.0, 0.0, 0.0, 0);
}

VSFrameTransform vsTransformAdd(const VSFrameTransform* a, const VSFrameTransform* b) {
  VSFrameTransform t;
  t.x = a->x + b->x;
  t.y = a->y + b->y;
  t.alpha = a->alpha + b->alpha;
  t.zoom = a->zoom + b->zoom;
  t.barrel = a->barrel + b->barrel;
  t.rshutter = a->rshutter + b->rshutter;
  t.extra = (a->extra != 0 || b->extra != 0) ? 1 : 0;
  return t;
}

VSFrameTransform vsTransformAddValues(VSFrameTransform a, VSFrameTransform b) {
  return vsTransformAdd(&a, &b);
}

VSFrameTransform vsTransformSub(const VSFrameTransform* a, const VSFrameTransform* b) {
  VSFrameTransform t;
  t.x = a->x - b->x;
  t.y = a->y - b->y;
  t.alpha = a->alpha - b->alpha;
  t.zoom = a->zoom - b->zoom;
  t.barrel = a->barrel - b->barrel;
  t.rshutter = a->rshutter - b->rshutter;
  t.extra = (a->extra != 0 || b->extra != 0) ? 1 : 0;
  return t;
}

VSFrameTransform vsTransformMultiply(const VSFrameTransform* a, double f) {
  VSFrameTransform t;
  t.x = a->x * f;
  t.y = a->y * f;
  t.alpha = a->alpha * f;
  t.zoom = a->zoom * f;
  t.barrel = a->barrel * f;
  t.rshutter = a->rshutter * f;
  t.extra = a->extra;
  return t;
}

int vsCompareDouble(const void* a, const void* b) {
  const double x = *static_cast<const double*>(a), y = *static_cast<const double*>(b);
  return x < y ? -1 : (x > y ? 1 : 0);
}

int vsCompareInt(const void* a, const void* b) {
  const int x = *static_cast<const int*>(a), y = *static_cast<const int*>(b);
  return x < y ? -1 : (x > y ? 1 : 0);
}
