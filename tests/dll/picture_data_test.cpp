// The Windows data behind a picture (DataType, DataHandle, MakeHBITMAP) and Bitmap.
#include <windows.h>

#include <stdio.h>

#include <vector>

#include "support/bitmap_pixels.h"
#include "support/numbered_picture.h"
#include "support/plugin_fixture.h"

namespace {

const char* const kDataType = "DataType as integer";
const char* const kDataHandle = "DataHandle as integer";
const char* const kMakeHBITMAP = "MakeHBITMAP as integer";
const char* const kBitmap = "Bitmap as picture";

// Typed as PictureRef, so that Invoke receives a null picture argument and not a bare nullptr.
const PictureRef kNil = nullptr;

// The 29 and 3 are the same for all pictures made here, so the tests vary only size, depth and row
// order.
PictureRef Numbered(int32_t width, int32_t height, int32_t depth,
                    testhost::RowOrder order = testhost::RowOrder::BottomUp) {
  return NumberedPicture(width, height, depth, 29, 3, order);
}

using PictureDataTest = PluginTest;

TEST_F(PictureDataTest, DataTypeAndHandleComeFromTheDescription) {
  // A host that asks for no DIB of a picture it describes otherwise; later hosts are tested with
  // the later host.
  ReloadUnderVersion(5.0);
  PictureRef dib = Keep(Numbered(3, 2, 32));
  PictureRef foreign = Keep(testhost::NewForeignPicture(4, 3, 24, 2));
  EXPECT_EQ(testhost::Invoke<int32_t>("Picture", kDataType, dib), 5);
  // 2 is the last argument given to NewForeignPicture above: the type is passed on from the
  // description as it stands.
  EXPECT_EQ(testhost::Invoke<int32_t>("Picture", kDataType, foreign), 2);
  // DataHandle is declared as a signed integer, so the result is made unsigned before it is
  // compared with the block; a handle with its top bit set would otherwise come out negative.
  EXPECT_EQ(static_cast<uint32_t>(testhost::Invoke<int32_t>("Picture", kDataHandle, dib)),
            testhost::Describe(dib).block);
  EXPECT_EQ(static_cast<uint32_t>(testhost::Invoke<int32_t>("Picture", kDataHandle, foreign)),
            testhost::Describe(foreign).block);
  EXPECT_EQ(testhost::Invoke<int32_t>("Picture", kDataType, kNil), -1);
  EXPECT_EQ(testhost::Invoke<int32_t>("Picture", kDataHandle, kNil), -1);
  // A lock count back at 0 shows that both methods gave up the description after reading it.
  EXPECT_EQ(testhost::Describe(dib).descriptionLocks, 0);
  EXPECT_EQ(testhost::Describe(foreign).descriptionLocks, 0);
}

// Without the host's lock entry nothing was locked, so nothing may be unlocked either: the host
// counts an unlock without its lock as an error, which the fixture's ledger reports.
TEST_F(PictureDataTest, WithoutTheDescriptionEntryNothingIsUnlocked) {
  PictureRef dib = Keep(Numbered(3, 2, 32));
  testhost::WithholdEntry("lockPictureDescription");
  // Here the answer is 0 and not the -1 given for nil: there is a picture, but its description
  // cannot be read.
  EXPECT_EQ(testhost::Invoke<int32_t>("Picture", kDataType, dib), 0);
  EXPECT_EQ(testhost::Invoke<int32_t>("Picture", kDataHandle, dib), 0);
  EXPECT_EQ(testhost::Invoke<int32_t>("Picture", kMakeHBITMAP, dib), 0);
  EXPECT_EQ(testhost::Invoke<PictureRef>("Picture", "Clone as picture", dib), nullptr);
  EXPECT_EQ(testhost::Invoke<PictureRef>("Picture", kBitmap, dib), nullptr);
  EXPECT_TRUE(testhost::Errors().empty());
}

TEST_F(PictureDataTest, MakeHBITMAPHoldsThePicturesPixels) {
  // Apart from the 32-bit case, no row fills a whole number of four-byte units: 7 pixels of 24
  // bits take 21 bytes and are stored in 24, and 33 pixels of 1 bit take 5 bytes and are stored in
  // 8. Code that ignores the padding would shift every row after the first.
  struct Case {
    int32_t width, height, depth;
    testhost::RowOrder order;
  } cases[] = {
      {5, 3, 32, testhost::RowOrder::BottomUp},
      {5, 3, 24, testhost::RowOrder::BottomUp},  // padded rows
      {7, 4, 24, testhost::RowOrder::TopDown},
      {7, 2, 8, testhost::RowOrder::BottomUp},  // the pixels lie behind a 256-entry table
      {9, 3, 4, testhost::RowOrder::BottomUp},
      {33, 2, 1, testhost::RowOrder::TopDown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << "x" << c.depth);
    PictureRef picture = Numbered(c.width, c.height, c.depth, c.order);
    // The method returns the handle as a plain integer, and the step through uintptr_t brings it
    // to pointer width before the cast.
    auto bitmap = reinterpret_cast<HBITMAP>(
        static_cast<uintptr_t>(testhost::Invoke<int32_t>("Picture", kMakeHBITMAP, picture)));
    ASSERT_NE(bitmap, nullptr);
    // The bitmap is the one thing the DLL made and kept: it is the caller's to delete.
    char handedOn[96];
    snprintf(handedOn, sizeof handedOn, "the plug-in's CreateDIBitmap object %p was never deleted\n",
             static_cast<void*>(bitmap));
    EXPECT_EQ(LedgerBeyondLiveObjects(), handedOn);
    BITMAP described = {};
    ASSERT_NE(GetObjectA(bitmap, sizeof described, &described), 0);
    EXPECT_EQ(described.bmWidth, c.width);
    EXPECT_EQ(described.bmHeight, c.height);
    std::vector<uint32_t> pixels = BitmapPixels(bitmap, c.width, c.height);
    for (int32_t y = 0; y < c.height; ++y) {
      // ColorAt takes the row as the picture stores it, while the bitmap's pixels are listed from
      // the top. In a bottom-up picture 3 rows high, y = 0 is therefore stored row 2.
      int32_t row = c.order == testhost::RowOrder::BottomUp ? c.height - 1 - y : y;
      for (int32_t x = 0; x < c.width; ++x)
        ASSERT_EQ(pixels[static_cast<size_t>(y * c.width + x)], testhost::ColorAt(picture, row, x))
            << x << "," << y;
    }
    DeleteObject(bitmap);
    // The entry goes away only through the test's own DeleteObject, which confirms that the DLL
    // held nothing else.
    EXPECT_EQ(LedgerBeyondLiveObjects(), "");
    EXPECT_EQ(testhost::Describe(picture).descriptionLocks, 0);
    testhost::Release(picture);
  }
}

TEST_F(PictureDataTest, MakeHBITMAPGivesZeroForNilAndForAPictureThatIsNotADib) {
  EXPECT_EQ(testhost::Invoke<int32_t>("Picture", kMakeHBITMAP, kNil), 0);
  PictureRef foreign = Keep(testhost::NewForeignPicture(6, 4, 32, 2));
  EXPECT_EQ(testhost::Invoke<int32_t>("Picture", kMakeHBITMAP, foreign), 0);
  // Its handle was never treated as a DIB.
  EXPECT_EQ(testhost::WindowsCallCount("GlobalLock"), 0);
  EXPECT_EQ(testhost::WindowsCallCount("CreateDIBitmap"), 0);
  EXPECT_EQ(testhost::Describe(foreign).descriptionLocks, 0);
}

TEST_F(PictureDataTest, MakeHBITMAPFailuresGiveZeroAndGiveEverythingBack) {
  PictureRef picture = Keep(Numbered(4, 3, 32));
  // Each call fails at a point where different things are held. If CreateDIBitmap fails, the
  // locked pixels, the screen context and the description all have to be given back.
  for (const char* call : {"GlobalLock", "GetDC", "CreateDIBitmap"}) {
    SCOPED_TRACE(call);
    const int failed = testhost::WindowsCallsFailed();
    ASSERT_TRUE(testhost::FailNthWindowsCall(call, 1));
    EXPECT_EQ(testhost::Invoke<int32_t>("Picture", kMakeHBITMAP, picture), 0);
    // The number of failed calls adds up over the loop, so it is compared with the value taken
    // before. One more shows that the planned failure really occurred and caused the 0.
    EXPECT_EQ(testhost::WindowsCallsFailed(), failed + 1);
    EXPECT_EQ(LedgerBeyondLiveObjects(), "");
    EXPECT_EQ(testhost::Describe(picture).descriptionLocks, 0);
  }
}

TEST_F(PictureDataTest, BitmapOfA32BitPictureIsThePictureWithOneMoreReference) {
  PictureRef picture = Keep(Numbered(3, 2, 32));
  // The result is the same object but carries a reference of its own, so it goes through Keep
  // separately from the picture.
  PictureRef bitmap = Keep(testhost::Invoke<PictureRef>("Picture", kBitmap, picture));
  EXPECT_EQ(bitmap, picture);
  EXPECT_EQ(testhost::RefCount(picture), 2);
  EXPECT_TRUE(testhost::NewPictureCalls().empty());
}

TEST_F(PictureDataTest, BitmapOfAnotherDepthIsA32BitClone) {
  for (int32_t depth : {24, 8}) {
    SCOPED_TRACE(depth);
    PictureRef picture = Keep(Numbered(5, 3, depth));
    PictureRef bitmap = Keep(testhost::Invoke<PictureRef>("Picture", kBitmap, picture));
    ASSERT_NE(bitmap, nullptr);
    EXPECT_NE(bitmap, picture);
    EXPECT_EQ(testhost::RefCount(bitmap), 1);
    // Unlike in the 32-bit case, the source gains no reference, since the result is a separate
    // picture.
    EXPECT_EQ(testhost::RefCount(picture), 1);
    testhost::PictureInfo info = testhost::Describe(bitmap);
    EXPECT_EQ(info.depth, 32);
    EXPECT_EQ(info.width, 5);
    EXPECT_EQ(info.height, 3);
    for (int32_t r = 0; r < 3; ++r)
      for (int32_t c = 0; c < 5; ++c)
        EXPECT_EQ(testhost::ColorAt(bitmap, r, c), testhost::ColorAt(picture, r, c));
    EXPECT_EQ(testhost::Describe(picture).descriptionLocks, 0);
  }
}

TEST_F(PictureDataTest, BitmapGivesNilWhereThePixelsCannotBeLocked) {
  EXPECT_EQ(testhost::Invoke<PictureRef>("Picture", kBitmap, kNil), nullptr);
  // Clone could copy it, but its pixels cannot be locked.
  PictureRef foreign = Keep(testhost::NewForeignPicture(4, 3, 24, 2));
  EXPECT_EQ(testhost::Invoke<PictureRef>("Picture", kBitmap, foreign), nullptr);
  // The empty log shows that no copy was begun for nil or for the foreign picture.
  EXPECT_TRUE(testhost::NewPictureCalls().empty());
  PictureRef picture = Keep(Numbered(4, 3, 32));
  // A 32-bit picture would normally come back as itself, yet a failed lock still gives nil. The
  // count of 1 below shows that no reference was left behind on that path.
  ASSERT_TRUE(testhost::FailNthWindowsCall("GlobalLock", 1));
  EXPECT_EQ(testhost::Invoke<PictureRef>("Picture", kBitmap, picture), nullptr);
  EXPECT_EQ(testhost::WindowsCallsFailed(), 1);
  EXPECT_EQ(testhost::RefCount(picture), 1);
}

}  // namespace
