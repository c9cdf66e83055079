// The fixture of every test that goes through the real DLL: a fresh host, the plug-in loaded and
// registered, and at the end the host's ledger balanced once the test's own references are gone,
// and again once the DLL is unloaded.
#ifndef KPX_TESTS_SUPPORT_PLUGIN_FIXTURE_H
#define KPX_TESTS_SUPPORT_PLUGIN_FIXTURE_H

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "testhost/testhost.h"

class PluginTest : public ::testing::Test {
 protected:
  // Host version the plug-in is registered under: the host's default (KPX_HOST_VERSION, else
  // 5.0); a test class that needs another overrides it.
  virtual double HostVersion() const { return testhost::DefaultVersion(); }

  void SetUp() override {
    testhost::Reset();
    testhost::SetVersion(HostVersion());
    ASSERT_TRUE(testhost::LoadPlugin()) << "KPXPicturePlugin.dll did not load";
    // The test's own Windows calls are counted, not the registration's.
    testhost::ClearWindowsCalls();
  }

  void TearDown() override {
    for (ObjectRef object : held_) testhost::Release(object);
    held_.clear();
    EXPECT_EQ(testhost::LedgerProblems(), "");
    // Unloaded, the DLL keeps nothing: no registration copy, no library it loaded.
    testhost::UnloadPlugin();
    EXPECT_EQ(testhost::LedgerProblems(), "") << "after unloading";
  }

  // Loads the plug-in again under another host version, for a test of what a host of that
  // version alone does; the objects the test holds stay.
  void ReloadUnderVersion(double version) {
    testhost::UnloadPlugin();
    testhost::SetVersion(version);
    ASSERT_TRUE(testhost::LoadPlugin()) << "KPXPicturePlugin.dll did not load";
    testhost::ClearWindowsCalls();
  }

  // The ledger's problems, one line each.
  static std::vector<std::string> LedgerLines() {
    const std::string text = testhost::LedgerProblems();
    std::vector<std::string> lines;
    for (size_t at = 0; at < text.size();) {
      const size_t end = text.find('\n', at);
      lines.push_back(text.substr(at, end - at));
      at = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
  }

  // The ledger without its lines that begin with one of the prefixes. "" when nothing is left.
  static std::string LedgerWithout(std::initializer_list<const char*> prefixes) {
    std::string kept;
    for (const std::string& line : LedgerLines()) {
      bool dropped = false;
      for (const char* prefix : prefixes) dropped = dropped || line.rfind(prefix, 0) == 0;
      if (!dropped) kept += line + "\n";
    }
    return kept;
  }

  // The ledger apart from its lines about live objects, which the test may still hold: what the
  // DLL still holds of Windows's, the locks it left, and the host's errors. "" when nothing.
  static std::string LedgerBeyondLiveObjects() { return LedgerWithout({"live "}); }

  // Hands a reference to the fixture, which releases it before the ledger is checked.
  template <typename Ref>
  Ref Keep(Ref object) {
    if (object != nullptr) held_.push_back(object);
    return object;
  }

 private:
  std::vector<ObjectRef> held_;
};

// Every method the plug-in registered on Picture is named in `methods`, a test's table of them
// (each entry with a `name`), so that a table over "every picture method" misses none.
template <typename Table>
void ExpectEveryPictureMethodListed(const Table& methods) {
  const ClassDefinition* extension = testhost::FindClass("Picture");
  ASSERT_NE(extension, nullptr);
  for (uint32_t i = 0; i < extension->methodCount; ++i) {
    testhost::Declaration declaration;
    ASSERT_TRUE(testhost::ParseDeclaration(extension->methods[i].declaration, &declaration));
    bool listed = false;
    for (const auto& m : methods) listed = listed || declaration.name == m.name;
    EXPECT_TRUE(listed) << declaration.name;
  }
}

#endif
