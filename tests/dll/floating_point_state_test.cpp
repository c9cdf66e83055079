// The handlers that compute with floating point give the same bits whatever floating-point state
// the host calls them under, and hand that state back exactly as the host set it, with no flag of
// their own pending. Each is compared with what it gives under the state a Windows host runs in
// (x87 at 53 bits, round to nearest, all exceptions masked; MXCSR 0x1F80).
#include <stdio.h>

#include <limits>
#include <string>
#include <vector>

#include "support/numbered_picture.h"
#include "support/plugin_fixture.h"
#include "tests/dll/rotation_support.h"

namespace {

using namespace rotation_test;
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

class FloatingPointStateTest : public PluginTest {
 protected:
  // Sets the state for the calls that follow.
  static void CallUnder(const HostState& state) {
    testhost::SetCallerFloatingPoint(state.x87Control, state.mxcsr);
  }

  // "" when the last call handed back what the host set: the control word (with its reserved bit)
  // and MXCSR, MXCSR's flags included, and no x87 exception flag, stack fault or error summary.
  // Otherwise what it left.
  static std::string StateLeft(const HostState& state) {
    const testhost::FloatingPointState after = testhost::FloatingPointAfterLastCall();
    if (after.x87Control == (state.x87Control | testhost::kX87ReservedBit) &&
        (after.x87Status & 0xFFu) == 0 && after.mxcsr == state.mxcsr)
      return "";
    char text[96];
    snprintf(text, sizeof text, "x87 control %#06x, x87 status %#06x, MXCSR %#06x left", after.x87Control,
             after.x87Status, after.mxcsr);
    return text;
  }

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

}  // namespace
