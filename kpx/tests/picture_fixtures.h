// Picture files made by the tests themselves: through the Windows Imaging Component's encoders
// (any pixel format, a palette, encoder options), and BMP variants built byte by byte.
#ifndef KPX_KPX_TESTS_PICTURE_FIXTURES_H
#define KPX_KPX_TESTS_PICTURE_FIXTURES_H

#include <stdint.h>

#include <string>
#include <vector>

// The fixtures' size: odd, width != height, padded rows at every depth.
constexpr int32_t kFixtureWidth = 13;
constexpr int32_t kFixtureHeight = 7;

// A distinct 0x00RRGGBB for each n below 2^24; entry n of the fixtures' palettes, and the colour
// of visible pixel (x, y) of the true-colour fixtures at n = y * 13 + x.
uint32_t FixtureColor(uint32_t n);

// One encoder option, by its name in the encoder's property bag.
struct EncoderOption {
  const wchar_t* name;
  enum { Bool, Byte } kind;
  int value;
};

// A file from WIC's encoder for the container ("png", "jpeg", "gif", "tiff", "bmp"): pixels of
// the pixel format named by pixelFormat ("24bppBGR", "32bppBGRA", "8bppIndexed", "8bppGray",
// "48bppRGB", "32bppCMYK"), rows from the top, stride bytes apart, with a palette for an indexed
// format. Empty, with a failed expectation, when WIC refuses.
std::vector<uint8_t> EncodeWithWic(const char* container, const char* pixelFormat, int32_t width,
                                   int32_t height, const std::vector<uint8_t>& rows, size_t stride,
                                   const std::vector<uint32_t>& palette = {},
                                   const std::vector<EncoderOption>& options = {});

// A BMP file: the file header, then header (an info header or another, as given), masks and
// colour table as the caller lays them out, then the pixel bytes.
std::vector<uint8_t> BmpFile(const std::vector<uint8_t>& headerAndTable, const std::vector<uint8_t>& pixels);
// A 40-byte info header.
std::vector<uint8_t> InfoHeader(int32_t width, int32_t height, int depth, uint32_t compression,
                                uint32_t colorsUsed, uint32_t imageBytes);
void Append16(std::vector<uint8_t>* bytes, uint32_t v);
void Append32(std::vector<uint8_t>* bytes, uint32_t v);

#endif
