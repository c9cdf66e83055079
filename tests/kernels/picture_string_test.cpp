/*
 * Checks the picture string's length, encoder, header parser and row decoder against bytes written
 * out by hand and against one another. A string is a 40-byte header, its 32-bit fields most
 * significant byte first, then three bytes a pixel with no padding between rows. The tests keep
 * the order a caller needs: PictureStringLength sizes the buffer, EncodePictureString fills it,
 * ParsePictureStringHeader yields the data offset, and DecodePictureRows reads from there.
 */
#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "serial/picture_string_kernels.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Pixel words in test memory as a plane of width x height, rows rowBytes apart.
PixelPlane Plane(void* words, int32_t rowBytes, int32_t width, int32_t height) {
  return {static_cast<uint8_t*>(words), rowBytes, width, height};
}

// Overwrites four bytes in place, most significant first, as the header stores its numbers: 46
// becomes 00 00 00 2E. The vector must already reach at + 4.
void PutBig32(Bytes& bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (24 - 8 * i));
}

// The 2 x 1 example: an orange and a blue pixel.
const Bytes kExample = {0x50, 0x50, 0x49, 0x43, 0x00, 0x00, 0x00, 0x2E, 0x00, 0x00, 0x00, 0x02,
                        0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x20, 0x00, 0x00, 0x00, 0x28,
                        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                        0x00, 0x00, 0x00, 0x00, 0xFF, 0x80, 0x00, 0x00, 0x00, 0xFF};

// A header for width x height at data offset 40, with pixel bytes 0, 1, 2, ... behind it.
Bytes MakeString(int32_t width, int32_t height) {
  Bytes bytes(static_cast<size_t>(PictureStringLength(width, height)));
  uint32_t noPixels = 0;
  // Encoding a plane without pixels writes just the 40 header bytes. The fields that depend on the
  // size are then overwritten, and the others, such as the data offset, stay.
  EncodePictureString(Plane(&noPixels, 0, 0, 0), bytes.data());
  PutBig32(bytes, 4, static_cast<uint32_t>(bytes.size()));
  PutBig32(bytes, 8, static_cast<uint32_t>(width));
  PutBig32(bytes, 12, static_cast<uint32_t>(height));
  for (size_t i = 40; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i - 40);
  return bytes;
}

// An empty vector goes in as a null pointer with length 0, so the shortest cut below also covers
// that pair.
bool Accepts(const Bytes& bytes, PictureStringHeader* header) {
  return ParsePictureStringHeader(bytes.empty() ? nullptr : bytes.data(), static_cast<int32_t>(bytes.size()),
                                  header);
}

TEST(PictureStringKernel, WritesTheTwoPixelExampleByteForByte) {
  // Fourth bytes set, so a writer that keeps them shows.
  uint32_t row[2] = {0x7FFF8000, 0xA50000FF};
  Bytes out(static_cast<size_t>(PictureStringLength(2, 1)));
  ASSERT_EQ(out.size(), 46u);
  EncodePictureString(Plane(row, 8, 2, 1), out.data());
  EXPECT_EQ(out, kExample);
}

TEST(PictureStringKernel, ReadsTheTwoPixelExampleWithZeroFourthBytes) {
  PictureStringHeader header = {};
  ASSERT_TRUE(Accepts(kExample, &header));
  EXPECT_EQ(header.width, 2);
  EXPECT_EQ(header.height, 1);
  EXPECT_EQ(header.dataOffset, 40u);
  // All bits are set beforehand, so the zero fourth bytes checked below must come from the decoder
  // and not from the array's start value.
  uint32_t row[2] = {0xFFFFFFFF, 0xFFFFFFFF};
  DecodePictureRows(kExample.data() + header.dataOffset, 6, Plane(row, 8, 2, 1));
  EXPECT_EQ(row[0], 0x00FF8000u);
  EXPECT_EQ(row[1], 0x000000FFu);
}

// 3 x 2 words in rows of 16 bytes: the fourth word of each row is padding the writer must skip.
TEST(PictureStringKernel, WritesStoredRowsInOrderSkippingRowPadding) {
  uint32_t words[2][4] = {{0xA1112233, 0xB2445566, 0xC3778899, 0xDEADBEEF},
                          {0xD4AABBCC, 0xE5DDEEFF, 0xF6010203, 0xDEADBEEF}};
  Bytes out(static_cast<size_t>(PictureStringLength(3, 2)));
  EncodePictureString(Plane(words, 16, 3, 2), out.data());
  const Bytes pixels(out.begin() + 40, out.end());
  const Bytes expected = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99,
                          0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF, 0x01, 0x02, 0x03};
  EXPECT_EQ(pixels, expected);
}

