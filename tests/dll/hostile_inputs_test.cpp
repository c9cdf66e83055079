// Hostile inputs through the DLL: nil for every object argument of every method, pictures of every
// depth and kind through every method that takes a picture, angles that are no numbers, integers
// at their ends. After every call the process's heaps are whole (HeapValidate), the host has
// recorded no error, and a picture the method must not change has kept its bytes; at the end of
// every test the ledger balances (the host's guard zones past every picture's pixels included).
#include <float.h>
#include <limits.h>
#include <math.h>
#include <windows.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "support/any_method.h"
#include "support/picture_string_bytes.h"
#include "support/process_checks.h"
#include "support/quicktime_fixture.h"

namespace {

using any_method::Entry;
using any_method::Outcome;
using any_method::Value;
using testhost::RowOrder;

// The objects a call's arguments are taken from, by declared type.
struct Objects {
  // Each reference starts out null, so an Objects{} built on the spot stands for nil in every
  // object argument.
  PictureRef picture = nullptr;
  GraphicsRef graphics = nullptr;
  StringRef string = nullptr;
  ObjectRef palette = nullptr;
  ObjectRef macpict = nullptr;
};

// Ordinary values for everything that is not an object: small positive integers (2, 3, 4, ... by
// position), a colour with a distinct value in each channel, 30 degrees, true.
Value Ordinary(const std::string& type, size_t index) {
  Value v;
  if (type == "color") {
    v.i = 0x00336699;
  } else if (type == "integer") {
    // Counting from the position keeps the integers of one call distinct: position 0 gives 2 and
    // position 3 gives 5.
    v.i = static_cast<int32_t>(2 + index);
  } else if (type == "boolean") {
    v.b = true;
  } else if (type == "double") {
    v.d = 30.0;
  }
  // An object type matches no branch, so its value leaves here as a plain Value; Arguments then
  // fills in the reference.
  return v;
}

// Types are compared in lower case, as the catalogue entries spell them. An object type not listed
// gives nullptr, so such an argument is passed as nil even when the other objects are live.
ObjectRef ObjectFor(const std::string& type, const Objects& o) {
  if (type == "picture") return o.picture;
  if (type == "graphics") return o.graphics;
  if (type == "string") return o.string;
  if (type == "palettekpx") return o.palette;
  if (type == "macpictkpx") return o.macpict;
  return nullptr;
}

// Builds one value per declared parameter, in declaration order. Values[k] therefore belongs to
// e.parameters[k], and the tests rely on that when they overwrite a single argument.
std::vector<Value> Arguments(const Entry& e, const Objects& o) {
  std::vector<Value> values;
  for (size_t k = 0; k < e.parameters.size(); ++k) {
    Value v = Ordinary(e.parameters[k], k);
    // Only slot 'r' carries a reference. The other slots keep the number, colour or boolean that
    // Ordinary chose.
    if (any_method::SlotOf(e.parameters[k]) == 'r') v.r = ObjectFor(e.parameters[k], o);
    values.push_back(v);
  }
  return values;
}

// True for the instance that a method of the two plug-in classes is called on, which is parameter
// 0. The null test must come before strcmp, because an entry may have no class name.
bool IsClassSelf(const Entry& e, size_t index) {
  return index == 0 && e.className != nullptr &&
         (strcmp(e.className, "PaletteKPX") == 0 || strcmp(e.className, "MacPictKPX") == 0);
}

// Holds one live object of each type the catalogue's methods are given, plus Run, which makes a
// call and applies the checks common to every call. A test swaps single values in the argument
// list and leaves the rest ordinary, so a failure points at the value it swapped.
class HostileInputTest : public quicktime_test::QuickTimeTest {
 protected:
  void SetUp() override {
    QuickTimeTest::SetUp();
    // A fatal assertion in the base SetUp only returns from that function, so without this test
    // the set-up would go on with a half-built fixture.
    if (HasFatalFailure()) return;
    // The graphics object belongs to this picture and not to live_.picture. A method that draws
    // therefore changes scratch_, never the picture a test hands over as the picture argument.
    scratch_ = Keep(testhost::NewPicture(9, 7, 32));
    live_.graphics = testhost::PictureGraphics(scratch_);
    const std::vector<uint8_t> s = PictureStringBytes(3, 2);
    live_.string = Keep(testhost::NewString(s.data(), static_cast<int32_t>(s.size())));
    live_.palette = Keep(testhost::NewInstance("PaletteKPX"));
    live_.macpict = Keep(testhost::NewInstance("MacPictKPX"));
    live_.picture = Keep(testhost::NewPicture(6, 4, 32));
    ASSERT_TRUE(live_.graphics && live_.string && live_.palette && live_.macpict && live_.picture);
  }

