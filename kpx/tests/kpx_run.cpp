/*
 * Runs kpx as a child process for the tests and gives them their folders and file access. A test
 * takes an emptied folder from TestFolder, puts its inputs there with WriteBytes, and calls
 * RunKpxIn, which sends the child's output to files in that folder, waits, and returns the texts
 * with the exit status. FileBytes and ReadBmp then read what the child wrote. Paths are narrow
 * strings, widened with WideText at each Windows call.
 */
#include "kpx/tests/kpx_run.h"

#include <windows.h>

#include <stdio.h>

#include "kpx/files_host.h"

namespace {

// Keeps the trailing separator, so callers append a name directly.
std::string ProgramFolder() {
  wchar_t path[MAX_PATH];
  const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::string folder = Utf8Text(std::wstring(path, n));
  return folder.substr(0, folder.find_last_of("\\/") + 1);
}

// Works from the inside out, as RemoveDirectoryW takes empty folders only. A folder that does not
// exist is no error.
void RemoveTree(const std::wstring& folder) {
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = found.cFileName;
      // Following ".." would lead the deletion out of the folder.
      if (name == L"." || name == L"..") continue;
      const std::wstring path = folder + L"\\" + name;
      // DeleteFileW refuses a read-only file, so the attribute is cleared first.
      SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) RemoveTree(path);
      else DeleteFileW(path.c_str());
    } while (FindNextFileW(search, &found));
    FindClose(search);
  }
  RemoveDirectoryW(folder.c_str());
}

std::wstring Quoted(const std::wstring& arg) {
  // An empty argument needs its quotes, or the child would not see it at all.
  if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) return arg;
  std::wstring quoted = L"\"";
  for (wchar_t ch : arg) {
    if (ch == L'"') quoted += L'\\';
    quoted += ch;
  }
  return quoted + L"\"";
}

std::string ReadText(const std::string& path) {
  const std::vector<uint8_t> bytes = FileBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

// This process's environment block with the entries added (replacing any of the same name).
std::vector<wchar_t> EnvironmentWith(const std::vector<std::string>& entries) {
  // Entries have the form NAME=value. In a block each one ends with a zero, and one more zero ends
  // the block.
  std::vector<std::wstring> added;
  for (const std::string& entry : entries) added.push_back(WideText(entry));
  std::vector<wchar_t> block;
  wchar_t* own = GetEnvironmentStringsW();
  for (const wchar_t* p = own; *p != 0; p += wcslen(p) + 1) {
    const std::wstring entry = p;
    bool replaced = false;
    for (const std::wstring& a : added) {
      const size_t equals = a.find(L'=');
      // The comparison includes the equals sign, so a longer name with the same beginning is kept.
      // Case is ignored, as Windows does for variable names.
      if (_wcsnicmp(entry.c_str(), a.c_str(), equals + 1) == 0) replaced = true;
    }
    if (!replaced) block.insert(block.end(), entry.c_str(), entry.c_str() + entry.size() + 1);
  }
  FreeEnvironmentStringsW(own);
  for (const std::wstring& a : added) block.insert(block.end(), a.c_str(), a.c_str() + a.size() + 1);
  block.push_back(0);
  return block;
}

}  // namespace

// Needs a running test, whose suite and name become the folder's name. The folder is emptied at
// the start and stays after the test.
std::string TestFolder() {
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(info->test_suite_name()) + "." + info->name();
  for (char& ch : name) {
    if (ch == '/' || ch == '\\' || ch == ':') ch = '_';
  }
  const std::string root = ProgramFolder() + "kpx_test_files";
  CreateDirectoryW(WideText(root).c_str(), nullptr);
  const std::string folder = root + "\\" + name;
  RemoveTree(WideText(folder));
  CreateDirectoryW(WideText(folder).c_str(), nullptr);
  return folder;
}

