#include "pixels/dib_header_kernels.h"

#include <string.h>

#include "pixels/kernel_helpers_kernels.h"

namespace {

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

bool IsInfoHeader(const void* header) { return Read32(header, 0) == kInfoHeaderBytes; }

}  // namespace

uint32_t ColorTableEntries(const void* header) {
  if (IsInfoHeader(header)) {
    uint32_t used = Read32(header, 32);
    if (used != 0) return used;
  }
  switch (IsInfoHeader(header) ? Read16(header, 14) : Read16(header, 10)) {
    case 1: return 2;
    case 4: return 16;
    case 8: return 256;
    default: return 0;
  }
}

uint16_t ColorTableBytes(const void* header) {
  return static_cast<uint16_t>(ColorTableEntries(header) * (IsInfoHeader(header) ? 4u : 3u));
}

const uint8_t* DibPixelData(const void* header) {
  return static_cast<const uint8_t*>(header) + Read32(header, 0) + ColorTableBytes(header);
}

uint16_t DibBitCountFor(uint16_t planes, uint16_t bitsPixel) {
  // In 32 unsigned bits: two uint16_t promote to int, whose product can overflow.
  uint16_t bits = static_cast<uint16_t>(uint32_t{planes} * bitsPixel);
  if (bits <= 1) return 1;
  if (bits <= 4) return 4;
  if (bits <= 8) return 8;
  return 24;
}

int64_t DibRowBytes(uint16_t bitCount, int64_t width) { return (bitCount * width + 31) / 32 * 4; }

uint64_t DibImageSize(uint16_t bitCount, int32_t width, int32_t height) {
  const auto rowBytes = static_cast<uint64_t>(DibRowBytes(bitCount, static_cast<uint32_t>(width)));
  return rowBytes * static_cast<uint32_t>(height);
}

uint32_t ColorCountForBits(int32_t planes, int32_t bitsPixel) {
  uint32_t shift = (static_cast<uint32_t>(planes) * static_cast<uint32_t>(bitsPixel)) & 31u;
  return 1u << shift;
}

uint16_t LogPaletteEntryCount(uint32_t colors) { return static_cast<uint16_t>(colors); }

uint64_t LogPaletteBytes(uint32_t colors) { return 8 + 4 * uint64_t{colors}; }

int32_t ClampedRectEnd(int32_t start, int32_t extent) {
  return static_cast<int32_t>(Clamp64(int64_t{start} + extent, INT32_MIN, INT32_MAX));
}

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
