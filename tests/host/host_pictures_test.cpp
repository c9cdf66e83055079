// Host pictures: their DIB blocks, nested description locks, the section kept in step with the
// block, drawing, DIBs handed over with REALBuildPictureFromDIB and pictures of another type.
#include <windows.h>

#include <string.h>

#include "pixels/picture_lock.h"
#include "tests/host/host_fixture.h"

namespace {

using testhost::Describe;
using testhost::Errors;
using testhost::LedgerProblems;
using testhost::RowOrder;

HGLOBAL HandleOf(const PictureDescription& description) {
  // The handle is an integer in the record. Going through uintptr_t gives it the width of a
  // pointer before it is reinterpreted as one.
  return reinterpret_cast<HGLOBAL>(static_cast<uintptr_t>(description.handle));
}

// A distinct value in every pixel, with a non-zero fourth byte.
std::vector<uint32_t> DistinctWords(int count) {
  std::vector<uint32_t> words;
  // For i = 0 this gives 0x5A010203, for i = 1 0x5A120406. The tests ask for at most 15 words, so
  // i << 20 stays below the top byte and that byte remains 0x5A.
  for (int i = 0; i < count; ++i) words.push_back(0x5A000000u | ((0x10203u * (i + 1)) ^ (i << 20)));
  return words;
}

// Visible row (0 at the top) of a stored row.
int VisibleRow(RowOrder order, int height, int stored) {
  // With height 3, stored row 0 of a bottom-up picture is visible row 2. The mapping is its own
  // inverse, so it also turns a visible row into a stored one.
  return order == RowOrder::BottomUp ? height - 1 - stored : stored;
}

TEST_F(HostTest, NewPictureIsAPackedDibOfTheAskedFormat) {
  struct Case {
    int32_t width, height, depth;
    RowOrder order;
    int32_t tableEntries, rowBytes;
  };
  // The widths are chosen so that most rows need padding to four bytes: 33 pixels at 1 bit take 8
  // bytes, 5 at 4 bits take 4, and 5 at 24 bits take 16 for 15 bytes of colour.
  const Case cases[] = {
      {33, 3, 1, RowOrder::BottomUp, 2, 8},  {5, 2, 4, RowOrder::TopDown, 16, 4},
      {5, 7, 8, RowOrder::BottomUp, 256, 8}, {3, 2, 16, RowOrder::BottomUp, 0, 8},
      {5, 4, 24, RowOrder::TopDown, 0, 16},  {7, 9, 32, RowOrder::BottomUp, 0, 28},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.depth);
    // Applies to pictures made afterwards, so it has to come before newPicture.
    testhost::SetNewPictureRowOrder(c.order);
    PictureRef picture = host::newPicture(c.width, c.height, c.depth);
    ASSERT_NE(picture, nullptr);
    PictureDescription description = {};
    host::lockPictureDescription(picture, &description);
    EXPECT_EQ(description.type, 5);
    EXPECT_EQ(description.width, c.width);
    EXPECT_EQ(description.height, c.height);
    HGLOBAL block = HandleOf(description);
    // At least this much, not exactly: the host keeps guard bytes past the pixels, and GlobalSize
    // may report a rounded size. The 1-bit case needs 40 + 8 + 24 = 72 bytes.
    EXPECT_GE(GlobalSize(block), 40u + 4u * c.tableEntries + c.rowBytes * c.height);
    const auto* bytes = static_cast<const uint8_t*>(GlobalLock(block));
    // For a fixed block the handle is the address itself, and code that forgot GlobalLock would
    // pass unnoticed. A movable block makes the two differ.
    EXPECT_NE(static_cast<const void*>(bytes), static_cast<void*>(block)) << "a movable block";
    BITMAPINFOHEADER header;
    memcpy(&header, bytes, sizeof header);
    EXPECT_EQ(header.biSize, 40u);
    EXPECT_EQ(header.biWidth, c.width);
    // In a DIB header a negative height marks rows stored from the top down.
    EXPECT_EQ(header.biHeight, c.order == RowOrder::BottomUp ? c.height : -c.height);
    EXPECT_EQ(header.biBitCount, c.depth);
    EXPECT_EQ(header.biCompression, static_cast<DWORD>(BI_RGB));
    if (c.tableEntries > 0) {
      uint32_t first, last;
      // The table starts at byte 40 with black and ends with white. With 256 entries the last one
      // lies at 40 + 4 * 255 = 1060.
      memcpy(&first, bytes + 40, 4);
      memcpy(&last, bytes + 40 + 4 * (c.tableEntries - 1), 4);
      EXPECT_EQ(first, 0u);
      EXPECT_EQ(last, 0xFFFFFFu);
    }
    const uint8_t* pixels = bytes + 40 + 4 * c.tableEntries;
    EXPECT_EQ(std::vector<uint8_t>(pixels, pixels + c.rowBytes * c.height),
              std::vector<uint8_t>(static_cast<size_t>(c.rowBytes * c.height), 0));
    // The block is unlocked before the description: the host checks for remaining GlobalLocks when
    // the description is unlocked, and would report one here.
    GlobalUnlock(block);
    host::unlockPictureDescription(picture);
    EXPECT_EQ(Describe(picture).order, c.order);
    host::REALUnlockObject(picture);
  }
  EXPECT_EQ(LedgerProblems(), "");
}

