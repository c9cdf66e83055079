// BuildHostString: a host string with its encoding, and no host call for nothing to copy.
#include "serial/picture_string.h"
#include "support/unit_fixture.h"

namespace {

using BuildHostStringTest = HostedUnitTest;

// The zero byte inside the data shows that the length argument, not a terminator, decides how much
// is copied. The single reference is the caller's, and Keep hands it to TearDown to release.
TEST_F(BuildHostStringTest, CopiesTheBytesAndSetsTheEncoding) {
  const char bytes[] = {'P', 0, 'I', '\xFF'};
  StringRef string = Keep(BuildHostString(bytes, 4, 0x0600));
  ASSERT_NE(string, nullptr);
  EXPECT_EQ(testhost::StringBytes(string), std::string(bytes, 4));
  EXPECT_EQ(testhost::StringEncoding(string), 0x0600u);
  EXPECT_EQ(testhost::RefCount(string), 1);
}

// Each call spoils one argument: null bytes with a good length, then good bytes with a length of 0
// and of -1.
TEST_F(BuildHostStringTest, NothingToCopyCallsNoHostEntry) {
  const char bytes[] = "abc";
  EXPECT_EQ(BuildHostString(nullptr, 3, 0), nullptr);
  EXPECT_EQ(BuildHostString(bytes, 0, 0), nullptr);
  EXPECT_EQ(BuildHostString(bytes, -1, 0), nullptr);
  EXPECT_TRUE(testhost::CallLog().empty());
}

TEST_F(BuildHostStringTest, NoEncodingIsSetWhenTheHostBuildsNoString) {
  testhost::RefuseNthBuildString(1);
  EXPECT_EQ(BuildHostString("abc", 3, 0), nullptr);
  EXPECT_EQ(CallsNamed("REALBuildString"), 1);
  EXPECT_EQ(CallsNamed("REALSetStringEncoding"), 0);
}

}  // namespace
