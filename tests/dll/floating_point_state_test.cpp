// The handlers that compute with floating point give the same bits whatever floating-point state
// the host calls them under, and hand that state back exactly as the host set it, with no flag of
// their own pending. Each is compared with what it gives under the state a Windows host runs in
// (x87 at 53 bits, round to nearest, all exceptions masked; MXCSR 0x1F80).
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

// States hosts leave: Direct3D's 24-bit precision, a mingw program's 64 bits, the other roundings
// of either unit, flush-to-zero with denormals-are-zero, and exceptions unmasked (each of the last
// three faults inside a handler that does not set its own state).
const HostState kHostStates[] = {
    {"x87 at 24-bit precision", 0x007F, 0x1F80},
    {"x87 at 64-bit precision", 0x037F, 0x1F80},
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

class FloatingPointStateTest : public PluginTest {
 protected:
  // What the host got back from the last call: the control word and MXCSR it set (the control
  // word with its reserved bit), MXCSR's flags included, and no x87 flag.
  static void ExpectStateHandedBack(uint16_t x87Control, uint32_t mxcsr) {
    const testhost::FloatingPointState after = testhost::FloatingPointAfterLastCall();
    EXPECT_EQ(after.x87Control, x87Control | testhost::kX87ReservedBit);
    EXPECT_EQ(after.x87Status & 0xFFu, 0u) << "x87 flags left pending";
    EXPECT_EQ(after.mxcsr, mxcsr);
  }

  void TearDown() override {
    testhost::SetCallerFloatingPoint(kDefaultX87Control, kDefaultMxcsr);
    PluginTest::TearDown();
  }
};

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
                           Keep(NumberedPicture(7, 23, 32, 29, 200))};
  const double angles[] = {1.0,   12.5,   30.0,   45.0,   60.0,         90.0000001, 135.0,     150.0,
                           210.0, 225.0,  300.0,  315.0,  330.0,        359.0,      -1e-20,    -4.9e-324,
                           22.5,  67.5,   112.5,  157.5,  200.0 / 3,    1e-300,     359.99999, 7.125};
  struct Rotation {
    PictureRef picture;
    double angle;
    Turned expected;
  };
  std::vector<Rotation> rotations;
  for (PictureRef picture : pictures) {
    for (double angle : angles) {
      Turned expected = Read(Rotate(picture, angle, 0x00C08040));
      ExpectStateHandedBack(kDefaultX87Control, kDefaultMxcsr);
      ASSERT_FALSE(expected.words.empty()) << angle;
      if (angle == -4.9e-324) {
        EXPECT_TRUE(expected.size == (Size{SizeOf(picture).width + 1, SizeOf(picture).height + 1}))
            << "a whole turn";
      }
      rotations.push_back({picture, angle, expected});
    }
  }

  for (const HostState& state : kHostStates) {
    SCOPED_TRACE(state.what);
    testhost::SetCallerFloatingPoint(state.x87Control, state.mxcsr);
    for (const Rotation& r : rotations) {
      SCOPED_TRACE(::testing::Message() << SizeOf(r.picture).width << " x " << SizeOf(r.picture).height
                                        << " by " << r.angle);
      const Turned turned = Read(Rotate(r.picture, r.angle, 0x00C08040));
      ExpectStateHandedBack(state.x87Control, state.mxcsr);
      ASSERT_TRUE(turned.size == r.expected.size) << turned.size.width << " x " << turned.size.height;
      EXPECT_TRUE(turned.words == r.expected.words);
    }
  }
}

// DrawArc and FillArc hand their angles to GDI as FLOATs, which for these integers is inexact, and
// GDI computes the arc in floating point.
TEST_F(FloatingPointStateTest, ArcsAreDrawnTheSameUnderEveryHostState) {
  const char* const declarations[] = {
      "DrawArc(left as integer,top as integer,width as integer,height as integer,start as integer,arc as integer)",
      "FillArc(left as integer,top as integer,width as integer,height as integer,start as integer,arc as integer)"};
  struct Arc {
    int32_t left, top, width, height, start, arc;
  };
  const Arc arcs[] = {{5, 7, 40, 31, 16777217, 33554435}, {-3, 11, 47, 20, 30, -250}, {20, 2, 27, 45, 100000001, 97}};
  PictureRef picture = Keep(testhost::NewPicture(61, 47, 32, testhost::RowOrder::TopDown));
  GraphicsRef graphics = testhost::PictureGraphics(picture);
  ASSERT_NE(graphics, nullptr);
  auto draw = [&](const char* declaration, const Arc& a) {
    testhost::WritePixels32(picture, std::vector<uint32_t>(61 * 47, 0x00FFFFFF));
    testhost::Invoke<void>("graphics", declaration, graphics, a.left, a.top, a.width, a.height, a.start, a.arc);
    return testhost::ReadPixels32(picture);
  };
  for (const char* declaration : declarations) {
    for (const Arc& a : arcs) {
      SCOPED_TRACE(::testing::Message() << declaration << " start " << a.start << " arc " << a.arc);
      testhost::SetCallerFloatingPoint(kDefaultX87Control, kDefaultMxcsr);
      const std::vector<uint32_t> expected = draw(declaration, a);
      ExpectStateHandedBack(kDefaultX87Control, kDefaultMxcsr);
      ASSERT_NE(expected, std::vector<uint32_t>(61 * 47, 0x00FFFFFF)) << "something is drawn";
      for (const HostState& state : kHostStates) {
        SCOPED_TRACE(state.what);
        testhost::SetCallerFloatingPoint(state.x87Control, state.mxcsr);
        EXPECT_TRUE(draw(declaration, a) == expected);
        ExpectStateHandedBack(state.x87Control, state.mxcsr);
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
      else if (call.kind == testhost::RegistrationCall::Version) calls.push_back(std::to_string(call.version));
      else calls.push_back(call.definition->className);
    }
    return calls;
  };
  for (double version : {4.5, 5.0, std::numeric_limits<double>::quiet_NaN()}) {
    SCOPED_TRACE(version);
    testhost::SetCallerFloatingPoint(kDefaultX87Control, kDefaultMxcsr);
    const std::vector<std::string> expected = registered(version);
    ExpectStateHandedBack(kDefaultX87Control, kDefaultMxcsr);
    for (const HostState& state : kHostStates) {
      SCOPED_TRACE(state.what);
      testhost::SetCallerFloatingPoint(state.x87Control, state.mxcsr);
      EXPECT_EQ(registered(version), expected);
      ExpectStateHandedBack(state.x87Control, state.mxcsr);
    }
  }
}

}  // namespace
