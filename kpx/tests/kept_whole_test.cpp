// What files carry, kept through kpx: the transparency of palette PNGs and GIFs read as alpha, a
// file's alpha turned and mirrored with the picture, files of several frames, JPEG's quality,
// info from the header alone, and a folder given as the output.
#include <windows.h>

#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>
#include <zlib.h>

#include <functional>
#include <string>
#include <vector>

#include "kpx/files_bmp.h"
#include "kpx/files_testcard.h"
#include "kpx/tests/kpx_run.h"
#include "kpx/tests/picture_fixtures.h"
#include "testhost/testhost.h"

namespace {

// Most significant byte first, the order of PNG's lengths, sizes and checksums: 3000, 0x00000BB8,
// goes out as 00 00 0B B8.
void Big32(std::vector<uint8_t>* b, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) b->push_back(uint8_t(v >> shift));
}

// The length counts the data alone, while the CRC covers the type and the data. type must point at
// four or more characters, since four are copied.
void Chunk(std::vector<uint8_t>* png, const char* type, const std::vector<uint8_t>& data) {
  Big32(png, uint32_t(data.size()));
  // Taken after the length, so the checksum starts at the type letters; an offset stays good when
  // the inserts move the vector's storage.
  const size_t start = png->size();
  png->insert(png->end(), type, type + 4);
  png->insert(png->end(), data.begin(), data.end());
  Big32(png, uint32_t(crc32(0L, png->data() + start, uInt(png->size() - start))));
}

// A PNG of colour type (2 RGB, 3 palette, 6 RGBA) from its unfiltered rows, with a palette and a
// tRNS chunk when given. idatBytes, when not 0, cuts the compressed pixels short.
std::vector<uint8_t> Png(uint32_t width, uint32_t height, uint8_t type, const std::vector<uint8_t>& pixels,
                         const std::vector<uint8_t>& palette = {}, const std::vector<uint8_t>& trns = {},
                         size_t idatBytes = 0) {
  const size_t bpp = type == 3 ? 1 : type == 2 ? 3 : 4;
  std::vector<uint8_t> raw;
  for (uint32_t y = 0; y < height; ++y) {
    raw.push_back(0);
    raw.insert(raw.end(), pixels.begin() + ptrdiff_t(y * width * bpp),
               pixels.begin() + ptrdiff_t((y + 1) * width * bpp));
  }
  uLongf size = compressBound(uLong(raw.size()));
  std::vector<uint8_t> deflated(size);
  EXPECT_EQ(compress(deflated.data(), &size, raw.data(), uLong(raw.size())), Z_OK);
  // Cut before the chunk is built, so IDAT's length and CRC fit the shortened data and it is the
  // zlib stream that ends early.
  deflated.resize(idatBytes != 0 && idatBytes < size ? idatBytes : size);
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  std::vector<uint8_t> header;
  Big32(&header, width);
  Big32(&header, height);
  header.insert(header.end(), {8, type, 0, 0, 0});
  Chunk(&png, "IHDR", header);
  // PNG wants PLTE before tRNS and both before IDAT.
  if (!palette.empty()) Chunk(&png, "PLTE", palette);
  if (!trns.empty()) Chunk(&png, "tRNS", trns);
  Chunk(&png, "IDAT", deflated);
  Chunk(&png, "IEND", {});
  return png;
}

// LZW data of 8-bit indices as literal 9-bit codes, with a clear code before the table would grow.
std::vector<uint8_t> LiteralLzw(const std::vector<uint8_t>& indices) {
  // Codes 0 to 255 are the indices themselves, 256 clears the decoder's table and 257 ends the
  // data.
  std::vector<uint32_t> codes = {256};
  int run = 0;
  for (uint8_t i : indices) {
    codes.push_back(i);
    // After a clear the decoder adds an entry, from 258 on, for each code but the first. 253
    // literals fill it up to 509, short of the 512 at which codes would widen to 10 bits, so 9
    // bits stay right throughout.
    if (++run == 253) {
      codes.push_back(256);
      run = 0;
    }
  }
  codes.push_back(257);
  std::vector<uint8_t> out;
  uint32_t bits = 0;
  int count = 0;
  for (uint32_t code : codes) {
    // GIF packs codes from the low bit up. At most 7 bits wait here, so the new code makes 16 at
    // most. Codes 256 and 0 give the bytes 00 01 and leave two zero bits.
    bits |= code << count;
    count += 9;
    while (count >= 8) {
      out.push_back(uint8_t(bits));
      bits >>= 8;
      count -= 8;
    }
  }
  if (count > 0) out.push_back(uint8_t(bits));
  return out;
}

// A GIF of width x height with a 256-entry global table (the colours given first), one image per
// frame of indices, each with a graphic control extension naming transparent as its transparent
// entry when it is 0 to 255.
std::vector<uint8_t> Gif(uint16_t width, uint16_t height, const std::vector<uint32_t>& colors,
                         const std::vector<std::vector<uint8_t>>& frames, int transparent = -1) {
  // Sizes go low byte first. In 0xF7 the top bit announces a global colour table and the low three
  // bits, 7, give it 2^8 = 256 entries, so the loop below must write exactly that many.
  std::vector<uint8_t> g = {'G',
                            'I',
                            'F',
                            '8',
                            '9',
                            'a',
                            uint8_t(width),
                            uint8_t(width >> 8),
                            uint8_t(height),
                            uint8_t(height >> 8),
                            0xF7,
                            0,
                            0};
  for (size_t i = 0; i < 256; ++i) {
    const uint32_t c = i < colors.size() ? colors[i] : 0;
    g.insert(g.end(), {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)});
  }
  for (const std::vector<uint8_t>& frame : frames) {
    // This extension holds for the one image after it, so each frame gets its own. The flag byte 1
    // says that a transparent entry is named.
    if (transparent >= 0) g.insert(g.end(), {0x21, 0xF9, 4, 1, 0, 0, uint8_t(transparent), 0});
    // The image covers the whole canvas and has no colour table of its own. The closing 8 is the
    // LZW minimum code size, from which the decoder derives the clear code 256 and the 9-bit width
    // LiteralLzw relies on.
    g.insert(g.end(), {0x2C, 0, 0, 0, 0, uint8_t(width), uint8_t(width >> 8), uint8_t(height),
                       uint8_t(height >> 8), 0, 8});
    const std::vector<uint8_t> data = LiteralLzw(frame);
    for (size_t at = 0; at < data.size(); at += 255) {
      // A block's length is one byte, so 600 bytes would go out as 255, 255 and 90. The zero after
      // the loop ends the image's data.
      const size_t n = data.size() - at < 255 ? data.size() - at : 255;
      g.push_back(uint8_t(n));
      g.insert(g.end(), data.begin() + ptrdiff_t(at), data.begin() + ptrdiff_t(at + n));
    }
    g.push_back(0);
  }
  g.push_back(0x3B);
  return g;
}

