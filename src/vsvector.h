// Containers of the software stabiliser: a growable vector of pointers and an array of doubles.
#pragma once

#include <cstdio>

#include "src/vs_common.h"

struct VSVector {
  void** data;
  int buffersize;
  int nelems;
};

struct VSArray {
  double* dat;
  int len;
};

VS_API int vs_vector_init(VSVector* V, int buffersize);
VS_API int vs_vector_fini(VSVector* V);
VS_API int vs_vector_zero(VSVector* V);
VS_API void vs_vector_del(VSVector* V);
VS_API int vs_vector_size(const VSVector* V);
VS_API void* vs_vector_get(const VSVector* V, int pos);
VS_API int vs_vector_resize(VSVector* V, int newsize);
VS_API int vs_vector_append(VSVector* V, void* data);
VS_API int vs_vector_append_dup(VSVector* V, void* data, int data_size);
VS_API VSVector vs_vector_concat(const VSVector* V1, const VSVector* V2);
VS_API VSVector vs_vector_filter(const VSVector* V, short (*pred)(void* param, void* element), void* param);

VS_API VSArray vs_array_alloc(int len);
VS_API VSArray vs_array_copy(const double* dat, int len);
VS_API VSArray vs_array_copy_bytes(const double* dat, int len);
VS_API VSArray* vs_array_scale(VSArray* c, VSArray a, double f);
VS_API VSArray* vs_array_plus(VSArray* c, VSArray a, VSArray b);
VS_API void vs_array_print(VSArray a, FILE* f);
