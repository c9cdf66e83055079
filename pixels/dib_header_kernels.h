// Arithmetic on packed DIB headers and on the numbers Windows reports about bitmaps, devices and
// the screen. Pure: no Windows header, nothing allocated, nothing fails.
//
// A packed DIB is a header, colour masks, a colour table and the pixel rows, back to back, and its
// parts are found as GDI finds them. The header's first 32-bit field is its size: 12 for a
// BITMAPCOREHEADER (width and height 16-bit at bytes 4 and 6, bit count at byte 10, RGBTRIPLE
// table entries of 3 bytes, always 2^depth of them up to 8 bits), or 40, 52, 56, 108 or 124 for
// a BITMAPINFOHEADER or one of its longer versions (width and height 32-bit at bytes 4 and 8, bit
// count at byte 14, biCompression at 16, biSizeImage at 20, biClrUsed at 32, RGBQUAD entries of 4
// bytes). After a 40-byte header, BI_BITFIELDS puts three 32-bit masks before the table; the longer
// headers hold the masks themselves. The table has biClrUsed entries (at most 256, which is all
// GDI reads), or 2^depth when biClrUsed is 0 and the depth is 8 or less, or none.
#ifndef KPX_PIXELS_DIB_HEADER_KERNELS_H
#define KPX_PIXELS_DIB_HEADER_KERNELS_H

#include <stdint.h>

constexpr uint32_t kInfoHeaderBytes = 40;
constexpr uint32_t kCoreHeaderBytes = 12;
constexpr uint32_t kDibRgb = 0;        // BI_RGB
constexpr uint32_t kDibBitfields = 3;  // BI_BITFIELDS

// Where a packed DIB's parts lie and what its header says.
struct DibLayout {
  uint32_t headerBytes;  // the header's own size
  int32_t width;
  int32_t height;  // as the header says: negative for rows stored top row first
  int32_t rows;    // the number of stored rows
  uint16_t bitCount;
  uint32_t compression;
  uint32_t maskBytes;  // 12 for the masks after a 40-byte header with BI_BITFIELDS, else 0
  uint32_t tableEntries;
  uint32_t tableBytes;
  uint32_t pixelOffset;  // header, masks and table
  uint32_t rowBytes;
  uint64_t pixelBytes;  // rowBytes * rows
};

// The layout of the packed DIB in a block of blockBytes bytes. False, with *layout zero, when the
// block cannot hold what GDI would read of it: a header of a size GDI does not know, or one
// longer than the block; a width or height of 0 or less (or INT32_MIN); a bit count other than 1,
// 4, 8, 16, 24 or 32; compression other than BI_RGB, or BI_BITFIELDS at 16 or 32 bits; or masks,
// table or rows that run past the block's end.
bool ReadDibLayout(const void* block, uint64_t blockBytes, DibLayout* layout);
// The same for a host picture's DIB, which may also be 0 wide or have no rows (an empty picture:
// its header, masks and table, and rows of 0 bytes or none). GDI makes no bitmap of such a DIB,
// so ReadDibLayout and DibPixelData refuse it.
bool ReadPictureDibLayout(const void* block, uint64_t blockBytes, DibLayout* layout);
// The first pixel row of the packed DIB in the block, by ReadDibLayout; null when that fails.
const uint8_t* DibPixelData(const void* block, uint64_t blockBytes);

// The colour table's entries and bytes by the same rule, for a header whose fields are known to be
// there (the DIBs the plug-in builds): 0 for a header of a size GDI does not know.
uint32_t ColorTableEntries(const void* header);
uint16_t ColorTableBytes(const void* header);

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