TEST(PictureStringKernel, RoundTripKeepsColoursAndLeavesRowPaddingAlone) {
  constexpr int32_t kWidth = 5, kHeight = 3, kStride = 6;  // words per row, one padding word
  std::vector<uint32_t> source(kStride * kHeight);
  // The products stay below 2^24, the last being 17 * 0x010307 = 0x113377, so the fourth byte is
  // 0x9E in every word and differs from the zero that comes back.
  for (size_t i = 0; i < source.size(); ++i) source[i] = 0x9E000000u | static_cast<uint32_t>(i * 0x010307u);
  Bytes string(static_cast<size_t>(PictureStringLength(kWidth, kHeight)));
  EncodePictureString(Plane(source.data(), 4 * kStride, kWidth, kHeight), string.data());

  PictureStringHeader header = {};
  ASSERT_TRUE(Accepts(string, &header));
  std::vector<uint32_t> back(kStride * kHeight, 0x5A5A5A5Au);
  DecodePictureRows(string.data() + header.dataOffset, 3 * kWidth,
                    Plane(back.data(), 4 * kStride, kWidth, kHeight));
  for (int32_t r = 0; r < kHeight; ++r) {
    for (int32_t c = 0; c < kStride; ++c) {
      const size_t at = static_cast<size_t>(r * kStride + c);
      const uint32_t expected = c < kWidth ? (source[at] & 0x00FFFFFFu) : 0x5A5A5A5Au;
      EXPECT_EQ(back[at], expected) << "row " << r << " column " << c;
    }
  }
}

TEST(PictureStringKernel, EmptyPictureIsTheHeaderAlone) {
  for (const auto& size : {std::pair<int32_t, int32_t>{0, 7}, {7, 0}, {0, 0}}) {
    ASSERT_EQ(PictureStringLength(size.first, size.second), 40);
    // Filled with a non-zero byte, so that a header byte expected to be 0 shows when the encoder
    // leaves it unwritten.
    Bytes out(40, 0xEE);
    uint32_t unused = 0;
    EncodePictureString(Plane(&unused, 0, size.first, size.second), out.data());
    Bytes expected(40, 0);
    memcpy(expected.data(), "PPIC", 4);
    PutBig32(expected, 4, 40);
    PutBig32(expected, 8, static_cast<uint32_t>(size.first));
    PutBig32(expected, 12, static_cast<uint32_t>(size.second));
    PutBig32(expected, 16, 32);
    PutBig32(expected, 20, 40);
    EXPECT_EQ(out, expected);
    PictureStringHeader header = {};
    EXPECT_TRUE(Accepts(out, &header));
  }
}

TEST(PictureStringKernel, LengthIsRefusedWhenItDoesNotFitA32BitLength) {
  EXPECT_EQ(PictureStringLength(-1, 1), -1);
  EXPECT_EQ(PictureStringLength(1, -1), -1);
  EXPECT_EQ(PictureStringLength(0x10000, 0x10000), -1);  // 3 * w * h is 0 modulo 2^32
  EXPECT_EQ(PictureStringLength(INT32_MAX, INT32_MAX), -1);
  // 3 * 715827869 is 2147483607, and the header's 40 bytes make it 2147483647, which is INT32_MAX;
  // one more pixel goes past it.
  EXPECT_EQ(PictureStringLength(715827869, 1), 40 + 3 * 715827869LL);  // the largest that fits
  EXPECT_EQ(PictureStringLength(715827870, 1), -1);
}

TEST(PictureStringKernel, ReadsFromTheDataOffset) {
  // Offset 44: four extra bytes before the pixels, the total length raised by four.
  Bytes string = MakeString(2, 1);
  // The string grows from 46 to 50 bytes, and its pixel bytes 0 to 5 now start at 44. A decoder
  // started at 40 would read DE AD BE as the first pixel.
  string.insert(string.begin() + 40, {0xDE, 0xAD, 0xBE, 0xEF});
  PutBig32(string, 4, static_cast<uint32_t>(string.size()));
  PutBig32(string, 20, 44);
  PictureStringHeader header = {};
  ASSERT_TRUE(Accepts(string, &header));
  EXPECT_EQ(header.dataOffset, 44u);
  uint32_t row[2] = {};
  DecodePictureRows(string.data() + header.dataOffset, 6, Plane(row, 8, 2, 1));
  EXPECT_EQ(row[0], 0x00000102u);
  EXPECT_EQ(row[1], 0x00030405u);
}

