#include <gtest/gtest.h>

#include <limits.h>
#include <math.h>

#include <limits>
#include <vector>

#include "transform/rotation_plan_kernels.h"

namespace {

TEST(RotationPlan, AnglesComeIntoRangeByRemainder) {
  struct Case {
    double angle, expected;
  };
  const Case cases[] = {{30, 30},    {-30, 330}, {360, 0},       {-720, 0},    {450, 90},    {-270, 90},
                        {-180, 180}, {-90, 270}, {359.5, 359.5}, {725.5, 5.5}, {-0.5, 359.5}};
  for (const Case& c : cases) EXPECT_EQ(NormaliseAngle(c.angle), c.expected) << c.angle;

  // A negative remainder too small to survive the addition comes out as 360 itself.
  EXPECT_EQ(NormaliseAngle(-1e-20), 360.0);
  // -0 is not below 0: it stays, and compares equal to 0.
  EXPECT_TRUE(signbit(NormaliseAngle(-0.0)));
  // Huge angles take no longer than small ones (a loop would never end here).
  for (double huge : {1e300, -1e300, std::numeric_limits<double>::max(), 1e17 + 30}) {
    const double a = NormaliseAngle(huge);
    EXPECT_GE(a, 0.0) << huge;
    EXPECT_LT(a, 360.0) << huge;
  }
}

TEST(RotationPlan, QuarterTurnRangesAreOpenBelowAndClosedAbove) {
  struct Case {
    double angle;
    QuarterTurn turn;
    double residual;
  };
  const Case cases[] = {
      {1, QuarterTurn::None, 1},
      {45, QuarterTurn::None, 45},
      {45.0001, QuarterTurn::Rotate90, 45.0001 - 90},
      {90.0000001, QuarterTurn::Rotate90, 90.0000001 - 90},
      {100, QuarterTurn::Rotate90, 10},
      {135, QuarterTurn::Rotate90, 45},
      {135.5, QuarterTurn::Rotate180, -44.5},
      {225, QuarterTurn::Rotate180, 45},
      {225.25, QuarterTurn::Rotate270, -44.75},
      {315, QuarterTurn::Rotate270, 45},
      {315.5, QuarterTurn::None, 315.5},
      {359.5, QuarterTurn::None, 359.5},
      {360, QuarterTurn::None, 360},
  };
  for (const Case& c : cases) {
    double residual = -1;
    EXPECT_EQ(ChooseQuarterTurn(c.angle, &residual), c.turn) << c.angle;
    EXPECT_EQ(residual, c.residual) << c.angle;
  }
}

// 100 x 50 at 100 degrees: a quarter turn makes Q 50 x 100, and the shears turn by -10.
TEST(RotationPlan, WorkedExampleSizesAndFactors) {
  ShearPlan plan;
  ASSERT_TRUE(PlanShears(50, 100, -10, &plan));
  EXPECT_DOUBLE_EQ(plan.sine, -0.17364817766693033);
  EXPECT_DOUBLE_EQ(plan.tangent, -0.08748866352592401);
  EXPECT_DOUBLE_EQ(plan.cosine, 0.984807753012208);
  EXPECT_EQ(plan.uWidth, 58);
  EXPECT_EQ(plan.vHeight, 108);
  EXPECT_EQ(plan.resultWidth, 67);
}

struct Shift {
  int32_t line, offset;
  double fraction;
};

template <typename ForEach>
std::vector<Shift> Record(const ShearPlan& plan, ForEach forEach) {
  std::vector<Shift> shifts;
  forEach(plan, [&](int32_t line, int32_t offset, double fraction) {
    shifts.push_back({line, offset, fraction});
  });
  return shifts;
}

void ExpectLinesInOrder(const std::vector<Shift>& shifts, size_t count) {
  ASSERT_EQ(shifts.size(), count);
  for (size_t n = 0; n < count; ++n) ASSERT_EQ(shifts[n].line, static_cast<int32_t>(n));
}

TEST(RotationPlan, WorkedExampleShiftsOfEachPass) {
  ShearPlan plan;
  ASSERT_TRUE(PlanShears(50, 100, -10, &plan));
  const double kDigits = 1e-5;  // the example's values are given to five places

  // Rows of Q into U, with T < 0 so k = i - 100: every offset 0 or more.
  auto first = Record(plan, [](const ShearPlan& p, auto visit) { ForEachFirstShearShift(p, visit); });
  ExpectLinesInOrder(first, 100);
  EXPECT_EQ(first.front().offset, 8);
  EXPECT_NEAR(first.front().fraction, 0.70512, kDigits);
  EXPECT_EQ(first.back().offset, 0);
  EXPECT_NEAR(first.back().fraction, 0.04374, kDigits);
  for (const Shift& s : first) EXPECT_GE(s.offset, 0) << "row " << s.line;

  // Columns of U into V, starting at (50 - 58) * 0.17364... and growing by 0.17364... a column.
  auto second = Record(plan, [](const ShearPlan& p, auto visit) { ForEachSecondShearShift(p, visit); });
  ExpectLinesInOrder(second, 58);
  EXPECT_EQ(second.front().offset, -2);
  EXPECT_NEAR(second.front().fraction, 0.61081, kDigits);
  EXPECT_EQ(second.back().offset, 8);
  EXPECT_NEAR(second.back().fraction, 0.50876, kDigits);

  // Rows of V into the result, starting at 8.61686... and falling by 0.08748... a row.
  auto third = Record(plan, [](const ShearPlan& p, auto visit) { ForEachThirdShearShift(p, visit); });
  ExpectLinesInOrder(third, 108);
  EXPECT_EQ(third.front().offset, 8);
  EXPECT_NEAR(third.front().fraction, 0.61686, kDigits);
  EXPECT_EQ(third.back().offset, -1);
  EXPECT_NEAR(third.back().fraction, 0.25557, kDigits);

  for (const auto* pass : {&first, &second, &third}) {
    for (const Shift& s : *pass) {
      EXPECT_GE(s.fraction, 0.0);
      EXPECT_LE(s.fraction, 1.0);
    }
  }
}

TEST(RotationPlan, PositiveSineStartsEachPassFromTheOtherEnd) {
  // 40 x 30 at 30 degrees: theta = -30 ... and at -30 degrees (330) theta = -330, whose sine is
  // positive: the second pass starts at (W - 1) * S and the third at (W - 1) * S * -T.
  ShearPlan plan;
  ASSERT_TRUE(PlanShears(40, 30, -330, &plan));
  ASSERT_GT(plan.sine, 0);
  EXPECT_EQ(plan.uWidth, 48);
  EXPECT_EQ(plan.vHeight, 46);
  EXPECT_EQ(plan.resultWidth, 50);
  auto second = Record(plan, [](const ShearPlan& p, auto visit) { ForEachSecondShearShift(p, visit); });
  EXPECT_EQ(second.front().offset, 19);  // 39 * 0.5 = 19.5
  EXPECT_NEAR(second.front().fraction, 0.5, 1e-9);
  auto third = Record(plan, [](const ShearPlan& p, auto visit) { ForEachThirdShearShift(p, visit); });
  EXPECT_NEAR(third.front().offset + third.front().fraction, 19.5 * -plan.tangent, 1e-9);
}

TEST(RotationPlan, OnePixelAtThirtyDegreesGivesTwoSquare) {
  ShearPlan plan;
  ASSERT_TRUE(PlanShears(1, 1, -30, &plan));
  EXPECT_EQ(plan.uWidth, 1);
  EXPECT_EQ(plan.vHeight, 2);
  EXPECT_EQ(plan.resultWidth, 2);
}

TEST(RotationPlan, SizesThatDoNotFitAreRefused) {
  ShearPlan plan;
  EXPECT_FALSE(PlanShears(INT_MAX, 1000, -10, &plan)) << "W1 past 32 bits";
  EXPECT_FALSE(PlanShears(2000000000, 2000000000, -45, &plan)) << "H2 and W3 past 32 bits";
  EXPECT_FALSE(PlanShears(0, 10, -10, &plan));
  EXPECT_FALSE(PlanShears(10, 0, -10, &plan));
  EXPECT_FALSE(PlanShears(10, 10, std::numeric_limits<double>::quiet_NaN(), &plan));
  EXPECT_FALSE(PlanShears(10, 10, std::numeric_limits<double>::infinity(), &plan));
  EXPECT_TRUE(PlanShears(INT_MAX, 1, -1, &plan)) << "the largest widths that fit still plan";
}

// A picture 0 wide or with no rows plans the sizes of the same formulas; U is 0 wide only when
// the picture is.
TEST(RotationPlan, AnEmptyPictureIsPlannedWhenAskedFor) {
  struct Case {
    int32_t width, height;
    int32_t uWidth, vHeight, resultWidth;
  } cases[] = {{0, 3, 0, 3, 2}, {4, 0, 4, 2, 4}, {0, 0, 0, 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height);
    ShearPlan plan;
    EXPECT_FALSE(PlanShears(c.width, c.height, -30, &plan));
    ASSERT_TRUE(PlanShearsOfAnyPicture(c.width, c.height, -30, &plan));
    EXPECT_EQ(plan.uWidth, c.uWidth);
    EXPECT_EQ(plan.vHeight, c.vHeight);
    EXPECT_EQ(plan.resultWidth, c.resultWidth);
  }
  ShearPlan plan;
  EXPECT_FALSE(PlanShearsOfAnyPicture(-1, 3, -30, &plan));
  EXPECT_FALSE(PlanShearsOfAnyPicture(3, -1, -30, &plan));
  EXPECT_FALSE(PlanShearsOfAnyPicture(0, 0, std::numeric_limits<double>::quiet_NaN(), &plan));
}

}  // namespace
