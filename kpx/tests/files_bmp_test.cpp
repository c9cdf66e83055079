// The BMP codec: files of every depth and both row orders in and out, the layout of the bytes
// it writes, and a reason for every malformed file.
#include <gtest/gtest.h>

#include <string.h>

#include <functional>

#include "kpx/files_bmp.h"

namespace {

// Writes v in little-endian order, as BMP fields are stored: 0x00FF0000 at 54 becomes the bytes 00
// 00 FF 00. It overwrites in place without a bounds check, so the vector must already hold at + 4
// bytes.
void Put32(std::vector<uint8_t>* b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) (*b)[at + size_t(i)] = uint8_t(v >> (8 * i));
}
// Keeps only the low 16 bits of v and touches just two bytes. The plane count at 26 and the depth
// at 28 are neighbours, so writing the planes with Put32 would wipe out the depth.
void Put16(std::vector<uint8_t>* b, size_t at, uint32_t v) {
  (*b)[at] = uint8_t(v);
  (*b)[at + 1] = uint8_t(v >> 8);
}
// Each byte is widened to 32 unsigned bits before its shift. As a plain int, a top byte of 0x80 or
// more shifted by 24 would run into the sign bit.
uint32_t Get32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// 11 x 3 pixels (odd width, padded rows at every depth), a distinct value in every pixel as far
// as the depth allows, a palette that is no grey ramp, non-zero fourth bytes at 32 bits.
BmpImage Fixture(int32_t depth, bool topDown) {
  BmpImage image;
  image.width = 11;
  image.height = 3;
  image.depth = depth;
  image.topDown = topDown;
  // The row length includes the padding to a multiple of four: at 24 bits, 11 pixels take 33 bytes
  // and the row 36, so three rows are 108 bytes. The malformed-file messages further down count on
  // these numbers.
  const int32_t rowBytes = BmpRowBytes(image.width, depth);
  image.rows.assign(size_t(rowBytes) * 3, 0);
  if (depth <= 8) {
    const uint32_t entries = 1u << depth;
    // The multiplier spreads the index over all three channels, so a swapped channel or a shifted
    // entry shows up: entry 0 is 0x002301 and entry 1 is 0x1116A8. The mask leaves the fourth byte
    // of an entry zero.
    for (uint32_t i = 0; i < entries; ++i) image.palette.push_back((i * 0x10F3A7u + 0x2301u) & 0xFFFFFFu);
  }
  for (int32_t r = 0; r < 3; ++r) {
    uint8_t* line = image.rows.data() + r * rowBytes;
    for (int32_t c = 0; c < 11; ++c) {
      // n runs from 0 to 32, so n * 7 (at most 224), n + 200 (at most 232) and 0x80 + n all fit in
      // a byte without wrapping. The shallow depths have to repeat: n % 16 starts again at the
      // 17th pixel, and n % 2 merely alternates.
      const uint32_t n = uint32_t(r * 11 + c);
      switch (depth) {
        // Eight pixels share a byte, the leftmost in the highest bit: column 9 is bit 6 of byte 1.
        // OR-ing keeps the pixels already set and relies on the rows having been zeroed above.
        case 1: line[c / 8] = uint8_t(line[c / 8] | ((n % 2) << (7 - c % 8))); break;
        // Even columns take the high half of the byte, odd columns the low half.
        case 4: line[c / 2] = uint8_t(line[c / 2] | ((n % 16) << (c % 2 ? 0 : 4))); break;
        case 8: line[c] = uint8_t(n * 7); break;
        case 24:
          line[3 * c] = uint8_t(n);
          line[3 * c + 1] = uint8_t(n + 100);
          line[3 * c + 2] = uint8_t(n + 200);
          break;
        case 32:
          line[4 * c] = uint8_t(n);
          line[4 * c + 1] = uint8_t(n + 100);
          line[4 * c + 2] = uint8_t(n + 200);
          line[4 * c + 3] = uint8_t(0x80 + n);
          break;
      }
    }
  }
  return image;
}

// The parameter is the depth in bits and whether the rows are stored top-down.
class BmpRoundTrip : public ::testing::TestWithParam<std::tuple<int, bool>> {};

