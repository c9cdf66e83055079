// The entry the host is given for each handler: the handler runs under the plug-in's own
// floating-point state whatever the host's, gets every argument as the host passed it, and the
// host gets its own state back with no flag of the plug-in's pending.
#include <gtest/gtest.h>

#include <string.h>
#if !defined(__aarch64__)
#include <xmmintrin.h>
#endif

#include "plugin/own_floating_point.h"
#include "testhost/testhost.h"

namespace {

struct Seen {
  uint16_t x87Control;
  uint32_t mxcsr;  // FPCR on arm64
  uint32_t flag;
  uint64_t angleBits;
  int32_t integers[3];
  ObjectRef object;
  int calls;
};
Seen gSeen;

void Note() {
#if defined(__aarch64__)
  uint64_t fpcr;
  asm volatile("mrs %0, fpcr" : "=r"(fpcr));
  gSeen.mxcsr = static_cast<uint32_t>(fpcr);
#else
  asm volatile("fnstcw %0" : "=m"(gSeen.x87Control));
  gSeen.mxcsr = _mm_getcsr();
#endif
  ++gSeen.calls;
}

// The shapes the catalogue holds: the object, a double, integers and a boolean's slot.
int32_t KPX_CDECL Mixed(ObjectRef object, double angle, int32_t a, HostBool flag, int32_t b, int32_t c) {
  Note();
  gSeen.object = object;
  memcpy(&gSeen.angleBits, &angle, sizeof angle);
  gSeen.flag = flag;
  gSeen.integers[0] = a;
  gSeen.integers[1] = b;
  gSeen.integers[2] = c;
  return a ^ b ^ c;
}

// Raises the inexact flag in both units under the plug-in's state, where it is masked.
volatile double gThird = 3.0;
void KPX_CDECL Inexact() {
  Note();
#if !defined(__aarch64__)
  volatile double x87 = 0;
  asm volatile("fld1\n\tfdivl %1\n\tfstpl %0" : "=m"(x87) : "m"(gThird));
  (void)x87;
#endif
  volatile double sse = 1.0 / gThird;
  (void)sse;
}

ObjectRef KPX_CDECL Same(ObjectRef object) {
  Note();
  return object;
}

#if defined(__aarch64__)
// FPCR: round to nearest, toward zero, down with flush-to-zero and default NaN, every trap enabled.
struct HostState {
  uint32_t fpcr;
};
const HostState kStates[] = {{0x00000000}, {0x00C00000}, {0x03800000}, {0x00009F00}};
#else
struct HostState {
  uint16_t x87Control;
  uint32_t mxcsr;
};
const HostState kStates[] = {
    {0x027F, 0x1F80}, {0x025F, 0x1F80}, {0x0040, 0x0000},
    {0x0E7F, 0x7F80}, {0x007F, 0x9FC0}, {0x1332, 0x1900},
};
#endif

class OwnFloatingPointTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testhost::Reset();
    gSeen = Seen{};
  }
  void TearDown() override { testhost::Reset(); }

  // Runs fn under the host state, as the host calls a handler; what the call left in *after.
  template <typename Fn>
  static void Under(const HostState& state, Fn fn, testhost::FloatingPointState* after) {
#if defined(__aarch64__)
    testhost::SetCallerFloatingPoint(state.fpcr);
#else
    testhost::SetCallerFloatingPoint(state.x87Control, state.mxcsr);
#endif
    {
      testhost::detail::CallerFloatingPoint caller;
      fn();
    }
    *after = testhost::FloatingPointAfterLastCall();
  }
};

TEST_F(OwnFloatingPointTest, HandlersRunUnderThePluginsStateAndTheHostGetsItsOwnBack) {
  for (const HostState& state : kStates) {
    testhost::FloatingPointState after;
#if defined(__aarch64__)
    SCOPED_TRACE(::testing::Message() << std::hex << state.fpcr);
    Under(
        state, [] { OwnFloatingPoint<Inexact>::Entry(); }, &after);
    EXPECT_EQ(gSeen.mxcsr, 0u) << "FPCR";
    EXPECT_EQ(after.fpcr, testhost::CallerFpcr());
    EXPECT_EQ(after.fpsr, 0u) << "a flag of the plug-in's left";
#else
    SCOPED_TRACE(::testing::Message() << std::hex << state.x87Control << " " << state.mxcsr);
    Under(
        state, [] { OwnFloatingPoint<Inexact>::Entry(); }, &after);
    EXPECT_EQ(gSeen.x87Control, 0x027F);
    EXPECT_EQ(gSeen.mxcsr & ~0x3Fu, 0x1F80u);
    EXPECT_EQ(after.x87Control, state.x87Control | testhost::kX87ReservedBit);
    EXPECT_EQ(after.x87Status & 0xFFu, 0u) << "a flag of the plug-in's left pending";
    EXPECT_EQ(after.mxcsr, state.mxcsr);
#endif
  }
  EXPECT_TRUE(testhost::Errors().empty());
}

TEST_F(OwnFloatingPointTest, EveryArgumentAndTheResultPassUnchanged) {
  // A boolean's slot with garbage in its upper bytes, a signalling NaN (an x87 load would quiet
  // it, and fault under an unmasked invalid exception), integers at their ends.
  const uint64_t kSignallingNan = 0x7FF0000000000DEFull;
  double angle;
  memcpy(&angle, &kSignallingNan, sizeof angle);
  auto* object = reinterpret_cast<ObjectRef>(uintptr_t{0x12345678});
  for (const HostState& state : kStates) {
    gSeen = Seen{};
    int32_t result = 0;
    ObjectRef same = nullptr;
    testhost::FloatingPointState after;
    Under(
        state,
        [&] {
          result = OwnFloatingPoint<Mixed>::Entry(object, angle, INT32_MIN, 0xA5C3E701u, -1, INT32_MAX);
          same = OwnFloatingPoint<Same>::Entry(object);
        },
        &after);
    EXPECT_EQ(gSeen.calls, 2);
    EXPECT_EQ(gSeen.object, object);
    EXPECT_EQ(gSeen.angleBits, kSignallingNan);
    EXPECT_EQ(gSeen.flag, 0xA5C3E701u);
    EXPECT_EQ(gSeen.integers[0], INT32_MIN);
    EXPECT_EQ(gSeen.integers[1], -1);
    EXPECT_EQ(gSeen.integers[2], INT32_MAX);
    EXPECT_EQ(result, INT32_MIN ^ -1 ^ INT32_MAX);
    EXPECT_EQ(same, object);
#if defined(__aarch64__)
    EXPECT_EQ(after.fpsr, 0u);
#else
    EXPECT_EQ(after.x87Status & 0xFFu, 0u);
#endif
  }
  EXPECT_TRUE(testhost::Errors().empty());
}

}  // namespace
