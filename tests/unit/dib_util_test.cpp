// The DIB utility routines called directly: device bitmaps of several depths to packed DIBs and
// back, core-header DIBs, the system palette and the clamping of screen captures.
#include <gtest/gtest.h>

#include <string.h>
#include <windows.h>

#include <vector>

#include "pixels/dib_header_kernels.h"
#include "pixels/dib_util.h"
#include "support/bitmap_pixels.h"

namespace {

// The block's bytes, copied out.
std::vector<uint8_t> BlockBytes(HGLOBAL block) {
  std::vector<uint8_t> bytes(GlobalSize(block));
  const void* p = GlobalLock(block);
  memcpy(bytes.data(), p, bytes.size());
  GlobalUnlock(block);
  return bytes;
}

BITMAPINFOHEADER HeaderOf(const std::vector<uint8_t>& bytes) {
  BITMAPINFOHEADER header;
  memcpy(&header, bytes.data(), sizeof header);
  return header;
}

TEST(DibUtil, ThirtyTwoBitBitmapBecomesABottomUp24BitDib) {
  // 5 x 2, top row first as a DDB holds it; the fourth bytes are not 0.
  const uint32_t words[10] = {0xAA102030, 0xAA405060, 0xAA708090, 0xAAA0B0C0, 0xAAD0E0F0,
                              0x55010203, 0x55040506, 0x55070809, 0x550A0B0C, 0x550D0E0F};
  HBITMAP bitmap = CreateBitmap(5, 2, 1, 32, words);
  ASSERT_NE(bitmap, nullptr);
  HGLOBAL dib = DeviceBitmapToDib(bitmap, nullptr);
  DeleteObject(bitmap);
  ASSERT_NE(dib, nullptr);
  // Movable (its address is not its handle) and left unlocked.
  EXPECT_EQ(GlobalFlags(dib) & GMEM_LOCKCOUNT, 0u);
  EXPECT_NE(GlobalLock(dib), static_cast<void*>(dib));
  GlobalUnlock(dib);
  std::vector<uint8_t> bytes = BlockBytes(dib);
  GlobalFree(dib);
  BITMAPINFOHEADER header = HeaderOf(bytes);
  EXPECT_EQ(header.biSize, 40u);
  EXPECT_EQ(header.biWidth, 5);
  EXPECT_EQ(header.biHeight, 2);
  EXPECT_EQ(header.biPlanes, 1);
  EXPECT_EQ(header.biBitCount, 24);
  EXPECT_EQ(header.biCompression, static_cast<DWORD>(BI_RGB));
  EXPECT_EQ(header.biSizeImage, 32u);
  ASSERT_GE(bytes.size(), 40u + 32u);
  // Stored row 0 is the bottom row: blue, green, red of each pixel, then one byte of padding.
  const uint8_t* pixels = bytes.data() + 40;
  for (int row = 0; row < 2; ++row)
    for (int x = 0; x < 5; ++x) {
      uint32_t word = words[(1 - row) * 5 + x];
      const uint8_t* p = pixels + row * 16 + 3 * x;
      EXPECT_EQ(p[0], word & 0xFF) << row << "," << x;
      EXPECT_EQ(p[1], word >> 8 & 0xFF) << row << "," << x;
      EXPECT_EQ(p[2], word >> 16 & 0xFF) << row << "," << x;
    }
}

TEST(DibUtil, BitCountAndTableFollowTheBitmapsDepth) {
  struct Case {
    UINT bitsPixel;
    WORD bitCount;
    uint32_t tableEntries;
  } cases[] = {{1, 1, 2}, {4, 4, 16}, {8, 8, 256}, {16, 24, 0}, {24, 24, 0}, {32, 24, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bitsPixel);
    HBITMAP bitmap = CreateBitmap(9, 3, 1, c.bitsPixel, nullptr);
    if (bitmap == nullptr) continue;  // a depth this GDI does not make as a device bitmap
    BITMAP described;
    GetObjectA(bitmap, sizeof described, &described);
    HGLOBAL dib = DeviceBitmapToDib(bitmap, nullptr);
    DeleteObject(bitmap);
    ASSERT_NE(dib, nullptr);
    std::vector<uint8_t> bytes = BlockBytes(dib);
    GlobalFree(dib);
    BITMAPINFOHEADER header = HeaderOf(bytes);
    EXPECT_EQ(header.biBitCount, DibBitCountFor(described.bmPlanes, described.bmBitsPixel));
    EXPECT_EQ(header.biBitCount, c.bitCount);
    EXPECT_EQ(ColorTableEntries(bytes.data()), c.tableEntries);
    EXPECT_EQ(header.biSizeImage, DibImageSize(c.bitCount, 9, 3));
    EXPECT_GE(bytes.size(), 40u + ColorTableBytes(bytes.data()) + header.biSizeImage);
  }
}

TEST(DibUtil, MonochromeBitmapKeepsItsBitsBehindATwoEntryTable) {
  // 9 x 2, rows of 2 bytes as a DDB holds them (word aligned), top row first.
  const uint8_t bits[4] = {0xA5, 0x80, 0x3C, 0x00};
  HBITMAP bitmap = CreateBitmap(9, 2, 1, 1, bits);
  ASSERT_NE(bitmap, nullptr);
  HGLOBAL dib = DeviceBitmapToDib(bitmap, nullptr);
  DeleteObject(bitmap);
  ASSERT_NE(dib, nullptr);
  std::vector<uint8_t> bytes = BlockBytes(dib);
  GlobalFree(dib);
  ASSERT_EQ(DibPixelData(bytes.data(), bytes.size()) - bytes.data(), 48);
  const uint32_t* table = reinterpret_cast<const uint32_t*>(bytes.data() + 40);
  EXPECT_EQ(table[0] & 0xFFFFFF, 0x000000u);
  EXPECT_EQ(table[1] & 0xFFFFFF, 0xFFFFFFu);
  const uint8_t* pixels = bytes.data() + 48;  // rows of 4 bytes, bottom row first
  EXPECT_EQ(pixels[0], 0x3C);
  EXPECT_EQ(pixels[1] & 0x80, 0x00);
  EXPECT_EQ(pixels[4], 0xA5);
  EXPECT_EQ(pixels[5] & 0x80, 0x80);
}

// A packed DIB with a 12-byte core header, a 4-bit table of 3-byte entries (pixels at 60).
HGLOBAL CoreHeaderDib(int width, int height, const uint32_t* colours, const uint8_t* rows, size_t rowBytes) {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 60 + rowBytes * static_cast<size_t>(height));
  auto* p = static_cast<uint8_t*>(GlobalLock(block));
  BITMAPCOREHEADER header = {};
  header.bcSize = 12;
  header.bcWidth = static_cast<WORD>(width);
  header.bcHeight = static_cast<WORD>(height);
  header.bcPlanes = 1;
  header.bcBitCount = 4;
  memcpy(p, &header, sizeof header);
  for (int i = 0; i < 16; ++i) {
    p[12 + 3 * i] = static_cast<uint8_t>(colours[i] & 0xFF);
    p[12 + 3 * i + 1] = static_cast<uint8_t>(colours[i] >> 8 & 0xFF);
    p[12 + 3 * i + 2] = static_cast<uint8_t>(colours[i] >> 16 & 0xFF);
  }
  memcpy(p + 60, rows, rowBytes * static_cast<size_t>(height));
  GlobalUnlock(block);
  return block;
}

