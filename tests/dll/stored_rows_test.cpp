// The methods defined on stored rows (the right-angle turns and mirrors, Rotate at an angle that
// is not exact, the picture string) read a picture of any depth as the 32-bit picture of the same
// stored colours in the same row order, whichever row order the host gives the pictures it makes.
#include <stdint.h>

#include <string>
#include <vector>

#include "support/numbered_picture.h"
#include "support/plugin_fixture.h"
#include "tests/dll/rotation_support.h"

namespace {

using testhost::RowOrder;

const char* const kToString = "PicturetoBinaryString(p as picture) as string";
constexpr uint32_t kBackground = 0x00336699;

// What a method gave, read out and released at once: the picture's size and stored pixel words,
// or the string's bytes.
struct Outcome {
  bool made = false;
  int32_t width = 0, height = 0;
  std::vector<uint32_t> pixels;
  std::string bytes;
};

Outcome OfPicture(PictureRef picture) {
  Outcome outcome;
  if (picture == nullptr) return outcome;
  const testhost::PictureInfo info = testhost::Describe(picture);
  outcome = {true, info.width, info.height, testhost::ReadPixels32(picture), {}};
  testhost::Release(picture);
  return outcome;
}

Outcome OfString(StringRef string) {
  Outcome outcome;
  if (string == nullptr) return outcome;
  outcome.made = true;
  outcome.bytes = testhost::StringBytes(string);
  testhost::Release(string);
  return outcome;
}

struct StoredRowMethod {
  const char* name;
  Outcome (*run)(PictureRef picture);
};

const StoredRowMethod kMethods[] = {
    {"Rotate90", [](PictureRef p) { return OfPicture(rotation_test::Method(rotation_test::kRotate90, p)); }},
    {"Rotate180",
     [](PictureRef p) { return OfPicture(rotation_test::Method(rotation_test::kRotate180, p)); }},
    {"Rotate270",
     [](PictureRef p) { return OfPicture(rotation_test::Method(rotation_test::kRotate270, p)); }},
    {"HMirror", [](PictureRef p) { return OfPicture(rotation_test::Method(rotation_test::kHMirror, p)); }},
    {"VMirror", [](PictureRef p) { return OfPicture(rotation_test::Method(rotation_test::kVMirror, p)); }},
    {"Rotate 30", [](PictureRef p) { return OfPicture(rotation_test::Rotate(p, 30.0, kBackground)); }},
    {"Rotate 200", [](PictureRef p) { return OfPicture(rotation_test::Rotate(p, 200.0, kBackground)); }},
    {"Rotate 0.5", [](PictureRef p) { return OfPicture(rotation_test::Rotate(p, 0.5, kBackground)); }},
    {"PicturetoBinaryString",
     [](PictureRef p) { return OfString(testhost::Invoke<StringRef>(nullptr, kToString, p)); }},
};

const char* OrderName(RowOrder order) { return order == RowOrder::TopDown ? "top-down" : "bottom-up"; }

// The 32-bit picture whose stored pixel (r, c) is the colour of the source's, fourth byte 0, in
// the source's row order.
PictureRef SameStoredColours32(PictureRef source) {
  const testhost::PictureInfo info = testhost::Describe(source);
  std::vector<uint32_t> words;
  for (int32_t r = 0; r < info.height; ++r)
    for (int32_t c = 0; c < info.width; ++c) words.push_back(testhost::ColorAt(source, r, c));
  PictureRef picture = testhost::NewPicture(info.width, info.height, 32, info.order);
  testhost::WritePixels32(picture, words);
  return picture;
}

using StoredRowsTest = PluginTest;

// 7 x 5: odd sides, width != height, padded 24-bit and 8-bit rows. Every stored byte differs from
// every other, so each pixel has its own colour (at 8 bits, its own index into the host's grey
// ramp) and a row read from the wrong end shows.
TEST_F(StoredRowsTest, EveryDepthGivesWhatTheThirtyTwoBitPictureOfTheSameStoredColoursGives) {
  struct Orders {
    RowOrder source, host;
  } const orders[] = {
      {RowOrder::TopDown, RowOrder::BottomUp},
      {RowOrder::BottomUp, RowOrder::TopDown},
      {RowOrder::BottomUp, RowOrder::BottomUp},
      {RowOrder::TopDown, RowOrder::TopDown},
  };
  for (int32_t depth : {24, 8}) {
    for (const Orders& o : orders) {
      PictureRef source = Keep(NumberedPicture(7, 5, depth, 7, 3, o.source));
      ASSERT_NE(source, nullptr);
      ASSERT_EQ(testhost::Describe(source).order, o.source);
      PictureRef words = Keep(SameStoredColours32(source));
      testhost::SetNewPictureRowOrder(o.host);
      for (const StoredRowMethod& method : kMethods) {
        SCOPED_TRACE(::testing::Message() << depth << "-bit " << OrderName(o.source) << " source, host makes "
                                          << OrderName(o.host) << " pictures: " << method.name);
        const Outcome fromDepth = method.run(source);
        const Outcome fromWords = method.run(words);
        ASSERT_TRUE(fromDepth.made);
        ASSERT_TRUE(fromWords.made);
        EXPECT_EQ(fromDepth.width, fromWords.width);
        EXPECT_EQ(fromDepth.height, fromWords.height);
        EXPECT_EQ(fromDepth.pixels, fromWords.pixels);
        EXPECT_EQ(fromDepth.bytes, fromWords.bytes);
      }
    }
  }
}

}  // namespace