// 5 x 3 indices into three entries, each entry in every row.
const std::vector<uint8_t> kIndices = {0, 1, 2, 0, 1, 1, 2, 0, 1, 2, 2, 0, 1, 2, 0};
const std::vector<uint32_t> kColors = {0xFF0000, 0x00FF00, 0x0000FF};

// kpx runs in folder_, so arguments are bare file names, while the test's own reads and writes
// reach the same files through Path.
class KeptWhole : public ::testing::Test {
 protected:
  void SetUp() override { folder_ = TestFolder(); }
  std::string Path(const std::string& name) const { return folder_ + "\\" + name; }
  KpxRun Run(const std::vector<std::string>& args) { return RunKpxIn(folder_, args); }
  std::string folder_;
};

struct TransparencyCase {
  const char* file;
  std::vector<uint8_t> bytes;
  uint8_t alpha[3];  // of entries 0, 1, 2; all 0 for a file without transparency (no fourth byte)
};

TEST_F(KeptWhole, PalettePngTransparencyAndGifsTransparentEntryAreReadAsAlpha) {
  const std::vector<uint8_t> plte = {0xFF, 0, 0, 0, 0xFF, 0, 0, 0, 0xFF};
  const TransparencyCase cases[] = {
      {"trns.png", Png(5, 3, 3, kIndices, plte, {0, 128, 255}), {0, 128, 255}},
      {"short-trns.png", Png(5, 3, 3, kIndices, plte, {64}), {64, 255, 255}},
      {"opaque.png", Png(5, 3, 3, kIndices, plte), {0, 0, 0}},
      {"transparent.gif", Gif(5, 3, kColors, {kIndices}, 1), {255, 0, 255}},
      {"opaque.gif", Gif(5, 3, kColors, {kIndices}), {0, 0, 0}},
  };
  for (const TransparencyCase& c : cases) {
    SCOPED_TRACE(c.file);
    WriteBytes(Path(c.file), c.bytes);
    KpxRun run = Run({"bitmap", c.file, "out.bmp"});
    ASSERT_EQ(run.status, 0) << run.err;
    BmpImage out;
    ASSERT_TRUE(ReadBmp(Path("out.bmp"), &out));
    const bool any = c.alpha[0] != 0 || c.alpha[1] != 0 || c.alpha[2] != 0;
    ASSERT_EQ(out.depth, any ? 32 : 24);
    for (int32_t y = 0; y < 3; ++y) {
      for (int32_t x = 0; x < 5; ++x) {
        const uint8_t index = kIndices[size_t(y * 5 + x)];
        // A GIF's transparent entry leaves the screen beneath it, transparent black before the first frame.
        const bool hole = strstr(c.file, ".gif") != nullptr && c.alpha[index] == 0 && any;
        EXPECT_EQ(BmpVisibleColor(out, x, y), hole ? 0u : kColors[index]) << x << "," << y;
        if (any) {
          EXPECT_EQ(BmpStoredWord(out, 2 - y, x) >> 24, c.alpha[index]) << x << "," << y;
        }
      }
    }
  }
}

