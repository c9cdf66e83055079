// The picture files people have, through kpx.exe: every format and BMP variant read (which reader
// takes it, the pixels the host gets by visible position), what the Windows Imaging Component
// refuses, each writer, --format, 24 or 32 bits on writing, standard input and output, and file
// names outside ASCII. The fixtures are made here, by WIC's encoders or byte by byte.
#include <windows.h>

#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <functional>
#include <utility>

#include "kpx/files_bmp.h"
#include "kpx/files_host.h"
#include "kpx/files_testcard.h"
#include "kpx/files_wic.h"
#include "kpx/table_formats.h"
#include "kpx/tests/kpx_run.h"
#include "kpx/tests/picture_fixtures.h"

namespace {

// With 13 x 7 pixels a fixture has 91 of them, so a pixel's number fits in one byte and can double
// as its palette index. A row of 24-bit pixels takes 39 bytes padded to 40, so a reader that skips
// the padding wrongly shifts the rows and fails the comparisons below.
constexpr int32_t W = kFixtureWidth, H = kFixtureHeight;

// Pixels are numbered from the visible top left, row by row, whatever order a file stores them in:
// (0, 0) gives 0, (5, 3) gives 3 * 13 + 5 = 44, (12, 6) gives 90. Builders of bottom-up files must
// turn the stored row into a visible y before calling it.
uint32_t Index(int32_t x, int32_t y) { return uint32_t(y * W + x); }

// Rows from the top of a true-colour fixture: 24-bit BGR, or 32-bit BGRA with alpha 0x40 + n.
std::vector<uint8_t> TrueColorRows(int bytesPerPixel, size_t* stride) {
  *stride = (size_t(W) * size_t(bytesPerPixel) + 3) / 4 * 4;
  // The stride is rounded up to a multiple of four: 39 becomes 40 for three bytes a pixel, while
  // 52 stays 52 for four. The padding stays zero because the loops write only pixel bytes.
  std::vector<uint8_t> rows(*stride * H, 0);
  for (int32_t y = 0; y < H; ++y) {
    for (int32_t x = 0; x < W; ++x) {
      const uint32_t c = FixtureColor(Index(x, y));
      uint8_t* p = &rows[size_t(y) * *stride + size_t(x) * size_t(bytesPerPixel)];
      p[0] = uint8_t(c);
      p[1] = uint8_t(c >> 8);
      p[2] = uint8_t(c >> 16);
      // Alpha runs from 0x40 to 0x40 + 90 = 0x9A, so no pixel is fully clear or fully opaque, and
      // a reader that drops or fills the channel is noticed at every pixel.
      if (bytesPerPixel == 4) p[3] = uint8_t(0x40 + Index(x, y));
    }
  }
  return rows;
}

// Entry i has the colour that true-colour pixel number i has. An indexed fixture whose pixel n
// holds index n therefore shows the same picture as a true-colour one, and TrueColor serves as the
// expectation for both. The palette needs at least 91 entries for that.
std::vector<uint32_t> FixturePalette(uint32_t entries) {
  std::vector<uint32_t> palette;
  for (uint32_t i = 0; i < entries; ++i) palette.push_back(FixtureColor(i));
  return palette;
}

// A pixel's value is its own number, 0 to 90, in rows of 13 bytes padded to 16. Png also uses
// these rows for its grey pictures, after doubling the values.
std::vector<uint8_t> IndexedRows(size_t* stride) {
  *stride = (W + 3) / 4 * 4;
  std::vector<uint8_t> rows(*stride * H, 0);
  for (int32_t y = 0; y < H; ++y) {
    for (int32_t x = 0; x < W; ++x) rows[size_t(y) * *stride + size_t(x)] = uint8_t(Index(x, y));
  }
  return rows;
}

// Each indexed or deep format lays out its own rows and returns early; the other names fall
// through to the true-colour rows at the end. Only that last path hands options to the encoder, so
// an option given with a palette, grey or 48-bit format has no effect.
std::vector<uint8_t> Png(const char* pixelFormat, const std::vector<EncoderOption>& options = {}) {
  size_t stride;
  if (strcmp(pixelFormat, "8bppIndexed") == 0) {
    const std::vector<uint8_t> rows = IndexedRows(&stride);
    return EncodeWithWic("png", pixelFormat, W, H, rows, stride, FixturePalette(W * H));
  }
  if (strcmp(pixelFormat, "8bppGray") == 0) {
    std::vector<uint8_t> rows = IndexedRows(&stride);
    // Doubling spreads the greys over 0 to 180, which still fits a byte. Gray repeats this factor
    // for the expected colour, so the two must change together.
    for (uint8_t& v : rows) v = uint8_t(v * 2);
    return EncodeWithWic("png", pixelFormat, W, H, rows, stride);
  }
  if (strcmp(pixelFormat, "48bppRGB") == 0) {
    // 16 bits a channel, each v * 257, in red, green, blue order, little-endian words.
    stride = size_t(W) * 6;
    std::vector<uint8_t> rows(stride * H);
    for (int32_t y = 0; y < H; ++y) {
      for (int32_t x = 0; x < W; ++x) {
        const uint32_t c = FixtureColor(Index(x, y));
        const uint8_t channel[3] = {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)};
        for (int k = 0; k < 3; ++k) {
          // Both bytes of the word get the same value, which is v * 257: 0x12 becomes 0x1212.
          // Reducing the word to 8 bits, by taking its high byte or by dividing by 257, gives back
          // exactly v, so the picture can be compared without a tolerance.
          rows[size_t(y) * stride + size_t(x) * 6 + size_t(2 * k)] = channel[k];
          rows[size_t(y) * stride + size_t(x) * 6 + size_t(2 * k) + 1] = channel[k];
        }
      }
    }
    return EncodeWithWic("png", pixelFormat, W, H, rows, stride);
  }
  const int bytesPerPixel = strcmp(pixelFormat, "32bppBGRA") == 0 ? 4 : 3;
  const std::vector<uint8_t> rows = TrueColorRows(bytesPerPixel, &stride);
  return EncodeWithWic("png", pixelFormat, W, H, rows, stride, {}, options);
}

// The compression number goes into the encoder's property bag and follows WIC's numbering, not
// that of the TIFF file's own compression tag, which JpegTiff writes by hand.
std::vector<uint8_t> Tiff(const char* pixelFormat, int compression) {
  size_t stride;
  const std::vector<uint8_t> rows = TrueColorRows(strcmp(pixelFormat, "32bppBGRA") == 0 ? 4 : 3, &stride);
  return EncodeWithWic("tiff", pixelFormat, W, H, rows, stride, {},
                       {{L"TiffCompressionMethod", EncoderOption::Byte, compression}});
}

