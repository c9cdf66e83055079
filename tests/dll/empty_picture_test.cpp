// Pictures 0 wide or with no rows, in a host that makes them: every picture method gives what it
// gives of any picture, worked out for one without pixels. The lock takes their DIBs; what is
// made of them is as empty as they are, but for free rotation, whose shears fill the background
// into a picture at least 1 x 1; the picture string is its 40-byte header alone.
#include <functional>
#include <string>
#include <vector>

#include "support/picture_string_bytes.h"
#include "support/plugin_fixture.h"

namespace {

class EmptyPictureTest : public PluginTest {
 protected:
  void SetUp() override {
    PluginTest::SetUp();
    testhost::SetMakesEmptyPictures(true);
  }
};

constexpr HostColor kBackground = 0x123456;

// A picture by its size and depth, and its stored pixels when there are any: each one the
// background, or "other"; the picture released.
std::string Summary(PictureRef picture) {
  if (picture == nullptr) return "nil";
  const testhost::PictureInfo info = testhost::Describe(picture);
  std::string text = "picture " + std::to_string(info.width) + "x" + std::to_string(info.height) + " at " +
                     std::to_string(info.depth);
  if (info.depth == 32) {
    const std::vector<uint32_t> words = testhost::ReadPixels32(picture);
    bool background = !words.empty();
    for (uint32_t word : words) background = background && word == kBackground;
    if (!words.empty()) text += background ? " of the background" : " of other pixels";
  }
  testhost::Release(picture);
  return text;
}

std::string Size(int32_t width, int32_t height) {
  return "picture " + std::to_string(width) + "x" + std::to_string(height) + " at 32";
}

struct Method {
  const char* name;
  std::function<std::string(PictureRef)> call;
  // What it gives of an empty picture of width x height and that depth.
  std::function<std::string(int32_t width, int32_t height, int32_t depth)> expected;
};

std::vector<Method> Methods() {
  const auto picture = [](const char* name) {
    return [name](PictureRef p) { return Summary(testhost::Invoke<PictureRef>("Picture", name, p)); };
  };
  const auto rotate = [](double angle) {
    return [angle](PictureRef p) {
      return Summary(testhost::Invoke<PictureRef>("Picture", "Rotate", p, angle, kBackground));
    };
  };
  const auto same = [](int32_t w, int32_t h, int32_t) { return Size(w, h); };
  const auto turned = [](int32_t w, int32_t h, int32_t) { return Size(h, w); };
  const auto fixed = [](const char* text) {
    return [text](int32_t, int32_t, int32_t) { return std::string(text); };
  };
  return {
      {"Palette",
       [](PictureRef p) {
         return testhost::Invoke<ObjectRef>("Picture", "Palette", p) == nullptr ? "nil" : "?";
       },
       fixed("nil")},
      {"DataType",
       [](PictureRef p) { return std::to_string(testhost::Invoke<int32_t>("Picture", "DataType", p)); },
       fixed("5")},
      {"DataHandle",
       [](PictureRef p) {
         const HostInteger handle = testhost::Invoke<HostInteger>("Picture", "DataHandle", p);
         return static_cast<HostHandle>(handle) == testhost::Describe(p).block ? std::string("its block")
                                                                               : std::to_string(handle);
       },
       fixed("its block")},
      // GDI makes no bitmap of no pixels.
      {"MakeHBITMAP",
       [](PictureRef p) {
         return std::to_string(testhost::Invoke<HostInteger>("Picture", "MakeHBITMAP", p));
       },
       fixed("0")},
      {"Invert",
       [](PictureRef p) {
         return testhost::Invoke<bool>("Picture", "Invert", p, 0, 0, 5, 5) ? "true" : "false";
       },
       [](int32_t, int32_t, int32_t depth) {
         return std::string(depth == 32 || depth == 24 ? "true" : "false");
       }},
      {"DrawPicture",
       [](PictureRef p) {
         return testhost::Invoke<bool>("Picture", "DrawPicture", p, p, 0, 0, 2, 2, 0, 0, 2, 2, 0) ? "true"
                                                                                                  : "false";
       },
       fixed("false")},
      {"DrawPictureMask",
       [](PictureRef p) {
         return testhost::Invoke<bool>("Picture", "DrawPictureMask", p, p, p, 0, 0, 2, 2, 0, 0, 2, 2)
                    ? "true"
                    : "false";
       },
       fixed("false")},
      {"Rotate90", picture("Rotate90"), turned},
      {"Rotate180", picture("Rotate180"), same},
      {"Rotate270", picture("Rotate270"), turned},
      {"VMirror", picture("VMirror"), same},
      {"HMirror", picture("HMirror"), same},
      {"Rotate 0", rotate(0), same},
      {"Rotate 0.5", rotate(0.5), same},
      {"Rotate 90", rotate(90), turned},
      // The shears' sizes at 30 degrees (S = sin -30, T = tan -15, K = cos -30): W1 = W +
      // trunc(|T| H), H2 = trunc(W |S| + H K) + 1, W3 = trunc(W K + H |S|) + 1; every line
      // is filled with the background, and its trailing edge is the background blended with
      // itself.
      {"Rotate", rotate(30),
       [](int32_t w, int32_t h, int32_t) {
         const int32_t height = static_cast<int32_t>(w * 0.49999999999999994 + h * 0.8660254037844387) + 1;
         const int32_t width = static_cast<int32_t>(w * 0.8660254037844387 + h * 0.49999999999999994) + 1;
         return Size(width, height) + " of the background";
       }},
      {"Clone", picture("Clone"), same},
      {"Bitmap",
       [](PictureRef p) {
         PictureRef made = testhost::Invoke<PictureRef>("Picture", "Bitmap", p);
         if (made != p) return Summary(made);
         testhost::Release(made);
         return std::string("itself");
       },
       [](int32_t w, int32_t h, int32_t depth) { return depth == 32 ? std::string("itself") : Size(w, h); }},
      {"PicHandle", picture("PicHandle"), fixed("nil")},
      {"PicturetoBinaryString",
       [](PictureRef p) {
         StringRef s = testhost::Invoke<StringRef>(nullptr, "PicturetoBinaryString", p);
         if (s == nullptr) return std::string("nil");
         const std::string bytes = testhost::StringBytes(s);
         testhost::Release(s);
         const testhost::PictureInfo info = testhost::Describe(p);
         const std::vector<uint8_t> header = PictureStringBytes(info.width, info.height);
         return bytes == std::string(header.begin(), header.end())
                    ? std::string("the header alone")
                    : std::to_string(bytes.size()) + " other bytes";
       },
       fixed("the header alone")},
      {"BinaryStringtoPicture",
       [](PictureRef p) {
         const testhost::PictureInfo info = testhost::Describe(p);
         const std::vector<uint8_t> bytes = PictureStringBytes(info.width, info.height);
         StringRef s = testhost::NewString(bytes.data(), static_cast<int32_t>(bytes.size()));
         const std::string result =
             Summary(testhost::Invoke<PictureRef>(nullptr, "BinaryStringtoPicture", s));
         testhost::Release(s);
         return result;
       },
       same},
  };
}

TEST_F(EmptyPictureTest, TheTableNamesEveryPictureMethod) { ExpectEveryPictureMethodListed(Methods()); }

// Each size at 32 bits, and at 24 (read through an empty drawn copy), with the rows either way
// up: the method's result, the picture left as it was, nothing held and nothing written outside
// any block.
TEST_F(EmptyPictureTest, EveryPictureMethodTakesAnEmptyPicture) {
  struct Dimensions {
    int32_t width, height;
  } sizes[] = {{0, 3}, {4, 0}, {0, 0}};
  for (const Dimensions& size : sizes) {
    for (int32_t depth : {32, 24}) {
      for (testhost::RowOrder order : {testhost::RowOrder::BottomUp, testhost::RowOrder::TopDown}) {
        for (const Method& m : Methods()) {
          SCOPED_TRACE(std::string(m.name) + " of " + std::to_string(size.width) + " x " +
                       std::to_string(size.height) + " at " + std::to_string(depth) +
                       (order == testhost::RowOrder::TopDown ? ", top-down" : ""));
          testhost::SetNewPictureRowOrder(order);
          PictureRef picture = Keep(testhost::NewPicture(size.width, size.height, depth, order));
          ASSERT_NE(picture, nullptr);
          const std::vector<uint8_t> before = testhost::ReadBlockBytes(picture);
          EXPECT_EQ(m.call(picture), m.expected(size.width, size.height, depth));
          EXPECT_EQ(testhost::ReadBlockBytes(picture), before);
          EXPECT_EQ(testhost::RefCount(picture), 1);
          EXPECT_EQ(testhost::Describe(picture).descriptionLocks, 0);
          EXPECT_EQ(LedgerBeyondLiveObjects(), "");
        }
      }
    }
  }
}

// The reader asks the host for the picture a header alone describes, and hands on what it gets.
TEST_F(EmptyPictureTest, AHeaderAloneIsReadAsTheEmptyPictureTheHostMakes) {
  for (const auto& size : {std::pair<int32_t, int32_t>{0, 3}, {4, 0}, {0, 0}}) {
    testhost::ClearCallLog();
    const std::vector<uint8_t> bytes = PictureStringBytes(size.first, size.second);
    StringRef s = Keep(testhost::NewString(bytes.data(), static_cast<int32_t>(bytes.size())));
    PictureRef picture = Keep(testhost::Invoke<PictureRef>(nullptr, "BinaryStringtoPicture", s));
    ASSERT_EQ(testhost::NewPictureCalls().size(), 1u);
    const testhost::NewPictureCall& call = testhost::NewPictureCalls()[0];
    EXPECT_EQ(call.width, size.first);
    EXPECT_EQ(call.height, size.second);
    EXPECT_EQ(call.depth, 32);
    EXPECT_EQ(picture, call.result);
    EXPECT_NE(picture, nullptr);
  }
  EXPECT_TRUE(testhost::Errors().empty()) << testhost::Errors()[0];
}

}  // namespace