TEST_F(HostTest, NewPictureRefusesWhatNoDibHolds) {
  // Zero and negative sizes, depths no picture has, and sizes that overflow. 65536 x 16385 at 32
  // bits needs 2^32 + 2^18 bytes, which 32-bit arithmetic would wrap to 262144 and so take for a
  // small picture.
  const int32_t cases[][3] = {{0, 5, 32}, {5, 0, 32}, {5, -1, 32},        {5, 5, 2},
                              {5, 5, 0},  {5, 5, 64}, {65536, 16385, 32}, {INT32_MAX, INT32_MAX, 32}};
  for (const auto& c : cases)
    EXPECT_EQ(host::newPicture(c[0], c[1], c[2]), nullptr) << c[0] << " x " << c[1] << " x " << c[2];
  // Refusing is an ordinary answer: nil, with no host error and no object left behind.
  EXPECT_EQ(LedgerProblems(), "");
}

// Asked to, the host makes pictures 0 wide or with no rows: a header alone, whose graphics
// object's context draws nothing.
TEST_F(HostTest, EmptyPicturesAreMadeWhenAskedFor) {
  testhost::SetMakesEmptyPictures(true);
  // The first element names its type so that the list's element type can be deduced; the others
  // are converted to it.
  for (const auto& size : {std::pair<int32_t, int32_t>{0, 3}, {4, 0}, {0, 0}}) {
    SCOPED_TRACE(::testing::Message() << size.first << " x " << size.second);
    PictureRef picture = host::newPicture(size.first, size.second, 32);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(Describe(picture).width, size.first);
    EXPECT_EQ(Describe(picture).height, size.second);
    EXPECT_TRUE(testhost::ReadRowBytes(picture).empty());
    EXPECT_EQ(testhost::ReadBlockBytes(picture).size(), 40u);
    PictureLock lock;
    // Locking an empty picture succeeds, so success alone does not mean there are pixels to touch.
    // Callers have to look at width and height.
    ASSERT_TRUE(LockPicturePixels(&lock, picture));
    EXPECT_EQ(lock.width, size.first);
    EXPECT_EQ(lock.height, size.second);
    UnlockPicturePixels(&lock);
    GraphicsRef graphics = host::pluginPictureGraphicsGetter(picture);
    ASSERT_NE(graphics, nullptr);
    EXPECT_NE(host::REALGraphicsDC(graphics), nullptr);
    host::REALGraphicsReleaseDC(graphics);  // a host since 2016 lends it
    host::REALUnlockObject(picture);
  }
  // The switch admits zero and nothing below it.
  EXPECT_EQ(host::newPicture(-1, 3, 32), nullptr);
  EXPECT_EQ(LedgerProblems(), "");
}

// The Nth newPicture answers otherwise than asked, with a guard zone past its pixels that spans
// the 32-bit picture asked for; the calls before and after it are answered as asked.
TEST_F(HostTest, ANewPictureMayBeAnsweredWithAnotherSizeOrDepth) {
  const struct {
    testhost::NewPictureAnswer answer;
    int32_t width, height, depth;
  } cases[] = {{testhost::NewPictureAnswer::Larger, 9, 10, 32},
               {testhost::NewPictureAnswer::Smaller, 5, 6, 32},
               {testhost::NewPictureAnswer::Depth24, 7, 7, 24},
               {testhost::NewPictureAnswer::Depth16, 7, 7, 16}};
  for (const auto& c : cases) {
    // The second of three calls is altered, so that the first and third can show that the answers
    // around it are normal.
    testhost::AnswerNthNewPicture(2, c.answer);
    PictureRef first = host::newPicture(7, 7, 32);
    PictureRef other = host::newPicture(7, 7, 32);
    PictureRef third = host::newPicture(7, 7, 32);
    EXPECT_EQ(Describe(first).width, 7);
    EXPECT_EQ(Describe(third).depth, 32);
    EXPECT_EQ(Describe(other).width, c.width);
    EXPECT_EQ(Describe(other).height, c.height);
    EXPECT_EQ(Describe(other).depth, c.depth);
    // The last byte of the picture asked for lies in the guard zone.
    PictureDescription description = {};
    host::lockPictureDescription(other, &description);
    auto* bytes = static_cast<uint8_t*>(GlobalLock(HandleOf(description)));
    // The guard zone holds the 7 * 7 * 4 = 196 bytes of the picture asked for and 64 more. The
    // smaller answer has 5 * 6 * 4 = 120 bytes of its own, so its block has at least 40 + 120 +
    // 196 + 64 = 420.
    ASSERT_GE(GlobalSize(HandleOf(description)), 40u + testhost::ReadRowBytes(other).size() + 7 * 7 * 4 + 64);
    // Byte 195 of the pixels. Flipping all its bits changes it whatever it held, so the host's
    // comparison cannot miss it.
    bytes[40 + 7 * 7 * 4 - 1] ^= 0xFF;
    GlobalUnlock(HandleOf(description));
    host::unlockPictureDescription(other);
    // The larger picture has 9 * 10 * 4 = 360 bytes of pixels, so byte 195 is its own and no error
    // follows. The others have 120, 168 and 112, which puts the byte in the guard zone.
    EXPECT_EQ(Errors().size(), c.answer == testhost::NewPictureAnswer::Larger ? 0u : 1u);
    for (PictureRef p : {first, other, third}) host::REALUnlockObject(p);
    // Each round counts its errors from zero, so what the last one recorded has to go. The
    // resolver is then installed again for the next round's calls.
    testhost::Reset();
    SetHostResolver(testhost::Resolver());
  }
}

