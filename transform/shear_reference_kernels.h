// The plain line kernels that SkewRow and SkewColumn (shear_kernels.h) must match bit for bit:
// the rule written out one pixel a step, with no table. For the tests and the fuzzers; the DLL
// does not hold them.
#ifndef KPX_TRANSFORM_SHEAR_REFERENCE_KERNELS_H
#define KPX_TRANSFORM_SHEAR_REFERENCE_KERNELS_H

#include "pixels/pixel_plane.h"

void SkewRowReference(const PixelPlane& source, const PixelPlane& destination, int32_t row, int32_t offset,
                      double fraction, uint32_t background);
void SkewColumnReference(const PixelPlane& source, const PixelPlane& destination, int32_t column,
                         int32_t offset, double fraction, uint32_t background);

#endif
