// Rotate: the exact right angles through Clone and the right-angle methods, any other angle by a
// quarter turn and three shears with blended edges and the background in the corners.
#include <math.h>

#include <limits>
#include <string>

#include "support/plugin_fixture.h"
#include "tests/dll/rotation_support.h"

namespace {

using namespace rotation_test;
using testhost::RowOrder;
using RotateTest = PluginTest;

constexpr double kPi = 3.141592653589793;
constexpr uint32_t kWhite = 0x00FFFFFF;

// Where the centre of a result pixel comes from in the source, for a turn by `degrees`
// counter-clockwise with the column index to the right and the stored row index upward, the
// centres of source and result held together.
struct SourcePoint {
  double column, row;
};
SourcePoint SourceOf(int32_t row, int32_t column, Size result, Size source, double degrees) {
  const double rad = degrees * kPi / 180;
  const double x = column + 0.5 - result.width / 2.0, y = row + 0.5 - result.height / 2.0;
  return {cos(rad) * x + sin(rad) * y + source.width / 2.0,
          -sin(rad) * x + cos(rad) * y + source.height / 2.0};
}

// Pixels this close to an edge of the turned picture or of a quadrant are blends; further in
// (or further out) a pixel has exactly one colour.
constexpr double kEdge = 3;

// Four quadrants of the source in four colours (fourth bytes zero), to see where each lands.
const uint32_t kQuadrant[4] = {0x00C01020, 0x0020C010, 0x001020C0, 0x00A0A000};
PictureRef QuadrantPicture(int32_t width, int32_t height, RowOrder order = RowOrder::BottomUp) {
  PictureRef picture = testhost::NewPicture(width, height, 32, order);
  std::vector<uint32_t> words;
  for (int32_t r = 0; r < height; ++r)
    for (int32_t c = 0; c < width; ++c)
      words.push_back(kQuadrant[(c < width / 2 ? 0 : 1) + (r < height / 2 ? 0 : 2)]);
  testhost::WritePixels32(picture, words);
  return picture;
}

// The colour a result pixel must have exactly, or false when it lies near an edge.
bool ExpectedQuadrantColour(SourcePoint s, Size source, uint32_t background, uint32_t* colour) {
  const double halfWidth = source.width / 2, halfHeight = source.height / 2;  // integer halves
  const bool outside =
      s.column < -kEdge || s.column > source.width + kEdge || s.row < -kEdge || s.row > source.height + kEdge;
  if (outside) {
    *colour = background;
    return true;
  }
  const bool inside = s.column > kEdge && s.column < source.width - kEdge && s.row > kEdge &&
                      s.row < source.height - kEdge && fabs(s.column - halfWidth) > kEdge &&
                      fabs(s.row - halfHeight) > kEdge;
  if (!inside) return false;
  *colour = kQuadrant[(s.column < halfWidth ? 0 : 1) + (s.row < halfHeight ? 0 : 2)];
  return true;
}

TEST_F(RotateTest, WorkedExampleMakesFourPicturesInOrder) {
  PictureRef source = Keep(DistinctPicture(100, 50));
  testhost::ClearCallLog();
  PictureRef result = Keep(Rotate(source, 100, kWhite));
  ASSERT_NE(result, nullptr);
  EXPECT_TRUE(SizeOf(result) == (Size{67, 108}));
  EXPECT_EQ(NewPictureSizes(), (std::vector<Size>{{50, 100}, {58, 100}, {58, 108}, {67, 108}}));
  ASSERT_EQ(testhost::NewPictureCalls().back().result, result);

  // Q, U, V made; U released; the result made; V released; Q released.
  std::vector<std::string> sequence;
  for (const std::string& call : testhost::CallLog()) {
    if (call.rfind("newPicture", 0) == 0 || call.rfind("REALUnlockObject", 0) == 0) sequence.push_back(call);
  }
  EXPECT_EQ(sequence, (std::vector<std::string>{"newPicture(50,100,32)", "newPicture(58,100,32)",
                                                "newPicture(58,108,32)", "REALUnlockObject(p3)",
                                                "newPicture(67,108,32)", "REALUnlockObject(p4)",
                                                "REALUnlockObject(p2)"}));
  EXPECT_EQ(testhost::RefCount(result), 1);
  EXPECT_EQ(testhost::Describe(result).descriptionLocks, 0);
  EXPECT_EQ(testhost::Describe(source).descriptionLocks, 0);
  EXPECT_TRUE(testhost::DrawCalls().empty());
}

TEST_F(RotateTest, SizesOfFortyByThirty) {
  struct Case {
    double angle;
    Size result;
    std::vector<Size> made;  // Q, U, V, result; only the copy below one degree
  };
  const Case cases[] = {
      {30, {50, 46}, {{40, 30}, {48, 30}, {48, 46}, {50, 46}}},
      {-30, {50, 46}, {{40, 30}, {48, 30}, {48, 46}, {50, 46}}},
      {45, {50, 50}, {}},
      {135, {50, 50}, {}},
      {315, {50, 50}, {}},
      {359.5, {41, 31}, {}},
      {0.5, {40, 30}, {{40, 30}}},
      {90.0000001, {31, 41}, {{30, 40}, {30, 40}, {30, 41}, {31, 41}}},
      // A negative angle too small to survive normalisation turns by a whole turn, not by none.
      {-1e-20, {41, 31}, {}},
  };
  PictureRef source = Keep(DistinctPicture(40, 30));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.angle);
    const size_t before = testhost::NewPictureCalls().size();
    PictureRef result = Keep(Rotate(source, c.angle, kWhite));
    ASSERT_NE(result, nullptr);
    EXPECT_TRUE(SizeOf(result) == c.result) << SizeOf(result).width << " x " << SizeOf(result).height;
    std::vector<Size> made = NewPictureSizes();
    made.erase(made.begin(), made.begin() + static_cast<ptrdiff_t>(before));
    if (c.made.empty()) {
      EXPECT_EQ(made.size(), 4u);
    } else {
      EXPECT_TRUE(made == c.made);
    }
  }
}