KpxRun RunKpxIn(const std::string& folder, const std::vector<std::string>& args, const std::string& input,
                const std::vector<std::string>& environment) {
  // Numbers the output files, so runs in one folder do not share names.
  static int serial = 0;
  ++serial;
  const std::string outPath = folder + "\\kpx-stdout-" + std::to_string(serial) + ".txt";
  const std::string errPath = folder + "\\kpx-stderr-" + std::to_string(serial) + ".txt";
  // The child gets these handles only if they are inheritable and CreateProcessW is told to
  // inherit.
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  HANDLE out = CreateFileW(WideText(outPath).c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                           0, nullptr);
  HANDLE err = CreateFileW(WideText(errPath).c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                           0, nullptr);
  // input is a file's path; when empty, the child shares the test's own standard input.
  HANDLE in = input.empty() ? INVALID_HANDLE_VALUE
                            : CreateFileW(WideText(input).c_str(), GENERIC_READ, FILE_SHARE_READ, &inherit,
                                          OPEN_EXISTING, 0, nullptr);
  // Faults are injected by the build of kpx made for tests; the shipped kpx.exe takes none.
  bool faults = false;
  // 14 is the length of "KPX_TEST_FAIL=". Only the entries passed in choose the program; the same
  // variable set in the test's own environment still runs kpx.exe.
  for (const std::string& entry : environment) faults = faults || entry.compare(0, 14, "KPX_TEST_FAIL=") == 0;
  const std::wstring exe = WideText(ProgramFolder() + (faults ? "kpx_faults.exe" : "kpx.exe"));
  std::wstring line = Quoted(exe);
  for (const std::string& arg : args) line += L" " + Quoted(WideText(arg));
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in != INVALID_HANDLE_VALUE ? in : GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = out;
  startup.hStdError = err;
  PROCESS_INFORMATION process = {};
  // CreateProcessW may write to its command line, so it gets a buffer of its own with a
  // terminator.
  std::vector<wchar_t> mutableLine(line.begin(), line.end());
  mutableLine.push_back(L'\0');
  std::vector<wchar_t> block = EnvironmentWith(environment);
  KpxRun run;
  // 64-bit Wine now and then fails to start a program at all when many start at once; such a
  // program never ran, so it is started again (twice at most), as scripts/wine-run.sh does.
  bool started = false;
  DWORD startError = 0;
  for (int attempt = 0; attempt < 3 && !started; ++attempt) {
    if (attempt > 0) Sleep(200);
    started =
        CreateProcessW(exe.c_str(), mutableLine.data(), nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT,
                       block.data(), WideText(folder).c_str(), &startup, &process) != 0;
    // Read at once, before another call can change it.
    if (!started) startError = GetLastError();
  }
  if (started) {
    // There is no time limit: a child that hangs holds up the test.
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    run.status = static_cast<int>(code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  } else {
    run.err = "cannot start kpx.exe (Windows error " + std::to_string(startError) + ")";
  }
  // Closed before the deletion below, which would fail while these handles are open.
  CloseHandle(out);
  CloseHandle(err);
  if (in != INVALID_HANDLE_VALUE) CloseHandle(in);
  run.out = ReadText(outPath);
  // Appended, so that a start error set above is kept.
  run.err += ReadText(errPath);
  DeleteFileW(WideText(outPath).c_str());
  DeleteFileW(WideText(errPath).c_str());
  return run;
}

// True for a folder as well.
bool FileExists(const std::string& path) {
  return GetFileAttributesW(WideText(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::vector<uint8_t> FileBytes(const std::string& path) {
  std::vector<uint8_t> bytes;
  // Binary mode keeps line ends as the child wrote them. A file that cannot be opened gives no
  // bytes, like an empty one.
  FILE* in = _wfopen(WideText(path).c_str(), L"rb");
  if (in == nullptr) return bytes;
  uint8_t buffer[65536];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, in)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
  fclose(in);
  return bytes;
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* out = _wfopen(WideText(path).c_str(), L"wb");
  // ASSERT_NE returns from this function alone; the caller goes on with the failure recorded.
  ASSERT_NE(out, nullptr) << path;
  fwrite(bytes.data(), 1, bytes.size(), out);
  fclose(out);
}

::testing::AssertionResult ReadBmp(const std::string& path, BmpImage* image) {
  // Tells a file that is missing from one that does not decode.
  if (!FileExists(path)) return ::testing::AssertionFailure() << path << " was not written";
  const std::vector<uint8_t> bytes = FileBytes(path);
  std::string error;
  if (!DecodeBmp(bytes.data(), bytes.size(), image, &error))
    return ::testing::AssertionFailure() << path << ": " << error;
  return ::testing::AssertionSuccess();
}