// The header and colour table before the pixels are the host's: a write there is found as a write
// past the pixels is.
TEST_F(HostTest, WritesIntoTheHeaderAreReported) {
  PictureRef picture = host::newPicture(3, 2, 8);
  PictureDescription description = {};
  host::lockPictureDescription(picture, &description);
  auto* bytes = static_cast<uint8_t*>(GlobalLock(HandleOf(description)));
  // Flipping a bit is sure to change the byte. The second write hits byte 40 + 1020 + 3 = 1063,
  // the last one before the pixels at 1064, so both ends of the guarded range are tried.
  bytes[4] ^= 1;                 // biWidth
  bytes[40 + 4 * 255 + 3] ^= 1;  // the last colour-table entry's fourth byte
  GlobalUnlock(HandleOf(description));
  host::unlockPictureDescription(picture);
  EXPECT_TRUE(HasError("p1: 2 byte(s) of its header and colour table, before its pixels, were written"));
  host::REALUnlockObject(picture);
  // The picture's end checks the block once more. A single error shows that the host restored the
  // header when it reported the damage.
  EXPECT_EQ(Errors().size(), 1u) << "set again once found";
}

TEST_F(HostTest, DescriptionLocksNestAndEachNeedsItsUnlock) {
  PictureRef picture = host::newPicture(3, 2, 32);
  PictureDescription outer = {}, inner = {};
  host::lockPictureDescription(picture, &outer);
  host::lockPictureDescription(picture, &inner);
  // An inner lock hands out the same block and not a copy, so writes made through either record
  // meet.
  EXPECT_EQ(inner.handle, outer.handle);
  EXPECT_EQ(Describe(picture).descriptionLocks, 2);
  host::unlockPictureDescription(picture);
  // One of the two locks is still held. The ledger reports this as it stands now, without
  // recording a host error.
  EXPECT_NE(LedgerProblems().find("p1: 1 description lock(s) not undone"), std::string::npos);
  host::unlockPictureDescription(picture);
  EXPECT_EQ(Describe(picture).descriptionLocks, 0);
  // Looks for the lock message alone, since the picture is still live and therefore still in the
  // ledger.
  EXPECT_EQ(LedgerProblems().find("description lock"), std::string::npos);
  // One unlock more than there were locks: an error, and the count does not go below zero.
  host::unlockPictureDescription(picture);
  EXPECT_TRUE(HasError("unlockPictureDescription: p1 is not locked"));
  host::REALUnlockObject(picture);
}

TEST_F(HostTest, BlockLeftGlobalLockedIsReported) {
  PictureRef picture = host::newPicture(3, 2, 32);
  PictureDescription description = {};
  host::lockPictureDescription(picture, &description);
  // Left locked on purpose over the unlock of the description, to bring about the report below.
  ASSERT_NE(GlobalLock(HandleOf(description)), nullptr);
  host::unlockPictureDescription(picture);
  EXPECT_TRUE(HasError("p1's block is still GlobalLock'ed 1 time(s)"));
  EXPECT_NE(LedgerProblems().find("p1: its block is GlobalLock'ed 1 time(s)"), std::string::npos);
  // The handle stays valid after the description is unlocked. Undoing the lock here spares the
  // picture a second report at its end.
  GlobalUnlock(HandleOf(description));
  host::REALUnlockObject(picture);
}

TEST_F(HostTest, WritesPastThePixelsOrIntoAForeignBlockAreReported) {
  // 5 x 3 at 24 bits: rows of 16 bytes, 48 bytes of pixels from byte 40.
  PictureRef picture = host::newPicture(5, 3, 24);
  // The last argument is the type the description will report. Being made second, this picture is
  // p2 in the errors.
  PictureRef foreign = testhost::NewForeignPicture(3, 2, 32, 2);
  PictureDescription description = {};
  host::lockPictureDescription(picture, &description);
  auto* bytes = static_cast<uint8_t*>(GlobalLock(HandleOf(description)));
  bytes[40 + 47] = 1;  // the last pixel byte: the picture's own
  // Guard bytes 0 and 2 are changed and byte 1 between them is not, so the report counts changed
  // bytes, not the span they cover.
  bytes[40 + 48] = 1;
  bytes[40 + 50] = 2;
  GlobalUnlock(HandleOf(description));
  host::unlockPictureDescription(picture);
  EXPECT_TRUE(HasError("unlockPictureDescription: p1: 2 of the 64 bytes past its pixels were written"));

  // Found once: the guard is set again, so the same write undone later is no new error, and a
  // second write is one.
  host::lockPictureDescription(picture, &description);
  bytes = static_cast<uint8_t*>(GlobalLock(HandleOf(description)));
  bytes[40 + 48] = 1;
  // 0xFB is the value the guard is filled with. The host compares contents, so a byte that is back
  // to its old value by the time of the check counts as unwritten.
  bytes[40 + 48] = 0xFB;
  GlobalUnlock(HandleOf(description));
  host::unlockPictureDescription(picture);
  EXPECT_EQ(testhost::Errors().size(), 1u);

  // A write outside any description lock shows in the ledger, and as an error when the picture goes.
  bytes = static_cast<uint8_t*>(
      GlobalLock(reinterpret_cast<HGLOBAL>(static_cast<uintptr_t>(Describe(picture).block))));
  // The last of the 64 guard bytes, at 40 + 48 + 63 = 151, so the check has to reach the end of
  // the zone.
  bytes[40 + 48 + 63] = 0;
  GlobalUnlock(reinterpret_cast<HGLOBAL>(static_cast<uintptr_t>(Describe(picture).block)));
  // Reading the ledger neither records an error nor sets the guard again: the same byte is
  // reported once more when the picture ends.
  EXPECT_NE(LedgerProblems().find("p1: 1 of the 64 bytes past its pixels were written"), std::string::npos);

  host::lockPictureDescription(foreign, &description);
  // Offset 14 is where a DIB header keeps its bit count. This is the write of code that takes the
  // block for a DIB without looking at the type.
  static_cast<uint8_t*>(GlobalLock(HandleOf(description)))[14] = 32;
  GlobalUnlock(HandleOf(description));
  host::unlockPictureDescription(foreign);
  EXPECT_TRUE(HasError("p2: 1 byte(s) of its description block, which holds no DIB, were written"));

  host::REALUnlockObject(picture);
  host::REALUnlockObject(foreign);
  EXPECT_TRUE(HasError("at its end: p1: 1 of the 64 bytes past its pixels were written"));
  // The three are the first unlock, the foreign block and the picture's end. The foreign picture
  // adds none when it goes, so its block was set again as well.
  EXPECT_EQ(testhost::Errors().size(), 3u);
}

