// The arithmetic on DIB headers and on what Windows reports about bitmaps, devices and the screen.
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "pixels/dib_header_kernels.h"

namespace {

// The fields of a packed DIB's header that say where its parts lie.
struct Header {
  // Selects the form Block writes: 12 gives the core header with 16-bit width and height, while
  // other values, even 0 or 64, are written with the 40-byte form's offsets.
  uint32_t size;  // 12 for a core header
  int32_t width;
  // Negative for rows stored top-down. The layout keeps this sign in its height and gives the row
  // count separately.
  int32_t height;
  uint16_t bitCount;
  uint32_t compression;
  // Reaches the block only in the 40-byte form; the core header has no such field, so its table
  // size follows from the bit count alone.
  uint32_t clrUsed;
};

// A block of `bytes` bytes (0: just what the layout needs, by the expected offset and rows) holding
// the header and 0xEE everywhere else.
std::vector<uint8_t> Block(const Header& h, size_t bytes) {
  // Fields that Header lacks, such as the image size at offset 20, stay 0xEE too, so a reader that
  // relied on them would compute nonsense and fail the expectations.
  std::vector<uint8_t> block(bytes, 0xEE);
  // The size checks keep the helper itself inside short blocks: below 4 bytes nothing is written,
  // and below a full header only the size field is.
  if (block.size() >= 4) memcpy(&block[0], &h.size, 4);
  if (h.size == 12 && block.size() >= 12) {
    // A core header stores its dimensions as 16-bit words, so both are narrowed before being
    // copied to offsets 4 and 6.
    const uint16_t w = static_cast<uint16_t>(h.width), ht = static_cast<uint16_t>(h.height), planes = 1;
    memcpy(&block[4], &w, 2);
    memcpy(&block[6], &ht, 2);
    memcpy(&block[8], &planes, 2);
    memcpy(&block[10], &h.bitCount, 2);
  } else if (block.size() >= 40) {
    const uint16_t planes = 1;
    memcpy(&block[4], &h.width, 4);
    memcpy(&block[8], &h.height, 4);
    memcpy(&block[12], &planes, 2);
    memcpy(&block[14], &h.bitCount, 2);
    memcpy(&block[16], &h.compression, 4);
    memcpy(&block[32], &h.clrUsed, 4);
  }
  return block;
}

// One header with the layout expected of it. In refused cases pixelOffset and rowBytes serve only
// to size the block, and tableEntries is not checked.
struct LayoutCase {
  const char* name;
  Header header;
  int64_t extraBytes;  // the block's size past what the expected layout needs; negative: short
  bool valid;
  uint32_t tableEntries, pixelOffset, rowBytes;
};

// The values of BI_RGB, BI_RLE8, BI_BITFIELDS and BI_PNG from the Windows headers, spelled out
// here as plain numbers.
constexpr uint32_t kRgb = 0, kRle8 = 1, kBitfields = 3, kPng = 5;

// Pixels start after the header, 12 bytes of masks if a 40-byte header uses bitfields, and the
// colour table. With 32 bits, bitfields and 17 colours used that is 40 + 12 + 17 * 4 = 120. Core
// tables have 3-byte entries: 12 + 256 * 3 = 780.
TEST(DibLayout, PartsLieWhereGdiFindsThem) {
  // Up to 8 bits, a used count of 0 means a full table of 2^bits entries; above 8 bits it means
  // none. A nonzero count is taken as it is up to 256, even when it exceeds what the bit count can
  // index, as with 17 entries at 4 bits.
  const LayoutCase cases[] = {
      {"40, 1 bit", {40, 33, 2, 1, kRgb, 0}, 0, true, 2, 48, 8},
      {"40, 4 bits", {40, 5, 3, 4, kRgb, 0}, 0, true, 16, 104, 4},
      {"40, 8 bits", {40, 5, 3, 8, kRgb, 0}, 0, true, 256, 1064, 8},
      {"40, 8 bits, 17 used", {40, 5, 3, 8, kRgb, 17}, 0, true, 17, 108, 8},
      {"40, 8 bits, 300 used: GDI reads 256", {40, 5, 3, 8, kRgb, 300}, 0, true, 256, 1064, 8},
      {"40, 8 bits, 20000 used", {40, 5, 3, 8, kRgb, 20000}, 0, true, 256, 1064, 8},
      {"40, 4 bits, 17 used", {40, 5, 3, 4, kRgb, 17}, 0, true, 17, 108, 4},
      {"40, 16 bits", {40, 5, 3, 16, kRgb, 0}, 0, true, 0, 40, 12},
      {"40, 24 bits", {40, 5, 3, 24, kRgb, 0}, 0, true, 0, 40, 16},
      {"40, 32 bits", {40, 5, 3, 32, kRgb, 0}, 0, true, 0, 40, 20},
      {"40, 32 bits, 17 used", {40, 5, 3, 32, kRgb, 17}, 0, true, 17, 108, 20},
      {"40, 32 bits, 300 used", {40, 5, 3, 32, kRgb, 300}, 0, true, 256, 1064, 20},
      {"40, 24 bits, 5 used", {40, 6, 4, 24, kRgb, 5}, 0, true, 5, 60, 20},
      {"40, 16 bits, bitfields: masks after the header", {40, 5, 3, 16, kBitfields, 0}, 0, true, 0, 52, 12},
      {"40, 32 bits, bitfields", {40, 5, 3, 32, kBitfields, 0}, 0, true, 0, 52, 20},
      {"40, 32 bits, bitfields, 17 used", {40, 5, 3, 32, kBitfields, 17}, 0, true, 17, 120, 20},
      {"108, 32 bits, bitfields: masks inside the header",
       {108, 5, 3, 32, kBitfields, 0},
       0,
       true,
       0,
       108,
       20},
      {"124, 16 bits, bitfields", {124, 5, 3, 16, kBitfields, 0}, 0, true, 0, 124, 12},
      {"108, 8 bits", {108, 5, 3, 8, kRgb, 0}, 0, true, 256, 1132, 8},
      {"124, 4 bits, 3 used", {124, 5, 3, 4, kRgb, 3}, 0, true, 3, 136, 4},
      {"124, 24 bits", {124, 7, 2, 24, kRgb, 0}, 0, true, 0, 124, 24},
      {"52, 32 bits, bitfields", {52, 5, 3, 32, kBitfields, 0}, 0, true, 0, 52, 20},
      {"56, 24 bits", {56, 5, 3, 24, kRgb, 0}, 0, true, 0, 56, 16},
      {"40, top-down rows", {40, 5, -3, 32, kRgb, 0}, 0, true, 0, 40, 20},
      {"124, top-down rows, 8 bits", {124, 5, -3, 8, kRgb, 2}, 0, true, 2, 132, 8},
      {"core, 1 bit", {12, 9, 2, 1, kRgb, 0}, 0, true, 2, 18, 4},
      {"core, 4 bits", {12, 9, 2, 4, kRgb, 0}, 0, true, 16, 60, 8},
      {"core, 8 bits", {12, 9, 2, 8, kRgb, 0}, 0, true, 256, 780, 12},
      {"core, 24 bits", {12, 9, 2, 24, kRgb, 0}, 0, true, 0, 12, 28},
      {"with slack past the rows", {40, 5, 3, 32, kRgb, 0}, 100, true, 0, 40, 20},
      // Failures: nothing of them is read beyond the block, whatever it claims.
      {"a table past the block's end", {40, 5, 3, 8, kRgb, 0}, -1, false, 0, 1064, 8},
      {"300 entries claimed in a block sized for 20", {40, 1, 1, 8, kRgb, 300}, -944, false, 0, 1064, 4},
      {"rows past the block's end", {40, 5, 3, 32, kRgb, 0}, -1, false, 0, 40, 20},
      {"masks past the block's end", {40, 1, 1, 32, kBitfields, 0}, -5, false, 0, 52, 4},
      {"header size 64", {64, 5, 3, 32, kRgb, 0}, 0, false, 0, 64, 20},
      {"header size 0", {0, 5, 3, 32, kRgb, 0}, 0, false, 0, 40, 20},
      {"header size 0xFFFFFFFF", {0xFFFFFFFFu, 5, 3, 32, kRgb, 0}, 0, false, 0, 40, 20},
      {"bit count 0", {40, 5, 3, 0, kPng, 0}, 0, false, 0, 40, 0},
      {"bit count 2", {40, 5, 3, 2, kRgb, 0}, 0, false, 4, 56, 4},
      {"bit count 48", {40, 5, 3, 48, kRgb, 0}, 0, false, 0, 40, 32},
      {"bitfields at 24 bits", {40, 5, 3, 24, kBitfields, 0}, 0, false, 0, 52, 16},
      {"run-length compressed", {40, 5, 3, 8, kRle8, 0}, 0, false, 256, 1064, 8},
      {"width 0", {40, 0, 3, 32, kRgb, 0}, 0, false, 0, 40, 0},
      {"width -5", {40, -5, 3, 32, kRgb, 0}, 0, false, 0, 40, 0},
      {"height 0", {40, 5, 0, 32, kRgb, 0}, 0, false, 0, 40, 20},
      {"height INT32_MIN", {40, 5, INT32_MIN, 32, kRgb, 0}, 0, false, 0, 40, 20},
      {"rows of more than 4 GiB", {40, 0x7FFFFFFF, 0x7FFFFFFF, 32, kRgb, 0}, 0, false, 0, 40, 0},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Widened before the sign is turned, because -INT32_MIN does not fit in 32 bits.
    const int64_t rows = c.header.height < 0 ? -int64_t{c.header.height} : c.header.height;
    // The block ends exactly with the last row unless extraBytes shifts it. For the 300-entry
    // case, 1064 + 4 - 944 = 124 bytes: a 40-byte header, 20 entries and one 4-byte row. For the
    // masks case, 52 + 4 - 5 = 51, one byte short of the masks' end.
    int64_t needed = c.pixelOffset + int64_t{c.rowBytes} * rows;
    // Reached by the INT32_MIN height, whose 2^31 rows of 20 bytes would otherwise be allocated
    // for real.
    if (needed > (1 << 20)) needed = 64;  // a header that claims more than any block here holds
    const std::vector<uint8_t> block = Block(c.header, static_cast<size_t>(needed + c.extraBytes));
    DibLayout layout;
    // A nonzero pattern, so that a field the reader leaves unset cannot pass for a cleared or
    // correct one.
    memset(&layout, 0x5A, sizeof layout);
    EXPECT_EQ(ReadDibLayout(block.data(), block.size(), &layout), c.valid);
    // Works from the block alone, so its answer is checked against the layout: null exactly where
    // the layout is refused, otherwise the block's start plus pixelOffset.
    const uint8_t* pixels = DibPixelData(block.data(), block.size());
    if (!c.valid) {
      EXPECT_EQ(pixels, nullptr);
      EXPECT_EQ(layout.pixelOffset, 0u) << "the layout is cleared";
      EXPECT_EQ(layout.bitCount, 0);
      continue;
    }
    EXPECT_EQ(layout.headerBytes, c.header.size);
    EXPECT_EQ(layout.tableEntries, c.tableEntries);
    // Core headers are followed by 3-byte RGBTRIPLE entries, the others by 4-byte RGBQUAD entries.
    EXPECT_EQ(layout.tableBytes, c.tableEntries * (c.header.size == 12 ? 3u : 4u));
    EXPECT_EQ(layout.pixelOffset, c.pixelOffset);
    EXPECT_EQ(layout.rowBytes, c.rowBytes);
    // The row count is the height without its sign; the next expectation checks that height itself
    // keeps it, so top-down images remain recognizable.
    EXPECT_EQ(layout.rows, rows);
    EXPECT_EQ(layout.height, c.header.height);
    EXPECT_EQ(layout.width, c.header.width);
    EXPECT_EQ(layout.bitCount, c.header.bitCount);
    EXPECT_EQ(layout.pixelBytes, uint64_t{c.rowBytes} * static_cast<uint64_t>(rows));
    EXPECT_EQ(pixels, block.data() + c.pixelOffset);
    // These two take no block size and so cannot check bounds themselves; they are called only
    // once the layout has been accepted.
    EXPECT_EQ(ColorTableEntries(block.data()), c.tableEntries);
    EXPECT_EQ(ColorTableBytes(block.data()), layout.tableBytes);
  }
}

// A host picture's DIB may be 0 wide or have no rows: its layout is read, with rows of 0 bytes or
// none, while GDI's reading refuses it. Whatever else is wrong with it is refused as ever.
TEST(DibLayout, APictureDibWithoutPixelsIsReadButNotForGdi) {
  struct Case {
    const char* name;
    Header header;
    // The whole block's size, exact to the byte: at 8 bits the table ends at 40 + 256 * 4 = 1064,
    // so 1064 is accepted without rows and 1063 is refused.
    int64_t blockBytes;
    bool valid;
    uint32_t pixelOffset, rowBytes;
    int32_t rows;
  } cases[] = {
      {"0 wide", {40, 0, 3, 32, kRgb, 0}, 40, true, 40, 0, 3},
      {"no rows", {40, 4, 0, 32, kRgb, 0}, 40, true, 40, 16, 0},
      {"neither", {40, 0, 0, 24, kRgb, 0}, 40, true, 40, 0, 0},
      {"0 wide, top-down", {40, 0, -3, 32, kRgb, 0}, 40, true, 40, 0, 3},
      {"no rows, 8 bits with its table", {40, 4, 0, 8, kRgb, 0}, 1064, true, 1064, 4, 0},
      {"no rows, the table past the block", {40, 4, 0, 8, kRgb, 0}, 1063, false, 0, 0, 0},
      {"0 wide, core header", {12, 0, 5, 24, kRgb, 0}, 12, true, 12, 0, 5},
      {"negative width", {40, -1, 3, 32, kRgb, 0}, 40, false, 0, 0, 0},
      {"height INT32_MIN", {40, 0, INT32_MIN, 32, kRgb, 0}, 40, false, 0, 0, 0},
      {"bit count 0", {40, 0, 3, 0, kRgb, 0}, 40, false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> block = Block(c.header, static_cast<size_t>(c.blockBytes));
    DibLayout layout;
    // The refused cases expect zeros, which this pattern would spoil if the reader returned early
    // without clearing the layout.
    memset(&layout, 0x5A, sizeof layout);
    EXPECT_EQ(ReadPictureDibLayout(block.data(), block.size(), &layout), c.valid);
    EXPECT_EQ(layout.pixelOffset, c.pixelOffset);
    EXPECT_EQ(layout.rowBytes, c.rowBytes);
    EXPECT_EQ(layout.rows, c.rows);
    // Holds in every case: 3 rows of 0 bytes, 0 rows of 16 bytes, or a cleared layout.
    EXPECT_EQ(layout.pixelBytes, 0u);
    // Reuses the same layout object, so it has to come after the expectations on the picture
    // reading.
    EXPECT_FALSE(ReadDibLayout(block.data(), block.size(), &layout));
    EXPECT_EQ(DibPixelData(block.data(), block.size()), nullptr);
  }
}

TEST(DibLayout, ABlockTooSmallForItsHeaderIsNotRead) {
  // Each size is the whole block: reading the header's fields would already step past it.
  const Header h = {40, 5, 3, 32, kRgb, 0};
  // 3 bytes cannot hold even the size field, 4 hold nothing else, 12 would do for a core header
  // but this one claims 40, and 39 is one byte short.
  for (size_t bytes : {0u, 3u, 4u, 12u, 39u}) {
    SCOPED_TRACE(bytes);
    // Built at 64 bytes and then cut, since Block leaves out the fields when given fewer than 40
    // bytes.
    std::vector<uint8_t> full = Block(h, 64);
    std::vector<uint8_t> block(full.begin(), full.begin() + static_cast<ptrdiff_t>(bytes));
    // Asks for an allocation that ends with the block, so that a memory checker can notice a read
    // past it.
    block.shrink_to_fit();
    DibLayout layout;
    EXPECT_FALSE(ReadDibLayout(block.data(), block.size(), &layout));
    EXPECT_EQ(DibPixelData(block.data(), block.size()), nullptr);
  }
  const Header core = {12, 5, 3, 24, kRgb, 0};
  // One byte short of a core header, so Block writes only the size field and the rest stays 0xEE.
  std::vector<uint8_t> block = Block(core, 11);
  DibLayout layout;
  EXPECT_FALSE(ReadDibLayout(block.data(), block.size(), &layout));
}

// The product of planes and bits is rounded up to 1, 4, 8 or 24: 2 x 3 = 6 gives 8, while 16 and
// 32 both give 24. A product of 0 gives 1.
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

// The bits are rounded up to whole 32-bit words: 5 pixels at 24 bits are 120 bits, hence 4 words
// or 16 bytes. For -3 pixels at 32 bits, (-96 + 31) / 32 truncates to -2 words, or -8 bytes.
TEST(DibHeader, RowBytesAreTheRowsBitsInWholeWords) {
  struct Case {
    uint16_t bitCount;
    // 64 bits wide, to hold both negative widths and UINT32_MAX as well as the products that
    // exceed 32 bits.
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
  // 33 one-bit pixels spill into a second word, so each of the 2 rows takes 8 bytes.
  EXPECT_EQ(DibImageSize(1, 33, 2), 16u);
  EXPECT_EQ(DibImageSize(4, 7, 1), 4u);
  EXPECT_EQ(DibImageSize(8, 5, 3), 24u);
  EXPECT_EQ(DibImageSize(32, 10, 3), 120u);
  // No 32-bit wrap: 65,536 x 65,536 at 24 bits.
  EXPECT_EQ(DibImageSize(24, 65536, 65536), uint64_t{3} * 65536 * 65536);
}

// The count is 2^(planes * bits), so 4 planes of 1 bit give 16. At 32 bits, 2^32 does not fit the
// 32-bit result and 1 is expected.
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
    // The entry count is a 16-bit field that keeps the low half of the colour count, so 65,536 and
    // 16,777,216 both become 0.
    EXPECT_EQ(LogPaletteEntryCount(c.colors), c.paletteEntries);
    // Sized from the full colour count rather than the 16-bit one: 16 colours need 8 + 64 = 72
    // bytes, and 65,536 need 262,152.
    EXPECT_EQ(LogPaletteBytes(c.colors), 8 + 4 * uint64_t{c.colors});
  }
  EXPECT_EQ(LogPaletteBytes(0x80000000u), 8 + 4 * uint64_t{0x80000000u});  // no 32-bit wrap
}

// The end is origin plus extent, limited to the int32_t range: 2147483600 + 100 would be
// 2147483700, so INT32_MAX results. A negative extent is simply added, giving 5 - 1 = 4.
TEST(DibHeader, RectEndsAreComputedWiderAndClamped) {
  EXPECT_EQ(ClampedRectEnd(10, 20), 30);
  EXPECT_EQ(ClampedRectEnd(-10, 110), 100);
  EXPECT_EQ(ClampedRectEnd(5, -1), 4);
  EXPECT_EQ(ClampedRectEnd(2147483600, 100), INT32_MAX);
  EXPECT_EQ(ClampedRectEnd(INT32_MAX, INT32_MAX), INT32_MAX);
  EXPECT_EQ(ClampedRectEnd(INT32_MIN, -1), INT32_MIN);
}

// Right and bottom are exclusive, so 10 to 15 is 5 wide. On the 800 x 600 screen, 790 to 890 is
// cut to a width of 10, and a top of 600 already lies outside.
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
    // Starts at -1 so that the off-screen and empty cases, which expect zeros, show that the area
    // is cleared on failure too.
    CaptureArea area = {-1, -1, -1, -1};
    EXPECT_EQ(ClampCaptureRect(c.left, c.top, c.right, c.bottom, 800, 600, &area), c.onScreen);
    EXPECT_EQ(area.left, c.area.left);
    EXPECT_EQ(area.top, c.area.top);
    EXPECT_EQ(area.width, c.area.width);
    EXPECT_EQ(area.height, c.area.height);
  }
}

}  // namespace
