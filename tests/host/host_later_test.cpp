// The host as a later host: its version from the environment, opaque strings, device contexts
// lent until given back, and descriptions locked as a type.
#include <stdlib.h>
#include <string.h>

#include <string>

#include "host_fixture.h"

namespace {

using testhost::Errors;
using testhost::kFallbackVersion;
using testhost::LedgerProblems;

// The environment variable as it was, put back when the test ends.
class SavedVersionVariable {
 public:
  // The text is copied because the pointer from getenv leads into the environment, which the later
  // _putenv calls change.
  SavedVersionVariable() {
    const char* value = getenv("KPX_HOST_VERSION");
    had_ = value != nullptr;
    if (had_) value_ = value;
  }
  // On Windows, _putenv with nothing after the equals sign removes the variable, so one that was
  // unset before the test ends up unset again, not empty.
  ~SavedVersionVariable() { _putenv(("KPX_HOST_VERSION=" + (had_ ? value_ : std::string())).c_str()); }
  // A copy would put the variable back a second time, at the end of its own life.
  SavedVersionVariable(const SavedVersionVariable&) = delete;
  SavedVersionVariable& operator=(const SavedVersionVariable&) = delete;

 private:
  bool had_ = false;
  std::string value_;
};

TEST_F(HostTest, TheDefaultVersionComesFromTheEnvironment) {
  // Declared in the test body, so its destructor runs before the fixture's TearDown, and the Reset
  // there already finds the old setting.
  const SavedVersionVariable saved;
  struct Case {
    const char* setting;
    double version;
  } cases[] = {{"KPX_HOST_VERSION=2021.3", 2021.3},          {"KPX_HOST_VERSION=4.9", 4.9},
               {"KPX_HOST_VERSION=", kFallbackVersion},      {"KPX_HOST_VERSION=later", kFallbackVersion},
               {"KPX_HOST_VERSION=2016x", kFallbackVersion}, {"KPX_HOST_VERSION=-1", kFallbackVersion}};
  // The whole setting has to be a usable number: 2016x gives the fallback, not 2016, and -1 gives
  // it too although it reads as a number.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    _putenv(c.setting);
    EXPECT_EQ(testhost::DefaultVersion(), c.version);
    // DefaultVersion is checked straight after the variable changes, but the version the host
    // reports is checked only after a Reset, which brings the new default into force.
    testhost::Reset();
    EXPECT_EQ(host::REALGetRBVersion(), c.version);
    SetHostResolver(testhost::Resolver());
  }
}

// Reads the fields of the record that hosts before 2015 lay out, as a plug-in would, at the
// offsets docs/HOST.md gives: the address at 4 in a 32-bit host and at 8 in a 64-bit one, the
// length at 12 or 20.
constexpr size_t kBufferAt = sizeof(void*) == 8 ? 8 : 4;
// Four bytes lie between the address and the length: in a 32-bit host the address fills bytes 4 to
// 7 and the length starts at 12, in a 64-bit one it fills 8 to 15 and the length starts at 20.
constexpr size_t kLengthAt = sizeof(void*) == 8 ? 20 : 12;
// Volatile keeps the compiler from dropping or merging the load, since the tests depend on the
// read really taking place.
int32_t RecordLength(StringRef string) {
  return *reinterpret_cast<const volatile int32_t*>(reinterpret_cast<const char*>(string) + kLengthAt);
}
// Here volatile applies to the address field itself, not to the characters it points to.
const char* RecordBuffer(StringRef string) {
  return *reinterpret_cast<const char* const volatile*>(reinterpret_cast<const char*>(string) + kBufferAt);
}

