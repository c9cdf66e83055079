// The fixture of every test that goes through the real DLL: a fresh host, the plug-in loaded and
// registered, and at the end the host's ledger balanced once the test's own references are gone.
#ifndef KPX_TESTS_SUPPORT_PLUGIN_FIXTURE_H
#define KPX_TESTS_SUPPORT_PLUGIN_FIXTURE_H

#include <gtest/gtest.h>

#include <vector>

#include "testhost/testhost.h"

class PluginTest : public ::testing::Test {
 protected:
  // Host version the plug-in is registered under; a test class may override it before SetUp.
  virtual double HostVersion() const { return 5.0; }

  void SetUp() override {
    testhost::Reset();
    testhost::SetVersion(HostVersion());
    ASSERT_TRUE(testhost::LoadPlugin()) << "KPXPicturePlugin.dll did not load";
  }

  void TearDown() override {
    for (ObjectRef object : held_) testhost::Release(object);
    held_.clear();
    EXPECT_EQ(testhost::LedgerProblems(), "");
    testhost::UnloadPlugin();
  }

  // Hands a reference to the fixture, which releases it before the ledger is checked.
  template <typename Ref>
  Ref Keep(Ref object) {
    if (object != nullptr) held_.push_back(object);
    return object;
  }

 private:
  std::vector<ObjectRef> held_;
};

#endif