// Every way a string can be refused. Each case starts from a valid 3 x 2 string.
TEST(PictureStringKernel, RefusesMalformedStrings) {
  struct Case {
    std::string name;
    Bytes bytes;
  };
  std::vector<Case> cases;
  const Bytes valid = MakeString(3, 2);
  for (size_t length = 0; length < valid.size(); ++length) {
    Bytes cut(valid.begin(), valid.begin() + static_cast<long>(length));
    cases.push_back({"cut to " + std::to_string(length), cut});
    // Below 8 bytes there is no whole length field to patch. From 8 to 39 the header is
    // incomplete; from 40 to 57 the 18 pixel bytes no longer fit.
    if (length >= 8) {  // the length field made to agree with the cut: only the bounds catch it
      PutBig32(cut, 4, static_cast<uint32_t>(length));
      cases.push_back({"cut to " + std::to_string(length) + ", length field agreeing", cut});
    }
  }
  // Changes one field of a copy, so each case is refused for that field alone and base stays
  // usable for the next.
  auto with = [&](const std::string& name, size_t at, uint32_t value, const Bytes& base) {
    Bytes bytes = base;
    PutBig32(bytes, at, value);
    cases.push_back({name, bytes});
  };
  // The length field says 58 and there are 59 bytes: surplus bytes are refused as well as missing
  // ones.
  Bytes longer = valid;
  longer.push_back(0);
  cases.push_back({"one byte longer", longer});
  Bytes shorter(valid.begin(), valid.end() - 1);
  cases.push_back({"one byte shorter", shorter});
  Bytes lower = valid;
  lower[0] = 'p';
  cases.push_back({"lower-case magic", lower});
  Bytes lastMagic = valid;
  lastMagic[3] = 'D';
  cases.push_back({"wrong magic", lastMagic});
  with("negative width", 8, 0xFFFFFFFF, valid);
  with("negative height", 12, 0x80000000, valid);
  with("data offset one past the room", 20, 41, valid);
  with("data offset past the end", 20, static_cast<uint32_t>(valid.size()) + 1, valid);
  // In 32 bits 0xFFFFFFFF + 18 wraps to 17 and would seem to fit, so the room has to be checked
  // without that wrap.
  with("data offset 2^32 - 1", 20, 0xFFFFFFFF, valid);
  // Sizes whose 3 * width * height wraps in 32 bits to something that fits the string.
  const Bytes header = MakeString(0, 0);
  Bytes wraps = header;
  PutBig32(wraps, 8, 0x10000);
  PutBig32(wraps, 12, 0x10000);  // 3 * 2^32: 0 in 32 bits
  cases.push_back({"3 * w * h wraps to 0", wraps});
  Bytes wrapsToSix = MakeString(2, 1);
  PutBig32(wrapsToSix, 8, 715827883);
  PutBig32(wrapsToSix, 12, 6);  // 3 * w * h = 3 * 2^32 + 6: 6 in 32 bits, what the string holds
  cases.push_back({"3 * w * h wraps to 6", wrapsToSix});
  Bytes widest = header;
  PutBig32(widest, 8, 0x7FFFFFFF);
  PutBig32(widest, 12, 0x7FFFFFFF);  // 3 * w * h passes 2^63
  cases.push_back({"largest width and height", widest});

  for (const Case& c : cases) {
    PictureStringHeader parsed = {};
    EXPECT_FALSE(Accepts(c.bytes, &parsed)) << c.name;
  }
  PictureStringHeader parsed = {};
  // Accepts cannot pair null with a positive length or a real pointer with a negative one, so
  // these two call the parser directly.
  EXPECT_FALSE(ParsePictureStringHeader(nullptr, 46, &parsed));
  EXPECT_FALSE(ParsePictureStringHeader(valid.data(), -1, &parsed));
  // The unchanged string parses, which shows that the cases made from it fail through what was
  // altered.
  EXPECT_TRUE(Accepts(valid, &parsed));
}

}  // namespace
