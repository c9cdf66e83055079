// Rotate90, Rotate180, Rotate270, HMirror and VMirror: new 32-bit pictures holding the source's
// pixel words moved by index arithmetic, defined on stored rows whatever the row order.
#include "support/plugin_fixture.h"
#include "tests/dll/rotation_support.h"

namespace {

using namespace rotation_test;
using testhost::RowOrder;
using RightAngleTest = PluginTest;
using Rows = std::vector<std::vector<uint32_t>>;

// The tests call the five turn and mirror methods on small pictures whose pixels can be told apart
// and compare where each one lands. Expected results are written in stored rows, so one table
// serves bottom-up and top-down pictures alike. Further tests cover single pixels and rows,
// compositions that must cancel or agree, and a 24-bit source that goes through a temporary 32-bit
// picture. The last one makes picture creation fail at each step and checks that the result is nil
// and the source is unlocked.
const uint32_t p[6] = {0x11A0B0C0, 0x22A1B1C1, 0x33A2B2C2, 0x44A3B3C3, 0x55A4B4C4, 0xF6A5B5C5};

// Cuts the flat word list into rows of info.width: with width 3, row 1 is words 3 to 5. The nested
// form makes a result's shape part of the comparison, so a 2 by 3 result cannot pass for a 3 by 2
// one.
Rows StoredRows(PictureRef picture) {
  const testhost::PictureInfo info = testhost::Describe(picture);
  const std::vector<uint32_t> words = testhost::ReadPixels32(picture);
  Rows rows;
  for (int32_t r = 0; r < info.height; ++r)
    rows.emplace_back(words.begin() + r * info.width, words.begin() + (r + 1) * info.width);
  return rows;
}

struct Case {
  const char* declaration;
  Rows expected;
};

// The source rows are p[0] to p[2] and p[3] to p[5]. For a source of height h and width w,
// Rotate90 moves row i, column j to row j, column h-1-i, so p[3] at (1, 0) lands at (0, 0).
// Rotate270 moves it to row w-1-j, column i, so p[2] at (0, 2) lands at (0, 0).
const Case kFixtureCases[] = {
    {kRotate90, {{p[3], p[0]}, {p[4], p[1]}, {p[5], p[2]}}},
    {kRotate270, {{p[2], p[5]}, {p[1], p[4]}, {p[0], p[3]}}},
    {kRotate180, {{p[5], p[4], p[3]}, {p[2], p[1], p[0]}}},
    {kHMirror, {{p[2], p[1], p[0]}, {p[5], p[4], p[3]}}},
    {kVMirror, {{p[3], p[4], p[5]}, {p[0], p[1], p[2]}}},
};

// All four pairings of source and result order must give the same stored rows. The non-zero top
// bytes of the fixture show that whole words are moved, not just the three colour bytes.
TEST_F(RightAngleTest, ThreeByTwoFixtureInStoredRowsForEitherRowOrder) {
  for (RowOrder sourceOrder : {RowOrder::BottomUp, RowOrder::TopDown}) {
    for (RowOrder resultOrder : {RowOrder::BottomUp, RowOrder::TopDown}) {
      // Must come before the method call, because it sets the order of the pictures the plug-in
      // creates. The source's order is passed explicitly.
      testhost::SetNewPictureRowOrder(resultOrder);
      PictureRef source = Keep(testhost::NewPicture(3, 2, 32, sourceOrder));
      testhost::WritePixels32(source, std::vector<uint32_t>(p, p + 6));
      for (const Case& c : kFixtureCases) {
        SCOPED_TRACE(::testing::Message() << c.declaration << " source " << (sourceOrder == RowOrder::TopDown)
                                          << " result " << (resultOrder == RowOrder::TopDown));
        PictureRef result = Keep(Method(c.declaration, source));
        ASSERT_NE(result, nullptr);
        const testhost::PictureInfo info = testhost::Describe(result);
        EXPECT_EQ(info.depth, 32);
        EXPECT_EQ(info.type, 5);
        EXPECT_EQ(StoredRows(result), c.expected);
        // One reference and no open lock mean that the caller holds the result alone.
        EXPECT_EQ(testhost::RefCount(result), 1);
        EXPECT_EQ(info.descriptionLocks, 0);
      }
      EXPECT_EQ(testhost::ReadPixels32(source), std::vector<uint32_t>(p, p + 6))
          << "the source is never changed";
      EXPECT_EQ(testhost::Describe(source).descriptionLocks, 0);
    }
  }
  EXPECT_TRUE(testhost::DrawCalls().empty()) << "a 32-bit source is moved word by word, never drawn";
}

// A single pixel has nowhere to move, so all five methods must return the same word, top byte
// included.
TEST_F(RightAngleTest, OnePixelAndOneRow) {
  PictureRef dot = Keep(testhost::NewPicture(1, 1, 32));
  testhost::WritePixels32(dot, {0x7F123456});
  for (const Case& c : kFixtureCases) {
    PictureRef result = Keep(Method(c.declaration, dot));
    ASSERT_NE(result, nullptr) << c.declaration;
    EXPECT_EQ(testhost::ReadPixels32(result), std::vector<uint32_t>{0x7F123456}) << c.declaration;
  }

  // A row of 5 becomes a column of 5. Rotate90 keeps the order from stored row 0 on, while
  // Rotate270 reverses it, so its row 0 holds pixels[4].
  const int32_t w = 5;
  PictureRef row = Keep(DistinctPicture(w, 1));
  const std::vector<uint32_t> pixels = testhost::ReadPixels32(row);
  PictureRef turned90 = Keep(Method(kRotate90, row));
  PictureRef turned270 = Keep(Method(kRotate270, row));
  ASSERT_NE(turned90, nullptr);
  ASSERT_NE(turned270, nullptr);
  EXPECT_TRUE(SizeOf(turned90) == (Size{1, w}));
  EXPECT_TRUE(SizeOf(turned270) == (Size{1, w}));
  const std::vector<uint32_t> column90 = testhost::ReadPixels32(turned90);
  const std::vector<uint32_t> column270 = testhost::ReadPixels32(turned270);
  for (int32_t i = 0; i < w; ++i) {
    EXPECT_EQ(column90[i], pixels[i]) << "stored row " << i;
    EXPECT_EQ(column270[i], pixels[w - 1 - i]) << "stored row " << i;
  }
}

// Width and height differ and both are odd, so a swapped dimension or a mishandled middle row or
// column shows up. No table is needed: opposite turns and repeated mirrors must restore the
// source, and two other routes must match Rotate180.
TEST_F(RightAngleTest, TurnsAndMirrorsComposeAsTheyShould) {
  PictureRef source = Keep(DistinctPicture(7, 5, RowOrder::TopDown));
  const std::vector<uint32_t> original = testhost::ReadPixels32(source);
  auto twice = [&](const char* first, const char* second) {
    PictureRef once = Keep(Method(first, source));
    return testhost::ReadPixels32(Keep(Method(second, once)));
  };
  EXPECT_EQ(twice(kRotate90, kRotate270), original);
  EXPECT_EQ(twice(kRotate270, kRotate90), original);
  EXPECT_EQ(twice(kHMirror, kHMirror), original);
  EXPECT_EQ(twice(kVMirror, kVMirror), original);
  const std::vector<uint32_t> halfTurn = testhost::ReadPixels32(Keep(Method(kRotate180, source)));
  EXPECT_EQ(twice(kHMirror, kVMirror), halfTurn);
  EXPECT_EQ(twice(kRotate90, kRotate90), halfTurn);
}

// A source of another depth is read through its 32-bit view: the result is a new 32-bit picture
// with the source's colours moved.
TEST_F(RightAngleTest, TwentyFourBitSourceGivesAThirtyTwoBitResult) {
  PictureRef source = Keep(testhost::NewPicture(3, 2, 24));
  // Read first only to get a buffer of the right size. The factor 29 is odd, so values repeat only
  // after 256 bytes even though they wrap: byte 9 is 268, stored as 12.
  std::vector<uint8_t> bytes = testhost::ReadRowBytes(source);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 29 + 7);
  testhost::WriteRowBytes(source, bytes);
  // Colours are compared instead of words, because a 24-bit pixel has no fourth byte to carry
  // over.
  uint32_t colour[2][3];
  for (int32_t r = 0; r < 2; ++r)
    for (int32_t c = 0; c < 3; ++c) colour[r][c] = testhost::ColorAt(source, r, c);

