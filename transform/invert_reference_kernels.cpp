/*
 * Complements rows in place byte by byte, stepping by rowBytes and leaving bytes past length
 * alone.
 */
#include "transform/invert_reference_kernels.h"

void ComplementRowsReference(uint8_t* first, int32_t rowBytes, int32_t length, int32_t rows) {
  for (int32_t row = 0; row < rows; ++row) {
    uint8_t* p = first + static_cast<intptr_t>(row) * rowBytes;
    for (int32_t i = 0; i < length; ++i) p[i] = static_cast<uint8_t>(~p[i]);
  }
}
