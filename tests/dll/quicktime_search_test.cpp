// Where the plug-in looks for QuickTime.qts: beside the program, in the folder QuickTime's
// installer records (QTSysDir), in the system folder, by full path, and nowhere else. Copies of
// the stand-in are planted in folders of the test's own, under the temporary folder, and the
// program's path and the registry are the host's stand-ins, so tests running at once in other
// processes see none of it.
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/quicktime_fixture.h"

namespace {

using quicktime_test::kInstallerFolder;
using quicktime_test::kInstallerKey;
using quicktime_test::QuickTimeLoaded;
using quicktime_test::StandinFolder;

const char* const kClass = "MacPictKPX";
const int32_t kSomePicture = 0x00BAD000;  // never dereferenced: the stand-in only logs it

std::string Utf8(const std::wstring& text) {
  if (text.empty()) return std::string();
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0,
                                        nullptr, nullptr);
  std::string out(static_cast<size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), &out[0], bytes, nullptr,
                      nullptr);
  return out;
}

// A path as Windows takes it beyond MAX_PATH.
std::wstring Long(const std::wstring& path) { return L"\\\\?\\" + path; }

void RemoveTree(const std::wstring& folder) {
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(Long(folder + L"\\*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = found.cFileName;
      if (name == L"." || name == L"..") continue;
      const std::wstring path = folder + L"\\" + name;
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) RemoveTree(path);
      else DeleteFileW(Long(path).c_str());
    } while (FindNextFileW(search, &found));
    FindClose(search);
  }
  RemoveDirectoryW(Long(folder).c_str());
}

std::wstring EnvironmentVariable(const wchar_t* name) {
  std::vector<wchar_t> value(32768);
  const DWORD length = GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
  return std::wstring(value.data(), length < value.size() ? length : 0);
}

void FrameRect(ObjectRef instance) {
  testhost::Invoke<void>(kClass, "FrameRect(x as integer, y as integer, w as integer, h as integer)",
                         instance, int32_t{10}, int32_t{20}, int32_t{30}, int32_t{40});
}

class QuickTimeSearchTest : public quicktime_test::QuickTimeAbsentTest {
 protected:
  void SetUp() override {
    std::vector<wchar_t> temp(MAX_PATH + 1);
    GetTempPathW(static_cast<DWORD>(temp.size()), temp.data());
    static int made = 0;
    root_ = std::wstring(temp.data()) + L"kpx-quicktime-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
            std::to_wstring(++made);
    RemoveTree(root_);
    ASSERT_TRUE(CreateDirectoryW(root_.c_str(), nullptr));
    std::vector<wchar_t> current(32768);
    GetCurrentDirectoryW(static_cast<DWORD>(current.size()), current.data());
    current_ = current.data();
    path_ = EnvironmentVariable(L"PATH");
    SetEnvironmentVariableW(L"KPX_STANDIN_ATTACHED", nullptr);
    QuickTimeAbsentTest::SetUp();
  }

  void TearDown() override {
    SetCurrentDirectoryW(current_.c_str());
    SetEnvironmentVariableW(L"PATH", path_.c_str());
    QuickTimeAbsentTest::TearDown();
    RemoveTree(root_);
  }

  // A new folder of the test's, made with every folder above it.
  std::wstring Folder(const std::wstring& relative) {
    std::wstring path = root_;
    size_t at = 0;
    while (at <= relative.size()) {
      const size_t end = std::min(relative.find(L'\\', at), relative.size());
      path += L"\\" + relative.substr(at, end - at);
      CreateDirectoryW(Long(path).c_str(), nullptr);
      at = end + 1;
    }
    return path;
  }

  // A copy of the stand-in in that folder; its full path.
  static std::wstring Plant(const std::wstring& folder) {
    const std::wstring path = folder + L"\\QuickTime.qts";
    EXPECT_TRUE(CopyFileW(Long(StandinFolder() + L"\\QuickTime.qts").c_str(), Long(path).c_str(), FALSE))
        << Utf8(path);
    return path;
  }

  static std::wstring SystemFolder() {
    std::vector<wchar_t> folder(32768);
    const UINT length = GetSystemDirectoryW(folder.data(), static_cast<UINT>(folder.size()));
    return std::wstring(folder.data(), length);
  }

  // A load as the host records it.
  static std::string Load(const std::wstring& folder) {
    return Utf8(folder + L"\\QuickTime.qts") + " flags 8";  // LOAD_WITH_ALTERED_SEARCH_PATH
  }

