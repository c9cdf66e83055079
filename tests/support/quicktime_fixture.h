// Tests of MacPictKPX choose whether "QuickTime.qts" can be found. The plug-in looks for it in
// three folders only: beside the program, in the folder QuickTime's installer records in the
// registry (QTSysDir), and in the system folder. The stand-in lives in bin/quicktime/, beside no
// test program, so it is found only once a test records that folder as QTSysDir, in the host's
// stand-in for HKEY_LOCAL_MACHINE: a registry key of the test process's own, so that tests running
// at once in other processes see none of it. The plug-in keeps the library it loaded until it is
// unloaded; the fixtures then give back every reference of their own, so the next test starts
// with QuickTime not loaded.
#ifndef KPX_TESTS_SUPPORT_QUICKTIME_FIXTURE_H
#define KPX_TESTS_SUPPORT_QUICKTIME_FIXTURE_H

#include <windows.h>

#include <string>
#include <vector>

#include "quicktime-standin/standin_calls.h"
#include "support/plugin_fixture.h"

namespace quicktime_test {

inline const char* const kLibrary = "QuickTime.qts";
inline const wchar_t* const kInstallerKey = L"SOFTWARE\\Apple Computer, Inc.\\QuickTime";
inline const wchar_t* const kInstallerFolder = L"QTSysDir";
// Where the fixtures start the plug-in's clock: 512 ms before GetTickCount wraps, so that a
// test stepping it by a second crosses the wrap.
inline const uint32_t kFirstTick = 0xFFFFFE00u;

// The test program's folder, with its final backslash.
inline std::wstring ProgramFolder() {
  std::vector<wchar_t> path(32768);
  const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  std::wstring folder(path.data(), length);
  return folder.substr(0, folder.find_last_of(L"\\/") + 1);
}

// The folder that holds the stand-in: quicktime\ beside the test program.
inline std::wstring StandinFolder() { return ProgramFolder() + L"quicktime"; }
// The stand-in that lacks the picture-to-DIB conversion.
inline std::wstring PartialStandinFolder() { return ProgramFolder() + L"quicktime-partial"; }

inline bool QuickTimeLoaded() { return GetModuleHandleA(kLibrary) != nullptr; }

// Gives back every reference the process holds to QuickTime.qts.
inline void UnloadQuickTime() {
  for (int i = 0; i < 16; ++i) {
    HMODULE module = GetModuleHandleA(kLibrary);
    if (module == nullptr) break;
    FreeLibrary(module);
  }
}

// QTSysDir, as QuickTime's installer records it (a terminated REG_SZ), in the host's stand-in for
// HKEY_LOCAL_MACHINE.
inline bool RecordInstallerFolder(const std::wstring& folder) {
  return testhost::SetMachineValue(kInstallerKey, kInstallerFolder, REG_SZ, folder.c_str(),
                                   static_cast<unsigned long>((folder.size() + 1) * sizeof(wchar_t)));
}

// The stand-in's test-only calls, from the library of that folder as loaded in this process.
struct Standin : StandinCalls {
  HMODULE module = nullptr;

  bool Open(const std::wstring& folder = StandinFolder()) {
    module = LoadLibraryW((folder + L"\\QuickTime.qts").c_str());
    return module != nullptr && Find(module);
  }
};

// The plug-in loaded with the stand-in's folder recorded as QuickTime's and the stand-in opened
// by the test, its log empty and a port with QuickDraw's defaults current.
class QuickTimeTest : public PluginTest {
 protected:
  void SetUp() override {
    UnloadQuickTime();
    PluginTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(RecordInstallerFolder(StandinFolder()));
    ASSERT_TRUE(standin_.Open()) << "the QuickTime stand-in is not in bin\\quicktime";
    standin_.Reset();
    port_ = static_cast<uint8_t*>(standin_.SetPort());
  }

  void TearDown() override {
    PluginTest::TearDown();
    if (standin_.Reset != nullptr) {
      EXPECT_EQ(standin_.LivePictures(), 0) << "QuickDraw pictures left behind";
      standin_.Reset();
    }
    UnloadQuickTime();
  }

  Standin standin_;
  uint8_t* port_ = nullptr;
};

// The plug-in loaded while QuickTime.qts cannot be found: nothing beside the program, nothing
// recorded in the registry (whatever the machine has), nothing in the system folder. The
// plug-in's clock stands at kFirstTick until the test moves it.
class QuickTimeAbsentTest : public PluginTest {
 protected:
  void SetUp() override {
    UnloadQuickTime();
    PluginTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(testhost::UseMachineStandIn());
    testhost::FakeTickCount(ticks_);
    ASSERT_FALSE(QuickTimeLoaded());
  }
  void TearDown() override {
    PluginTest::TearDown();
    UnloadQuickTime();
  }

  // Moves the plug-in's clock on.
  void Wait(uint32_t ms) {
    ticks_ += ms;
    testhost::FakeTickCount(ticks_);
  }

  uint32_t ticks_ = kFirstTick;
};

}  // namespace quicktime_test

#endif
