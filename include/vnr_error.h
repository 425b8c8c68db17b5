/* Status codes of the engine interfaces and of the common library. */
#ifndef VNR_ERROR_H
#define VNR_ERROR_H

#include <stdint.h>

/* A 32-bit status word: 0 is success; the statuses of several steps combine by bitwise OR. */
typedef uint32_t ErrorCode;

#define VNR_OK 0x00000000u
#define VNR_CANCELLED 0x00000002u /* a task cancelled by a shut-down executor */
#define VNR_TIMEOUT 0x00000004u   /* a timed wait ran out */
#define VNR_ERROR_GENERIC 0x80000000u
#define VNR_ERROR_PARAM 0x80000001u       /* bad argument: null or out of range */
#define VNR_ERROR_STATE 0x80000002u       /* bad handle or wrong state */
#define VNR_ERROR_MALLOC 0x80000004u      /* out of memory */
#define VNR_ERROR_UNSUPPORTED 0x80000010u /* unsupported format or model */
#define VNR_ERROR_NOT_FOUND 0x80000020u
#define VNR_ERROR_ENVIRONMENT 0x80000040u /* environment failure of the video stabiliser */
#define VNR_ERROR_SYSTEM 0xC0000000u      /* internal or system-call failure */

#endif
