// A rectangle of 32-bit pixel words in memory, as the pixel kernels see it: stored row r begins at
// bits + r * rowBytes, and pixel (r, c) is the little-endian word 4 * c bytes into its row (blue,
// green, red, fourth byte). A plane spans rowBytes * height bytes; rowBytes >= 4 * width.
// Kernels over planes know nothing of pictures, the host or Windows.
#ifndef KPX_PIXELS_PIXEL_PLANE_H
#define KPX_PIXELS_PIXEL_PLANE_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

struct PixelPlane {
  uint8_t* bits;
  int32_t rowBytes;
  int32_t width;
  int32_t height;
};

inline uint8_t* PlaneRow(const PixelPlane& plane, int32_t row) {
  return plane.bits + static_cast<ptrdiff_t>(row) * plane.rowBytes;
}

// Word access through memcpy: a plane's rows need not be 4-byte aligned.
inline uint32_t LoadPixel(const uint8_t* at) {
  uint32_t word;
  memcpy(&word, at, sizeof word);
  return word;
}

inline void StorePixel(uint8_t* at, uint32_t word) { memcpy(at, &word, sizeof word); }

#endif