  static std::wstring LoadedPath() {
    HMODULE module = GetModuleHandleW(L"QuickTime.qts");
    if (module == nullptr) return std::wstring();
    std::vector<wchar_t> path(32768);
    const DWORD length = GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size()));
    return std::wstring(path.data(), length);
  }

  // A fresh plug-in, whose first routine call searches.
  ObjectRef Reloaded() {
    EXPECT_TRUE(testhost::LoadPlugin());
    ObjectRef instance = testhost::NewInstance(kClass);
    testhost::SetProperty(instance, "PicHandle", kSomePicture);
    testhost::ClearWindowsCalls();  // the registration's are not the search's
    return instance;
  }

  // Ends an instance made by Reloaded, and the plug-in, which gives QuickTime back.
  static void Unloaded(ObjectRef instance) {
    testhost::SetProperty(instance, "PicHandle", 0);
    testhost::Release(instance);
    EXPECT_EQ(LedgerBeyondLiveObjects(), "");
    testhost::UnloadPlugin();
    EXPECT_EQ(testhost::LedgerProblems(), "") << "after unloading";
    EXPECT_FALSE(QuickTimeLoaded()) << "the plug-in kept QuickTime.qts after it was unloaded";
  }

  std::wstring root_;
  std::wstring current_;
  std::wstring path_;
};

TEST_F(QuickTimeSearchTest, APlantedLibraryInTheCurrentFolderOrOnPathIsNeverLoaded) {
  const std::wstring current = Folder(L"downloads"), onPath = Folder(L"tools");
  Plant(current);
  Plant(onPath);
  ASSERT_TRUE(SetCurrentDirectoryW(current.c_str()));
  ASSERT_TRUE(SetEnvironmentVariableW(L"PATH", (onPath + L";" + path_).c_str()));
  ObjectRef instance = Keep(testhost::NewInstance(kClass));
  testhost::SetProperty(instance, "PicHandle", kSomePicture);
  for (int second = 0; second < 3; ++second) {
    FrameRect(instance);
    testhost::Invoke<void>(kClass, "MoveTo(h as integer, v as integer)", instance, int32_t{1}, int32_t{2});
    Wait(1000);
  }
  EXPECT_FALSE(QuickTimeLoaded());
  EXPECT_EQ(Utf8(EnvironmentVariable(L"KPX_STANDIN_ATTACHED")), "") << "a planted copy's DllMain ran";
  for (const std::string& load : testhost::LibraryLoads())
    EXPECT_EQ(load.find(Utf8(root_)), std::string::npos) << load;
  testhost::SetProperty(instance, "PicHandle", 0);
}

TEST_F(QuickTimeSearchTest, TheProgramsFolderComesFirstThenTheInstallersThenTheSystemFolder) {
  const std::wstring program = Folder(L"program"), installed = Folder(L"installed");
  testhost::FakeProgramPath(Utf8(program + L"\\host.exe"));
  ASSERT_TRUE(quicktime_test::RecordInstallerFolder(installed));
  ObjectRef instance = Keep(testhost::NewInstance(kClass));
  testhost::SetProperty(instance, "PicHandle", kSomePicture);
  FrameRect(instance);
  EXPECT_FALSE(QuickTimeLoaded());
  EXPECT_EQ(testhost::LibraryLoads(),
            (std::vector<std::string>{Load(program), Load(installed), Load(SystemFolder())}));
  // Read as QuickTime, a 32-bit program, writes it: KEY_QUERY_VALUE | KEY_WOW64_32KEY.
  EXPECT_EQ(testhost::RegistryOpens(),
            std::vector<std::string>{"HKLM\\" + Utf8(kInstallerKey) + " access 201"});
  testhost::SetProperty(instance, "PicHandle", 0);
}

