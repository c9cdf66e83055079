// MacPictKPX while QuickTime.qts cannot be found: every routine is a call without effect, every
// method gives its fixed value, the search is not repeated within a second, and the library is
// loaded at the first call a second or more after it appears.
#include <map>
#include <string>

#include "support/method_caller.h"
#include "support/quicktime_fixture.h"

namespace {

using method_caller::Arguments;
using method_caller::CallMethod;
using method_caller::NameOf;
using method_caller::Outcome;
using quicktime_test::QuickTimeAbsentTest;
using quicktime_test::QuickTimeLoaded;

const char* const kClass = "MacPictKPX";
// Never dereferenced: nothing that could look at it is loaded until the end of the test.
const int32_t kSomePicture = 0x00BAD000;

TEST_F(QuickTimeAbsentTest, EveryMethodGivesItsFixedValueAndTheNextCallLoadsIt) {
  const std::map<std::string, int32_t> fixed = {
      {"StringWidth", 0}, {"CopyPicture", -1}, {"ForeColor", 0}, {"BackColor", 0},  {"TextSize", -1},
      {"TextFace", -1},   {"TextMode", -1},    {"PenWidth", -1}, {"PenHeight", -1},
  };
  ObjectRef instance = Keep(testhost::NewInstance(kClass));
  ASSERT_NE(instance, nullptr);
  testhost::SetProperty(instance, "PicHandle", kSomePicture);

  const ClassDefinition* definition = testhost::FindClass(kClass);
  ASSERT_NE(definition, nullptr);
  Arguments a;
  a.s = Keep(testhost::NewString("some text", 9));
  a.ints = {1, 2, 3, 4, 5, 6};
  // Twice round, with the clock standing still: the first routine call searches, and none after
  // it within the second searches again.
  for (int round = 0; round < 2; ++round) {
    for (uint32_t i = 0; i < definition->methodCount; ++i) {
      const MethodDefinition* m = &definition->methods[i];
      const std::string name = NameOf(m->declaration);
      Outcome outcome = CallMethod(m, instance, a);
      if (name == "MakePicture") {
        EXPECT_EQ(outcome.picture, nullptr);
      }
      auto value = fixed.find(name);
      if (value != fixed.end()) {
        EXPECT_EQ(outcome.value, value->second) << name;
      }
      if (m->setter != nullptr) testhost::CallSetter(m, instance, int32_t{0x123456});
      EXPECT_FALSE(QuickTimeLoaded()) << name;
    }
  }
  // No conversion happened, so the picture stays.
  EXPECT_EQ(testhost::GetProperty(instance, "PicHandle"), kSomePicture);
  // One search: beside the program, then the system folder (the registry names no folder).
  EXPECT_EQ(testhost::WindowsCallCount("LoadLibraryExW"), 2);
  EXPECT_EQ(testhost::WindowsCallCount("RegOpenKeyExW"), 1);

  // Now QuickTime can be found, but within the second the plug-in does not look.
  auto frameRect = [&] {
    testhost::Invoke<void>(kClass, "FrameRect(x as integer, y as integer, w as integer, h as integer)",
                           instance, int32_t{10}, int32_t{20}, int32_t{30}, int32_t{40});
  };
  ASSERT_TRUE(quicktime_test::RecordInstallerFolder(quicktime_test::StandinFolder()));
  Wait(999);
  frameRect();
  EXPECT_FALSE(QuickTimeLoaded());
  EXPECT_EQ(testhost::WindowsCallCount("LoadLibraryExW"), 2);
  // A second after the search that found nothing, the next routine call loads it (the clock
  // wraps past zero on the way).
  Wait(1);
  frameRect();
  ASSERT_TRUE(QuickTimeLoaded());
  EXPECT_EQ(testhost::WindowsCallCount("LoadLibraryExW"), 4) << "beside the program, then the registry's";
  quicktime_test::Standin standin;
  ASSERT_TRUE(standin.Open());
  EXPECT_EQ(standin.Calls(), std::vector<std::string>{"FrameRect(20,10,60,40)"});
  testhost::SetProperty(instance, "PicHandle", 0);  // it is no picture of the stand-in's
  standin.Reset();
}

// A QuickTime.qts without the picture-to-DIB conversion is given back at once and none of its
// routines is used.
TEST_F(QuickTimeAbsentTest, ALibraryLackingARoutineIsNotTakenAtAll) {
  ASSERT_TRUE(quicktime_test::RecordInstallerFolder(quicktime_test::PartialStandinFolder()));
  quicktime_test::Standin standin;  // the test's own reference keeps the log readable
  ASSERT_TRUE(standin.Open(quicktime_test::PartialStandinFolder()));
  ASSERT_EQ(GetProcAddress(standin.module, "GetDIBFromPICT"), nullptr);
  standin.Reset();
  uint8_t* port = static_cast<uint8_t*>(standin.SetPort());

  ObjectRef instance = Keep(testhost::NewInstance(kClass));
  testhost::SetProperty(instance, "PicHandle", kSomePicture);
  testhost::Invoke<void>(kClass, "FrameRect(x as integer, y as integer, w as integer, h as integer)",
                         instance, int32_t{10}, int32_t{20}, int32_t{30}, int32_t{40});
  testhost::InvokeSetter(kClass, "PenWidth as integer", instance, int32_t{9});
  EXPECT_EQ(testhost::Invoke<int32_t>(kClass, "TextSize as integer", instance), -1);
  EXPECT_EQ(standin.Calls(), std::vector<std::string>{});
  EXPECT_EQ(port[54], 1);  // pen width as the port's defaults left it

  FreeLibrary(standin.module);
  EXPECT_FALSE(QuickTimeLoaded()) << "the plug-in kept a reference to a library it did not take";
  testhost::SetProperty(instance, "PicHandle", 0);
}

}  // namespace
