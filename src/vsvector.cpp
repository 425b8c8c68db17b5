#include "src/vsvector.h"

#include <cstdlib>
#include <cstring>

#include "src/frameinfo.h"

int vs_vector_init(VSVector* V, int buffersize) {
  VNR_ASSERT(V != nullptr);
  if (buffersize < 1) {
    V->data = nullptr;
    V->buffersize = 0;
  } else {
    V->data = static_cast<void**>(vs_zalloc(sizeof(void*) * static_cast<size_t>(buffersize)));
    V->buffersize = buffersize;
    if (V->data == nullptr) {
      V->buffersize = 0;
      V->nelems = 0;
      return -1;
    }
  }
  V->nelems = 0;
  return 0;
}

int vs_vector_fini(VSVector* V) {
  VNR_ASSERT(V != nullptr);
  std::free(V->data);
  V->data = nullptr;
  V->buffersize = 0;
  V->nelems = 0;
  return 0;
}

int vs_vector_zero(VSVector* V) {
  VNR_ASSERT(V != nullptr);
  for (int i = 0; i < V->nelems; ++i) std::free(V->data[i]);
  V->nelems = 0;
  return 0;
}

void vs_vector_del(VSVector* V) {
  if (V == nullptr) return;
  vs_vector_zero(V);
  vs_vector_fini(V);
}

int vs_vector_size(const VSVector* V) {
  VNR_ASSERT(V != nullptr);
  return V->nelems;
}

void* vs_vector_get(const VSVector* V, int pos) {
  VNR_ASSERT(V != nullptr && V->data != nullptr);
  if (pos < 0 || pos >= V->nelems) return nullptr;
  return V->data[pos];
}

int vs_vector_resize(VSVector* V, int newsize) {
  VNR_ASSERT(V != nullptr && V->data != nullptr);
  if (newsize < 1) newsize = 1;
  void** grown = static_cast<void**>(std::realloc(V->data, sizeof(void*) * static_cast<size_t>(newsize)));
  if (grown == nullptr) {
    std::puts("VS_Vector:out of memory!");
    return -1;
  }
  V->data = grown;
  V->buffersize = newsize;
  if (V->nelems > newsize) V->nelems = newsize;
  return 0;
}

int vs_vector_append(VSVector* V, void* data) {
  VNR_ASSERT(V != nullptr && data != nullptr);
  if (V->data == nullptr || V->buffersize < 1) {
    if (vs_vector_init(V, 4) != 0) return -1;
  }
  if (V->nelems >= V->buffersize) {
    if (vs_vector_resize(V, V->buffersize * 2) != 0) return -1;
  }
  V->data[V->nelems++] = data;
  return 0;
}

int vs_vector_append_dup(VSVector* V, void* data, int data_size) {
  VNR_ASSERT(V != nullptr && data != nullptr);
  if (V->data == nullptr || V->buffersize < 1) {
    if (vs_vector_init(V, 4) != 0) return -1;
  }
  void* copy = std::malloc(static_cast<size_t>(data_size));
  if (copy == nullptr) return -1;
  std::memcpy(copy, data, static_cast<size_t>(data_size));
  if (vs_vector_append(V, copy) != 0) {
    std::free(copy);
    return -1;
  }
  return 0;
}

VSVector vs_vector_concat(const VSVector* V1, const VSVector* V2) {
  VNR_ASSERT(V1 != nullptr && V2 != nullptr);
  VSVector r;
  if (vs_vector_init(&r, V1->nelems + V2->nelems) != 0) return r;
  for (int i = 0; i < V1->nelems; ++i) r.data[r.nelems++] = V1->data[i];
  for (int i = 0; i < V2->nelems; ++i) r.data[r.nelems++] = V2->data[i];
  return r;
}

VSVector vs_vector_filter(const VSVector* V, short (*pred)(void* param, void* element), void* param) {
  VNR_ASSERT(V != nullptr);
  VSVector r;
  vs_vector_init(&r, V->nelems);
  for (int i = 0; i < V->nelems; ++i) {
    if (pred(param, V->data[i]) != 0) vs_vector_append(&r, V->data[i]);
  }
  return r;
}

VSArray vs_array_alloc(int len) {
  VSArray a;
  a.dat = static_cast<double*>(vs_zalloc(sizeof(double) * static_cast<size_t>(len > 0 ? len : 0)));
  a.len = a.dat != nullptr ? len : 0;
  return a;
}

VSArray vs_array_copy(const double* dat, int len) {
  VSArray a = vs_array_alloc(len);
  if (a.dat != nullptr && len > 0) std::memcpy(a.dat, dat, sizeof(double) * static_cast<size_t>(len));
  return a;
}

VSArray vs_array_copy_bytes(const double* dat, int len) {
  return vs_array_copy(dat, len);
}

VSArray* vs_array_scale(VSArray* c, VSArray a, double f) {
  if (c->len == 0) *c = vs_array_alloc(a.len);
  VNR_ASSERT(c->len == a.len);
  for (int i = 0; i < a.len; ++i) c->dat[i] = a.dat[i] * f;
  return c;
}

VSArray* vs_array_plus(VSArray* c, VSArray a, VSArray b) {
  VNR_ASSERT(a.len == b.len);
  if (c->len == 0) *c = vs_array_alloc(a.len);
  VNR_ASSERT(c->len == a.len);
  for (int i = 0; i < a.len; ++i) c->dat[i] = a.dat[i] + b.dat[i];
  return c;
}

void vs_array_print(VSArray a, FILE* f) {
  for (int i = 0; i < a.len; ++i) std::fprintf(f, "%g ", a.dat[i]);
}
