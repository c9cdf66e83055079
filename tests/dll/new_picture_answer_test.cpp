// A host whose newPicture(W, H, 32) answers with another picture than asked: larger, smaller, or
// of 24 or 16 bits. Every method that writes or reads a new picture it locks gives it back and
// fails; the methods that hand the host's new picture on as it is (Clone, Rotate by a whole turn,
// Bitmap of another depth, the picture string's reader, the new-picture methods) give that
// picture. Each of a method's new pictures in turn is the one answered otherwise; its guard zone
// spans the picture asked for, so that writing what was asked shows in the ledger.
#include <functional>
#include <string>
#include <vector>

#include "support/numbered_picture.h"
#include "support/picture_string_bytes.h"
#include "support/plugin_fixture.h"

namespace {

using testhost::NewPictureAnswer;

class NewPictureAnswerTest : public PluginTest {};

struct Maker {
  const char* name;
  std::function<void*(PictureRef)> call;  // the picture or string it gives
  bool handsOn;  // gives the host's new picture as it is, without locking it to write or read
};

std::vector<Maker> Makers() {
  const auto picture = [](const char* name) {
    return [name](PictureRef p) -> void* { return testhost::Invoke<PictureRef>("Picture", name, p); };
  };
  const auto rotate = [](double angle) {
    return [angle](PictureRef p) -> void* {
      return testhost::Invoke<PictureRef>("Picture", "Rotate", p, angle, HostColor{0x00FF8040});
    };
  };
  return {
      {"Rotate90", picture("Rotate90"), false},
      {"Rotate180", picture("Rotate180"), false},
      {"Rotate270", picture("Rotate270"), false},
      {"HMirror", picture("HMirror"), false},
      {"VMirror", picture("VMirror"), false},
      {"Rotate 30", rotate(30), false},
      {"Rotate 100", rotate(100), false},
      {"Rotate 0.5", rotate(0.5), false},
      {"Rotate 90", rotate(90), false},
      {"Rotate 180", rotate(180), false},
      {"Rotate 270", rotate(270), false},
      {"Rotate 360", rotate(360), true},
      {"Clone", picture("Clone"), true},
      {"Bitmap", picture("Bitmap"), true},
      {"PicturetoBinaryString",
       [](PictureRef p) -> void* { return testhost::Invoke<StringRef>(nullptr, "PicturetoBinaryString", p); },
       false},
      {"BinaryStringtoPicture",
       [](PictureRef) -> void* {
         const std::vector<uint8_t> bytes = PictureStringBytes(9, 7);
         StringRef s = testhost::NewString(bytes.data(), static_cast<int32_t>(bytes.size()));
         PictureRef made = testhost::Invoke<PictureRef>(nullptr, "BinaryStringtoPicture", s);
         testhost::Release(s);
         return made;
       },
       true},
      {"NewColorPicture",
       [](PictureRef) -> void* {
         return testhost::Invoke<PictureRef>(nullptr, "NewColorPicture", 9, 7, 32, false);
       },
       true},
      {"NewGrayPicture",
       [](PictureRef) -> void* {
         return testhost::Invoke<PictureRef>(nullptr, "NewGrayPicture", 9, 7, 32, false);
       },
       true},
  };
}

TEST_F(NewPictureAnswerTest, EveryNewPictureOfAnotherSizeOrDepthIsGivenBackUnused) {
  const struct {
    const char* name;
    NewPictureAnswer answer;
  } answers[] = {{"larger", NewPictureAnswer::Larger},
                 {"smaller", NewPictureAnswer::Smaller},
                 {"24-bit", NewPictureAnswer::Depth24},
                 {"16-bit", NewPictureAnswer::Depth16}};
  int walked = 0;
  for (const Maker& m : Makers()) {
    // A 32-bit source is read in place, one of 24 bits through a drawn copy: one more new picture.
    for (int32_t depth : {32, 24}) {
      PictureRef source = Keep(NumberedPicture(9, 7, depth, 37, 5));
      const std::vector<uint8_t> before = testhost::ReadBlockBytes(source);
      testhost::ClearCallLog();
      void* usual = m.call(source);
      ASSERT_NE(usual, nullptr) << m.name;
      testhost::Release(static_cast<ObjectRef>(usual));
      const size_t made = testhost::NewPictureCalls().size();
      for (size_t n = 1; n <= made; ++n) {
        for (const auto& a : answers) {
          SCOPED_TRACE(std::string(m.name) + " of " + std::to_string(depth) + " bits, new picture " +
                       std::to_string(n) + " of " + std::to_string(made) + " " + a.name);
          testhost::ClearCallLog();
          testhost::AnswerNthNewPicture(static_cast<int>(n), a.answer);
          void* result = m.call(source);
          testhost::AnswerNthNewPicture(0, NewPictureAnswer::AsAsked);
          const std::vector<testhost::NewPictureCall>& calls = testhost::NewPictureCalls();
          ASSERT_GE(calls.size(), n);
          // The first call is the source's drawn copy, or the result itself: a method that hands
          // its result on gives the host's picture as the host made it.
          if (m.handsOn && n == made) {
            EXPECT_EQ(result, calls[n - 1].result);
          } else {
            EXPECT_EQ(result, nullptr);
          }
          if (result != nullptr) testhost::Release(static_cast<ObjectRef>(result));
          // None made after the one refused: the method stopped there.
          EXPECT_EQ(calls.size(), m.handsOn ? made : n);
          EXPECT_EQ(testhost::ReadBlockBytes(source), before);
          EXPECT_EQ(testhost::RefCount(source), 1);
          EXPECT_EQ(testhost::Describe(source).descriptionLocks, 0);
          EXPECT_EQ(LedgerBeyondLiveObjects(), "");
          ++walked;
        }
      }
    }
  }
  EXPECT_GT(walked, 0);
}

// A host that makes the picture as asked after all (a smaller one of a side of 1 is as asked):
// the lock takes it.
TEST_F(NewPictureAnswerTest, APictureOfTheSizeAskedIsTaken) {
  PictureRef source = Keep(NumberedPicture(1, 1, 32, 37, 5));
  testhost::AnswerNthNewPicture(1, NewPictureAnswer::Smaller);
  PictureRef turned = Keep(testhost::Invoke<PictureRef>("Picture", "Rotate90", source));
  ASSERT_NE(turned, nullptr);
  EXPECT_EQ(testhost::ReadPixels32(turned), testhost::ReadPixels32(source));
}

}  // namespace
