// The host's resolver, reference counts, ref validation, strings and the ledger.
#include <string.h>

#include "tests/host/host_fixture.h"

namespace {

using testhost::Errors;
using testhost::LedgerProblems;
using testhost::RefCount;

TEST_F(HostTest, ResolverAnswersEveryEntryByItsExactNameOnly) {
  // A host of today gives every entry the plug-in knows.
  testhost::SetVersion(2021.3);
  // Each lookup goes through the plug-in's cache, so this loop also makes the one query for
  // "newPicture" that is counted below.
  for (int entry = 0; entry < kHostEntryCount; ++entry)
    EXPECT_NE(LookupHostEntry(static_cast<HostEntry>(entry)), nullptr) << "entry " << entry;
  HostResolver resolve = testhost::Resolver();
  // Near misses: a wrong case, a trailing space and a real name with one character more. A
  // resolver that folded case or compared a prefix would answer one of them.
  EXPECT_EQ(resolve("newpicture"), nullptr);
  EXPECT_EQ(resolve("newPicture "), nullptr);
  EXPECT_EQ(resolve("REALGetRBVersion2"), nullptr);
  // Queries are counted per exact spelling, answered or not: "newpicture" was asked once and got
  // null, and that does not add to the count of "newPicture".
  EXPECT_EQ(testhost::ResolverQueries("newPicture"), 1);  // the plug-in's cache asked once
  EXPECT_EQ(testhost::ResolverQueries("newpicture"), 1);
  EXPECT_TRUE(Errors().empty());
}

// The later hosts' entries come with their versions: strings opaque from 2015 on, device contexts
// lent and descriptions locked as a type from 2016 on.
TEST_F(HostTest, LaterEntriesComeWithTheirVersions) {
  struct Case {
    double version;
    bool strings;
    bool direct2D;
  };
  // The values sit on both sides of each change: 2014.9 and 2015.0 for strings, 2015.4 and 2016.0
  // for device contexts. 4.9 and 5.0 show that the step to 5.0 brings none of these four entries.
  const Case cases[] = {{4.9, false, false},   {5.0, false, false},   {2014.9, false, false},
                        {2015.0, true, false}, {2015.4, true, false}, {2016.0, true, true},
                        {2021.3, true, true}};
  // Taken once, before any version is set: the resolver must go by the version in force when it is
  // asked, not when it was fetched.
  HostResolver resolve = testhost::Resolver();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    testhost::SetVersion(c.version);
    EXPECT_EQ(resolve("StringGetCString") != nullptr, c.strings);
    EXPECT_EQ(resolve("REALLoadGlobalMethod") != nullptr, c.strings);
    EXPECT_EQ(resolve("REALGraphicsReleaseDC") != nullptr, c.direct2D);
    EXPECT_EQ(resolve("REALLockPictureDescription") != nullptr, c.direct2D);
  }
  EXPECT_TRUE(Errors().empty());
}

TEST_F(HostTest, WithheldEntryIsNullAndAskedAgainEachTime) {
  testhost::WithholdEntry("REALGetRBVersion");
  // The version is not zero, so the 0.0 below can come from the missing entry alone.
  testhost::SetVersion(5.5);
  EXPECT_EQ(host::REALGetRBVersion(), 0.0);
  EXPECT_EQ(host::REALGetRBVersion(), 0.0);
  // A null answer must not be cached. Two calls make two queries, and that is what lets the third
  // call find the entry once it is given back.
  EXPECT_EQ(testhost::ResolverQueries("REALGetRBVersion"), 2);
  testhost::WithholdEntry("REALGetRBVersion", false);
  EXPECT_EQ(host::REALGetRBVersion(), 5.5);
  EXPECT_EQ(LedgerProblems(), "");
}

TEST_F(HostTest, WithheldEntryCalledThroughAKeptAddressIsAnErrorAndDoesNothing) {
  // The address is fetched before the entry is withheld, so the later call skips the lookup and
  // reaches the host's function itself.
  auto lock = reinterpret_cast<REALLockObjectFn>(testhost::Resolver()("REALLockObject"));
  PictureRef picture = testhost::NewPicture(2, 2, 32);
  testhost::WithholdEntry("REALLockObject");
  lock(picture);
  EXPECT_EQ(RefCount(picture), 1);
  EXPECT_TRUE(HasError("withheld entry REALLockObject"));
  testhost::Release(picture);
}

