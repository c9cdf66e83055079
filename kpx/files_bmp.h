// BMP files in and out of memory: the file header, a BITMAPINFOHEADER (or a larger header of the
// same family), a colour table for 1-, 4- and 8-bit pictures, and the stored rows, bottom-up or
// top-down. Plain code: no Windows header, no host.
#ifndef KPX_KPX_FILES_BMP_H
#define KPX_KPX_FILES_BMP_H

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

struct BmpImage {
  int32_t width = 0;
  int32_t height = 0;             // always positive; the row order is told by topDown
  int32_t depth = 0;              // 1, 4, 8, 24 or 32
  bool topDown = false;           // the first stored row is the top row of the picture
  std::vector<uint32_t> palette;  // 0x00RRGGBB entries, depths 1, 4 and 8 only
  std::vector<uint8_t> rows;      // the stored rows, each BmpRowBytes(width, depth) long
};

// Bytes from one stored row to the next: the row's bits taken up to whole 32-bit words.
// 0 when the row would not fit in 31 bits.
int32_t BmpRowBytes(int32_t width, int32_t depth);

// Largest pixel area a file may describe, the host's for one picture (4 GiB less 4 KiB in the
// 64-bit build, 1 GiB in the 32-bit one); larger files are refused before anything is allocated.
#if defined(_WIN64)
constexpr uint64_t kBmpLargestPixelBytes = (4ull << 30) - 4096;
constexpr const char* kBmpLargestPixelText = "4 GiB less 4 KiB";
#else
constexpr uint64_t kBmpLargestPixelBytes = 1ull << 30;
constexpr const char* kBmpLargestPixelText = "1 GiB";
#endif

// Where a BMP file keeps its picture, from its headers.
struct BmpLayout {
  int32_t width = 0;
  int32_t height = 0;  // positive
  int32_t depth = 0;   // 1, 4, 8, 24 or 32
  bool topDown = false;
  std::vector<uint32_t> palette;  // 0x00RRGGBB, depths 1, 4 and 8
  uint32_t pixelOffset = 0;       // of the first stored row, from the start of the file
  int32_t rowBytes = 0;
  uint64_t pixelBytes = 0;  // rowBytes * height
  // 0 for uncompressed rows; 1 (RLE8, 8 bits) or 2 (RLE4, 4 bits): the rows are run-length coded
  // in rleBytes bytes from pixelOffset on, bottom-up, and decode to pixelBytes.
  uint32_t compression = 0;
  uint64_t rleBytes = 0;
};

// Decodes an RLE8 (compression 1) or RLE4 (2) BMP's data into its stored rows, bottom-up, rowBytes
// apart, in rows, which the caller has filled with zeros: pixels that the data skips (an end of
// line, a jump, an early end of the picture) keep index 0, and runs past a row's end are cut at
// it. False with a reason in words ("truncated: ...") when the data ends before its end-of-picture
// mark, at a row the picture does not yet have.
bool DecodeBmpRle(const uint8_t* data, size_t size, uint32_t compression, int32_t width, int32_t height,
                  uint8_t* rows, size_t rowBytes, std::string* error);

// Reads the headers of a BMP file from its first `size` bytes (the file is fileSize bytes long;
// the headers and colour table lie in the first 1,200 bytes of any BMP). False with a one-line
// reason when this reader does not take the file; *variant is then true when the reason is a
// kind of BMP that it leaves to other decoders (JPEG or PNG inside, 16-bit, other masks, OS/2 headers),
// false when the file is malformed.
bool ReadBmpLayout(const uint8_t* data, size_t size, uint64_t fileSize, BmpLayout* layout, std::string* error,
                   bool* variant = nullptr);
// What a BMP file holds in words, from its first bytes: "a 16-bit BMP (bit fields 0x0F00 0x00F0
// 0x000F)", "an RLE8 BMP of 8 bits per pixel", "an OS/2 BMP (12-byte header) of 24 bits per pixel".
std::string DescribeBmp(const uint8_t* data, size_t size);

// The head of a BMP file: the 14-byte file header, a 40-byte info header (BI_RGB, a negative
// height for top-down rows, 72 dots per inch unless told) and the colour table as given; or of a
// packed DIB, the info header and the table alone. The one writer of either, for EncodeBmp, kpx's
// streaming BMP writer and the DIBs handed to the host.
struct BmpHeadOf {
  int32_t width = 0, height = 0, depth = 0;
  bool topDown = false;
  const std::vector<uint32_t>* palette = nullptr;  // 0x00RRGGBB; null for none
  uint32_t pixelBytes = 0;                         // of the rows that follow
  bool fileHeader = true;
  int32_t pixelsPerMeter = 2835;
};
std::vector<uint8_t> BmpHead(const BmpHeadOf& of);

// Fills image from the bytes of a BMP file, or gives false with a one-line reason in error.
bool DecodeBmp(const uint8_t* data, size_t size, BmpImage* image, std::string* error);
// The bytes of a BMP file holding image: a 40-byte info header, BI_RGB, the palette as given,
// the rows as stored (a negative height for top-down). Empty when the image is not well formed.
std::vector<uint8_t> EncodeBmp(const BmpImage& image);
// Why EncodeBmp would refuse the image, or an empty string.
std::string BmpImageProblem(const BmpImage& image);

// 0x00RRGGBB of stored row r, column c (palette looked up for depths <= 8; an index beyond the
// palette reads as black). The caller keeps r and c inside the picture.
uint32_t BmpStoredColor(const BmpImage& image, int32_t row, int32_t column);
// The same, by visible position: y = 0 is the top row whichever way the rows are stored.
uint32_t BmpVisibleColor(const BmpImage& image, int32_t x, int32_t y);
// The whole 32-bit word of a 32-bit image's stored pixel, fourth byte included.
uint32_t BmpStoredWord(const BmpImage& image, int32_t row, int32_t column);

#endif
