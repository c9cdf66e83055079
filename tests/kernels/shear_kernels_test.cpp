#include <gtest/gtest.h>

#include <limits.h>

#include <vector>

#include "tests/kernels/plane_fixture.h"
#include "transform/rotation_plan_kernels.h"
#include "transform/shear_kernels.h"
#include "transform/shear_passes_kernels.h"

namespace {

uint32_t Grey(uint32_t v) { return v << 16 | v << 8 | v; }
uint32_t Rgb(uint32_t r, uint32_t g, uint32_t b) { return r << 16 | g << 8 | b; }

struct LineCase {
  const char* name;
  std::vector<uint32_t> source;
  int32_t destinationLength;
  int32_t offset;
  double fraction;
  uint32_t background;
  std::vector<uint32_t> expected;
};

const std::vector<LineCase>& LineCases() {
  static const std::vector<LineCase> cases = {
      {"half a pixel past one",
       {Grey(200), Grey(100)},
       4,
       1,
       0.5,
       0,
       {Grey(0), Grey(100), Grey(150), Grey(50)}},
      // The first source pixel falls at -1 and is dropped, but its part still carries.
      {"a quarter back by one onto blue",
       {Grey(200), Grey(100)},
       4,
       -1,
       0.25,
       Rgb(0, 0, 255),
       {Grey(125), Rgb(25, 25, 217), Rgb(0, 0, 255), Rgb(0, 0, 255)}},
      // A run of equal pixels keeps its colour but loses its fourth byte; only the fill keeps the
      // background's; the trailing pixel blends the background with the run.
      {"fourth bytes",
       {0xEE102030, 0xEE102030, 0xEE102030},
       7,
       2,
       0.5,
       0x7F0000FF,
       {0x7F0000FF, 0x7F0000FF, Rgb(0x08, 0x10, 0x97), 0x00102030, 0x00102030, Rgb(0x08, 0x10, 0x98),
        0x7F0000FF}},
      // A fraction of 1 acts as one more whole pixel.
      {"fraction one",
       {Grey(10), Grey(20), Grey(30)},
       5,
       0,
       1.0,
       0,
       {Grey(0), Grey(10), Grey(20), Grey(30), 0}},
      {"past the far end", {Grey(10), Grey(20), Grey(30)}, 2, 1, 0.0, 0x01020304, {0x01020304, Grey(10)}},
      {"trailing pixel at 0",
       {Grey(10), Grey(20)},
       3,
       -2,
       0.5,
       0x7F000000,
       {Grey(10), 0x7F000000, 0x7F000000}},
      {"offset beyond the line",
       {Grey(10), Grey(20)},
       3,
       INT_MAX,
       0.5,
       0x7F000001,
       {0x7F000001, 0x7F000001, 0x7F000001}},
      {"offset far before the line",
       {Grey(10), Grey(20)},
       3,
       INT_MIN,
       0.5,
       0x7F000001,
       {0x7F000001, 0x7F000001, 0x7F000001}},
  };
  return cases;
}

TEST(ShearKernels, SkewRowWorksOneStoredRow) {
  for (const LineCase& c : LineCases()) {
    SCOPED_TRACE(c.name);
    const int32_t length = static_cast<int32_t>(c.source.size());
    // Three rows each side, so that a write to the wrong row shows.
    TestPlane source(length, 3), destination(c.destinationLength, 3);
    source.FillDistinct();
    destination.Fill(0xDEADBEEF);
    for (int32_t x = 0; x < length; ++x) source.Set(1, x, c.source[x]);
    SkewRow(source.plane(), destination.plane(), 1, c.offset, c.fraction, c.background);
    EXPECT_EQ(destination.Row(1), c.expected);
    EXPECT_EQ(destination.Row(0), std::vector<uint32_t>(c.destinationLength, 0xDEADBEEF));
    EXPECT_EQ(destination.Row(2), std::vector<uint32_t>(c.destinationLength, 0xDEADBEEF));
    EXPECT_TRUE(destination.OutsideUntouched());
  }
}

TEST(ShearKernels, SkewColumnGivesTheSameValuesDownAColumn) {
  for (const LineCase& c : LineCases()) {
    SCOPED_TRACE(c.name);
    const int32_t length = static_cast<int32_t>(c.source.size());
    TestPlane source(3, length, 2), destination(3, c.destinationLength, 1);
    source.FillDistinct();
    destination.Fill(0xDEADBEEF);
    for (int32_t x = 0; x < length; ++x) source.Set(x, 1, c.source[x]);
    SkewColumn(source.plane(), destination.plane(), 1, c.offset, c.fraction, c.background);
    EXPECT_EQ(destination.Column(1), c.expected);
    EXPECT_EQ(destination.Column(0), std::vector<uint32_t>(c.destinationLength, 0xDEADBEEF));
    EXPECT_EQ(destination.Column(2), std::vector<uint32_t>(c.destinationLength, 0xDEADBEEF));
    EXPECT_TRUE(destination.OutsideUntouched());
  }
}

TEST(ShearKernels, EveryChannelBlendsOnItsOwn) {
  // Distinct channels, so that a channel mixed up with another shows.
  TestPlane source(2, 1), destination(3, 1);
  source.Set(0, 0, Rgb(255, 128, 7));
  source.Set(0, 1, Rgb(3, 60, 250));
  SkewRow(source.plane(), destination.plane(), 0, 0, 0.375, Rgb(90, 0, 200));
  // part(b) = (33, 0, 75); part(p0) = (95, 48, 2); part(p1) = (1, 22, 93).
  EXPECT_EQ(destination.Row(0),
            (std::vector<uint32_t>{Rgb(193, 80, 80), Rgb(97, 86, 159), Rgb(58, 22, 218)}));
}

// Through the three passes of a rotation, a result pixel keeps all 32 bits of the background
// exactly where the third pass's row did not reach: left of its offset and past its row of U's
// width and the trailing pixel. Everything between has a zero fourth byte, the corners' pixels of
// the earlier passes' background included, and those keep the background's colour.
TEST(ShearKernels, OnlyTheLastPassFillKeepsTheBackgroundsFourthByte) {
  struct Rotation {
    int32_t width, height;
    double theta;
  } const rotations[] = {{41, 31, -30},    {41, 31, 30},  {31, 41, 44},
                         {37, 23, -44.99}, {41, 31, 0.5}, {1, 1, -30}};
  const uint32_t background = 0xA5D0E0F0, colour = 0x7F3C5A78;
  for (const Rotation& r : rotations) {
    SCOPED_TRACE(::testing::Message() << r.width << " x " << r.height << " by " << r.theta);
    ShearPlan plan;
    ASSERT_TRUE(PlanShears(r.width, r.height, r.theta, &plan));
    TestPlane q(r.width, r.height), u(plan.uWidth, plan.height), v(plan.uWidth, plan.vHeight),
        result(plan.resultWidth, plan.vHeight);
    q.Fill(colour);
    ShearFirstPass(plan, q.plane(), u.plane(), background);
    ShearSecondPass(plan, u.plane(), v.plane(), background);
    ShearThirdPass(plan, v.plane(), result.plane(), background);
    int32_t fill = 0, innerCorner = 0;
    ForEachThirdShearShift(plan, [&](int32_t row, int32_t offset, double) {
      for (int32_t c = 0; c < result.width(); ++c) {
        const uint32_t word = result.At(row, c);
        if (c < offset || c > static_cast<int64_t>(offset) + plan.uWidth) {
          ASSERT_EQ(word, background) << row << "," << c;
          ++fill;
        } else {
          ASSERT_EQ(word >> 24, 0u) << row << "," << c;
          innerCorner += word == (background & 0x00FFFFFF);
        }
      }
    });
    // Every turn but the smallest leaves corners to both kinds of fill.
    if (r.width > 1 && r.theta != 0.5) {
      EXPECT_GT(fill, 0);
      EXPECT_GT(innerCorner, 0);
    }
  }
}

}  // namespace
