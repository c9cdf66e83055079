// Packed DIBs laid out in every way GDI reads them (headers of 40, 108 and 124 bytes, colour masks
// after the header or inside it, colour tables at every depth, tables of biClrUsed entries, rows
// either way up), and GDI's own reading of such a block: a pattern brush made from the packed DIB
// as a whole, painted, finds the header, masks, table and rows itself.
#ifndef KPX_TESTS_SUPPORT_DIB_BLOCKS_H
#define KPX_TESTS_SUPPORT_DIB_BLOCKS_H

#include <windows.h>

#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>

#include <vector>

#include "support/bitmap_pixels.h"

namespace dib_blocks {

struct Layout {
  const char* name;
  uint32_t headerBytes;  // 40, 108 or 124
  int32_t width;
  int32_t height;  // negative: rows stored top row first
  uint16_t bitCount;
  bool bitfields;
  uint32_t clrUsed;
  uint32_t tableEntries;  // what GDI reads of the table
  uint32_t pixelOffset;   // where GDI finds the rows
};

// Odd widths, so that rows are padded.
inline const Layout kLayouts[] = {
    {"40 bytes, 32 bits", 40, 5, 3, 32, false, 0, 0, 40},
    {"40 bytes, 32 bits, top-down", 40, 5, -3, 32, false, 0, 0, 40},
    {"40 bytes, 32 bits, a table of 17", 40, 5, 3, 32, false, 17, 17, 108},
    {"40 bytes, 32 bits, 300 used: a table of 256", 40, 5, 3, 32, false, 300, 256, 1064},
    {"40 bytes, 32 bits, bitfields", 40, 5, 3, 32, true, 0, 0, 52},
    {"40 bytes, 32 bits, bitfields, top-down", 40, 3, -4, 32, true, 0, 0, 52},
    {"40 bytes, 16 bits, bitfields 5-6-5", 40, 5, 3, 16, true, 0, 0, 52},
    {"40 bytes, 16 bits", 40, 5, 3, 16, false, 0, 0, 40},
    {"40 bytes, 24 bits, a table of 17", 40, 5, 3, 24, false, 17, 17, 108},
    {"40 bytes, 8 bits", 40, 5, 3, 8, false, 0, 256, 1064},
    {"40 bytes, 8 bits, 17 used", 40, 5, 3, 8, false, 17, 17, 108},
    {"40 bytes, 8 bits, 300 used: a table of 256", 40, 5, 3, 8, false, 300, 256, 1064},
    {"40 bytes, 8 bits, top-down", 40, 5, -3, 8, false, 0, 256, 1064},
    {"40 bytes, 4 bits", 40, 5, 3, 4, false, 0, 16, 104},
    {"40 bytes, 1 bit", 40, 9, 3, 1, false, 0, 2, 48},
    {"108 bytes, 32 bits, bitfields", 108, 5, 3, 32, true, 0, 0, 108},
    {"108 bytes, 24 bits", 108, 5, 3, 24, false, 0, 0, 108},
    {"108 bytes, 4 bits, 3 used", 108, 7, 2, 4, false, 3, 3, 120},
    {"124 bytes, 16 bits, bitfields, top-down", 124, 5, -3, 16, true, 0, 0, 124},
    {"124 bytes, 32 bits, a table of 17", 124, 5, 3, 32, false, 17, 17, 192},
    {"124 bytes, 8 bits", 124, 5, 3, 8, false, 0, 256, 1148},
};

// Host descriptions of kLayouts[2] (5 x 3 at 32 bits behind a table of 17) that disagree with its
// header, each a lock must refuse before it walks anything; 0 takes the header's value.
struct Disagreement {
  const char* name;
  int32_t width, height, depth;
};
inline const Layout& kDisagreedLayout = kLayouts[2];
inline const Disagreement kDisagreements[] = {
    {"one wider", 6, 0, 0},
    {"wider", 9, 0, 0},
    {"much wider", 0x7FFFFFFF, 0, 0},
    {"taller", 0, 4, 0},
    {"much taller", 0, 7, 0},
    {"wider and taller", 40, 30, 0},
    {"narrower", 4, 0, 0},
    {"one shorter", 0, 2, 0},
    {"shorter", 0, 1, 0},
    {"a negative height", 0, -3, 0},
    {"of depth 24", 0, 0, 24},
    {"of depth 8", 0, 0, 8},
};

inline int32_t Rows(const Layout& l) { return l.height < 0 ? -l.height : l.height; }
inline size_t RowBytes(const Layout& l) { return (static_cast<size_t>(l.width) * l.bitCount + 31) / 32 * 4; }

// The block: the header (for a longer header, the masks in it and the rest zero), the masks after
// a 40-byte one, the table (entry k a distinct colour, its fourth byte not zero), the rows (byte i
// of them i * 37 + 11, padding included). Index pixels may point past a short table; GDI's reading
// of those is as much GDI's as the rest.
inline std::vector<uint8_t> Block(const Layout& l) {
  const size_t pixels = RowBytes(l) * static_cast<size_t>(Rows(l));
  std::vector<uint8_t> block(l.pixelOffset + pixels, 0);
  BITMAPINFOHEADER h = {};
  h.biSize = l.headerBytes;
  h.biWidth = l.width;
  h.biHeight = l.height;
  h.biPlanes = 1;
  h.biBitCount = l.bitCount;
  h.biCompression = l.bitfields ? BI_BITFIELDS : BI_RGB;
  h.biSizeImage = static_cast<DWORD>(pixels);
  h.biClrUsed = l.clrUsed;
  memcpy(block.data(), &h, sizeof h);
  if (l.bitfields) {
    const uint32_t masks[3] = {l.bitCount == 16 ? 0xF800u : 0xFF0000u, l.bitCount == 16 ? 0x07E0u : 0xFF00u,
                               l.bitCount == 16 ? 0x001Fu : 0xFFu};
    memcpy(block.data() + 40, masks, sizeof masks);
  }
  const size_t tableAt = l.pixelOffset - 4 * static_cast<size_t>(l.tableEntries);
  for (uint32_t k = 0; k < l.tableEntries; ++k) {
    const uint32_t entry = 0x80000000u | ((k * 0x0A1F37u + 0x102030u) & 0xFFFFFFu);
    memcpy(block.data() + tableAt + 4 * k, &entry, 4);
  }
  for (size_t i = 0; i < pixels; ++i) block[l.pixelOffset + i] = static_cast<uint8_t>(i * 37 + 11);
  return block;
}

// A 32-bit top-down DIB section to paint into, and its pixels read back as 0x00RRGGBB, top row
// first.
class Canvas {
 public:
  Canvas(int32_t width, int32_t height) : width_(width), height_(height) {
    const BITMAPINFO info = TopDown32Info(width, height);
    dc_ = CreateCompatibleDC(nullptr);
    section_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits_, nullptr, 0);
    previous_ = SelectObject(dc_, section_);
    memset(bits_, 0x77, 4 * static_cast<size_t>(width) * static_cast<size_t>(height));
  }
  ~Canvas() {
    SelectObject(dc_, previous_);
    DeleteObject(section_);
    DeleteDC(dc_);
  }
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;
  HDC dc() const { return dc_; }
  std::vector<uint32_t> Colours() const {
    GdiFlush();
    std::vector<uint32_t> words(static_cast<size_t>(width_) * static_cast<size_t>(height_));
    memcpy(words.data(), bits_, 4 * words.size());
    for (uint32_t& word : words) word &= 0xFFFFFFu;
    return words;
  }

