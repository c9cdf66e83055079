// Registration, instances of plug-in classes and calls into handlers, with a small plug-in of
// the test's own.
#include <float.h>
#include <stdlib.h>
#include <string.h>
#if !defined(__aarch64__)
#include <xmmintrin.h>
#endif

#include "core/records.h"
#include "tests/host/host_fixture.h"

namespace {

using testhost::Call;
using testhost::Errors;
using testhost::Invoke;
using testhost::LedgerProblems;

// Counts the calls that reach Sum or RawSlot. ArgumentsAreCheckedAgainstTheDeclaration relies on
// it staying 0 through a run of refused calls, so that test must make no valid call to either
// handler before its check.
int gCalls;
int gDestroyed;
// The one colour that ColSet stores and ColGet returns. SetUp does not clear it, so a test has to
// set it before reading it.
int32_t gColor;

// Declared ahead because AlphaData needs the record's offset, while the record's definition needs
// the addresses of the handlers below.
extern ClassDefinition gAlpha;

// Reads the offset afresh at each call: it is 0 until registration writes it into gAlpha, so an
// address worked out earlier would point at the start of the object.
uint8_t* AlphaData(ObjectRef instance) {
  return reinterpret_cast<uint8_t*>(instance) + gAlpha.instanceDataOffset;
}

// Writes 4 bytes even where an Integer has 8. Count still reads as 7 there because the host zeroed
// the data beforehand and the low half comes first in memory; the instance test checks that the
// bytes from 4 on are 0.
void KPX_CDECL AlphaConstructor(ObjectRef instance) {
  int32_t seven = 7;
  memcpy(AlphaData(instance), &seven, 4);
}
void KPX_CDECL AlphaDestructor(ObjectRef) { ++gDestroyed; }
// Integers are the host's Integer (64-bit in the 64-bit build), colours 32-bit in both.
HostInteger KPX_CDECL Sum(ObjectRef, HostInteger a, HostInteger b) {
  ++gCalls;
  return a + b;
}
// Declared to the host as taking a boolean, but receives the whole 32-bit slot, so a test can look
// at the upper bytes that a handler with a bool parameter would not see.
HostInteger KPX_CDECL RawSlot(ObjectRef, uint32_t slot) {
  ++gCalls;
  return static_cast<HostInteger>(slot);
}
// The x87 precision control as _controlfp gives it; in a 64-bit process _controlfp knows no
// precision control, so the bits come from the x87 control word itself (bits 8-9, 2 for 53 bits).
// On arm64, which has no precision control, FPCR's rounding (bits 22-23).
#if defined(__aarch64__)
uint64_t Fpcr() {
  uint64_t fpcr;
  asm volatile("mrs %0, fpcr" : "=r"(fpcr) : : "memory");
  return fpcr;
}
uint64_t Fpsr() {
  uint64_t fpsr;
  asm volatile("mrs %0, fpsr" : "=r"(fpsr) : : "memory");
  return fpsr;
}
void SetFpcr(uint64_t fpcr) { asm volatile("msr fpcr, %0" : : "r"(fpcr) : "memory"); }
void SetFpsr(uint64_t fpsr) { asm volatile("msr fpsr, %0" : : "r"(fpsr) : "memory"); }
HostInteger KPX_CDECL Precision(ObjectRef) { return static_cast<HostInteger>(Fpcr() & 0x00C00000); }
#else
// Defined further down with the other x87 helpers; the 64-bit Precision needs it here.
uint16_t X87Control();
#endif
#if defined(__aarch64__)
#elif defined(_WIN64)
HostInteger KPX_CDECL Precision(ObjectRef) { return X87Control() & 0x0300; }
#else
// A mask of 0 makes _controlfp change nothing and just return the current control word.
HostInteger KPX_CDECL Precision(ObjectRef) { return static_cast<HostInteger>(_controlfp(0, 0) & _MCW_PC); }
#endif
double KPX_CDECL Half(ObjectRef, double x) { return x / 2; }
int32_t KPX_CDECL ColGet(ObjectRef, HostInteger) { return gColor; }
// Adds the index to the colour so that one stored number shows both arguments arrived in their
// places: index 2 with 0x123450 leaves 0x123452. ColGet ignores its index.
void KPX_CDECL ColSet(ObjectRef, HostInteger index, int32_t color) {
  gColor = color + static_cast<int32_t>(index);
}
// Sets the first byte after the two Integers of instance data, at offset 8 with 32-bit Integers
// and 16 with 64-bit ones. The write itself reports nothing; the host finds it when the instance
// is released.
void KPX_CDECL Overrun(ObjectRef instance) { AlphaData(instance)[sizeof(HostInteger) * 2] = 1; }
// Declared as boolean but hands back all 32 bits of n, so a caller can be tested on reading the
// low byte alone: 0x100 must count as false and 0x201 as true.
uint32_t KPX_CDECL Truth(HostInteger n) { return static_cast<uint32_t>(n); }
// The width is read after the unlock, which is fine because the description is a local struct. The
// unlock must stay paired with the lock, as CallsReachTheHandlerWithTheObjectFirst expects a
// ledger without problems.
HostInteger KPX_CDECL PictureWidth(PictureRef picture) {
  PictureDescription description = {};
  host::lockPictureDescription(picture, &description);
  host::unlockPictureDescription(picture);
  return description.width;
}

// The floating-point state as the FloatingPoint handler found it.
testhost::FloatingPointState gSeen;

#if defined(__aarch64__)
// Notes the state it is called under, raises the inexact flag, and leaves FPCR with the given bits
// flipped (the second flip is x86's MXCSR, which arm64 has not).
HostInteger KPX_CDECL FloatingPoint(ObjectRef, HostInteger fpcrFlip, HostInteger) {
  // Must come before the division, which sets the inexact flag and would otherwise show up in the
  // state noted here.
  gSeen = {static_cast<uint32_t>(Fpcr()), static_cast<uint32_t>(Fpsr())};
  volatile double third = 1.0;
  third = third / 3.0;
  SetFpcr(gSeen.fpcr ^ static_cast<uint64_t>(fpcrFlip));
  return 0;
}
#else
uint16_t X87Control() {
  uint16_t control;
  asm volatile("fnstcw %0" : "=m"(control) : : "memory");
  return control;
}
uint16_t X87Status() {
  uint16_t status;
  asm volatile("fnstsw %0" : "=m"(status) : : "memory");
  return status;
}
// Clears pending exception flags before loading the word: with a flag still set, a word that
// unmasks its exception would make a later x87 instruction trap. A test that wants a flag pending
// therefore has to raise it after this call.
void SetX87Control(uint16_t control) { asm volatile("fnclex\n\tfldcw %0" : : "m"(control) : "memory"); }

// Notes the state it is called under, raises the inexact flag in both units, and leaves the control
// word and MXCSR with the given bits flipped.
HostInteger KPX_CDECL FloatingPoint(ObjectRef, HostInteger x87Flip, HostInteger mxcsrFlip) {
  // Taken before either division, so that the flags seen are those the host handed over and not
  // the ones raised below.
  gSeen = {X87Control(), X87Status(), _mm_getcsr()};
  // One third has no exact binary form, so the division raises the inexact flag. Without volatile
  // the compiler could work out the quotient itself and no flag would be raised at run time.
  volatile double third = 1.0;
  third = third / 3.0;
  // The same in the x87 unit, with 1 and pi. The final fstp drops the quotient, leaving the
  // register stack as deep as it was.
  asm volatile("fld1\n\tfldpi\n\tfdivrp\n\tfstp %%st(0)" : : : "memory");
  // Flips bits of the word the handler was given: 0x027F with a flip of 0x0C00 becomes 0x0E7F. It
  // is loaded by a bare fldcw and not through SetX87Control, whose fnclex would wipe the inexact
  // flag the host is to record.
  const uint16_t control = static_cast<uint16_t>(gSeen.x87Control ^ x87Flip);
  asm volatile("fldcw %0" : : "m"(control) : "memory");
  // Reads MXCSR again instead of using gSeen, to keep the inexact flag just raised: from 0x1F80 it
  // is now 0x1FA0, and a flip of 0x8040 leaves 0x9FE0.
  _mm_setcsr(_mm_getcsr() ^ static_cast<uint32_t>(mxcsrFlip));
  return 0;
}
#endif

// Chosen when a method has no setter. The template cannot serve there, since reinterpret_cast does
// not convert nullptr_t to a pointer.
inline const void* AsAddress(std::nullptr_t) { return nullptr; }
template <typename F>
const void* AsAddress(F function) {
  return reinterpret_cast<const void*>(function);
}

// The data: two Integers, the second of which "Far" lies past.
constexpr uint32_t kInteger = sizeof(HostInteger);
// Far starts exactly where the data ends, so registering it passes and only reading it is an
// error.
PropertyDefinition gAlphaProperties[] = {IntegerProperty("Count", 0), IntegerProperty("Far", 2 * kInteger)};
#define ALPHA_METHOD(handler, setter, declaration) \
  MethodRecord(reinterpret_cast<const void*>(handler), AsAddress(setter), declaration)
// Tests refer to entries by position (0 is Sum, 5 is Overrun), and the class record below gives
// the count as a plain 7. Adding, removing or moving an entry means changing those too.
MethodDefinition gAlphaMethods[] = {
    ALPHA_METHOD(&Sum, nullptr, "Sum(a as integer, b as integer) as integer"),
    ALPHA_METHOD(&RawSlot, nullptr, "Raw(b as boolean) as integer"),
    ALPHA_METHOD(&Precision, nullptr, "Precision as integer"),
    ALPHA_METHOD(&Half, nullptr, "Half(x as double) as double"),
    ALPHA_METHOD(&ColGet, &ColSet, "Col(i as integer) as color"),
    ALPHA_METHOD(&Overrun, nullptr, "Overrun"),
    ALPHA_METHOD(&FloatingPoint, nullptr, "FloatingPoint(x87 as integer, mxcsr as integer) as integer"),
};
ClassDefinition gAlpha =
    ClassRecord("AlphaKPX", 2 * kInteger, reinterpret_cast<const void*>(&AlphaConstructor),
                reinterpret_cast<const void*>(&AlphaDestructor), gAlphaProperties, 2, gAlphaMethods, 7);
// Has neither constructor nor destructor, so its instances show that the host copes with null for
// both.
ClassDefinition gBeta = ClassRecord("BetaKPX", kInteger, nullptr, nullptr, nullptr, 0, nullptr, 0);
MethodDefinition gPictureMethods[] = {
    ALPHA_METHOD(&PictureWidth, nullptr, "Width as integer"),
};
// The offset is preset to a recognisable value so that a test can tell whether registration wrote
// to an extension's record; a 0 left at 0 would show less.
ClassDefinition gPictureExtension = [] {
  ClassDefinition record = ClassRecord("Picture", 0, nullptr, nullptr, nullptr, 0, gPictureMethods, 1);
  record.instanceDataOffset = 0xBEEF;
  return record;
}();
MethodDefinition gTruth = ALPHA_METHOD(&Truth, nullptr, "Truth(n as integer) as boolean");
#undef ALPHA_METHOD

// Registers five things in an order that RegistrationIsRecordedInOrderWithAnOffsetPerClass checks
// by index: version, AlphaKPX, the Picture extension, BetaKPX, then the global method. Another
// registration, or another order, breaks that test.
void KPX_CDECL FakeMain(HostResolver resolve) {
  reinterpret_cast<RegisterPluginVersionFn>(resolve("RegisterPluginVersion"))(kPluginInterfaceVersion);
  reinterpret_cast<PluginRegisterClassFn>(resolve("PluginRegisterClass"))(&gAlpha);
  reinterpret_cast<PluginRegisterClassExtensionFn>(resolve("PluginRegisterClassExtension"))(
      &gPictureExtension);
  reinterpret_cast<PluginRegisterClassFn>(resolve("PluginRegisterClass"))(&gBeta);
  reinterpret_cast<PluginRegisterMethodFn>(resolve("PluginRegisterMethod"))(&gTruth);
}

class HostCallTest : public HostTest {
 protected:
  // The records are globals that outlive a test, so the offsets are put back to 0 before
  // registering; a nonzero offset afterwards was then written by this test's own registration. The
  // extension's offset is left alone because its test expects the preset value.
  void SetUp() override {
    HostTest::SetUp();
    gCalls = 0;
    gDestroyed = 0;
    gAlpha.instanceDataOffset = 0;
    gBeta.instanceDataOffset = 0;
    testhost::RunPluginMain(&FakeMain);
  }
  const MethodDefinition* Alpha(const char* declaration) {
    return testhost::FindMethod("AlphaKPX", declaration);
  }
};

#if !defined(_WIN64)
// Later hosts follow the words at 72 and 76 of a class record as a constant table and its count.
TEST_F(HostCallTest, AClassRecordWithConstantsIsAHostError) {
  static const uint32_t kTable[2] = {1, 2};
  // Static because the host keeps the address of a registered record, not a copy: the registration
  // log compares equal to &gAlpha and the like.
  static ClassDefinition gamma = {5,       "GammaKPX", nullptr, 4, 0,  nullptr, nullptr,
                                  nullptr, 0,          nullptr, 0, {}, nullptr, 0};
  auto registerClass = reinterpret_cast<PluginRegisterClassFn>(testhost::Resolver()("PluginRegisterClass"));
  registerClass(&gamma);
  EXPECT_TRUE(Errors().empty()) << "a record of zeros past its first 72 bytes is accepted";
  // The same record is registered a second time with both words set. Each gives its own error, the
  // table's address at byte 72 and its count of 2 at byte 76.
  gamma.constants = kTable;
  gamma.constantCount = 2;
  registerClass(&gamma);
  EXPECT_TRUE(HasError("PluginRegisterClass: GammaKPX's class record holds 0x00000002 at byte 76"));
  EXPECT_EQ(Errors().size(), 2u) << "both words are named";
}
#else
// A 64-bit host reads records of version 13 alone, and follows every table a record names: each
// field the plug-in does not use must be 0, in a class record and in each method and property
// record it points to.
TEST_F(HostCallTest, AVersion13RecordWithAnUnusedFieldSetIsAHostError) {
  static const uint32_t kTable[2] = {1, 2};
  auto registerClass = reinterpret_cast<PluginRegisterClassFn>(testhost::Resolver()("PluginRegisterClass"));
  auto registerMethod =
      reinterpret_cast<PluginRegisterMethodFn>(testhost::Resolver()("PluginRegisterMethod"));
  static PropertyDefinition properties[1];
  static MethodDefinition methods[1];
  static ClassDefinition gamma;
  // Rebuilds all three records, so that each case spoils one field of an otherwise valid set and
  // cannot inherit the previous case's change. The records are static, which also lets the spoil
  // lambdas reach them without captures and so convert to plain function pointers.
  auto fresh = [] {
    properties[0] = IntegerProperty("Count", 0);
    methods[0] = MethodRecord(reinterpret_cast<const void*>(&Sum), nullptr,
                              "Sum(a as integer, b as integer) as integer");
    gamma = ClassRecord("GammaKPX", 8, nullptr, nullptr, properties, 1, methods, 1);
  };
  fresh();
  registerClass(&gamma);
  // Reading Errors()[0] here is sound only because gtest evaluates the streamed message when the
  // check fails, and then the list has an entry.
  EXPECT_TRUE(Errors().empty()) << "a record of version 13 with its unused fields 0 is accepted: "
                                << Errors()[0];
  struct Case {
    const char* what;
    void (*spoil)();
    const char* error;
  };
  const Case cases[] = {
      {"version 5", [] { gamma.version = 5; },
       "GammaKPX's class record is of version 5; a 64-bit host reads version 13"},
      {"constants", [] { gamma.constants = kTable; },
       "GammaKPX's class record: events, event instances, interfaces, attributes and constants at byte 144 is not 0"},
      {"constant count", [] { gamma.constantCount = 2; }, "at byte 152 is not 0"},
      {"events", [] { gamma.eventCount = 1; }, "at byte 96 is not 0"},
      {"flags", [] { gamma.flags = 1; },
       "flags, shared properties and methods, delegates and enums at byte 160 is not 0"},
      {"enums", [] { gamma.enumCount = 1; }, "at byte 224 is not 0"},
      {"padding after version", [] { reinterpret_cast<uint8_t*>(&gamma)[5] = 1; },
       "the padding after version at byte 5"},
      {"method flags", [] { methods[0].flags = 4; },
       "method 0 (Sum(a as integer, b as integer) as integer): flags, attribute count and attributes at byte 24"},
      {"method attributes", [] { methods[0].attributeCount = 1; }, "at byte 32 is not 0"},
      {"property group", [] { properties[0].group = "Behavior"; }, "property Count: group at byte 0"},
      {"property editor", [] { properties[0].editor = kTable; },
       "property Count: editor, enum entries and attributes at byte 56"},
      {"property attributes", [] { properties[0].attributes = kTable; }, "at byte 88 is not 0"},
  };
  for (const Case& c : cases) {
    fresh();
    c.spoil();
    const size_t before = Errors().size();
    registerClass(&gamma);
    // Exactly one more error: the spoiled field is reported and none of the untouched ones is.
    // Errors pile up over the cases, hence the count taken before each call.
    ASSERT_EQ(Errors().size(), before + 1) << c.what;
    EXPECT_NE(Errors().back().find(c.error), std::string::npos) << c.what << ": " << Errors().back();
  }
  fresh();
  // Sets the attributes of a method record handed over directly, without a class, to show that
  // this path runs the same field checks.
  methods[0].attributes = kTable;
  const size_t before = Errors().size();
  registerMethod(&methods[0]);
  ASSERT_EQ(Errors().size(), before + 1) << "a global method's record is checked too";
  EXPECT_NE(Errors().back().find("PluginRegisterMethod, method 0"), std::string::npos) << Errors().back();
}
#endif

TEST_F(HostCallTest, RegistrationIsRecordedInOrderWithAnOffsetPerClass) {
  using testhost::RegistrationCall;
  const auto& calls = testhost::Registrations();
  ASSERT_EQ(calls.size(), 5u);
  EXPECT_EQ(calls[0].kind, RegistrationCall::Version);
  EXPECT_EQ(calls[0].version, kPluginInterfaceVersion);
  EXPECT_EQ(calls[1].definition, &gAlpha);
  EXPECT_EQ(calls[2].kind, RegistrationCall::Extension);
  EXPECT_EQ(calls[3].definition, &gBeta);
  EXPECT_EQ(calls[4].method, &gTruth);
  EXPECT_NE(gAlpha.instanceDataOffset, 0u);
  EXPECT_NE(gBeta.instanceDataOffset, 0u);
  EXPECT_NE(gAlpha.instanceDataOffset, gBeta.instanceDataOffset);
  EXPECT_EQ(gPictureExtension.instanceDataOffset, 0xBEEFu) << "an extension record is never written";
  EXPECT_EQ(testhost::FindClass("Picture"), &gPictureExtension);
  EXPECT_EQ(testhost::FindMethod(nullptr, "Truth(n as integer) as boolean"), &gTruth);
  EXPECT_EQ(testhost::FindMethod(nullptr, "Truth"), &gTruth);
  EXPECT_EQ(Alpha("Overrun"), &gAlphaMethods[5]);
  EXPECT_EQ(Alpha("Sum"), &gAlphaMethods[0]);
  // A name with a parameter list must match the whole declaration; it does not fall back to the
  // name alone, as "Sum" does in the line before.
  EXPECT_EQ(Alpha("Sum(a as integer) as integer"), nullptr);
  EXPECT_EQ(testhost::FindMethod("BetaKPX", "Sum"), nullptr);
}

TEST_F(HostCallTest, InstancesGetZeroedDataTheirConstructorAndDestructor) {
  ObjectRef alpha = testhost::NewInstance("AlphaKPX");
  ASSERT_NE(alpha, nullptr);
  uint8_t* data = testhost::InstanceData(alpha);
  EXPECT_EQ(data, reinterpret_cast<uint8_t*>(alpha) + gAlpha.instanceDataOffset);
  EXPECT_EQ(testhost::GetProperty(alpha, "Count"), 7);
  // Starts at 4 because the constructor filled bytes 0 to 3. The rest, including the upper half of
  // a 64-bit Count, must still be the host's zeros.
  for (uint32_t i = 4; i < 2 * kInteger; ++i) EXPECT_EQ(data[i], 0) << "byte " << i;
  testhost::SetProperty(alpha, "Count", -3);
  EXPECT_EQ(testhost::GetProperty(alpha, "Count"), -3);
  testhost::GetProperty(alpha, "Far");
  EXPECT_TRUE(HasError(kInteger == 4 ? "field at 8 lies outside the 8 bytes"
                                     : "field at 16 lies outside the 16 bytes"));
  EXPECT_EQ(testhost::NewInstance("Picture"), nullptr) << "an extension has no instances";
  EXPECT_EQ(testhost::NewInstance("GammaKPX"), nullptr);
  testhost::Release(alpha);
  EXPECT_EQ(gDestroyed, 1);

  // Refuses just the next creation: the first PluginNewInstance gives null and the second
  // succeeds.
  testhost::RefuseNthNewInstance(1);
  EXPECT_EQ(host::PluginNewInstance("BetaKPX"), nullptr);
  ObjectRef beta = host::PluginNewInstance("BetaKPX");
  ASSERT_NE(beta, nullptr);
  std::string ledger = LedgerProblems();
  // The number i2 shows that failed creations use none up: AlphaKPX's instance was i1, and the
  // unknown class, the extension and the refused BetaKPX lie between the two.
  EXPECT_NE(ledger.find("live instance of BetaKPX i2 with 1 reference(s)"), std::string::npos) << ledger;
  // Drops the one reference the ledger just listed.
  host::REALUnlockObject(beta);
}

TEST_F(HostCallTest, WritingPastTheInstanceDataShowsAtTheEnd) {
  ObjectRef alpha = testhost::NewInstance("AlphaKPX");
  Invoke<void>("AlphaKPX", "Overrun", alpha);
  // The call itself goes unreported; the overwritten byte is noticed on release, so the error
  // assertion has to follow it.
  EXPECT_TRUE(Errors().empty());
  testhost::Release(alpha);
  EXPECT_TRUE(HasError("i1: bytes outside its plug-in data were overwritten"));
}

TEST_F(HostCallTest, CallsReachTheHandlerWithTheObjectFirst) {
  ObjectRef alpha = testhost::NewInstance("AlphaKPX");
  EXPECT_EQ(Invoke<int32_t>("AlphaKPX", "Sum", alpha, 40, 2), 42);
  EXPECT_EQ(Invoke<double>("AlphaKPX", "Half", alpha, 3.0), 1.5);
  // The index goes before the value, as ColSet takes them. Reading back with index 0 gives
  // 0x123452, the stored sum.
  testhost::InvokeSetter("AlphaKPX", "Col", alpha, 2, 0x123450);
  EXPECT_EQ(Invoke<int32_t>("AlphaKPX", "Col", alpha, 0), 0x123452);
  PictureRef picture = testhost::NewPicture(6, 2, 8);
  EXPECT_EQ(Invoke<int32_t>("Picture", "Width as integer", picture), 6);
  testhost::Release(picture);
  testhost::Release(alpha);
  EXPECT_EQ(LedgerProblems(), "");
}

TEST_F(HostCallTest, BooleansTravelInTheLowByteOfA32BitSlot) {
  ObjectRef alpha = testhost::NewInstance("AlphaKPX");
  uint32_t slot = static_cast<uint32_t>(Invoke<HostInteger>("AlphaKPX", "Raw", alpha, true));
  EXPECT_EQ(slot & 0xFFu, 1u);
  // The host fills the upper bytes on purpose, so a handler that tests the whole slot instead of
  // its low byte would take false for true.
  EXPECT_NE(slot & 0xFFFFFF00u, 0u) << "the upper bytes carry garbage";
  EXPECT_EQ(static_cast<uint32_t>(Invoke<HostInteger>("AlphaKPX", "Raw", alpha, false)) & 0xFFu, 0u);
  EXPECT_FALSE(Invoke<bool>(nullptr, "Truth", 0x100));
  EXPECT_TRUE(Invoke<bool>(nullptr, "Truth", 0x201));
  testhost::Release(alpha);
  EXPECT_EQ(LedgerProblems(), "");
}

#if defined(__aarch64__)
// The handler runs under the FPCR chosen, with no flag in FPSR; the host records what it left,
// flags included, and then has its own FPCR and FPSR back; a changed FPCR is a host error.
TEST_F(HostCallTest, HandlersRunUnderTheChosenFpcrAndTheHostGetsItsOwnBack) {
  ObjectRef alpha = testhost::NewInstance("AlphaKPX");
  const uint64_t ownFpcr = Fpcr(), ownFpsr = Fpsr();
  // Three rounding settings in bits 22-23: 0, 3 and 1. The last value also sets bits 24 and 25,
  // which Precision masks out, so it returns 0x00400000 for 0x03400000.
  for (uint32_t fpcr : {0x00000000u, 0x00C00000u, 0x03400000u}) {
    SCOPED_TRACE(::testing::Message() << std::hex << fpcr);
    testhost::SetCallerFloatingPoint(fpcr);
    // The host's own state: rounding down, a zero-divide flag pending.
    SetFpcr(0x00800000);
    SetFpsr(0x2);
    EXPECT_EQ(Invoke<HostInteger>("AlphaKPX", "Precision", alpha), HostInteger{fpcr & 0x00C00000});
    EXPECT_EQ(Invoke<int32_t>("AlphaKPX", "FloatingPoint", alpha, 0, 0), 0);
    // Copied before the next two lines overwrite both registers with the test's own values.
    const uint64_t fpcrBack = Fpcr(), fpsrBack = Fpsr();
    SetFpcr(ownFpcr);
    SetFpsr(ownFpsr);
    EXPECT_EQ(gSeen.fpcr, fpcr);
    EXPECT_EQ(gSeen.fpsr, 0u);
    const testhost::FloatingPointState after = testhost::FloatingPointAfterLastCall();
    EXPECT_EQ(after.fpcr, fpcr);
    EXPECT_EQ(after.fpsr & 0x10u, 0x10u) << "the handler's inexact flag";
    EXPECT_EQ(fpcrBack, 0x00800000u);
    EXPECT_EQ(fpsrBack, 0x2u);
  }
  EXPECT_TRUE(Errors().empty());
  testhost::SetCallerFloatingPoint(testhost::kDefaultFpcr);
  const size_t before = Errors().size();
  // Flips one bit of the default FPCR, 0, so the handler leaves 0x01000000 and the host must name
  // both values.
  Invoke<int32_t>("AlphaKPX", "FloatingPoint", alpha, 0x01000000, 0);
  ASSERT_EQ(Errors().size(), before + 1);
  EXPECT_EQ(Errors().back(), "the plug-in left FPCR at 0x01000000 (the host set 0x00000000)");
  testhost::Release(alpha);
}
#else
#if defined(_WIN64)
TEST_F(HostCallTest, HandlersRunAt53BitPrecisionAndTheCallerGetsItsOwnBack) {
  ObjectRef alpha = testhost::NewInstance("AlphaKPX");
  const uint16_t before = X87Control();
  // Precision bits 8-9 are 3 here, for 64 bits, which differs from the 2 the handler should see; a
  // host that did not switch would return 0x0300.
  SetX87Control(0x037F);
  EXPECT_EQ(Invoke<int32_t>("AlphaKPX", "Precision", alpha), 0x0200) << "53 bits";
  EXPECT_EQ(X87Control(), 0x037F) << "64 bits again";
  SetX87Control(before);
  testhost::Release(alpha);
}
#else
TEST_F(HostCallTest, HandlersRunAt53BitPrecisionAndTheCallerGetsItsOwnBack) {
  ObjectRef alpha = testhost::NewInstance("AlphaKPX");
  unsigned before = _controlfp(0, 0);
  // Starts from 64-bit precision so that both the switch to 53 bits for the handler and the switch
  // back can be seen.
  _controlfp(_PC_64, _MCW_PC);
  EXPECT_EQ(Invoke<int32_t>("AlphaKPX", "Precision", alpha), static_cast<int32_t>(_PC_53));
  EXPECT_EQ(_controlfp(0, 0) & _MCW_PC, static_cast<unsigned>(_PC_64));
  _controlfp(before, _MCW_PC);
  testhost::Release(alpha);
}
#endif

// The handler finds the chosen control word and MXCSR with no x87 flag pending; the host records
// what it left, flags included, and then has its own state back: control word and MXCSR exactly,
// no x87 flag.
TEST_F(HostCallTest, HandlersRunUnderTheChosenFloatingPointStateAndTheHostGetsItsOwnBack) {
  ObjectRef alpha = testhost::NewInstance("AlphaKPX");
  const uint16_t ownControl = X87Control();
  const uint32_t ownMxcsr = _mm_getcsr();
  struct State {
    uint16_t x87Control;
    uint32_t mxcsr;
  };
  // All of these leave the inexact exception masked (bit 5 of the control word, bit 12 of MXCSR).
  // A new state must do so too, since the handler raises inexact deliberately and would trap.
  // 0x0E3F lacks the reserved bit, which is why the checks below add it.
  const State states[] = {{testhost::kDefaultX87Control, testhost::kDefaultMxcsr},
                          {0x007F, 0x9FC0},
                          {0x0E3F, 0x7F80},
                          {0x0A72, 0x5F80}};
  for (const State& state : states) {
    SCOPED_TRACE(::testing::Message() << std::hex << state.x87Control << " " << state.mxcsr);
    testhost::SetCallerFloatingPoint(state.x87Control, state.mxcsr);
    // The host's own state: 64 bits, rounding up, a zero-divide flag pending in MXCSR and an
    // inexact one in the x87 unit.
    SetX87Control(0x0B7F);
    asm volatile("fld1\n\tfldpi\n\tfdivrp\n\tfstp %%st(0)" : : : "memory");
    _mm_setcsr(0x5F84);
    EXPECT_EQ(Invoke<int32_t>("AlphaKPX", "FloatingPoint", alpha, 0, 0), 0);
    // The status has to be read before SetX87Control below, which clears the flags this is meant
    // to check.
    const uint16_t controlBack = X87Control(), statusBack = X87Status();
    const uint32_t mxcsrBack = _mm_getcsr();
    SetX87Control(ownControl);
    _mm_setcsr(ownMxcsr);

    EXPECT_EQ(gSeen.x87Control, state.x87Control | testhost::kX87ReservedBit);
    EXPECT_EQ(gSeen.x87Status & 0xFFu, 0u);
    EXPECT_EQ(gSeen.mxcsr, state.mxcsr);
    const testhost::FloatingPointState after = testhost::FloatingPointAfterLastCall();
    EXPECT_EQ(after.x87Control, state.x87Control | testhost::kX87ReservedBit);
    // The mask keeps the six exception flags, so this also says that inexact is the only one the
    // handler left.
    EXPECT_EQ(after.x87Status & 0x3Fu, 0x20u) << "the handler's inexact flag";
    EXPECT_EQ(after.mxcsr, state.mxcsr | 0x20u);
    EXPECT_EQ(controlBack, 0x0B7F);
    // The two units differ here: the inexact flag pending in the x87 unit before the call is gone
    // afterwards, while MXCSR comes back with its zero-divide flag, the 4 in 0x5F84.
    EXPECT_EQ(statusBack & 0xFFu, 0u);
    EXPECT_EQ(mxcsrBack, 0x5F84u);
  }
  EXPECT_TRUE(Errors().empty());

  // Reset brings back the state of a Windows host.
  testhost::Release(alpha);
  // Reset also drops the registrations, so the resolver is set and FakeMain run again before
  // AlphaKPX can be instantiated.
  testhost::Reset();
  SetHostResolver(testhost::Resolver());
  testhost::RunPluginMain(&FakeMain);
  alpha = testhost::NewInstance("AlphaKPX");
  Invoke<int32_t>("AlphaKPX", "FloatingPoint", alpha, 0, 0);
  EXPECT_EQ(gSeen.x87Control, 0x027F);
  EXPECT_EQ(gSeen.mxcsr, 0x1F80u);
  testhost::Release(alpha);
  EXPECT_EQ(LedgerProblems(), "");
}

// A changed control is a host error; flags are the handler's own business, left to the caller.
TEST_F(HostCallTest, AHandlerThatLeavesTheControlsChangedIsAHostError) {
  ObjectRef alpha = testhost::NewInstance("AlphaKPX");
  struct Case {
    int32_t x87Flip, mxcsrFlip;
    const char* error;  // nullptr: none
  };
  // Starting from 0x027F, a flip of 0x0C00 changes rounding and 0x0100 changes precision, giving
  // 0x0E7F and 0x037F. The MXCSR message shows 0x9FE0 and not 0x9FC0 because it includes the
  // inexact flag, though flags alone, as in the last case, are no error.
  const Case cases[] = {
      {0, 0, nullptr},
      {0x0C00, 0, "the plug-in left the x87 control word at 0x0e7f (the host set 0x027f)"},
      {0x0100, 0, "the plug-in left the x87 control word at 0x037f (the host set 0x027f)"},
      {0, 0x8040, "the plug-in left MXCSR at 0x9fe0 (the host set 0x1f80)"},
      {0, 0x0001, nullptr},  // the invalid flag
  };
  for (const Case& c : cases) {
    const size_t before = Errors().size();
    Invoke<int32_t>("AlphaKPX", "FloatingPoint", alpha, c.x87Flip, c.mxcsrFlip);
    if (c.error == nullptr) {
      EXPECT_EQ(Errors().size(), before) << Errors().back();
    } else {
      ASSERT_EQ(Errors().size(), before + 1) << c.error;
      EXPECT_EQ(Errors().back(), c.error);
    }
    EXPECT_EQ(X87Status() & 0xFFu, 0u) << "no flag of the handler's is left to the host";
  }
  testhost::Release(alpha);
}

#endif

// Each mismatch is a host error, and the handler is not called.
TEST_F(HostCallTest, ArgumentsAreCheckedAgainstTheDeclaration) {
  ObjectRef alpha = testhost::NewInstance("AlphaKPX");
  const MethodDefinition* sum = Alpha("Sum");
  // A copy of Sum's record with the same contents at another address. Calling through it must
  // fail, which shows that the host knows a method by its record's address.
  MethodDefinition stray = gAlphaMethods[0];
  struct Case {
    const char* what;
    // The argument types are what is being tested and Call deduces them at compile time, so each
    // case brings its own function and not a list of values.
    void (*call)(const MethodDefinition*, ObjectRef);
    const MethodDefinition* method;
    const char* error;
  };
  const Case cases[] = {
    {"object missing", [](const MethodDefinition* m, ObjectRef) { Call<int32_t>(m, 1, 2); }, sum,
     "2 argument(s) given, the declaration takes 3 (the object first)"},
    {"one too many", [](const MethodDefinition* m, ObjectRef o) { Call<int32_t>(m, o, 1, 2, 3); }, sum,
     "4 argument(s) given"},
    {"double for integer", [](const MethodDefinition* m, ObjectRef o) { Call<int32_t>(m, o, 1, 2.0); }, sum,
     "argument 3 is a double, the declaration wants a 32-bit integer"},
    {"bool for integer", [](const MethodDefinition* m, ObjectRef o) { Call<int32_t>(m, o, true, 2); }, sum,
     "argument 2 is a boolean"},
    {"integer for the object", [](const MethodDefinition* m, ObjectRef) { Call<int32_t>(m, 0, 1, 2); }, sum,
     "argument 1 is a 32-bit integer, the declaration wants a ref"},
#if !defined(_WIN64)
    {"64-bit integer", [](const MethodDefinition* m, ObjectRef o) { Call<int32_t>(m, o, 1, int64_t{2}); },
     sum, "argument 3 is a unsupported type"},
#else
    // A 64-bit host's Integer is a 64-bit integer; a 16-bit one is no Integer of any host.
    {"16-bit integer", [](const MethodDefinition* m, ObjectRef o) { Call<int32_t>(m, o, 1, int16_t{2}); },
     sum, "argument 3 is a unsupported type"},
#endif
    {"result as double", [](const MethodDefinition* m, ObjectRef o) { Call<double>(m, o, 1, 2); }, sum,
     "result read as double"},
    {"result ignored", [](const MethodDefinition* m, ObjectRef o) { Call<void>(m, o, 1, 2); }, sum,
     "result read as nothing"},
    {"setter without one",
     [](const MethodDefinition* m, ObjectRef o) { testhost::CallSetter(m, o, 1, 2, 3); }, sum, "no setter"},
    {"unregistered record", [](const MethodDefinition* m, ObjectRef o) { Call<int32_t>(m, o, 1, 2); }, &stray,
     "was not registered"},
    {"null method", [](const MethodDefinition* m, ObjectRef o) { Call<int32_t>(m, o, 1, 2); }, nullptr,
     "null method"},
  };
  for (const Case& c : cases) {
    size_t before = Errors().size();
    c.call(c.method, alpha);
    // One bad call may record more than one error, so this asks for at least one and the next line
    // looks at the first new one.
    ASSERT_GE(Errors().size(), before + 1) << c.what;
    EXPECT_NE(Errors()[before].find(c.error), std::string::npos) << c.what << ": " << Errors()[before];
  }
  // None of the refused calls above got as far as Sum.
  EXPECT_EQ(gCalls, 0);
  Invoke<int32_t>("AlphaKPX", "Missing", alpha);
  EXPECT_TRUE(HasError("Invoke: no method \"Missing\" in AlphaKPX"));
  testhost::Release(alpha);
}

// A test writes 32-bit literals; the host passes them as its Integer, and an Integer result read
// as 32 bits that does not fit them is a host error, not a silent truncation.
TEST_F(HostCallTest, IntegersTravelAsTheHostsIntegerAndAResultMustFitHowItIsRead) {
  ObjectRef alpha = testhost::NewInstance("AlphaKPX");
  // Negative literals check that widening to a 64-bit Integer keeps the sign.
  EXPECT_EQ(Invoke<int32_t>("AlphaKPX", "Sum", alpha, -40, -2), -42);
  EXPECT_TRUE(Errors().empty());
#if defined(_WIN64)
  EXPECT_EQ(Invoke<HostInteger>("AlphaKPX", "Sum", alpha, INT32_MAX, 1), HostInteger{INT32_MAX} + 1);
  EXPECT_TRUE(Errors().empty());
  // The handler's sum is right, 2147483648, but one more than an int32_t holds; the error comes
  // from how the result is read.
  Invoke<int32_t>("AlphaKPX", "Sum", alpha, INT32_MAX, 1);
  EXPECT_TRUE(HasError("an Integer result of 2147483648 was read as 32 bits, which it does not fit"));
#endif
  testhost::Release(alpha);
}

// After Reset the host is of the build's own kind unless KPX_HOST_VERSION names another.
TEST_F(HostCallTest, TheDefaultVersionIsTheBuildsHostUnlessTheEnvironmentNamesOne) {
  auto version = reinterpret_cast<REALGetRBVersionFn>(testhost::Resolver()("REALGetRBVersion"));
  const char* named = getenv("KPX_HOST_VERSION");
  // Follows the same variable as the host, so the test also holds when the suite is run with
  // another version set.
  const double expected = named != nullptr ? atof(named) : testhost::kFallbackVersion;
  EXPECT_EQ(version(), expected);
}

}  // namespace
