// Arithmetic on packed DIB headers and on the numbers Windows reports about bitmaps, devices and
// the screen. Pure: no Windows header, nothing allocated, nothing fails.
//
// A packed DIB is a header, a colour table and the pixel rows, back to back. A header whose first
// 32-bit field is exactly 40 is a BITMAPINFOHEADER (bit count at byte 14, biClrUsed at byte 32,
// RGBQUAD table entries of 4 bytes); any other value marks a 12-byte BITMAPCOREHEADER (bit count
// at byte 10, RGBTRIPLE entries of 3 bytes).
#ifndef KPX_PIXELS_DIB_HEADER_KERNELS_H
#define KPX_PIXELS_DIB_HEADER_KERNELS_H

#include <stdint.h>

constexpr uint32_t kInfoHeaderBytes = 40;

// biClrUsed when an info header sets it; else 2, 16 or 256 for bit counts 1, 4 and 8, and 0 for
// any other bit count.
uint32_t ColorTableEntries(const void* header);
// The colour table's size in bytes, taken to 16 bits.
uint16_t ColorTableBytes(const void* header);
// The first pixel row: header + its first field + ColorTableBytes.
const uint8_t* DibPixelData(const void* header);

// The bit count of the DIB a device bitmap becomes: planes * bits per pixel, taken to 16 bits,
// brought up to 1, 4 or 8, and 24 for anything deeper.
uint16_t DibBitCountFor(uint16_t planes, uint16_t bitsPixel);
// Bytes from one row of a DIB to the next: the row's bits taken up to whole 32-bit words.
// Computed in 64 bits, so it never wraps for any 32-bit width; a negative width gives no more
// than 0.
int64_t DibRowBytes(uint16_t bitCount, int64_t width);
// Bytes of pixel rows in a DIB: DibRowBytes times the rows, with width and height read as
// unsigned. Computed in 64 bits, so it never wraps.
uint64_t DibImageSize(uint16_t bitCount, int32_t width, int32_t height);

// 1 << (planes * bits per pixel), the shift count taken modulo 32: never 0, and 1 at 32 bits.
uint32_t ColorCountForBits(int32_t planes, int32_t bitsPixel);
// A LOGPALETTE of that many entries: its entry count as the record holds it (16 bits, so 65,536
// and more wrap) and its size in bytes.
uint16_t LogPaletteEntryCount(uint32_t colors);
uint64_t LogPaletteBytes(uint32_t colors);

// start + extent, computed wider and clamped to the 32-bit range: the exclusive end of a
// rectangle given by its corner and size.
int32_t ClampedRectEnd(int32_t start, int32_t extent);

// The part of a screen rectangle (right and bottom exclusive) that lies on a screen of the given
// size, as a corner and a size. False when nothing of it lies on the screen.
struct CaptureArea {
  int32_t left;
  int32_t top;
  int32_t width;
  int32_t height;
};
bool ClampCaptureRect(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t screenWidth,
                      int32_t screenHeight, CaptureArea* area);

#endif
