// Host strings: read as their bytes and length, from the record before 2015 and through the
// host's entries from then on; built with their encoding, and no host call for nothing to copy.
#include <string.h>

#include "support/unit_fixture.h"

namespace {

using HostStringTest = HostedUnitTest;

const char kBytes[] = {'P', 0, 'x', '\xff'};

// In the host of every run (the build's own, or the one KPX_HOST_VERSION names): a NUL and a byte
// above 0x7F are bytes like the others, and nil reads as no bytes.
TEST_F(HostStringTest, ReadsAsItsBytesAndLength) {
  StringRef string = Keep(testhost::NewString(kBytes, 4));
  HostStringBytes read = ReadHostString(string);
  ASSERT_EQ(read.length, 4);
  EXPECT_EQ(memcmp(read.bytes, kBytes, 4), 0);
  HostStringBytes none = ReadHostString(nullptr);
  EXPECT_EQ(none.length, 0);
  EXPECT_EQ(none.bytes, nullptr);
  EXPECT_TRUE(testhost::Errors().empty());
}

#if !defined(_WIN64)
// The record of a host before 2015: the bytes where its address at byte 4 leads, one past it, and
// no host entry called. 64-bit hosts are all later ones.
TEST_F(HostStringTest, BeforeTwentyFifteenIsReadFromTheRecordInPlace) {
  testhost::SetVersion(5.0);
  StringRef string = Keep(testhost::NewString(kBytes, 4));
  HostStringBytes read = ReadHostString(string);
  ASSERT_EQ(read.length, 4);
  const char* address = *reinterpret_cast<const char* const*>(reinterpret_cast<const char*>(string) + 4);
  EXPECT_EQ(reinterpret_cast<const char*>(read.bytes), address + 1);
  EXPECT_EQ(memcmp(read.bytes, kBytes, 4), 0);
  EXPECT_TRUE(testhost::CallLog().empty());
}
#endif

// From 2015 on the record is not read (a read of it would be a host error): the bytes come from
// StringGetCString and the length from LenB.
TEST_F(HostStringTest, FromTwentyFifteenIsReadThroughTheHostsEntries) {
  testhost::SetVersion(2015.0);
  StringRef string = Keep(testhost::NewString(kBytes, 4));
  HostStringBytes read = ReadHostString(string);
  ASSERT_EQ(read.length, 4);
  EXPECT_EQ(memcmp(read.bytes, kBytes, 4), 0);
  EXPECT_EQ(CallsNamed("StringGetCString"), 1);
  EXPECT_EQ(CallsNamed("LenB"), 1);
  EXPECT_TRUE(testhost::Errors().empty());
}

TEST_F(HostStringTest, CopiesTheBytesAndSetsTheEncoding) {
  const char bytes[] = {'P', 0, 'I', '\xFF'};
  StringRef string = Keep(BuildHostString(bytes, 4, 0x0600));
  ASSERT_NE(string, nullptr);
  EXPECT_EQ(testhost::StringBytes(string), std::string(bytes, 4));
  EXPECT_EQ(testhost::StringEncoding(string), 0x0600u);
  EXPECT_EQ(testhost::RefCount(string), 1);
}

// The arguments are checked before the host is asked for anything, which is why the log stays
// empty for null bytes and for lengths of 0 and -1.
TEST_F(HostStringTest, NothingToCopyCallsNoHostEntry) {
  const char bytes[] = "abc";
  EXPECT_EQ(BuildHostString(nullptr, 3, 0), nullptr);
  EXPECT_EQ(BuildHostString(bytes, 0, 0), nullptr);
  EXPECT_EQ(BuildHostString(bytes, -1, 0), nullptr);
  EXPECT_TRUE(testhost::CallLog().empty());
}

// The encoding is set on the string just built, so a null from the first entry has to end the
// routine before the second is called.
TEST_F(HostStringTest, NoEncodingIsSetWhenTheHostBuildsNoString) {
  testhost::RefuseNthBuildString(1);
  EXPECT_EQ(BuildHostString("abc", 3, 0), nullptr);
  EXPECT_EQ(CallsNamed("REALBuildString"), 1);
  EXPECT_EQ(CallsNamed("REALSetStringEncoding"), 0);
}

}  // namespace