// The host fills the record of its own version, whatever the caller's record is: from 5.0 on
// 24 bytes (depth, a transparency flag of 0, padding as it lies in the host's record), before
// that four words.
#if !defined(_WIN64)
TEST_F(HostTest, DescriptionIsTheRecordOfTheHostsVersion) {
  // The host's entry is called directly, on raw bytes, so the test sees just what the host writes.
  auto lock = reinterpret_cast<LockPictureDescriptionFn>(testhost::Resolver()("lockPictureDescription"));
  for (double version : {4.0, 4.9, 5.0, 5.5}) {
    testhost::SetVersion(version);
    for (int32_t depth : {8, 24, 32}) {
      PictureRef picture = host::newPicture(7, 3, depth);
      // Larger than the longest record the host fills here. Bytes still 0xEE afterwards were not
      // touched.
      uint8_t record[32];
      memset(record, 0xEE, sizeof record);
      lock(picture, reinterpret_cast<PictureDescription*>(record));
      int32_t words[5];
      memcpy(words, record, sizeof words);
      EXPECT_EQ(words[0], kPictureTypeDib);
      EXPECT_EQ(static_cast<uint32_t>(words[1]), Describe(picture).block);
      EXPECT_EQ(words[2], 7);
      EXPECT_EQ(words[3], 3);
      // Before 5.0 the record ends after the height, so a caller that reads a depth there gets
      // what its own memory held.
      const size_t filled = version >= 5.0 ? 24 : 16;
      if (version >= 5.0) {
        EXPECT_EQ(words[4], depth) << version;
        EXPECT_EQ(record[20], 0) << "transparent";
        // The padding is not zero, so the flag at byte 20 has to be read as one byte. Read as a
        // 32-bit word it would never be 0.
        for (size_t i = 21; i < 24; ++i) EXPECT_NE(record[i], 0) << "padding byte " << i;
      }
      for (size_t i = filled; i < sizeof record; ++i)
        EXPECT_EQ(record[i], 0xEE) << "byte " << i << " written at version " << version;
      host::unlockPictureDescription(picture);
      host::REALUnlockObject(picture);
    }
  }
  EXPECT_TRUE(Errors().empty());
}
#else
// A 64-bit host fills its 32-byte record whatever version it reports: type, padding, the 8-byte
// handle at 8, width, height and depth at 16, 20 and 24, the transparency flag at 28, padding.
TEST_F(HostTest, DescriptionIsTheRecordOfThe64BitHost) {
  auto lock = reinterpret_cast<LockPictureDescriptionFn>(testhost::Resolver()("lockPictureDescription"));
  for (double version : {4.9, 5.0, 2021.3}) {
    testhost::SetVersion(version);
    for (int32_t depth : {8, 24, 32}) {
      PictureRef picture = host::newPicture(7, 3, depth);
      // Eight bytes longer than the record, to catch a write past its end.
      uint8_t record[40];
      memset(record, 0xEE, sizeof record);
      lock(picture, reinterpret_cast<PictureDescription*>(record));
      int32_t words[7];
      // Twelve bytes from offset 16 fill the first three words: width, height and depth.
      memcpy(words, record + 16, 12);
      int32_t type;
      memcpy(&type, record, 4);
      uint64_t handle;
      memcpy(&handle, record + 8, 8);
      EXPECT_EQ(type, kPictureTypeDib);
      EXPECT_EQ(handle, Describe(picture).block);
      EXPECT_EQ(words[0], 7);
      EXPECT_EQ(words[1], 3);
      EXPECT_EQ(words[2], depth);
      EXPECT_EQ(record[28], 0) << "transparent";
      // Both gaps hold non-zero bytes: the four before the handle, and the three after the flag.
      // Reading the type as 8 bytes or the flag as 4 would give a wrong value.
      for (size_t i : {4, 5, 6, 7, 29, 30, 31}) EXPECT_NE(record[i], 0) << "padding byte " << i;
      for (size_t i = 32; i < sizeof record; ++i) EXPECT_EQ(record[i], 0xEE) << "byte " << i << " written";
      host::unlockPictureDescription(picture);
      host::REALUnlockObject(picture);
    }
  }
  EXPECT_TRUE(Errors().empty());
}
#endif

