// Failure injection walked over every call a method makes. Each method below is run plainly
// once, to count its calls of every Windows function that can fail (through the host's import
// seam) and of every host entry that can refuse (newPicture, PluginNewInstance, REALBuildString,
// REALBuildPictureFromDIB); then once for every N of every such call, with the Nth failing. Each
// run must give the method's stated failure result, or what its failure rows say it gets by
// with (the plain result when only something optional failed, a fallback), and leave nothing
// held: no block, lock, context or object of the DLL's, no description lock, no host error, the
// heaps whole. The total of failures walked is printed.
#include <windows.h>

#include <stdio.h>

#include <functional>
#include <string>
#include <vector>

#include "support/bitmap_pixels.h"
#include "support/numbered_picture.h"
#include "support/picture_string_bytes.h"
#include "support/process_checks.h"
#include "support/quicktime_fixture.h"

namespace {

using testhost::Invoke;

// The Windows functions the DLL imports that can fail for want of memory, handles or a device.
// SelectObject and SelectPalette are left out: the calls that put the old object back cannot fail
// on a context that is still there, and a first selection failing is walked by the screenshot test.
const char* const kWindowsCalls[] = {
    "GlobalAlloc",
    "GlobalReAlloc",
    "GlobalLock",
    "GetDC",
    "CreateDCA",
    "CreateCompatibleDC",
    "CreateCompatibleBitmap",
    "CreateDIBitmap",
    "CreatePalette",
    "GetDIBits",
    "BitBlt",
    "GetObjectA",
};

// The host entries that can be made to refuse, by the text their calls are logged with.
struct HostRefusal {
  const char* logged;
  void (*refuse)(int n);
};
const HostRefusal kHostRefusals[] = {
    {"newPicture(", testhost::RefuseNthNewPicture},
    {"PluginNewInstance(", testhost::RefuseNthNewInstance},
    {"REALBuildString(", testhost::RefuseNthBuildString},
    {"REALBuildPictureFromDIB(", testhost::RefuseNthPictureFromDib},
};

int LoggedCalls(const char* prefix) {
  int count = 0;
  for (const std::string& call : testhost::CallLog()) count += call.rfind(prefix, 0) == 0;
  return count;
}

std::string Hash(const void* bytes, size_t count) {
  uint32_t hash = 2166136261u;
  for (size_t i = 0; i < count; ++i) hash = (hash ^ static_cast<const uint8_t*>(bytes)[i]) * 16777619u;
  char text[16];
  snprintf(text, sizeof text, "%08lx", static_cast<unsigned long>(hash));
  return text;
}

// What a result is, as text, for comparing runs; the result is released.
std::string OfPicture(PictureRef picture, bool withPixels = true) {
  if (picture == nullptr) return "nil";
  const testhost::PictureInfo info = testhost::Describe(picture);
  std::string text = "picture " + std::to_string(info.width) + "x" + std::to_string(info.height) + "x" +
                     std::to_string(info.depth);
  if (withPixels) {
    const std::vector<uint8_t> bytes = testhost::ReadRowBytes(picture);
    text += " " + Hash(bytes.data(), bytes.size());
  }
  testhost::Release(picture);
  return text;
}

std::string OfString(StringRef string) {
  if (string == nullptr) return "nil";
  const std::string bytes = testhost::StringBytes(string);
  testhost::Release(string);
  return "string " + Hash(bytes.data(), bytes.size());
}

std::string OfPalette(ObjectRef palette) {
  if (palette == nullptr) return "nil";
  const uint8_t* data = testhost::InstanceData(palette);
  const std::string text = "palette " + std::to_string(testhost::GetProperty(palette, "Count")) + " " +
                           Hash(data + 2 * sizeof(HostInteger), 1024);
  testhost::Release(palette);
  return text;
}

// An HBITMAP handed out, by its pixels read back as 32-bit words; deleted.
std::string OfBitmap(HostInteger handle) {
  if (handle == 0) return "0";
  auto bitmap = reinterpret_cast<HBITMAP>(static_cast<uintptr_t>(handle));
  BITMAP described = {};
  GetObjectA(bitmap, sizeof described, &described);
  const std::vector<uint32_t> words = BitmapPixels(bitmap, described.bmWidth, described.bmHeight);
  DeleteObject(bitmap);
  return "bitmap " + std::to_string(described.bmWidth) + "x" + std::to_string(described.bmHeight) + " " +
         Hash(words.data(), 4 * words.size());
}

PictureRef Numbered(int32_t width, int32_t height, int32_t depth) {
  return NumberedPicture(width, height, depth, 23, 11);
}

// One method as the walk runs it: `run` makes the call and describes its result (released),
// `fallbacks` the results other than the failure value and the plain one that a failure may
// stand on.
struct Walked {
  const char* name;
  std::string failure;
  std::function<std::string()> run;
  std::function<std::vector<std::string>()> fallbacks;
};

class FailureWalkTest : public quicktime_test::QuickTimeTest {
 protected:
  // Walks every call of `method`; the number of failures walked.
  int Walk(const Walked& method) {
    testhost::ClearWindowsCalls();
    testhost::ClearCallLog();
    const std::string plain = method.run();
    EXPECT_NE(plain, method.failure) << method.name << " fails without any failure injected";
    std::vector<std::string> allowed = {method.failure, plain};
    if (method.fallbacks) {
      for (const std::string& fallback : method.fallbacks()) allowed.push_back(fallback);
    }
    struct Site {
      std::string call;
      int count;
      std::function<void(int)> inject;
    };
    std::vector<Site> sites;
    for (const char* call : kWindowsCalls)
      sites.push_back(
          {call, testhost::WindowsCallCount(call), [call](int n) { testhost::FailNthWindowsCall(call, n); }});
    for (const HostRefusal& refusal : kHostRefusals)
      sites.push_back({refusal.logged, LoggedCalls(refusal.logged), refusal.refuse});
    EXPECT_EQ(Held(), "") << method.name << ", run plainly";

    int walked = 0;
    for (const Site& site : sites) {
      for (int n = 1; n <= site.count; ++n) {
        const std::string trace =
            std::string(method.name) + ", " + site.call + " #" + std::to_string(n) + " failing";
        const size_t errorsBefore = testhost::Errors().size();
        const int windowsFailed = testhost::WindowsCallsFailed();
        testhost::ClearCallLog();
        site.inject(n);
        const std::string result = method.run();
        site.inject(0);
        ++walked;
        if (site.call.back() != '(') {
          EXPECT_EQ(testhost::WindowsCallsFailed(), windowsFailed + 1) << trace << ": the call was not made";
        }
        bool expected = false;
        for (const std::string& a : allowed) expected |= result == a;
        EXPECT_TRUE(expected) << trace << " gave " << result << "; plain: " << plain
                              << ", failure: " << method.failure;
        for (size_t i = errorsBefore; i < testhost::Errors().size(); ++i)
          ADD_FAILURE() << trace << ": host error: " << testhost::Errors()[i];
        EXPECT_EQ(Held(), "") << trace;
        EXPECT_TRUE(process_checks::HeapsValid()) << trace;
      }
    }
    EXPECT_GT(walked, 0) << method.name << " made no call that could fail";
    return walked;
  }

