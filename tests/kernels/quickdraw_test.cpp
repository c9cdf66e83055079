/*
 * Pins down the arithmetic that brings wider values into QuickDraw's 16-bit fields and back.
 * Coordinates wrap to their low 16 signed bits, whereas text lengths and widths stop at the limit.
 * Colours widen from 8 to 16 bits a component and narrow again, and a round trip ties the two
 * directions together.
 */
#include <gtest/gtest.h>

#include "qdpict/quickdraw_kernels.h"

namespace {

struct RectCase {
  int32_t x, y, w, h;
  int16_t top, left, bottom, right;
};

TEST(QuickDrawRect, BuiltFromXYWHWithSixteenBitWrap) {
  // Each row holds x, y, w, h and then the edges as top, left, bottom, right. In the last one
  // bottom is INT32_MIN - 1, which wraps to INT32_MAX with low bits -1, and right is INT32_MAX +
  // 1, which wraps to INT32_MIN with low bits 0.
  const RectCase cases[] = {
      {10, 20, 30, 40, 20, 10, 60, 40},
      {30000, 0, 5000, 1, 0, 30000, 1, -30536},  // 35000 taken to 16 signed bits
      {0, 30000, 1, 5000, 30000, 0, -30536, 1},
      {-5, -7, 3, 2, -7, -5, -5, -2},
      {70000, 65536 + 3, 1, 1, 3, 4464, 4, 4465},   // the arguments themselves wrap
      {INT32_MAX, INT32_MIN, 1, -1, 0, -1, -1, 0},  // 32-bit sums wrap, no overflow trap
  };
  for (const RectCase& c : cases) {
    const Rect16 r = qd::RectFromXYWH(c.x, c.y, c.w, c.h);
    EXPECT_EQ(r.top, c.top) << c.x << "," << c.y << "," << c.w << "," << c.h;
    EXPECT_EQ(r.left, c.left) << c.x << "," << c.y << "," << c.w << "," << c.h;
    EXPECT_EQ(r.bottom, c.bottom) << c.x << "," << c.y << "," << c.w << "," << c.h;
    EXPECT_EQ(r.right, c.right) << c.x << "," << c.y << "," << c.w << "," << c.h;
  }
}

TEST(QuickDrawLow16, TakesTheLowBitsAsSigned) {
  EXPECT_EQ(qd::Low16(70000), 4464);
  EXPECT_EQ(qd::Low16(35000), -30536);
  EXPECT_EQ(qd::Low16(-1), -1);
  EXPECT_EQ(qd::Low16(0x12348000), -32768);
  EXPECT_EQ(qd::Low16(32767), 32767);
}

TEST(QuickDrawColor, ToQuickDrawRepeatsEachByteAndIgnoresTheTopByte) {
  const struct {
    int32_t host;
    uint16_t red, green, blue;
  } cases[] = {
      {0x00123456, 0x1212, 0x3434, 0x5656},
      {static_cast<int32_t>(0xFF123456u), 0x1212, 0x3434, 0x5656},
      {0x00FF8000, 0xFFFF, 0x8080, 0x0000},
      {0x000000FF, 0x0000, 0x0000, 0xFFFF},
  };
  for (const auto& c : cases) {
    const qd::RGBColor rgb = qd::RGBColorFromHostColor(c.host);
    EXPECT_EQ(rgb.red, c.red) << std::hex << c.host;
    EXPECT_EQ(rgb.green, c.green) << std::hex << c.host;
    EXPECT_EQ(rgb.blue, c.blue) << std::hex << c.host;
  }
}

TEST(QuickDrawColor, FromQuickDrawDividesBy257RoundingDown) {
  // The division differs from taking the high byte: 0x0100 is 256, and 256 / 257 gives 0, not 1;
  // 0xFFFE gives 254, not 255.
  EXPECT_EQ(qd::HostColorFromRGBColor({0x80FF, 0x0100, 0xFFFF}), 0x008000FF);
  EXPECT_EQ(qd::HostColorFromRGBColor({0x8080, 0xFFFE, 0x0000}), 0x0080FE00);
  EXPECT_EQ(qd::HostColorFromRGBColor({0x0101, 0x0100, 0x00FF}), 0x00010000);
}

TEST(QuickDrawColor, EveryComponentValueComesBackUnchanged) {
  // Each of the three components runs through all 256 values. Repeating a byte multiplies it by
  // 257, so the division returns it exactly.
  for (int32_t v = 0; v < 256; ++v) {
    const int32_t color = (v << 16) | ((255 - v) << 8) | (v ^ 0x5A);
    EXPECT_EQ(qd::HostColorFromRGBColor(qd::RGBColorFromHostColor(color)), color);
  }
}

TEST(QuickDrawText, PiecesNeverExceedSixteenSignedBits) {
  EXPECT_EQ(qd::TextPieceLength(0), 0);
  EXPECT_EQ(qd::TextPieceLength(-3), 0);
  EXPECT_EQ(qd::TextPieceLength(5), 5);
  EXPECT_EQ(qd::TextPieceLength(32767), 32767);
  EXPECT_EQ(qd::TextPieceLength(32768), 32767);
  EXPECT_EQ(qd::TextPieceLength(int64_t{1} << 40), 32767);

  int64_t remaining = 40000;
  int32_t pieces[3] = {};
  int count = 0;
  // The count limit keeps the writes inside pieces and ends the loop even if a piece came out as
  // 0.
  while (remaining > 0 && count < 3) {
    pieces[count] = qd::TextPieceLength(remaining);
    remaining -= pieces[count++];
  }
  ASSERT_EQ(count, 2);
  EXPECT_EQ(pieces[0], 32767);
  EXPECT_EQ(pieces[1], 7233);
}

TEST(QuickDrawText, WidthsAddUpAndStayWithinSixteenBits) {
  EXPECT_EQ(qd::AddTextWidth(100, 200), 300);
  EXPECT_EQ(qd::AddTextWidth(32767, 7233), 32767);
  EXPECT_EQ(qd::AddTextWidth(30000, 2767), 32767);
  EXPECT_EQ(qd::AddTextWidth(30000, 2768), 32767);
  EXPECT_EQ(qd::AddTextWidth(10, -20), -10);
  EXPECT_EQ(qd::AddTextWidth(-32768, -1), -32768);
}

}  // namespace
