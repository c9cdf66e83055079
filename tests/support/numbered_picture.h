// A host picture with a distinct value in every stored byte, padding included, so that a fault of
// row order, stride or offset shows in what a method makes of it.
#ifndef KPX_TESTS_SUPPORT_NUMBERED_PICTURE_H
#define KPX_TESTS_SUPPORT_NUMBERED_PICTURE_H

#include <vector>

#include "testhost/testhost.h"

// Byte i of the stored rows holds i * step + start, taken to 8 bits. The caller holds the
// picture's one reference.
inline PictureRef NumberedPicture(int32_t width, int32_t height, int32_t depth, size_t step, size_t start,
                                  testhost::RowOrder order = testhost::RowOrder::BottomUp) {
  PictureRef picture = testhost::NewPicture(width, height, depth, order);
  std::vector<uint8_t> bytes = testhost::ReadRowBytes(picture);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * step + start);
  testhost::WriteRowBytes(picture, bytes);
  return picture;
}

#endif