TEST_F(HostTest, PictureDroppedWhileLockedIsAnError) {
  PictureLock lock;
  PictureRef picture = host::newPicture(3, 2, 32);
  // This takes a description lock and a GlobalLock on the block, hence two separate errors when
  // the picture goes.
  ASSERT_TRUE(LockPicturePixels(&lock, picture));
  host::REALUnlockObject(picture);
  EXPECT_TRUE(HasError("p1 lost its last reference with 1 description lock(s) held"));
  EXPECT_TRUE(HasError("p1 went with its block GlobalLock'ed 1 time(s)"));
}

// GDI draws into the section, the plug-in writes the block in place: each sees the other's work
// at the lock boundaries.
TEST_F(HostTest, SectionAndBlockStayInStep) {
  for (RowOrder order : {RowOrder::BottomUp, RowOrder::TopDown}) {
    SCOPED_TRACE(order == RowOrder::BottomUp ? "bottom-up" : "top-down");
    const int width = 5, height = 3;
    PictureRef picture = testhost::NewPicture(width, height, 32, order);
    std::vector<uint32_t> words = DistinctWords(width * height);
    testhost::WritePixels32(picture, words);
    // The context is fetched once and used before and after the lock, so the host has to keep the
    // same section behind it throughout.
    HDC dc = static_cast<HDC>(host::REALGraphicsDC(host::pluginPictureGraphicsGetter(picture)));
    ASSERT_NE(dc, nullptr);
    // Stored row 0, column 1, as GDI sees it.
    COLORREF seen = GetPixel(dc, 1, VisibleRow(order, height, 0));
    // A pixel word is 0x00RRGGBB but a COLORREF is 0x00BBGGRR, so the channels are picked out one
    // by one. Here words[1] is 0x5A120406, which GDI sees as RGB(0x12, 0x04, 0x06).
    EXPECT_EQ(seen, RGB(words[1] >> 16 & 0xFF, words[1] >> 8 & 0xFF, words[1] & 0xFF));

    SetPixel(dc, 4, VisibleRow(order, height, 2), RGB(0x12, 0x34, 0x56));
    PictureLock lock;
    // Locking has to bring what GDI has drawn into the block, or the read below would find the old
    // pixel.
    ASSERT_TRUE(LockPicturePixels(&lock, picture));
    uint32_t drawn;
    // Stored row 2, column 4. Rows are 5 * 4 = 20 bytes, so this is byte 56.
    memcpy(&drawn, lock.bits + 2 * lock.rowBytes + 4 * 4, 4);
    // The fourth byte is masked off because GDI does not treat it as colour.
    EXPECT_EQ(drawn & 0xFFFFFFu, 0x123456u);
    uint32_t written = 0x00ABCDEFu;
    memcpy(lock.bits + 1 * lock.rowBytes + 4 * 3, &written, 4);
    // While locked, the block is what the host reads.
    EXPECT_EQ(testhost::ColorAt(picture, 1, 3), 0xABCDEFu);
    // Unlocking carries the block back into the section; until then GDI would not see the word
    // written above.
    UnlockPicturePixels(&lock);
    EXPECT_EQ(GetPixel(dc, 3, VisibleRow(order, height, 1)), RGB(0xAB, 0xCD, 0xEF));

    SetPixel(dc, 0, VisibleRow(order, height, 0), RGB(1, 2, 3));
    // Reading through the test host needs no lock and still has to include the latest drawing.
    EXPECT_EQ(testhost::ReadPixels32(picture)[0] & 0xFFFFFFu, 0x010203u);
    host::REALUnlockObject(picture);
  }
  EXPECT_EQ(LedgerProblems(), "");
}

TEST_F(HostTest, GraphicsObjectBelongsToItsPicture) {
  PictureRef picture = host::newPicture(4, 4, 32);
  GraphicsRef graphics = host::pluginPictureGraphicsGetter(picture);
  // Asking twice gives the same object, so there is one graphics object per picture and no second
  // one to release.
  EXPECT_EQ(host::pluginPictureGraphicsGetter(picture), graphics);
  EXPECT_EQ(GetObjectType(static_cast<HDC>(host::REALGraphicsDC(graphics))), static_cast<DWORD>(OBJ_MEMDC));
  host::REALGraphicsReleaseDC(graphics);  // a host since 2016 lends it; before, there is no such entry
  // The exact text matters: the picture is the sole entry, so neither the graphics object nor the
  // context counts as something the caller must give back.
  EXPECT_EQ(LedgerProblems(), "live picture p1 with 1 reference(s)\n")
      << "the caller holds no reference to the graphics object";
  host::REALUnlockObject(picture);
  EXPECT_FALSE(testhost::IsLive(graphics));
  // Its ref ended with the picture. Using it is reported and not followed.
  host::REALGraphicsDC(graphics);
  EXPECT_TRUE(HasError("REALGraphicsDC: dead ref g1"));
}

