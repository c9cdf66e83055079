// kpx's PNG writer: the files it writes decoded by the system's own decoder (the Windows Imaging
// Component) to the very pixels given, for every row filter, with and without alpha, at odd widths
// and across the writer's bands; the chunks as the format lays them out.
#include <gtest/gtest.h>

#include <string.h>
#include <zlib.h>

#include <vector>

#include "kpx/files_png.h"
#include "kpx/files_wic.h"

namespace {

// Blue, green, red (and alpha) of pixel (x, y) of a picture whose neighbours differ in every
// channel, with runs that repeat, so that each filter meets both.
uint32_t Pixel(uint32_t x, uint32_t y, uint32_t seed) {
  uint32_t v = (x * 0x9E3779B1u) ^ (y * 0x85EBCA77u) ^ seed;
  v ^= v >> 15;
  v *= 0x2C1B3C6Du;
  v ^= v >> 12;
  if ((y / 3) % 2 == 1) v = (x / 4) * 0x01030507u + y;  // smooth runs
  return v;
}

struct Written {
  std::vector<uint8_t> file;
  std::vector<uint8_t> pixels;  // the rows given, from the top, 3 or 4 bytes a pixel
};

Written Write(uint32_t width, uint32_t height, bool alpha, const PngWriting& how, uint32_t seed = 7) {
  Written w;
  const size_t bpp = alpha ? 4 : 3;
  w.pixels.resize(size_t(width) * height * bpp);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      const uint32_t v = Pixel(x, y, seed);
      memcpy(&w.pixels[(size_t(y) * width + x) * bpp], &v, bpp);
    }
  }
  auto rows = [&](uint32_t y, uint32_t count, uint8_t* buffer, size_t stride) {
    for (uint32_t i = 0; i < count; ++i)
      memcpy(buffer + stride * i, &w.pixels[size_t(y + i) * width * bpp], size_t(width) * bpp);
  };
  auto sink = [&](const uint8_t* data, size_t size) {
    w.file.insert(w.file.end(), data, data + size);
    return true;
  };
  std::string error;
  EXPECT_TRUE(EncodePng(width, height, alpha, rows, sink, &error, how)) << error;
  return w;
}

// The file decoded by WIC as 32-bit blue, green, red, alpha, from the top.
std::vector<uint8_t> DecodeByTheSystem(const std::vector<uint8_t>& file, WicPicture* picture) {
  std::vector<uint8_t> pixels;
  WicSource source;
  source.bytes = file.data();
  source.size = file.size();
  std::string error;
  const bool decoded = WicDecode(
      source, 0,
      [&](const WicPicture& found) {
        pixels.resize(size_t(found.width) * found.height * 4);
        return WicRows{pixels.data(), ptrdiff_t(found.width) * 4};
      },
      picture, &error);
  EXPECT_TRUE(decoded) << error;
  return pixels;
}

void ExpectDecodesToThePixels(const Written& w, uint32_t width, uint32_t height, bool alpha) {
  WicPicture picture;
  const std::vector<uint8_t> decoded = DecodeByTheSystem(w.file, &picture);
  ASSERT_EQ(picture.width, width);
  ASSERT_EQ(picture.height, height);
  const size_t bpp = alpha ? 4 : 3;
  size_t wrong = 0;
  for (size_t i = 0; i < size_t(width) * height; ++i) {
    const bool same = memcmp(&decoded[4 * i], &w.pixels[bpp * i], 3) == 0 &&
                      (!alpha || !picture.alpha || decoded[4 * i + 3] == w.pixels[4 * i + 3]);
    if (!same && wrong++ < 3)
      ADD_FAILURE() << "pixel " << i % width << ", " << i / width << " decodes otherwise";
  }
  EXPECT_EQ(wrong, 0u);
}

struct FilterCase {
  const char* name;
  bool fixed;
  PngFilter filter;
};

