// PluginTest with the DLL's Windows objects watched (support/gdi_watch.h): at the end every
// context, bitmap, palette, block and lock the DLL took must have been given back, apart from
// what the test marked as handed on.
#ifndef KPX_TESTS_SUPPORT_WATCHED_PLUGIN_FIXTURE_H
#define KPX_TESTS_SUPPORT_WATCHED_PLUGIN_FIXTURE_H

#include "support/gdi_watch.h"
#include "support/plugin_fixture.h"

class WatchedPluginTest : public PluginTest {
 protected:
  void SetUp() override {
    PluginTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(gdiwatch::Install()) << "the DLL's imports could not be watched";
  }
  void TearDown() override {
    EXPECT_EQ(gdiwatch::Problems(), "");
    PluginTest::TearDown();
  }
};

#endif
