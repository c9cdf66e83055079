#include "transform/right_angle_kernels.h"

#include <string.h>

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
      StorePixel(PlaneRow(destination, row) + static_cast<ptrdiff_t>(column) * 4,
                 LoadPixel(from + static_cast<ptrdiff_t>(j) * 4));
    }
  }
}

size_t PixelRowBytes(const PixelPlane& plane) { return static_cast<size_t>(plane.width) * 4; }

}  // namespace

void CopyRotate90(const PixelPlane& source, const PixelPlane& destination) {
  const int32_t lastColumn = destination.width - 1;
  CopyWords(source, destination, [=](int32_t i, int32_t j, int32_t* row, int32_t* column) {
    *row = j;
    *column = lastColumn - i;
  });
}

void CopyRotate270(const PixelPlane& source, const PixelPlane& destination) {
  const int32_t lastRow = destination.height - 1;
  CopyWords(source, destination, [=](int32_t i, int32_t j, int32_t* row, int32_t* column) {
    *row = lastRow - j;
    *column = i;
  });
}

void CopyRotate180(const PixelPlane& source, const PixelPlane& destination) {
  const int32_t lastRow = destination.height - 1;
  const int32_t lastColumn = destination.width - 1;
  CopyWords(source, destination, [=](int32_t i, int32_t j, int32_t* row, int32_t* column) {
    *row = lastRow - i;
    *column = lastColumn - j;
  });
}

void CopyHMirror(const PixelPlane& source, const PixelPlane& destination) {
  const int32_t lastColumn = destination.width - 1;
  CopyWords(source, destination, [=](int32_t i, int32_t j, int32_t* row, int32_t* column) {
    *row = i;
    *column = lastColumn - j;
  });
}

void CopyVMirror(const PixelPlane& source, const PixelPlane& destination) {
  // The pixels of a row, not its padding: a padded stride on either side stays within its row.
  const size_t bytes = PixelRowBytes(source);
  for (int32_t k = 0; k < source.height; ++k) {
    memcpy(PlaneRow(destination, k), PlaneRow(source, source.height - 1 - k), bytes);
  }
}

void CopyPixels(const PixelPlane& source, const PixelPlane& destination) {
  if (destination.height <= 0) return;
  if (source.rowBytes == destination.rowBytes) {
    memcpy(destination.bits, source.bits,
           static_cast<size_t>(destination.rowBytes) * static_cast<size_t>(destination.height));
    return;
  }
  const size_t bytes = PixelRowBytes(destination);
  for (int32_t i = 0; i < destination.height; ++i) memcpy(PlaneRow(destination, i), PlaneRow(source, i), bytes);
}