std::vector<uint8_t> Gif() {
  size_t stride;
  const std::vector<uint8_t> rows = IndexedRows(&stride);
  // The palette is filled to 256 entries although the pixels use only the first 91, so the indexes
  // mean the same colours as in the palette PNG.
  return EncodeWithWic("gif", "8bppIndexed", W, H, rows, stride, FixturePalette(256));
}

// JPEG fixtures: 32 x 16, the left half one colour and the right half another, which survive
// the compression nearly unchanged away from the edge.
constexpr int32_t kJpegWidth = 32, kJpegHeight = 16;
// The colours meet at x = 16, which is also a boundary of JPEG's 8 x 8 blocks, so no block mixes
// them. That keeps the loss small in the middle of each half, where the test takes its samples.
constexpr uint32_t kJpegLeft = 0xC03020, kJpegRight = 0x2040C0;

std::vector<uint8_t> Jpeg(const char* pixelFormat) {
  // A grey picture has one byte a pixel and CMYK four; another name is taken as three-byte BGR.
  // The rows are then 32, 128 or 96 bytes, already multiples of four.
  const int channels = strcmp(pixelFormat, "8bppGray") == 0    ? 1
                       : strcmp(pixelFormat, "32bppCMYK") == 0 ? 4
                                                               : 3;
  const size_t stride = (size_t(kJpegWidth) * size_t(channels) + 3) / 4 * 4;
  std::vector<uint8_t> rows(stride * kJpegHeight, 0);
  for (int32_t y = 0; y < kJpegHeight; ++y) {
    for (int32_t x = 0; x < kJpegWidth; ++x) {
      const bool left = x < kJpegWidth / 2;
      uint8_t* p = &rows[size_t(y) * stride + size_t(x) * size_t(channels)];
      if (channels == 1) {
        p[0] = left ? 0x40 : 0xC0;
      } else if (channels == 4) {
        // Cyan, magenta, yellow, black: no ink on the left (white), all of it on the right.
        p[0] = p[1] = p[2] = p[3] = left ? 0 : 255;
      } else {
        const uint32_t c = left ? kJpegLeft : kJpegRight;
        p[0] = uint8_t(c);
        p[1] = uint8_t(c >> 8);
        p[2] = uint8_t(c >> 16);
      }
    }
  }
  return EncodeWithWic("jpeg", pixelFormat, kJpegWidth, kJpegHeight, rows, stride);
}

// ---- BMP variants, byte by byte ----

// RLE8, bottom-up: each row a run of three pixels of index 3y, then the rest in absolute mode.
std::vector<uint8_t> Rle8() {
  // The top row, y = 6, is numbered 78 to 90 only at the bottom of the picture, so it is stored
  // first: 03 4E is three pixels of index 78, 00 0A announces ten literal indexes, 51 to 5A are
  // indexes 81 to 90, and 00 00 ends the line. Both kinds of RLE8 data thus occur in every row.
  std::vector<uint8_t> pixels;
  for (int32_t stored = 0; stored < H; ++stored) {
    const int32_t y = H - 1 - stored;
    pixels.push_back(3);
    pixels.push_back(uint8_t(Index(0, y)));
    pixels.push_back(0);
    // After a zero byte the values 0, 1 and 2 mean end of line, end of bitmap and a jump, so a
    // literal run must hold at least three pixels. W - 3 = 10 meets that; a narrower fixture might
    // not.
    pixels.push_back(uint8_t(W - 3));
    for (int32_t x = 3; x < W; ++x) pixels.push_back(uint8_t(Index(x, y)));
    if ((W - 3) % 2 != 0) pixels.push_back(0);  // absolute runs end on a word
    pixels.push_back(0);                        // end of line
    pixels.push_back(0);
  }
  pixels.push_back(0);  // end of bitmap
  pixels.push_back(1);
  // The header gives the length of the coded data, which is known only once the rows are built, so
  // the pixels are made before it.
  std::vector<uint8_t> head = InfoHeader(W, H, 8, 1, W * H, uint32_t(pixels.size()));
  for (uint32_t c : FixturePalette(W * H)) Append32(&head, c);
  return BmpFile(head, pixels);
}
// The first three pixels of a row repeat the index at x = 0, because Rle8 codes them as one run.
// At (2, 6) the expected index is 78, not 80.
uint32_t Rle8Color(int32_t x, int32_t y) { return FixtureColor(x < 3 ? Index(0, y) : Index(x, y)); }

// RLE4, bottom-up: index (x + 3y) % 16; even stored rows in absolute mode, odd ones as encoded
// runs of two alternating indexes.
uint32_t Rle4Index(int32_t x, int32_t y) {
  // H - 1 - y is the stored row, so this is the same odd-row choice that Rle4 makes. For y = 5,
  // stored row 1, the indexes alternate between 5 and 10; for y = 6, stored row 0, they start 2,
  // 3, 4.
  if ((H - 1 - y) % 2 == 1) return uint32_t(x % 2 == 0 ? y % 16 : (y + 5) % 16);
  return uint32_t(x + 3 * y) % 16;
}
std::vector<uint8_t> Rle4() {
  std::vector<uint8_t> pixels;
  for (int32_t stored = 0; stored < H; ++stored) {
    const int32_t y = H - 1 - stored;
    if (stored % 2 == 1) {
      // One count and one byte cover the whole row, the high half being the even pixels and the
      // low half the odd ones. Row y = 5 is 0D 5A: thirteen pixels 5, 10, 5 and so on, ending on
      // the high half.
      pixels.push_back(uint8_t(W));
      pixels.push_back(uint8_t(Rle4Index(0, y) << 4 | Rle4Index(1, y)));
    } else {
      pixels.push_back(0);
      pixels.push_back(uint8_t(W));
      const size_t start = pixels.size();
      // Two pixels share a byte, the left one in the high half. Thirteen pixels take seven bytes,
      // the last with an empty low half, and one more zero byte brings the literal run to the even
      // length that RLE4 requires.
      for (int32_t x = 0; x < W; x += 2) {
        const uint32_t high = Rle4Index(x, y), low = x + 1 < W ? Rle4Index(x + 1, y) : 0;
        pixels.push_back(uint8_t(high << 4 | low));
      }
      if ((pixels.size() - start) % 2 != 0) pixels.push_back(0);
    }
    pixels.push_back(0);
    pixels.push_back(0);
  }
  pixels.push_back(0);
  pixels.push_back(1);
  std::vector<uint8_t> head = InfoHeader(W, H, 4, 2, 16, uint32_t(pixels.size()));
  for (uint32_t c : FixturePalette(16)) Append32(&head, c);
  return BmpFile(head, pixels);
}
uint32_t Rle4Color(int32_t x, int32_t y) { return FixtureColor(Rle4Index(x, y)); }

