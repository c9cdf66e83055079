// Clone: a new 32-bit picture of the same size with the source drawn into it by the host.
#include "support/numbered_picture.h"
#include "support/plugin_fixture.h"

namespace {

using CloneTest = PluginTest;

// Has spaces, so FindMethod needs the whole declaration to match. The source picture is not in the
// parameter list: for a class method it travels as the first argument.
const char* const kClone = "Clone as picture";

PictureRef Numbered(int32_t width, int32_t height, int32_t depth) {
  return NumberedPicture(width, height, depth, 13, 1);
}

// Colours are compared through ColorAt, not as raw bytes, because 24-bit and 32-bit rows are
// stored differently.
TEST_F(CloneTest, TwentyFourBitPictureBecomesThirtyTwoBitsWithTheSameColours) {
  PictureRef source = Keep(Numbered(30, 20, 24));
  PictureRef clone = Keep(testhost::Invoke<PictureRef>("Picture", kClone, source));
  ASSERT_NE(clone, nullptr);
  testhost::PictureInfo info = testhost::Describe(clone);
  EXPECT_EQ(info.width, 30);
  EXPECT_EQ(info.height, 20);
  EXPECT_EQ(info.depth, 32);
  EXPECT_EQ(info.type, 5);
  for (int32_t r = 0; r < 20; ++r)
    for (int32_t c = 0; c < 30; ++c)
      ASSERT_EQ(testhost::ColorAt(clone, r, c), testhost::ColorAt(source, r, c)) << r << "," << c;

  // One draw at the origin covers the whole source: bottom 20 is the height and right 30 the
  // width.
  ASSERT_EQ(testhost::DrawCalls().size(), 1u);
  const testhost::DrawCall& draw = testhost::DrawCalls()[0];
  EXPECT_EQ(draw.picture, source);
  EXPECT_EQ(draw.rect.top, 0);
  EXPECT_EQ(draw.rect.left, 0);
  EXPECT_EQ(draw.rect.bottom, 20);
  EXPECT_EQ(draw.rect.right, 30);
  EXPECT_EQ(draw.mode, 0);
  // The clone carries just the caller's reference, and the source has gained none from being
  // drawn.
  EXPECT_EQ(testhost::RefCount(clone), 1);
  EXPECT_EQ(testhost::RefCount(source), 1);
}

TEST_F(CloneTest, GlobalCopyGivesTheSameResult) {
  PictureRef source = Keep(Numbered(3, 2, 32));
  // A null class name selects the global method, whose declaration lists the picture as an
  // ordinary parameter.
  PictureRef clone = Keep(testhost::Invoke<PictureRef>(nullptr, "Clone(o as Picture) as picture", source));
  ASSERT_NE(clone, nullptr);
  for (int32_t r = 0; r < 2; ++r)
    for (int32_t c = 0; c < 3; ++c)
      EXPECT_EQ(testhost::ColorAt(clone, r, c), testhost::ColorAt(source, r, c));
}

TEST_F(CloneTest, PicturesThatAreNotDibsAreClonedToo) {
  // A host that asks for no DIB of them; later hosts are tested with the later host.
  ReloadUnderVersion(5.0);
  // The block behind a type 2 description holds no DIB, so the pixels can reach the clone only
  // through the host's drawing.
  PictureRef source = Keep(testhost::NewForeignPicture(6, 4, 32, 2));
  PictureRef clone = Keep(testhost::Invoke<PictureRef>("Picture", kClone, source));
  ASSERT_NE(clone, nullptr);
  EXPECT_EQ(testhost::Describe(clone).type, 5);
  EXPECT_EQ(testhost::Describe(clone).width, 6);
}

TEST_F(CloneTest, Failures) {
  EXPECT_EQ(testhost::Invoke<PictureRef>("Picture", kClone, static_cast<PictureRef>(nullptr)), nullptr);

  PictureRef source = Keep(Numbered(4, 4, 32));
  // Set after the source exists, so that the next newPicture call is the one that gives nil.
  testhost::RefuseNthNewPicture(1);
  EXPECT_EQ(testhost::Invoke<PictureRef>("Picture", kClone, source), nullptr);

  // Wider than a 16-bit rectangle can say: refused before anything is made.
  PictureRef wide = Keep(testhost::NewPicture(40000, 1, 32));
  // The right edge would be 40000, past the 32767 a signed 16-bit field holds. Counts are compared
  // because the refused attempt above may already be in the record.
  size_t before = testhost::NewPictureCalls().size();
  EXPECT_EQ(testhost::Invoke<PictureRef>("Picture", kClone, wide), nullptr);
  EXPECT_EQ(testhost::NewPictureCalls().size(), before);
}

TEST_F(CloneTest, WithoutADeviceContextThePictureComesBackUndrawn) {
  PictureRef source = Keep(Numbered(4, 3, 32));
  testhost::WithholdEntry("REALGraphicsDC");
  PictureRef clone = Keep(testhost::Invoke<PictureRef>("Picture", kClone, source));
  ASSERT_NE(clone, nullptr);
  EXPECT_TRUE(testhost::DrawCalls().empty());
  // Fresh pixels are zero, so a word other than 0 would mean something was drawn.
  for (uint32_t word : testhost::ReadPixels32(clone)) EXPECT_EQ(word, 0u);
}

}  // namespace
