// The later hosts' rules in the plug-in's own routines, against a small host of the test's own
// that answers in ways the project's host does not: a typed lock that grants another type, and
// string entries that give no bytes or a negative length.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "host/entry_points.h"
#include "host/host_string.h"
#include "host/picture_description.h"

namespace {

// The state is global because the host's entries are plain functions with no context argument. By
// default the plain lock answers type 14, the typed lock grants type 5, and a string reads as the
// three bytes "abc".
struct OddHost {
  int32_t plainType = 14;
  HostBool grants = 1;
  int32_t grantedType = 5;
  const char* bytes = "abc";
  intptr_t length = 3;
  std::vector<std::string> calls;
};
OddHost gHost;

// The handle differs from the one TypedLock writes, so a test can tell which lock filled the
// description.
void KPX_CDECL Lock(PictureRef, PictureDescription* out) {
  gHost.calls.push_back("lock");
  out->type = gHost.plainType;
  out->handle = 0x1234;
}
void KPX_CDECL Unlock(PictureRef) { gHost.calls.push_back("unlock"); }
// The call is logged before the answer is chosen, so refusals show up too. Only the low byte
// decides: 0xA5C3E700 & 0xFF is 0, a refusal, and the description is then left untouched.
HostBool KPX_CDECL TypedLock(PictureRef, PictureDescription* out, uint32_t type) {
  gHost.calls.push_back("typed " + std::to_string(type));
  if ((gHost.grants & 0xFFu) == 0) return gHost.grants;
  out->type = gHost.grantedType;
  out->handle = 0x5678;
  out->width = 3;
  return gHost.grants;
}
const char* KPX_CDECL Bytes(StringRef) { return gHost.bytes; }
intptr_t KPX_CDECL LenB(StringRef) { return gHost.length; }
// LenB is not in Resolve's table; the plug-in reaches it through this loader, which gives the same
// address whatever it is asked for.
void* KPX_CDECL LoadGlobalMethod(const char*, const char*) { return reinterpret_cast<void*>(&LenB); }

// A name outside the table gives null, which the plug-in takes as an absent entry.
void* KPX_CDECL Resolve(const char* name) {
  const struct {
    const char* name;
    void* address;
  } entries[] = {
      {"lockPictureDescription", reinterpret_cast<void*>(&Lock)},
      {"unlockPictureDescription", reinterpret_cast<void*>(&Unlock)},
      {"REALLockPictureDescription", reinterpret_cast<void*>(&TypedLock)},
      {"StringGetCString", reinterpret_cast<void*>(&Bytes)},
      {"REALLoadGlobalMethod", reinterpret_cast<void*>(&LoadGlobalMethod)},
  };
  for (const auto& entry : entries)
    if (strcmp(entry.name, name) == 0) return entry.address;
  return nullptr;
}

class LaterEntriesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Tests change the fields and the log grows, so each one starts from the defaults.
    gHost = OddHost();
    SetHostResolver(&Resolve);
  }
  void TearDown() override { SetHostResolver(nullptr); }
};

// An arbitrary non-null value; this host's entries ignore the picture they are passed.
PictureRef const kPicture = reinterpret_cast<PictureRef>(0x1000);

// The plain lock answers 14, so it has to be undone before type 5 is asked for. The handle 0x5678
// proves that the description comes from the second lock.
TEST_F(LaterEntriesTest, ATypedLockAnsweredAsADibIsHeld) {
  PictureDescription description;
  EXPECT_EQ(LockDescriptionAsDib(kPicture, &description), DescriptionLock::kHeld);
  EXPECT_EQ(description.type, 5);
  EXPECT_EQ(description.handle, 0x5678u);
  EXPECT_EQ(gHost.calls, (std::vector<std::string>{"lock", "unlock", "typed 5"}));
}

TEST_F(LaterEntriesTest, ARefusalOrAGrantOfAnotherTypeLeavesNothingHeld) {
  struct Case {
    const char* name;
    HostBool grants;
    int32_t grantedType;
    std::vector<std::string> calls;
  } cases[] = {
      {"refused", 0, 5, {"lock", "unlock", "typed 5"}},
      // Only the low byte of the answer counts.
      {"refused with upper bytes set", 0xA5C3E700u, 5, {"lock", "unlock", "typed 5"}},
      // The host locked it all the same: that lock is undone.
      {"granted as another type", 1, 7, {"lock", "unlock", "typed 5", "unlock"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs an empty log, as the whole call sequence is compared.
    gHost = OddHost();
    gHost.grants = c.grants;
    gHost.grantedType = c.grantedType;
    PictureDescription description;
    EXPECT_EQ(LockDescriptionAsDib(kPicture, &description), DescriptionLock::kRefused);
    EXPECT_EQ(gHost.calls, c.calls);
    // The type the host described, and nothing that could be taken for a DIB.
    EXPECT_EQ(description.type, 14);
    // In the last case TypedLock wrote type 7, handle 0x5678 and width 3, so these values show
    // that the grant's leftovers were cleared and the first type put back.
    EXPECT_EQ(description.handle, 0u);
    EXPECT_EQ(description.width, 0);
  }
}

TEST_F(LaterEntriesTest, ADibFromThePlainLockIsNotAskedForAgain) {
  gHost.plainType = 5;
  PictureDescription description;
  EXPECT_EQ(LockDescriptionAsDib(kPicture, &description), DescriptionLock::kHeld);
  EXPECT_EQ(gHost.calls, (std::vector<std::string>{"lock"}));
}

TEST_F(LaterEntriesTest, AStringWithoutBytesOrWithABadLengthReadsAsEmpty) {
  const StringRef string = reinterpret_cast<StringRef>(0x2000);
  // A good read first, so that the empty results below can only come from the field each case
  // changes.
  HostStringBytes read = ReadHostString(string);
  ASSERT_EQ(read.length, 3);
  EXPECT_EQ(memcmp(read.bytes, "abc", 3), 0);
  struct Case {
    const char* name;
    const char* bytes;
    intptr_t length;
  } cases[] = {{"no bytes", nullptr, 3}, {"a negative length", "abc", -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gHost.bytes = c.bytes;
    gHost.length = c.length;
    read = ReadHostString(string);
    // Both members are cleared even when just one was bad: a length of -1 also drops the valid
    // pointer.
    EXPECT_EQ(read.bytes, nullptr);
    EXPECT_EQ(read.length, 0);
  }
}

}  // namespace