// 16-bit pixels, bottom-up, with their channels of 5 (or 6) bits.
uint32_t Five(uint32_t n, uint32_t k) { return (n * (7 + 2 * k) + 3 * k) % 32; }
// The top bits are repeated below the value so that the full range is reached: five bits 31 become
// 255 and 17 becomes 140, six bits 24 become 97. A plain shift would stop at 248 or 252. A bit
// count other than 5 is treated as 6.
uint32_t Expand(uint32_t v, int bits) { return bits == 5 ? (v << 3) | (v >> 2) : (v << 2) | (v >> 4); }
std::vector<uint8_t> Bmp16(bool sixForGreen) {
  const size_t stride = (size_t(W) * 2 + 3) / 4 * 4;
  std::vector<uint8_t> pixels(stride * H, 0);
  for (int32_t stored = 0; stored < H; ++stored) {
    for (int32_t x = 0; x < W; ++x) {
      const uint32_t n = Index(x, H - 1 - stored);
      // For n = 1 the three channel values are 7, 12 and 17. As 5-5-5 that is the word 0x1D91; as
      // 5-6-5 green is doubled to 24 to use its sixth bit's range, giving 0x3B11. Bmp555Color and
      // Bmp565Color must apply the same formulas.
      const uint32_t word = sixForGreen ? Five(n, 0) << 11 | (Five(n, 1) * 2 % 64) << 5 | Five(n, 2)
                                        : Five(n, 0) << 10 | Five(n, 1) << 5 | Five(n, 2);
      pixels[size_t(stored) * stride + 2 * size_t(x)] = uint8_t(word);
      pixels[size_t(stored) * stride + 2 * size_t(x) + 1] = uint8_t(word >> 8);
    }
  }
  std::vector<uint8_t> head = InfoHeader(W, H, 16, sixForGreen ? 3 : 0, 0, uint32_t(pixels.size()));
  // Compression 3 announces three channel masks, which follow the 40-byte header directly in the
  // order red, green, blue. Without them a 16-bit BMP is 5-5-5 by definition, so the other variant
  // writes none.
  if (sixForGreen) {
    Append32(&head, 0xF800);
    Append32(&head, 0x07E0);
    Append32(&head, 0x001F);
  }
  return BmpFile(head, pixels);
}
// The expected colour is computed from the same channel values as the file, then widened to 8
// bits. Pixel 1 has 7, 12 and 17, which become 0x39, 0x63 and 0x8C.
uint32_t Bmp555Color(int32_t x, int32_t y) {
  const uint32_t n = Index(x, y);
  return Expand(Five(n, 0), 5) << 16 | Expand(Five(n, 1), 5) << 8 | Expand(Five(n, 2), 5);
}
uint32_t Bmp565Color(int32_t x, int32_t y) {
  const uint32_t n = Index(x, y);
  return Expand(Five(n, 0), 5) << 16 | Expand(Five(n, 1) * 2 % 64, 6) << 8 | Expand(Five(n, 2), 5);
}

// Bit-field masks no reader takes: 16-bit 4-4-4 and 32-bit 10-10-10.
std::vector<uint8_t> OddMasks(int depth) {
  const size_t stride = (size_t(W) * size_t(depth) / 8 + 3) / 4 * 4;
  // The pixel values do not matter, since these files are expected to be refused for their masks.
  // The data still has its full size, so that a short file cannot be the reason for the refusal.
  std::vector<uint8_t> pixels(stride * H, 0x5A);
  std::vector<uint8_t> head = InfoHeader(W, H, depth, 3, 0, uint32_t(pixels.size()));
  const uint32_t masks16[3] = {0x0F00, 0x00F0, 0x000F}, masks32[3] = {0x3FF00000, 0x000FFC00, 0x000003FF};
  for (int i = 0; i < 3; ++i) Append32(&head, depth == 16 ? masks16[i] : masks32[i]);
  return BmpFile(head, pixels);
}

// 24 or 32 bits with an info header; 32 bits through 8-8-8 bit fields.
std::vector<uint8_t> TrueColorBmp(int depth, bool topDown, bool bitfields) {
  const int bytes = depth / 8;
  const size_t stride = (size_t(W) * size_t(bytes) + 3) / 4 * 4;
  std::vector<uint8_t> pixels(stride * H, 0);
  for (int32_t stored = 0; stored < H; ++stored) {
    // A top-down file stores visible row 0 first; a bottom-up one stores row 6 first. The header
    // says which by the sign of the height, so this choice and the one in InfoHeader's arguments
    // must agree.
    const int32_t y = topDown ? stored : H - 1 - stored;
    for (int32_t x = 0; x < W; ++x) {
      const uint32_t c = FixtureColor(Index(x, y));
      uint8_t* p = &pixels[size_t(stored) * stride + size_t(x) * size_t(bytes)];
      // With 32 bits the fourth byte stays zero. The read test counts on this when it expects
      // 888.bmp to come out again as a 24-bit file.
      p[0] = uint8_t(c);
      p[1] = uint8_t(c >> 8);
      p[2] = uint8_t(c >> 16);
    }
  }
  std::vector<uint8_t> head =
      InfoHeader(W, topDown ? -H : H, depth, bitfields ? 3 : 0, 0, uint32_t(pixels.size()));
  if (bitfields) {
    Append32(&head, 0x00FF0000);
    Append32(&head, 0x0000FF00);
    Append32(&head, 0x000000FF);
  }
  return BmpFile(head, pixels);
}

// OS/2 BMPs: a 12-byte core header, a colour table of three-byte entries.
std::vector<uint8_t> Os2Bmp(int depth) {
  // The core header is its own length, then width, height, planes and depth as 16-bit words. It
  // has no field for the number of colours, so an 8-bit file carries the full table of 256
  // entries, blue first and with no fourth byte.
  std::vector<uint8_t> head;
  Append32(&head, 12);
  Append16(&head, W);
  Append16(&head, H);
  Append16(&head, 1);
  Append16(&head, uint32_t(depth));
  if (depth == 8) {
    for (uint32_t c : FixturePalette(256)) {
      head.push_back(uint8_t(c));
      head.push_back(uint8_t(c >> 8));
      head.push_back(uint8_t(c >> 16));
    }
  }
  const size_t stride = (size_t(W) * size_t(depth) / 8 + 3) / 4 * 4;
  std::vector<uint8_t> pixels(stride * H, 0);
  for (int32_t stored = 0; stored < H; ++stored) {
    const int32_t y = H - 1 - stored;
    for (int32_t x = 0; x < W; ++x) {
      uint8_t* p = &pixels[size_t(stored) * stride + size_t(x) * size_t(depth / 8)];
      if (depth == 8) {
        p[0] = uint8_t(Index(x, y));
      } else {
        const uint32_t c = FixtureColor(Index(x, y));
        p[0] = uint8_t(c);
        p[1] = uint8_t(c >> 8);
        p[2] = uint8_t(c >> 16);
      }
    }
  }
  return BmpFile(head, pixels);
}

