// The arithmetic on DIB headers and on what Windows reports about bitmaps, devices and the screen.
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "pixels/dib_header_kernels.h"

namespace {

// A header followed by room for a table, as the bytes of a block.
std::vector<uint8_t> InfoHeader(uint16_t bitCount, uint32_t clrUsed) {
  std::vector<uint8_t> bytes(64, 0xEE);
  uint32_t size = 40;
  memcpy(&bytes[0], &size, 4);
  memcpy(&bytes[14], &bitCount, 2);
  memcpy(&bytes[32], &clrUsed, 4);
  return bytes;
}

std::vector<uint8_t> CoreHeader(uint16_t bitCount) {
  std::vector<uint8_t> bytes(64, 0xEE);
  uint32_t size = 12;
  memcpy(&bytes[0], &size, 4);
  memcpy(&bytes[10], &bitCount, 2);
  return bytes;
}

struct HeaderCase {
  const char* name;
  std::vector<uint8_t> header;
  uint32_t entries;
  uint16_t tableBytes;
  ptrdiff_t pixelOffset;
};

TEST(DibHeader, TableAndPixelOffsets) {
  const HeaderCase cases[] = {
      {"info 1-bit", InfoHeader(1, 0), 2, 8, 48},
      {"info 4-bit", InfoHeader(4, 0), 16, 64, 104},
      {"info 8-bit", InfoHeader(8, 0), 256, 1024, 1064},
      {"info 8-bit, 17 used", InfoHeader(8, 17), 17, 68, 108},
      {"info 24-bit, 5 used", InfoHeader(24, 5), 5, 20, 60},
      {"info 16-bit", InfoHeader(16, 0), 0, 0, 40},
      {"info 24-bit", InfoHeader(24, 0), 0, 0, 40},
      {"info 32-bit", InfoHeader(32, 0), 0, 0, 40},
      {"info 0-bit", InfoHeader(0, 0), 0, 0, 40},
      // A core header has no biClrUsed: the bytes where an info header keeps it are ignored.
      {"core 1-bit", CoreHeader(1), 2, 6, 18},
      {"core 4-bit", CoreHeader(4), 16, 48, 60},
      {"core 8-bit", CoreHeader(8), 256, 768, 780},
      {"core 24-bit", CoreHeader(24), 0, 0, 12},
      // 20000 entries of 4 bytes: the byte count is kept to 16 bits, as the header routines say.
      {"info 8-bit, 20000 used", InfoHeader(8, 20000), 20000, static_cast<uint16_t>(80000), 40 + 14464},
  };
  for (const HeaderCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ColorTableEntries(c.header.data()), c.entries);
    EXPECT_EQ(ColorTableBytes(c.header.data()), c.tableBytes);
    EXPECT_EQ(DibPixelData(c.header.data()) - c.header.data(), c.pixelOffset);
  }
}

TEST(DibHeader, OnlyExactly40IsAnInfoHeader) {
  // A 108-byte header (as a V4 header would say) is read as a core header: bit count at byte 10.
  std::vector<uint8_t> header = InfoHeader(8, 0);
  uint32_t size = 108;
  memcpy(&header[0], &size, 4);
  uint16_t coreBits = 4;
  memcpy(&header[10], &coreBits, 2);
  EXPECT_EQ(ColorTableEntries(header.data()), 16u);
  EXPECT_EQ(ColorTableBytes(header.data()), 48);
  EXPECT_EQ(DibPixelData(header.data()) - header.data(), 108 + 48);
}

TEST(DibHeader, BitCountChosenForADeviceBitmap) {
  struct Case {
    uint16_t planes, bitsPixel, bitCount;
  } cases[] = {
      {1, 0, 1},
      {1, 1, 1},
      {1, 2, 4},
      {2, 2, 4},
      {1, 4, 4},
      {1, 5, 8},
      {2, 3, 8},
      {1, 8, 8},
      {1, 15, 24},
      {1, 16, 24},
      {1, 24, 24},
      {1, 32, 24},
      // planes * bits taken to 16 bits: 65,537 becomes 1, 65,540 becomes 4.
      {65535, 65535, 1},
      {4, 16385, 4},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DibBitCountFor(c.planes, c.bitsPixel), c.bitCount) << c.planes << " x " << c.bitsPixel;
  }
}