  // The MacPictKPX instance holds a QuickDraw picture, so that its methods reach QuickDraw
  // (MakePicture hands the picture on).
  void Arm() {
    if (testhost::GetProperty(live_.macpict, "PicHandle") == 0)
      testhost::SetProperty(live_.macpict, "PicHandle",
                            reinterpret_cast<HostInteger>(standin_.NewPicture(0, 0, 6, 8)));
  }

  // Calls, checks the heaps and the host's errors, gives back what came back.
  Outcome Run(const Entry& e, const std::vector<Value>& values, const std::string& trace) {
    // Arming comes before every call, because an earlier call in the same loop may have emptied
    // PicHandle.
    Arm();
    // The error list keeps growing during a test, so only entries from this index on belong to the
    // call about to be made.
    const size_t errorsBefore = testhost::Errors().size();
    Outcome out = any_method::Call(e, values);
    // The heaps are checked before the result is released, so the damage reported here came from
    // the call and not from the clean-up.
    EXPECT_TRUE(process_checks::HeapsValid()) << trace << ": a heap is damaged";
    const std::vector<std::string>& errors = testhost::Errors();
    for (size_t i = errorsBefore; i < errors.size(); ++i)
      ADD_FAILURE() << trace << ": host error: " << errors[i];
    // The returned reference is given up here, yet out.ref keeps its old address. Callers may
    // compare it with nullptr but must not use the object; a test that wants to inspect it has to
    // call any_method::Call itself.
    if (out.ref != nullptr) testhost::Release(out.ref);
    // A bitmap handle is a GDI object and not a host object, so releasing references does not free
    // it. Without this the handles would pile up over the loops.
    if (e.name == "MakeHBITMAP" && out.value != 0)
      DeleteObject(reinterpret_cast<HGDIOBJ>(static_cast<uintptr_t>(out.value)));
    standin_.ClearCalls();
    return out;
  }

