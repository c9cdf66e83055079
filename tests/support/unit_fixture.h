// The fixture of unit tests that run the plug-in's own routines against the project's host in
// the same process: a fresh host, the plug-in's entry lookup pointed at it, the ledger checked.
#ifndef KPX_TESTS_SUPPORT_UNIT_FIXTURE_H
#define KPX_TESTS_SUPPORT_UNIT_FIXTURE_H

#include <gtest/gtest.h>

#include <vector>

#include "host/entry_points.h"
#include "host/host_string.h"
#include "testhost/testhost.h"

class HostedUnitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testhost::Reset();
    SetHostResolver(testhost::Resolver());
  }
  void TearDown() override {
    for (ObjectRef object : held_) testhost::Release(object);
    held_.clear();
    EXPECT_EQ(testhost::LedgerProblems(), "");
    SetHostResolver(nullptr);
  }
  template <typename Ref>
  Ref Keep(Ref object) {
    if (object != nullptr) held_.push_back(object);
    return object;
  }
  // Calls made by the plug-in whose text starts with prefix, e.g. "unlockPictureDescription".
  static int CallsNamed(const char* prefix) {
    int count = 0;
    for (const std::string& call : testhost::CallLog()) count += call.rfind(prefix, 0) == 0;
    return count;
  }

 private:
  std::vector<ObjectRef> held_;
};

#endif