TEST_F(RotateTest, OnePixelAtThirtyDegreesGivesTwoSquare) {
  PictureRef dot = Keep(UniformPicture(1, 1, 0x00336699));
  PictureRef result = Keep(Rotate(dot, 30, 0));
  ASSERT_NE(result, nullptr);
  EXPECT_TRUE(SizeOf(result) == (Size{2, 2}));
}

TEST_F(RotateTest, BelowOneDegreeIsAnExactCopy) {
  PictureRef source = Keep(DistinctPicture(9, 7));
  PictureRef result = Keep(Rotate(source, 0.5, kWhite));
  ASSERT_NE(result, nullptr);
  EXPECT_TRUE(SizeOf(result) == (Size{9, 7}));
  EXPECT_EQ(testhost::ReadPixels32(result), testhost::ReadPixels32(source)) << "all four bytes";
}

TEST_F(RotateTest, ExactAnglesGoToCloneAndTheRightAngleMethods) {
  PictureRef source = Keep(DistinctPicture(5, 3));
  struct Case {
    double angle;
    const char* same;  // the method whose result the angle must give
  };
  const Case cases[] = {{0, "Clone as picture"}, {360, "Clone as picture"}, {-720, "Clone as picture"},
                        {90, kRotate90},         {450, kRotate90},          {-270, kRotate90},
                        {180, kRotate180},       {-180, kRotate180},        {270, kRotate270},
                        {-90, kRotate270}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.angle);
    PictureRef expected = Keep(Method(c.same, source));
    const size_t before = testhost::NewPictureCalls().size();
    PictureRef result = Keep(Rotate(source, c.angle, 0x7F00FF00));
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(testhost::NewPictureCalls().size(), before + 1) << "one picture, no scratch";
    EXPECT_TRUE(SizeOf(result) == SizeOf(expected));
    EXPECT_EQ(testhost::ReadPixels32(result), testhost::ReadPixels32(expected));
  }
}