  // Owner of the pixels behind live_.graphics; it must live as long as that object is in use.
  PictureRef scratch_ = nullptr;
  // Shared by all the calls of one test, so what a method changes in the palette or the MacPictKPX
  // instance is still there for the next method.
  Objects live_;
};

// Makes every object argument nil at once, except the instance a class method runs on. All such
// calls must pass Run's checks; only those lacking a picture or a string must also give an empty
// result.
TEST_F(HostileInputTest, NilForEveryObjectArgumentOfEveryMethod) {
  int calls = 0;
  for (const Entry& e : any_method::Catalogue()) {
    std::vector<Value> values = Arguments(e, Objects{});
    bool nilObject = false, nilPictureOrString = false;
    for (size_t k = 0; k < e.parameters.size(); ++k) {
      if (any_method::SlotOf(e.parameters[k]) != 'r') continue;
      if (IsClassSelf(e, k)) {
        // A class method needs an instance to run on, so this one argument is taken from the live
        // objects.
        values[k].r = ObjectFor(e.parameters[k], live_);
        continue;
      }
      nilObject = true;
      nilPictureOrString |= e.parameters[k] == "picture" || e.parameters[k] == "string";
    }
    // Skips methods with no object argument at all, and also class methods whose only object is
    // their own instance.
    if (!nilObject) continue;
    const std::string trace = any_method::Title(e);
    const Outcome out = Run(e, values, trace);
    ++calls;
    // With only a graphics object, palette or other object missing, no particular result is
    // demanded.
    if (!nilPictureOrString) continue;
    // What a method gives without its picture or string.
    EXPECT_EQ(out.ref, nullptr) << trace;
    EXPECT_FALSE(out.flag) << trace;
    // These two report a missing picture as -1, whereas the two methods below report 0.
    if (e.name == "DataType" || e.name == "DataHandle") {
      EXPECT_EQ(out.value, -1) << trace;
    }
    if (e.name == "MakeHBITMAP" || e.name == "StringWidth") {
      EXPECT_EQ(out.value, 0) << trace;
    }
  }
  // A lower bound, so that an empty or shrunken catalogue cannot let the loop pass without testing
  // anything.
  EXPECT_GT(calls, 60);
}

TEST_F(HostileInputTest, PicturesOfEveryKindThroughEveryMethodThatTakesOne) {
  // The kinds cover each depth, single-pixel pictures and types other than 5. The last three have
  // a side longer than 32,767, the largest signed 16-bit number.
  struct Kind {
    const char* name;
    int32_t width, height, depth;
    RowOrder order;
    int32_t type;  // 5: a packed DIB; any other: a foreign picture
  } kinds[] = {
      {"1-bit", 7, 5, 1, RowOrder::BottomUp, 5},
      {"4-bit", 7, 5, 4, RowOrder::TopDown, 5},
      {"8-bit", 7, 5, 8, RowOrder::BottomUp, 5},
      {"16-bit", 7, 5, 16, RowOrder::TopDown, 5},
      {"24-bit", 7, 5, 24, RowOrder::BottomUp, 5},
      {"32-bit", 7, 5, 32, RowOrder::TopDown, 5},
      {"1 x 1 at 32 bits", 1, 1, 32, RowOrder::BottomUp, 5},
      {"1 x 1 at 24 bits", 1, 1, 24, RowOrder::BottomUp, 5},
      {"1 x 1 at 1 bit", 1, 1, 1, RowOrder::TopDown, 5},
      {"type 0", 6, 4, 32, RowOrder::BottomUp, 0},
      {"type 2 at 24 bits", 6, 4, 24, RowOrder::BottomUp, 2},
      {"type 7 at 8 bits", 6, 4, 8, RowOrder::BottomUp, 7},
      {"type -1, 1 x 1", 1, 1, 32, RowOrder::BottomUp, -1},
      {"40,000 x 1 at 32 bits", 40000, 1, 32, RowOrder::BottomUp, 5},
      {"32,768 x 2 at 24 bits", 32768, 2, 24, RowOrder::TopDown, 5},
      {"1 x 33,000 at 8 bits", 1, 33000, 8, RowOrder::BottomUp, 5},
  };
  const std::vector<Entry> catalogue = any_method::Catalogue();
  for (const Kind& kind : kinds) {
    // This reference is not handed to Keep, so the release at the end of the loop body is the one
    // that frees it. Each big picture is gone before the next is made.
    PictureRef picture = kind.type == 5
                             ? testhost::NewPicture(kind.width, kind.height, kind.depth, kind.order)
                             : testhost::NewForeignPicture(kind.width, kind.height, kind.depth, kind.type);
    ASSERT_NE(picture, nullptr) << kind.name;
    std::vector<uint8_t> bytes = testhost::ReadRowBytes(picture);
    // The factor 13 is odd, so 256 bytes in a row are all different: byte 19 is 252 and byte 20
    // wraps round to 9. A row or byte that has moved therefore shows up in the comparison.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 13 + 5);
    testhost::WriteRowBytes(picture, bytes);
    // Copies the live references and replaces only the picture, so methods taking a second object
    // still get a real one.
    Objects objects = live_;
    objects.picture = picture;
    for (const Entry& e : catalogue) {
      if (std::find(e.parameters.begin(), e.parameters.end(), "picture") == e.parameters.end()) continue;
      const std::string trace = std::string(kind.name) + ": " + any_method::Title(e);
      Run(e, Arguments(e, objects), trace);
      // Invert works on the picture itself, so its result becomes the new reference for the
      // methods that follow. Without that, each later comparison would fail.
      if (e.name != "Invert") {
        EXPECT_EQ(testhost::ReadRowBytes(picture), bytes) << trace << " changed the picture";
      } else {
        bytes = testhost::ReadRowBytes(picture);
      }
      // Run has already released whatever the method returned, so the one reference left must be
      // the test's own. A higher count means the method kept a reference; a lower one means it
      // gave up a reference it did not own.
      EXPECT_EQ(testhost::RefCount(picture), 1) << trace;
      // Every lock a method takes on the picture's description must have been undone by the time
      // it returns.
      EXPECT_EQ(testhost::Describe(picture).descriptionLocks, 0) << trace;
    }
    testhost::Release(picture);
  }
}

// Angles that are not finite must give nil without a host error. Finite ones, however large or
// small, must give a picture of plausible size.
TEST_F(HostileInputTest, RotateByAnglesThatAreNoNumbersOrOutOfAllRange) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double infinity = std::numeric_limits<double>::infinity();
  struct Angle {
    const char* name;
    double degrees;
    // Whether a picture is expected back; false for NaN and the infinities only.
    bool result;
  } angles[] = {
      {"NaN", nan, false},
      {"-NaN", -nan, false},
      {"+infinity", infinity, false},
      {"-infinity", -infinity, false},
      {"1e300", 1e300, true},
      {"-1e300", -1e300, true},
      {"largest double", DBL_MAX, true},
      {"-0.0", -0.0, true},
      {"smallest normal", DBL_MIN, true},
      {"smallest subnormal", std::numeric_limits<double>::denorm_min(), true},
      {"-1e-300 (comes out as 360)", -1e-300, true},
      {"just below 360", 360.0 - 360.0 * DBL_EPSILON, true},
  };
  const MethodDefinition* method =
      testhost::FindMethod("Picture", "Rotate(angle as double,background as color) as picture");
  ASSERT_NE(method, nullptr);
  const Entry rotate = any_method::Describe("Picture", method, false);
  struct Source {
    int32_t width, height, depth;
  } sources[] = {{7, 5, 32}, {6, 4, 24}, {1, 1, 8}};
  for (const Source& source : sources) {
    PictureRef picture = Keep(testhost::NewPicture(source.width, source.height, source.depth));
    for (const Angle& angle : angles) {
      const std::string trace = std::string(angle.name) + " on " + std::to_string(source.width) + " x " +
                                std::to_string(source.height);
      Value self, degrees, background;
      self.r = picture;
      degrees.d = angle.degrees;
      // The value does not fit a positive int32_t, so it is written unsigned and cast, which keeps
      // its bits, including the 0x80 in the top byte.
      background.i = static_cast<int32_t>(0x80FFFFFFu);
      const size_t errorsBefore = testhost::Errors().size();
      // Calls directly and not through Run, because Run would release the picture before its size
      // could be read. The error and heap checks are therefore repeated here.
      Outcome out = any_method::Call(rotate, {self, degrees, background});
      EXPECT_EQ(testhost::Errors().size(), errorsBefore) << trace;
      EXPECT_TRUE(process_checks::HeapsValid()) << trace;
      EXPECT_EQ(out.ref != nullptr, angle.result) << trace;
      if (out.ref == nullptr) continue;
      // A turned picture lies within its bounding box plus one pixel each way.
      const testhost::PictureInfo info = testhost::Describe(out.ref);
      // Holds for the 24-bit and 8-bit sources too, and for the angle that takes the Clone path.
      EXPECT_EQ(info.depth, 32) << trace;
      // A turned side is at most width times |cos| plus height times |sin|, which never exceeds
      // width plus height. The 7 x 5 source may thus come out at most 13 wide.
      EXPECT_LE(info.width, source.width + source.height + 1) << trace;
      EXPECT_LE(info.height, source.width + source.height + 1) << trace;
      // Only -0.0 gets here, since it compares equal to 0. The tiny angles such as DBL_MIN are not
      // equal to 0 and are held to the size bound alone.
      if (angle.degrees == 0) {
        EXPECT_EQ(info.width, source.width) << trace << ": the Clone path";
        EXPECT_EQ(info.height, source.height) << trace << ": the Clone path";
      }
      testhost::Release(out.ref);
    }
  }
}