  // What is held beyond the live objects, host errors apart (they are reported as they come).
  static std::string Held() { return LedgerWithout({"live ", "host error: "}); }

  int total_ = 0;
};

TEST_F(FailureWalkTest, EveryFailureOfEveryCallGivesTheStatedResultAndLeavesNothingHeld) {
  // QuickTime is looked for at the first QuickDraw call alone (its search has a walk of its own):
  // loaded here, so that every run of MakePicture below makes the same calls.
  ObjectRef first = testhost::NewInstance("MacPictKPX");
  Invoke<void>("MacPictKPX", "DrawString(s as string, x as integer, y as integer)", first, StringRef{nullptr},
               0, 0);
  testhost::Release(first);
  standin_.ClearCalls();

  PictureRef deep = Keep(Numbered(7, 5, 24));
  PictureRef words = Keep(Numbered(9, 6, 32));
  PictureRef indexed = Keep(Numbered(5, 3, 8));
  const std::vector<uint8_t> bytes = PictureStringBytes(3, 2, 19, 7);
  StringRef string = Keep(testhost::NewString(bytes.data(), static_cast<int32_t>(bytes.size())));
  const std::vector<uint8_t> deepBytes = testhost::ReadRowBytes(deep),
                             wordBytes = testhost::ReadRowBytes(words);

  auto invert = [](PictureRef picture, const std::vector<uint8_t>& before) {
    testhost::WriteRowBytes(picture, before);
    const bool done = Invoke<bool>(
        "Picture", "Invert(left as integer,top as integer,width as integer,height as integer) as boolean",
        picture, 1, 1, 4, 3);
    const std::vector<uint8_t> after = testhost::ReadRowBytes(picture);
    return std::string(done ? "true " : "false ") + Hash(after.data(), after.size());
  };
  const std::string deepUnchanged = "false " + Hash(deepBytes.data(), deepBytes.size());
  const std::string wordsUnchanged = "false " + Hash(wordBytes.data(), wordBytes.size());

  const Walked methods[] = {
      {"Screenshot", "nil",
       [] { return OfPicture(Invoke<PictureRef>(nullptr, "Screenshot as picture"), false); }, nullptr},
      {"ScreenshotRect", "nil",
       [] {
         return OfPicture(
             Invoke<PictureRef>(
                 nullptr,
                 "ScreenshotRect(left as integer, top as integer, width as integer, height as integer) as picture",
                 3, 4, 21, 13),
             false);
       },
       nullptr},
      {"MakeHBITMAP of a 24-bit picture", "0",
       [&] { return OfBitmap(Invoke<HostInteger>("Picture", "MakeHBITMAP as integer", deep)); }, nullptr},
      {"MakeHBITMAP of an 8-bit picture", "0",
       [&] { return OfBitmap(Invoke<HostInteger>("Picture", "MakeHBITMAP as integer", indexed)); }, nullptr},
      {"NewSystemPalette", "nil",
       [] { return OfPalette(Invoke<ObjectRef>(nullptr, "NewSystemPalette as PaletteKPX")); },
       [] {
         return std::vector<std::string>{
             OfPalette(Invoke<ObjectRef>(nullptr, "NewWindowsPalette as PaletteKPX"))};
       }},
      {"NewGrayPalette", "nil",
       [] { return OfPalette(Invoke<ObjectRef>(nullptr, "NewGrayPalette as PaletteKPX")); }, nullptr},
      {"PicturetoBinaryString of a 32-bit picture", "nil",
       [&] {
         return OfString(Invoke<StringRef>(nullptr, "PicturetoBinaryString(p as picture) as string", words));
       },
       nullptr},
      {"PicturetoBinaryString of a 24-bit picture", "nil",
       [&] {
         return OfString(Invoke<StringRef>(nullptr, "PicturetoBinaryString(p as picture) as string", deep));
       },
       nullptr},
      // The new picture that cannot be locked comes back unfilled.
      {"BinaryStringtoPicture", "nil",
       [&] {
         return OfPicture(
             Invoke<PictureRef>(nullptr, "BinaryStringtoPicture(data as String) as Picture", string));
       },
       [] { return std::vector<std::string>{OfPicture(testhost::NewPicture(3, 2, 32))}; }},
      {"Rotate of a 24-bit picture by 30", "nil",
       [&] {
         return OfPicture(Invoke<PictureRef>(
             "Picture", "Rotate(angle as double,background as color) as picture", deep, 30.0, 0x00FF8000));
       },
       nullptr},
      {"Rotate of a 32-bit picture by 100", "nil",
       [&] {
         return OfPicture(Invoke<PictureRef>(
             "Picture", "Rotate(angle as double,background as color) as picture", words, 100.0, 0));
       },
       nullptr},
      {"Rotate90 of an 8-bit picture", "nil",
       [&] { return OfPicture(Invoke<PictureRef>("Picture", "Rotate90 as picture", indexed)); }, nullptr},
      {"HMirror of a 32-bit picture", "nil",
       [&] { return OfPicture(Invoke<PictureRef>("Picture", "HMirror as picture", words)); }, nullptr},
      {"Clone of a 24-bit picture", "nil",
       [&] { return OfPicture(Invoke<PictureRef>("Picture", "Clone as picture", deep)); }, nullptr},
      {"Bitmap of a 24-bit picture", "nil",
       [&] { return OfPicture(Invoke<PictureRef>("Picture", "Bitmap as picture", deep)); }, nullptr},
      {"Invert of a 32-bit picture", wordsUnchanged, [&] { return invert(words, wordBytes); }, nullptr},
      {"Invert of a 24-bit picture", deepUnchanged, [&] { return invert(deep, deepBytes); }, nullptr},
      // The instance keeps its QuickDraw picture when the host makes none of it.
      {"MacPictKPX.MakePicture", "nil",
       [&] {
         ObjectRef instance = testhost::NewInstance("MacPictKPX");
         testhost::SetProperty(instance, "PicHandle",
                               reinterpret_cast<HostInteger>(standin_.NewPicture(0, 0, 5, 7)));
         std::string text = OfPicture(Invoke<PictureRef>("MacPictKPX", "MakePicture as picture", instance));
         if (text == "nil" && testhost::GetProperty(instance, "PicHandle") == 0)
           text = "nil, and the picture lost";
         testhost::Release(instance);
         return text;
       },
       nullptr},
  };
  for (const Walked& method : methods) total_ += Walk(method);
  printf("failure walk: %d injected failures over %u methods\n", total_,
         static_cast<unsigned>(sizeof methods / sizeof methods[0]));
  RecordProperty("failures_walked", total_);
}

// Registration: every allocation of a global copy made to fail in turn drops that copy alone.
TEST_F(FailureWalkTest, EveryFailedRegistrationAllocationDropsOneCopyAlone) {
  testhost::ClearWindowsCalls();
  ASSERT_TRUE(testhost::LoadPlugin());
  const int allocations = testhost::WindowsCallCount("GlobalAlloc");
  auto methods = [] {
    int count = 0;
    for (const testhost::RegistrationCall& call : testhost::Registrations())
      count += call.kind == testhost::RegistrationCall::Method;
    return count;
  };
  const int registered = methods();
  ASSERT_EQ(registered, 17 + 27);
  ASSERT_GT(allocations, 0);
  for (int n = 1; n <= allocations; ++n) {
    testhost::FailNthWindowsCall("GlobalAlloc", n);
    ASSERT_TRUE(testhost::LoadPlugin());
    testhost::FailNthWindowsCall("GlobalAlloc", 0);
    EXPECT_EQ(methods(), registered - 1) << "allocation " << n << " failing";
    EXPECT_EQ(LedgerBeyondLiveObjects(), "") << "allocation " << n << " failing";
  }
  printf("failure walk: %d registration allocations failed in turn\n", allocations);
  RecordProperty("registration_failures_walked", allocations);
}

}  // namespace