TEST_F(RotateTest, UniformPictureKeepsItsColourInsideAndTheBackgroundOutside) {
  const uint32_t colour = 0x7F3C5A78;      // its fourth byte does not survive a blend
  const uint32_t background = 0xA5D0E0F0;  // all 32 bits kept where only the fill reached
  const uint32_t blendedColour = colour & 0x00FFFFFF;
  const Size size{41, 31};
  PictureRef source = Keep(UniformPicture(size.width, size.height, colour));
  for (double angle : {30.0, 100.0, 200.0, 300.0, 359.5, 44.0}) {
    SCOPED_TRACE(angle);
    PictureRef result = Keep(Rotate(source, angle, background));
    ASSERT_NE(result, nullptr);
    const Size turned = SizeOf(result);
    const std::vector<uint32_t> words = testhost::ReadPixels32(result);
    int inside = 0, outside = 0, fillOnly = 0;
    for (int32_t r = 0; r < turned.height; ++r) {
      for (int32_t c = 0; c < turned.width; ++c) {
        const uint32_t word = words[static_cast<size_t>(r) * turned.width + c];
        if (word >> 24 != 0) {
          ASSERT_EQ(word, background) << "only the fill keeps a fourth byte: " << r << "," << c;
          ++fillOnly;
        } else {
          // A blend lies between the colour and the background in every channel.
          for (int shift = 0; shift < 24; shift += 8) {
            const uint32_t v = word >> shift & 0xFF, a = colour >> shift & 0xFF,
                           b = background >> shift & 0xFF;
            ASSERT_GE(v, a < b ? a : b) << r << "," << c;
            ASSERT_LE(v, a > b ? a : b) << r << "," << c;
          }
        }
        const SourcePoint s = SourceOf(r, c, turned, size, angle);
        if (s.column > kEdge && s.column < size.width - kEdge && s.row > kEdge &&
            s.row < size.height - kEdge) {
          ASSERT_EQ(word, blendedColour) << r << "," << c;
          ++inside;
        }
        // Outside, the background's colour: its fourth byte too where only the last fill
        // reached, 0 where an earlier pass's fill was blended with itself.
        if (s.column < -kEdge || s.column > size.width + kEdge || s.row < -kEdge ||
            s.row > size.height + kEdge) {
          ASSERT_EQ(word & 0x00FFFFFF, background & 0x00FFFFFF) << r << "," << c;
          ++outside;
        }
      }
    }
    EXPECT_GT(inside, 500);
    // Half a degree leaves no corner uncovered; every larger turn leaves all four to the fill.
    if (angle != 359.5) {
      EXPECT_GT(outside, 0);
      for (size_t corner : {size_t{0}, static_cast<size_t>(turned.width - 1), words.size() - turned.width,
                            words.size() - 1}) {
        EXPECT_EQ(words[corner] & 0x00FFFFFF, background & 0x00FFFFFF) << "corner at " << corner;
      }
      EXPECT_GT(fillOnly, 0);
    }
  }
}

TEST_F(RotateTest, QuadrantsLandWhereATurnCounterClockwiseTakesThem) {
  const Size size{61, 41};
  for (RowOrder order : {RowOrder::BottomUp, RowOrder::TopDown}) {
    testhost::SetNewPictureRowOrder(order);
    PictureRef source = Keep(QuadrantPicture(size.width, size.height, order));
    for (double angle : {1.5, 30.0, -30.0, 44.9, 45.0, 100.0, 135.0, 200.0, 225.0, 300.0, 315.0, 350.0}) {
      SCOPED_TRACE(::testing::Message()
                   << angle << (order == RowOrder::TopDown ? " top-down" : " bottom-up"));
      PictureRef result = Keep(Rotate(source, angle, kWhite));
      ASSERT_NE(result, nullptr);
      const Size turned = SizeOf(result);
      const std::vector<uint32_t> words = testhost::ReadPixels32(result);
      int checked = 0;
      for (int32_t r = 0; r < turned.height; ++r) {
        for (int32_t c = 0; c < turned.width; ++c) {
          uint32_t expected;
          if (!ExpectedQuadrantColour(SourceOf(r, c, turned, size, angle), size, kWhite, &expected)) continue;
          ASSERT_EQ(words[static_cast<size_t>(r) * turned.width + c], expected) << r << "," << c;
          ++checked;
        }
      }
      EXPECT_GT(checked, 1000);
    }
  }
}

