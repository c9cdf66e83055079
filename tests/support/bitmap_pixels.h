// Pixels passed between a test and GDI as 32-bit rows, top row first: the header that describes
// them, and a device bitmap's pixels read back in that form.
#ifndef KPX_TESTS_SUPPORT_BITMAP_PIXELS_H
#define KPX_TESTS_SUPPORT_BITMAP_PIXELS_H

#include <windows.h>

#include <gtest/gtest.h>
#include <stdint.h>

#include <vector>

// width x height pixels of 32 bits, top row first, no colour table.
inline BITMAPINFO TopDown32Info(int32_t width, int32_t height) {
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  return info;
}

// The bitmap's first `height` rows, `width` pixels each, read back top row first as 0x00RRGGBB
// words (the fourth byte cleared).
inline std::vector<uint32_t> BitmapPixels(HBITMAP bitmap, int32_t width, int32_t height) {
  BITMAPINFO info = TopDown32Info(width, height);
  std::vector<uint32_t> words(static_cast<size_t>(width) * static_cast<size_t>(height));
  HDC dc = GetDC(nullptr);
  const int rows = GetDIBits(dc, bitmap, 0, static_cast<UINT>(height), words.data(), &info, DIB_RGB_COLORS);
  ReleaseDC(nullptr, dc);
  EXPECT_EQ(rows, height) << "rows read back";
  for (uint32_t& word : words) word &= 0x00FFFFFFu;
  return words;
}

#endif