// A file's alpha through every kind of method, and no alpha where the file had none: an RGBA PNG,
// a palette PNG with tRNS, a GIF with a transparent entry and an opaque JPEG, each through a turn,
// a mirror, a rotation by an angle, Invert, Clone and Bitmap, written as BMPs (32 bits with the
// alpha as the fourth byte, or 24 bits for an opaque picture).
TEST_F(KeptWhole, TheOutputsAlphaIsTheInputFilesCarriedThroughTheMethod) {
  const std::vector<uint8_t> plte = {0xFF, 0, 0, 0, 0xFF, 0, 0, 0, 0xFF};
  std::vector<uint8_t> rgba;
  for (uint8_t i = 0; i < 15; ++i)
    rgba.insert(rgba.end(), {uint8_t(16 * i), uint8_t(200 - 9 * i), 77, uint8_t(17 * i)});
  std::vector<uint8_t> bgr(size_t(5) * 3 * 3, 0x60);
  struct Input {
    const char* file;
    std::vector<uint8_t> bytes;
    std::function<int(int32_t x, int32_t y)> alpha;  // of visible pixel (x, y); -1 for none
  };
  const Input inputs[] = {
      {"rgba.png", Png(5, 3, 6, rgba), [](int32_t x, int32_t y) { return 17 * (y * 5 + x); }},
      {"trns.png", Png(5, 3, 3, kIndices, plte, {0, 128}),
       [](int32_t x, int32_t y) {
         return std::vector<int>{0, 128, 255}[kIndices[size_t(y * 5 + x)]];
       }},
      {"transparent.gif", Gif(5, 3, kColors, {kIndices}, 1),
       [](int32_t x, int32_t y) { return kIndices[size_t(y * 5 + x)] == 1 ? 0 : 255; }},
      {"opaque.jpg", EncodeWithWic("jpeg", "24bppBGR", 5, 3, bgr, 15), [](int32_t, int32_t) { return -1; }},
  };
  struct Method {
    std::vector<std::string> line;  // before IN OUT
    bool turned;                    // out (x, y) is in (4 - y, x); else the same place, or mirrored
    bool mirrored;                  // out (x, y) is in (4 - x, y)
  };
  const Method methods[] = {
      {{"rotate90"}, true, false},     {{"hmirror"}, false, true},
      {{"rotate", "90"}, true, false}, {{"invert", "1", "0", "3", "2"}, false, false},
      {{"clone"}, false, false},       {{"bitmap"}, false, false},
  };
  for (const Input& in : inputs) {
    WriteBytes(Path(in.file), in.bytes);
    for (const Method& m : methods) {
      SCOPED_TRACE(std::string(in.file) + " through " + m.line[0]);
      std::vector<std::string> line = m.line;
      line.insert(line.end(), {in.file, "out.bmp"});
      const KpxRun run = Run(line);
      ASSERT_EQ(run.status, 0) << run.err;
      BmpImage out;
      ASSERT_TRUE(ReadBmp(Path("out.bmp"), &out));
      ASSERT_EQ(out.width, m.turned ? 3 : 5);
      if (in.alpha(0, 0) < 0) {
        EXPECT_EQ(out.depth, 24) << "an opaque file gives an opaque picture";
        continue;
      }
      ASSERT_EQ(out.depth, 32);
      for (int32_t y = 0; y < out.height; ++y) {
        for (int32_t x = 0; x < out.width; ++x) {
          const int expected = m.turned     ? in.alpha(4 - y, x)
                               : m.mirrored ? in.alpha(4 - x, y)
                                            : in.alpha(x, y);
          EXPECT_EQ(int(BmpStoredWord(out, out.height - 1 - y, x) >> 24), expected) << x << "," << y;
        }
      }
    }
    // By an angle: the corners take the background's alpha when AARRGGBB gives one, else they are
    // transparent for a file with alpha; a file without alpha stays opaque with RRGGBB or FF.
    SCOPED_TRACE(std::string(in.file) + " through rotate 30");
    struct Corner {
      const char* background;
      int alpha;  // of the corners; -1: no alpha, a 24-bit picture
    };
    const bool has = in.alpha(0, 0) >= 0;
    const Corner corners[] = {{"FF0000", has ? 0 : -1}, {"FFFF0000", has ? 255 : -1}, {"80FF0000", 0x80}};
    for (const Corner& corner : corners) {
      const KpxRun run = Run({"rotate", "30", "--background", corner.background, in.file, "out.bmp"});
      ASSERT_EQ(run.status, 0) << run.err;
      BmpImage out;
      ASSERT_TRUE(ReadBmp(Path("out.bmp"), &out));
      ASSERT_EQ(out.depth, corner.alpha < 0 ? 24 : 32) << corner.background;
      EXPECT_EQ(BmpVisibleColor(out, 0, 0), 0xFF0000u) << corner.background;
      if (corner.alpha >= 0) {
        EXPECT_EQ(int(BmpStoredWord(out, out.height - 1, 0) >> 24), corner.alpha) << corner.background;
      }
      if (!has && corner.alpha >= 0) {
        // The covered middle stays opaque.
        EXPECT_EQ(BmpStoredWord(out, out.height / 2, out.width / 2) >> 24, 0xFFu) << corner.background;
      }
    }
  }
  // A 32-bit PNG of an opaque picture is opaque; only --fourth-byte writes the plug-in's byte.
  KpxRun run = Run({"clone", "--depth", "32", "opaque.jpg", "out.png"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("32-bit PNG with an opaque alpha"), std::string::npos) << run.out;
  run = Run({"clone", "--fourth-byte", "opaque.jpg", "out.png"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("32-bit PNG with the plug-in's fourth byte as alpha"), std::string::npos) << run.out;
}

// An RLE BMP of width x height whose colour table is the given one, from its coded data.
std::vector<uint8_t> RleBmp(int32_t width, int32_t height, int depth, const std::vector<uint32_t>& table,
                            const std::vector<uint8_t>& coded) {
  std::vector<uint8_t> head =
      InfoHeader(width, height, depth, depth == 8 ? 1 : 2, uint32_t(table.size()), uint32_t(coded.size()));
  for (uint32_t c : table) Append32(&head, c);
  return BmpFile(head, coded);
}

// Malformed files read the same in every run and in both builds: each decoded into zero-filled
// rows by kpx itself (RLE BMPs) or through a palette that reads an index past its end as opaque
// black, so that what the file does not say is the same everywhere. The expected pixels are
// written here, and each file is read twice.
TEST_F(KeptWhole, MalformedFilesGiveTheSameBytesInEveryRun) {
  const std::vector<uint32_t> table = {0x102030, 0xFF0000, 0x00FF00, 0x0000FF};
  const std::vector<uint8_t> plte = {0xFF, 0, 0, 0, 0xFF, 0};  // two entries
  struct Malformed {
    const char* file;
    std::vector<uint8_t> bytes;
    int32_t width, height;
    std::vector<uint32_t> visible;  // from the top, row by row
  };
  const uint32_t o = 0x102030, r = 0xFF0000, g = 0x00FF00, b = 0x0000FF, k = 0x000000;
  const Malformed cases[] = {
      // A jump past pixels and rows, then the end of the picture: the rest keeps entry 0.
      {"rle8-jump.bmp",
       RleBmp(4, 3, 8, table, {2, 3, 0, 2, 1, 2, 1, 1, 0, 1}),
       4,
       3,
       {o, o, o, r, o, o, o, o, b, b, o, o}},
      // A run past the row's end is cut there; rows never reached keep entry 0.
      {"rle8-long-run.bmp", RleBmp(4, 2, 8, table, {9, 2, 0, 1}), 4, 2, {o, o, o, o, g, g, g, g}},
      // RLE4 runs and an absolute stretch of three, then an end of line and of the picture.
      {"rle4.bmp",
       RleBmp(5, 2, 4, table, {5, 0x12, 0, 0, 0, 3, 0x31, 0x20, 0, 1}),
       5,
       2,
       {b, r, g, o, o, r, g, r, g, r}},
      // A palette PNG of two entries whose indices run to 255, without and with tRNS.
      {"past.png", Png(4, 2, 3, {0, 1, 2, 3, 200, 255, 1, 0}, plte), 4, 2, {r, g, k, k, k, k, g, r}},
      {"past-trns.png",
       Png(4, 2, 3, {0, 1, 2, 3, 200, 255, 1, 0}, plte, {128}),
       4,
       2,
       {r, g, k, k, k, k, g, r}},
  };
  for (const Malformed& c : cases) {
    SCOPED_TRACE(c.file);
    WriteBytes(Path(c.file), c.bytes);
    std::vector<uint8_t> first;
    for (int run = 0; run < 2; ++run) {
      const KpxRun ran = Run({"clone", "--fourth-byte", c.file, "out.bmp"});
      ASSERT_EQ(ran.status, 0) << ran.err;
      if (run == 1) {
        EXPECT_EQ(FileBytes(Path("out.bmp")), first);
        continue;
      }
      first = FileBytes(Path("out.bmp"));
      BmpImage out;
      ASSERT_TRUE(ReadBmp(Path("out.bmp"), &out));
      ASSERT_EQ(out.width, c.width);
      ASSERT_EQ(out.height, c.height);
      for (int32_t y = 0; y < c.height; ++y) {
        for (int32_t x = 0; x < c.width; ++x)
          EXPECT_EQ(BmpVisibleColor(out, x, y), c.visible[size_t(y * c.width + x)]) << x << "," << y;
      }
    }
  }
  // Coded data that ends before its end-of-picture mark is refused, and says where.
  WriteBytes(Path("rle8-cut.bmp"), RleBmp(4, 3, 8, table, {4, 1, 0, 0, 3}));
  const KpxRun run = Run({"clone", "rle8-cut.bmp", "cut.bmp"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("an RLE8 BMP of 8 bits per pixel: truncated: its RLE8 data ends at row 2 of 3"),
            std::string::npos)
      << run.err;
  EXPECT_FALSE(FileExists(Path("cut.bmp")));
}

// An RGBA picture of 21 x 12 whose alpha differs from pixel to pixel and from its colour.
std::vector<uint8_t> AlphaPixels() {
  std::vector<uint8_t> p;
  for (uint32_t y = 0; y < 12; ++y) {
    // The alpha wraps past 255: the bottom right pixel's 20 * 11 + 11 * 7 + 1 = 298 is stored as
    // 42. The corners hold 1, 221, 78 and 42, none of them 0, which the corner check of the
    // turning test depends on.
    for (uint32_t x = 0; x < 21; ++x)
      p.insert(p.end(), {uint8_t(x * 12), uint8_t(y * 21), 0x64, uint8_t(x * 11 + y * 7 + 1)});
  }
  return p;
}

// The same picture's alpha as a 32-bit BMP of grey (a, a, a, 0), and its colour with a zero
// alpha... as the plug-in sees it: every fourth byte the file's alpha.
BmpImage Plane(bool alphaAsGrey) {
  const std::vector<uint8_t> p = AlphaPixels();
  BmpImage image;
  image.width = 21;
  image.height = 12;
  image.depth = 32;
  image.rows.resize(21 * 12 * 4);
  for (int32_t r = 0; r < 12; ++r) {
    for (int32_t x = 0; x < 21; ++x) {
      // The PNG's rows run from the top and the stored rows from the bottom, so stored row 0 is
      // taken from row 11.
      const uint8_t* s = &p[size_t((11 - r) * 21 + x) * 4];
      // Blue is the low byte, alpha the high one. Multiplying by 0x010101 puts the alpha into the
      // three colour bytes and leaves the fourth 0: 0x2A becomes 0x002A2A2A.
      const uint32_t word =
          alphaAsGrey ? uint32_t(s[3]) * 0x010101u
                      : uint32_t(s[2]) | uint32_t(s[1]) << 8 | uint32_t(s[0]) << 16 | uint32_t(s[3]) << 24;
      memcpy(&image.rows[size_t(r * 21 + x) * 4], &word, 4);
    }
  }
  return image;
}

// One turn in three forms. planeCall's background stays 000000 even where the command has another,
// so that the corners a rotation adds get alpha 0.
struct TurnCase {
  std::vector<std::string> command;  // without IN and OUT
  std::vector<std::string> call;     // kpx call Picture METHOD ... with the plane's arguments after the file
  std::vector<std::string> planeCall;
};

// The expected picture comes from the plug-in itself: kpx turns rgba.png, then two direct calls
// turn its colours and its alpha drawn as grey. Every pixel of the first result must join the
// colour of the second with the grey of the third, so alpha and colour have to move alike.
TEST_F(KeptWhole, TurnsAndMirrorsKeepTheAlphaAndThePluginsColour) {
  WriteBytes(Path("rgba.png"), Png(21, 12, 6, AlphaPixels()));
  WriteBytes(Path("colour.bmp"), EncodeBmp(Plane(false)));
  WriteBytes(Path("alpha.bmp"), EncodeBmp(Plane(true)));
  const TurnCase cases[] = {
      {{"rotate", "30"}, {"Rotate", "colour.bmp", "30", "FFFFFF"}, {"Rotate", "alpha.bmp", "30", "000000"}},
      {{"rotate", "-100", "--background", "1F3F7F"},
       {"Rotate", "colour.bmp", "-100", "1F3F7F"},
       {"Rotate", "alpha.bmp", "-100", "000000"}},
      {{"rotate90"}, {"Rotate90", "colour.bmp"}, {"Rotate90", "alpha.bmp"}},
      {{"rotate180"}, {"Rotate180", "colour.bmp"}, {"Rotate180", "alpha.bmp"}},
      {{"rotate270"}, {"Rotate270", "colour.bmp"}, {"Rotate270", "alpha.bmp"}},
      {{"hmirror"}, {"HMirror", "colour.bmp"}, {"HMirror", "alpha.bmp"}},
      {{"vmirror"}, {"VMirror", "colour.bmp"}, {"VMirror", "alpha.bmp"}},
  };
  for (const TurnCase& c : cases) {
    SCOPED_TRACE(c.command[0] + " " + (c.command.size() > 1 ? c.command[1] : ""));
    std::vector<std::string> args = c.command;
    args.insert(args.end(), {"rgba.png", "out.bmp"});
    KpxRun run = Run(args);
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<std::string> call = {"call", "Picture"};
    call.insert(call.end(), c.call.begin(), c.call.end());
    call.push_back("colour-out.bmp");
    run = Run(call);
    ASSERT_EQ(run.status, 0) << run.err;
    call = {"call", "Picture"};
    call.insert(call.end(), c.planeCall.begin(), c.planeCall.end());
    call.push_back("alpha-out.bmp");
    run = Run(call);
    ASSERT_EQ(run.status, 0) << run.err;
    BmpImage out, colour, alpha;
    ASSERT_TRUE(ReadBmp(Path("out.bmp"), &out));
    ASSERT_TRUE(ReadBmp(Path("colour-out.bmp"), &colour));
    ASSERT_TRUE(ReadBmp(Path("alpha-out.bmp"), &alpha));
    ASSERT_EQ(out.depth, 32);
    ASSERT_EQ(out.width, colour.width);
    ASSERT_EQ(out.height, colour.height);
    ASSERT_EQ(alpha.width, colour.width);
    ASSERT_EQ(alpha.height, colour.height);
    for (int32_t r = 0; r < out.height; ++r) {
      for (int32_t x = 0; x < out.width; ++x) {
        const uint32_t word = BmpStoredWord(out, r, x);
        ASSERT_EQ(word & 0xFFFFFFu, BmpStoredColor(colour, r, x)) << "colour at " << x << "," << r;
        ASSERT_EQ(word >> 24, BmpStoredColor(alpha, r, x) & 0xFF) << "alpha at " << x << "," << r;
      }
    }
    // Mirrors and right-angle turns put one of the picture's own corners here, whose alphas are
    // not 0. At 30 and -100 degrees the corner is fill.
    const bool transparentCorner = BmpStoredWord(out, 0, 0) >> 24 == 0;
    EXPECT_EQ(transparentCorner, c.command[0] == "rotate") << "only a free rotation turns in corners";
  }
}

TEST_F(KeptWhole, FilesOfSeveralFramesAreListedAndTheFrameChosenIsTaken) {
  const std::vector<uint8_t> second(15, 1), third(15, 2);
  WriteBytes(Path("anim.gif"), Gif(5, 3, kColors, {kIndices, second, third}));
  WriteBytes(Path("card.bmp"), EncodeBmp(Plane(false)));
  KpxRun run = Run({"info", "anim.gif"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("frames: 3; the methods take frame 1 unless --frame N"), std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("  frame 3: 5 x 3 at (0, 0), 8-bit palette, shown 0 ms\n"), std::string::npos)
      << run.out;

  struct FrameCase {
    std::vector<std::string> args;
    int status;
    uint32_t topLeft;  // of the picture written
    const char* err;   // what standard error says, or ""
  };
  const FrameCase cases[] = {
      {{"bitmap", "anim.gif", "out.bmp"},
       0,
       0xFF0000,
       "anim.gif holds 3 frames: the plug-in works on the first"},
      {{"bitmap", "--frame", "1", "anim.gif", "out.bmp"}, 0, 0xFF0000, ""},
      {{"bitmap", "--frame", "2", "anim.gif", "out.bmp"}, 0, 0x00FF00, ""},
      {{"rotate180", "--frame=3", "anim.gif", "out.bmp"}, 0, 0x0000FF, ""},
      {{"bitmap", "--frame", "4", "anim.gif", "out.bmp"}, 1, 0, "a GIF: it holds 3 frames, no frame 4"},
      {{"bitmap", "--frame", "0", "anim.gif", "out.bmp"}, 2, 0, "--frame takes the number of a frame"},
      {{"bitmap", "--frame", "2", "card.bmp", "out.bmp"}, 1, 0, "it holds 1 frame, no frame 2"},
      {{"info", "--frame", "9", "anim.gif"}, 1, 0, "no frame 9"},
      {{"testcard", "--frame", "2", "out.bmp"}, 2, 0, "no option --frame"},
  };
  for (const FrameCase& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1] + " " + c.args[2]);
    DeleteFileA(Path("out.bmp").c_str());
    run = Run(c.args);
    EXPECT_EQ(run.status, c.status) << run.err;
    if (*c.err != '\0') {
      EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
    } else {
      EXPECT_EQ(run.err, "");
    }
    if (c.status != 0) {
      EXPECT_FALSE(FileExists(Path("out.bmp")));
      continue;
    }
    BmpImage out;
    ASSERT_TRUE(ReadBmp(Path("out.bmp"), &out));
    EXPECT_EQ(BmpVisibleColor(out, c.args[0] == "rotate180" ? 4 : 0, c.args[0] == "rotate180" ? 2 : 0),
              c.topLeft);
  }
}

// A fixture of kpx/tests/fixtures, copied into the test's folder.
void CopyFixture(const std::string& name, const std::string& to) {
  std::string path = KPX_SOURCE_DIR "/kpx/tests/fixtures/" + name;
  if (path[0] == '/') path = "Z:" + path;  // a Unix path, as Wine's Z: drive
  const std::vector<uint8_t> bytes = FileBytes(path);
  ASSERT_FALSE(bytes.empty()) << path;
  WriteBytes(to, bytes);
}

// An animated GIF's frames as a viewer shows them: the 6 x 4 screen after frames 1 to N. composed.gif
// (global colours 0 a dark blue, 1 red, 2 green, 3 blue) holds:
//   1. 6 x 4 red at (0, 0), disposal none;
//   2. 2 x 2 green at (1, 1), disposal background (its place cleared to transparent);
//   3. 3 x 2 at (3, 0), blue with entry 0 transparent at its (1, 0) and (2, 1), disposal previous;
//   4. 2 x 4 at (4, 0), interlaced: rows red, green, green-blue, blue.
TEST_F(KeptWhole, GifFramesAreComposedAsAViewerShowsThem) {
  CopyFixture("composed.gif", Path("composed.gif"));
  const uint32_t R = 0xFFFF0000, G = 0xFF00FF00, B = 0xFF0000FF, T = 0x00000000;
  const std::vector<std::vector<uint32_t>> screens = {
      {R, R, R, R, R, R, R, R, R, R, R, R, R, R, R, R, R, R, R, R, R, R, R, R},
      {R, R, R, R, R, R, R, G, G, R, R, R, R, G, G, R, R, R, R, R, R, R, R, R},
      // Frame 2's place cleared; frame 3's transparent entries leave the red beneath.
      {R, R, R, B, R, B, R, T, T, B, B, R, R, T, T, R, R, R, R, R, R, R, R, R},
      // Frame 3 gone again (the screen as before it), frame 4 over it.
      {R, R, R, R, R, R, R, T, T, R, G, G, R, T, T, R, G, B, R, R, R, R, B, B},
  };
  for (size_t n = 0; n < screens.size(); ++n) {
    SCOPED_TRACE("frame " + std::to_string(n + 1));
    const KpxRun run = Run({"bitmap", "--frame", std::to_string(n + 1), "composed.gif", "out.bmp"});
    ASSERT_EQ(run.status, 0) << run.err;
    BmpImage out;
    ASSERT_TRUE(ReadBmp(Path("out.bmp"), &out));
    ASSERT_EQ(out.width, 6);
    ASSERT_EQ(out.height, 4);
    // Opaque screens are written without alpha; the others carry it.
    const bool opaque = n < 2;
    ASSERT_EQ(out.depth, opaque ? 24 : 32);
    for (int32_t y = 0; y < 4; ++y) {
      for (int32_t x = 0; x < 6; ++x) {
        const uint32_t expected = screens[n][size_t(y * 6 + x)];
        const uint32_t got = opaque ? 0xFF000000u | BmpVisibleColor(out, x, y) : BmpStoredWord(out, 3 - y, x);
        EXPECT_EQ(got, expected) << x << "," << y;
      }
    }
  }
  // info: each frame's size, offset and delay.
  KpxRun run = Run({"info", "composed.gif"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("composed.gif: 6 x 4 pixels (its logical screen), a GIF"), std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("  frame 2: 2 x 2 at (1, 1), 8-bit palette, shown 200 ms\n"), std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("  frame 4: 2 x 4 at (4, 0), 8-bit palette, shown 400 ms\n"), std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("as a host picture: 6 x 4, 32-bit"), std::string::npos) << run.out;
  // Of many frames, the first 20 and how many more.
  CopyFixture("many-frames.gif", Path("many.gif"));
  run = Run({"info", "many.gif"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("frames: 23;"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("  frame 20: 1 x 1 at (1, 0), 8-bit palette, shown 2000 ms\n  and 3 more\n"),
            std::string::npos)
      << run.out;
  EXPECT_EQ(run.out.find("frame 21"), std::string::npos) << run.out;
}

TEST_F(KeptWhole, InfoReadsTheHeaderAlone) {
  // 3000 x 2000 pixels announced, a few bytes of them given: info has all it needs.
  const std::vector<uint8_t> pixels(size_t(3000) * 2000 * 3, 0x5A);
  WriteBytes(Path("cut.png"), Png(3000, 2000, 2, pixels, {}, {}, 40));
  KpxRun run = Run({"info", "cut.png"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("cut.png: 3000 x 2000 pixels, a PNG of "), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("as a host picture: 3000 x 2000, 32-bit, stored bottom-up"), std::string::npos)
      << run.out;
  // 6,000,000 pixels are 100 times the limit, so each side is divided by 10.
  run = Run({"info", "--max-pixels", "60000", "cut.png"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("as a host picture: 300 x 200, 32-bit"), std::string::npos) << run.out;
  // The pixels themselves are not there to be read.
  run = Run({"bitmap", "cut.png", "out.bmp"});
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_FALSE(FileExists(Path("out.bmp")));
}

// The limits in words: a picture past the host's limit is described by info from its header and
// refused by a method with the limit and --max-pixels named; Clone's 32,767 pixels each way; a
// truncated file says so; and rotate's help gives its rule below one degree and its direction.
TEST_F(KeptWhole, LimitsAndDamageAreSaidInWords) {
  // 40000 x 40000 RGB announced: 6.4 GB at 32 bits, past either build's host.
  std::vector<uint8_t> huge = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  std::vector<uint8_t> header;
  Big32(&header, 40000);
  Big32(&header, 40000);
  header.insert(header.end(), {8, 2, 0, 0, 0});
  Chunk(&huge, "IHDR", header);
  Chunk(&huge, "IDAT", {0x78, 0x01});
  Chunk(&huge, "IEND", {});
  WriteBytes(Path("huge.png"), huge);
  KpxRun run = Run({"info", "huge.png"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("as a host picture: 40000 x 40000, 32-bit"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find(std::string("beyond the host's limit of ") + testhost::kLargestPictureText),
            std::string::npos)
      << run.out;
  run = Run({"clone", "huge.png", "out.bmp"});
  EXPECT_EQ(run.status, 6);
  EXPECT_NE(run.err.find(
                std::string("kpx clone: a 40000 x 40000 picture at 32 bits is beyond the host's limit of ") +
                testhost::kLargestPictureText),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("--max-pixels N reads it scaled down"), std::string::npos) << run.err;

  // Clone draws into a copy of at most 32,767 pixels each way.
  BmpImage wide;
  wide.width = 32768;
  wide.height = 1;
  wide.depth = 24;
  wide.rows.assign(size_t(BmpRowBytes(32768, 24)), 0x40);
  WriteBytes(Path("wide.bmp"), EncodeBmp(wide));
  run = Run({"clone", "wide.bmp", "out.bmp"});
  EXPECT_EQ(run.status, 3);
  EXPECT_NE(
      run.err.find("the plug-in's Clone gave nil: it draws the picture into a 32-bit copy, of at most 32,767"
                   " pixels each way"),
      std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("this picture is 32768 x 1"), std::string::npos) << run.err;

  // Truncated files, cut in the middle, say so before the decoder's reason.
  std::vector<uint8_t> bgr(size_t(64) * 48 * 3);
  for (size_t i = 0; i < bgr.size(); ++i) bgr[i] = uint8_t(i * 7 % 251);
  std::vector<uint8_t> jpeg = EncodeWithWic("jpeg", "24bppBGR", 64, 48, bgr, 64 * 3);
  jpeg.resize(jpeg.size() / 2);
  WriteBytes(Path("cut.jpg"), jpeg);
  std::vector<uint8_t> png = Png(64, 48, 2, bgr);
  png.resize(png.size() / 2);
  WriteBytes(Path("cut.png"), png);
  for (const char* file : {"cut.jpg", "cut.png"}) {
    SCOPED_TRACE(file);
    run = Run({"clone", file, "out.bmp"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find(std::string(file) +
                           (file[4] == 'j' ? ": a JPEG: truncated: it ends without its end-of-image mark"
                                           : ": a PNG: truncated: it ends inside its IDAT chunk")),
              std::string::npos)
        << run.err;
  }

  run = Run({"rotate", "--help"});
  EXPECT_NE(run.out.find("a remainder below one degree"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("counter-clockwise as the written file shows it"), std::string::npos) << run.out;
  run = Run({"rotate90", "--help"});
  EXPECT_NE(run.out.find("counter-clockwise as\nthe written file shows it"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find(std::string("This build's host takes pictures of at most ") +
                         testhost::kLargestPictureText),
            std::string::npos)
      << run.out;
}

TEST_F(KeptWhole, JpegQualityIsToldOrNinety) {
  struct QualityCase {
    std::vector<std::string> args;
    int status;
    const char* err;
  };
  const QualityCase cases[] = {
      {{"testcard", "--quality", "90", "told.jpg"}, 0, ""},
      {{"testcard", "--quality", "1", "low.jpg"}, 0, ""},
      {{"testcard", "--quality=100", "--sampling", "444", "high.jpg"}, 0, ""},
      {{"testcard", "--sampling", "444", "full.jpg"}, 0, ""},
      {{"testcard", "--sampling", "422", "bad.jpg"}, 2, "--sampling takes 420 or 444, not \"422\""},
      {{"testcard", "--sampling", "444", "bad.png"}, 2, "--sampling is for JPEG only"},
      {{"testcard", "--quality", "0", "bad.jpg"}, 2, "--quality takes 1 to 100, not \"0\""},
      {{"testcard", "--quality", "101", "bad.jpg"}, 2, "--quality takes 1 to 100"},
      {{"testcard", "--quality", "high", "bad.jpg"}, 2, "--quality takes 1 to 100"},
      {{"testcard", "--quality", "50", "bad.png"}, 2, "--quality is for JPEG only"},
      {{"info", "--quality", "50", "told.jpg"}, 2, "no option --quality"},
  };
  ASSERT_EQ(Run({"testcard", "default.jpg"}).status, 0);
  for (const QualityCase& c : cases) {
    SCOPED_TRACE(c.args[2]);
    KpxRun run = Run(c.args);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
    EXPECT_FALSE(FileExists(Path("bad.jpg")) || FileExists(Path("bad.png")));
  }
  // Without --quality, the quality is 90: the same bytes as told so.
  EXPECT_EQ(FileBytes(Path("default.jpg")), FileBytes(Path("told.jpg")));
  // A baseline frame (SOF0) of three components; the luma's sampling factors say 4:2:0 (2 x 2)
  // unless --sampling 444 (1 x 1), the chroma's 1 x 1.
  for (const char* file : {"told.jpg", "full.jpg"}) {
    SCOPED_TRACE(file);
    const std::vector<uint8_t> bytes = FileBytes(Path(file));
    size_t at = 2;
    while (at + 4 < bytes.size() && !(bytes[at] == 0xFF && bytes[at + 1] == 0xC0))
      at += 2 + (size_t(bytes[at + 2]) << 8 | bytes[at + 3]);
    ASSERT_LT(at + 19, bytes.size());
    EXPECT_EQ(bytes[at + 9], 3);
    EXPECT_EQ(bytes[at + 11], strcmp(file, "full.jpg") == 0 ? 0x11 : 0x22);
    EXPECT_EQ(bytes[at + 14], 0x11);
    EXPECT_EQ(bytes[at + 17], 0x11);
  }
  EXPECT_LT(FileBytes(Path("told.jpg")).size(), FileBytes(Path("full.jpg")).size());
  // The quality tells: a smaller file and a picture further from the card, read back by the
  // system's decoder, at each step down.
  const BmpImage card = MakeTestCard(false);
  double lastError = -1;
  size_t lastSize = 0;
  for (const char* file : {"high.jpg", "told.jpg", "low.jpg"}) {
    SCOPED_TRACE(file);
    const size_t size = FileBytes(Path(file)).size();
    ASSERT_EQ(Run({"bitmap", file, "back.bmp"}).status, 0);
    BmpImage back;
    ASSERT_TRUE(ReadBmp(Path("back.bmp"), &back));
    ASSERT_EQ(back.width, card.width);
    ASSERT_EQ(back.height, card.height);
    double error = 0;
    for (int32_t y = 0; y < card.height; ++y) {
      for (int32_t x = 0; x < card.width; ++x) {
        const uint32_t a = BmpVisibleColor(back, x, y), b = BmpVisibleColor(card, x, y);
        for (int shift = 0; shift < 24; shift += 8)
          error += abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF));
      }
    }
    error /= 3.0 * card.width * card.height;
    if (lastError >= 0) {
      EXPECT_GT(error, lastError);
      EXPECT_LT(size, lastSize);
    } else {
      EXPECT_LT(error, 2.0) << "at quality 100, the colour in full";
    }
    lastError = error;
    lastSize = size;
  }
}

// A 24-bit top-down picture of rows y0 to y0 + height - 1 of a textured pattern, width wide.
BmpImage Rows(int32_t width, int32_t y0, int32_t height) {
  BmpImage image;
  image.width = width;
  image.height = height;
  image.depth = 24;
  image.topDown = true;
  const size_t stride = size_t(BmpRowBytes(width, 24));
  image.rows.assign(stride * size_t(height), 0);
  for (int32_t r = 0; r < height; ++r) {
    const int32_t y = y0 + r;
    for (int32_t x = 0; x < width; ++x) {
      uint8_t* p = &image.rows[stride * size_t(r) + size_t(x) * 3];
      p[0] = uint8_t(y * 5 + (x * y) % 17);
      p[1] = uint8_t(x * 7 + y * 3);
      p[2] = uint8_t(((x / 4) ^ (y / 4)) * 9 + 40);
    }
  }
  return image;
}

// The markers of a JPEG outside its entropy-coded data (where 0xFF is followed by 0 or a restart
// marker): each marker's second byte, and for the frame's header the height, for a restart
// interval the interval.
struct JpegMarkers {
  std::vector<uint8_t> restarts;
  uint32_t frameHeight = 0;
  uint32_t interval = 0;
  int intervals = 0;
};
JpegMarkers ReadJpegMarkers(const std::vector<uint8_t>& bytes) {
  JpegMarkers m;
  for (size_t at = 2; at + 1 < bytes.size(); ++at) {
    if (bytes[at] != 0xFF || bytes[at + 1] == 0 || bytes[at + 1] == 0xFF) continue;
    const uint8_t marker = bytes[at + 1];
    if (marker >= 0xD0 && marker <= 0xD7) {
      m.restarts.push_back(marker);
      continue;
    }
    if (marker == 0xD9 || at + 4 > bytes.size()) break;
    const size_t length = size_t(bytes[at + 2]) << 8 | bytes[at + 3];
    if (marker == 0xC0) m.frameHeight = uint32_t(bytes[at + 5]) << 8 | bytes[at + 6];
    if (marker == 0xDD) {
      m.interval = uint32_t(bytes[at + 4]) << 8 | bytes[at + 5];
      ++m.intervals;
    }
    at += 1 + length;
  }
  return m;
}

// kpx encodes a JPEG in bands of 256 rows joined by restart markers: the picture read back is
// the one each band gives alone (but for the rows beside a band's edge in 4:2:0, where the
// decoder's upsampling of the colour reaches into the next band), and the file says the whole
// height and one band's blocks as its restart interval.
TEST_F(KeptWhole, JpegBandsJoinIntoOnePicture) {
  const int32_t width = 40, height = 600;
  WriteBytes(Path("whole.bmp"), EncodeBmp(Rows(width, 0, height)));
  for (const char* sampling : {"444", "420"}) {
    SCOPED_TRACE(sampling);
    const bool full = strcmp(sampling, "444") == 0;
    ASSERT_EQ(Run({"clone", "--sampling", sampling, "whole.bmp", "whole.jpg"}).status, 0);
    const JpegMarkers m = ReadJpegMarkers(FileBytes(Path("whole.jpg")));
    EXPECT_EQ(m.frameHeight, uint32_t(height));
    EXPECT_EQ(m.intervals, 1);
    // 5 blocks of 8 x 8 across, 32 rows of them; or 3 of 16 x 16, 16 rows of them.
    EXPECT_EQ(m.interval, full ? 5u * 32 : 3u * 16);
    EXPECT_EQ(m.restarts, std::vector<uint8_t>({0xD0, 0xD1}));
    ASSERT_EQ(Run({"bitmap", "whole.jpg", "whole-back.bmp"}).status, 0);
    BmpImage whole;
    ASSERT_TRUE(ReadBmp(Path("whole-back.bmp"), &whole));
    ASSERT_EQ(whole.height, height);
    for (int32_t y0 = 0; y0 < height; y0 += 256) {
      SCOPED_TRACE(y0);
      const int32_t count = height - y0 < 256 ? height - y0 : 256;
      WriteBytes(Path("band.bmp"), EncodeBmp(Rows(width, y0, count)));
      ASSERT_EQ(Run({"clone", "--sampling", sampling, "band.bmp", "band.jpg"}).status, 0);
      EXPECT_TRUE(ReadJpegMarkers(FileBytes(Path("band.jpg"))).restarts.empty());
      ASSERT_EQ(Run({"bitmap", "band.jpg", "band-back.bmp"}).status, 0);
      BmpImage band;
      ASSERT_TRUE(ReadBmp(Path("band-back.bmp"), &band));
      ASSERT_EQ(band.height, count);
      int differing = 0;
      for (int32_t r = full ? 0 : 1; r < (full ? count : count - 1); ++r) {
        for (int32_t x = 0; x < width; ++x)
          differing += BmpVisibleColor(band, x, r) != BmpVisibleColor(whole, x, y0 + r);
      }
      EXPECT_EQ(differing, 0);
    }
  }
  // A restart interval holds at most 65,535 blocks: 4:4:4 at 32,767 wide has 4,096 across, so a
  // band is 15 rows of blocks (120 rows).
  WriteBytes(Path("wide.bmp"), EncodeBmp(Rows(32767, 0, 121)));
  ASSERT_EQ(Run({"clone", "--sampling", "444", "wide.bmp", "wide.jpg"}).status, 0);
  const JpegMarkers wide = ReadJpegMarkers(FileBytes(Path("wide.jpg")));
  EXPECT_EQ(wide.frameHeight, 121u);
  EXPECT_EQ(wide.interval, 4096u * 15);
  EXPECT_EQ(wide.restarts, std::vector<uint8_t>({0xD0}));
}

TEST_F(KeptWhole, AFolderGivenAsTheOutputIsNamedAsOne) {
  WriteBytes(Path("card.bmp"), EncodeBmp(Plane(false)));
  for (const char* name : {"folder.png", "folder.bmp", "folder", "folder.ppic"}) {
    ASSERT_TRUE(CreateDirectoryA(Path(name).c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
  }
  // The names end as a PNG, a BMP, nothing and a picture string, yet all must get the same
  // message: being a folder is told ahead of any complaint about the extension.
  const std::vector<std::vector<std::string>> cases = {
      {"testcard", "folder.png"},
      {"clone", "card.bmp", "folder.bmp"},
      {"clone", "card.bmp", "folder"},
      {"to-ppic", "card.bmp", "folder.ppic"},
  };
  for (const std::vector<std::string>& args : cases) {
    SCOPED_TRACE(args.back());
    KpxRun run = RunKpxIn(folder_, args);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(run.err, "kpx: " + args.back() + ": is a folder\n");
  }
}

}  // namespace