TEST_F(RotateTest, RowOrderDoesNotChangeTheStoredResult) {
  PictureRef bottomUp = Keep(DistinctPicture(13, 9, RowOrder::BottomUp));
  PictureRef topDown = Keep(DistinctPicture(13, 9, RowOrder::TopDown));
  for (double angle : {0.5, 30.0, 100.0, 200.0, 300.0}) {
    testhost::SetNewPictureRowOrder(RowOrder::BottomUp);
    PictureRef one = Keep(Rotate(bottomUp, angle, 0x11223344));
    testhost::SetNewPictureRowOrder(RowOrder::TopDown);
    PictureRef other = Keep(Rotate(topDown, angle, 0x11223344));
    ASSERT_NE(one, nullptr);
    ASSERT_NE(other, nullptr);
    EXPECT_TRUE(SizeOf(one) == SizeOf(other)) << angle;
    EXPECT_EQ(testhost::ReadPixels32(one), testhost::ReadPixels32(other)) << angle;
  }
}

TEST_F(RotateTest, TwentyFourBitSourceIsTurnedThroughItsThirtyTwoBitView) {
  const Size size{61, 41};
  PictureRef quadrants = Keep(QuadrantPicture(size.width, size.height));
  PictureRef deep = Keep(testhost::NewPicture(size.width, size.height, 24));
  // The same quadrants at 24 bits: drawn by the host from the 32-bit picture.
  std::vector<uint8_t> bytes = testhost::ReadRowBytes(deep);
  const size_t rowBytes = bytes.size() / size.height;
  for (int32_t r = 0; r < size.height; ++r) {
    for (int32_t c = 0; c < size.width; ++c) {
      const uint32_t colour = testhost::ColorAt(quadrants, r, c);
      for (int k = 0; k < 3; ++k) bytes[r * rowBytes + 3 * c + k] = static_cast<uint8_t>(colour >> (8 * k));
    }
  }
  testhost::WriteRowBytes(deep, bytes);

  for (double angle : {30.0, 100.0}) {
    PictureRef fromDeep = Keep(Rotate(deep, angle, kWhite));
    PictureRef fromWords = Keep(Rotate(quadrants, angle, kWhite));
    ASSERT_NE(fromDeep, nullptr);
    EXPECT_EQ(testhost::Describe(fromDeep).depth, 32);
    EXPECT_EQ(testhost::ReadPixels32(fromDeep), testhost::ReadPixels32(fromWords)) << angle;
  }
}

TEST_F(RotateTest, AnglesThatAreNotFiniteGiveNilAndHugeOnesTurn) {
  PictureRef source = Keep(DistinctPicture(8, 6));
  for (double angle : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                       -std::numeric_limits<double>::infinity()}) {
    EXPECT_EQ(Rotate(source, angle, kWhite), nullptr) << angle;
  }
  EXPECT_TRUE(testhost::NewPictureCalls().empty());

  // Brought into range by remainder: as quick as a small angle, and the same result.
  for (double huge : {1e300, -1e300, 1e17 + 30}) {
    SCOPED_TRACE(huge);
    double normalised = fmod(huge, 360.0);
    if (normalised < 0) normalised += 360.0;
    PictureRef result = Keep(Rotate(source, huge, kWhite));
    PictureRef same = Keep(Rotate(source, normalised, kWhite));
    ASSERT_NE(result, nullptr);
    EXPECT_TRUE(SizeOf(result) == SizeOf(same));
    EXPECT_EQ(testhost::ReadPixels32(result), testhost::ReadPixels32(same));
  }
}

