// What the plug-in is shown of the process and the machine: a clock at a tick count of the test's
// choosing, a program path of its choosing, and a volatile key of the host's own under
// HKEY_CURRENT_USER standing in for HKEY_LOCAL_MACHINE. The wrappers of imports.cpp show them in
// place of the real ones to the plug-in alone.
#include "testhost/host_state.h"

namespace testhost::detail {

std::string Utf8(const std::wstring& text) {
  const detail::HostLock hostLock;
  if (text.empty()) return std::string();
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0,
                                        nullptr, nullptr);
  std::string out(static_cast<size_t>(bytes > 0 ? bytes : 0), '\0');
  if (bytes > 0)
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), &out[0], bytes, nullptr,
                        nullptr);
  return out;
}

namespace {

std::wstring Wide(const std::string& text) {
  if (text.empty()) return std::wstring();
  const int count = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(count > 0 ? count : 0), L'\0');
  if (count > 0) MultiByteToWideChar(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), &out[0], count);
  return out;
}

// Deletes a key and everything under it (RegDeleteTree is not on every Windows).
bool DeleteKeyTree(HKEY parent, const std::wstring& name) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(parent, name.c_str(), 0, KEY_READ | KEY_WRITE, &key) == ERROR_SUCCESS) {
    wchar_t child[256];
    DWORD length = sizeof child / sizeof child[0];
    // The first child each time, until none is left or one will not go.
    while (RegEnumKeyExW(key, 0, child, &length, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS &&
           DeleteKeyTree(key, child))
      length = sizeof child / sizeof child[0];
    RegCloseKey(key);
  }
  return RegDeleteKeyW(parent, name.c_str()) == ERROR_SUCCESS;
}

const wchar_t kStandInParent[] = L"Software\\KPXTestHost";

bool MakeMachineStandIn() {
  State& host = Host();
  if (host.machineKey != nullptr) return true;
  static int made = 0;
  host.machineKeyName = std::wstring(kStandInParent) + L"\\Machine-" +
                        std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++made);
  DeleteKeyTree(HKEY_CURRENT_USER, host.machineKeyName);
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, host.machineKeyName.c_str(), 0, nullptr, REG_OPTION_VOLATILE,
                      KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS) {
    RecordError("UseMachineStandIn: the registry refused a key of the host's own");
    return false;
  }
  host.machineKey = key;
  return true;
}

}  // namespace

void DropMachineStandIn() {
  const detail::HostLock hostLock;
  State& host = Host();
  if (host.machineKey == nullptr) return;
  RegCloseKey(host.machineKey);
  host.machineKey = nullptr;
  DeleteKeyTree(HKEY_CURRENT_USER, host.machineKeyName);
  // The parent goes too once no other process has a key under it.
  RegDeleteKeyW(HKEY_CURRENT_USER, kStandInParent);
}

}  // namespace testhost::detail

namespace testhost {

using namespace detail;

void FakeTickCount(uint32_t ticks) {
  const detail::HostLock hostLock;
  Host().fakeTicks = true;
  Host().ticks = ticks;
}

void FakeProgramPath(const std::string& path) {
  const detail::HostLock hostLock;
  Host().fakeProgram = true;
  Host().programPath = Wide(path);
}

bool UseMachineStandIn() {
  const detail::HostLock hostLock;
  return MakeMachineStandIn();
}

bool SetMachineValue(const wchar_t* subkey, const wchar_t* name, unsigned long type, const void* bytes,
                     unsigned long size) {
  const detail::HostLock hostLock;
  if (!MakeMachineStandIn()) return false;
  HKEY key = nullptr;
  if (RegCreateKeyExW(Host().machineKey, subkey, 0, nullptr, REG_OPTION_VOLATILE, KEY_ALL_ACCESS, nullptr,
                      &key, nullptr) != ERROR_SUCCESS)
    return false;
  const LSTATUS status = RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(bytes), size);
  RegCloseKey(key);
  return status == ERROR_SUCCESS;
}

}  // namespace testhost