TEST(DibHeader, RowBytesAreTheRowsBitsInWholeWords) {
  struct Case {
    uint16_t bitCount;
    int64_t width, rowBytes;
  } const cases[] = {
      // clang-format off
      {24, 5, 16}, {8, 5, 8}, {1, 33, 8}, {1, 32, 4}, {4, 7, 4}, {16, 3, 8}, {32, 1, 4}, {24, 0, 0},
      // No wrap at the largest widths and bit counts.
      {32, INT32_MAX, 8589934588}, {65535, UINT32_MAX, 35183835209732},
      // A negative width never gives a positive stride.
      {24, -1, 0}, {32, -3, -8},
      // clang-format on
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DibRowBytes(c.bitCount, c.width), c.rowBytes)
        << c.width << " pixels at " << c.bitCount << " bits";
  }
}

TEST(DibHeader, ImageSizeIsWordAlignedRowsTimesHeight) {
  EXPECT_EQ(DibImageSize(24, 5, 2), 32u);  // rows of 15 bytes padded to 16
  EXPECT_EQ(DibImageSize(24, 4, 3), 36u);
  EXPECT_EQ(DibImageSize(1, 33, 2), 16u);
  EXPECT_EQ(DibImageSize(4, 7, 1), 4u);
  EXPECT_EQ(DibImageSize(8, 5, 3), 24u);
  EXPECT_EQ(DibImageSize(32, 10, 3), 120u);
  // No 32-bit wrap: 65,536 x 65,536 at 24 bits.
  EXPECT_EQ(DibImageSize(24, 65536, 65536), uint64_t{3} * 65536 * 65536);
}

TEST(DibHeader, DeviceColorCount) {
  struct Case {
    int32_t planes, bits;
    uint32_t colors;
    uint16_t paletteEntries;
  } cases[] = {
      {1, 1, 2, 2},      {1, 4, 16, 16},       {4, 1, 16, 16}, {1, 8, 256, 256},
      {1, 16, 65536, 0}, {1, 24, 16777216, 0}, {1, 32, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bits);
    EXPECT_EQ(ColorCountForBits(c.planes, c.bits), c.colors);
    EXPECT_EQ(LogPaletteEntryCount(c.colors), c.paletteEntries);
    EXPECT_EQ(LogPaletteBytes(c.colors), 8 + 4 * uint64_t{c.colors});
  }
  EXPECT_EQ(LogPaletteBytes(0x80000000u), 8 + 4 * uint64_t{0x80000000u});  // no 32-bit wrap
}

TEST(DibHeader, RectEndsAreComputedWiderAndClamped) {
  EXPECT_EQ(ClampedRectEnd(10, 20), 30);
  EXPECT_EQ(ClampedRectEnd(-10, 110), 100);
  EXPECT_EQ(ClampedRectEnd(5, -1), 4);
  EXPECT_EQ(ClampedRectEnd(2147483600, 100), INT32_MAX);
  EXPECT_EQ(ClampedRectEnd(INT32_MAX, INT32_MAX), INT32_MAX);
  EXPECT_EQ(ClampedRectEnd(INT32_MIN, -1), INT32_MIN);
}

TEST(DibHeader, CaptureRectIsClampedToTheScreen) {
  struct Case {
    const char* name;
    int32_t left, top, right, bottom;
    bool onScreen;
    CaptureArea area;
  } cases[] = {
      {"inside", 10, 20, 15, 27, true, {10, 20, 5, 7}},
      {"negative corner", -50, -20, 100, 80, true, {0, 0, 100, 80}},
      {"past the right edge", 790, 0, 890, 10, true, {790, 0, 10, 10}},
      {"past both far edges", 700, 500, 2000, 2000, true, {700, 500, 100, 100}},
      {"whole screen", 0, 0, 800, 600, true, {0, 0, 800, 600}},
      {"larger than the screen", -5, -5, 805, 605, true, {0, 0, 800, 600}},
      {"wholly right of the screen", 2147483600, 0, INT32_MAX, 10, false, {}},
      {"wholly below the screen", 0, 600, 10, 700, false, {}},
      {"wholly left of the screen", INT32_MIN, 0, 0, 10, false, {}},
      {"empty", 5, 5, 5, 15, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CaptureArea area = {-1, -1, -1, -1};
    EXPECT_EQ(ClampCaptureRect(c.left, c.top, c.right, c.bottom, 800, 600, &area), c.onScreen);
    EXPECT_EQ(area.left, c.area.left);
    EXPECT_EQ(area.top, c.area.top);
    EXPECT_EQ(area.width, c.area.width);
    EXPECT_EQ(area.height, c.area.height);
  }
}

}  // namespace
