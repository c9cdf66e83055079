/*
 * Works out where the parts of a DIB in memory lie and does the size arithmetic for bitmaps,
 * palettes and capture rectangles. ReadLayout checks a block against its length; the two public
 * readers differ only in whether they accept an empty picture, and DibPixelData builds on the
 * stricter one. The colour table queries share TableEntriesOf with that path but get no block
 * length, so their caller must supply a readable header. Nothing here keeps state or owns memory.
 */
#include "pixels/dib_header_kernels.h"

#include <string.h>

#include "pixels/kernel_helpers_kernels.h"

namespace {

// Copied with memcpy because a field may lie at an address not aligned for its type.
uint32_t Read32(const void* header, int offset) {
  uint32_t value;
  memcpy(&value, static_cast<const uint8_t*>(header) + offset, sizeof value);
  return value;
}

uint16_t Read16(const void* header, int offset) {
  uint16_t value;
  memcpy(&value, static_cast<const uint8_t*>(header) + offset, sizeof value);
  return value;
}

int32_t ReadSigned32(const void* header, int offset) {
  int32_t value;
  memcpy(&value, static_cast<const uint8_t*>(header) + offset, sizeof value);
  return value;
}

bool IsInfoHeaderSize(uint32_t size) {
  return size == 40 || size == 52 || size == 56 || size == 108 || size == 124;
}

// The table's entry count for a header of a known size.
uint32_t TableEntriesOf(const void* header) {
  const uint32_t size = Read32(header, 0);
  if (size == kCoreHeaderBytes) {
    const uint16_t bits = Read16(header, 10);
    return bits <= 8 ? 1u << bits : 0;
  }
  // A non-zero count is honoured at any depth, even 24 bits, since the pixels start after that
  // table. A 4-bit header saying 0 has the full 16 entries.
  const uint32_t used = Read32(header, 32);
  if (used != 0) return used < 256 ? used : 256;
  const uint16_t bits = Read16(header, 14);
  return bits <= 8 ? 1u << bits : 0;
}

bool KnownSize(const void* header) {
  const uint32_t size = Read32(header, 0);
  return size == kCoreHeaderBytes || IsInfoHeaderSize(size);
}

// ReadDibLayout, and with emptyAllowed the same for a DIB 0 wide or with no rows.
bool ReadLayout(const void* block, uint64_t blockBytes, bool emptyAllowed, DibLayout* layout) {
  *layout = DibLayout{};
  if (blockBytes < 4) return false;
  DibLayout d = {};
  d.headerBytes = Read32(block, 0);
  // The header must fit in the block before any field past its size is read.
  if (!(d.headerBytes == kCoreHeaderBytes || IsInfoHeaderSize(d.headerBytes)) || d.headerBytes > blockBytes)
    return false;
  int64_t height;
  uint32_t entryBytes;
  if (d.headerBytes == kCoreHeaderBytes) {
    d.width = Read16(block, 4);
    height = Read16(block, 6);
    d.bitCount = Read16(block, 10);
    d.compression = kDibRgb;
    entryBytes = 3;
  } else {
    d.width = ReadSigned32(block, 4);
    height = ReadSigned32(block, 8);
    d.bitCount = Read16(block, 14);
    d.compression = Read32(block, 16);
    entryBytes = 4;
  }
  const uint16_t bits = d.bitCount;
  if (!(bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32)) return false;
  const bool bitfields = d.compression == kDibBitfields && (bits == 16 || bits == 32);
  if (d.compression != kDibRgb && !bitfields) return false;
  // Negated in 64 bits, so a height of INT32_MIN becomes 2147483648 and is refused below instead
  // of overflowing.
  const int64_t rows = height < 0 ? -height : height;
  if (d.width < 0 || rows > INT32_MAX || (!emptyAllowed && (d.width == 0 || rows == 0))) return false;
  d.height = static_cast<int32_t>(height);
  d.rows = static_cast<int32_t>(rows);
  // With a 40-byte header the three 4-byte colour masks follow it; the longer headers hold them
  // inside.
  d.maskBytes = bitfields && d.headerBytes == kInfoHeaderBytes ? 12 : 0;
  d.tableEntries = TableEntriesOf(block);
  d.tableBytes = d.tableEntries * entryBytes;
  // At most 124 + 12 + 1024 bytes: no sum here can wrap.
  d.pixelOffset = d.headerBytes + d.maskBytes + d.tableBytes;
  if (d.pixelOffset > blockBytes) return false;
  // A row is at most 4 * INT32_MAX bytes and there are at most INT32_MAX rows: no product wraps.
  const auto rowBytes = static_cast<uint64_t>(DibRowBytes(bits, d.width));
  // The subtraction cannot wrap, as the offset was checked above. Three 24-bit pixels take a
  // 12-byte row, so two rows behind a 40-byte header need 64 bytes. With no rows, only the first
  // test limits the width.
  if (rowBytes > blockBytes || rowBytes * static_cast<uint64_t>(d.rows) > blockBytes - d.pixelOffset)
    return false;
  d.rowBytes = static_cast<uint32_t>(rowBytes);
  d.pixelBytes = rowBytes * static_cast<uint64_t>(d.rows);
  *layout = d;
  return true;
}

}  // namespace

