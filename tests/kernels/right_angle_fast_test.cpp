// The tiled quarter turns and the straight passes against the plain loops, on sizes around the
// 4-pixel blocks and the tiles, with padded strides.
#include <gtest/gtest.h>

#include <vector>

#include "pixels/kernel_helpers_kernels.h"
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

// Planes too large for the caches are written with aligned streaming stores: the quarter turns
// move their grid of blocks to where the stores align, the straight passes peel pixels up to it.
// Every base address modulo 16 and a padded stride that breaks the alignment from row to row.
TEST(RightAngleFastKernels, PlanesPastTheCachesGiveTheReferenceBits) {
  struct Large {
    int32_t width, height, destinationPad;
  };
  // 4 * 1500 * 1452 bytes and more: past kStreamingBytes whichever way round.
  const Large shapes[] = {{1500, 1452, 0}, {1452, 1501, 0}, {1499, 1453, 1}};
  for (const Large& shape : shapes) {
    ASSERT_GE(int64_t{4} * shape.width * shape.height, kStreamingBytes);
    for (size_t misalign : {0, 4, 8, 12}) {
      const int32_t w = shape.width, h = shape.height;
      std::vector<uint8_t> sourceBytes(16 + static_cast<size_t>(4) * w * h);
      for (size_t k = 0; k < sourceBytes.size(); ++k)
        sourceBytes[k] = static_cast<uint8_t>(k * 131 + (k >> 9));
      // Both buffers 16-byte aligned by rounding up, then moved by `misalign`.
      auto aligned = [](std::vector<uint8_t>& bytes, size_t by) {
        const auto at = reinterpret_cast<uintptr_t>(bytes.data());
        return bytes.data() + ((16 - (at & 15)) & 15) + by;
      };
      const PixelPlane source = {aligned(sourceBytes, 0), 4 * w, w, h};
      for (const Pair& pair : kPairs) {
        SCOPED_TRACE(::testing::Message()
                     << pair.name << " " << w << " x " << h << ", destination at " << misalign << " past 16");
        const int32_t dw = pair.exchangeSides ? h : w, dh = pair.exchangeSides ? w : h;
        const int32_t rowBytes = 4 * (dw + shape.destinationPad);
        std::vector<uint8_t> fastBytes(32 + static_cast<size_t>(rowBytes) * dh, 0x5C), referenceBytes;
        referenceBytes = fastBytes;
        pair.fast(source, {aligned(fastBytes, misalign), rowBytes, dw, dh});
        pair.reference(source, {aligned(referenceBytes, misalign), rowBytes, dw, dh});
        ASSERT_TRUE(fastBytes == referenceBytes);
      }
      // The top-bottom mirror and the plain copy, against their plain meaning.
      const int32_t rowBytes = 4 * (w + shape.destinationPad);
      std::vector<uint8_t> mirrored(32 + static_cast<size_t>(rowBytes) * h, 0x5C),
          copied = mirrored, expectMirrored = mirrored, expectCopied = mirrored;
      const PixelPlane mirror = {aligned(mirrored, misalign), rowBytes, w, h};
      const PixelPlane copy = {aligned(copied, misalign), rowBytes, w, h};
      CopyVMirror(source, mirror);
      CopyPixels(source, copy);
      for (int32_t r = 0; r < h; ++r) {
        memcpy(aligned(expectMirrored, misalign) + static_cast<size_t>(r) * rowBytes,
               PlaneRow(source, h - 1 - r), static_cast<size_t>(4) * w);
        memcpy(aligned(expectCopied, misalign) + static_cast<size_t>(r) * rowBytes, PlaneRow(source, r),
               static_cast<size_t>(4) * w);
      }
      ASSERT_TRUE(mirrored == expectMirrored) << w << " x " << h << " at " << misalign;
      ASSERT_TRUE(copied == expectCopied) << w << " x " << h << " at " << misalign;
    }
  }
}

}  // namespace