TEST_F(HostTest, AnOpaqueStringsRecordIsNotToBeReadAndReadsAsZeros) {
  testhost::SetVersion(2015.0);
  StringRef first = testhost::NewString("abc", 3);
  EXPECT_TRUE(Errors().empty());
  // The string has three bytes, yet its record gives a length of 0, and the read goes on to return
  // instead of ending the test.
  EXPECT_EQ(RecordLength(first), 0);
  // An ASSERT, because the next check indexes the list and must not run when it is empty.
  ASSERT_EQ(Errors().size(), 1u);
  const std::string lengthAt = std::to_string(kLengthAt);
  const std::string bufferAt = std::to_string(kBufferAt);
  EXPECT_EQ(Errors()[0],
            "the plug-in read byte " + lengthAt + " of the record of s1, in a host where strings are opaque");
  // Armed again by the next string: every read is found.
  StringRef second = testhost::NewString("de", 2);
  // This read starts at the address field, so the error names byte 4 or 8 where the first one
  // named 12 or 20.
  EXPECT_EQ(RecordBuffer(second), nullptr);
  ASSERT_EQ(Errors().size(), 2u);
  EXPECT_EQ(Errors()[1],
            "the plug-in read byte " + bufferAt + " of the record of s2, in a host where strings are opaque");
  // The host keeps the strings where only its entries lead.
  EXPECT_EQ(testhost::StringBytes(first), "abc");
  auto bytes = reinterpret_cast<StringGetCStringFn>(testhost::Resolver()("StringGetCString"));
  ASSERT_NE(bytes, nullptr);
  EXPECT_STREQ(bytes(second), "de");
  // A reader that went to the record would find a length of 0, so getting "abc" shows that
  // ReadHostString goes through the host's entries.
  HostStringBytes read = ReadHostString(first);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(read.bytes), static_cast<size_t>(read.length)), "abc");
  EXPECT_EQ(Errors().size(), 2u);
  testhost::Release(first);
  testhost::Release(second);
}

TEST_F(HostTest, BeforeTwentyFifteenTheRecordHoldsTheLengthAndTheBytes) {
  testhost::SetVersion(5.0);
  StringRef string = testhost::NewString("abc", 3);
  EXPECT_EQ(RecordLength(string), 3);
  // The text starts one byte into the buffer. Four bytes are compared, so the null after "abc" is
  // checked as well.
  EXPECT_EQ(memcmp(RecordBuffer(string) + 1, "abc", 4), 0);
  // The entry that the opaque strings need is not on offer in this older host, so a lookup has to
  // cope with null.
  EXPECT_EQ(testhost::Resolver()("StringGetCString"), nullptr);
  EXPECT_TRUE(Errors().empty());
  testhost::Release(string);
}

TEST_F(HostTest, LoadGlobalMethodGivesLenBForItsPrototypeAlone) {
  testhost::SetVersion(2015.0);
  auto load = reinterpret_cast<REALLoadGlobalMethodFn>(testhost::Resolver()("REALLoadGlobalMethod"));
  ASSERT_NE(load, nullptr);
  auto lenB = reinterpret_cast<StringLenBFn>(load(nullptr, "LenB( s as string ) as integer"));
  ASSERT_NE(lenB, nullptr);
  // Nulls inside and at the end count towards the length: LenB must give 4, where strlen would
  // give 1.
  StringRef string = testhost::NewString("a\0b\0", 4);
  EXPECT_EQ(lenB(string), 4);
  // The prototype is matched to the letter: the first of these differs from the accepted one only
  // in the spaces inside the parentheses.
  for (const char* prototype : {"LenB(s as string) as integer", "Len( s as string ) as integer", "", "lenb"})
    EXPECT_EQ(load(nullptr, prototype), nullptr) << prototype;
  // The right prototype is still refused when the first argument is not null.
  EXPECT_EQ(load("KPXPicturePlugin", "LenB( s as string ) as integer"), nullptr);
  EXPECT_EQ(load(nullptr, nullptr), nullptr);
  // The entry is withheld under its bare name, though it is asked for by its whole prototype.
  testhost::WithholdEntry("LenB");
  EXPECT_EQ(load(nullptr, "LenB( s as string ) as integer"), nullptr);
  EXPECT_TRUE(Errors().empty());
  testhost::Release(string);
}

