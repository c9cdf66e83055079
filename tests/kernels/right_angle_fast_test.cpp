// The tiled quarter turns and the straight passes against the plain loops, on sizes around the
// 4-pixel blocks and the tiles, with padded strides.
#include <gtest/gtest.h>

#include <vector>

#include "tests/kernels/plane_fixture.h"
#include "transform/right_angle_kernels.h"
#include "transform/right_angle_reference_kernels.h"

namespace {

typedef void (*CopyRoutine)(const PixelPlane&, const PixelPlane&);

struct Pair {
  const char* name;
  CopyRoutine fast, reference;
  bool exchangeSides;
};

const Pair kPairs[] = {
    {"Rotate90", CopyRotate90, CopyRotate90Reference, true},
    {"Rotate270", CopyRotate270, CopyRotate270Reference, true},
    {"Rotate180", CopyRotate180, CopyRotate180Reference, false},
    {"HMirror", CopyHMirror, CopyHMirrorReference, false},
};

struct Shape {
  int32_t width, height, sourcePad, destinationPad;
};

// Below, at and past a block of 4 or 8, a tile of 64 and a band of 1024 rows, single rows and
// columns, width != height.
const Shape kShapes[] = {
    {1, 1, 0, 0},   {3, 2, 1, 2},   {4, 4, 0, 0},     {5, 7, 3, 1},     {8, 3, 0, 5},    {1, 9, 2, 0},
    {9, 1, 0, 2},   {64, 64, 0, 0}, {65, 63, 1, 3},   {130, 67, 2, 1},  {67, 130, 0, 7}, {131, 133, 5, 0},
    {256, 5, 0, 0}, {7, 257, 1, 1}, {21, 1100, 1, 2}, {1100, 21, 0, 1},
};

TEST(RightAngleFastKernels, GiveTheReferenceBitsOnEveryShape) {
  for (const Shape& shape : kShapes) {
    TestPlane source(shape.width, shape.height, shape.sourcePad);
    source.FillDistinct(0x3C);
    for (const Pair& pair : kPairs) {
      SCOPED_TRACE(::testing::Message() << pair.name << " " << shape.width << " x " << shape.height);
      const int32_t w = pair.exchangeSides ? shape.height : shape.width;
      const int32_t h = pair.exchangeSides ? shape.width : shape.height;
      TestPlane fast(w, h, shape.destinationPad), reference(w, h, shape.destinationPad);
      fast.Fill(0xDEADBEEF);
      reference.Fill(0xDEADBEEF);
      pair.fast(source.plane(), fast.plane());
      pair.reference(source.plane(), reference.plane());
      EXPECT_EQ(fast.Pixels(), reference.Pixels());
      EXPECT_TRUE(fast.OutsideUntouched());
    }
    EXPECT_TRUE(source.OutsideUntouched());
  }
}

// A plane whose rows start 4 bytes past a 16-byte boundary: the fast paths need no alignment.
TEST(RightAngleFastKernels, RowsNeedNoAlignment) {
  const int32_t w = 13, h = 11;
  std::vector<uint8_t> sourceBytes(4 + 4 * 17 * h + 16), fastBytes(4 + 4 * 15 * w + 16),
      referenceBytes(fastBytes.size());
  for (size_t k = 0; k < sourceBytes.size(); ++k) sourceBytes[k] = static_cast<uint8_t>(k * 7 + 1);
  const PixelPlane source = {sourceBytes.data() + 4, 4 * 17, w, h};
  for (const Pair& pair : kPairs) {
    SCOPED_TRACE(pair.name);
    fastBytes.assign(fastBytes.size(), 0);
    referenceBytes.assign(referenceBytes.size(), 0);
    const int32_t dw = pair.exchangeSides ? h : w, dh = pair.exchangeSides ? w : h;
    pair.fast(source, {fastBytes.data() + 4, 4 * 15, dw, dh});
    pair.reference(source, {referenceBytes.data() + 4, 4 * 15, dw, dh});
    EXPECT_EQ(fastBytes, referenceBytes);
  }
}

}  // namespace
