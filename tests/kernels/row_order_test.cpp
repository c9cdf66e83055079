// Which way a DIB header says its rows run, and a plane's stored rows turned end for end.
#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>

#include <vector>

#include "pixels/row_order_kernels.h"
#include "tests/kernels/plane_fixture.h"

namespace {

TEST(RowOrderKernel, TopDownExactlyWhenTheHeaderHeightIsNegative) {
  struct Case {
    int32_t height;
    bool topDown;
  } const cases[] = {{5, false}, {1, false}, {0, false},       {INT32_MAX, false},
                     {-1, true}, {-5, true}, {INT32_MIN, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.height);
    // At an odd address, with the fields around biHeight set, so that only bytes 8..11 count.
    uint8_t bytes[1 + 40];
    memset(bytes, 0xFF, sizeof bytes);
    uint8_t* header = bytes + 1;
    const uint32_t size = 40, width = 7;
    memcpy(header, &size, 4);
    memcpy(header + 4, &width, 4);
    memcpy(header + 8, &c.height, 4);
    EXPECT_EQ(DibRowsTopDown(header), c.topDown);
  }
}

// Odd and even row counts, rows of more bytes than one piece of the exchange, one row and none;
// rows padded or not, and padding that must stay as it was.
TEST(RowOrderKernel, StoredRowRBecomesRowHeightMinusOneMinusR) {
  struct Case {
    int32_t width, height, padWords;
  } const cases[] = {{5, 7, 1}, {7, 4, 3}, {3, 2, 1}, {70, 5, 1}, {64, 3, 0}, {9, 1, 2}, {4, 0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height << " pad " << c.padWords);
    TestPlane plane(c.width, c.height, c.padWords);
    plane.FillDistinct(0x5A);
    std::vector<std::vector<uint32_t>> before;
    for (int32_t r = 0; r < c.height; ++r) before.push_back(plane.Row(r));
    ReverseRowOrder(plane.plane());
    for (int32_t r = 0; r < c.height; ++r) EXPECT_EQ(plane.Row(r), before[c.height - 1 - r]) << "row " << r;
    EXPECT_TRUE(plane.OutsideUntouched());
  }
}

}  // namespace
