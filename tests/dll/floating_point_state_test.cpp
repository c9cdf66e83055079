// The handlers that compute with floating point give the same bits whatever floating-point state
// the host calls them under, and hand that state back exactly as the host set it, with no flag of
// their own pending. Each is compared with what it gives under the state a Windows host runs in
// (x87 at 53 bits, round to nearest, all exceptions masked; MXCSR 0x1F80).
#include <ctype.h>
#include <stdio.h>
#include <windows.h>

#include <limits>
#include <string>
#include <vector>

#include "support/any_method.h"
#include "support/numbered_picture.h"
#include "support/picture_string_bytes.h"
#include "support/plugin_fixture.h"
#include "support/quicktime_fixture.h"
#include "tests/dll/rotation_support.h"

namespace {

using namespace rotation_test;

#if defined(__aarch64__)
struct HostState {
  const char* what;
  uint32_t fpcr;
};

// FPCR: the rounding in bits 22-23 (1 up, 2 down, 3 toward zero), flush-to-zero in 24, default
// NaN in 25, half-precision flush-to-zero in 19, the traps of invalid, zero-divide, overflow,
// underflow and inexact in 8-12 (a processor without trapping, and emulation, ignore these).
const HostState kHostStates[] = {
    {"rounding up", 0x00400000},
    {"rounding down", 0x00800000},
    {"rounding toward zero", 0x00C00000},
    {"flush-to-zero", 0x01000000},
    {"default NaN", 0x02000000},
    {"flush-to-zero and default NaN, rounding down", 0x03800000},
    {"half-precision flush-to-zero", 0x00080000},
    {"inexact trap enabled", 0x00001000},
    {"invalid, zero-divide and overflow traps enabled", 0x00000700},
};

const HostState kWindowsState = {"round to nearest, no trap", testhost::kDefaultFpcr};

void CallUnder(const HostState& state) { testhost::SetCallerFloatingPoint(state.fpcr); }

// "" when the last call handed back what the host set: FPCR as it was set and no flag in FPSR.
std::string StateLeft(const HostState&) {
  const testhost::FloatingPointState after = testhost::FloatingPointAfterLastCall();
  if (after.fpcr == testhost::CallerFpcr() && after.fpsr == 0) return "";
  char text[96];
  snprintf(text, sizeof text, "FPCR 0x%08x, FPSR 0x%08x left", after.fpcr, after.fpsr);
  return text;
}
#else
using testhost::kDefaultMxcsr;
using testhost::kDefaultX87Control;

struct HostState {
  const char* what;
  uint16_t x87Control;
  uint32_t mxcsr;
};

// States hosts leave: Direct3D's 24-bit precision, the other roundings of either unit, flush-to-zero
// with denormals-are-zero, and exceptions unmasked, the last three of which fault inside a handler
// that computes under them (inexact: 0xC000008F from the x87 unit, 0xC00002B5 from SSE).
const HostState kHostStates[] = {
    {"x87 at 24-bit precision", 0x007F, 0x1F80},
    {"x87 rounding down", 0x067F, 0x1F80},
    {"x87 rounding up", 0x0A7F, 0x1F80},
    {"x87 rounding toward zero", 0x0E7F, 0x1F80},
    {"SSE rounding down", 0x027F, 0x3F80},
    {"SSE rounding up", 0x027F, 0x5F80},
    {"SSE rounding toward zero", 0x027F, 0x7F80},
    {"SSE flush-to-zero and denormals-are-zero", 0x027F, 0x9FC0},
    {"x87 at 24 bits rounding up, SSE rounding down with flush-to-zero", 0x087F, 0xBF80},
    {"x87 inexact unmasked", 0x025F, 0x1F80},
    {"SSE inexact unmasked", 0x027F, 0x0F80},
    {"invalid, zero-divide and overflow unmasked in both", 0x1332, 0x1900},
};

const HostState kWindowsState = {"53 bits, round to nearest, masked", kDefaultX87Control, kDefaultMxcsr};

// Sets the state for the calls that follow.
void CallUnder(const HostState& state) { testhost::SetCallerFloatingPoint(state.x87Control, state.mxcsr); }

// "" when the last call handed back what the host set: the control word (with its reserved bit)
// and MXCSR, MXCSR's flags included, and no x87 exception flag, stack fault or error summary.
// Otherwise what it left.
std::string StateLeft(const HostState& state) {
  const testhost::FloatingPointState after = testhost::FloatingPointAfterLastCall();
  if (after.x87Control == (state.x87Control | testhost::kX87ReservedBit) && (after.x87Status & 0xFFu) == 0 &&
      after.mxcsr == state.mxcsr)
    return "";
  char text[96];
  snprintf(text, sizeof text, "x87 control %#06x, x87 status %#06x, MXCSR %#06x left", after.x87Control,
           after.x87Status, after.mxcsr);
  return text;
}
#endif

class FloatingPointStateTest : public PluginTest {
 protected:
  void TearDown() override {
    CallUnder(kWindowsState);
    PluginTest::TearDown();
  }
};

std::string Join(const std::vector<std::string>& items) {
  std::string text;
  for (const std::string& item : items) text += "\n  " + item;
  return text;
}

struct Turned {
  Size size;
  std::vector<uint32_t> words;
};

Turned Read(PictureRef picture) {
  if (picture == nullptr) return {{0, 0}, {}};
  Turned turned = {SizeOf(picture), testhost::ReadPixels32(picture)};
  testhost::Release(picture);
  return turned;
}

TEST_F(FloatingPointStateTest, RotateGivesTheSameBitsUnderEveryHostState) {
  // Odd sizes, width != height, a distinct value in every byte, and angles whose sines, tangents,
  // shear offsets and fractions lie close enough to a boundary that the last bit decides. The
  // smallest negative angle comes out of the remainder as 360 (a whole turn, one pixel larger
  // each way) unless it is flushed to zero, which gives an unturned clone.
  PictureRef pictures[] = {Keep(NumberedPicture(13, 9, 32, 37, 11)), Keep(NumberedPicture(40, 30, 32, 53, 5)),
                           Keep(NumberedPicture(7, 23, 32, 29, 200)),
                           Keep(NumberedPicture(121, 87, 32, 41, 3))};
  const double angles[] = {1.0,   12.5,      22.5,       30.0,   45.0,   60.0,     200.0 / 3,
                           67.5,  7.125,     112.5,      135.0,  150.0,  157.5,    210.0,
                           225.0, 253.2653,  291.1199,   300.0,  315.0,  330.0,    337.0862,
                           359.0, 359.99999, 90.0000001, 1e-300, -1e-20, -4.9e-324};
  constexpr uint32_t kBackground = 0x00C08040;
  struct Rotation {
    std::string name;
    PictureRef picture;
    double angle;
    Turned expected;
  };
  std::vector<Rotation> rotations;
  std::vector<std::string> leftBehind;
  CallUnder(kWindowsState);
  for (PictureRef picture : pictures) {
    const Size size = SizeOf(picture);
    for (double angle : angles) {
      const std::string name = ::testing::PrintToString(size.width) + " x " +
                               ::testing::PrintToString(size.height) + " by " +
                               ::testing::PrintToString(angle);
      Turned expected = Read(Rotate(picture, angle, kBackground));
      if (!StateLeft(kWindowsState).empty()) leftBehind.push_back(name + ": " + StateLeft(kWindowsState));
      ASSERT_FALSE(expected.words.empty()) << name;
      if (angle == -4.9e-324) {
        EXPECT_TRUE(expected.size == (Size{size.width + 1, size.height + 1})) << "a whole turn";
      }
      rotations.push_back({name, picture, angle, expected});
    }
  }
  EXPECT_TRUE(leftBehind.empty()) << Join(leftBehind);

  for (const HostState& state : kHostStates) {
    CallUnder(state);
    std::vector<std::string> differing;
    leftBehind.clear();
    for (const Rotation& r : rotations) {
      const Turned turned = Read(Rotate(r.picture, r.angle, kBackground));
      if (!StateLeft(state).empty()) leftBehind.push_back(r.name + ": " + StateLeft(state));
      if (!(turned.size == r.expected.size)) {
        differing.push_back(r.name + ": " + ::testing::PrintToString(turned.size.width) + " x " +
                            ::testing::PrintToString(turned.size.height));
      } else if (turned.words != r.expected.words) {
        differing.push_back(r.name);
      }
    }
    EXPECT_TRUE(differing.empty()) << differing.size() << " of " << rotations.size()
                                   << " rotations differ under " << state.what << Join(differing);
    EXPECT_TRUE(leftBehind.empty()) << state.what << Join(leftBehind);
  }
}

// DrawArc and FillArc hand their angles to GDI as FLOATs, which for the large integers here is
// inexact, and GDI computes the arc in floating point: under 24-bit precision Wine's path code
// even gives up on the first arc with an assertion.
TEST_F(FloatingPointStateTest, ArcsAreDrawnTheSameUnderEveryHostState) {
  const char* const declarations[] = {
      "DrawArc(left as integer,top as integer,width as integer,height as integer,start as integer,arc as integer)",
      "FillArc(left as integer,top as integer,width as integer,height as integer,start as integer,arc as integer)"};
  struct Arc {
    int32_t left, top, width, height, start, arc;
  };
  const Arc arcs[] = {
      {5, 7, 40, 31, 16777217, 33554435}, {-3, 11, 47, 20, 30, -250}, {20, 2, 27, 45, 100000001, 97}};
  PictureRef picture = Keep(testhost::NewPicture(61, 47, 32, testhost::RowOrder::TopDown));
  GraphicsRef graphics = testhost::PictureGraphics(picture);
  ASSERT_NE(graphics, nullptr);
  auto draw = [&](const char* declaration, const Arc& a) {
    testhost::WritePixels32(picture, std::vector<uint32_t>(61 * 47, 0x00FFFFFF));
    testhost::Invoke<void>("graphics", declaration, graphics, a.left, a.top, a.width, a.height, a.start,
                           a.arc);
    return testhost::ReadPixels32(picture);
  };
  for (const char* declaration : declarations) {
    for (const Arc& a : arcs) {
      SCOPED_TRACE(::testing::Message() << declaration << " start " << a.start << " arc " << a.arc);
      CallUnder(kWindowsState);
      const std::vector<uint32_t> expected = draw(declaration, a);
      EXPECT_EQ(StateLeft(kWindowsState), "");
      ASSERT_NE(expected, std::vector<uint32_t>(61 * 47, 0x00FFFFFF)) << "something is drawn";
      for (const HostState& state : kHostStates) {
        SCOPED_TRACE(state.what);
        CallUnder(state);
        EXPECT_TRUE(draw(declaration, a) == expected);
        EXPECT_EQ(StateLeft(state), "");
      }
    }
  }
}

// REALPluginMain compares the host's version, a double, with 5.0: a version that is not a number
// raises the invalid exception there.
TEST_F(FloatingPointStateTest, RegistrationIsTheSameUnderEveryHostState) {
  auto registered = [](double version) {
    testhost::UnloadPlugin();
    testhost::SetVersion(version);
    EXPECT_TRUE(testhost::LoadPlugin());
    std::vector<std::string> calls;
    for (const testhost::RegistrationCall& call : testhost::Registrations()) {
      if (call.kind == testhost::RegistrationCall::Method) calls.push_back(call.method->declaration);
      else if (call.kind == testhost::RegistrationCall::Version)
        calls.push_back(std::to_string(call.version));
      else calls.push_back(call.definition->className);
    }
    return calls;
  };
  for (double version : {4.5, 5.0, std::numeric_limits<double>::quiet_NaN()}) {
    SCOPED_TRACE(version);
    CallUnder(kWindowsState);
    const std::vector<std::string> expected = registered(version);
    EXPECT_EQ(StateLeft(kWindowsState), "");
    for (const HostState& state : kHostStates) {
      SCOPED_TRACE(state.what);
      CallUnder(state);
      EXPECT_EQ(registered(version), expected);
      EXPECT_EQ(StateLeft(state), "");
    }
  }
}

// Every record the plug-in registers (each method, setter and global copy, the constructors and
// destructors of its classes) runs under its own floating-point state, whatever the host's: the
// handlers that compute nothing themselves reach Windows' own maths through GDI and USER, which
// faults under a control word that unmasks an exception. Each state's walk of the catalogue gives
// what the walk under a Windows host's state gives, and every call hands the host's state back.

// A floating-point exception ends the test program; this names the call it was raised in first.
const char* gCallUnderWay = "";

LONG CALLBACK NameTheFaultingCall(EXCEPTION_POINTERS* info) {
  const DWORD code = info->ExceptionRecord->ExceptionCode;
  if ((code >= EXCEPTION_FLT_DENORMAL_OPERAND && code <= EXCEPTION_FLT_UNDERFLOW) || code == 0xC00002B4 ||
      code == 0xC00002B5)
    fprintf(stderr, "floating-point exception %#lx in %s\n", static_cast<unsigned long>(code), gCallUnderWay);
  return EXCEPTION_CONTINUE_SEARCH;
}

uint64_t Hash(const void* data, size_t size) {
  uint64_t h = 1469598103934665603u;
  for (size_t i = 0; i < size; ++i) h = (h ^ static_cast<const uint8_t*>(data)[i]) * 1099511628211u;
  return h;
}

std::string HashText(const void* data, size_t size) {
  char text[32];
  snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(Hash(data, size)));
  return text;
}

