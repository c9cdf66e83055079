// A clean host for each test, with the plug-in's entry-point lookup pointed at it.
#ifndef KPX_TESTS_HOST_HOST_FIXTURE_H
#define KPX_TESTS_HOST_HOST_FIXTURE_H

#include <gtest/gtest.h>

#include "host/entry_points.h"
#include "host/host_string.h"
#include "testhost/testhost.h"

class HostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testhost::Reset();
    SetHostResolver(testhost::Resolver());
  }
  void TearDown() override {
    SetHostResolver(nullptr);
    testhost::Reset();
  }
  // True when some host error contains `text`.
  static bool HasError(const std::string& text) {
    for (const std::string& error : testhost::Errors())
      if (error.find(text) != std::string::npos) return true;
    return false;
  }
};

#endif