// A new picture starts with one reference, which is the caller's. The count goes 1, 2, 1, 0, and
// the object ends at 0.
TEST_F(HostTest, ReferencesCountUpAndTheLastUnlockEndsTheObject) {
  PictureRef picture = host::newPicture(4, 3, 32);
  host::REALLockObject(picture);
  EXPECT_EQ(RefCount(picture), 2);
  host::REALUnlockObject(picture);
  EXPECT_TRUE(testhost::IsLive(picture));
  host::REALUnlockObject(picture);
  EXPECT_FALSE(testhost::IsLive(picture));
  // Asking for the count of an ended object gives 0 and records no error, as the empty ledger on
  // the next line shows.
  EXPECT_EQ(RefCount(picture), 0);
  EXPECT_EQ(LedgerProblems(), "");
}

// Each bad ref is a host error, and the call leaves the live objects as they were.
TEST_F(HostTest, BadRefsAreErrorsAndChangeNothing) {
  // The order of creation matters: objects are numbered by kind, so these become p1, p2, s1 and
  // g1, the names the expected errors spell out.
  PictureRef live = testhost::NewPicture(3, 3, 32);
  PictureRef dead = testhost::NewPicture(3, 3, 32);
  testhost::Release(dead);
  StringRef string = testhost::NewString("ab", 2);
  GraphicsRef graphics = host::pluginPictureGraphicsGetter(live);
  int stackWord = 0;
  // A non-null address the host never handed out, as opposed to one it knew and ended.
  ObjectRef unknown = reinterpret_cast<ObjectRef>(&stackWord);
  PictureDescription description = {};

  struct Case {
    const char* what;
    void (*call)(ObjectRef);
    ObjectRef ref;
    const char* error;
  };
  const Case cases[] = {
      {"unlock unknown", [](ObjectRef r) { host::REALUnlockObject(r); }, unknown, "unknown ref"},
      {"lock unknown", [](ObjectRef r) { host::REALLockObject(r); }, unknown, "unknown ref"},
      {"unlock dead", [](ObjectRef r) { host::REALUnlockObject(r); }, dead, "dead ref p2"},
      {"unlock nil", [](ObjectRef r) { host::REALUnlockObject(r); }, nullptr, "nil ref"},
      {"unlock description of dead", [](ObjectRef r) { host::unlockPictureDescription(r); }, dead,
       "dead ref p2"},
      {"graphics of a string", [](ObjectRef r) { host::pluginPictureGraphicsGetter(r); }, string,
       "s1 is a string"},
      {"encoding of a picture", [](ObjectRef r) { host::REALSetStringEncoding(r, 0); }, live,
       "p1 is a picture"},
      {"DC of a picture", [](ObjectRef r) { host::REALGraphicsDC(r); }, live, "p1 is a picture"},
      {"unlock of the picture's graphics", [](ObjectRef r) { host::REALUnlockObject(r); }, graphics,
       "g1 has no reference left"},
  };
  // Each call must add exactly one error. Checking the count first also keeps back() from showing
  // the error of an earlier case.
  for (const Case& c : cases) {
    size_t before = Errors().size();
    c.call(c.ref);
    ASSERT_EQ(Errors().size(), before + 1) << c.what;
    EXPECT_NE(Errors().back().find(c.error), std::string::npos) << c.what << ": " << Errors().back();
  }
  // This entry takes a second argument, so it does not fit the table's function pointer. The
  // record was zeroed, and a type still 0 shows that the failed lock wrote none.
  host::lockPictureDescription(string, &description);
  EXPECT_TRUE(HasError("lockPictureDescription: s1 is a string"));
  EXPECT_EQ(description.type, 0);
  EXPECT_EQ(RefCount(live), 1);
  EXPECT_EQ(RefCount(string), 1);
  // The one reference to the graphics object is its picture's. The refused unlock left it alone,
  // and releasing the picture below ends the graphics object too.
  EXPECT_EQ(RefCount(graphics), 1);
  EXPECT_TRUE(testhost::IsLive(graphics));
  testhost::Release(live);
  testhost::Release(string);
  EXPECT_FALSE(testhost::IsLive(graphics));
}

