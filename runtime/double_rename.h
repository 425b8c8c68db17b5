// Exported names of the integer-only double arithmetic: vnr_<instance>_Double_<operation>. Only the
// builds that carry the module export them.
#pragma once

#include "runtime/instance.h"

#if VNR_HAS_INTEGER_DOUBLE
#define Double_add VNR_RENAME(Double_add)
#define Double_sub VNR_RENAME(Double_sub)
#define Double_mul VNR_RENAME(Double_mul)
#define Double_div VNR_RENAME(Double_div)
#define Double_mul2 VNR_RENAME(Double_mul2)
#define Double_isLessThan VNR_RENAME(Double_isLessThan)
#define Double_sqrt VNR_RENAME(Double_sqrt)
#define Double_cos VNR_RENAME(Double_cos)
#define Double_sin VNR_RENAME(Double_sin)
#define Double_exp VNR_RENAME(Double_exp)
#define Double_log VNR_RENAME(Double_log)
#define Double_pow VNR_RENAME(Double_pow)
#endif
