/*
 * Checks the quarter turns, the half turn, the mirrors and the plain copy on small planes. A small
 * fixture is compared with results written out by hand, and a larger plane through identities
 * between the routines, such as four quarter turns giving the source back. Copied prepares each
 * destination, and the markers around TestPlane's pixels show stray writes.
 */
#include <gtest/gtest.h>

#include <vector>

#include "tests/kernels/plane_fixture.h"
#include "transform/right_angle_kernels.h"

namespace {

typedef void (*CopyRoutine)(const PixelPlane&, const PixelPlane&);
using Rows = std::vector<std::vector<uint32_t>>;

// p0 ... p5, each with its own fourth byte.
const uint32_t p[6] = {0x11A0B0C0, 0x22A1B1C1, 0x33A2B2C2, 0x44A3B3C3, 0x55A4B4C4, 0xF6A5B5C5};

// Keeps the rows apart, so a comparison also catches a wrong width, which a flat list of the same
// words would hide.
Rows StoredRows(const TestPlane& plane) {
  Rows rows;
  for (int32_t r = 0; r < plane.height(); ++r) rows.push_back(plane.Row(r));
  return rows;
}

// Runs the routine into a fresh destination whose padding differs from the source's.
TestPlane Copied(CopyRoutine copy, const TestPlane& source, bool exchangeSides, int32_t padWords = 2) {
  // A quarter turn swaps the sides, so a 3 x 2 source needs a 2 x 3 destination; the routine gets
  // it already sized.
  TestPlane destination(exchangeSides ? source.height() : source.width(),
                        exchangeSides ? source.width() : source.height(), padWords);
  destination.Fill(0xDEADBEEF);
  copy(source.plane(), destination.plane());
  // The plane inside a TestPlane points into its own vector. Returning it elides or moves that
  // vector, so the pixels stay at their address; a copy would still point at the first one's
  // bytes.
  return destination;
}

struct Case {
  const char* name;
  CopyRoutine copy;
  bool exchangeSides;
  Rows expected;
};

TEST(RightAngleKernels, ThreeByTwoFixtureThroughEveryRoutine) {
  TestPlane source(3, 2);
  for (int k = 0; k < 6; ++k) source.Set(k / 3, k % 3, p[k]);
  // Rotate90 reads the left column from the bottom up to make the first row, p3 p0. Rotate270
  // reads the right column from the top down, p2 p5.
  const Case cases[] = {
      {"Rotate90", CopyRotate90, true, {{p[3], p[0]}, {p[4], p[1]}, {p[5], p[2]}}},
      {"Rotate270", CopyRotate270, true, {{p[2], p[5]}, {p[1], p[4]}, {p[0], p[3]}}},
      {"Rotate180", CopyRotate180, false, {{p[5], p[4], p[3]}, {p[2], p[1], p[0]}}},
      {"HMirror", CopyHMirror, false, {{p[2], p[1], p[0]}, {p[5], p[4], p[3]}}},
      {"VMirror", CopyVMirror, false, {{p[3], p[4], p[5]}, {p[0], p[1], p[2]}}},
      {"Pixels", CopyPixels, false, {{p[0], p[1], p[2]}, {p[3], p[4], p[5]}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestPlane destination = Copied(c.copy, source, c.exchangeSides);
    EXPECT_EQ(StoredRows(destination), c.expected);
    EXPECT_TRUE(destination.OutsideUntouched());
  }
  EXPECT_TRUE(source.OutsideUntouched());
}

TEST(RightAngleKernels, CopyPixelsWithOneStrideCopiesTheWholePlane) {
  // Without padding both planes have rows 20 bytes apart and contiguous pixels, a layout the other
  // tests miss because they pad source and destination differently.
  TestPlane source(5, 3, 0), destination(5, 3, 0);
  source.FillDistinct();
  CopyPixels(source.plane(), destination.plane());
  EXPECT_EQ(destination.Pixels(), source.Pixels());
  EXPECT_TRUE(destination.OutsideUntouched());
}

TEST(RightAngleKernels, OnePixelStaysThatPixel) {
  TestPlane source(1, 1);
  source.Set(0, 0, 0x7F123456);
  for (CopyRoutine copy :
       {CopyRotate90, CopyRotate180, CopyRotate270, CopyHMirror, CopyVMirror, CopyPixels}) {
    TestPlane destination = Copied(copy, source, false);
    EXPECT_EQ(destination.At(0, 0), 0x7F123456u);
    EXPECT_TRUE(destination.OutsideUntouched());
  }
}

TEST(RightAngleKernels, OneRowTurnsIntoOneColumn) {
  const int32_t w = 5;
  TestPlane source(w, 1);
  source.FillDistinct();
  TestPlane turned90 = Copied(CopyRotate90, source, true);
  TestPlane turned270 = Copied(CopyRotate270, source, true);
  ASSERT_EQ(turned90.width(), 1);
  ASSERT_EQ(turned90.height(), w);
  // Rotate90 puts the row's left end on top and Rotate270 its right end: row 0 comes from column 0
  // and column 4.
  for (int32_t i = 0; i < w; ++i) {
    EXPECT_EQ(turned90.At(i, 0), source.At(0, i)) << "row " << i;
    EXPECT_EQ(turned270.At(i, 0), source.At(0, w - 1 - i)) << "row " << i;
  }
  EXPECT_TRUE(turned90.OutsideUntouched());
  EXPECT_TRUE(turned270.OutsideUntouched());
}

TEST(RightAngleKernels, TurnsAndMirrorsComposeAsTheyShould) {
  TestPlane source(7, 5);
  source.FillDistinct(0x5A);
  const std::vector<uint32_t> original = source.Pixels();

  TestPlane quarter = Copied(CopyRotate90, source, true);
  EXPECT_EQ(Copied(CopyRotate270, quarter, true).Pixels(), original);

  // Three more turns of the 5 x 7 quarter swap the sides each time and end at 7 x 5 again.
  TestPlane fourTurns =
      Copied(CopyRotate90, Copied(CopyRotate90, Copied(CopyRotate90, quarter, true), true), true);
  EXPECT_EQ(fourTurns.Pixels(), original) << "four quarter turns";

  EXPECT_EQ(Copied(CopyHMirror, Copied(CopyHMirror, source, false), false).Pixels(), original);
  EXPECT_EQ(Copied(CopyVMirror, Copied(CopyVMirror, source, false), false).Pixels(), original);
  EXPECT_EQ(Copied(CopyVMirror, Copied(CopyHMirror, source, false), false).Pixels(),
            Copied(CopyRotate180, source, false).Pixels());
  EXPECT_EQ(Copied(CopyRotate90, quarter, true).Pixels(), Copied(CopyRotate180, source, false).Pixels());
}

}  // namespace
