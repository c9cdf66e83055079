/*
 * Checks how a picture's pixels are locked, described and given back, using the in-process host. A
 * test makes a picture, locks it into a PictureLock, compares the fields with values worked out by
 * hand, and unlocks it before the fixture checks the ledger. Failure tests withhold or refuse host
 * entries, then look at the call log, the lock counts or the picture's life to see that nothing
 * stays held. A picture from NewLockedPicture goes back through ReleaseLockedPicture instead of
 * Keep, since the lock record carries its only reference.
 */
#include <windows.h>

#include <cstring>

#include "pixels/picture_lock.h"
#include "support/unit_fixture.h"

namespace {

using PictureLockTest = HostedUnitTest;

// The comparison covers padding as well, so the zero record is filled with memset rather than by
// an initializer.
bool AllZero(const PictureLock& lock) {
  PictureLock zero;
  memset(&zero, 0, sizeof zero);
  return memcmp(&lock, &zero, sizeof lock) == 0;
}

TEST_F(PictureLockTest, NilPictureFailsWithoutCallingTheHost) {
  PictureLock lock;
  // Filled with a non-zero pattern so that the zeros found afterwards must have been written by
  // the failing call.
  memset(&lock, 0xAB, sizeof lock);
  testhost::ClearCallLog();
  EXPECT_FALSE(LockPicturePixels(&lock, nullptr));
  EXPECT_TRUE(AllZero(lock));
  EXPECT_TRUE(testhost::CallLog().empty());
}

// The host does grant this description lock, so the refusal has to undo it exactly once; a second
// unlock would unbalance the count.
TEST_F(PictureLockTest, PictureThatIsNotADibIsRefusedAndItsDescriptionUnlockedOnce) {
  PictureRef picture = Keep(testhost::NewForeignPicture(4, 4, 32, 2));
  testhost::ClearCallLog();
  PictureLock lock;
  EXPECT_FALSE(LockPicturePixels(&lock, picture));
  EXPECT_EQ(CallsNamed("lockPictureDescription"), 1);
  EXPECT_EQ(CallsNamed("unlockPictureDescription"), 1);
  EXPECT_EQ(testhost::Describe(picture).descriptionLocks, 0);
}

TEST_F(PictureLockTest, AbsentDescriptionEntryLeavesAZeroDescriptionAndFails) {
  PictureRef picture = Keep(testhost::NewPicture(4, 4, 32));
  // Withheld only after the picture exists, so the lock is the step that fails. With no entry to
  // fill it, the description stays zero, and type 0 is not the DIB type 5.
  testhost::WithholdEntry("lockPictureDescription");
  PictureLock lock;
  EXPECT_FALSE(LockPicturePixels(&lock, picture));
  EXPECT_EQ(lock.description.type, 0);
  EXPECT_EQ(lock.description.handle, 0u);
}

// The description is the lock's last field: a record too small for what a 5.0 host fills would
// be overrun into whatever lies after the lock.
TEST_F(PictureLockTest, TheHostsWholeDescriptionFitsInsideTheLock) {
  for (double version : {4.9, 5.0, 6.0}) {
    testhost::SetVersion(version);
    PictureRef picture = Keep(testhost::NewPicture(6, 5, 24));
    // The guard bytes have an alignment of 1, so they start right where the lock ends and catch
    // even a one-byte overrun.
    struct {
      PictureLock lock;
      uint8_t after[16];
    } guarded;
    memset(&guarded, 0x3C, sizeof guarded);
    ASSERT_TRUE(LockPicturePixels(&guarded.lock, picture)) << version;
    for (uint8_t byte : guarded.after)
      EXPECT_EQ(byte, 0x3C) << "written past the lock at version " << version;
    EXPECT_EQ(guarded.lock.depth, 24);
    EXPECT_EQ(guarded.lock.width, 6);
    EXPECT_EQ(guarded.lock.height, 5);
    // 6 pixels of 3 bytes make 18, rounded up to a multiple of 4.
    EXPECT_EQ(guarded.lock.rowBytes, 20);
    UnlockPicturePixels(&guarded.lock);
  }
}

TEST_F(PictureLockTest, FieldsOfA32BitPicture) {
  PictureRef picture = Keep(testhost::NewPicture(10, 3, 32));
  // The block is locked just long enough to learn its address, which the fields below are measured
  // from.
  HGLOBAL block = reinterpret_cast<HGLOBAL>(static_cast<uintptr_t>(testhost::Describe(picture).block));
  auto* address = static_cast<uint8_t*>(GlobalLock(block));
  GlobalUnlock(block);

  PictureLock lock;
  ASSERT_TRUE(LockPicturePixels(&lock, picture));
  EXPECT_EQ(lock.depth, 32);
  EXPECT_EQ(lock.rowBytes, 40);
  EXPECT_EQ(lock.width, 10);
  EXPECT_EQ(lock.height, 3);
  EXPECT_EQ(lock.bits, address + 40);  // movable blocks stay put while a lock is held elsewhere
  EXPECT_EQ(lock.header, address);
  EXPECT_EQ(lock.layout.pixelOffset, 40u);
  EXPECT_EQ(lock.layout.rowBytes, 40u);
  EXPECT_EQ(lock.picture, picture);
  EXPECT_EQ(lock.description.type, 5);
  EXPECT_EQ(testhost::Describe(picture).descriptionLocks, 1);
  UnlockPicturePixels(&lock);
  EXPECT_EQ(testhost::Describe(picture).descriptionLocks, 0);
}

TEST_F(PictureLockTest, RowStrideFollowsDepthAndWidth) {
  // A row is padded to whole 32-bit words: 33 pixels at 1 bit need two words, or 8 bytes, while 7
  // pixels at 4 bits are 28 bits and fit in 4 bytes.
  struct Case {
    int32_t width, depth, rowBytes;
  } const cases[] = {{5, 24, 16}, {5, 8, 8}, {33, 1, 8}, {4, 24, 12}, {3, 16, 8}, {7, 4, 4}, {1, 32, 4}};
  for (const Case& c : cases) {
    PictureRef picture = Keep(testhost::NewPicture(c.width, 2, c.depth));
    PictureLock lock;
    ASSERT_TRUE(LockPicturePixels(&lock, picture)) << c.depth;
    EXPECT_EQ(lock.depth, c.depth);
    EXPECT_EQ(lock.rowBytes, c.rowBytes) << c.width << " pixels at " << c.depth << " bits";
    UnlockPicturePixels(&lock);
  }
}

// Locks on one picture nest: each takes its own description lock, both see the same address, and
// each needs its own unlock.
TEST_F(PictureLockTest, OnePictureLockedTwiceAtOnce) {
  PictureRef picture = Keep(testhost::NewPicture(3, 3, 32));
  PictureLock first, second;
  ASSERT_TRUE(LockPicturePixels(&first, picture));
  ASSERT_TRUE(LockPicturePixels(&second, picture));
  EXPECT_EQ(first.bits, second.bits);
  EXPECT_EQ(testhost::Describe(picture).descriptionLocks, 2);
  UnlockPicturePixels(&second);
  UnlockPicturePixels(&first);
}

TEST_F(PictureLockTest, NewLockedPictureIsThirtyTwoBitsOfTheAskedSize) {
  PictureLock lock;
  ASSERT_TRUE(NewLockedPicture(&lock, 7, 9));
  ASSERT_EQ(testhost::NewPictureCalls().size(), 1u);
  EXPECT_EQ(testhost::NewPictureCalls()[0].width, 7);
  EXPECT_EQ(testhost::NewPictureCalls()[0].height, 9);
  EXPECT_EQ(testhost::NewPictureCalls()[0].depth, 32);
  EXPECT_EQ(lock.width, 7);
  EXPECT_EQ(lock.height, 9);
  EXPECT_EQ(lock.rowBytes, 28);
  EXPECT_EQ(lock.depth, 32);
  EXPECT_EQ(testhost::RefCount(lock.picture), 1);
  ReleaseLockedPicture(&lock);
}

// A failed call must leave the record fit for release, so callers can run the same cleanup on both
// paths.
TEST_F(PictureLockTest, NewLockedPictureFailsCleanlyWhenTheHostMakesNone) {
  testhost::RefuseNthNewPicture(1);
  PictureLock lock;
  EXPECT_FALSE(NewLockedPicture(&lock, 7, 9));
  ReleaseLockedPicture(&lock);  // nothing to release: a no-op
}

// Here the picture is made but its lock fails. The caller gets only false, so the routine itself
// has to drop the new reference.
TEST_F(PictureLockTest, NewPictureThatCannotBeLockedIsDropped) {
  testhost::WithholdEntry("lockPictureDescription");
  PictureLock lock;
  EXPECT_FALSE(NewLockedPicture(&lock, 2, 2));
  ASSERT_EQ(testhost::NewPictureCalls().size(), 1u);
  EXPECT_FALSE(testhost::IsLive(testhost::NewPictureCalls()[0].result));
}

TEST_F(PictureLockTest, ReleaseOfAClearedRecordCallsNothing) {
  PictureLock lock;
  memset(&lock, 0, sizeof lock);
  testhost::ClearCallLog();
  ReleaseLockedPicture(&lock);
  EXPECT_TRUE(testhost::CallLog().empty());
}

TEST_F(PictureLockTest, RowOrderIsTheBlocksOwn) {
  // Stored row 0 is the first row in the block whatever the header's height sign says.
  for (testhost::RowOrder order : {testhost::RowOrder::BottomUp, testhost::RowOrder::TopDown}) {
    // The same six words are written for both orders, and the lock must show them in the same
    // places.
    PictureRef picture = Keep(testhost::NewPicture(2, 3, 32, order));
    testhost::WritePixels32(picture, {1, 2, 3, 4, 5, 6});
    PictureLock lock;
    ASSERT_TRUE(LockPicturePixels(&lock, picture));
    uint32_t first, last;
    memcpy(&first, lock.bits, 4);
    // Rows are 8 bytes, so the offset is 2 * 8 + 4 = 20, the sixth word, which holds 6.
    memcpy(&last, lock.bits + 2 * lock.rowBytes + 4, 4);
    EXPECT_EQ(first, 1u);
    EXPECT_EQ(last, 6u);
    UnlockPicturePixels(&lock);
  }
}

}  // namespace