TEST_F(HostTest, FromTwentySixteenADeviceContextIsLentUntilItIsGivenBack) {
  testhost::SetVersion(2016.0);
  PictureRef picture = host::newPicture(4, 4, 32);
  GraphicsRef graphics = host::pluginPictureGraphicsGetter(picture);
  // Each call counts as a loan of its own, even for the same graphics, so two calls need two
  // releases. The contexts themselves are not used here.
  host::REALGraphicsDC(graphics);
  host::REALGraphicsDC(graphics);
  // The ledger lists objects by address, so the two lines come in either order.
  const std::string ledger = LedgerProblems();
  EXPECT_TRUE(ledger ==
                  "live picture p1 with 1 reference(s)\n"
                  "g1: 2 device context(s) got through REALGraphicsDC not given back\n" ||
              ledger ==
                  "g1: 2 device context(s) got through REALGraphicsDC not given back\n"
                  "live picture p1 with 1 reference(s)\n")
      << ledger;
  host::REALGraphicsReleaseDC(graphics);
  host::REALGraphicsReleaseDC(graphics);
  EXPECT_EQ(LedgerProblems(), "live picture p1 with 1 reference(s)\n");
  // One release more than the two loans is reported as an error by the host.
  host::REALGraphicsReleaseDC(graphics);
  ASSERT_EQ(Errors().size(), 1u);
  EXPECT_EQ(Errors()[0], "REALGraphicsReleaseDC: g1 has no device context lent");
  host::REALUnlockObject(picture);
}

TEST_F(HostTest, DrawingWithAContextGivenBackIsAnError) {
  testhost::SetVersion(2016.0);
  PictureRef source = host::newPicture(2, 2, 32);
  PictureRef target = host::newPicture(2, 2, 32);
  GraphicsRef graphics = host::pluginPictureGraphicsGetter(target);
  void* dc = host::REALGraphicsDC(graphics);
  const Rect16 rect = {0, 0, 2, 2};
  // The same call as the one after the release, made while the context is lent. It raises no
  // error, so the later error comes from the release alone.
  host::drawPicturePrimitive(dc, source, &rect, 0);
  EXPECT_TRUE(Errors().empty());
  host::REALGraphicsReleaseDC(graphics);
  host::drawPicturePrimitive(dc, source, &rect, 0);
  ASSERT_EQ(Errors().size(), 1u);
  EXPECT_NE(Errors()[0].find("the device context of g1 is not lent"), std::string::npos) << Errors()[0];
  host::REALUnlockObject(source);
  host::REALUnlockObject(target);
}

TEST_F(HostTest, APlainLockMayDescribeADibPictureAsAnotherTypeAndATypedLockAsADib) {
  testhost::SetVersion(2016.0);
  testhost::SetPlainLockType(14);
  PictureRef picture = host::newPicture(3, 2, 32);
  PictureRef foreign = testhost::NewForeignPicture(3, 2, 32, 2);
  // The picture's own block, noted before any lock, tells the two kinds of lock apart: the plain
  // one must hand out a different handle, the typed one this very block.
  const HostHandle block = testhost::Describe(picture).block;
  auto typed =
      reinterpret_cast<REALLockPictureDescriptionFn>(testhost::Resolver()("REALLockPictureDescription"));
  ASSERT_NE(typed, nullptr);

  PictureDescription description = {};
  host::lockPictureDescription(picture, &description);
  EXPECT_EQ(description.type, 14);
  EXPECT_NE(description.handle, block);
  EXPECT_EQ(description.width, 3);
  // Given back before the typed lock, so that the count of 1 checked below belongs to the typed
  // lock alone.
  host::unlockPictureDescription(picture);

  memset(&description, 0, sizeof description);
  // Only the low byte of the answer is compared; the bits above it are ignored.
  EXPECT_EQ(typed(picture, &description, 5) & 0xFFu, 1u);
  EXPECT_EQ(description.type, 5);
  EXPECT_EQ(description.handle, block);
  EXPECT_EQ(testhost::Describe(picture).descriptionLocks, 1);
  host::unlockPictureDescription(picture);

  struct Refusal {
    const char* name;
    PictureRef picture;
    uint32_t type;
    bool grants;
  } refusals[] = {{"another type", picture, 14, true},
                  {"a host that grants none", picture, 5, false},
                  {"a picture that is no DIB", foreign, 5, true}};
  // Each row changes one thing from the call granted above: the type, the host's willingness or
  // the picture. A refusal must leave no lock behind, so no unlock follows.
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.name);
    // Set in every round, because the second row turns granting off and the third has to be
    // refused for its picture alone.
    testhost::SetTypedLockGrants(r.grants);
    EXPECT_EQ(typed(r.picture, &description, r.type) & 0xFFu, 0u);
    EXPECT_EQ(testhost::Describe(r.picture).descriptionLocks, 0);
  }
  EXPECT_TRUE(Errors().empty());
  host::REALUnlockObject(picture);
  testhost::Release(foreign);
  EXPECT_EQ(LedgerProblems(), "");
}

}  // namespace
