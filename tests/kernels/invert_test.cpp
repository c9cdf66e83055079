// Clipping of the rectangle to invert, and the complement of row segments.
#include <gtest/gtest.h>

#include <vector>

#include "transform/invert_kernels.h"

namespace {

// The picture is 4 wide and 3 high; right and bottom are exclusive. A start of -1, -2 with size 3
// x 4 ends at 2, 2, so clipping the start to 0 leaves 2 x 2: the part cut off is not added at the
// far side.
TEST(InvertKernel, RectangleIsClippedToThePicture) {
  struct Case {
    const char* name;
    int32_t left, top, width, height;
    bool any;
    PixelRect rect;
  } cases[] = {
      {"first two of row 0", 0, 0, 2, 1, true, {0, 0, 2, 1}},
      {"past right and bottom", 2, 1, 100, 100, true, {2, 1, 4, 3}},
      {"below the last row", 1, 3, 2, 5, false, {}},
      {"zero width", 0, 0, 0, 3, false, {}},
      {"negative height", 0, 0, 4, -1, false, {}},
      {"negative start clipped at 0", -1, -2, 3, 4, true, {0, 0, 2, 2}},
      {"negative start, nothing left", -5, 0, 5, 3, false, {}},
      {"ends beyond 32 bits", 1, 1, INT32_MAX, INT32_MAX, true, {1, 1, 4, 3}},
      {"start far out", INT32_MAX, 0, 10, 3, false, {}},
      {"start far negative", INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts at -1, so a rectangle with nothing left must be written as zeros to pass.
    PixelRect rect = {-1, -1, -1, -1};
    EXPECT_EQ(ClipInvertRect(c.left, c.top, c.width, c.height, 4, 3, &rect), c.any);
    EXPECT_EQ(rect.left, c.rect.left);
    EXPECT_EQ(rect.top, c.rect.top);
    EXPECT_EQ(rect.right, c.rect.right);
    EXPECT_EQ(rect.bottom, c.rect.bottom);
  }
}

TEST(InvertKernel, ComplementsOnlyTheSegmentOfEachRow) {
  // Three rows of 8 bytes; the segment is bytes 1..5 of rows 0 and 1.
  std::vector<uint8_t> bytes(24);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 1);
  std::vector<uint8_t> expected = bytes;
  for (int row = 0; row < 2; ++row)
    for (int i = 1; i < 6; ++i) expected[row * 8 + i] = static_cast<uint8_t>(~expected[row * 8 + i]);
  // The pointer is already at byte 1 of row 0, and the stride of 8 leads to byte 1 of the next
  // row. Bytes 0, 6 and 7 and the whole third row must stay.
  ComplementRows(bytes.data() + 1, 8, 5, 2);
  EXPECT_EQ(bytes, expected);
}

}  // namespace
