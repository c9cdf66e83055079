// The binary picture string through the DLL: "PPIC", a big-endian header, 24-bit RGB pixels in
// stored rows, written from a picture and read back into a new 32-bit picture.
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/plugin_fixture.h"

namespace {

using testhost::RowOrder;
using Bytes = std::vector<uint8_t>;

const char* const kToString = "PicturetoBinaryString(p as picture) as string";
const char* const kToPicture = "BinaryStringtoPicture(data as String) as Picture";

const Bytes kExample = {0x50, 0x50, 0x49, 0x43, 0x00, 0x00, 0x00, 0x2E, 0x00, 0x00, 0x00, 0x02,
                        0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x20, 0x00, 0x00, 0x00, 0x28,
                        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                        0x00, 0x00, 0x00, 0x00, 0xFF, 0x80, 0x00, 0x00, 0x00, 0xFF};

void PutBig32(Bytes& bytes, size_t at, uint32_t value) {
  for (size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (24 - 8 * i));
}

// A string for width x height at data offset 40 with pixel bytes 1, 2, 3, ... (no host involved).
Bytes MakeString(uint32_t width, uint32_t height) {
  Bytes bytes(40 + 3 * static_cast<size_t>(width) * height);
  memcpy(bytes.data(), "PPIC", 4);
  PutBig32(bytes, 4, static_cast<uint32_t>(bytes.size()));
  PutBig32(bytes, 8, width);
  PutBig32(bytes, 12, height);
  PutBig32(bytes, 16, 32);
  PutBig32(bytes, 20, 40);
  for (size_t i = 40; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i - 39);
  return bytes;
}

// A distinct value in every pixel, with a non-zero fourth byte.
std::vector<uint32_t> DistinctWords(size_t count) {
  std::vector<uint32_t> words;
  for (size_t i = 0; i < count; ++i) {
    words.push_back((0x81000000u + (static_cast<uint32_t>(i) << 24)) ^
                    (0x0A1B2Cu * (static_cast<uint32_t>(i) + 1)));
  }
  return words;
}

// Every block and lock the DLL takes must be given back (the fixture's ledger sees to it).
class PictureStringTest : public PluginTest {
 protected:
  // The string's bytes; the string is released at the end of the test.
  Bytes Write(PictureRef picture) {
    StringRef string = Keep(testhost::Invoke<StringRef>(nullptr, kToString, picture));
    if (string == nullptr) return {};
    const std::string bytes = testhost::StringBytes(string);
    return Bytes(bytes.begin(), bytes.end());
  }
  // The new picture made from the bytes; the string handed in is released at once.
  PictureRef Read(const Bytes& bytes) {
    StringRef string = testhost::NewString(bytes.data(), static_cast<int32_t>(bytes.size()));
    PictureRef picture = testhost::Invoke<PictureRef>(nullptr, kToPicture, string);
    testhost::Release(string);
    return Keep(picture);
  }
  PictureRef Picture32(int32_t width, int32_t height, const std::vector<uint32_t>& words,
                       RowOrder order = RowOrder::BottomUp) {
    PictureRef picture = Keep(testhost::NewPicture(width, height, 32, order));
    testhost::WritePixels32(picture, words);
    return picture;
  }
};

TEST_F(PictureStringTest, WritesTheTwoPixelExample) {
  // Orange and blue, each with a fourth byte the string must not carry.
  PictureRef picture = Picture32(2, 1, {0x7FFF8000, 0xA50000FF});
  StringRef string = Keep(testhost::Invoke<StringRef>(nullptr, kToString, picture));
  ASSERT_NE(string, nullptr);
  const std::string bytes = testhost::StringBytes(string);
  EXPECT_EQ(Bytes(bytes.begin(), bytes.end()), kExample);
  EXPECT_EQ(testhost::StringEncoding(string), 0u);
  EXPECT_EQ(testhost::RefCount(string), 1);
  EXPECT_EQ(testhost::Describe(picture).descriptionLocks, 0);
}

TEST_F(PictureStringTest, ReadsTheTwoPixelExampleIntoANew32BitPicture) {
  PictureRef picture = Read(kExample);
  ASSERT_NE(picture, nullptr);
  const testhost::PictureInfo info = testhost::Describe(picture);
  EXPECT_EQ(info.width, 2);
  EXPECT_EQ(info.height, 1);
  EXPECT_EQ(info.depth, 32);
  EXPECT_EQ(info.descriptionLocks, 0);
  EXPECT_EQ(testhost::ReadPixels32(picture), (std::vector<uint32_t>{0x00FF8000, 0x000000FF}));
  EXPECT_EQ(testhost::RefCount(picture), 1);
  ASSERT_EQ(testhost::NewPictureCalls().size(), 1u);
  EXPECT_EQ(testhost::NewPictureCalls()[0].depth, 32);
}

TEST_F(PictureStringTest, ReadsFromTheDataOffset) {
  Bytes bytes = MakeString(2, 1);
  bytes.insert(bytes.begin() + 40, {0xDE, 0xAD, 0xBE, 0xEF});
  PutBig32(bytes, 4, static_cast<uint32_t>(bytes.size()));
  PutBig32(bytes, 20, 44);
  PictureRef picture = Read(bytes);
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(testhost::ReadPixels32(picture), (std::vector<uint32_t>{0x00010203, 0x00040506}));
}

// The fourth bytes go, the colours and the stored rows stay. An odd width, width != height.
TEST_F(PictureStringTest, RoundTripKeepsEveryColourInItsStoredPlace) {
  const std::vector<uint32_t> words = DistinctWords(7 * 5);
  PictureRef source = Picture32(7, 5, words);
  const Bytes string = Write(source);
  ASSERT_EQ(string.size(), 40u + 3 * 7 * 5);
  PictureRef back = Read(string);
  ASSERT_NE(back, nullptr);
  std::vector<uint32_t> expected = words;
  for (uint32_t& word : expected) word &= 0x00FFFFFF;
  EXPECT_EQ(testhost::ReadPixels32(back), expected);
  EXPECT_EQ(testhost::ReadPixels32(source), words) << "the source is left as it was";
}

// Stored row 0 is the first row of the string, whichever way the picture keeps its rows; a
// picture read back in the same row order has the same stored rows.
TEST_F(PictureStringTest, EachRowOrderComesBackInItsOwnStoredOrder) {
  for (RowOrder order : {RowOrder::BottomUp, RowOrder::TopDown}) {
    SCOPED_TRACE(order == RowOrder::BottomUp ? "bottom-up" : "top-down");
    const std::vector<uint32_t> words = DistinctWords(3 * 4);
    PictureRef source = Picture32(3, 4, words, order);
    const Bytes string = Write(source);
    ASSERT_EQ(string.size(), 40u + 36);
    // First string pixel: stored row 0, column 0.
    EXPECT_EQ(string[40], static_cast<uint8_t>(words[0] >> 16));
    EXPECT_EQ(string[41], static_cast<uint8_t>(words[0] >> 8));
    EXPECT_EQ(string[42], static_cast<uint8_t>(words[0]));
    testhost::SetNewPictureRowOrder(order);
    PictureRef back = Read(string);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(testhost::Describe(back).order, order);
    for (int32_t r = 0; r < 4; ++r) {
      for (int32_t c = 0; c < 3; ++c) {
        EXPECT_EQ(testhost::ColorAt(back, r, c), words[static_cast<size_t>(r * 3 + c)] & 0xFFFFFF)
            << "stored row " << r << " column " << c;
      }
    }
  }
}

// Pictures of other depths are written from a 32-bit copy the host draws: the same colours, and
// no read past a stored row (24 bits at width 5 leaves a padded row of 16 bytes).
TEST_F(PictureStringTest, PicturesOfOtherDepthsAreWrittenFromA32BitCopy) {
  for (int32_t depth : {24, 16, 8}) {
    SCOPED_TRACE(depth);
    PictureRef source = Keep(testhost::NewPicture(5, 3, depth));
    Bytes rows = testhost::ReadRowBytes(source);
    for (size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<uint8_t>(i * 37 + 11);
    testhost::WriteRowBytes(source, rows);
    const Bytes string = Write(source);
    ASSERT_EQ(string.size(), 40u + 3 * 5 * 3);
    EXPECT_EQ(string[19], 32) << "depth field";
    for (int32_t r = 0; r < 3; ++r) {
      for (int32_t c = 0; c < 5; ++c) {
        const size_t at = 40 + 3 * static_cast<size_t>(r * 5 + c);
        const uint32_t written =
            (uint32_t{string[at]} << 16) | (uint32_t{string[at + 1]} << 8) | string[at + 2];
        EXPECT_EQ(written, testhost::ColorAt(source, r, c)) << "stored row " << r << " column " << c;
      }
    }
  }
}

TEST_F(PictureStringTest, WriterFailures) {
  EXPECT_EQ(testhost::Invoke<StringRef>(nullptr, kToString, static_cast<PictureRef>(nullptr)), nullptr);
  // Not a DIB: its pixels cannot be locked.
  PictureRef foreign = Keep(testhost::NewForeignPicture(4, 3, 32, 2));
  EXPECT_EQ(testhost::Invoke<StringRef>(nullptr, kToString, foreign), nullptr);
  EXPECT_EQ(testhost::Describe(foreign).descriptionLocks, 0);

  PictureRef picture = Picture32(3, 2, DistinctWords(6));
  ASSERT_TRUE(testhost::FailNthWindowsCall("GlobalAlloc", 1));  // the string's buffer
  EXPECT_EQ(testhost::Invoke<StringRef>(nullptr, kToString, picture), nullptr);
  EXPECT_EQ(testhost::WindowsCallCount("GlobalAlloc"), 1);
  EXPECT_EQ(testhost::WindowsCallsFailed(), 1);
  EXPECT_EQ(testhost::Describe(picture).descriptionLocks, 0);
  EXPECT_EQ(testhost::CallLog().end(),
            std::find_if(testhost::CallLog().begin(), testhost::CallLog().end(),
                         [](const std::string& call) { return call.rfind("REALBuildString", 0) == 0; }));

  testhost::RefuseNthBuildString(1);
  EXPECT_EQ(testhost::Invoke<StringRef>(nullptr, kToString, picture), nullptr);
  EXPECT_EQ(testhost::Describe(picture).descriptionLocks, 0);

  // A 24-bit picture whose 32-bit copy the host will not make.
  PictureRef deep = Keep(testhost::NewPicture(3, 2, 24));
  testhost::RefuseNthNewPicture(1);
  EXPECT_EQ(testhost::Invoke<StringRef>(nullptr, kToString, deep), nullptr);
}

TEST_F(PictureStringTest, ReaderFailuresCreateNothing) {
  EXPECT_EQ(testhost::Invoke<PictureRef>(nullptr, kToPicture, static_cast<StringRef>(nullptr)), nullptr);
  EXPECT_EQ(Read({}), nullptr);
  EXPECT_TRUE(testhost::NewPictureCalls().empty());

  // The host makes no picture.
  testhost::RefuseNthNewPicture(1);
  EXPECT_EQ(Read(kExample), nullptr);
}

TEST_F(PictureStringTest, APictureThatCannotBeLockedComesBackUnfilled) {
  testhost::WithholdEntry("lockPictureDescription");
  PictureRef picture = Read(kExample);
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(testhost::ReadPixels32(picture), (std::vector<uint32_t>{0, 0}));
}

// A header without pixels asks for a picture of that size; the host makes none of width or
// height 0, so the result is nil.
TEST_F(PictureStringTest, HeaderAloneAsksForAnEmptyPicture) {
  for (const auto& size : {std::pair<uint32_t, uint32_t>{0, 3}, {3, 0}}) {
    EXPECT_EQ(Read(MakeString(size.first, size.second)), nullptr);
  }
  ASSERT_EQ(testhost::NewPictureCalls().size(), 2u);
  EXPECT_EQ(testhost::NewPictureCalls()[0].width, 0);
  EXPECT_EQ(testhost::NewPictureCalls()[1].height, 0);
}

// Every malformed string gives nil without a picture being asked for, and leaves nothing live.
TEST_F(PictureStringTest, MalformedStringsGiveNilAndCreateNothing) {
  struct Case {
    std::string name;
    Bytes bytes;
  };
  std::vector<Case> cases;
  const Bytes valid = MakeString(3, 2);
  for (size_t length = 1; length < valid.size(); ++length) {
    Bytes cut(valid.begin(), valid.begin() + static_cast<std::ptrdiff_t>(length));
    cases.push_back({"cut to " + std::to_string(length), cut});
    if (length >= 8) {  // with the length field agreeing, only the bounds check refuses it
      PutBig32(cut, 4, static_cast<uint32_t>(length));
      cases.push_back({"cut to " + std::to_string(length) + ", length field agreeing", cut});
    }
  }
  auto with = [&](const std::string& name, size_t at, uint32_t value, Bytes bytes) {
    PutBig32(bytes, at, value);
    cases.push_back({name, bytes});
  };
  Bytes longer = valid;
  longer.push_back(0);
  cases.push_back({"one byte longer", longer});
  cases.push_back({"one byte shorter", Bytes(valid.begin(), valid.end() - 1)});
  Bytes lower = valid;
  memcpy(lower.data(), "ppic", 4);
  cases.push_back({"lower-case magic", lower});
  Bytes other = valid;
  memcpy(other.data(), "PPIX", 4);
  cases.push_back({"wrong magic", other});
  with("negative width", 8, 0xFFFFFFFD, valid);
  with("negative height", 12, 0x80000000, valid);
  with("data offset past the pixels' room", 20, 41, valid);
  with("data offset past the end", 20, static_cast<uint32_t>(valid.size()) + 4, valid);
  with("data offset 2^32 - 1", 20, 0xFFFFFFFF, valid);
  Bytes wrapsToZero = MakeString(0, 0);
  PutBig32(wrapsToZero, 8, 0x10000);
  PutBig32(wrapsToZero, 12, 0x10000);  // 3 * w * h = 3 * 2^32: 0 in 32 bits
  cases.push_back({"3 * w * h wraps to 0", wrapsToZero});
  Bytes wrapsToSix = MakeString(2, 1);
  PutBig32(wrapsToSix, 8, 715827883);
  PutBig32(wrapsToSix, 12, 6);  // 3 * w * h = 3 * 2^32 + 6: 6 in 32 bits, what the string holds
  cases.push_back({"3 * w * h wraps to 6", wrapsToSix});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testhost::ClearCallLog();
    EXPECT_EQ(Read(c.bytes), nullptr);
    EXPECT_TRUE(testhost::NewPictureCalls().empty());
    EXPECT_EQ(testhost::LedgerProblems(), "");
  }
}

}  // namespace