  PictureRef turned = Keep(Method(kRotate90, source));
  ASSERT_NE(turned, nullptr);
  EXPECT_EQ(testhost::Describe(turned).depth, 32);
  ASSERT_TRUE(SizeOf(turned) == (Size{2, 3}));
  // The same mapping as in the fixture table with h = 2: the source pixel at (0, 0) is expected at
  // row 0, column 1.
  for (int32_t i = 0; i < 2; ++i)
    for (int32_t j = 0; j < 3; ++j)
      EXPECT_EQ(testhost::ColorAt(turned, j, 1 - i), colour[i][j]) << i << "," << j;

  // This second call makes a 32-bit view and a result of its own, which brings the new pictures
  // counted below to four.
  PictureRef mirrored = Keep(Method(kHMirror, source));
  ASSERT_NE(mirrored, nullptr);
  for (int32_t i = 0; i < 2; ++i)
    for (int32_t j = 0; j < 3; ++j)
      EXPECT_EQ(testhost::ColorAt(mirrored, i, 2 - j), colour[i][j]) << i << "," << j;

  // The 32-bit view is a scratch picture of its own: nothing of it is left.
  EXPECT_EQ(testhost::NewPictureCalls().size(), 4u);
  EXPECT_EQ(testhost::RefCount(source), 1);
}