// The two extremes, plus -1 and 0, the values on either side of the sign change.
constexpr int32_t kEnds[] = {INT32_MIN, INT32_MAX, -1, 0};

// Sets one integer argument at a time to an extreme and leaves the others ordinary, so the trace
// names the argument at fault. No result is expected; Run's heap and error checks are the test.
TEST_F(HostileInputTest, EveryIntegerArgumentOfEveryMethodAtBothEnds) {
  int calls = 0;
  for (const Entry& e : any_method::Catalogue()) {
    for (size_t k = 0; k < e.parameters.size(); ++k) {
      if (any_method::SlotOf(e.parameters[k]) != 'i') continue;
      for (int32_t end : kEnds) {
        // Built afresh for each value, so an extreme from the previous round does not stay in the
        // list.
        std::vector<Value> values = Arguments(e, live_);
        values[k].i = end;
        Run(e, values,
            any_method::Title(e) + " with argument " + std::to_string(k) + " = " + std::to_string(end));
        ++calls;
      }
    }
  }
  // With four values per argument, more than 500 calls means at least 126 integer arguments were
  // found.
  EXPECT_GT(calls, 500);
}

// The expected clipped range [from, to) of start and extent on a side of `size`, in 64 bits.
void Clip(int32_t start, int32_t extent, int32_t size, int64_t* from, int64_t* to) {
  *from = std::min<int64_t>(std::max<int64_t>(start, 0), size);
  *to = std::min<int64_t>(std::max<int64_t>(int64_t{start} + extent, 0), size);
}