TEST_P(BmpRoundTrip, WrittenFileReadsBackAndIsLaidOutAsWindowsReadsIt) {
  const int32_t depth = std::get<0>(GetParam());
  const bool topDown = std::get<1>(GetParam());
  const BmpImage image = Fixture(depth, topDown);
  const std::vector<uint8_t> file = EncodeBmp(image);
  // EncodeBmp reports failure by an empty vector, so this has to stop the test before the header
  // bytes are indexed.
  ASSERT_FALSE(file.empty());

  // Header fields as a reader of BMP files finds them.
  const uint32_t table = uint32_t(image.palette.size()) * 4;
  EXPECT_EQ(file[0], 'B');
  EXPECT_EQ(file[1], 'M');
  EXPECT_EQ(Get32(file, 2), file.size());
  EXPECT_EQ(Get32(file, 10), 54 + table);
  EXPECT_EQ(Get32(file, 14), 40u);
  // The row order is carried by the sign of the height field; the decoded image below has a
  // positive height again and the order in topDown.
  EXPECT_EQ(int32_t(Get32(file, 22)), topDown ? -3 : 3);
  // The depth is a 16-bit field, and the upper half of this read belongs to the compression field
  // at 30, hence the mask.
  EXPECT_EQ(Get32(file, 28) & 0xFFFF, uint32_t(depth));
  EXPECT_EQ(Get32(file, 30), 0u);  // BI_RGB
  EXPECT_EQ(file.size(), 54 + table + image.rows.size());
  // The rows follow the table unchanged, in stored order.
  EXPECT_EQ(0, memcmp(file.data() + 54 + table, image.rows.data(), image.rows.size()));

  BmpImage back;
  std::string error;
  ASSERT_TRUE(DecodeBmp(file.data(), file.size(), &back, &error)) << error;
  EXPECT_EQ(back.width, 11);
  EXPECT_EQ(back.height, 3);
  EXPECT_EQ(back.depth, depth);
  EXPECT_EQ(back.topDown, topDown);
  EXPECT_EQ(back.palette, image.palette);
  EXPECT_EQ(back.rows, image.rows);
  // Encoding the decoded image again must give the same file byte for byte, which also covers
  // header fields not checked one by one above.
  EXPECT_EQ(EncodeBmp(back), file);
}

INSTANTIATE_TEST_SUITE_P(EveryDepthBothOrders, BmpRoundTrip,
                         ::testing::Combine(::testing::Values(1, 4, 8, 24, 32), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<int, bool>>& param) {
                           // Test names may hold only letters, digits and underscores, so the
                           // parameters are joined without a separator, as in 8bitTopDown.
                           return std::to_string(std::get<0>(param.param)) + "bit" +
                                  (std::get<1>(param.param) ? "TopDown" : "BottomUp");
                         });

// A BMP file built by hand: 40-byte header, the table, the rows.
std::vector<uint8_t> HandMade(int32_t width, int32_t height, int32_t depth,
                              const std::vector<uint32_t>& palette, const std::vector<uint8_t>& rows) {
  // Fields not set below stay zero, among them the compression at 30, which means uncompressed.
  // Callers pass rows already padded to four bytes; nothing here pads or checks them. Building the
  // file without EncodeBmp keeps an error shared by encoder and decoder from cancelling itself
  // out.
  std::vector<uint8_t> file(54 + palette.size() * 4 + rows.size(), 0);
  file[0] = 'B';
  file[1] = 'M';
  Put32(&file, 2, uint32_t(file.size()));
  Put32(&file, 10, uint32_t(54 + palette.size() * 4));
  Put32(&file, 14, 40);
  Put32(&file, 18, uint32_t(width));
  Put32(&file, 22, uint32_t(height));
  Put16(&file, 26, 1);
  Put16(&file, 28, uint32_t(depth));
  // The number of table entries in use, which lets a test supply a table shorter than the depth
  // allows.
  Put32(&file, 46, uint32_t(palette.size()));
  for (size_t i = 0; i < palette.size(); ++i) Put32(&file, 54 + 4 * i, palette[i]);
  memcpy(file.data() + 54 + palette.size() * 4, rows.data(), rows.size());
  return file;
}

