// The fast shear kernels against the plain ones, bit for bit: single lines over seeded random
// cases, every pair of neighbouring channel values, columns sheared in groups, and whole passes of
// rotations.
#include <gtest/gtest.h>

#include <float.h>
#include <limits.h>
#include <math.h>

#include <random>
#include <vector>

#include "tests/kernels/plane_fixture.h"
#include "transform/rotation_plan_kernels.h"
#include "transform/shear_kernels.h"
#include "transform/shear_passes_kernels.h"
#include "transform/shear_passes_reference_kernels.h"
#include "transform/shear_reference_kernels.h"

namespace {

// Fractions where a product's rounding, the 16-bit factor or the ends of the range could go wrong.
std::vector<double> EdgeFractions() {
  // The ends 0 and 1 are in the list themselves, as are values so close to them (DBL_MIN, 1e-300,
  // the largest double below 1) that a product with a channel value may round to the same result
  // as the end itself.
  std::vector<double> f = {0.0,
                           1.0,
                           0.5,
                           0.25,
                           1.0 / 3,
                           2.0 / 3,
                           1.0 / 255,
                           254.0 / 255,
                           1.0 / 65536,
                           65535.0 / 65536,
                           DBL_MIN,
                           1e-300,
                           nextafter(1.0, 0.0),
                           1.0 - 1e-12,
                           1.0 - 1e-9,
                           0.999999};
  // Just either side of fractions of small and large denominators.
  for (double q : {1.0 / 2, 1.0 / 3, 3.0 / 7, 100.0 / 251, 128.0 / 255, 1.0 / 254, 253.0 / 254}) {
    // The neighbouring doubles on each side of q, one step apart from it, so a blend that lands on
    // a rounding boundary at q is tried just below and just above it. With these pairs the list
    // holds 16 + 7 * 2 = 30 fractions.
    f.push_back(nextafter(q, 0.0));
    f.push_back(nextafter(q, 1.0));
  }
  return f;
}

// One line to shear, with no direction of its own: the test lays the same case out once as a row
// and once as a column.
struct LineCase {
  std::vector<uint32_t> source;
  int32_t destinationLength;
  int32_t offset;
  double fraction;
  uint32_t background;
};

// All cases come from one generator in sequence, so adding, removing or reordering a draw changes
// every later case for the same seed.
std::vector<LineCase> RandomLineCases(uint32_t seed, int count) {
  std::mt19937 random(seed);
  const std::vector<double> edges = EdgeFractions();
  std::vector<LineCase> cases;
  for (int k = 0; k < count; ++k) {
    LineCase c;
    // At least one pixel, so no plane built from a case has an empty side. The destination's 1 to
    // 50 pixels are drawn separately and may be fewer or more than the source's.
    const int32_t n = 1 + static_cast<int32_t>(random() % 40);
    for (int32_t x = 0; x < n; ++x) c.source.push_back(static_cast<uint32_t>(random()));
    c.destinationLength = 1 + static_cast<int32_t>(random() % 50);
    // About a quarter of the cases sit within 2 of INT_MIN or INT_MAX, where adding a length to
    // the offset in 32 bits could overflow.
    switch (random() % 8) {
      case 0: c.offset = INT_MIN + static_cast<int32_t>(random() % 3); break;
      case 1: c.offset = INT_MAX - static_cast<int32_t>(random() % 3); break;
      // From -60 to 60, wide enough to miss the destination on both sides: 40 pixels at -60 end
      // before index 0, and an offset of 60 starts past the longest destination of 50.
      default: c.offset = static_cast<int32_t>(random() % 121) - 60; break;
    }
    // A third of the fractions are edge values. The distribution covers the half-open range from 0
    // to 1, so the list is what supplies exactly 1.
    c.fraction = random() % 3 == 0 ? edges[random() % edges.size()]
                                   : std::uniform_real_distribution<double>(0, 1)(random);
    c.background = static_cast<uint32_t>(random());
    cases.push_back(c);
  }
  return cases;
}

TEST(ShearFastKernels, SkewRowAndSkewColumnGiveTheReferenceBits) {
  const std::vector<LineCase> cases = RandomLineCases(20240611, 3000);
  for (size_t k = 0; k < cases.size(); ++k) {
    const LineCase& c = cases[k];
    SCOPED_TRACE(::testing::Message()
                 << "case " << k << ": length " << c.source.size() << " into " << c.destinationLength
                 << ", offset " << c.offset << ", fraction " << c.fraction);
    const int32_t n = static_cast<int32_t>(c.source.size());
    // Rows: the line is row 1 of 3, padded.
    TestPlane rowSource(n, 3, 2), rowFast(c.destinationLength, 3, 1), rowReference(c.destinationLength, 3, 1);
    // The fill comes before the line is set, or it would overwrite it. It gives rows 0 and 2 other
    // contents, so reading the wrong row shows.
    rowSource.FillDistinct();
    for (int32_t x = 0; x < n; ++x) rowSource.Set(1, x, c.source[x]);
    // Both destinations start from the same word because the comparison takes in all three rows: a
    // stray write by the fast kernel to row 0 or 2 then differs from the reference.
    rowFast.Fill(0xDEADBEEF);
    rowReference.Fill(0xDEADBEEF);
    SkewRow(rowSource.plane(), rowFast.plane(), 1, c.offset, c.fraction, c.background);
    SkewRowReference(rowSource.plane(), rowReference.plane(), 1, c.offset, c.fraction, c.background);
    ASSERT_EQ(rowFast.Pixels(), rowReference.Pixels());
    ASSERT_TRUE(rowFast.OutsideUntouched());
    // Columns: the line is column 2 of 5.
    TestPlane columnSource(5, n, 1), columnFast(5, c.destinationLength, 3),
        columnReference(5, c.destinationLength, 3);
    columnSource.FillDistinct();
    // Set takes the row first, so the position along the line is now the row and the column stays
    // 2.
    for (int32_t x = 0; x < n; ++x) columnSource.Set(x, 2, c.source[x]);
    columnFast.Fill(0xDEADBEEF);
    columnReference.Fill(0xDEADBEEF);
    SkewColumn(columnSource.plane(), columnFast.plane(), 2, c.offset, c.fraction, c.background);
    SkewColumnReference(columnSource.plane(), columnReference.plane(), 2, c.offset, c.fraction, c.background);
    ASSERT_EQ(columnFast.Pixels(), columnReference.Pixels());
    ASSERT_TRUE(columnFast.OutsideUntouched());
  }
}

// A long row in which every ordered pair of channel values follows one another, red, green and
// blue each in its own order, so that every (predecessor, pixel) pair of values meets every
// fraction's table, long runs through the four-at-a-time loop included.
TEST(ShearFastKernels, EveryPairOfNeighbouringValuesBlendsAsTheReferenceDoes) {
  std::vector<uint32_t> words;
  for (uint32_t a = 0; a < 256; ++a) {
    for (uint32_t b = 0; b < 256; ++b) {
      // With a = 3 and b = 200, red runs 3 then 200, green 200 then 3, and blue 252 then 55. The
      // fourth bytes alternate and are not zero, so what becomes of them is compared too.
      words.push_back(0x5A000000u | a << 16 | b << 8 | (255 - a));
      words.push_back(0xA5000000u | b << 16 | a << 8 | (255 - b));
    }
  }
  const int32_t n = static_cast<int32_t>(words.size());
  // At offset 2 the n source pixels land on 2 to n + 1 and the trailing pixel on n + 2, the last
  // index, so both ends of the line are compared.
  TestPlane source(n, 1, 0), fast(n + 3, 1, 0), reference(n + 3, 1, 0);
  for (int32_t x = 0; x < n; ++x) source.Set(0, x, words[x]);
  std::vector<double> fractions = EdgeFractions();
  std::mt19937 random(7);
  for (int k = 0; k < 8; ++k) fractions.push_back(std::uniform_real_distribution<double>(0, 1)(random));
  for (double f : fractions) {
    SCOPED_TRACE(::testing::Message() << "fraction " << f);
    SkewRow(source.plane(), fast.plane(), 0, 2, f, 0x80FFFFFF);
    SkewRowReference(source.plane(), reference.plane(), 0, 2, f, 0x80FFFFFF);
    ASSERT_EQ(fast.Pixels(), reference.Pixels());
  }
}

// Groups of columns with their own offsets and fractions, as the second pass hands them over, and
// also in no particular order: long and short sources, some fractions with no 16-bit factor.
TEST(ShearFastKernels, SkewColumnsGivesEachColumnItsReferenceBits) {
  std::mt19937 random(99);
  const std::vector<double> edges = EdgeFractions();
  for (int trial = 0; trial < 300; ++trial) {
    const int32_t width = 1 + static_cast<int32_t>(random() % 40);
    const int32_t height = 1 + static_cast<int32_t>(random() % (trial % 3 == 0 ? 6 : 90));
    const int32_t rows = 1 + static_cast<int32_t>(random() % 120);
    const int32_t count = 1 + static_cast<int32_t>(random() % kSkewColumnsAtOnce);
    const int32_t first = static_cast<int32_t>(random() % static_cast<uint32_t>(width));
    // Cuts the group at the right edge: with width 10, first 7 and count 4, used is 3. As first is
    // below width, at least one column remains.
    const int32_t used = first + count <= width ? count : width - first;
    // Entry k belongs to column first + k, not to column k, and only the first `used` entries are
    // set.
    int32_t offsets[kSkewColumnsAtOnce];
    double fractions[kSkewColumnsAtOnce];
    const bool smooth = trial % 2 == 0;  // offsets drifting by under a pixel, as in a rotation
    double s = std::uniform_real_distribution<double>(-30, 60)(random);
    const double slope = std::uniform_real_distribution<double>(-0.75, 0.75)(random);
    for (int32_t k = 0; k < used; ++k) {
      if (smooth) {
        // floor rather than a plain cast keeps the fraction from going negative: s = -2.25 gives
        // offset -3 and fraction 0.75, where truncation would give -2 and -0.25. As the slope
        // stays within 0.75 either way, neighbouring offsets differ by at most one row.
        offsets[k] = static_cast<int32_t>(floor(s));
        fractions[k] = s - floor(s);
        s += slope;
      } else {
        offsets[k] = static_cast<int32_t>(random() % 200) - 100;
        fractions[k] = random() % 4 == 0 ? edges[random() % edges.size()]
                                         : std::uniform_real_distribution<double>(0, 1)(random);
      }
    }
    const uint32_t background = static_cast<uint32_t>(random());
    SCOPED_TRACE(::testing::Message() << "trial " << trial << ": " << width << " x " << height << " into "
                                      << rows << " rows, columns " << first << " + " << used);
    TestPlane source(width, height, 1), fast(width, rows, 2), reference(width, rows, 2);
    source.FillDistinct(static_cast<uint32_t>(trial));
    fast.Fill(0xDEADBEEF);
    reference.Fill(0xDEADBEEF);
    SkewColumns(source.plane(), fast.plane(), first, used, offsets, fractions, background);
    // The reference works one column at a time. Columns outside the group keep the fill in both
    // planes, so a fast write beyond the group fails the comparison.
    for (int32_t k = 0; k < used; ++k)
      SkewColumnReference(source.plane(), reference.plane(), first + k, offsets[k], fractions[k], background);
    ASSERT_EQ(fast.Pixels(), reference.Pixels());
    ASSERT_TRUE(fast.OutsideUntouched());
  }
}

// A whole group as the second pass hands it over, wider than one walk and taller than one
// stretch of rows, so that the walks meet and each unit starts again from its carry; with offsets
// drifting as in a rotation (units of one, two and three source rows) and with each column's own
// offset and fraction, fractions without a 16-bit factor among them.
TEST(ShearFastKernels, SkewColumnsOverManyWalksAndStretchesGivesTheReferenceBits) {
  std::mt19937 random(2027);
  const std::vector<double> edges = EdgeFractions();
  for (int trial = 0; trial < 6; ++trial) {
    const int32_t width = kSkewColumnsAtOnce + 61, height = 300 + 37 * trial, rows = 700;
    const int32_t first = 29 + trial;
    const int32_t count = kSkewColumnsAtOnce;
    std::vector<int32_t> offsets(count);
    std::vector<double> fractions(count);
    const double slope = trial % 2 == 0 ? std::uniform_real_distribution<double>(-0.72, 0.72)(random) : 0;
    double s = std::uniform_real_distribution<double>(0, 300)(random);
    for (int32_t k = 0; k < count; ++k, s -= slope) {
      if (trial % 2 == 0) {
        offsets[k] = static_cast<int32_t>(floor(s));
        fractions[k] = s - floor(s);
      } else {
        offsets[k] = static_cast<int32_t>(random() % 900) - 400;
        fractions[k] = random() % 4 == 0 ? edges[random() % edges.size()]
                                         : std::uniform_real_distribution<double>(0, 1)(random);
      }
    }
    const uint32_t background = static_cast<uint32_t>(random());
    SCOPED_TRACE(::testing::Message() << "trial " << trial << ": " << width << " x " << height << " into "
                                      << rows << " rows, slope " << slope);
    TestPlane source(width, height, 3), fast(width, rows, 1), reference(width, rows, 1);
    source.FillDistinct(static_cast<uint32_t>(trial));
    fast.Fill(0xDEADBEEF);
    reference.Fill(0xDEADBEEF);
    SkewColumns(source.plane(), fast.plane(), first, count, offsets.data(), fractions.data(), background);
    for (int32_t k = 0; k < count; ++k)
      SkewColumnReference(source.plane(), reference.plane(), first + k, offsets[k], fractions[k], background);
    ASSERT_EQ(fast.Pixels(), reference.Pixels());
    ASSERT_TRUE(fast.OutsideUntouched());
  }
}

// The three passes of whole rotations: the sizes and angles of the rotations, odd sizes,
// one-pixel sides and padded strides.
TEST(ShearFastKernels, ShearPassesGiveTheReferenceBits) {
  struct Rotation {
    int32_t width, height;
    double theta;
  };
  const Rotation rotations[] = {{40, 30, -30},
                                {40, 30, -330},
                                {50, 100, 10},
                                {37, 23, -44.99},
                                {23, 37, 45},
                                {1, 1, -30},
                                {64, 5, -1.5},
                                {5, 64, 20},
                                {200, 130, -17},
                                {130, 200, 33.3},
                                {41, 31, 0.5},
                                {97, 3, -359.5},
                                {3, 97, 359.5},
                                {300, 257, -30},
                                // Planes past the caches, which the row passes write with streaming stores.
                                {1700, 1300, -30},
                                {1300, 1700, 41}};
  for (const Rotation& r : rotations) {
    SCOPED_TRACE(::testing::Message() << r.width << " x " << r.height << " by " << r.theta);
    ShearPlan plan;
    ASSERT_TRUE(PlanShears(r.width, r.height, r.theta, &plan));
    TestPlane q(r.width, r.height, 1);
    q.FillDistinct(static_cast<uint32_t>(r.width));
    TestPlane u(plan.uWidth, plan.height, 2), uReference(plan.uWidth, plan.height, 2);
    ShearFirstPass(plan, q.plane(), u.plane(), 0x7F10E0F0);
    ShearFirstPassReference(plan, q.plane(), uReference.plane(), 0x7F10E0F0);
    ASSERT_EQ(u.Pixels(), uReference.Pixels());
    TestPlane v(plan.uWidth, plan.vHeight, 3), vReference(plan.uWidth, plan.vHeight, 3);
    ShearSecondPass(plan, u.plane(), v.plane(), 0x7F10E0F0);
    ShearSecondPassReference(plan, u.plane(), vReference.plane(), 0x7F10E0F0);
    ASSERT_EQ(v.Pixels(), vReference.Pixels());
    TestPlane result(plan.resultWidth, plan.vHeight, 1), resultReference(plan.resultWidth, plan.vHeight, 1);
    ShearThirdPass(plan, v.plane(), result.plane(), 0x7F10E0F0);
    ShearThirdPassReference(plan, v.plane(), resultReference.plane(), 0x7F10E0F0);
    ASSERT_EQ(result.Pixels(), resultReference.Pixels());
    EXPECT_TRUE(u.OutsideUntouched());
    EXPECT_TRUE(v.OutsideUntouched());
    EXPECT_TRUE(result.OutsideUntouched());
  }
}

// A picture 0 wide or with no rows still shears: every line of U, V and the result is filled, and
// its trailing edge written, without a source pixel read; nothing is written outside the planes.
TEST(ShearFastKernels, ShearPassesOfAnEmptyPictureGiveTheReferenceBits) {
  struct Rotation {
    int32_t width, height;
    double theta;
  };
  const Rotation rotations[] = {{0, 3, -30},   {4, 0, -30},  {0, 0, -30}, {0, 9, 44},
                                {11, 0, -330}, {0, 1, -0.5}, {17, 0, 20}};
  for (const Rotation& r : rotations) {
    SCOPED_TRACE(::testing::Message() << r.width << " x " << r.height << " by " << r.theta);
    ShearPlan plan;
    ASSERT_TRUE(PlanShearsOfAnyPicture(r.width, r.height, r.theta, &plan));
    const TestPlane q(r.width, r.height, 1);
    TestPlane u(plan.uWidth, plan.height, 2), uReference(plan.uWidth, plan.height, 2);
    ShearFirstPass(plan, q.plane(), u.plane(), 0x7F10E0F0);
    ShearFirstPassReference(plan, q.plane(), uReference.plane(), 0x7F10E0F0);
    ASSERT_EQ(u.Pixels(), uReference.Pixels());
    TestPlane v(plan.uWidth, plan.vHeight, 3), vReference(plan.uWidth, plan.vHeight, 3);
    ShearSecondPass(plan, u.plane(), v.plane(), 0x7F10E0F0);
    ShearSecondPassReference(plan, u.plane(), vReference.plane(), 0x7F10E0F0);
    ASSERT_EQ(v.Pixels(), vReference.Pixels());
    TestPlane result(plan.resultWidth, plan.vHeight, 1), resultReference(plan.resultWidth, plan.vHeight, 1);
    ShearThirdPass(plan, v.plane(), result.plane(), 0x7F10E0F0);
    ShearThirdPassReference(plan, v.plane(), resultReference.plane(), 0x7F10E0F0);
    ASSERT_EQ(result.Pixels(), resultReference.Pixels());
    EXPECT_TRUE(u.OutsideUntouched());
    EXPECT_TRUE(v.OutsideUntouched());
    EXPECT_TRUE(result.OutsideUntouched());
  }
}

}  // namespace
