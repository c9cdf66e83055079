// NewColorPicture and NewGrayPicture: the host's newPicture, asked with the arguments unchanged.
#include "support/plugin_fixture.h"

namespace {

// The two declarations differ only in the method name, so one loop can call both with the same
// argument list.
const char* const kNewColor =
    "NewColorPicture(width as integer, height as integer, depth as integer, temp as boolean) as Picture";
const char* const kNewGray =
    "NewGrayPicture(width as integer, height as integer, depth as integer, temp as boolean) as Picture";

using NewPictureTest = PluginTest;

TEST_F(NewPictureTest, BothAskTheHostTheSameWithTheArgumentsUnchanged) {
  struct Case {
    int32_t width, height, depth;
    bool temp;
    // Each false row spoils one argument: a width of 0, a width of -3, a depth of 13. These values
    // must still reach the host, which alone decides to refuse them.
    bool made;  // whether this host makes such a picture
  } cases[] = {
      {10, 10, 8, true, true},  {7, 3, 32, false, true},  {5, 9, 1, true, true},
      {0, 5, 32, false, false}, {-3, 4, 24, true, false}, {7, 9, 13, false, false},
  };
  for (const char* method : {kNewColor, kNewGray}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << method << " " << c.width << "x" << c.height << "x" << c.depth);
      size_t before = testhost::NewPictureCalls().size();
      PictureRef picture = testhost::Invoke<PictureRef>(nullptr, method, c.width, c.height, c.depth, c.temp);
      // The log keeps growing through the loops, so the size is compared with the one taken just
      // before the call. It must be an ASSERT, because back() below needs an entry to read.
      ASSERT_EQ(testhost::NewPictureCalls().size(), before + 1);
      const testhost::NewPictureCall& call = testhost::NewPictureCalls().back();
      EXPECT_EQ(call.width, c.width);
      EXPECT_EQ(call.height, c.height);
      EXPECT_EQ(call.depth, c.depth);
      EXPECT_EQ(picture, call.result);
      EXPECT_EQ(picture != nullptr, c.made);
      if (picture == nullptr) continue;
      testhost::PictureInfo info = testhost::Describe(picture);
      EXPECT_EQ(info.width, c.width);
      EXPECT_EQ(info.height, c.height);
      EXPECT_EQ(info.depth, c.depth);
      // One reference means the DLL added none of its own, and the release below gives that one
      // back.
      EXPECT_EQ(testhost::RefCount(picture), 1);
      testhost::Release(picture);
    }
  }
}

TEST_F(NewPictureTest, NilWhenTheHostMakesNoPicture) {
  // The same arguments produce a picture in the test above, so nil here comes from the refusal.
  testhost::RefuseNthNewPicture(1);
  EXPECT_EQ(testhost::Invoke<PictureRef>(nullptr, kNewColor, 10, 10, 8, true), nullptr);
  testhost::RefuseNthNewPicture(1);
  EXPECT_EQ(testhost::Invoke<PictureRef>(nullptr, kNewGray, 10, 10, 8, true), nullptr);
}

}  // namespace