// A TIFF whose one strip says it is JPEG-compressed: width, height, 8-8-8 bits, compression 7,
// RGB, the strip's offset, rows and length.
std::vector<uint8_t> JpegTiff() {
  // The file begins with the little-endian mark and 42, then the offset 8 of its directory. Nine
  // entries of 12 bytes, their count and the closing zero offset end at byte 122, and zeros fill
  // the space up to the strip at 200.
  std::vector<uint8_t> t = {'I', 'I', 42, 0};
  Append32(&t, 8);
  // Each entry is tag, type and value, with type 3 a 16-bit and type 4 a 32-bit number. TIFF wants
  // the tags in rising order. The offset in tag 273 must match the resize below, and the length in
  // tag 279 the number of bytes pushed after it.
  const uint16_t tags[][3] = {{256, 3, W},   {257, 3, H}, {258, 3, 8}, {259, 3, 7}, {262, 3, 2},
                              {273, 4, 200}, {277, 3, 3}, {278, 3, H}, {279, 4, 64}};
  Append16(&t, uint32_t(sizeof tags / sizeof tags[0]));
  for (const auto& tag : tags) {
    Append16(&t, tag[0]);
    Append16(&t, tag[1]);
    Append32(&t, 1);
    // A value field is always four bytes wide. A 16-bit value sits in the first two, and two zero
    // bytes fill the rest; without them the following entries would be read from the wrong place.
    if (tag[1] == 3) {
      Append16(&t, tag[2]);
      Append16(&t, 0);
    } else {
      Append32(&t, tag[2]);
    }
  }
  Append32(&t, 0);
  t.resize(200, 0);
  for (int i = 0; i < 64; ++i) t.push_back(uint8_t(0xFF - i));
  return t;
}

// This has the signature of ReadCase::color, so it can stand in the case table. Palette fixtures
// use it too, since their entry n is the colour of pixel n.
uint32_t TrueColor(int32_t x, int32_t y) { return FixtureColor(Index(x, y)); }
uint32_t Gray(int32_t x, int32_t y) { return 0x010101u * (Index(x, y) * 2); }

// A row of the read table: how to make the file, which reader should take it, and the colour
// expected at each visible position. The fixture is built by a function so that WIC runs inside
// the test, under the trace that names the file.
struct ReadCase {
  const char* file;
  std::function<std::vector<uint8_t>()> make;
  // True for palette.gif as well, although kpx's GIF reader takes it: the test sorts that case out
  // by its name, and uses this flag there only for the check of the 32-bit host picture.
  bool throughWic;
  uint32_t (*color)(int32_t x, int32_t y);  // null: a JPEG fixture, its two halves
  int tolerance;                            // per channel
  uint32_t jpegLeft, jpegRight;
};

// The result is the largest difference among red, green and blue, not their sum, and the top byte
// is ignored. 0xC03020 against 0xC2301B differs by 2, 0 and 5, so the distance is 5.
int ChannelDistance(uint32_t a, uint32_t b) {
  int most = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    const int d = abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF));
    if (d > most) most = d;
  }
  return most;
}

// The tests share one pattern: write an input into the test's own folder, run kpx.exe there, then
// look at its status, its printed text and the files it left. SetUp must have run before Path or
// Run is used, since both depend on folder_.
class PictureFormats : public ::testing::Test {
 protected:
  void SetUp() override { folder_ = TestFolder(); }
  std::string Path(const std::string& name) const { return folder_ + "\\" + name; }
  // Names in args can be bare because kpx runs in folder_. The file for standard input is given by
  // the tests with its full path, through Path.
  KpxRun Run(const std::vector<std::string>& args, const std::string& input = "",
             const std::vector<std::string>& environment = {}) {
    return RunKpxIn(folder_, args, input, environment);
  }
  // The file as the Windows Imaging Component decodes it, 32-bit words from the top.
  ::testing::AssertionResult Decode(const std::string& name, WicPicture* picture,
                                    std::vector<uint32_t>* words) {
    // The wide path is kept in a variable because WicSource holds only a pointer into it, which
    // must stay valid until WicDecode returns.
    const std::wstring path = WideText(Path(name));
    WicSource source;
    source.path = path.c_str();
    std::string error;
    // The decoder asks for memory through this function once it knows the picture's size. The
    // vector is sized here and the rows are laid out without gaps, so pixel (x, y) is later found
    // at words[y * width + x].
    auto target = [&](const WicPicture& found) {
      words->assign(size_t(found.width) * found.height, 0);
      return WicRows{reinterpret_cast<uint8_t*>(words->data()), ptrdiff_t(found.width) * 4};
    };
    if (!WicDecode(source, 0, target, picture, &error))
      return ::testing::AssertionFailure() << name << ": " << error;
    return ::testing::AssertionSuccess();
  }
  std::string folder_;
};

