// Handlers with many integers and doubles, mixed, called both ways the host calls: through the
// typed Call, whose convention is the compiler's, and through CallDeclared, which places every
// value by hand as the build's convention wants (x86-64: by position in RCX, RDX, R8, R9 or XMM0-3,
// then the stack; arm64: integers in X0-X7 and doubles in V0-V7, each kind counted on its own,
// then the stack in the order of the arguments). Enough of each kind that both kinds reach the
// stack on arm64. The 32-bit host passes no more than 16 words, fewer than these take.
#include <string.h>

#include <vector>

#include "core/records.h"
#include "tests/host/host_fixture.h"

#if defined(_WIN64)
namespace {

HostInteger gInts[9];
double gDoubles[9];

// Nine integers, each followed by a double while the doubles last, so that neither kind keeps to
// positions of its own.
HostInteger KPX_CDECL ManyIntegers(HostInteger a, double x, HostInteger b, double y, HostInteger c, double z,
                                   HostInteger d, double w, HostInteger e, double v, HostInteger f,
                                   HostInteger g, HostInteger h, HostInteger i) {
  const HostInteger ints[] = {a, b, c, d, e, f, g, h, i};
  const double doubles[] = {x, y, z, w, v};
  memcpy(gInts, ints, sizeof ints);
  memcpy(gDoubles, doubles, sizeof doubles);
  return a - i;
}

HostInteger KPX_CDECL ManyDoubles(double x1, HostInteger a, double x2, double x3, HostInteger b, double x4,
                                  double x5, double x6, HostInteger c, double x7, double x8, double x9) {
  const HostInteger ints[] = {a, b, c};
  const double doubles[] = {x1, x2, x3, x4, x5, x6, x7, x8, x9};
  memcpy(gInts, ints, sizeof ints);
  memcpy(gDoubles, doubles, sizeof doubles);
  return c;
}

MethodDefinition gMethods[] = {
    MethodRecord(reinterpret_cast<const void*>(&ManyIntegers), nullptr,
                 "ManyIntegers(a as integer, x as double, b as integer, y as double, c as integer, "
                 "z as double, d as integer, w as double, e as integer, v as double, f as integer, "
                 "g as integer, h as integer, i as integer) as integer"),
    MethodRecord(reinterpret_cast<const void*>(&ManyDoubles), nullptr,
                 "ManyDoubles(x1 as double, a as integer, x2 as double, x3 as double, b as integer, "
                 "x4 as double, x5 as double, x6 as double, c as integer, x7 as double, x8 as double, "
                 "x9 as double) as integer"),
};

void KPX_CDECL ConventionMain(HostResolver resolve) {
  reinterpret_cast<RegisterPluginVersionFn>(resolve("RegisterPluginVersion"))(kPluginInterfaceVersion);
  for (MethodDefinition& method : gMethods)
    reinterpret_cast<PluginRegisterMethodFn>(resolve("PluginRegisterMethod"))(&method);
}

class HostConventionTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    testhost::RunPluginMain(&ConventionMain);
    memset(gInts, 0, sizeof gInts);
    memset(gDoubles, 0, sizeof gDoubles);
  }
};

testhost::CallValue Int(HostInteger i) {
  testhost::CallValue value;
  value.kind = testhost::CallValue::kInt;
  value.i = i;
  return value;
}
testhost::CallValue Double(double d) {
  testhost::CallValue value;
  value.kind = testhost::CallValue::kDouble;
  value.d = d;
  return value;
}

TEST_F(HostConventionTest, NineIntegersAmongDoublesArriveInTheirOrderBothWays) {
  const HostInteger ints[] = {-1, 2, -3, 4, INT32_MIN, 6, -7, 8, INT32_MAX};
  const double doubles[] = {0.5, -1.25, 1e300, -0.0, 3.0};
  for (bool declared : {false, true}) {
    SCOPED_TRACE(declared ? "CallDeclared" : "Call");
    memset(gInts, 0, sizeof gInts);
    memset(gDoubles, 0, sizeof gDoubles);
    HostInteger result = 0;
    if (declared) {
      const std::vector<testhost::CallValue> values = {
          Int(ints[0]),       Double(doubles[0]), Int(ints[1]),       Double(doubles[1]), Int(ints[2]),
          Double(doubles[2]), Int(ints[3]),       Double(doubles[3]), Int(ints[4]),       Double(doubles[4]),
          Int(ints[5]),       Int(ints[6]),       Int(ints[7]),       Int(ints[8])};
      uintptr_t answer = 0;
      ASSERT_TRUE(
          testhost::CallDeclared(&gMethods[0], false, values, true, testhost::CallValue::kInt, &answer));
      result = static_cast<HostInteger>(answer);
    } else {
      result = testhost::Call<HostInteger>(&gMethods[0], ints[0], doubles[0], ints[1], doubles[1], ints[2],
                                           doubles[2], ints[3], doubles[3], ints[4], doubles[4], ints[5],
                                           ints[6], ints[7], ints[8]);
    }
    EXPECT_EQ(result, ints[0] - ints[8]);
    for (int k = 0; k < 9; ++k) EXPECT_EQ(gInts[k], ints[k]) << "integer " << k;
    for (int k = 0; k < 5; ++k) EXPECT_EQ(memcmp(&gDoubles[k], &doubles[k], 8), 0) << "double " << k;
  }
  EXPECT_TRUE(testhost::Errors().empty());
}

TEST_F(HostConventionTest, NineDoublesAmongIntegersArriveInTheirOrderBothWays) {
  const HostInteger ints[] = {11, -12, 13};
  const double doubles[] = {1.5, -2.5, 3.25, 4e-310, -5.0, 6.125, 7e10, -8.5, 9.75};
  for (bool declared : {false, true}) {
    SCOPED_TRACE(declared ? "CallDeclared" : "Call");
    memset(gInts, 0, sizeof gInts);
    memset(gDoubles, 0, sizeof gDoubles);
    HostInteger result = 0;
    if (declared) {
      const std::vector<testhost::CallValue> values = {
          Double(doubles[0]), Int(ints[0]),       Double(doubles[1]), Double(doubles[2]),
          Int(ints[1]),       Double(doubles[3]), Double(doubles[4]), Double(doubles[5]),
          Int(ints[2]),       Double(doubles[6]), Double(doubles[7]), Double(doubles[8])};
      uintptr_t answer = 0;
      ASSERT_TRUE(
          testhost::CallDeclared(&gMethods[1], false, values, true, testhost::CallValue::kInt, &answer));
      result = static_cast<HostInteger>(answer);
    } else {
      result = testhost::Call<HostInteger>(&gMethods[1], doubles[0], ints[0], doubles[1], doubles[2], ints[1],
                                           doubles[3], doubles[4], doubles[5], ints[2], doubles[6],
                                           doubles[7], doubles[8]);
    }
    EXPECT_EQ(result, ints[2]);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(gInts[k], ints[k]) << "integer " << k;
    for (int k = 0; k < 9; ++k) EXPECT_EQ(memcmp(&gDoubles[k], &doubles[k], 8), 0) << "double " << k;
  }
  EXPECT_TRUE(testhost::Errors().empty());
}

}  // namespace
#endif
