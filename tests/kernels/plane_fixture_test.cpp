// The kernel tests' plane: FillDistinct keeps its promise on every shape the tests use and up to
// 2^24 pixels, and touches nothing but the pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "tests/kernels/plane_fixture.h"

namespace {

// Wide and tall shapes past 256 columns and 128 rows, where a word built from row and column bytes
// would repeat, and the sizes of the rotation tests.
TEST(PlaneFixture, FillDistinctGivesEveryPixelItsOwnWord) {
  struct Shape {
    int32_t width, height, padWords;
  } const shapes[] = {{1, 1, 0},     {5, 7, 1},     {1100, 21, 0}, {21, 1100, 1}, {257, 129, 2},
                      {131, 133, 5}, {300, 257, 1}, {1, 5000, 0},  {5000, 1, 3}};
  for (const Shape& s : shapes) {
    for (uint32_t seed : {0u, 1u, 0x5Au, 0xFFFFFFFFu}) {
      SCOPED_TRACE(::testing::Message() << s.width << " x " << s.height << " seed " << seed);
      TestPlane plane(s.width, s.height, s.padWords);
      plane.FillDistinct(seed);
      std::vector<uint32_t> words = plane.Pixels();
      for (uint32_t word : words) ASSERT_NE(word >> 24, 0u) << "a zero fourth byte";
      std::sort(words.begin(), words.end());
      EXPECT_EQ(std::adjacent_find(words.begin(), words.end()), words.end()) << "two pixels share a word";
      EXPECT_TRUE(plane.OutsideUntouched());
    }
  }
}

// Where the words of one seed and another, and the fourth bytes, would show a pattern that a
// kernel could copy by accident: they differ from seed to seed and from pixel to pixel.
TEST(PlaneFixture, SeedsAndFourthBytesVary) {
  TestPlane a(13, 11), b(13, 11);
  a.FillDistinct(0);
  b.FillDistinct(1);
  int32_t same = 0;
  std::vector<bool> fourth(256);
  for (int32_t r = 0; r < a.height(); ++r)
    for (int32_t c = 0; c < a.width(); ++c) {
      same += a.At(r, c) == b.At(r, c);
      fourth[a.At(r, c) >> 24] = true;
    }
  EXPECT_EQ(same, 0);
  EXPECT_GT(std::count(fourth.begin(), fourth.end(), true), 60);
}

// Every index below 2^24, through the word the fill gives, for shapes from one column to one row:
// no two pixels share their low three bytes, so none shares its word.
TEST(PlaneFixture, DistinctUpToTwoToTheTwentyFourPixels) {
  constexpr int32_t kPixels = 1 << 24;
  struct Shape {
    int32_t width, height;
  } const shapes[] = {{1, kPixels}, {4096, 4096}, {1100, kPixels / 1100}, {kPixels, 1}};
  std::vector<bool> seen(kPixels);
  for (const Shape& s : shapes) {
    for (uint32_t seed : {0u, 0x3Cu}) {
      SCOPED_TRACE(::testing::Message() << s.width << " x " << s.height << " seed " << seed);
      seen.assign(kPixels, false);
      int64_t repeats = 0;
      for (int32_t r = 0; r < s.height; ++r)
        for (int32_t c = 0; c < s.width; ++c) {
          const uint32_t low = TestPlane::DistinctWord(r, c, s.width, seed) & 0xFFFFFFu;
          repeats += seen[low];
          seen[low] = true;
        }
      EXPECT_EQ(repeats, 0);
    }
  }
}

}  // namespace