TEST_F(PictureFormats, EveryFormatAndBmpVariantReachesTheHostWithItsPixels) {
  const ReadCase cases[] = {
      {"rgb.png", [] { return Png("24bppBGR"); }, true, TrueColor, 0, 0, 0},
      {"palette.png", [] { return Png("8bppIndexed"); }, true, TrueColor, 0, 0, 0},
      {"deep.png", [] { return Png("48bppRGB"); }, true, TrueColor, 0, 0, 0},
      {"grey.png", [] { return Png("8bppGray"); }, true, Gray, 0, 0, 0},
      {"interlaced.png",
       [] {
         return Png("24bppBGR", {{L"InterlaceOption", EncoderOption::Bool, 1}});
       },
       true, TrueColor, 0, 0, 0},
      {"colour.jpg", [] { return Jpeg("24bppBGR"); }, true, nullptr, 12, kJpegLeft, kJpegRight},
      {"grey.jpeg", [] { return Jpeg("8bppGray"); }, true, nullptr, 6, 0x404040, 0xC0C0C0},
      {"cmyk.jpg", [] { return Jpeg("32bppCMYK"); }, true, nullptr, 12, 0xFFFFFF, 0x000000},
      {"palette.gif", Gif, true, TrueColor, 0, 0, 0},
      {"plain.tif", [] { return Tiff("24bppBGR", 1); }, true, TrueColor, 0, 0, 0},
      {"lzw.tiff", [] { return Tiff("24bppBGR", 4); }, true, TrueColor, 0, 0, 0},
      {"deflate.tif", [] { return Tiff("24bppBGR", 6); }, true, TrueColor, 0, 0, 0},
      {"rle8.bmp", Rle8, false, Rle8Color, 0, 0, 0},
      {"rle4.bmp", Rle4, false, Rle4Color, 0, 0, 0},
      {"555.bmp", [] { return Bmp16(false); }, true, Bmp555Color, 0, 0, 0},
      {"565.bmp", [] { return Bmp16(true); }, true, Bmp565Color, 0, 0, 0},
      {"os2-24.bmp", [] { return Os2Bmp(24); }, true, TrueColor, 0, 0, 0},
      {"os2-8.bmp", [] { return Os2Bmp(8); }, true, TrueColor, 0, 0, 0},
      {"888.bmp", [] { return TrueColorBmp(32, false, true); }, false, TrueColor, 0, 0, 0},
      {"top-down.bmp", [] { return TrueColorBmp(24, true, false); }, false, TrueColor, 0, 0, 0},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.file);
    const std::vector<uint8_t> bytes = c.make();
    // An encoder that refuses the fixture returns no bytes, and this stops the test there instead
    // of blaming kpx for an empty file.
    ASSERT_FALSE(bytes.empty());
    WriteBytes(Path(c.file), bytes);
    // Bitmap hands back a 32-bit picture itself: the host's pixels as they were read.
    KpxRun run = Run({"bitmap", c.file, "out.bmp"});
    // The cases share the name out.bmp, so a failed run has to end the test: the checks below
    // could otherwise read the picture left by the case before.
    ASSERT_EQ(run.status, 0) << run.err;
    BmpImage out;
    ASSERT_TRUE(ReadBmp(Path("out.bmp"), &out));
    EXPECT_EQ(out.depth, 24) << "no fourth byte to keep";
    if (c.color == nullptr) {
      ASSERT_EQ(out.width, kJpegWidth);
      ASSERT_EQ(out.height, kJpegHeight);
      uint32_t left = c.jpegLeft, right = c.jpegRight;
      // The left half should be white, so a dark pixel there shows the exchange. Comparing whole
      // words with 0x808080 is enough, as the red byte decides and the halves are close to white
      // or black.
      if (strcmp(c.file, "cmyk.jpg") == 0 && BmpVisibleColor(out, 3, 2) < 0x808080) {
        // Wine's JPEG encoder and decoder take CMYK's sense differently (one of them as Adobe's
        // inverted CMYK): the halves come back exchanged, still uniform and apart.
        std::swap(left, right);
      }
      // Columns 3 and 28 each lie twelve pixels inside their half, away from the colour change at
      // x = 16, and the rows are near the top, middle and bottom.
      for (int32_t y : {2, 8, 13}) {
        EXPECT_LE(ChannelDistance(BmpVisibleColor(out, 3, y), left), c.tolerance)
            << std::hex << BmpVisibleColor(out, 3, y);
        EXPECT_LE(ChannelDistance(BmpVisibleColor(out, 28, y), right), c.tolerance)
            << std::hex << BmpVisibleColor(out, 28, y);
      }
    } else {
      ASSERT_EQ(out.width, W);
      ASSERT_EQ(out.height, H);
      for (int32_t y = 0; y < H; ++y) {
        for (int32_t x = 0; x < W; ++x) {
          ASSERT_LE(ChannelDistance(BmpVisibleColor(out, x, y), c.color(x, y)), c.tolerance)
              << x << "," << y << ": " << std::hex << BmpVisibleColor(out, x, y) << " for " << c.color(x, y);
        }
      }
    }
    // The pixels alone do not tell which reader produced them, so info is asked as well. Exactly
    // one of the three phrases is expected: the WIC one, the BMP one or the GIF one.
    run = Run({"info", c.file});
    ASSERT_EQ(run.status, 0) << run.err;
    const bool gif = strstr(c.file, ".gif") != nullptr;
    EXPECT_EQ(run.out.find("read through the Windows Imaging Component") != std::string::npos,
              c.throughWic && !gif)
        << run.out;
    EXPECT_EQ(run.out.find("read by kpx's BMP reader") != std::string::npos, !c.throughWic) << run.out;
    EXPECT_EQ(run.out.find("read by kpx's GIF reader") != std::string::npos, gif) << run.out;
    // Pictures from WIC and from the GIF reader are expected at 32 bits even if the file has a
    // palette or is grey. The files for the BMP reader are left out, since that reader can keep 8
    // bits, as the next test shows.
    if (c.throughWic) {
      EXPECT_NE(run.out.find("as a host picture: " + std::to_string(c.color ? W : kJpegWidth) + " x " +
                             std::to_string(c.color ? H : kJpegHeight) + ", 32-bit, stored bottom-up"),
                std::string::npos)
          << run.out;
    }
  }
}