std::string PictureText(PictureRef picture) {
  const testhost::PictureInfo info = testhost::Describe(picture);
  const std::vector<uint8_t> bytes = testhost::ReadRowBytes(picture);
  return std::to_string(info.width) + " x " + std::to_string(info.height) + " at " +
         std::to_string(info.depth) + " bits, rows " + HashText(bytes.data(), bytes.size());
}

std::string BitmapText(HBITMAP bitmap) {
  BITMAP b = {};
  GetObjectA(bitmap, sizeof b, &b);
  std::vector<uint8_t> bits(static_cast<size_t>(b.bmWidthBytes) * static_cast<size_t>(b.bmHeight));
  GetBitmapBits(bitmap, static_cast<LONG>(bits.size()), bits.data());
  return "a bitmap of " + std::to_string(b.bmWidth) + " x " + std::to_string(b.bmHeight) + ", bits " +
         HashText(bits.data(), bits.size());
}

// The stand-in's log names pictures by their handles, which differ from walk to walk.
std::string WithoutHandles(const std::string& call) {
  std::string text;
  for (size_t i = 0; i < call.size();) {
    size_t n = 0;
    while (i + n < call.size() && isxdigit(static_cast<unsigned char>(call[i + n]))) ++n;
    if (n == 8) text += "handle";
    else text.append(call, i, n == 0 ? 1 : n);
    i += n == 0 ? 1 : n;
  }
  return text;
}

