// Every legal DIB layout read where GDI reads it: DibPixelData, DibToDeviceBitmap and the lock find
// the rows where GDI's own reading of the same block finds them. A host description that disagrees
// with the DIB's header is refused by the lock, before anything is walked.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "pixels/dib_header_kernels.h"
#include "pixels/dib_util.h"
#include "pixels/picture_lock.h"
#include "pixels/pixel_view.h"
#include "support/bitmap_pixels.h"
#include "support/dib_blocks.h"
#include "support/unit_fixture.h"

namespace {

using dib_blocks::kLayouts;
using dib_blocks::Layout;

class DibLayoutTest : public HostedUnitTest {};

// A movable global block holding the bytes; the caller frees it.
HGLOBAL GlobalCopy(const std::vector<uint8_t>& bytes) {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
  memcpy(GlobalLock(block), bytes.data(), bytes.size());
  GlobalUnlock(block);
  return block;
}

TEST_F(DibLayoutTest, RowsAreFoundWhereGdiFindsThem) {
  for (const Layout& l : kLayouts) {
    SCOPED_TRACE(l.name);
    const std::vector<uint8_t> block = dib_blocks::Block(l);
    const std::vector<uint32_t> gdi = dib_blocks::GdiColours(l, block);
    ASSERT_EQ(gdi.size(), static_cast<size_t>(l.width) * dib_blocks::Rows(l));

    const uint8_t* pixels = DibPixelData(block.data(), block.size());
    EXPECT_NE(pixels, nullptr);
    if (pixels == nullptr) continue;
    EXPECT_EQ(pixels - block.data(), l.pixelOffset);
    EXPECT_EQ(dib_blocks::ColoursOfRowsAt(l, block, pixels), gdi);

    HGLOBAL dib = GlobalCopy(block);
    HBITMAP bitmap = DibToDeviceBitmap(dib, nullptr);
    GlobalFree(dib);
    EXPECT_NE(bitmap, nullptr);
    if (bitmap == nullptr) continue;
    EXPECT_EQ(BitmapPixels(bitmap, l.width, dib_blocks::Rows(l)), gdi);
    DeleteObject(bitmap);
  }
}

TEST_F(DibLayoutTest, TheLockAndThe32BitViewWalkTheRowsGdiReads) {
  for (const Layout& l : kLayouts) {
    SCOPED_TRACE(l.name);
    const std::vector<uint8_t> block = dib_blocks::Block(l);
    const std::vector<uint32_t> gdi = dib_blocks::GdiColours(l, block);
    PictureRef picture = Keep(testhost::NewPictureFromBlock(block, l.pixelOffset));
    ASSERT_NE(picture, nullptr);
    PictureLock lock;
    const bool locked = LockPicturePixels(&lock, picture);
    EXPECT_TRUE(locked);
    if (!locked) continue;
    EXPECT_EQ(lock.bits - lock.header, l.pixelOffset);
    // The layout the lock keeps is the one the rows were found by: offset, stride and order.
    EXPECT_EQ(lock.layout.pixelOffset, l.pixelOffset);
    EXPECT_EQ(lock.layout.rowBytes, dib_blocks::RowBytes(l));
    EXPECT_EQ(LockedRowsTopDown(lock), l.height < 0);
    EXPECT_EQ(lock.depth, l.bitCount);
    EXPECT_EQ(lock.rowBytes, static_cast<int32_t>(dib_blocks::RowBytes(l)));
    EXPECT_EQ(lock.width, l.width);
    EXPECT_EQ(lock.height, dib_blocks::Rows(l));
    UnlockPicturePixels(&lock);
    if (l.bitCount != 32) continue;

    // A 32-bit picture is viewed in place: its stored rows, in the block's own order, are GDI's.
    PixelView32 view;
    ASSERT_TRUE(LockPixelView32(&view, picture));
    EXPECT_EQ(view.copy, nullptr);
    const int32_t rows = dib_blocks::Rows(l);
    std::vector<uint32_t> seen;
    for (int32_t top = 0; top < rows; ++top) {
      const int32_t stored = l.height < 0 ? top : rows - 1 - top;
      for (int32_t c = 0; c < l.width; ++c) {
        uint32_t word;
        memcpy(&word, view.lock.bits + stored * view.lock.rowBytes + 4 * c, 4);
        seen.push_back(word & 0xFFFFFFu);
      }
    }
    UnlockPixelView32(&view);
    EXPECT_EQ(seen, gdi);
  }
}

TEST_F(DibLayoutTest, ADescriptionThatDisagreesWithTheHeaderIsRefused) {
  const Layout& l = dib_blocks::kDisagreedLayout;
  const std::vector<uint8_t> block = dib_blocks::Block(l);
  for (const dib_blocks::Disagreement& c : dib_blocks::kDisagreements) {
    SCOPED_TRACE(c.name);
    PictureRef picture =
        Keep(testhost::NewPictureFromBlock(block, l.pixelOffset, c.width, c.height, c.depth));
    ASSERT_NE(picture, nullptr);
    PictureLock lock;
    const int unlocksBefore = CallsNamed("unlockPictureDescription");
    EXPECT_FALSE(LockPicturePixels(&lock, picture));
    EXPECT_EQ(CallsNamed("unlockPictureDescription"), unlocksBefore + 1) << "the description lock is undone";
    EXPECT_EQ(lock.bits, nullptr);
    PixelView32 view;
    EXPECT_FALSE(LockPixelView32(&view, picture));
  }
#if !defined(_WIN64)
  // A host before 5.0 gives no depth: the header's is taken. (Every 64-bit host gives its depth.)
  testhost::SetVersion(4.5);
  PictureRef picture = Keep(testhost::NewPictureFromBlock(block, l.pixelOffset, 0, 0, 24));
  PictureLock lock;
  ASSERT_TRUE(LockPicturePixels(&lock, picture));
  EXPECT_EQ(lock.depth, 32);
  UnlockPicturePixels(&lock);
#endif
}

TEST_F(DibLayoutTest, ABlockTooShortForItsTableOrRowsIsRefused) {
  // 300 colours claimed at 8 bits read 256 entries: the block below holds 20 and the rows after
  // them, so GDI's reading would run past it.
  const Layout claims = {"8 bits, 300 used, in a block sized for 20", 40, 5, 3, 8, false, 300, 20, 120};
  const std::vector<uint8_t> block = dib_blocks::Block(claims);
  EXPECT_EQ(DibPixelData(block.data(), block.size()), nullptr);
  PictureRef picture = Keep(testhost::NewPictureFromBlock(block, claims.pixelOffset));
  ASSERT_NE(picture, nullptr);
  PictureLock lock;
  EXPECT_FALSE(LockPicturePixels(&lock, picture));
  HGLOBAL dib = GlobalCopy(block);
  EXPECT_EQ(DibToDeviceBitmap(dib, nullptr), nullptr);
  GlobalFree(dib);
}

}  // namespace