TEST(DibUtil, CoreHeaderDibBecomesADeviceBitmap) {
  uint32_t colours[16];
  for (uint32_t i = 0; i < 16; ++i) colours[i] = i * 0x0F0E0D + 0x010203;
  // 3 x 2 at 4 bits: rows of 4 bytes; stored row 0 is the bottom row.
  const uint8_t rows[8] = {0x01, 0x20, 0xEE, 0xEE, 0x34, 0x5F, 0xEE, 0xEE};
  HGLOBAL dib = CoreHeaderDib(3, 2, colours, rows, 4);
  HBITMAP bitmap = DibToDeviceBitmap(dib, nullptr);
  EXPECT_EQ(GlobalFlags(dib) & GMEM_LOCKCOUNT, 0u);
  GlobalFree(dib);
  ASSERT_NE(bitmap, nullptr);
  BITMAP described;
  GetObjectA(bitmap, sizeof described, &described);
  EXPECT_EQ(described.bmWidth, 3);
  EXPECT_EQ(described.bmHeight, 2);
  std::vector<uint32_t> pixels = BitmapPixels(bitmap, 3, 2);
  DeleteObject(bitmap);
  EXPECT_EQ(pixels,
            (std::vector<uint32_t>{colours[3], colours[4], colours[5], colours[0], colours[1], colours[2]}));
}

TEST(DibUtil, NullHandlesGiveNull) {
  EXPECT_EQ(DibToDeviceBitmap(nullptr, nullptr), nullptr);
  EXPECT_EQ(DeviceBitmapToDib(nullptr, nullptr), nullptr);
  // A handle that is no bitmap: GetObjectA gives 0.
  HGLOBAL notABitmap = GlobalAlloc(GMEM_MOVEABLE, 16);
  EXPECT_EQ(DeviceBitmapToDib(reinterpret_cast<HBITMAP>(notABitmap), nullptr), nullptr);
  GlobalFree(notABitmap);
}

TEST(DibUtil, SystemPaletteHasTheDevicesColourCountTakenTo16Bits) {
  HDC dc = GetDC(nullptr);
  uint32_t colors = DeviceColorCount(dc);
  EXPECT_EQ(colors, ColorCountForBits(GetDeviceCaps(dc, PLANES), GetDeviceCaps(dc, BITSPIXEL)));
  ReleaseDC(nullptr, dc);
  HPALETTE palette = ReadSystemPalette();
  ASSERT_NE(palette, nullptr);
  EXPECT_EQ(GetPaletteEntries(palette, 0, 0, nullptr), LogPaletteEntryCount(colors));
  DeleteObject(palette);
}

TEST(DibUtil, CaptureRectIsClampedToTheScreen) {
  HDC screen = CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
  const LONG width = GetDeviceCaps(screen, HORZRES);
  DeleteDC(screen);
  struct Case {
    RECT rect;
    LONG width, height;  // 0: null
  } cases[] = {
      {{-50, -20, 100, 80}, 100, 80}, {{width - 10, 0, width + 90, 5}, 10, 5}, {{5, 5, 5, 15}, 0, 0},
      {{5, 5, 15, 4}, 0, 0},          {{width, 0, width + 10, 10}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rect.left << "," << c.rect.top << "," << c.rect.right << ","
                                    << c.rect.bottom);
    HBITMAP bitmap = CaptureScreenRect(&c.rect);
    if (c.width == 0) {
      EXPECT_EQ(bitmap, nullptr);
      continue;
    }
    ASSERT_NE(bitmap, nullptr);
    BITMAP described;
    GetObjectA(bitmap, sizeof described, &described);
    EXPECT_EQ(described.bmWidth, c.width);
    EXPECT_EQ(described.bmHeight, c.height);
    DeleteObject(bitmap);
  }
}

}  // namespace
