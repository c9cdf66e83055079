/*
 * Copies pixels one at a time for the quarter turns, the half turn and the horizontal mirror. Each
 * function fixes the destination's last row or column in a lambda, and one shared loop writes each
 * source pixel where that lambda sends it. Nothing checks sizes, so the destination must already
 * have the turned shape, and the planes must not overlap.
 */
#include "transform/right_angle_reference_kernels.h"

namespace {

// Source pixel (i, j) goes to the destination pixel that place(i, j, &row, &column) names; outer
// loop over the source rows, inner over its columns, one word a step.
template <typename Place>
void CopyWords(const PixelPlane& source, const PixelPlane& destination, Place place) {
  for (int32_t i = 0; i < source.height; ++i) {
    const uint8_t* from = PlaneRow(source, i);
    for (int32_t j = 0; j < source.width; ++j) {
      int32_t row, column;
      place(i, j, &row, &column);
      // Widened before the multiplication, so the byte offset is not computed in 32 bits.
      StorePixel(PlaneRow(destination, row) + static_cast<ptrdiff_t>(column) * 4,
                 LoadPixel(from + static_cast<ptrdiff_t>(j) * 4));
    }
  }
}

}  // namespace

void CopyRotate90Reference(const PixelPlane& source, const PixelPlane& destination) {
  // A source 3 wide and 2 high gives 1, so pixel (0, 2) lands at (2, 1).
  const int32_t lastColumn = destination.width - 1;
  CopyWords(source, destination, [=](int32_t i, int32_t j, int32_t* row, int32_t* column) {
    *row = j;
    *column = lastColumn - i;
  });
}

void CopyRotate270Reference(const PixelPlane& source, const PixelPlane& destination) {
  const int32_t lastRow = destination.height - 1;
  CopyWords(source, destination, [=](int32_t i, int32_t j, int32_t* row, int32_t* column) {
    *row = lastRow - j;
    *column = i;
  });
}

void CopyRotate180Reference(const PixelPlane& source, const PixelPlane& destination) {
  const int32_t lastRow = destination.height - 1;
  const int32_t lastColumn = destination.width - 1;
  CopyWords(source, destination, [=](int32_t i, int32_t j, int32_t* row, int32_t* column) {
    *row = lastRow - i;
    *column = lastColumn - j;
  });
}

void CopyHMirrorReference(const PixelPlane& source, const PixelPlane& destination) {
  const int32_t lastColumn = destination.width - 1;
  CopyWords(source, destination, [=](int32_t i, int32_t j, int32_t* row, int32_t* column) {
    *row = i;
    *column = lastColumn - j;
  });
}