TEST_F(RightAngleTest, FailuresGiveNilAndLeaveNothingHeld) {
  for (const Case& c : kFixtureCases) {
    SCOPED_TRACE(c.declaration);
    EXPECT_EQ(Method(c.declaration, nullptr), nullptr);

    // Not a packed DIB: refused before anything is made.
    PictureRef foreign = Keep(testhost::NewForeignPicture(4, 3, 32, 2));
    // Counted after the foreign picture exists, so the comparison covers only what the method
    // itself creates.
    const size_t before = testhost::NewPictureCalls().size();
    EXPECT_EQ(Method(c.declaration, foreign), nullptr);
    EXPECT_EQ(testhost::NewPictureCalls().size(), before);

    PictureRef source = Keep(DistinctPicture(4, 3));
    // A 32-bit source needs no view, so the first picture the method asks for is already the
    // result.
    testhost::RefuseNthNewPicture(1);
    EXPECT_EQ(Method(c.declaration, source), nullptr);
    EXPECT_EQ(testhost::Describe(source).descriptionLocks, 0) << "the source is unlocked";

    // A 24-bit source: the first new picture is its 32-bit view, the second the result.
    PictureRef deep = Keep(testhost::NewPicture(4, 3, 24));
    // With n = 1 the view fails before any pixel is read. With n = 2 the view already exists when
    // the result is refused, so this path has more to undo. Both must leave the source unlocked.
    for (int n = 1; n <= 2; ++n) {
      testhost::RefuseNthNewPicture(n);
      EXPECT_EQ(Method(c.declaration, deep), nullptr) << "refused picture " << n;
      EXPECT_EQ(testhost::Describe(deep).descriptionLocks, 0);
    }
    // Switches the refusal off, so that the next method in the loop starts without one.
    testhost::RefuseNthNewPicture(0);
  }
}

}  // namespace
