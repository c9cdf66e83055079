/*
 * Swaps the colour order of each pixel while stepping 4 bytes on the plane side and 3 on the
 * string side; PlaneRow finds where each plane row starts.
 */
#include "serial/picture_string_reference_kernels.h"

#include "serial/picture_string_kernels.h"

void EncodePictureStringReference(const PixelPlane& source, uint8_t* out) {
  WritePictureStringHeader(source.width, source.height, out);
  uint8_t* to = out + kPictureStringHeaderBytes;
  for (int32_t r = 0; r < source.height; ++r) {
    const uint8_t* from = PlaneRow(source, r);
    for (int32_t c = 0; c < source.width; ++c, from += 4, to += 3) {
      to[0] = from[2];
      to[1] = from[1];
      to[2] = from[0];
    }
  }
}

void DecodePictureRowsReference(const uint8_t* pixels, int32_t sourceRowBytes,
                                const PixelPlane& destination) {
  for (int32_t r = 0; r < destination.height; ++r) {
    // Widened before multiplying: in a 64-bit build row 40000 at 60000 bytes a row lies
    // 2,400,000,000 bytes in, past int32_t.
    const uint8_t* from = pixels + static_cast<intptr_t>(r) * sourceRowBytes;
    uint8_t* to = PlaneRow(destination, r);
    for (int32_t c = 0; c < destination.width; ++c, from += 3, to += 4) {
      to[0] = from[2];
      to[1] = from[1];
      to[2] = from[0];
      to[3] = 0;
    }
  }
}
