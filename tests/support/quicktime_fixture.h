// Tests of MacPictKPX choose whether "QuickTime.qts" can be found. The stand-in lives in
// bin/quicktime/, beside no test program, so it is found only once a test adds that folder with
// SetDllDirectory. The plug-in keeps the library it loaded for as long as the process lives;
// after the plug-in is unloaded the fixtures give back every reference to it, so the next test
// starts with QuickTime not loaded.
#ifndef KPX_TESTS_SUPPORT_QUICKTIME_FIXTURE_H
#define KPX_TESTS_SUPPORT_QUICKTIME_FIXTURE_H

#include <windows.h>

#include <string>
#include <vector>

#include "quicktime-standin/standin_calls.h"
#include "support/plugin_fixture.h"

namespace quicktime_test {

inline const char* const kLibrary = "QuickTime.qts";

// The folder that holds the stand-in: quicktime\ beside the test program.
inline std::string StandinFolder() {
  char path[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string folder(path);
  folder.erase(folder.find_last_of("\\/") + 1);
  return folder + "quicktime";
}

inline bool QuickTimeLoaded() { return GetModuleHandleA(kLibrary) != nullptr; }

// Gives back every reference the process holds to QuickTime.qts.
inline void UnloadQuickTime() {
  for (int i = 0; i < 16; ++i) {
    HMODULE module = GetModuleHandleA(kLibrary);
    if (module == nullptr) break;
    FreeLibrary(module);
  }
}

// The stand-in's test-only calls, from the library as loaded in this process.
struct Standin : StandinCalls {
  HMODULE module = nullptr;

  bool Open() {
    module = LoadLibraryA(kLibrary);
    return module != nullptr && Find(module);
  }
};

// The plug-in loaded with the stand-in on the search path and opened by the test, its log
// empty and a port with QuickDraw's defaults current.
class QuickTimeTest : public PluginTest {
 protected:
  void SetUp() override {
    UnloadQuickTime();
    ASSERT_TRUE(SetDllDirectoryA(StandinFolder().c_str()));
    ASSERT_TRUE(standin_.Open()) << "the QuickTime stand-in was not found in " << StandinFolder();
    standin_.Reset();
    port_ = static_cast<uint8_t*>(standin_.SetPort());
    PluginTest::SetUp();
  }

  void TearDown() override {
    PluginTest::TearDown();
    if (standin_.Reset != nullptr) {
      EXPECT_EQ(standin_.LivePictures(), 0) << "QuickDraw pictures left behind";
      standin_.Reset();
    }
    UnloadQuickTime();
    SetDllDirectoryA(nullptr);
  }

  Standin standin_;
  uint8_t* port_ = nullptr;
};

// The plug-in loaded while QuickTime.qts cannot be found.
class QuickTimeAbsentTest : public PluginTest {
 protected:
  void SetUp() override {
    UnloadQuickTime();
    SetDllDirectoryA(nullptr);
    ASSERT_FALSE(QuickTimeLoaded());
    PluginTest::SetUp();
  }
  void TearDown() override {
    PluginTest::TearDown();
    UnloadQuickTime();
    SetDllDirectoryA(nullptr);
  }
};

}  // namespace quicktime_test

#endif