// The stand-in beside the program is found before the one the registry names, and works from
// there: its routines draw and its conversion gives the picture. Folder names in any script and
// paths longer than MAX_PATH (as GetModuleFileName gives them, however long) are followed.
TEST_F(QuickTimeSearchTest, TheStandinBesideTheProgramIsFoundAndWorks) {
  std::wstring deep = L"program";
  while (root_.size() + deep.size() < 300) deep += L"\\a folder with a rather long name";
  const struct {
    const char* name;
    std::wstring folder;
  } cases[] = {
      {"plain", L"program"},
      {"named in Greek and Japanese", L"\u03A9\u03BC\u03AD\u03B3\u03B1 \u65E5\u672C"},
      {"longer than MAX_PATH", deep},
  };
  ASSERT_TRUE(quicktime_test::RecordInstallerFolder(StandinFolder()));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::wstring folder = Folder(c.folder);
    const std::wstring planted = Plant(folder);
    testhost::FakeProgramPath(Utf8(folder + L"\\host.exe"));
    SetEnvironmentVariableW(L"KPX_STANDIN_ATTACHED", nullptr);
    ObjectRef instance = Reloaded();
    FrameRect(instance);
    ASSERT_TRUE(QuickTimeLoaded());
    EXPECT_EQ(Utf8(LoadedPath()), Utf8(planted));
    EXPECT_EQ(Utf8(EnvironmentVariable(L"KPX_STANDIN_ATTACHED")), Utf8(planted) + ";");
    EXPECT_EQ(testhost::LibraryLoads(), std::vector<std::string>{Load(folder)});

    StandinCalls standin;
    ASSERT_TRUE(standin.Find(GetModuleHandleW(L"QuickTime.qts")));
    EXPECT_EQ(standin.Calls(), std::vector<std::string>{"FrameRect(20,10,60,40)"});
    void* picture = standin.NewPicture(0, 0, 3, 5);
    testhost::SetProperty(instance, "PicHandle", reinterpret_cast<HostInteger>(picture));
    PictureRef made = testhost::Invoke<PictureRef>(kClass, "MakePicture as picture", instance);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(testhost::Describe(made).width, 5);
    EXPECT_EQ(testhost::ColorAt(made, 0, 4), StandinPixel(4, 2));  // bottom-up
    testhost::Release(made);
    standin.Reset();
    Unloaded(instance);
  }
}

// QTSysDir is taken only as a full path in a string value, read no further than its bytes.
TEST_F(QuickTimeSearchTest, TheInstallersFolderIsTakenOnlyAsAFullPathInAString) {
  const std::wstring standin = StandinFolder();
  auto bytes = [](const std::wstring& text, bool terminated) {
    const auto* begin = reinterpret_cast<const uint8_t*>(text.c_str());
    return std::vector<uint8_t>(begin, begin + (text.size() + (terminated ? 1 : 0)) * sizeof(wchar_t));
  };
  std::vector<uint8_t> odd = bytes(standin, true);
  odd.push_back('x');
  const DWORD number = 7;
  const struct {
    const char* name;
    DWORD type;
    std::vector<uint8_t> value;
    bool taken;
  } cases[] = {
      {"terminated", REG_SZ, bytes(standin, true), true},
      {"without its terminator", REG_SZ, bytes(standin, false), true},
      {"with a final backslash", REG_SZ, bytes(standin + L"\\", true), true},
      {"with an odd byte after its terminator", REG_SZ, odd, true},
      {"an expandable string", REG_EXPAND_SZ, bytes(standin, true), false},
      {"binary", REG_BINARY, bytes(standin, false), false},
      {"a number", REG_DWORD,
       std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(&number),
                            reinterpret_cast<const uint8_t*>(&number) + 4),
       false},
      {"relative to the current folder", REG_SZ, bytes(L"quicktime", true), false},
      {"relative to the current drive", REG_SZ, bytes(standin.substr(2), true), false},
      {"empty", REG_SZ, bytes(L"", true), false},
      {"longer than any path", REG_SZ, bytes(L"C:\\" + std::wstring(40000, L'q'), true), false},
  };
  // The current folder holds quicktime\, so a relative value taken would find the stand-in.
  ASSERT_TRUE(SetCurrentDirectoryW(quicktime_test::ProgramFolder().c_str()));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(testhost::SetMachineValue(kInstallerKey, kInstallerFolder, c.type, c.value.data(),
                                          static_cast<unsigned long>(c.value.size())));
    ObjectRef instance = Reloaded();
    FrameRect(instance);
    EXPECT_EQ(QuickTimeLoaded(), c.taken);
    const std::vector<std::string> loads = testhost::LibraryLoads();
    ASSERT_FALSE(loads.empty());
    // Beside the program, then QTSysDir when it is taken, else the system folder.
    EXPECT_EQ(loads.size(), 2u);
    EXPECT_EQ(loads.back(), Load(c.taken ? standin : SystemFolder()));
    Unloaded(instance);
  }
}

