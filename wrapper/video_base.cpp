/*
 * Stores the host's callbacks, null when none are given, and answers -1 to parameters unless an
 * adapter overrides setParam.
 */
#include "wrapper/video_base.h"

VideoBase::VideoBase() : m_funAlloc(nullptr), m_funDealloc(nullptr), m_caller(nullptr) {}

VideoBase::VideoBase(ZvAllocFunc funAlloc, ZvDeallocFunc funDealloc)
    : m_funAlloc(funAlloc), m_funDealloc(funDealloc), m_caller(nullptr) {}

VideoBase::~VideoBase() = default;

int VideoBase::setParam(const char* /*key*/, int /*value*/) {
  return -1;
}
