#include "serial/picture_string_reference_kernels.h"

#include "serial/picture_string_kernels.h"

void EncodePictureStringReference(const uint8_t* origin, int32_t rowBytes, int32_t width, int32_t height,
                                  uint8_t* out) {
  WritePictureStringHeader(width, height, out);
  uint8_t* to = out + kPictureStringHeaderBytes;
  for (int32_t r = 0; r < height; ++r) {
    const uint8_t* from = origin + static_cast<intptr_t>(r) * rowBytes;
    for (int32_t c = 0; c < width; ++c, from += 4, to += 3) {
      to[0] = from[2];
      to[1] = from[1];
      to[2] = from[0];
    }
  }
}

void DecodePictureRowsReference(const uint8_t* pixels, int32_t sourceRowBytes, uint8_t* origin,
                                int32_t rowBytes, int32_t width, int32_t height) {
  for (int32_t r = 0; r < height; ++r) {
    const uint8_t* from = pixels + static_cast<intptr_t>(r) * sourceRowBytes;
    uint8_t* to = origin + static_cast<intptr_t>(r) * rowBytes;
    for (int32_t c = 0; c < width; ++c, from += 3, to += 4) {
      to[0] = from[2];
      to[1] = from[1];
      to[2] = from[0];
      to[3] = 0;
    }
  }
}