// The whole source lands in the rectangle in its visible orientation, whatever the depth and
// row order of either picture; colour tables are honoured.
TEST_F(HostTest, DrawPicturePrimitiveDrawsTheWholePictureIntoTheRectangle) {
  const int width = 5, height = 3;
  for (int32_t depth : {1, 4, 8, 16, 24, 32}) {
    for (RowOrder sourceOrder : {RowOrder::BottomUp, RowOrder::TopDown}) {
      for (RowOrder targetOrder : {RowOrder::BottomUp, RowOrder::TopDown}) {
        SCOPED_TRACE(testing::Message() << "depth " << depth << " source " << static_cast<int>(sourceOrder)
                                        << " target " << static_cast<int>(targetOrder));
        PictureRef source = testhost::NewPicture(width, height, depth, sourceOrder);
        std::vector<uint8_t> rows = testhost::ReadRowBytes(source);
        // A pattern that fills whole rows, padding included. At 1, 4 and 8 bits the bytes act as
        // indexes into the colour table, so many of its entries come into play.
        for (size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<uint8_t>(i * 37 + 11);
        testhost::WriteRowBytes(source, rows);
        // Into a bigger target at an offset: visible (x, y) of the source lands at (x + 2, y + 1).
        PictureRef target = testhost::NewPicture(width + 4, height + 3, 32, targetOrder);
        void* dc = host::REALGraphicsDC(host::pluginPictureGraphicsGetter(target));
        // The order is top, left, bottom, right: {1, 2, 4, 7}, as the call log at the end prints
        // it.
        Rect16 rect = {1, 2, static_cast<int16_t>(1 + height), static_cast<int16_t>(2 + width)};
        host::drawPicturePrimitive(dc, source, &rect, 0);
        for (int r = 0; r < height; ++r) {
          for (int c = 0; c < width; ++c) {
            int y = VisibleRow(sourceOrder, height, r) + 1;
            // Both row orders are undone through the visible row. Stored row 0 of a bottom-up
            // source is visible row 2 and lands at y = 3; a bottom-up target of 6 rows stores that
            // as row 2.
            int targetRow = targetOrder == RowOrder::BottomUp ? height + 3 - 1 - y : y;
            EXPECT_EQ(testhost::ColorAt(target, targetRow, c + 2), testhost::ColorAt(source, r, c))
                << "stored row " << r << " column " << c;
          }
        }
        // The visible top left corner lies outside the rectangle and must still be black, in
        // whichever stored row it is.
        EXPECT_EQ(testhost::ColorAt(target, targetOrder == RowOrder::BottomUp ? height + 2 : 0, 0), 0u);
        EXPECT_EQ(Describe(source).descriptionLocks, 0);
        testhost::Release(source);
        testhost::Release(target);
      }
    }
  }
  ASSERT_FALSE(testhost::DrawCalls().empty());
  EXPECT_EQ(testhost::DrawCalls().back().rect.bottom, 4);
  // 6 depths, 2 source orders and 2 target orders make 24 rounds of two pictures. The last source
  // is therefore the 47th made and the last target the 48th: numbers are not used again.
  EXPECT_EQ(testhost::CallLog().back(), "drawPicturePrimitive(dc,p47,1,2,4,7,0)");
  EXPECT_EQ(LedgerProblems(), "");
}

TEST_F(HostTest, DrawingIntoALockedPictureIsAnError) {
  PictureRef source = host::newPicture(2, 2, 32);
  PictureRef target = host::newPicture(2, 2, 32);
  void* dc = host::REALGraphicsDC(host::pluginPictureGraphicsGetter(target));
  PictureLock lock;
  // The target, p2, is locked here and not the source. Its pixels belong to whoever holds the
  // lock, so drawing at the same time would let the two versions part.
  ASSERT_TRUE(LockPicturePixels(&lock, target));
  Rect16 rect = {0, 0, 2, 2};
  host::drawPicturePrimitive(dc, source, &rect, 0);
  EXPECT_TRUE(HasError("drawing into p2 while its description is locked"));
  UnlockPicturePixels(&lock);
  host::REALUnlockObject(source);
  host::REALUnlockObject(target);
}

// A packed DIB laid out field by field, for REALBuildPictureFromDIB.
struct DibLayout {
  // 12 selects the core header; any other value goes into the 40-byte header as its size.
  uint32_t headerSize = 40;
  int32_t width = 5;
  int32_t height = 3;
  uint16_t planes = 1;
  uint16_t bitCount = 24;
  uint32_t compression = BI_RGB;
  // What the header claims, apart from tableEntries, which is what the block really holds. Keeping
  // them separate lets a case make them disagree.
  uint32_t clrUsed = 0;
  int32_t tableEntries = 0;  // present in the block
  int32_t sizeDelta = 0;     // bytes added to (or taken from) the exact size
  int64_t forcedSize = 0;    // the block's size instead, when not 0
};

// Rounds the bits up to whole 32-bit words: 5 pixels at 24 bits are 120 bits, (120 + 31) / 32 is 3
// by integer division of 151 less the rest, no more than 16 bytes with its padding.
int32_t LayoutRowBytes(const DibLayout& layout) { return (layout.width * layout.bitCount + 31) / 32 * 4; }

HGLOBAL BuildDib(const DibLayout& layout) {
  // A core header is followed by colours of three bytes, the larger header by colours of four.
  int32_t entrySize = layout.headerSize == 12 ? 3 : 4;
  int32_t rows = layout.height < 0 ? -layout.height : layout.height;
  // The default layout comes to 40 + 0 + 16 * 3 = 88 bytes. The product is taken in 64 bits, since
  // one case claims far more than 32 bits can hold.
  int64_t size = layout.headerSize + layout.tableEntries * entrySize +
                 static_cast<int64_t>(LayoutRowBytes(layout) > 0 ? LayoutRowBytes(layout) : 0) * rows +
                 layout.sizeDelta;
  if (layout.forcedSize != 0) size = layout.forcedSize;
  // Movable, as a handle given to the host is. The zeroed memory matters for header size 108,
  // where the bytes from 40 to 107 are not written below.
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, static_cast<SIZE_T>(size < 4 ? 4 : size));
  auto* bytes = static_cast<uint8_t*>(GlobalLock(block));
  if (layout.headerSize == 12) {
    BITMAPCOREHEADER header = {12, static_cast<WORD>(layout.width), static_cast<WORD>(layout.height),
                               layout.planes, layout.bitCount};
    memcpy(bytes, &header, sizeof header);
  } else if (size >= 40) {
    BITMAPINFOHEADER header = {};
    header.biSize = layout.headerSize;
    header.biWidth = layout.width;
    header.biHeight = layout.height;
    header.biPlanes = layout.planes;
    header.biBitCount = layout.bitCount;
    header.biCompression = layout.compression;
    header.biClrUsed = layout.clrUsed;
    memcpy(bytes, &header, sizeof header);
  }
  int64_t rest = size - layout.headerSize;
  // Fills the colour table, the pixels and any spare bytes with one running pattern, so a table or
  // row read from a wrong offset gives other values.
  for (int64_t i = 0; i < rest; ++i) bytes[layout.headerSize + i] = static_cast<uint8_t>(i * 29 + 3);
  GlobalUnlock(block);
  return block;
}