TEST_F(HostTest, LedgerNamesEveryLeakAndEveryHostError) {
  PictureRef picture = host::newPicture(2, 2, 32);
  StringRef string = host::REALBuildString("x", 1);
  uint32_t words[2];
  MemoryBlockRef block = host::PtrToMemoryBlock(words);
  // The second reference to p1, hence the "2 reference(s)" below and the two releases of the
  // picture.
  host::REALLockObject(picture);
  host::REALUnlockObject(nullptr);
  std::string ledger = LedgerProblems();
  EXPECT_NE(ledger.find("live picture p1 with 2 reference(s)"), std::string::npos) << ledger;
  EXPECT_NE(ledger.find("live string s1 with 1 reference(s)"), std::string::npos) << ledger;
  EXPECT_NE(ledger.find("live memory block m1 with 1 reference(s)"), std::string::npos) << ledger;
  EXPECT_NE(ledger.find("host error: REALUnlockObject: nil ref"), std::string::npos) << ledger;
  // A memory block keeps the caller's own address, where a string copies its bytes, so the array
  // has to outlive the block.
  EXPECT_EQ(testhost::MemoryBlockAddress(block), static_cast<void*>(words));
  testhost::Release(picture);
  testhost::Release(picture);
  testhost::Release(string);
  testhost::Release(block);
  ledger = LedgerProblems();
  // The search is for "live" and not for an empty ledger, because the nil unlock above stays
  // recorded as a host error.
  EXPECT_EQ(ledger.find("live"), std::string::npos) << ledger;
}

TEST_F(HostTest, AStringHoldsACopyOfItsBytesAsThePluginReadsThem) {
  // The zero in second place would cut a copy made by C string rules to one byte. For the same
  // reason the length is passed explicitly wherever these bytes are compared.
  const char bytes[] = {'P', 0, 'I', 'C'};
  char source[4];
  memcpy(source, bytes, 4);
  StringRef string = host::REALBuildString(source, 4);
  // Overwrites the source after the call, so a string that merely pointed at it would now read
  // "zzzz".
  memset(source, 'z', 4);
  HostStringBytes read = ReadHostString(string);
  ASSERT_EQ(read.length, 4);
  EXPECT_EQ(memcmp(read.bytes, bytes, 4), 0);
  EXPECT_EQ(testhost::StringBytes(string), std::string(bytes, 4));
  EXPECT_EQ(testhost::StringEncoding(string), testhost::kNoEncoding);
  host::REALSetStringEncoding(string, 0);
  EXPECT_EQ(testhost::StringEncoding(string), 0u);
  // A negative length gives nil without a host error: the ledger is still empty at the end.
  EXPECT_EQ(host::REALBuildString("x", -1), nullptr);
  host::REALUnlockObject(string);
  EXPECT_EQ(LedgerProblems(), "");
}

TEST_F(HostTest, RefusalsHitExactlyTheNthCall) {
  // The two counters are independent: the second string and the first picture are refused, though
  // the picture comes after three string calls.
  testhost::RefuseNthBuildString(2);
  testhost::RefuseNthNewPicture(1);
  StringRef first = host::REALBuildString("a", 1);
  StringRef second = host::REALBuildString("b", 1);
  StringRef third = host::REALBuildString("c", 1);
  PictureRef refused = host::newPicture(2, 2, 32);
  PictureRef made = host::newPicture(2, 2, 32);
  EXPECT_NE(first, nullptr);
  EXPECT_EQ(second, nullptr);
  EXPECT_NE(third, nullptr);
  EXPECT_EQ(refused, nullptr);
  // A refused call is recorded as well, with a null result, so an index into this list is the
  // number of the call.
  ASSERT_EQ(testhost::NewPictureCalls().size(), 2u);
  EXPECT_EQ(testhost::NewPictureCalls()[0].result, nullptr);
  EXPECT_EQ(testhost::NewPictureCalls()[1].result, made);
  for (ObjectRef ref : {first, third, made}) testhost::Release(ref);
  EXPECT_EQ(LedgerProblems(), "");
}

TEST_F(HostTest, CallLogHoldsEachEntryCallWithItsArguments) {
  PictureRef picture = host::newPicture(10, 10, 8);
  PictureDescription description;
  host::lockPictureDescription(picture, &description);
  host::unlockPictureDescription(picture);
  host::REALUnlockObject(picture);
  // The whole log is compared, so an additional entry call or another order fails too. The record
  // passed to the lock does not appear among the arguments.
  const std::vector<std::string> expected = {"newPicture(10,10,8)", "lockPictureDescription(p1)",
                                             "unlockPictureDescription(p1)", "REALUnlockObject(p1)"};
  EXPECT_EQ(testhost::CallLog(), expected);
}

}  // namespace