// Every allocation, registry open and load on the search's way made to fail in turn: the search
// drops that folder and goes on, and holds nothing whatever it found.
TEST_F(QuickTimeSearchTest, EveryFailureOnTheSearchsWayLeavesNothingHeld) {
  ASSERT_TRUE(quicktime_test::RecordInstallerFolder(StandinFolder()));
  ObjectRef instance = Reloaded();
  FrameRect(instance);
  ASSERT_TRUE(QuickTimeLoaded());
  const char* const calls[] = {"GlobalAlloc", "RegOpenKeyExW", "LoadLibraryExW"};
  int counts[3];
  for (int i = 0; i < 3; ++i) counts[i] = testhost::WindowsCallCount(calls[i]);
  EXPECT_GE(counts[0], 3) << "the program's path, QTSysDir and a library's path";
  Unloaded(instance);
  int walked = 0;
  for (int i = 0; i < 3; ++i) {
    for (int n = 1; n <= counts[i]; ++n) {
      SCOPED_TRACE(std::string(calls[i]) + " #" + std::to_string(n) + " failing");
      instance = Reloaded();
      const int failed = testhost::WindowsCallsFailed();
      testhost::FailNthWindowsCall(calls[i], n);
      FrameRect(instance);
      testhost::FailNthWindowsCall(calls[i], 0);
      EXPECT_EQ(testhost::WindowsCallsFailed(), failed + 1);
      EXPECT_TRUE(testhost::Errors().empty());
      Unloaded(instance);
      ++walked;
    }
  }
  EXPECT_GE(walked, 5);
}

// The program's real folder, not one the host tells the DLL of: a copy of this test program in a
// folder of its own, beside the DLL and the stand-in, runs FoundBesideTheRealProgram (below) in a
// process of its own, from another current folder.
const wchar_t kRunBesideProgram[] = L"KPX_RUN_BESIDE_PROGRAM";

TEST_F(QuickTimeSearchTest, TheStandinBesideTheRealProgramIsFound) {
  const std::wstring folder = Folder(L"real program \u00E9t\u00E9");
  std::vector<wchar_t> self(32768);
  GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size()));
  const std::wstring program = folder + L"\\dll_tests.exe";
  // A copy, not a hard link: Wine keeps a file that a running program maps from being deleted.
  ASSERT_TRUE(CopyFileW(self.data(), program.c_str(), FALSE));
  ASSERT_TRUE(CopyFileW((quicktime_test::ProgramFolder() + L"KPXPicturePlugin.dll").c_str(),
                        (folder + L"\\KPXPicturePlugin.dll").c_str(), FALSE));
  Plant(folder);

  // The child writes no exit file of ours.
  const std::wstring exitFile = EnvironmentVariable(L"KPX_EXIT_FILE");
  SetEnvironmentVariableW(L"KPX_EXIT_FILE", nullptr);
  SetEnvironmentVariableW(kRunBesideProgram, L"1");
  std::wstring command = L"\"" + program + L"\" --gtest_filter=QuickTimeBesideProgram.*";
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION child = {};
  const BOOL started = CreateProcessW(program.c_str(), &command[0], nullptr, nullptr, FALSE, 0, nullptr,
                                      root_.c_str(), &startup, &child);
  SetEnvironmentVariableW(kRunBesideProgram, nullptr);
  if (!exitFile.empty()) SetEnvironmentVariableW(L"KPX_EXIT_FILE", exitFile.c_str());
  ASSERT_TRUE(started) << "error " << GetLastError();
  EXPECT_EQ(WaitForSingleObject(child.hProcess, 120000), WAIT_OBJECT_0);
  DWORD status = 1;
  GetExitCodeProcess(child.hProcess, &status);
  CloseHandle(child.hThread);
  CloseHandle(child.hProcess);
  EXPECT_EQ(status, 0u) << "the copy beside the stand-in failed (its output is above)";
  // Wine lets go of a program's file a little after the process has ended.
  for (int attempt = 0; attempt < 100 && !DeleteFileW(program.c_str()); ++attempt) Sleep(20);
}

class QuickTimeBesideProgram : public PluginTest {
 protected:
  void SetUp() override {
    if (GetEnvironmentVariableW(kRunBesideProgram, nullptr, 0) == 0)
      GTEST_SKIP() << "run by TheStandinBesideTheRealProgramIsFound, in a copy of this program";
    PluginTest::SetUp();
  }
};

TEST_F(QuickTimeBesideProgram, FoundBesideTheRealProgram) {
  ObjectRef instance = Keep(testhost::NewInstance(kClass));
  testhost::SetProperty(instance, "PicHandle", kSomePicture);
  FrameRect(instance);
  HMODULE module = GetModuleHandleW(L"QuickTime.qts");
  ASSERT_NE(module, nullptr);
  std::vector<wchar_t> path(32768);
  const DWORD length = GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size()));
  EXPECT_EQ(Utf8(std::wstring(path.data(), length)),
            Utf8(quicktime_test::ProgramFolder() + L"QuickTime.qts"));
  StandinCalls standin;
  ASSERT_TRUE(standin.Find(module));
  EXPECT_EQ(standin.Calls(), std::vector<std::string>{"FrameRect(20,10,60,40)"});
  standin.Reset();
  testhost::SetProperty(instance, "PicHandle", 0);
}

}  // namespace
