// The plain loop that ComplementRows (invert_kernels.h) must match, one byte a step. For the
// tests; the DLL does not hold it.
#ifndef KPX_TRANSFORM_INVERT_REFERENCE_KERNELS_H
#define KPX_TRANSFORM_INVERT_REFERENCE_KERNELS_H

#include <stdint.h>

void ComplementRowsReference(uint8_t* first, int32_t rowBytes, int32_t length, int32_t rows);

#endif
