#include "qdpict/quicktime_library.h"

#include <windows.h>

namespace {

const wchar_t kFileName[] = L"QuickTime.qts";
const DWORD kFileNameLength = sizeof kFileName / sizeof kFileName[0] - 1;
const wchar_t kInstallerKey[] = L"SOFTWARE\\Apple Computer, Inc.\\QuickTime";
const wchar_t kInstallerFolder[] = L"QTSysDir";
// Windows' longest path, in characters, its terminator included.
const DWORD kLongestPath = 32768;
const DWORD kSearchAgainAfterMs = 1000;

HMODULE gLibrary;
bool gSearchFailed;
DWORD gSearchFailedAt;

// Wide characters in a fixed global block, zero-filled, given back when it goes.
class WideText {
 public:
  WideText() = default;
  ~WideText() { Free(); }
  WideText(const WideText&) = delete;
  WideText& operator=(const WideText&) = delete;

  // Room for `count` characters; false (and no room) when it cannot be had.
  bool Allocate(DWORD count) {
    Free();
    if (count == 0 || count > kLongestPath + 1) return false;
    chars_ = static_cast<wchar_t*>(GlobalAlloc(GPTR, static_cast<SIZE_T>(count) * sizeof(wchar_t)));
    capacity_ = chars_ != nullptr ? count : 0;
    return chars_ != nullptr;
  }
  wchar_t* chars() const { return chars_; }
  DWORD capacity() const { return capacity_; }

 private:
  void Free() {
    if (chars_ != nullptr) GlobalFree(chars_);
    chars_ = nullptr;
    capacity_ = 0;
  }
  wchar_t* chars_ = nullptr;
  DWORD capacity_ = 0;
};

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// A drive's root or a UNC name ("C:\...", "\\server\..."): never resolved against the current
// folder.
bool IsFullPath(const wchar_t* text, DWORD length) {
  if (length >= 3 && ((text[0] >= L'A' && text[0] <= L'Z') || (text[0] >= L'a' && text[0] <= L'z')) &&
      text[1] == L':' && IsSeparator(text[2]))
    return true;
  return length >= 3 && IsSeparator(text[0]) && IsSeparator(text[1]);
}

// The library's full path in a folder given by its first `length` characters (no terminator
// needed). False for a folder that is not a full path or a path too long for Windows.
bool LibraryIn(const wchar_t* folder, DWORD length, WideText* path) {
  if (!IsFullPath(folder, length)) return false;
  while (length > 3 && IsSeparator(folder[length - 1])) --length;
  const bool separated = IsSeparator(folder[length - 1]);
  const DWORD total = length + (separated ? 0 : 1) + kFileNameLength + 1;
  if (total > kLongestPath || !path->Allocate(total)) return false;
  wchar_t* out = path->chars();
  for (DWORD i = 0; i < length; ++i) *out++ = folder[i];
  if (!separated) *out++ = L'\\';
  for (DWORD i = 0; i <= kFileNameLength; ++i) *out++ = kFileName[i];
  return true;
}

// Beside the host program: the folder of GetModuleFileName(NULL), however long its path.
bool BesideProgram(WideText* path) {
  WideText program;
  for (DWORD size = MAX_PATH; size <= kLongestPath; size *= 2) {
    if (!program.Allocate(size)) return false;
    const DWORD length = GetModuleFileNameW(nullptr, program.chars(), size);
    if (length == 0) return false;
    // A path that filled the buffer may be cut short, and may lack its terminator.
    if (length >= size) continue;
    DWORD folder = length;
    while (folder > 0 && !IsSeparator(program.chars()[folder - 1])) --folder;
    return folder > 0 && LibraryIn(program.chars(), folder, path);
  }
  return false;
}

// In the folder QuickTime's installer recorded. QuickTime is a 32-bit program, so its key is
// read from the 32-bit view of the registry whatever this process is. The value must be a
// string (REG_SZ); it may lack its terminator, and is read only as far as its bytes go.
bool InstallerChose(WideText* path) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kInstallerKey, 0, KEY_QUERY_VALUE | KEY_WOW64_32KEY, &key) !=
      ERROR_SUCCESS)
    return false;
  struct KeyCloser {
    HKEY key;
    ~KeyCloser() { RegCloseKey(key); }
  } closer{key};
  DWORD type = 0, bytes = 0;
  if (RegQueryValueExW(key, kInstallerFolder, nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS ||
      type != REG_SZ || bytes < sizeof(wchar_t) || bytes > kLongestPath * sizeof(wchar_t))
    return false;
  // One character more than the value's bytes, which stays 0: a terminator of the block's own.
  WideText folder;
  if (!folder.Allocate(static_cast<DWORD>(bytes / sizeof(wchar_t) + 1))) return false;
  DWORD got = bytes;
  if (RegQueryValueExW(key, kInstallerFolder, nullptr, &type, reinterpret_cast<BYTE*>(folder.chars()),
                       &got) != ERROR_SUCCESS ||
      type != REG_SZ || got > bytes)
    return false;
  DWORD length = 0;
  while (length < got / sizeof(wchar_t) && folder.chars()[length] != L'\0') ++length;
  return LibraryIn(folder.chars(), length, path);
}

// In the system folder.
bool InSystemFolder(WideText* path) {
  WideText folder;
  DWORD size = MAX_PATH;
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (!folder.Allocate(size)) return false;
    const DWORD length = GetSystemDirectoryW(folder.chars(), size);
    if (length == 0) return false;
    if (length < size) return LibraryIn(folder.chars(), length, path);
    size = length;  // the size it needs, its terminator included
  }
  return false;
}

// The library at that full path, when it has every routine; its dependencies are looked for in
// its own folder first.
HMODULE LoadWithRoutines(const wchar_t* path, const char* const* names, void** slots, int count) {
  HMODULE library = LoadLibraryExW(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (library == nullptr) return nullptr;
  for (int i = 0; i < count; ++i) {
    slots[i] = reinterpret_cast<void*>(GetProcAddress(library, names[i]));
    if (slots[i] == nullptr) {
      for (int j = 0; j < count; ++j) slots[j] = nullptr;
      FreeLibrary(library);
      return nullptr;
    }
  }
  return library;
}

}  // namespace

bool LoadQuickTimeRoutines(const char* const* names, void** slots, int count) {
  for (int i = 0; i < count; ++i) slots[i] = nullptr;
  if (gLibrary != nullptr) ReleaseQuickTimeRoutines(slots, count);
  const DWORD now = GetTickCount();
  if (gSearchFailed && now - gSearchFailedAt < kSearchAgainAfterMs) return false;
  bool (*const places[])(WideText*) = {BesideProgram, InstallerChose, InSystemFolder};
  for (auto place : places) {
    WideText path;
    if (!place(&path)) continue;
    gLibrary = LoadWithRoutines(path.chars(), names, slots, count);
    if (gLibrary != nullptr) {
      // Kept until the plug-in is unloaded, as the routines' addresses are.
      gSearchFailed = false;
      return true;
    }
  }
  gSearchFailed = true;
  gSearchFailedAt = now;
  return false;
}

void ReleaseQuickTimeRoutines(void** slots, int count) {
  for (int i = 0; i < count; ++i) slots[i] = nullptr;
  if (gLibrary != nullptr) FreeLibrary(gLibrary);
  gLibrary = nullptr;
  gSearchFailed = false;
}