// Tries all 625 combinations of five values in four arguments and compares each pixel with a
// clipped rectangle worked out in 64 bits.
TEST_F(HostileInputTest, InvertAtTheIntegerEndsTouchesOnlyTheClippedRectangle) {
  const int32_t values[] = {INT32_MIN, -1, 0, 2, INT32_MAX};
  const char* const kInvert =
      "Invert(left as integer,top as integer,width as integer,height as integer) as boolean";
  PictureRef picture = Keep(testhost::NewPicture(5, 3, 32));
  std::vector<uint32_t> words(15);
  // Pixels differ from one another, from 0xA1000000 up to 0xA12A4662, and the top byte is never
  // zero. This shows that all four bytes of a pixel are inverted.
  for (size_t i = 0; i < words.size(); ++i) words[i] = 0xA1000000u + static_cast<uint32_t>(i) * 0x030507u;
  for (int32_t left : values)
    for (int32_t top : values)
      for (int32_t width : values)
        for (int32_t height : values) {
          // Invert changes the picture in place, so the starting pixels are put back before each
          // call.
          testhost::WritePixels32(picture, words);
          // The answer is true even when the clipped rectangle is empty and no pixel changes.
          EXPECT_TRUE(testhost::Invoke<bool>("Picture", kInvert, picture, left, top, width, height));
          int64_t c0, c1, r0, r1;
          // Left -1 with width 2 gives columns [0, 1), a single column. Left 2 with width
          // INT32_MAX sums to 2147483649, which 32 bits could not hold, and clips to [2, 5).
          Clip(left, width, 5, &c0, &c1);
          Clip(top, height, 3, &r0, &r1);
          const std::vector<uint32_t> after = testhost::ReadPixels32(picture);
          for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 5; ++c) {
              // A negative extent can leave the end before the start: left 2 with width -1 gives
              // [2, 1). No column satisfies both comparisons, so nothing counts as inside.
              const bool inside = c >= c0 && c < c1 && r >= r0 && r < r1;
              const uint32_t word = words[static_cast<size_t>(r * 5 + c)];
              EXPECT_EQ(after[static_cast<size_t>(r * 5 + c)], inside ? ~word : word)
                  << left << "," << top << " " << width << "x" << height << " at " << r << "," << c;
            }
        }
  EXPECT_TRUE(testhost::Errors().empty());
}