class EveryRecordTest : public quicktime_test::QuickTimeTest {
 protected:
  void SetUp() override {
    QuickTimeTest::SetUp();
    handler_ = AddVectoredExceptionHandler(1, NameTheFaultingCall);
  }

  void TearDown() override {
    RemoveVectoredExceptionHandler(handler_);
    CallUnder(kWindowsState);
    QuickTimeTest::TearDown();
  }

  // One walk of the whole catalogue under the state, on objects made for it: a line per call
  // saying what came back and what QuickDraw was asked to do, then the objects as the walk left
  // them. What a call left of the state other than the host set goes to *left.
  std::vector<std::string> Walk(const HostState& state, std::vector<std::string>* left) {
    standin_.Reset();
    standin_.SetPort();
    CallUnder(state);
    auto checkState = [&](const std::string& what) {
      if (!StateLeft(state).empty()) left->push_back(what + ": " + StateLeft(state));
    };
    PictureRef picture = NumberedPicture(6, 4, 32, 29, 3);
    PictureRef canvas = NumberedPicture(9, 7, 32, 13, 1);
    GraphicsRef graphics = testhost::PictureGraphics(canvas);
    const std::vector<uint8_t> s = PictureStringBytes(3, 2);
    StringRef string = testhost::NewString(s.data(), static_cast<int32_t>(s.size()));
    ObjectRef palette = testhost::NewInstance("PaletteKPX");
    checkState("PaletteKPX's constructor");
    ObjectRef macpict = testhost::NewInstance("MacPictKPX");
    checkState("MacPictKPX's constructor");
    EXPECT_TRUE(picture && graphics && string && palette && macpict);

    std::vector<std::string> lines;
    for (const any_method::Entry& e : any_method::Catalogue()) {
      const std::string title = any_method::Title(e);
      // The instance holds a QuickDraw picture, so that its methods reach QuickDraw.
      if (testhost::GetProperty(macpict, "PicHandle") == 0)
        testhost::SetProperty(macpict, "PicHandle",
                              reinterpret_cast<HostInteger>(standin_.NewPicture(0, 0, 6, 8)));
      standin_.ClearCalls();
      std::vector<any_method::Value> values;
      for (size_t k = 0; k < e.parameters.size(); ++k) {
        const std::string& type = e.parameters[k];
        any_method::Value v;
        if (type == "color") v.i = 0x00336699;
        if (type == "integer") v.i = static_cast<int32_t>(2 + k);
        if (type == "boolean") v.b = true;
        if (type == "double") v.d = 30.0;
        if (type == "picture") v.r = picture;
        if (type == "graphics") v.r = graphics;
        if (type == "string") v.r = string;
        if (type == "palettekpx") v.r = palette;
        if (type == "macpictkpx") v.r = macpict;
        values.push_back(v);
      }
      const std::string label = title + " under " + state.what;
      gCallUnderWay = label.c_str();
      const any_method::Outcome out = any_method::Call(e, values);
      gCallUnderWay = "";
      checkState(title);

      std::string got;
      if (e.result.empty()) {
        got = "nothing";
      } else if (e.name == "MakeHBITMAP") {
        got = out.value == 0 ? "0" : BitmapText(reinterpret_cast<HBITMAP>(static_cast<uintptr_t>(out.value)));
        if (out.value != 0) DeleteObject(reinterpret_cast<HGDIOBJ>(static_cast<uintptr_t>(out.value)));
      } else if (e.name == "DataHandle") {
        got = static_cast<uint32_t>(out.value) == testhost::Describe(picture).block
                  ? "the picture's block"
                  : std::to_string(out.value);
      } else if (any_method::SlotOf(e.result) == 'i') {
        got = std::to_string(out.value);
      } else if (any_method::SlotOf(e.result) == 'b') {
        got = out.flag ? "true" : "false";
      } else if (out.ref == nullptr) {
        got = "nil";
      } else {
        // What is on the screen is the screen's: other tests put windows there meanwhile.
        if (e.name == "Screenshot" || e.name == "ScreenshotRect") {
          const testhost::PictureInfo info = testhost::Describe(out.ref);
          got = "a screenshot of " + std::to_string(info.width) + " x " + std::to_string(info.height) +
                " at " + std::to_string(info.depth) + " bits";
        } else if (e.result == "picture") got = PictureText(out.ref);
        else if (e.result == "string")
          got = "bytes " +
                HashText(testhost::StringBytes(out.ref).data(), testhost::StringBytes(out.ref).size());
        else if (e.result == "palettekpx")
          got = "a palette " + HashText(testhost::InstanceData(out.ref), 1032);
        else if (e.result == "memoryblock")
          got = "a block at +" + std::to_string(static_cast<uint8_t*>(testhost::MemoryBlockAddress(out.ref)) -
                                                testhost::InstanceData(palette));
        else got = "a " + e.result;
        testhost::Release(out.ref);
      }
      std::string drawn;
      for (const std::string& call : standin_.Calls()) drawn += " " + WithoutHandles(call);
      lines.push_back(title + ": " + got + (drawn.empty() ? "" : " | QuickDraw:" + drawn));
    }
    lines.push_back("the picture: " + PictureText(picture));
    lines.push_back("the canvas: " + PictureText(canvas));
    lines.push_back("the palette: " + HashText(testhost::InstanceData(palette), 1032));
    lines.push_back("the MacPictKPX: " + HashText(testhost::InstanceData(macpict) + 4, 12));
    for (ObjectRef object : {picture, canvas, string, palette}) testhost::Release(object);
    gCallUnderWay = "MacPictKPX's destructor";
    testhost::Release(macpict);
    gCallUnderWay = "";
    checkState("MacPictKPX's destructor");
    CallUnder(kWindowsState);
    return lines;
  }

