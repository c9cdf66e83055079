// The 32-bit view through which pixel walkers read pictures of any depth.
#include "pixels/pixel_view.h"
#include "support/numbered_picture.h"
#include "support/unit_fixture.h"

namespace {

using PixelViewTest = HostedUnitTest;

// Leaves the row order to NumberedPicture's default; the test that varies the order calls
// NumberedPicture itself.
PictureRef Numbered(int32_t width, int32_t height, int32_t depth) {
  return NumberedPicture(width, height, depth, 7, 3);
}

TEST_F(PixelViewTest, AThirtyTwoBitPictureIsItsOwnView) {
  PictureRef picture = Keep(Numbered(5, 3, 32));
  PixelView32 view;
  ASSERT_TRUE(LockPixelView32(&view, picture));
  // With no copy, the view's lock is on the caller's own picture, and the host was asked for no
  // new one.
  EXPECT_EQ(view.copy, nullptr);
  EXPECT_EQ(view.lock.picture, picture);
  EXPECT_TRUE(testhost::NewPictureCalls().empty());
  UnlockPixelView32(&view);
}

// The view's stored row r holds the colours of the picture's stored row r, whether the copy the
// host makes keeps its rows in the picture's order or in the other one.
TEST_F(PixelViewTest, OtherDepthsAreReadThroughADrawnCopyInTheirOwnStoredRows) {
  using testhost::RowOrder;
  // Two depths, two picture orders and two host orders give eight cases, named by the trace when
  // one fails.
  for (int32_t depth : {24, 8}) {
    for (RowOrder pictureOrder : {RowOrder::BottomUp, RowOrder::TopDown}) {
      for (RowOrder hostOrder : {RowOrder::BottomUp, RowOrder::TopDown}) {
        SCOPED_TRACE(::testing::Message()
                     << depth << "-bit, picture top-down " << (pictureOrder == RowOrder::TopDown)
                     << ", copy top-down " << (hostOrder == RowOrder::TopDown));
        // Must come before LockPixelView32, because the copy whose order it decides is made in
        // there.
        testhost::SetNewPictureRowOrder(hostOrder);
        PictureRef picture = Keep(NumberedPicture(5, 3, depth, 7, 3, pictureOrder));
        PixelView32 view;
        ASSERT_TRUE(LockPixelView32(&view, picture));
        ASSERT_NE(view.copy, nullptr);
        EXPECT_EQ(testhost::Describe(view.copy).order, hostOrder);
        EXPECT_EQ(view.lock.depth, 32);
        EXPECT_EQ(view.lock.width, 5);
        EXPECT_EQ(view.lock.height, 3);
        for (int32_t r = 0; r < 3; ++r)
          for (int32_t c = 0; c < 5; ++c) {
            uint32_t word;
            // Row 2, column 3 is read at 2 * rowBytes + 12; memcpy avoids reading a byte pointer
            // as a uint32_t.
            memcpy(&word, view.lock.bits + r * view.lock.rowBytes + 4 * c, 4);
            // Only the low three bytes hold the colour, so the top byte of the copy's word is left
            // out of the comparison.
            EXPECT_EQ(word & 0xFFFFFF, testhost::ColorAt(picture, r, c)) << r << "," << c;
          }
        EXPECT_EQ(testhost::Describe(picture).descriptionLocks, 0);  // only the copy stays locked
        UnlockPixelView32(&view);
      }
    }
  }
}

TEST_F(PixelViewTest, AnUndrawnCopyNeverPassesForThePicture) {
  PictureRef picture = Keep(Numbered(4, 2, 24));
  // With this entry withheld the copy can still be made but not drawn, so the lock has to fail
  // after the copy exists.
  testhost::WithholdEntry("REALGraphicsDC");
  PixelView32 view;
  EXPECT_FALSE(LockPixelView32(&view, picture));
  // Exactly one new picture shows that the failure came after creation. It is an ASSERT because
  // the next line indexes the list, and that line checks that the failed lock let the copy go.
  ASSERT_EQ(testhost::NewPictureCalls().size(), 1u);
  EXPECT_FALSE(testhost::IsLive(testhost::NewPictureCalls()[0].result));
}

TEST_F(PixelViewTest, NoCopyNoView) {
  PictureRef picture = Keep(Numbered(4, 2, 8));
  // A depth of 8 needs a copy, so refusing the first new picture leaves nothing to read through.
  testhost::RefuseNthNewPicture(1);
  PixelView32 view;
  EXPECT_FALSE(LockPixelView32(&view, picture));
  PixelView32 none;
  EXPECT_FALSE(LockPixelView32(&none, nullptr));
}

}  // namespace