TEST_F(HostileInputTest, ScreenshotRectAtTheIntegerEndsCapturesTheClippedRectangle) {
  HDC screen = CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
  // The expected sizes depend on the screen the test runs on, so its width and height are read at
  // run time.
  const int32_t screenWidth = GetDeviceCaps(screen, HORZRES), screenHeight = GetDeviceCaps(screen, VERTRES);
  DeleteDC(screen);
  const char* const kScreenshotRect =
      "ScreenshotRect(left as integer, top as integer, width as integer, height as integer) as picture";
  const int32_t corners[] = {INT32_MIN, -5, 0, 7, INT32_MAX};
  const int32_t sizes[] = {INT32_MIN, 0, 9, INT32_MAX};
  for (int32_t left : corners)
    for (int32_t top : corners)
      for (int32_t width : sizes)
        for (int32_t height : sizes) {
          int64_t x0, x1, y0, y1;
          Clip(left, width, screenWidth, &x0, &x1);
          Clip(top, height, screenHeight, &y0, &y1);
          // Nothing to capture means nil, not an empty picture. Left INT32_MIN with width
          // INT32_MAX ends at -1, clips to [0, 0) and is empty; left -5 with width 9 clips to [0,
          // 4), a picture 4 wide.
          const bool empty = width <= 0 || height <= 0 || x1 <= x0 || y1 <= y0;
          auto picture = testhost::Invoke<PictureRef>(nullptr, kScreenshotRect, left, top, width, height);
          const std::string trace = std::to_string(left) + "," + std::to_string(top) + " " +
                                    std::to_string(width) + "x" + std::to_string(height);
          EXPECT_EQ(picture == nullptr, empty) << trace;
          if (picture == nullptr) continue;
          const testhost::PictureInfo info = testhost::Describe(picture);
          EXPECT_EQ(info.width, x1 - x0) << trace;
          EXPECT_EQ(info.height, y1 - y0) << trace;
          // Captures can be as large as the screen, so each is freed at once and not held until
          // the end of the test.
          testhost::Release(picture);
        }
  EXPECT_TRUE(testhost::Errors().empty());
}

// PaletteKPX's colours follow Count and one more Integer.
constexpr size_t kPaletteColorsAt = 2 * sizeof(HostInteger);

TEST_F(HostileInputTest, PaletteIndexAndCountAtTheIntegerEnds) {
  const ClassDefinition* palette = testhost::FindClass("PaletteKPX");
  ASSERT_NE(palette, nullptr);
  const MethodDefinition* col = testhost::FindMethod("PaletteKPX", "Col(i as integer) as color");
  ASSERT_NE(col, nullptr);
  ObjectRef instance = live_.palette;
  // Points into the instance's own data, so colours written here are what Col reads, and the
  // setter's writes can be seen without going through the getter. The pointer is good only while
  // the instance lives.
  auto* colors = reinterpret_cast<uint32_t*>(testhost::InstanceData(instance) + kPaletteColorsAt);
  for (int i = 0; i < 256; ++i) colors[i] = 0x010203u * static_cast<uint32_t>(i);
  EXPECT_EQ(testhost::Call<int32_t>(col, instance, INT32_MIN), 0);  // INT_MIN & 0xFF is entry 0
  // INT32_MAX & 0xFF is 255, the last entry.
  EXPECT_EQ(testhost::Call<int32_t>(col, instance, INT32_MAX), static_cast<int32_t>(colors[255]));
  testhost::CallSetter(col, instance, INT32_MIN, 0x00ABCDEF);
  testhost::CallSetter(col, instance, INT32_MAX, 0x00FEDCBA);
  EXPECT_EQ(colors[0], 0x00ABCDEFu);
  EXPECT_EQ(colors[255], 0x00FEDCBAu);
  // The setters may touch only the entries they chose; the 254 between the first and the last must
  // keep their colours.
  for (int i = 1; i < 255; ++i) ASSERT_EQ(colors[i], 0x010203u * static_cast<uint32_t>(i)) << i;

  // NewPalette keeps any count; CountColors reads no entry beyond the table, NewPicture makes none.
  for (int32_t count : {INT32_MIN, -1, 0, 257, INT32_MAX}) {
    ObjectRef made =
        testhost::Invoke<ObjectRef>(nullptr, "NewPalette(count as integer) as PaletteKPX", count);
    ASSERT_NE(made, nullptr) << count;
    EXPECT_EQ(testhost::GetProperty(made, "Count"), count);
    auto* table = reinterpret_cast<uint32_t*>(testhost::InstanceData(made) + kPaletteColorsAt);
    // Fills all 256 entries with just 100 different colours, 0 to 99, whatever the count says.
    for (int i = 0; i < 256; ++i) table[i] = static_cast<uint32_t>(i % 100);
    const int32_t counted = testhost::Invoke<int32_t>("PaletteKPX", "CountColors as integer", made);
    // Counts up to 1 come back as they are, negative ones included. For 257 and INT32_MAX the
    // answer is the 100 distinct colours of the 256 entries, so reading past the table would
    // probably show as a different number.
    EXPECT_EQ(counted, count <= 1 ? count : 100) << count;
    EXPECT_EQ(testhost::Invoke<PictureRef>(
                  "PaletteKPX", "NewPicture(width as integer,height as integer) as picture", made, 4, 4),
              nullptr)
        << count;
    testhost::Release(made);
  }
  EXPECT_TRUE(testhost::Errors().empty());
}