TEST_F(RotateTest, RefusedPicturesGiveNilAndLeaveNothingHeld) {
  EXPECT_EQ(Rotate(nullptr, 30, kWhite), nullptr);
  EXPECT_EQ(Rotate(nullptr, 90, kWhite), nullptr);
  PictureRef foreign = Keep(testhost::NewForeignPicture(10, 10, 32, 2));
  EXPECT_EQ(Rotate(foreign, 30, kWhite), nullptr);
  EXPECT_TRUE(testhost::NewPictureCalls().empty());

  // Q, U, V, result in turn: nil, every scratch picture released, the source unlocked (the
  // fixture's ledger shows anything left over).
  PictureRef source = Keep(DistinctPicture(100, 50));
  for (int n = 1; n <= 4; ++n) {
    SCOPED_TRACE(n);
    const size_t before = testhost::NewPictureCalls().size();
    testhost::RefuseNthNewPicture(n);
    EXPECT_EQ(Rotate(source, 100, kWhite), nullptr);
    EXPECT_EQ(testhost::NewPictureCalls().size(), before + static_cast<size_t>(n)) << "nothing made after";
    EXPECT_EQ(testhost::Describe(source).descriptionLocks, 0);
    for (size_t k = before; k < testhost::NewPictureCalls().size(); ++k)
      EXPECT_FALSE(testhost::IsLive(testhost::NewPictureCalls()[k].result)) << "picture " << k - before + 1;
  }
  testhost::RefuseNthNewPicture(1);
  EXPECT_EQ(Rotate(source, 0.5, kWhite), nullptr) << "the copy below one degree";

  // A 24-bit source makes its 32-bit view first.
  PictureRef deep = Keep(testhost::NewPicture(20, 10, 24));
  for (int n = 1; n <= 5; ++n) {
    testhost::RefuseNthNewPicture(n);
    EXPECT_EQ(Rotate(deep, 30, kWhite), nullptr) << n;
  }
  testhost::RefuseNthNewPicture(0);
}

// A large picture: sizes, the four pictures and nothing more, and pixels where the quadrants go.
TEST_F(RotateTest, LargePictureTurnedByThirtyDegrees) {
  const Size size{4000, 3000};
  PictureRef source = Keep(QuadrantPicture(size.width, size.height));
  PictureRef result = Keep(Rotate(source, 30, kWhite));
  ASSERT_NE(result, nullptr);
  const Size turned = SizeOf(result);
  EXPECT_TRUE(turned == (Size{4965, 4599})) << turned.width << " x " << turned.height;
  EXPECT_EQ(NewPictureSizes(), (std::vector<Size>{{4000, 3000}, {4803, 3000}, {4803, 4599}, {4965, 4599}}));

  // Each quadrant's centre, and the four corners of the result.
  for (int q = 0; q < 4; ++q) {
    const double x = (q % 2 == 0 ? 0.25 : 0.75) * size.width - size.width / 2.0;
    const double y = (q < 2 ? 0.25 : 0.75) * size.height - size.height / 2.0;
    const double rad = 30 * kPi / 180;
    const int32_t column = static_cast<int32_t>(cos(rad) * x - sin(rad) * y + turned.width / 2.0);
    const int32_t row = static_cast<int32_t>(sin(rad) * x + cos(rad) * y + turned.height / 2.0);
    EXPECT_EQ(testhost::ColorAt(result, row, column), kQuadrant[q]) << "quadrant " << q;
  }
  for (int32_t row : {0, turned.height - 1})
    for (int32_t column : {0, turned.width - 1}) EXPECT_EQ(testhost::ColorAt(result, row, column), kWhite);
}

}  // namespace