TEST_F(PictureFormats, PalettePicturesKeepTheirDepthAndEveryPictureTheHostsRowOrder) {
  // kpx's own reader: an 8-bit BMP reaches the host at 8 bits, RLE8 too, with its colour table.
  const std::vector<uint8_t> indexed = [] {
    // The rows come from IndexedRows with the top one first, and are copied in reverse, padding
    // included, because a positive height in the header means bottom-up storage.
    size_t stride;
    std::vector<uint8_t> rows = IndexedRows(&stride);
    // Bottom-up rows for the file.
    std::vector<uint8_t> stored(rows.size());
    for (int32_t r = 0; r < H; ++r)
      memcpy(&stored[size_t(r) * stride], &rows[size_t(H - 1 - r) * stride], stride);
    std::vector<uint8_t> head = InfoHeader(W, H, 8, 0, W * H, uint32_t(stored.size()));
    for (uint32_t c : FixturePalette(W * H)) Append32(&head, c);
    return BmpFile(head, stored);
  }();
  WriteBytes(Path("eight.bmp"), indexed);
  WriteBytes(Path("rle8.bmp"), Rle8());
  WriteBytes(Path("rgb.png"), Png("24bppBGR"));
  KpxRun run = Run({"info", "eight.bmp"});
  EXPECT_NE(run.out.find("as a host picture: 13 x 7, 8-bit"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("colour table: 91 entries"), std::string::npos) << run.out;
  run = Run({"info", "rle8.bmp"});
  EXPECT_NE(run.out.find("8 bits per pixel, coded as RLE8, rows stored bottom-up"), std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("as a host picture: 13 x 7, 8-bit"), std::string::npos) << run.out;

  for (const char* file : {"eight.bmp", "rgb.png"}) {
    SCOPED_TRACE(file);
    run = Run({"info", "--host-rows", "top-down", file});
    EXPECT_NE(run.out.find("stored top-down; the plug-in's DataType gives 5"), std::string::npos) << run.out;
    // Rotate90 turns stored rows: with the host's rows top-down, a quarter turn clockwise.
    run = Run({"rotate90", "--host-rows", "top-down", file, "turned.bmp"});
    ASSERT_EQ(run.status, 0) << run.err;
    BmpImage out;
    ASSERT_TRUE(ReadBmp(Path("turned.bmp"), &out));
    EXPECT_TRUE(out.topDown);
    ASSERT_EQ(out.width, H);
    ASSERT_EQ(out.height, W);
    // The turn is clockwise: visible (x, y) comes from source (y, 6 - x). The new top left is the
    // old bottom left, (0, 6), and the new top right, (6, 0), is the old top left.
    for (int32_t y = 0; y < W; ++y) {
      for (int32_t x = 0; x < H; ++x)
        ASSERT_EQ(BmpVisibleColor(out, x, y), TrueColor(y, H - 1 - x)) << x << "," << y;
    }
  }
}

TEST_F(PictureFormats, AnAlphaChannelBecomesTheFourthByteAndIsWrittenBack) {
  size_t stride;
  const std::vector<uint8_t> rows = TrueColorRows(4, &stride);
  WriteBytes(Path("alpha.png"), EncodeWithWic("png", "32bppBGRA", W, H, rows, stride));
  WriteBytes(Path("alpha.tif"), Tiff("32bppBGRA", 1));
  for (const char* file : {"alpha.png", "alpha.tif"}) {
    SCOPED_TRACE(file);
    KpxRun run = Run({"bitmap", file, "out.bmp"});
    ASSERT_EQ(run.status, 0) << run.err;
    BmpImage out;
    ASSERT_TRUE(ReadBmp(Path("out.bmp"), &out));
    ASSERT_EQ(out.depth, 32);
    for (int32_t y = 0; y < H; ++y) {
      for (int32_t x = 0; x < W; ++x) {
        // BmpStoredWord counts rows as stored, and this output is bottom-up, so visible row y is
        // stored row 6 - y. The whole word is read because the fourth byte is what is being
        // tested.
        const uint32_t word = BmpStoredWord(out, H - 1 - y, x);
        ASSERT_EQ(word & 0xFFFFFF, TrueColor(x, y)) << x << "," << y;
        ASSERT_EQ(word >> 24, 0x40 + Index(x, y)) << x << "," << y;
      }
    }
    // And out again as a PNG with alpha.
    run = Run({"bitmap", file, "back.png"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("32-bit PNG with the fourth byte as alpha"), std::string::npos) << run.out;
    WicPicture picture;
    std::vector<uint32_t> words;
    ASSERT_TRUE(Decode("back.png", &picture, &words));
    EXPECT_TRUE(picture.alpha);
    // Pixel (5, 3) is number 44, so its alpha is 0x40 + 44 = 0x6C. Its colour must be unchanged
    // too, which would fail if the alpha had been multiplied into it on the way.
    EXPECT_EQ(words[Index(5, 3)], (0x40 + Index(5, 3)) << 24 | TrueColor(5, 3));
  }
}

struct RefusedCase {
  const char* file;
  std::function<std::vector<uint8_t>()> make;
  // The text that must follow "kpx: " at the very start of the error message; what comes after it
  // is left open or checked separately.
  const char* holds;
};

TEST_F(PictureFormats, WhatNoReaderTakesIsNamedWithWhatItHolds) {
  // The last two names end in .png but the contents are not PNG, and the messages describe the
  // bytes found. The four bytes quoted for archive.png are 'P', 'K', 3 and 4.
  const RefusedCase cases[] = {
      {"444.bmp", [] { return OddMasks(16); }, "444.bmp: a 16-bit BMP (bit fields 0x0F00 0x00F0 0x000F)"},
      {"101010.bmp", [] { return OddMasks(32); },
       "101010.bmp: a 32-bit BMP (bit fields 0x3FF00000 0x000FFC00 0x000003FF)"},
      {"jpeg.tif", JpegTiff, "jpeg.tif: a TIFF with JPEG compression"},
      {"archive.png", [] { return std::vector<uint8_t>{'P', 'K', 3, 4, 20, 0, 0, 0}; },
       "archive.png: no picture file kpx knows (it starts with 0x50 0x4B 0x03 0x04); kpx reads BMP, PNG, JPEG, GIF"
       " and TIFF files"},
      {"empty.png", [] { return std::vector<uint8_t>(); }, "empty.png: an empty file"},
  };
  for (const RefusedCase& c : cases) {
    SCOPED_TRACE(c.file);
    WriteBytes(Path(c.file), c.make());
    const KpxRun run = Run({"rotate90", c.file, "out.bmp"});
    EXPECT_EQ(run.status, 1);
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix
    // and not for the text somewhere in the message.
    EXPECT_EQ(run.err.rfind(std::string("kpx: ") + c.holds, 0), 0u) << run.err;
    if (strstr(c.file, ".bmp") != nullptr) {
      EXPECT_NE(run.err.find("which the Windows Imaging Component cannot read ("), std::string::npos)
          << run.err;
    }
    if (strstr(c.file, ".tif") != nullptr) {
      // A compression that kpx's decoders lack is named as that.
      EXPECT_NE(
          run.err.find("a TIFF with JPEG compression, which the Windows Imaging Component under Wine does"
                       " not decode ("),
          std::string::npos)
          << run.err;
      const KpxRun info = Run({"info", c.file});
      EXPECT_NE(info.out.find("kpx cannot decode it: a TIFF with JPEG compression"), std::string::npos)
          << info.out;
    }
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
    EXPECT_FALSE(FileExists(Path("out.bmp")));
  }
}

struct WriteCase {
  const char* file;
  const char* format;  // --format, or null
  PictureFormat written;
  // Zero demands exact pixels. A value above zero selects the looser JPEG checks: a mean distance
  // below 12 and one sample within 12.
  int tolerance;
};

TEST_F(PictureFormats, EachWriterIsChosenByTheNameOrByFormatAndDecodesToTheSamePixels) {
  WriteBytes(Path("card.bmp"), EncodeBmp(MakeTestCard(false)));
  const WriteCase cases[] = {
      {"out.bmp", nullptr, PictureFormat::Bmp, 0},    {"out.png", nullptr, PictureFormat::Png, 0},
      {"out.PNG", nullptr, PictureFormat::Png, 0},    {"out.jpg", nullptr, PictureFormat::Jpeg, 60},
      {"out.jpeg", nullptr, PictureFormat::Jpeg, 60}, {"out.tif", nullptr, PictureFormat::Tiff, 0},
      {"out.tiff", nullptr, PictureFormat::Tiff, 0},  {"out.dat", "png", PictureFormat::Png, 0},
      {"out.png", "bmp", PictureFormat::Bmp, 0},      {"out.bmp", "tiff", PictureFormat::Tiff, 0},
      {"out.x", "jpeg", PictureFormat::Jpeg, 60},
  };
  for (const WriteCase& c : cases) {
    SCOPED_TRACE(std::string(c.file) + (c.format ? std::string(" --format ") + c.format : ""));
    std::vector<std::string> line = {"hmirror", "card.bmp", c.file};
    // The option goes between the command and the file names, as in hmirror --format png card.bmp
    // out.dat. Where name and option disagree, as with out.png and bmp, the option is expected to
    // win.
    if (c.format != nullptr) line.insert(line.begin() + 1, {"--format", c.format});
    const KpxRun run = Run(line);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find(std::string("24-bit ") + FormatName(c.written)), std::string::npos) << run.out;
    const std::vector<uint8_t> bytes = FileBytes(Path(c.file));
    // The format is judged from the written bytes, not from the file's name, which in several
    // cases says something else or nothing.
    EXPECT_EQ(SniffFormat(bytes.data(), bytes.size()), c.written);
    WicPicture picture;
    std::vector<uint32_t> words;
    ASSERT_TRUE(Decode(c.file, &picture, &words));
    ASSERT_EQ(picture.width, uint32_t(kTestCardWidth));
    ASSERT_EQ(picture.height, uint32_t(kTestCardHeight));
    EXPECT_FALSE(picture.alpha);
    // Mirrored: visible (x, y) holds the card's (W - 1 - x, y). JPEG is compared near its shapes'
    // middles and on average.
    int64_t total = 0;
    for (int32_t y = 0; y < kTestCardHeight; ++y) {
      for (int32_t x = 0; x < kTestCardWidth; ++x) {
        const uint32_t got = words[size_t(y) * kTestCardWidth + size_t(x)] & 0xFFFFFF;
        const int d = ChannelDistance(got, TestCardColor(kTestCardWidth - 1 - x, y));
        total += d;
        if (c.tolerance == 0) {
          ASSERT_EQ(d, 0) << x << "," << y;
        }
      }
    }
    // The mean is an integer division, so a limit of 12 means a total below 12 times the pixel
    // count. In the exact cases the total is already zero.
    EXPECT_LT(total / (kTestCardWidth * kTestCardHeight), c.tolerance == 0 ? 1 : 12);
    // Card pixel (40, 120) lands at x = 241 - 1 - 40 = 200 after the mirroring.
    EXPECT_LE(ChannelDistance(words[size_t(120) * kTestCardWidth + (kTestCardWidth - 1 - 40)] & 0xFFFFFF,
                              TestCardColor(40, 120)),
              c.tolerance == 0 ? 0 : 12);
    // Names such as out.bmp occur twice in the table with different formats. Deleting the file
    // keeps a later case from passing on the earlier one's output.
    DeleteFileW(WideText(Path(c.file)).c_str());
  }
}

TEST_F(PictureFormats, OutputNamesWithoutAKnownFormatAndBadFormatOptionsAreUsageErrors) {
  WriteBytes(Path("card.bmp"), EncodeBmp(MakeTestCard(false)));
  // Each line breaks one rule: an output name that gives no writable format, an unsupported value,
  // a 32-bit JPEG, or an option the command does not take. Status 2 sets these usage errors apart
  // from the status 1 of files that cannot be read.
  const std::vector<std::vector<std::string>> lines = {
      {"clone", "card.bmp", "out.gif"},
      {"clone", "card.bmp", "out"},
      {"clone", "--format", "gif", "card.bmp", "out.bmp"},
      {"clone", "--depth", "16", "card.bmp", "out.bmp"},
      {"clone", "--depth", "32", "card.bmp", "out.jpg"},
      {"info", "--format", "png", "card.bmp"},
      {"catalogue", "--keep-depth"},
  };
  for (const auto& line : lines) {
    std::string text;
    for (const auto& arg : line) text += arg + " ";
    const KpxRun run = Run(line);
    EXPECT_EQ(run.status, 2) << text << run.err;
    EXPECT_FALSE(run.err.empty()) << text;
  }
  const KpxRun run = Run({"clone", "card.bmp", "out.gif"});
  EXPECT_NE(run.err.find("cannot tell the format of out.gif from its name"), std::string::npos) << run.err;
  EXPECT_FALSE(FileExists(Path("out.gif")));
}

TEST_F(PictureFormats, TheFourthByteIsWrittenWhenItCarriesSomethingOrWhenAskedFor) {
  BmpImage marked = MakeTestCard(false);
  // Only the fourth byte of each pixel is changed. Steps of 4 taken modulo 251 pass through every
  // value from 0 to 250, so the bytes vary and include some zeros: 3, 7, and so on to 247, then 0,
  // 4.
  for (size_t i = 3; i < marked.rows.size(); i += 4) marked.rows[i] = uint8_t(i % 251);
  WriteBytes(Path("card.bmp"), EncodeBmp(MakeTestCard(false)));
  WriteBytes(Path("marked.bmp"), EncodeBmp(marked));
  struct DepthCase {
    const char* input;
    const char* depth;  // --depth, or null
    int written;
  };
  const DepthCase cases[] = {
      {"card.bmp", nullptr, 24},   {"card.bmp", "32", 32},   {"card.bmp", "24", 24},
      {"marked.bmp", nullptr, 32}, {"marked.bmp", "24", 24}, {"marked.bmp", "32", 32},
  };
  for (const DepthCase& c : cases) {
    SCOPED_TRACE(std::string(c.input) + " --depth " + (c.depth ? c.depth : "unset"));
    // The three writers must make the same choice of depth. The BMP and the PNG are opened again
    // below, while the TIFF is judged by the printed line alone.
    for (const char* out : {"out.bmp", "out.png", "out.tif"}) {
      std::vector<std::string> line = {"bitmap", c.input, out};
      if (c.depth != nullptr) line.insert(line.begin() + 1, {"--depth", c.depth});
      const KpxRun run = Run(line);
      ASSERT_EQ(run.status, 0) << run.err;
      EXPECT_NE(run.out.find(std::to_string(c.written) + "-bit"), std::string::npos) << run.out;
    }
    BmpImage bmp;
    ASSERT_TRUE(ReadBmp(Path("out.bmp"), &bmp));
    EXPECT_EQ(bmp.depth, c.written);
    for (int32_t r : {0, 77, kTestCardHeight - 1}) {
      for (int32_t x : {0, 100, kTestCardWidth - 1}) {
        const uint32_t source =
            BmpStoredWord(strcmp(c.input, "marked.bmp") == 0 ? marked : MakeTestCard(false), r, x);
        // At 24 bits only the colour can be compared, so the source's fourth byte is masked off;
        // at 32 bits the whole word must survive.
        ASSERT_EQ(c.written == 32 ? BmpStoredWord(bmp, r, x) : BmpStoredColor(bmp, r, x),
                  c.written == 32 ? source : source & 0xFFFFFF);
      }
    }
    WicPicture picture;
    std::vector<uint32_t> words;
    ASSERT_TRUE(Decode("out.png", &picture, &words));
    // A 32-bit PNG of the plain card is opaque; the marked card's fourth bytes are its alpha.
    EXPECT_EQ(picture.alpha, c.written == 32 && strcmp(c.input, "marked.bmp") == 0);
  }
}

TEST_F(PictureFormats, StandardInputAndOutputCarryThePictureBytesAlone) {
  const BmpImage card = MakeTestCard(false);
  WriteBytes(Path("card.bmp"), EncodeBmp(card));
  KpxRun reference = Run({"rotate90", "card.bmp", "ref.bmp"});
  ASSERT_EQ(reference.status, 0) << reference.err;

  KpxRun run = Run({"rotate90", "-", "-"}, Path("card.bmp"));
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(std::vector<uint8_t>(run.out.begin(), run.out.end()), FileBytes(Path("ref.bmp")));
  // The 241 x 161 card turned by a quarter is 161 x 241. The report is on standard error here,
  // because a line of text on standard output would become part of the picture.
  EXPECT_EQ(run.err, "wrote - (161 x 241, 24-bit BMP, stored bottom-up)\n");
  EXPECT_FALSE(FileExists(Path("-")));

  // Standard output in the format asked for, standard input of any format.
  run = Run({"rotate90", "card.bmp", "ref.png"});
  ASSERT_EQ(run.status, 0) << run.err;
  run = Run({"rotate90", "--format", "png", "-", "-"}, Path("card.bmp"));
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(std::vector<uint8_t>(run.out.begin(), run.out.end()), FileBytes(Path("ref.png")));
  // The input is a PNG without a name to tell its format, so kpx has to recognise it from its
  // bytes. The turn by 270 degrees undoes the earlier one by 90, and the original card must come
  // back.
  run = Run({"rotate270", "-", "back.bmp"}, Path("ref.png"));
  ASSERT_EQ(run.status, 0) << run.err;
  BmpImage back;
  ASSERT_TRUE(ReadBmp(Path("back.bmp"), &back));
  for (int32_t y : {0, 60, kTestCardHeight - 1}) {
    for (int32_t x : {0, 99, kTestCardWidth - 1}) ASSERT_EQ(BmpVisibleColor(back, x, y), TestCardColor(x, y));
  }
  // Whatever a command prints goes to standard error with the picture on standard output.
  run = Run({"palette", "web", "-"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out.rfind("BM", 0), 0u);
  EXPECT_NE(run.err.find("NewWebPalette: Count 256, CountColors 216\n"), std::string::npos) << run.err;

  // A failure writes nothing to standard output.
  std::vector<uint8_t> garbage = {'G', 'I', 'F', '8', '9', 'a', 1, 2};
  WriteBytes(Path("broken.gif"), garbage);
  run = Run({"rotate90", "-", "-"}, Path("broken.gif"));
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "kpx: -: a GIF: truncated: it ends inside its header (8 of 13 bytes)\n");
}

TEST_F(PictureFormats, FileNamesInAnyScriptAreReadWrittenAndPrintedInUtf8) {
  // Latin-1, Greek, Japanese, and a character beyond the 16-bit plane.
  const std::string names[] = {"Grüße", "χρώμα", "写真", "\xF0\x9F\x8E\xA8"};
  WriteBytes(Path("card.bmp"), EncodeBmp(MakeTestCard(false)));
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    KpxRun run = Run({"hmirror", "card.bmp", name + ".png"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "wrote " + name + ".png (241 x 161, 24-bit PNG)\n");
    ASSERT_TRUE(FileExists(Path(name + ".png")));
    // The space in the output name also checks that an argument with a space arrives as one.
    run = Run({"vmirror", name + ".png", name + " 2.bmp"});
    ASSERT_EQ(run.status, 0) << run.err;
    BmpImage out;
    ASSERT_TRUE(ReadBmp(Path(name + " 2.bmp"), &out));
    // The two mirrorings together are a half turn, so visible (2, 2) holds what was at (238, 158)
    // in the card, inside its bottom right marker.
    EXPECT_EQ(BmpVisibleColor(out, 2, 2), kMarkerBottomRight);
    run = Run({"info", name + ".missing"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err.rfind("kpx: " + name + ".missing: cannot open: ", 0), 0u) << run.err;
  }
}

TEST_F(PictureFormats, A24BitFileHandedOverAs32BitsGivesTheSameResultAsThePluginsOwnView) {
  // Rotations, mirrors, Clone, Bitmap and the picture string read every picture through its
  // 32-bit view: the file's 24 bits widened by kpx and the plug-in's own view of a 24-bit
  // picture give the same bytes.
  WriteBytes(Path("rgb.bmp"), TrueColorBmp(24, false, false));
  // An operation's own arguments come first, and the file names are added after them. The last
  // line gives a background whose fourth byte is 7F, so the corners exposed by the rotation are
  // compared too.
  const std::vector<std::vector<std::string>> lines = {
      {"rotate90"}, {"rotate180"},    {"rotate270"},
      {"hmirror"},  {"vmirror"},      {"clone"},
      {"bitmap"},   {"rotate", "30"}, {"rotate", "-77.5", "--background", "7F102030"},
  };
  for (const auto& line : lines) {
    SCOPED_TRACE(line[0] + (line.size() > 1 ? " " + line[1] : ""));
    std::vector<std::string> widened = line, kept = line;
    widened.insert(widened.end(), {"rgb.bmp", "widened.bmp"});
    kept.insert(kept.end(), {"--keep-depth", "rgb.bmp", "kept.bmp"});
    KpxRun run = Run(widened);
    ASSERT_EQ(run.status, 0) << run.err;
    run = Run(kept);
    ASSERT_EQ(run.status, 0) << run.err;
    // Whole files are compared, so a difference in the header, the depth or the row padding fails
    // as well as one in the pixels.
    EXPECT_EQ(FileBytes(Path("widened.bmp")), FileBytes(Path("kept.bmp")));
  }
  KpxRun run = Run({"to-ppic", "rgb.bmp", "widened.ppic"});
  ASSERT_EQ(run.status, 0) << run.err;
  run = Run({"to-ppic", "--keep-depth", "rgb.bmp", "kept.ppic"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(FileBytes(Path("widened.ppic")), FileBytes(Path("kept.ppic")));
}

}  // namespace