// With one side 0 there are no pixels, even when the other side is INT32_MAX. Each string must be
// turned down with nil, without a host error or heap damage.
TEST_F(HostileInputTest, PictureStringsOfNoPixelsMakeNoPicture) {
  const char* const kRead = "BinaryStringtoPicture(data as String) as Picture";
  struct Size {
    int32_t width, height;
  } sizes[] = {{0, 0}, {0, 7}, {7, 0}, {0, INT32_MAX}, {INT32_MAX, 0}};
  for (const Size& size : sizes) {
    const std::vector<uint8_t> bytes = PictureStringBytes(size.width, size.height);
    StringRef s = testhost::NewString(bytes.data(), static_cast<int32_t>(bytes.size()));
    EXPECT_EQ(testhost::Invoke<PictureRef>(nullptr, kRead, s), nullptr) << size.width << " x " << size.height;
    // The test still owns its string after the call and gives it up here, whether or not a picture
    // was made.
    testhost::Release(s);
  }
  EXPECT_TRUE(testhost::Errors().empty());
  EXPECT_TRUE(process_checks::HeapsValid());
}

#if defined(_WIN64)
// A 64-bit host's Integers are 64 bits wide, and reach the plug-in whole: a count beyond 32 bits
// is kept in the 8-byte property, an index keeps its low bits, a size beyond 32 bits reaches the
// host as it was given (which refuses it), and a handle comes back whole.
TEST_F(HostileInputTest, IntegersBeyond32BitsInA64BitHost) {
  // The value is 8589934595, whose low 32 bits are 3. A count cut to 32 bits would read back as 3
  // and fail the comparison.
  constexpr int64_t kHuge = (int64_t{1} << 33) + 3;
  ObjectRef made = testhost::Invoke<ObjectRef>(nullptr, "NewPalette(count as integer) as PaletteKPX", kHuge);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(testhost::GetProperty(made, "Count"), kHuge);
  auto* table = reinterpret_cast<uint32_t*>(testhost::InstanceData(made) + kPaletteColorsAt);
  for (int i = 0; i < 256; ++i) table[i] = static_cast<uint32_t>(i % 100);
  EXPECT_EQ(testhost::Invoke<int64_t>("PaletteKPX", "CountColors as integer", made), 100);
  EXPECT_EQ(testhost::Invoke<PictureRef>(
                "PaletteKPX", "NewPicture(width as integer,height as integer) as picture", made, 4, 4),
            nullptr);
  const MethodDefinition* col = testhost::FindMethod("PaletteKPX", "Col(i as integer) as color");
  testhost::CallSetter(col, made, (int64_t{1} << 40) + 7, 0x00123456);
  EXPECT_EQ(table[7], 0x00123456u) << "the index's low 8 bits";
  // Different high bits from the setter's index but the same low byte, 7, so the getter must find
  // the colour just stored.
  EXPECT_EQ(testhost::Call<int32_t>(col, made, (int64_t{5} << 36) + 7), 0x00123456);
  testhost::Release(made);

  // Emptied so that the log holds only the calls made by the next method.
  testhost::ClearCallLog();
  // The low 32 bits of this width are 4. Had the width been cut short, the host would have been
  // asked for an ordinary 4 x 4 picture and the result would not be nil.
  EXPECT_EQ(testhost::Invoke<PictureRef>(nullptr, "NewColorPicture", (int64_t{1} << 32) + 4, 4, 32, false),
            nullptr);
  ASSERT_EQ(testhost::CallLog().size(), 1u);
  EXPECT_EQ(testhost::CallLog()[0], "newPicture(4294967300,4,32)");

  // Compared as an unsigned 64-bit number with the block the host itself reports, so a handle that
  // lost its upper half would differ whenever that half is not zero.
  const int64_t handle = testhost::Invoke<int64_t>("Picture", "DataHandle as integer", live_.picture);
  EXPECT_EQ(static_cast<uint64_t>(handle), testhost::Describe(live_.picture).block);
  EXPECT_TRUE(testhost::Errors().empty()) << testhost::Errors()[0];
}
#endif

}  // namespace