TEST(BmpPixels, VisiblePositionsFollowTheRowOrder) {
  // 24-bit, 2 x 2: stored row 0 is red, blue; stored row 1 green, white (rows padded to 8 bytes).
  const std::vector<uint8_t> rows = {0, 0, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0xFF, 0, 0xFF, 0xFF, 0xFF, 0, 0};
  BmpImage image;
  std::string error;
  std::vector<uint8_t> file = HandMade(2, 2, 24, {}, rows);
  ASSERT_TRUE(DecodeBmp(file.data(), file.size(), &image, &error)) << error;
  // The stored accessor takes row, then column, while the visible one takes x, then y. The bytes
  // of a pixel are blue, green, red, so 0, 0, 0xFF reads as 0xFF0000.
  EXPECT_EQ(BmpStoredColor(image, 0, 0), 0xFF0000u);
  EXPECT_EQ(BmpStoredColor(image, 0, 1), 0x0000FFu);
  EXPECT_EQ(BmpVisibleColor(image, 0, 0), 0x00FF00u);  // bottom-up: the top is stored row 1
  EXPECT_EQ(BmpVisibleColor(image, 1, 1), 0x0000FFu);

  // Only the sign of the height changes; the pixel bytes stay put. The visible top left therefore
  // moves from stored row 1 (green) to stored row 0 (red).
  Put32(&file, 22, uint32_t(-2));
  ASSERT_TRUE(DecodeBmp(file.data(), file.size(), &image, &error)) << error;
  EXPECT_TRUE(image.topDown);
  EXPECT_EQ(image.height, 2);
  EXPECT_EQ(BmpVisibleColor(image, 0, 0), 0xFF0000u);
  EXPECT_EQ(BmpVisibleColor(image, 1, 1), 0xFFFFFFu);
}

TEST(BmpPixels, IndexedPixelsTakeTheHighBitsFirstAndLookUpTheTable) {
  const std::vector<uint32_t> palette4 = {0x000000, 0x111111, 0x222222, 0x333333, 0x444444, 0x555555,
                                          0x666666, 0x777777, 0x888888, 0x999999, 0xAAAAAA, 0xBBBBBB,
                                          0xCCCCCC, 0xDDDDDD, 0xEEEEEE, 0x12AB34};
  BmpImage image;
  std::string error;
  // The half-bytes F, 2 and 7 are the three indices; the low half of 0x70 and the two zero bytes
  // are padding. Index 15 finds 0x12AB34, the one entry whose channels differ, so a swapped
  // channel order would show here.
  std::vector<uint8_t> file = HandMade(3, 1, 4, palette4, {0xF2, 0x70, 0, 0});
  ASSERT_TRUE(DecodeBmp(file.data(), file.size(), &image, &error)) << error;
  EXPECT_EQ(BmpStoredColor(image, 0, 0), 0x12AB34u);
  EXPECT_EQ(BmpStoredColor(image, 0, 1), 0x222222u);
  EXPECT_EQ(BmpStoredColor(image, 0, 2), 0x777777u);

  file = HandMade(10, 1, 1, {0x102030, 0xFFEEDD}, {0xA0, 0x40, 0, 0});  // 1010 0000 01..
  ASSERT_TRUE(DecodeBmp(file.data(), file.size(), &image, &error)) << error;
  const uint32_t expected[10] = {0xFFEEDD, 0x102030, 0xFFEEDD, 0x102030, 0x102030,
                                 0x102030, 0x102030, 0x102030, 0x102030, 0xFFEEDD};
  for (int32_t c = 0; c < 10; ++c) EXPECT_EQ(BmpStoredColor(image, 0, c), expected[c]) << "column " << c;

  // A table shorter than the depth allows: biClrUsed entries are read, and only they.
  file = HandMade(2, 1, 8, {0xABCDEF, 0x010203, 0x040506}, {2, 1, 0, 0});
  ASSERT_TRUE(DecodeBmp(file.data(), file.size(), &image, &error)) << error;
  // The same image held a two-entry palette from the decode before, so a size of 3 also shows that
  // decoding replaces the table and does not append to it.
  EXPECT_EQ(image.palette.size(), 3u);
  EXPECT_EQ(BmpStoredColor(image, 0, 0), 0x040506u);
}