bool ReadDibLayout(const void* block, uint64_t blockBytes, DibLayout* layout) {
  return ReadLayout(block, blockBytes, false, layout);
}

// A negative width is still refused here.
bool ReadPictureDibLayout(const void* block, uint64_t blockBytes, DibLayout* layout) {
  return ReadLayout(block, blockBytes, true, layout);
}

// Points into the caller's block; null when the layout is refused, an empty DIB included.
const uint8_t* DibPixelData(const void* block, uint64_t blockBytes) {
  DibLayout layout;
  if (!ReadDibLayout(block, blockBytes, &layout)) return nullptr;
  return static_cast<const uint8_t*>(block) + layout.pixelOffset;
}

uint32_t ColorTableEntries(const void* header) { return KnownSize(header) ? TableEntriesOf(header) : 0; }

uint16_t ColorTableBytes(const void* header) {
  // At most 256 * 4 = 1024, so the narrowing loses nothing.
  return static_cast<uint16_t>(ColorTableEntries(header) * (Read32(header, 0) == kCoreHeaderBytes ? 3u : 4u));
}

// Never answers 16 or 32: one plane of 16 bits gives 24.
uint16_t DibBitCountFor(uint16_t planes, uint16_t bitsPixel) {
  // In 32 unsigned bits: two uint16_t promote to int, whose product can overflow.
  uint16_t bits = static_cast<uint16_t>(uint32_t{planes} * bitsPixel);
  if (bits <= 1) return 1;
  if (bits <= 4) return 4;
  if (bits <= 8) return 8;
  return 24;
}

// Rounds the bits up to whole 32-bit words: 9 pixels of 1 bit take 4 bytes, 33 take 8.
int64_t DibRowBytes(uint16_t bitCount, int64_t width) { return (bitCount * width + 31) / 32 * 4; }

uint64_t DibImageSize(uint16_t bitCount, int32_t width, int32_t height) {
  const auto rowBytes = static_cast<uint64_t>(DibRowBytes(bitCount, static_cast<uint32_t>(width)));
  return rowBytes * static_cast<uint32_t>(height);
}

uint32_t ColorCountForBits(int32_t planes, int32_t bitsPixel) {
  // Masked because shifting by 32 or more is undefined; 1 x 32 therefore gives 1, and 1 x 8 gives
  // 256.
  uint32_t shift = (static_cast<uint32_t>(planes) * static_cast<uint32_t>(bitsPixel)) & 31u;
  return 1u << shift;
}

uint16_t LogPaletteEntryCount(uint32_t colors) { return static_cast<uint16_t>(colors); }

uint64_t LogPaletteBytes(uint32_t colors) { return 8 + 4 * uint64_t{colors}; }

// Added in 64 bits, so an end beyond the 32-bit range stops at its limit.
int32_t ClampedRectEnd(int32_t start, int32_t extent) {
  return static_cast<int32_t>(Clamp64(int64_t{start} + extent, INT32_MIN, INT32_MAX));
}

// Cuts the rectangle to the screen: left -10 and right 50 become left 0, width 50. When nothing
// remains, the area is all zero and the result false.
bool ClampCaptureRect(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t screenWidth,
                      int32_t screenHeight, CaptureArea* area) {
  int64_t l = left < 0 ? 0 : left;
  int64_t t = top < 0 ? 0 : top;
  int64_t r = right < screenWidth ? right : screenWidth;
  int64_t b = bottom < screenHeight ? bottom : screenHeight;
  *area = CaptureArea{};
  if (r <= l || b <= t) return false;
  *area = CaptureArea{static_cast<int32_t>(l), static_cast<int32_t>(t), static_cast<int32_t>(r - l),
                      static_cast<int32_t>(b - t)};
  return true;
}
