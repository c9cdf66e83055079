// Host strings: read from the record; built with their encoding, and no host call for nothing
// to copy.
#include <string.h>

#include "support/unit_fixture.h"

namespace {

using HostStringTest = HostedUnitTest;

// The length has to come from the record, since a scan for a terminator would stop at index 1 and
// give 1 instead of 4. For the same reason the bytes are compared with memcmp.
TEST_F(HostStringTest, IsReadFromTheRecordInPlace) {
  const char bytes[] = {'P', 0, 'x', '\xff'};
  StringRef string = Keep(testhost::NewString(bytes, 4));
  HostStringBytes read = ReadHostString(string);
  ASSERT_EQ(read.length, 4);
  EXPECT_EQ(memcmp(read.bytes, bytes, 4), 0);
  // A null string reads as empty, with both members zeroed, so a caller may test either one.
  HostStringBytes none = ReadHostString(nullptr);
  EXPECT_EQ(none.length, 0);
  EXPECT_EQ(none.bytes, nullptr);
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
