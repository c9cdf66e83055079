// The plain loops, one byte a step, that the picture string's row coders
// (picture_string_kernels.h) must match; the header is the writer's own. For the tests; the DLL
// does not hold them.
#ifndef KPX_SERIAL_PICTURE_STRING_REFERENCE_KERNELS_H
#define KPX_SERIAL_PICTURE_STRING_REFERENCE_KERNELS_H

#include <stdint.h>

#include "pixels/pixel_plane.h"

void EncodePictureStringReference(const PixelPlane& source, uint8_t* out);
void DecodePictureRowsReference(const uint8_t* pixels, int32_t sourceRowBytes, const PixelPlane& destination);

#endif