TEST(BmpFiles, LargerHeadersAndStandardBitfieldsAreRead) {
  // A 124-byte header holding 8-8-8 masks, 32 bits, BI_BITFIELDS, as image editors write them.
  std::vector<uint8_t> file(14 + 124 + 8, 0);
  // The file size field at byte 2 is left at zero here, and the file must still decode.
  file[0] = 'B';
  file[1] = 'M';
  Put32(&file, 10, 14 + 124);
  Put32(&file, 14, 124);
  Put32(&file, 18, 2);
  Put32(&file, 22, 1);
  Put16(&file, 26, 1);
  Put16(&file, 28, 32);
  Put32(&file, 30, 3);
  // Inside the larger header the masks start at byte 54, the same place as when they follow a
  // 40-byte header.
  Put32(&file, 54, 0x00FF0000);
  Put32(&file, 58, 0x0000FF00);
  Put32(&file, 62, 0x000000FF);
  Put32(&file, 66, 0xFF000000);
  Put32(&file, 138, 0xFF123456);
  Put32(&file, 142, 0x00ABCDEF);
  BmpImage image;
  std::string error;
  ASSERT_TRUE(DecodeBmp(file.data(), file.size(), &image, &error)) << error;
  // The stored word keeps the fourth byte, here 0xFF.
  EXPECT_EQ(BmpStoredWord(image, 0, 0), 0xFF123456u);
  EXPECT_EQ(BmpStoredColor(image, 0, 1), 0xABCDEFu);

  // With a 40-byte header the masks follow it.
  file = HandMade(1, 1, 32, {}, {1, 2, 3, 4});
  Put32(&file, 30, 3);
  // Makes room for three masks of four bytes and pushes the pixel from byte 54 to 66, which is why
  // the pixel offset at 10 has to be rewritten as well.
  file.insert(file.begin() + 54, 12, 0);
  Put32(&file, 54, 0x00FF0000);
  Put32(&file, 58, 0x0000FF00);
  Put32(&file, 62, 0x000000FF);
  Put32(&file, 10, 66);
  ASSERT_TRUE(DecodeBmp(file.data(), file.size(), &image, &error)) << error;
  EXPECT_EQ(BmpStoredWord(image, 0, 0), 0x04030201u);
}

// One way to damage a good file: spoil edits a copy in place, and message is text that the
// decoder's error must contain.
struct Malformed {
  const char* name;
  std::function<void(std::vector<uint8_t>*)> spoil;
  const char* message;
};

TEST(BmpFiles, EveryMalformedFileGetsItsReason) {
  const Malformed cases[] = {
      {"empty", [](std::vector<uint8_t>* f) { f->clear(); }, "truncated file header: 0 of 14 bytes"},
      {"file header cut", [](std::vector<uint8_t>* f) { f->resize(10); },
       "truncated file header: 10 of 14 bytes"},
      {"info header cut", [](std::vector<uint8_t>* f) { f->resize(30); },
       "truncated info header: 16 of 40 bytes"},
      {"bad magic",
       [](std::vector<uint8_t>* f) {
         (*f)[0] = 'P';
         (*f)[1] = 'K';
       },
       "not a BMP file: it starts with 0x50 0x4B, not \"BM\""},
      {"core header", [](std::vector<uint8_t>* f) { Put32(f, 14, 12); }, "unsupported OS/2 core header"},
      {"odd header size", [](std::vector<uint8_t>* f) { Put32(f, 14, 41); },
       "unsupported info header of 41 bytes"},
      {"zero width", [](std::vector<uint8_t>* f) { Put32(f, 18, 0); }, "impossible size 0 x 3"},
      {"negative width", [](std::vector<uint8_t>* f) { Put32(f, 18, uint32_t(-5)); },
       "impossible size -5 x 3"},
      {"zero height", [](std::vector<uint8_t>* f) { Put32(f, 22, 0); }, "impossible size 11 x 0"},
      {"most negative height", [](std::vector<uint8_t>* f) { Put32(f, 22, 0x80000000u); },
       "impossible size 11 x -2147483648"},
      {"over a gigabyte",
       [](std::vector<uint8_t>* f) {
         // At three bytes a pixel this asks for 30,000,000,000 bytes, more than 32-bit arithmetic
         // can hold, so the size must be refused without wrapping round.
         Put32(f, 18, 100000);
         Put32(f, 22, 100000);
       },
       "impossible size 100000 x 100000 at 24 bits"},
      {"two planes", [](std::vector<uint8_t>* f) { Put16(f, 26, 2); }, "impossible plane count 2"},
      {"16 bits", [](std::vector<uint8_t>* f) { Put16(f, 28, 16); }, "unsupported bit depth 16"},
      {"RLE8", [](std::vector<uint8_t>* f) { Put32(f, 30, 1); }, "unsupported compression 1 (RLE8)"},
      {"JPEG", [](std::vector<uint8_t>* f) { Put32(f, 30, 4); }, "unsupported compression 4 (JPEG)"},
      {"bitfields at 24 bits", [](std::vector<uint8_t>* f) { Put32(f, 30, 3); },
       "unsupported compression 3 (BITFIELDS)"},
      {"offset past the end", [](std::vector<uint8_t>* f) { Put32(f, 10, uint32_t(f->size())); },
       "pixel data offset 162 is past the end of the file (162 bytes)"},
      {"offset inside the headers", [](std::vector<uint8_t>* f) { Put32(f, 10, 20); },
       "pixel data offset 20 lies inside the headers, which end at byte 54"},
      {"pixels cut", [](std::vector<uint8_t>* f) { f->resize(f->size() - 1); },
       "truncated pixel data: 107 of 108 bytes"},
  };
  // This file is 54 + 108 = 162 bytes, the source of the numbers expected above: cut to 30 bytes
  // it leaves 30 - 14 = 16 of the info header, and one byte less leaves 107 of 108 pixel bytes.
  // Changing the fixture's size or depth means changing those messages.
  const std::vector<uint8_t> good = EncodeBmp(Fixture(24, false));
  for (const Malformed& m : cases) {
    std::vector<uint8_t> file = good;
    m.spoil(&file);
    BmpImage image;
    std::string error;
    EXPECT_FALSE(DecodeBmp(file.data(), file.size(), &image, &error)) << m.name;
    EXPECT_NE(error.find(m.message), std::string::npos) << m.name << ": " << error;
    // A reason must fit on one line.
    EXPECT_EQ(error.find('\n'), std::string::npos) << m.name;
  }
}