PictureRef BuildPicture(HGLOBAL dib) {
  // The host takes the block over whether it answers with a picture or nil, so callers must not
  // use the handle afterwards.
  return host::REALBuildPictureFromDIB(reinterpret_cast<HostHandle>(dib), true);
}

TEST_F(HostTest, PictureFromDibKeepsDepthTableAndRowOrder) {
  struct Case {
    const char* what;
    DibLayout layout;
    RowOrder order;
  };
  DibLayout topDown;
  topDown.height = -3;
  // 17 of 256 possible colours, so the pixels start at 40 + 17 * 4 = 108 and not behind a full
  // table.
  DibLayout shortTable;
  shortTable.bitCount = 8;
  shortTable.clrUsed = 17;
  shortTable.tableEntries = 17;
  // With 16 colours of three bytes the pixels start at 12 + 48 = 60, an offset that four-byte
  // entries would miss.
  DibLayout core;
  core.headerSize = 12;
  core.bitCount = 4;
  core.tableEntries = 16;
  DibLayout roomy;
  roomy.bitCount = 32;
  roomy.sizeDelta = 100;
  const Case cases[] = {{"24-bit bottom-up", DibLayout(), RowOrder::BottomUp},
                        {"24-bit top-down", topDown, RowOrder::TopDown},
                        {"8-bit, 17 colours", shortTable, RowOrder::BottomUp},
                        {"core header, 4-bit", core, RowOrder::BottomUp},
                        {"32-bit, block larger than the DIB", roomy, RowOrder::BottomUp}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HGLOBAL dib = BuildDib(c.layout);
    const auto* bytes = static_cast<const uint8_t*>(GlobalLock(dib));
    int32_t entrySize = c.layout.headerSize == 12 ? 3 : 4;
    const uint8_t* table = bytes + c.layout.headerSize;
    const uint8_t* pixels = table + c.layout.tableEntries * entrySize;
    // The expected rows and table are copied out now, because the block no longer exists once the
    // picture is built. All layouts here have three rows, so the factor is fixed.
    std::vector<uint8_t> expectedRows(pixels, pixels + LayoutRowBytes(c.layout) * 3);
    std::vector<uint32_t> expectedTable;
    for (int i = 0; i < c.layout.tableEntries; ++i) {
      const uint8_t* e = table + i * entrySize;
      // Entries are stored blue, green, red and become 0x00RRGGBB; a fourth byte is dropped. The
      // first one holds 3, 32, 61 and gives 0x3D2003.
      expectedTable.push_back(static_cast<uint32_t>(e[0] | e[1] << 8 | e[2] << 16));
    }
    GlobalUnlock(dib);
    PictureRef picture = BuildPicture(dib);
    ASSERT_NE(picture, nullptr);
    testhost::PictureInfo info = Describe(picture);
    EXPECT_EQ(info.width, 5);
    EXPECT_EQ(info.height, 3);
    EXPECT_EQ(info.depth, c.layout.bitCount);
    EXPECT_EQ(info.type, 5);
    EXPECT_EQ(info.order, c.order);
    EXPECT_EQ(testhost::ReadRowBytes(picture), expectedRows);
    EXPECT_EQ(testhost::ColorTable(picture), expectedTable);
    // GlobalSize gives 0 for a handle that is no longer valid.
    EXPECT_EQ(GlobalSize(dib), 0u) << "the block handed over is the host's and is freed";
    host::REALUnlockObject(picture);
  }
  EXPECT_EQ(LedgerProblems(), "");
}

