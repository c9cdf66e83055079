// The plug-in in hosts since 2015 and 2016: opaque strings read through StringGetCString and LenB,
// device contexts given back with REALGraphicsReleaseDC, and pictures that a plain lock describes
// as another type than a DIB.
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "support/bitmap_pixels.h"
#include "support/numbered_picture.h"
#include "support/picture_string_bytes.h"
#include "support/plugin_fixture.h"
#include "support/quicktime_fixture.h"

namespace {

constexpr double kLaterHost = 2021.3;
// A type a host since 2016 may describe its pictures as: not a DIB.
constexpr int32_t kDirect2DType = 14;

class LaterHostTest : public PluginTest {
 protected:
  double HostVersion() const override { return kLaterHost; }

  static int Logged(const char* prefix) {
    int count = 0;
    for (const std::string& call : testhost::CallLog()) count += call.rfind(prefix, 0) == 0;
    return count;
  }
  static size_t FirstLogged(const char* prefix) {
    const std::vector<std::string>& log = testhost::CallLog();
    for (size_t i = 0; i < log.size(); ++i)
      if (log[i].rfind(prefix, 0) == 0) return i;
    return log.size();
  }
  static size_t LastLogged(const char* prefix) {
    const std::vector<std::string>& log = testhost::CallLog();
    for (size_t i = log.size(); i > 0; --i)
      if (log[i - 1].rfind(prefix, 0) == 0) return i - 1;
    return log.size();
  }
  StringRef String(const std::vector<uint8_t>& bytes) {
    return Keep(testhost::NewString(bytes.data(), static_cast<int32_t>(bytes.size())));
  }
};

// Strings.

TEST_F(LaterHostTest, APictureStringIsReadThroughStringGetCStringAndLenB) {
  // Zero bytes within: a length from the bytes alone would stop at the first.
  const std::vector<uint8_t> bytes = PictureStringBytes(3, 2, 11, 0);
  StringRef string = String(bytes);
  for (int round = 0; round < 2; ++round) {
    PictureRef picture = Keep(testhost::Invoke<PictureRef>(nullptr, "BinaryStringtoPicture", string));
    ASSERT_NE(picture, nullptr);
    const std::vector<uint32_t> words = testhost::ReadPixels32(picture);
    ASSERT_EQ(words.size(), 6u);
    for (size_t i = 0; i < words.size(); ++i)
      EXPECT_EQ(words[i],
                static_cast<uint32_t>(bytes[40 + 3 * i] << 16 | bytes[41 + 3 * i] << 8 | bytes[42 + 3 * i]));
  }
  EXPECT_TRUE(testhost::Errors().empty()) << testhost::Errors()[0];
  EXPECT_EQ(Logged("StringGetCString(s1)"), 2);
  EXPECT_EQ(Logged("LenB(s1)"), 2);
  // LenB is kept once found, as an entry is.
  EXPECT_EQ(Logged("REALLoadGlobalMethod(null,LenB( s as string ) as integer)"), 1);
}

// With one of the two alone the host still keeps its strings opaque: the string reads as empty
// and its record is left alone.
TEST_F(LaterHostTest, WithoutEitherStringEntryTheStringReadsAsEmpty) {
  StringRef string = String(PictureStringBytes(2, 2));
  for (const char* withheld : {"LenB", "StringGetCString", "REALLoadGlobalMethod"}) {
    SCOPED_TRACE(withheld);
    // The plug-in keeps what it found: a fresh load finds the entry withheld.
    testhost::WithholdEntry(withheld);
    ReloadUnderVersion(kLaterHost);
    testhost::ClearCallLog();
    EXPECT_EQ(testhost::Invoke<PictureRef>(nullptr, "BinaryStringtoPicture", string), nullptr);
    EXPECT_TRUE(testhost::NewPictureCalls().empty());
    EXPECT_TRUE(testhost::Errors().empty()) << testhost::Errors()[0];
    testhost::WithholdEntry(withheld, false);
  }
}

class LaterHostMacPictTest : public quicktime_test::QuickTimeTest {
 protected:
  double HostVersion() const override { return kLaterHost; }
};

TEST_F(LaterHostMacPictTest, TextIsDrawnAndMeasuredThroughTheStringEntries) {
  ObjectRef instance = Keep(testhost::NewInstance("MacPictKPX"));
  ASSERT_NE(instance, nullptr);
  testhost::SetProperty(instance, "PicHandle",
                        reinterpret_cast<HostInteger>(standin_.NewPicture(0, 0, 10, 10)));
  StringRef hello = Keep(testhost::NewString("hello", 5));
  standin_.ClearCalls();
  testhost::Invoke<void>("MacPictKPX", "DrawText", instance, hello);
  testhost::Invoke<void>("MacPictKPX", "DrawString", instance, hello, -5, 6);
  EXPECT_EQ(testhost::Invoke<int32_t>("MacPictKPX", "StringWidth", instance, hello), 5);
  EXPECT_EQ(standin_.Calls(),
            (std::vector<std::string>{"DrawText(\"hello\",0,5)", "MoveTo(-5,6)", "DrawText(\"hello\",0,5)",
                                      "TextWidth(\"hello\",0,5)"}));
  EXPECT_TRUE(testhost::Errors().empty()) << testhost::Errors()[0];
  int bytesAsked = 0;
  for (const std::string& call : testhost::CallLog()) bytesAsked += call == "StringGetCString(s1)";
  EXPECT_EQ(bytesAsked, 3);
}

// Device contexts.

TEST_F(LaterHostTest, EveryDeviceContextIsGivenBackWhenTheMethodIsDoneWithIt) {
  PictureRef canvas = Keep(testhost::NewPicture(40, 30, 32));
  GraphicsRef graphics = testhost::PictureGraphics(canvas);
  PictureRef deep = Keep(NumberedPicture(7, 5, 24, 13, 1));
  struct Case {
    const char* name;
    std::function<void()> call;
    bool draws;  // the context is drawn into by the host
  };
  const auto releasePicture = [](PictureRef p) {
    if (p != nullptr) testhost::Release(p);
  };
  const Case cases[] = {
      {"DrawArc", [&] { testhost::Invoke<void>("graphics", "DrawArc", graphics, 2, 3, 10, 8, 0, 90); },
       false},
      {"FillArc", [&] { testhost::Invoke<void>("graphics", "FillArc", graphics, 2, 3, 10, 8, 0, 90); },
       false},
      {"PaintDesktop", [&] { testhost::Invoke<void>("graphics", "PaintDesktop", graphics); }, false},
      {"Clone", [&] { releasePicture(testhost::Invoke<PictureRef>("Picture", "Clone", deep)); }, true},
      {"Bitmap of 24 bits", [&] { releasePicture(testhost::Invoke<PictureRef>("Picture", "Bitmap", deep)); },
       true},
      {"Rotate90 of 24 bits",
       [&] { releasePicture(testhost::Invoke<PictureRef>("Picture", "Rotate90", deep)); }, true},
      {"Rotate 30 of 24 bits",
       [&] {
         releasePicture(testhost::Invoke<PictureRef>("Picture", "Rotate", deep, 30.0, HostColor{0xFFFFFF}));
       },
       true},
      {"PicturetoBinaryString of 24 bits",
       [&] {
         StringRef s = testhost::Invoke<StringRef>(nullptr, "PicturetoBinaryString", deep);
         if (s != nullptr) testhost::Release(s);
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testhost::ClearCallLog();
    c.call();
    EXPECT_TRUE(testhost::Errors().empty()) << testhost::Errors()[0];
    EXPECT_GE(Logged("REALGraphicsDC("), 1);
    EXPECT_EQ(Logged("REALGraphicsReleaseDC("), Logged("REALGraphicsDC("));
    // Given back after the host drew into it, not before.
    if (c.draws) {
      EXPECT_GT(FirstLogged("REALGraphicsReleaseDC("), LastLogged("drawPicturePrimitive("));
    }
  }
  // A host that does not give the entry lends nothing, and nothing is given back.
  testhost::WithholdEntry("REALGraphicsReleaseDC");
  ReloadUnderVersion(kLaterHost);
  testhost::ClearCallLog();
  testhost::Invoke<void>("graphics", "DrawArc", graphics, 2, 3, 10, 8, 0, 90);
  EXPECT_EQ(Logged("REALGraphicsDC("), 1);
  EXPECT_EQ(Logged("REALGraphicsReleaseDC("), 0);
  EXPECT_TRUE(testhost::Errors().empty()) << testhost::Errors()[0];
}

// Pictures described as another type.

// What a picture method gave, in words that compare across hosts: a picture by its size, depth and
// stored bytes; the picture's own DIB block by name.
struct PictureMethod {
  const char* name;
  std::function<std::string(PictureRef)> call;
  // What it gives when the host will not lock the picture as a DIB; null for false with the
  // picture as it was, kAsUsual for what it gives of a DIB picture (it needs no DIB: the host
  // draws the picture, at the size its plain lock describes).
  const char* refused;
};

constexpr const char* kAsUsual = "as usual";

std::string Checksum(const std::vector<uint8_t>& bytes) {
  uint32_t hash = 2166136261u;
  for (uint8_t b : bytes) hash = (hash ^ b) * 16777619u;
  return std::to_string(bytes.size()) + " bytes #" + std::to_string(hash);
}

std::string Summary(PictureRef picture) {
  if (picture == nullptr) return "nil";
  const testhost::PictureInfo info = testhost::Describe(picture);
  std::string text = "picture " + std::to_string(info.width) + "x" + std::to_string(info.height) + " at " +
                     std::to_string(info.depth) + ", " + Checksum(testhost::ReadRowBytes(picture));
  testhost::Release(picture);
  return text;
}

// BinaryStringtoPicture's new 3 x 2 picture as the host made it, unfilled.
const std::string kUnfilled = "picture 3x2 at 32, " + Checksum(std::vector<uint8_t>(24, 0));

std::vector<PictureMethod> PictureMethods() {
  const auto picture = [](const char* name) {
    return [name](PictureRef p) { return Summary(testhost::Invoke<PictureRef>("Picture", name, p)); };
  };
  return {
      {"Palette",
       [](PictureRef p) {
         return testhost::Invoke<ObjectRef>("Picture", "Palette", p) == nullptr ? "nil" : "?";
       },
       "nil"},
      // Type 5 says that DataHandle is a DIB block; a host that gives none reports its own type.
      {"DataType",
       [](PictureRef p) { return std::to_string(testhost::Invoke<int32_t>("Picture", "DataType", p)); },
       "14"},
      // The handle of the description: the DIB's block, or what the plain lock hands out.
      {"DataHandle",
       [](PictureRef p) {
         const HostInteger handle = testhost::Invoke<HostInteger>("Picture", "DataHandle", p);
         if (static_cast<HostHandle>(handle) == testhost::Describe(p).block) return std::string("its block");
         return static_cast<HostHandle>(handle) == testhost::PlainLockHandle(p)
                    ? std::string("its plain block")
                    : std::to_string(handle);
       },
       "its plain block"},
      {"MakeHBITMAP",
       [](PictureRef p) {
         const HostInteger made = testhost::Invoke<HostInteger>("Picture", "MakeHBITMAP", p);
         if (made == 0) return std::string("0");
         HBITMAP bitmap = reinterpret_cast<HBITMAP>(static_cast<uintptr_t>(made));
         const testhost::PictureInfo info = testhost::Describe(p);
         const std::vector<uint32_t> pixels = BitmapPixels(bitmap, info.width, info.height);
         DeleteObject(bitmap);
         std::vector<uint8_t> bytes(pixels.size() * 4);
         memcpy(bytes.data(), pixels.data(), bytes.size());
         return "bitmap " + Checksum(bytes);
       },
       "0"},
      {"Invert",
       [](PictureRef p) {
         const bool inverted = testhost::Invoke<bool>("Picture", "Invert", p, 1, 1, 3, 2);
         return std::string(inverted ? "true, " : "false, ") + Checksum(testhost::ReadRowBytes(p));
       },
       nullptr},
      {"DrawPicture",
       [](PictureRef p) {
         return testhost::Invoke<bool>("Picture", "DrawPicture", p, p, 0, 0, 2, 2, 0, 0, 2, 2, 0) ? "true"
                                                                                                  : "false";
       },
       "false"},
      {"DrawPictureMask",
       [](PictureRef p) {
         return testhost::Invoke<bool>("Picture", "DrawPictureMask", p, p, p, 0, 0, 2, 2, 0, 0, 2, 2)
                    ? "true"
                    : "false";
       },
       "false"},
      {"Rotate90", picture("Rotate90"), "nil"},
      {"Rotate180", picture("Rotate180"), "nil"},
      {"Rotate270", picture("Rotate270"), "nil"},
      {"Rotate",
       [](PictureRef p) {
         return Summary(testhost::Invoke<PictureRef>("Picture", "Rotate", p, 30.0, HostColor{0x123456}));
       },
       "nil"},
      // Rotate by a whole turn is Clone.
      {"Rotate 0",
       [](PictureRef p) {
         return Summary(testhost::Invoke<PictureRef>("Picture", "Rotate", p, 0.0, HostColor{0x123456}));
       },
       kAsUsual},
      {"Rotate -720",
       [](PictureRef p) {
         return Summary(testhost::Invoke<PictureRef>("Picture", "Rotate", p, -720.0, HostColor{0x123456}));
       },
       kAsUsual},
      {"VMirror", picture("VMirror"), "nil"},
      {"HMirror", picture("HMirror"), "nil"},
      {"Clone", picture("Clone"), kAsUsual},
      {"Bitmap", picture("Bitmap"), "nil"},
      {"PicHandle", picture("PicHandle"), "nil"},
      {"PicturetoBinaryString",
       [](PictureRef p) {
         StringRef s = testhost::Invoke<StringRef>(nullptr, "PicturetoBinaryString", p);
         if (s == nullptr) return std::string("nil");
         const std::string bytes = testhost::StringBytes(s);
         testhost::Release(s);
         return "string " + Checksum(std::vector<uint8_t>(bytes.begin(), bytes.end()));
       },
       "nil"},
      // Its new picture cannot be locked: it comes back as the host made it.
      {"BinaryStringtoPicture",
       [](PictureRef) {
         const std::vector<uint8_t> bytes = PictureStringBytes(3, 2);
         StringRef s = testhost::NewString(bytes.data(), static_cast<int32_t>(bytes.size()));
         const std::string result =
             Summary(testhost::Invoke<PictureRef>(nullptr, "BinaryStringtoPicture", s));
         testhost::Release(s);
         return result;
       },
       kUnfilled.c_str()},
  };
}

// Pictures of 32 and 24 bits (the second read through a drawn copy), odd sizes, every byte distinct.
PictureRef Source(int32_t depth) { return NumberedPicture(7, 5, depth, 29, 3); }

TEST_F(LaterHostTest, TheTableNamesEveryPictureMethod) { ExpectEveryPictureMethodListed(PictureMethods()); }

// A host whose plain lock describes its pictures as type 14 (premultiplied rows of width * 4
// bytes, as Direct2D keeps them) and which will not lock them as DIBs: Clone, and Rotate by a
// whole turn, draw the picture as they draw a DIB; DataType and DataHandle report the plain lock's
// description; every other method gives its failure value. The picture is left unchanged and
// nothing is held.
TEST_F(LaterHostTest, AHostThatGivesNoDibMakesEveryPictureMethodButCloneFail) {
  for (int32_t depth : {32, 24}) {
    for (const PictureMethod& m : PictureMethods()) {
      SCOPED_TRACE(std::string(m.name) + " at " + std::to_string(depth));
      testhost::SetPlainLockType(kPictureTypeDib);
      testhost::SetTypedLockGrants(true);
      PictureRef plain = Keep(Source(depth));
      const std::string usual = m.call(plain);
      testhost::SetPlainLockType(kDirect2DType);
      testhost::SetTypedLockGrants(false);
      PictureRef picture = Keep(Source(depth));
      const std::vector<uint8_t> before = testhost::ReadRowBytes(picture);
      testhost::ClearCallLog();
      const bool asUsual = m.refused == kAsUsual;
      const std::string expected =
          asUsual ? usual : (m.refused != nullptr ? m.refused : "false, " + Checksum(before));
      EXPECT_EQ(m.call(picture), expected);
      EXPECT_EQ(testhost::ReadRowBytes(picture), before);
      EXPECT_EQ(testhost::RefCount(picture), 1);
      EXPECT_EQ(testhost::Describe(picture).descriptionLocks, 0);
      EXPECT_EQ(LedgerBeyondLiveObjects(), "");
      // Every lock of a description as another type was answered by asking for a DIB; a method
      // that takes the plain lock's description then locks it once more.
      const int typed = Logged("REALLockPictureDescription(");
      const bool readsPlain =
          asUsual || std::string(m.name) == "DataType" || std::string(m.name) == "DataHandle";
      EXPECT_EQ(Logged("lockPictureDescription("), typed + (readsPlain ? 1 : 0));
      EXPECT_EQ(Logged("REALGraphicsReleaseDC("), Logged("REALGraphicsDC("));
    }
  }
}

// The same host, but one that locks its pictures as DIBs when asked: every method gives what it
// gives in a host whose plain lock describes them as DIBs.
TEST_F(LaterHostTest, AHostThatGivesADibWhenAskedWorksAsUsual) {
  for (int32_t depth : {32, 24}) {
    for (const PictureMethod& m : PictureMethods()) {
      SCOPED_TRACE(std::string(m.name) + " at " + std::to_string(depth));
      testhost::SetPlainLockType(kPictureTypeDib);
      PictureRef plain = Keep(Source(depth));
      const std::string usual = m.call(plain);
      testhost::SetPlainLockType(kDirect2DType);
      PictureRef described = Keep(Source(depth));
      testhost::ClearCallLog();
      EXPECT_EQ(m.call(described), usual);
      EXPECT_EQ(testhost::Describe(described).descriptionLocks, 0);
      EXPECT_EQ(LedgerBeyondLiveObjects(), "");
      EXPECT_EQ(Logged("REALLockPictureDescription("), Logged("lockPictureDescription("));
    }
  }
}

// Before 2016 there is no typed lock: a picture described as another type keeps that type, and
// only the methods that need its pixels refuse it.
TEST_F(LaterHostTest, AnOlderHostsPictureOfAnotherTypeIsNotAskedForAsADib) {
  ReloadUnderVersion(2015.0);
  PictureRef foreign = Keep(testhost::NewForeignPicture(6, 4, 32, 2));
  EXPECT_EQ(testhost::Invoke<int32_t>("Picture", "DataType", foreign), 2);
  EXPECT_EQ(static_cast<HostHandle>(testhost::Invoke<HostInteger>("Picture", "DataHandle", foreign)),
            testhost::Describe(foreign).block);
  PictureRef clone = Keep(testhost::Invoke<PictureRef>("Picture", "Clone", foreign));
  EXPECT_NE(clone, nullptr);
  EXPECT_EQ(testhost::Invoke<bool>("Picture", "Invert", foreign, 0, 0, 2, 2), false);
  EXPECT_EQ(Logged("REALLockPictureDescription("), 0);
}

// What Direct2D keeps of a DIB picture's stored bytes: premultiplied BGRA, top row first.
std::vector<uint8_t> Premultiplied(const std::vector<uint8_t>& stored, int32_t width, int32_t height,
                                   int32_t depth) {
  const size_t rowBytes = (static_cast<size_t>(width) * depth + 31) / 32 * 4;
  std::vector<uint8_t> rows;
  for (int32_t seen = 0; seen < height; ++seen) {
    const uint8_t* line = stored.data() + static_cast<size_t>(height - 1 - seen) * rowBytes;  // bottom-up
    for (int32_t c = 0; c < width; ++c) {
      const uint8_t* pixel = line + static_cast<size_t>(c) * (depth / 8);
      const unsigned alpha = depth == 32 ? pixel[3] : 255;
      for (int k = 0; k < 3; ++k) rows.push_back(static_cast<uint8_t>(pixel[k] * alpha / 255));
      rows.push_back(static_cast<uint8_t>(alpha));
    }
  }
  return rows;
}

// A program in today's host brings any picture to a 32-bit DIB with Clone, which the host draws
// at the size its plain lock describes, and then uses every method on the clone: a picture of
// another type (2) and one that a Direct2D host keeps as premultiplied BGRA (14) give the clone
// and the turns of a DIB picture of the same pixels. DataType and DataHandle report the plain
// lock's description; the methods that need the pixels refuse the picture itself.
TEST_F(LaterHostTest, AnyPictureTheHostDrawsIsClonedToA32BitDib) {
  struct Variant {
    const char* name;
    int32_t type;
  } variants[] = {{"another type", 2}, {"Direct2D's type", kDirect2DType}};
  for (const Variant& v : variants) {
    for (int32_t depth : {32, 24}) {
      SCOPED_TRACE(std::string(v.name) + " at " + std::to_string(depth));
      testhost::SetPlainLockType(kPictureTypeDib);
      testhost::SetTypedLockGrants(true);
      PictureRef dib = Keep(Source(depth));
      const std::vector<uint8_t> stored = testhost::ReadRowBytes(dib);
      PictureRef dibClone = Keep(testhost::Invoke<PictureRef>("Picture", "Clone", dib));
      const std::string turned = Summary(testhost::Invoke<PictureRef>("Picture", "Rotate90", dibClone));

      PictureRef picture;
      if (v.type == kDirect2DType) {
        testhost::SetPlainLockType(kDirect2DType);
        testhost::SetTypedLockGrants(false);
        picture = Keep(Source(depth));
      } else {
        picture = Keep(testhost::NewForeignPicture(7, 5, depth, v.type));
        testhost::WriteRowBytes(picture, stored);
      }
      EXPECT_EQ(testhost::Invoke<int32_t>("Picture", "DataType", picture), v.type);
      const HostHandle handle =
          static_cast<HostHandle>(testhost::Invoke<HostInteger>("Picture", "DataHandle", picture));
      EXPECT_EQ(handle, testhost::PlainLockHandle(picture));
      if (v.type == kDirect2DType) {
        HGLOBAL block = reinterpret_cast<HGLOBAL>(static_cast<uintptr_t>(handle));
        const std::vector<uint8_t> expected = Premultiplied(stored, 7, 5, depth);
        ASSERT_EQ(GlobalSize(block), expected.size());
        const auto* bytes = static_cast<const uint8_t*>(GlobalLock(block));
        ASSERT_NE(bytes, nullptr);
        EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + expected.size()), expected);
        GlobalUnlock(block);
      }
      EXPECT_EQ(testhost::Invoke<PictureRef>("Picture", "Rotate90", picture), nullptr);

      PictureRef clone = Keep(testhost::Invoke<PictureRef>("Picture", "Clone", picture));
      ASSERT_NE(clone, nullptr);
      const testhost::PictureInfo info = testhost::Describe(clone);
      EXPECT_EQ(info.width, 7);
      EXPECT_EQ(info.height, 5);
      EXPECT_EQ(info.depth, 32);
      EXPECT_EQ(info.type, kPictureTypeDib);
      EXPECT_EQ(testhost::ReadRowBytes(clone), testhost::ReadRowBytes(dibClone));
      for (double whole : {0.0, 360.0, -720.0}) {
        PictureRef rotated =
            Keep(testhost::Invoke<PictureRef>("Picture", "Rotate", picture, whole, HostColor{0xFFFFFF}));
        ASSERT_NE(rotated, nullptr) << whole;
        EXPECT_EQ(testhost::ReadRowBytes(rotated), testhost::ReadRowBytes(dibClone)) << whole;
      }
      // The clone is a picture made with a depth, which today's host locks as a DIB when asked:
      // every method takes it.
      testhost::SetTypedLockGrants(true);
      EXPECT_EQ(Summary(testhost::Invoke<PictureRef>("Picture", "Rotate90", clone)), turned);
      EXPECT_EQ(testhost::Describe(picture).descriptionLocks, 0);
      EXPECT_EQ(LedgerBeyondLiveObjects(), "");
    }
  }
}

}  // namespace