 private:
  int32_t width_, height_;
  HDC dc_ = nullptr;
  HBITMAP section_ = nullptr;
  HGDIOBJ previous_ = nullptr;
  void* bits_ = nullptr;
};

// The picture as GDI reads the packed DIB, top row first.
inline std::vector<uint32_t> GdiColours(const Layout& l, const std::vector<uint8_t>& block) {
  Canvas canvas(l.width, Rows(l));
  HBRUSH brush = CreateDIBPatternBrushPt(block.data(), DIB_RGB_COLORS);
  EXPECT_NE(brush, nullptr) << l.name;
  if (brush == nullptr) return {};
  HGDIOBJ previous = SelectObject(canvas.dc(), brush);
  SetBrushOrgEx(canvas.dc(), 0, 0, nullptr);
  PatBlt(canvas.dc(), 0, 0, l.width, Rows(l), PATCOPY);
  SelectObject(canvas.dc(), previous);
  DeleteObject(brush);
  return canvas.Colours();
}

// The picture as GDI draws rows found at `pixels` with the block's header, masks and table.
inline std::vector<uint32_t> ColoursOfRowsAt(const Layout& l, const std::vector<uint8_t>& block,
                                             const uint8_t* pixels) {
  Canvas canvas(l.width, Rows(l));
  SetDIBitsToDevice(canvas.dc(), 0, 0, static_cast<DWORD>(l.width), static_cast<DWORD>(Rows(l)), 0, 0, 0,
                    static_cast<UINT>(Rows(l)), pixels, reinterpret_cast<const BITMAPINFO*>(block.data()),
                    DIB_RGB_COLORS);
  return canvas.Colours();
}

}  // namespace dib_blocks

#endif
