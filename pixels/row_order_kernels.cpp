/*
 * Reads a DIB header's row direction and flips a plane's rows in place, using a small stack
 * buffer.
 */
#include "pixels/row_order_kernels.h"

#include <string.h>

namespace {
// Rows are exchanged through a buffer this large, a piece at a time.
constexpr size_t kPieceBytes = 256;
}  // namespace

bool DibRowsTopDown(const void* header) {
  int32_t height;
  // Copied bytewise, so the header needs no alignment.
  memcpy(&height, static_cast<const uint8_t*>(header) + 8, sizeof height);
  return height < 0;
}

void ReverseRowOrder(const PixelPlane& plane) {
  if (plane.width <= 0) return;
  const size_t pixelBytes = 4 * static_cast<size_t>(plane.width);
  // Height 5 swaps rows 0 and 4, then 1 and 3; row 2 stays.
  for (int32_t top = 0, bottom = plane.height - 1; top < bottom; ++top, --bottom) {
    uint8_t* upper = PlaneRow(plane, top);
    uint8_t* lower = PlaneRow(plane, bottom);
    for (size_t at = 0; at < pixelBytes; at += kPieceBytes) {
      // Width 100 is 400 bytes: pieces of 256 and 144.
      const size_t n = pixelBytes - at < kPieceBytes ? pixelBytes - at : kPieceBytes;
      uint8_t held[kPieceBytes];
      memcpy(held, upper + at, n);
      memcpy(upper + at, lower + at, n);
      memcpy(lower + at, held, n);
    }
  }
}