  PVOID handler_ = nullptr;
};

TEST_F(EveryRecordTest, EveryRecordRunsUnderThePluginsOwnStateWhateverTheHosts) {
  std::vector<std::string> left;
  const std::vector<std::string> expected = Walk(kWindowsState, &left);
  EXPECT_TRUE(left.empty()) << Join(left);
  ASSERT_GT(expected.size(), 100u);
  for (const HostState& state : kHostStates) {
    left.clear();
    const size_t entriesBefore = testhost::EntriesUnderAnotherState().size();
    const std::vector<std::string> walked = Walk(state, &left);
    const std::vector<std::string>& entries = testhost::EntriesUnderAnotherState();
    EXPECT_EQ(entries.size(), entriesBefore)
        << state.what << ": the host was called under its own state: "
        << Join(std::vector<std::string>(entries.begin() + static_cast<ptrdiff_t>(entriesBefore),
                                         entries.end()));
    std::vector<std::string> differing;
    for (size_t i = 0; i < expected.size() && i < walked.size(); ++i)
      if (walked[i] != expected[i]) differing.push_back(walked[i] + "\n    instead of " + expected[i]);
    EXPECT_EQ(walked.size(), expected.size()) << state.what;
    EXPECT_TRUE(differing.empty()) << differing.size() << " differ under " << state.what << Join(differing);
    EXPECT_TRUE(left.empty()) << state.what << Join(left);
  }
}

}  // namespace
