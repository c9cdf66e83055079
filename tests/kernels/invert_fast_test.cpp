// ComplementRows against the plain loop: segment lengths around the 4-, 16- and 64-byte steps,
// odd starts and padded rows whose bytes must stay.
#include <gtest/gtest.h>

#include <vector>

#include "transform/invert_kernels.h"
#include "transform/invert_reference_kernels.h"

namespace {

TEST(InvertFastKernel, ComplementsExactlyTheReferenceBytes) {
  for (int32_t length = 0; length <= 140; ++length) {
    for (int32_t start : {0, 1, 3}) {
      SCOPED_TRACE(::testing::Message() << "length " << length << " from byte " << start);
      const int32_t rowBytes = length + start + 5, rows = 3;
      std::vector<uint8_t> fast(static_cast<size_t>(rowBytes) * rows + 8);
      for (size_t k = 0; k < fast.size(); ++k) fast[k] = static_cast<uint8_t>(k * 29 + 3);
      std::vector<uint8_t> reference = fast;
      ComplementRows(fast.data() + start, rowBytes, length, rows);
      ComplementRowsReference(reference.data() + start, rowBytes, length, rows);
      ASSERT_EQ(fast, reference);
    }
  }
}

}  // namespace
