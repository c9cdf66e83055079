// The plug-in's lookup of host entry points: cached once found, retried while absent.
#include "support/unit_fixture.h"

namespace {

using HostEntryTest = HostedUnitTest;

// An absent address is not cached: two calls while newPicture is withheld make two queries. The
// third call asks again and finds the entry, and the fourth reuses the kept address, so the count
// stops at 3.
TEST_F(HostEntryTest, AbsentEntryCallsNothingAndIsAskedForAgain) {
  testhost::WithholdEntry("newPicture");
  EXPECT_EQ(host::newPicture(2, 2, 32), nullptr);
  EXPECT_EQ(host::newPicture(2, 2, 32), nullptr);
  EXPECT_EQ(testhost::ResolverQueries("newPicture"), 2);
  EXPECT_TRUE(testhost::NewPictureCalls().empty());

  testhost::WithholdEntry("newPicture", false);
  PictureRef picture = Keep(host::newPicture(2, 2, 32));
  EXPECT_NE(picture, nullptr);
  Keep(host::newPicture(2, 2, 32));
  EXPECT_EQ(testhost::ResolverQueries("newPicture"), 3);  // found once, then kept
}

// Each wrapper falls back to the zero of its return type, 0.0 for the version and null for the
// pointers. Callers therefore have to test the result before using it.
TEST_F(HostEntryTest, AbsentEntriesYieldZero) {
  for (const char* name : {"REALGetRBVersion", "PluginNewInstance", "REALBuildString", "REALGraphicsDC",
                           "PtrToMemoryBlock", "pluginPictureGraphicsGetter", "REALBuildPictureFromDIB"})
    testhost::WithholdEntry(name);
  EXPECT_EQ(host::REALGetRBVersion(), 0.0);
  EXPECT_EQ(host::PluginNewInstance("PaletteKPX"), nullptr);
  EXPECT_EQ(host::REALBuildString("ab", 2), nullptr);
  EXPECT_EQ(host::REALGraphicsDC(nullptr), nullptr);
  int word = 0;
  EXPECT_EQ(host::PtrToMemoryBlock(&word), nullptr);
  EXPECT_EQ(host::pluginPictureGraphicsGetter(nullptr), nullptr);
  EXPECT_EQ(host::REALBuildPictureFromDIB(0, true), nullptr);
  EXPECT_TRUE(testhost::Errors().empty());
}

}  // namespace
