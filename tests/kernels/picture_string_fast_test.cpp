// The picture string's fast row coders against the plain loops: every width up to past two
// sixteen-pixel steps and some long rows, padded and unaligned rows.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "serial/picture_string_kernels.h"
#include "serial/picture_string_reference_kernels.h"

namespace {

using Bytes = std::vector<uint8_t>;

TEST(PictureStringFastKernels, EncodeAndDecodeGiveTheReferenceBytes) {
  std::mt19937 random(4242);
  std::vector<int32_t> widths;
  for (int32_t w = 0; w <= 40; ++w) widths.push_back(w);
  for (int32_t w : {63, 64, 65, 1000, 1023}) widths.push_back(w);
  for (int32_t width : widths) {
    for (int32_t height : {1, 3}) {
      SCOPED_TRACE(::testing::Message() << width << " x " << height);
      // Rows padded by 3 words, starting 1 byte past a word so that nothing relies on alignment.
      const int32_t rowBytes = 4 * (width + 3);
      Bytes picture(1 + static_cast<size_t>(rowBytes) * height);
      for (uint8_t& b : picture) b = static_cast<uint8_t>(random());
      const PixelPlane source = {picture.data() + 1, rowBytes, width, height};
      const size_t length = static_cast<size_t>(PictureStringLength(width, height));
      Bytes fast(length + 1, 0xAB), reference(length + 1, 0xAB);
      EncodePictureString(source, fast.data() + 1);
      EncodePictureStringReference(source, reference.data() + 1);
      ASSERT_EQ(fast, reference);

      // Decode the string's pixels into padded rows filled with a marker.
      Bytes decoded(1 + static_cast<size_t>(rowBytes) * height, 0xCD), decodedReference(decoded);
      DecodePictureRows(fast.data() + 1 + kPictureStringHeaderBytes, 3 * width,
                        {decoded.data() + 1, rowBytes, width, height});
      DecodePictureRowsReference(fast.data() + 1 + kPictureStringHeaderBytes, 3 * width,
                                 {decodedReference.data() + 1, rowBytes, width, height});
      ASSERT_EQ(decoded, decodedReference);
    }
  }
}

}  // namespace
