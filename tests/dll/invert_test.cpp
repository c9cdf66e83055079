// Invert: the bitwise complement of a rectangle of stored pixels, in place.
#include <vector>

#include "support/plugin_fixture.h"

namespace {

// Calls the plug-in's method through the test host and compares a picture's stored pixels before
// and after. Each test writes a known pattern, calls the method, and works out the expected
// contents from that pattern, so a pixel changed outside the rectangle fails just as one missed
// inside it does. Most comparisons are in storage order, since the rectangle counts stored rows
// and not rows as seen. The tests go from clipping and 32-bit words to 24-bit rows with padding,
// and end with the pictures that must be refused.
const char* const kInvert =
    "Invert(left as integer,top as integer,width as integer,height as integer) as boolean";

bool Invert(PictureRef picture, int32_t left, int32_t top, int32_t width, int32_t height) {
  return testhost::Invoke<bool>("Picture", kInvert, picture, left, top, width, height);
}

// A distinct word in every pixel, fourth bytes not 0.
std::vector<uint32_t> Words(size_t count) {
  // Word i is 0x5A102030 + i * 0x010203, so word 1 is 0x5A112233. Up to the 12 words used here no
  // byte carries into the next, and the top byte stays 0x5A.
  std::vector<uint32_t> words(count);
  for (size_t i = 0; i < count; ++i)
    words[i] = 0x5A000000u + static_cast<uint32_t>(i) * 0x010203u + 0x102030u;
  return words;
}

// Width and height are sizes, not right and bottom edges, and may be negative or reach past the
// picture.
struct Rect {
  int32_t left, top, width, height;
};

using InvertTest = PluginTest;

TEST_F(InvertTest, ComplementsExactlyTheClippedRectangleOfStoredPixels) {
  // A negative start is cut off, not moved: {-1, -1, 2, 3} covers columns -1 to 0 and rows -1 to
  // 1, which leaves column 0 of rows 0 and 1. In the last case 3 + INT32_MAX does not fit in 32
  // bits, and a wrapped, negative end would wrongly leave the rectangle empty.
  struct Case {
    const char* name;
    Rect rect;
    int columnFrom, columnTo, rowFrom, rowTo;  // what changes, ends exclusive
  } cases[] = {
      {"first two pixels of stored row 0", {0, 0, 2, 1}, 0, 2, 0, 1},
      {"clipped at the right and bottom", {2, 1, 100, 100}, 2, 4, 1, 3},
      {"below the last stored row", {1, 3, 2, 5}, 0, 0, 0, 0},
      {"zero width", {0, 0, 0, 3}, 0, 0, 0, 0},
      {"negative height", {0, 0, 4, -1}, 0, 0, 0, 0},
      {"negative start clipped at 0", {-1, -1, 2, 3}, 0, 1, 0, 2},
      {"ends beyond 32 bits", {3, 2, INT32_MAX, INT32_MAX}, 3, 4, 2, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PictureRef picture = testhost::NewPicture(4, 3, 32);
    const std::vector<uint32_t> before = Words(12);
    testhost::WritePixels32(picture, before);
    // A rectangle that is empty, or becomes so by clipping, still counts as success.
    EXPECT_TRUE(Invert(picture, c.rect.left, c.rect.top, c.rect.width, c.rect.height));
    std::vector<uint32_t> after = testhost::ReadPixels32(picture);
    for (int r = 0; r < 3; ++r)
      for (int col = 0; col < 4; ++col) {
        bool inside = col >= c.columnFrom && col < c.columnTo && r >= c.rowFrom && r < c.rowTo;
        uint32_t word = before[static_cast<size_t>(r * 4 + col)];
        EXPECT_EQ(after[static_cast<size_t>(r * 4 + col)], inside ? ~word : word) << r << "," << col;
      }
    EXPECT_EQ(testhost::Describe(picture).descriptionLocks, 0);
    testhost::Release(picture);
  }
}

TEST_F(InvertTest, TwiceRestoresAndAllZeroBecomesAllOnes) {
  PictureRef picture = Keep(testhost::NewPicture(4, 3, 32));
  const std::vector<uint32_t> before = Words(12);
  testhost::WritePixels32(picture, before);
  EXPECT_TRUE(Invert(picture, 0, 0, 2, 1));
  EXPECT_TRUE(Invert(picture, 0, 0, 2, 1));
  EXPECT_EQ(testhost::ReadPixels32(picture), before);

  PictureRef zero = Keep(testhost::NewPicture(3, 2, 32));
  EXPECT_TRUE(Invert(zero, 1, 1, 1, 1));
  // Column 1 of stored row 1 in a picture 3 wide is word 1 * 3 + 1 = 4. Its fourth byte is
  // complemented along with the colours.
  EXPECT_EQ(testhost::ReadPixels32(zero), (std::vector<uint32_t>{0, 0, 0, 0, 0xFFFFFFFFu, 0}));
  // Blue 0x30, green 0x20, red 0x10, fourth byte 0.
  testhost::WritePixels32(zero, std::vector<uint32_t>(6, 0x00102030u));
  EXPECT_TRUE(Invert(zero, 0, 0, 1, 1));
  EXPECT_EQ(testhost::ReadPixels32(zero)[0], 0xFFEFDFCFu);
}

TEST_F(InvertTest, RowsAreStoredRowsWhateverTheRowOrder) {
  PictureRef picture = Keep(testhost::NewPicture(2, 3, 32, testhost::RowOrder::TopDown));
  const std::vector<uint32_t> before = Words(6);
  testhost::WritePixels32(picture, before);
  // This is word 2 * 2 + 1 = 5. Turning the rows round for a top-down picture would change word 1
  // instead.
  EXPECT_TRUE(Invert(picture, 1, 2, 1, 1));
  std::vector<uint32_t> expected = before;
  expected[5] = ~expected[5];
  EXPECT_EQ(testhost::ReadPixels32(picture), expected);
}

TEST_F(InvertTest, TwentyFourBitPixelsAreComplementedInPlacePaddingUntouched) {
  // 5 pixels of 3 bytes: rows of 15 bytes padded to 16; every byte, padding too, distinct.
  PictureRef picture = Keep(testhost::NewPicture(5, 3, 24));
  std::vector<uint8_t> before = testhost::ReadRowBytes(picture);
  ASSERT_EQ(before.size(), 48u);
  // 11 is odd, so the 48 values stay distinct after the cut to 8 bits.
  for (size_t i = 0; i < before.size(); ++i) before[i] = static_cast<uint8_t>(i * 11 + 7);
  for (const Rect& rect : {Rect{1, 0, 3, 2}, Rect{0, 0, 5, 3}, Rect{3, -1, 9, 2}}) {
    SCOPED_TRACE(testing::Message() << rect.left << "," << rect.top << " " << rect.width << "x"
                                    << rect.height);
    // The rectangles overlap, so each starts again from the same bytes.
    testhost::WriteRowBytes(picture, before);
    EXPECT_TRUE(Invert(picture, rect.left, rect.top, rect.width, rect.height));
    std::vector<uint8_t> after = testhost::ReadRowBytes(picture);
    // For {3, -1, 9, 2} this gives columns 3 to 4 of row 0, which are bytes 9 to 14.
    int columnFrom = rect.left < 0 ? 0 : rect.left, rowFrom = rect.top < 0 ? 0 : rect.top;
    int columnTo = rect.left + rect.width > 5 ? 5 : rect.left + rect.width;
    int rowTo = rect.top + rect.height > 3 ? 3 : rect.top + rect.height;
    for (int r = 0; r < 3; ++r)
      for (int b = 0; b < 16; ++b) {
        int column = b / 3;  // byte 15 is padding: column 5 is never inside
        bool inside = b < 15 && column >= columnFrom && column < columnTo && r >= rowFrom && r < rowTo;
        uint8_t byte = before[static_cast<size_t>(r * 16 + b)];
        EXPECT_EQ(after[static_cast<size_t>(r * 16 + b)], inside ? static_cast<uint8_t>(~byte) : byte)
            << "row " << r << " byte " << b;
      }
  }
}

TEST_F(InvertTest, OtherDepthsAndUnlockablePicturesGiveFalseAndChangeNothing) {
  for (int32_t depth : {1, 4, 8, 16}) {
    SCOPED_TRACE(depth);
    PictureRef picture = testhost::NewPicture(5, 3, depth);
    std::vector<uint8_t> before = testhost::ReadRowBytes(picture);
    for (size_t i = 0; i < before.size(); ++i) before[i] = static_cast<uint8_t>(i * 5 + 1);
    testhost::WriteRowBytes(picture, before);
    // The rectangle covers the picture exactly, so only the depth can be the reason for the
    // refusal.
    EXPECT_FALSE(Invert(picture, 0, 0, 5, 3));
    EXPECT_EQ(testhost::ReadRowBytes(picture), before);
    EXPECT_EQ(testhost::Describe(picture).descriptionLocks, 0);
    testhost::Release(picture);
  }
  EXPECT_FALSE(Invert(nullptr, 0, 0, 1, 1));
  PictureRef foreign = Keep(testhost::NewForeignPicture(4, 3, 32, 2));
  EXPECT_FALSE(Invert(foreign, 0, 0, 4, 3));
}

}  // namespace