TEST(PngWriter, EveryFilterDecodesThroughTheSystemsDecoderToThePixelsGiven) {
  const FilterCase cases[] = {
      {"estimated per row", false, PngFilter::None},
      {"None", true, PngFilter::None},
      {"Sub", true, PngFilter::Sub},
      {"Up", true, PngFilter::Up},
      {"Average", true, PngFilter::Average},
      {"Paeth", true, PngFilter::Paeth},
  };
  for (const FilterCase& c : cases) {
    for (bool alpha : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (alpha ? ", RGBA" : ", RGB"));
      PngWriting how;
      how.fixedFilter = c.fixed;
      how.filter = c.filter;
      // Odd sizes: a one-pixel column, a one-pixel row, an odd width.
      const uint32_t sizes[][2] = {{1, 5}, {9, 1}, {37, 11}};
      for (const auto& size : sizes) {
        const Written w = Write(size[0], size[1], alpha, how);
        ExpectDecodesToThePixels(w, size[0], size[1], alpha);
      }
    }
  }
}

TEST(PngWriter, RowsAcrossBandsAndChunksDecodeWhole) {
  // Rows of 3,001 pixels: the writer's bands of 1 MiB end mid-picture, and the stream fills more
  // than one IDAT chunk; level 9 as well as the fast level.
  for (int level : {1, 9}) {
    SCOPED_TRACE(level);
    PngWriting how;
    how.level = level;
    const Written w = Write(3001, 301, false, how);
    ExpectDecodesToThePixels(w, 3001, 301, false);
  }
}

TEST(PngWriter, ChunksAreLaidOutAsTheFormatSays) {
  const Written w = Write(37, 11, true, PngWriting());
  const std::vector<uint8_t>& f = w.file;
  ASSERT_GT(f.size(), 8u + 25u + 12u);
  EXPECT_EQ(0, memcmp(f.data(), "\x89PNG\r\n\x1a\n", 8));
  auto big32 = [&](size_t at) {
    return uint32_t(f[at]) << 24 | uint32_t(f[at + 1]) << 16 | uint32_t(f[at + 2]) << 8 | f[at + 3];
  };
  // IHDR: 37 x 11, 8 bits, RGBA, deflate, filtering method 0, not interlaced.
  EXPECT_EQ(big32(8), 13u);
  EXPECT_EQ(0, memcmp(&f[12], "IHDR", 4));
  EXPECT_EQ(big32(16), 37u);
  EXPECT_EQ(big32(20), 11u);
  EXPECT_EQ(f[24], 8);
  EXPECT_EQ(f[25], 6);
  EXPECT_EQ(f[26] | f[27] | f[28], 0);
  // Every chunk's CRC is that of its type and data; the last is an empty IEND.
  size_t at = 8;
  std::string types;
  while (at + 12 <= f.size()) {
    const uint32_t length = big32(at);
    ASSERT_LE(at + 12 + length, f.size());
    const uLong crc = crc32(0L, &f[at + 4], uInt(4 + length));
    EXPECT_EQ(big32(at + 8 + length), uint32_t(crc)) << "chunk at " << at;
    types += std::string(reinterpret_cast<const char*>(&f[at + 4]), 4) + " ";
    at += 12 + length;
  }
  EXPECT_EQ(at, f.size());
  EXPECT_EQ(types.substr(0, 10), "IHDR IDAT ");
  EXPECT_EQ(types.substr(types.size() - 5), "IEND ");
}

TEST(PngWriter, ImpossibleSizesAndARefusingSinkStopIt) {
  auto rows = [](uint32_t, uint32_t, uint8_t*, size_t) {};
  std::string error;
  size_t pieces = 0;
  auto sink = [&](const uint8_t*, size_t) { return ++pieces < 3; };
  EXPECT_FALSE(EncodePng(0, 5, false, rows, sink, &error));
  EXPECT_NE(error.find("0 x 5"), std::string::npos) << error;
  EXPECT_FALSE(EncodePng(0x40000000u, 1, true, rows, sink, &error));
  EXPECT_NE(error.find("too wide"), std::string::npos) << error;
  error.clear();
  EXPECT_FALSE(EncodePng(5, 5, false, rows, sink, &error));
  EXPECT_EQ(pieces, 3u);
}

}  // namespace
