// How the plug-in reads a host's strings: through StringGetCString and LenB wherever the host gives
// them, and from the string record of hosts before 2015 only in the 32-bit build, since no 64-bit
// host has that record.
#include "support/picture_string_bytes.h"
#include "support/plugin_fixture.h"

namespace {

using HostStringsTest = PluginTest;

TEST_F(HostStringsTest, AHostWithoutTheStringEntriesIsReadFromTheRecordOnlyByThe32BitBuild) {
  ReloadUnderVersion(5.0);  // neither StringGetCString nor REALLoadGlobalMethod
  ASSERT_EQ(testhost::Resolver()("StringGetCString"), nullptr);
  const std::vector<uint8_t> bytes = PictureStringBytes(3, 2, 31, 1);
  StringRef data = Keep(testhost::NewString(bytes.data(), static_cast<int32_t>(bytes.size())));
  PictureRef picture = Keep(testhost::Invoke<PictureRef>(nullptr, "BinaryStringtoPicture", data));
#if defined(_WIN64)
  EXPECT_EQ(picture, nullptr) << "a 64-bit host without the string entries reads every string as empty";
#else
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(testhost::Describe(picture).width, 3);
#endif
  EXPECT_TRUE(testhost::Errors().empty()) << testhost::Errors()[0];
}

// Today's hosts, in both builds: the entries alone.
TEST_F(HostStringsTest, AHostWithTheStringEntriesIsReadThroughThem) {
  ReloadUnderVersion(2021.3);
  const std::vector<uint8_t> bytes = PictureStringBytes(3, 2, 31, 1);
  StringRef data = Keep(testhost::NewString(bytes.data(), static_cast<int32_t>(bytes.size())));
  PictureRef picture = Keep(testhost::Invoke<PictureRef>(nullptr, "BinaryStringtoPicture", data));
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(testhost::Describe(picture).height, 2);
  EXPECT_TRUE(testhost::Errors().empty()) << testhost::Errors()[0];
}

}  // namespace