TEST(BmpFiles, MalformedColourTablesAndMasksAreRefused) {
  std::vector<uint8_t> file = EncodeBmp(Fixture(8, false));
  BmpImage image;
  std::string error;
  // An 8-bit picture can have at most 256 entries. A table of 300 would also end at byte 1254 of a
  // 1114-byte file, so the expected message requires the count to be judged before the table's
  // extent.
  Put32(&file, 46, 300);
  EXPECT_FALSE(DecodeBmp(file.data(), file.size(), &image, &error));
  EXPECT_EQ(error, "impossible colour table of 300 entries for a 8-bit picture");

  file = EncodeBmp(Fixture(8, false));
  // Leaves 25 of the 256 entries. The pixel offset, 1078, is now past the end too, but the reason
  // expected is the one about the table.
  file.resize(54 + 100);
  EXPECT_FALSE(DecodeBmp(file.data(), file.size(), &image, &error));
  EXPECT_EQ(error, "colour table runs past the end of the file");

  file = HandMade(1, 1, 32, {}, {1, 2, 3, 4});
  Put32(&file, 30, 3);
  file.insert(file.begin() + 54, 12, 0);
  // Red and blue are exchanged compared with the masks accepted in the test above, so reading this
  // file as if it were standard would swap the channels.
  Put32(&file, 54, 0x000000FF);
  Put32(&file, 58, 0x0000FF00);
  Put32(&file, 62, 0x00FF0000);
  Put32(&file, 10, 66);
  EXPECT_FALSE(DecodeBmp(file.data(), file.size(), &image, &error));
  EXPECT_NE(error.find("unsupported colour masks 0x000000FF 0x0000FF00 0x00FF0000"), std::string::npos)
      << error;
}

TEST(BmpFiles, EncoderRefusesImagesItCannotWrite) {
  BmpImage image = Fixture(8, false);
  // Indexed pixels without a table have no colours to refer to.
  image.palette.clear();
  EXPECT_TRUE(EncodeBmp(image).empty());
  image = Fixture(24, false);
  // One byte short of the 108 that three padded rows need.
  image.rows.pop_back();
  EXPECT_TRUE(EncodeBmp(image).empty());
  image = Fixture(24, false);
  // BmpImageProblem returns the reason as text, so a non-empty result means the image is refused.
  image.depth = 16;
  EXPECT_FALSE(BmpImageProblem(image).empty());
}

}  // namespace