TEST_F(HostTest, InvalidDibsAreErrorsAndGiveNil) {
  struct Case {
    const char* what;
    DibLayout layout;
    std::string error;
  };
  // Starts from the valid default layout and changes what the case names, so the error can be
  // traced to that change.
  auto with = [](void (*change)(DibLayout*)) {
    DibLayout layout;
    change(&layout);
    return layout;
  };
  // "One byte short" has 87 bytes where 88 are needed. "Table missing" claims 8 bits with no
  // colour count, which means 256 colours: 40 + 1024 + 24 = 1088 bytes, of which the block has 64.
  const Case cases[] = {
      {"V4 header", with([](DibLayout* s) { s->headerSize = 108; }), "header size 108"},
      {"two planes", with([](DibLayout* s) { s->planes = 2; }), "2 planes"},
      {"bit count 3", with([](DibLayout* s) { s->bitCount = 3; }), "bit count 3"},
      {"RLE8", with([](DibLayout* s) {
         // The table is complete, so the compression is the one thing wrong.
         s->bitCount = 8;
         s->tableEntries = 256;
         s->compression = BI_RLE8;
       }),
       "compression 1"},
      {"zero width", with([](DibLayout* s) { s->width = 0; }), "size 0 x 3"},
      {"zero height", with([](DibLayout* s) { s->height = 0; }), "size 5 x 0"},
      {"one byte short", with([](DibLayout* s) { s->sizeDelta = -1; }), "bytes for a DIB of"},
      {"table missing", with([](DibLayout* s) { s->bitCount = 8; }), "bytes for a DIB of"},
      {"too many colours", with([](DibLayout* s) {
         // The 17 colours are really in the block and the size adds up, so the error has to come
         // from the count: 4 bits address 16.
         s->bitCount = 4;
         s->clrUsed = 17;
         s->tableEntries = 17;
       }),
       "17 colour-table entries"},
      {"huge", with([](DibLayout* s) {
         // Rows of 3 * 2^20 bytes times 4096 rows are 12 GiB. The forced size lets the header
         // claim that without the test allocating it.
         s->width = 1 << 20;
         s->height = 1 << 12;
         s->forcedSize = 64;
       }),
       std::string("more than ") + testhost::kLargestPictureText},
  };
  for (const Case& c : cases) {
    HGLOBAL dib = BuildDib(c.layout);
    size_t before = Errors().size();
    EXPECT_EQ(BuildPicture(dib), nullptr) << c.what;
    // One error per refusal, so a bad header is not reported again as a bad size.
    ASSERT_EQ(Errors().size(), before + 1) << c.what;
    EXPECT_NE(Errors().back().find(c.error), std::string::npos) << c.what << ": " << Errors().back();
    EXPECT_EQ(GlobalSize(dib), 0u) << c.what << ": taken over, so freed";
  }
  EXPECT_EQ(host::REALBuildPictureFromDIB(0, true), nullptr);
  EXPECT_TRUE(HasError("null DIB handle"));

  HGLOBAL locked = BuildDib(DibLayout());
  GlobalLock(locked);
  PictureRef picture = BuildPicture(locked);
  EXPECT_TRUE(HasError("handed over GlobalLock'ed"));
  // The test still holds its own lock, so it undoes that and frees the block itself here.
  GlobalUnlock(locked);
  GlobalFree(locked);
  host::REALUnlockObject(picture);
}

TEST_F(HostTest, ForeignPictureHandsOutABlockThatIsNoDibButStillDraws) {
  PictureRef foreign = testhost::NewForeignPicture(3, 2, 32, 2);
  std::vector<uint32_t> words = DistinctWords(6);
  testhost::WritePixels32(foreign, words);
  PictureLock lock;
  // The type is not the DIB one, so the lock fails, and it must give back the description lock it
  // took to find that out.
  EXPECT_FALSE(LockPicturePixels(&lock, foreign));
  EXPECT_EQ(Describe(foreign).descriptionLocks, 0);
  PictureDescription description = {};
  host::lockPictureDescription(foreign, &description);
  EXPECT_EQ(description.type, 2);
  const auto* bytes = static_cast<const uint8_t*>(GlobalLock(HandleOf(description)));
  EXPECT_EQ(bytes[0], 0xCD);
  // Filler also where a DIB would keep its bit count, so code that skips the check of the type
  // reads nonsense there.
  EXPECT_EQ(bytes[14], 0xCD);
  GlobalUnlock(HandleOf(description));
  host::unlockPictureDescription(foreign);

  PictureRef target = host::newPicture(3, 2, 32);
  // Top, left, bottom, right: two rows and three columns, the size of the picture, so nothing is
  // scaled.
  Rect16 rect = {0, 0, 2, 3};
  host::drawPicturePrimitive(host::REALGraphicsDC(host::pluginPictureGraphicsGetter(target)), foreign, &rect,
                             0);
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(testhost::ReadPixels32(target)[i] & 0xFFFFFFu, words[i] & 0xFFFFFFu) << i;
  host::REALUnlockObject(foreign);
  host::REALUnlockObject(target);
  EXPECT_EQ(LedgerProblems(), "");
}

}  // namespace
