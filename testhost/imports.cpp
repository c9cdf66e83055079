// Counting the Windows objects a loaded plug-in takes and gives back, by redirecting the
// KERNEL32, USER32 and GDI32 imports of its DLL to counting wrappers (Wine's GetGuiResources
// always answers 0). Tracked: GDI objects and device contexts it makes, screen device contexts it
// gets, global memory blocks it allocates, its GlobalLock/GlobalUnlock balance, and the objects it
// selects: none of its own may stay selected into a screen context it releases or into a graphics
// object's context, nor be deleted while selected. Blocks it allocates inside REALPluginMain are
// registration copies that stay for the life of the DLL; a block handed over to
// REALBuildPictureFromDIB becomes the host's.
//
// The wrappers also refuse to let the plug-in destroy what is the host's (a picture's block, a
// graphics object's device context or bitmap): that is a host error and nothing is destroyed.
//
// Every wrapped call is counted by name, and the ones that take something (memory, a lock, a
// device context, a GDI object, a selection, bits) can be made to fail: the Nth call from when
// the test asks fails as Windows reports a failure, without reaching Windows. The wrappers of the
// clock, the program's path and the registry show the plug-in what machine.cpp holds in their place.
#include <string.h>

#include <functional>

#include "testhost/host_state.h"

namespace testhost::detail {

namespace {

void TrackGdi(HGDIOBJ object, const char* maker) {
  if (object != nullptr) Host().pluginGdi[reinterpret_cast<uintptr_t>(object)] = maker;
}

std::string Hex(const void* handle) { return Format("%p", handle); }

// Counts the call; true when it is the call the test asked to fail.
bool Refused(const char* name) {
  State& host = Host();
  host.windowsCalls.push_back(name);
  ++host.windowsCallCounts[name];
  auto it = host.failWindowsCall.find(name);
  if (it == host.failWindowsCall.end() || it->second == 0) return false;
  if (--it->second != 0) return false;
  ++host.windowsCallsFailed;
  return true;
}

template <typename T>
T Failed(DWORD error = ERROR_NOT_ENOUGH_MEMORY) {
  SetLastError(error);
  return T();
}

constexpr UINT kSelectable[] = {OBJ_BITMAP, OBJ_BRUSH, OBJ_PEN, OBJ_FONT, OBJ_PAL};

// The plug-in's own object of some kind currently selected into dc, or null.
HGDIOBJ PluginObjectSelected(HDC dc, UINT kind) {
  HGDIOBJ current = GetCurrentObject(dc, kind);
  if (current == nullptr) return nullptr;
  return Host().pluginGdi.count(reinterpret_cast<uintptr_t>(current)) != 0 ? current : nullptr;
}

// A context that is not the plug-in's to keep its objects in: a screen context it gives back.
void CheckNothingLeftSelected(HDC dc, const char* call) {
  for (UINT kind : kSelectable)
    if (HGDIOBJ object = PluginObjectSelected(dc, kind))
      RecordError("the plug-in's " + std::string(call) + "(" + Hex(dc) + ") left its " +
                  Host().pluginGdi[reinterpret_cast<uintptr_t>(object)] + " object " + Hex(object) +
                  " selected");
}

// Every context the plug-in can have selected into: its own, the screen's it holds, the
// graphics objects'.
std::vector<HDC> ContextsInUse() {
  State& host = Host();
  std::vector<HDC> dcs;
  for (const auto& [handle, maker] : host.pluginGdi)
    if (GetObjectType(reinterpret_cast<HGDIOBJ>(handle)) == OBJ_MEMDC ||
        GetObjectType(reinterpret_cast<HGDIOBJ>(handle)) == OBJ_DC)
      dcs.push_back(reinterpret_cast<HDC>(handle));
  for (const auto& [dc, count] : host.screenDCs) dcs.push_back(reinterpret_cast<HDC>(dc));
  for (const auto& [key, object] : host.objects)
    if (object->live && object->kind == Kind::Graphics && object->graphics->dc)
      dcs.push_back(object->graphics->dc);
  return dcs;
}

// A call that makes a device context or GDI object which the plug-in must give back: counted,
// failed when the test asks, and what it makes is tracked under the call's name.
template <typename Made, typename Maker, typename... A>
Made Make(const char* name, Maker make, A... arguments) {
  if (Refused(name)) return Failed<Made>();
  Made made = make(arguments...);
  TrackGdi(made, name);
  return made;
}

HDC WINAPI HookCreateDCA(LPCSTR driver, LPCSTR device, LPCSTR port, const DEVMODEA* mode) {
  const detail::HostLock hostLock;
  return Make<HDC>("CreateDCA", CreateDCA, driver, device, port, mode);
}
HDC WINAPI HookCreateCompatibleDC(HDC dc) {
  const detail::HostLock hostLock;
  return Make<HDC>("CreateCompatibleDC", CreateCompatibleDC, dc);
}
HBITMAP WINAPI HookCreateCompatibleBitmap(HDC dc, int width, int height) {
  const detail::HostLock hostLock;
  return Make<HBITMAP>("CreateCompatibleBitmap", CreateCompatibleBitmap, dc, width, height);
}
HBITMAP WINAPI HookCreateDIBitmap(HDC dc, const BITMAPINFOHEADER* header, DWORD init, const void* bits,
                                  const BITMAPINFO* info, UINT usage) {
  const detail::HostLock hostLock;
  return Make<HBITMAP>("CreateDIBitmap", CreateDIBitmap, dc, header, init, bits, info, usage);
}
HPALETTE WINAPI HookCreatePalette(const LOGPALETTE* palette) {
  const detail::HostLock hostLock;
  return Make<HPALETTE>("CreatePalette", CreatePalette, palette);
}

// False, with a host error, for a handle that is the host's.
bool MayDestroy(HGDIOBJ handle, const char* call) {
  Object* graphics = GraphicsOwning(handle);
  if (graphics == nullptr) return true;
  RecordError(std::string("the plug-in called ") + call + " on " + Name(graphics) + "'s " +
              (graphics->graphics->dc == handle ? "device context" : "bitmap") + ", which is the host's");
  return false;
}

void Untrack(HGDIOBJ handle, BOOL deleted, const char* call) {
  if (handle == nullptr) return;
  if (!deleted) {
    RecordError(std::string("the plug-in's ") + call + "(" + Hex(handle) + ") failed");
    return;
  }
  Host().pluginGdi.erase(reinterpret_cast<uintptr_t>(handle));
}

BOOL WINAPI HookDeleteDC(HDC dc) {
  const detail::HostLock hostLock;
  Refused("DeleteDC");
  if (!MayDestroy(dc, "DeleteDC")) return FALSE;
  if (Host().screenDCs.count(reinterpret_cast<uintptr_t>(dc)) != 0)
    RecordError("the plug-in called DeleteDC on " + Hex(dc) + " from GetDC, which wants ReleaseDC");
  else if (dc != nullptr && Host().pluginGdi.count(reinterpret_cast<uintptr_t>(dc)) == 0)
    RecordError("the plug-in called DeleteDC on " + Hex(dc) + ", which it did not make");
  BOOL result = DeleteDC(dc);
  Untrack(dc, result, "DeleteDC");
  return result;
}

BOOL WINAPI HookDeleteObject(HGDIOBJ object) {
  const detail::HostLock hostLock;
  Refused("DeleteObject");
  if (!MayDestroy(object, "DeleteObject")) return FALSE;
  State& host = Host();
  auto mine = host.pluginGdi.find(reinterpret_cast<uintptr_t>(object));
  if (object != nullptr && mine == host.pluginGdi.end()) {
    RecordError("the plug-in called DeleteObject on " + Hex(object) + ", which it did not make");
  } else if (object != nullptr) {
    // Windows keeps an object that is selected into a context; it must be selected out first.
    const DWORD kind = GetObjectType(object);
    for (HDC dc : ContextsInUse())
      if (GetCurrentObject(dc, kind) == object)
        RecordError(std::string("the plug-in deleted its ") + mine->second + " object " + Hex(object) +
                    " while it was selected into " + Hex(dc));
  }
  BOOL result = DeleteObject(object);
  Untrack(object, result, "DeleteObject");
  return result;
}

HDC WINAPI HookGetDC(HWND window) {
  const detail::HostLock hostLock;
  if (Refused("GetDC")) return Failed<HDC>(ERROR_INVALID_HANDLE);
  HDC dc = GetDC(window);
  if (dc != nullptr) ++Host().screenDCs[reinterpret_cast<uintptr_t>(dc)];
  return dc;
}

int WINAPI HookReleaseDC(HWND window, HDC dc) {
  const detail::HostLock hostLock;
  Refused("ReleaseDC");
  if (!MayDestroy(dc, "ReleaseDC")) return 0;
  auto& screenDCs = Host().screenDCs;
  auto it = screenDCs.find(reinterpret_cast<uintptr_t>(dc));
  if (it == screenDCs.end()) {
    RecordError("the plug-in called ReleaseDC on " + Hex(dc) + ", which it did not get from GetDC");
  } else {
    CheckNothingLeftSelected(dc, "ReleaseDC");
    if (--it->second == 0) screenDCs.erase(it);
  }
  return ReleaseDC(window, dc);
}

HGDIOBJ WINAPI HookSelectObject(HDC dc, HGDIOBJ object) {
  const detail::HostLock hostLock;
  if (Refused("SelectObject")) return Failed<HGDIOBJ>(ERROR_INVALID_PARAMETER);
  return SelectObject(dc, object);
}

HPALETTE WINAPI HookSelectPalette(HDC dc, HPALETTE palette, BOOL background) {
  const detail::HostLock hostLock;
  if (Refused("SelectPalette")) return Failed<HPALETTE>(ERROR_INVALID_PARAMETER);
  return SelectPalette(dc, palette, background);
}

int WINAPI HookGetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, void* bits, BITMAPINFO* info,
                         UINT usage) {
  const detail::HostLock hostLock;
  if (Refused("GetDIBits")) return Failed<int>(ERROR_INVALID_PARAMETER);
  return GetDIBits(dc, bitmap, start, lines, bits, info, usage);
}

BOOL WINAPI HookBitBlt(HDC dc, int x, int y, int width, int height, HDC source, int sx, int sy, DWORD rop) {
  const detail::HostLock hostLock;
  if (Refused("BitBlt")) return Failed<BOOL>(ERROR_INVALID_PARAMETER);
  return BitBlt(dc, x, y, width, height, source, sx, sy, rop);
}

int WINAPI HookGetObjectA(HANDLE object, int size, void* out) {
  const detail::HostLock hostLock;
  if (Refused("GetObjectA")) return Failed<int>(ERROR_INVALID_HANDLE);
  return GetObjectA(object, size, out);
}

HGLOBAL WINAPI HookGlobalAlloc(UINT flags, SIZE_T bytes) {
  const detail::HostLock hostLock;
  if (Refused("GlobalAlloc")) return Failed<HGLOBAL>();
  HGLOBAL block = GlobalAlloc(flags, bytes);
  if (block != nullptr)
    Host().pluginBlocks[reinterpret_cast<uintptr_t>(block)] = {bytes, Host().inPluginMain};
  return block;
}

HGLOBAL WINAPI HookGlobalReAlloc(HGLOBAL block, SIZE_T bytes, UINT flags) {
  const detail::HostLock hostLock;
  if (Refused("GlobalReAlloc")) return Failed<HGLOBAL>();
  if (Object* picture = PictureOwningBlock(block)) {
    RecordError("the plug-in called GlobalReAlloc on the block of " + Name(picture) +
                ", which is the host's");
    return nullptr;
  }
  HGLOBAL result = GlobalReAlloc(block, bytes, flags);
  if (result != nullptr) {
    State& host = Host();
    auto it = host.pluginBlocks.find(reinterpret_cast<uintptr_t>(block));
    bool permanent = it != host.pluginBlocks.end() && it->second.permanent;
    if (it != host.pluginBlocks.end()) host.pluginBlocks.erase(it);
    auto locks = host.pluginLocks.find(reinterpret_cast<uintptr_t>(block));
    if (locks != host.pluginLocks.end() && result != block) {
      host.pluginLocks[reinterpret_cast<uintptr_t>(result)] = locks->second;
      host.pluginLocks.erase(reinterpret_cast<uintptr_t>(block));
    }
    host.pluginBlocks[reinterpret_cast<uintptr_t>(result)] = {bytes, permanent || host.inPluginMain};
  }
  return result;
}

HGLOBAL WINAPI HookGlobalFree(HGLOBAL block) {
  const detail::HostLock hostLock;
  Refused("GlobalFree");
  if (Object* picture = PictureOwningBlock(block)) {
    RecordError("the plug-in called GlobalFree on the block of " + Name(picture) + ", which is the host's");
    return block;
  }
  State& host = Host();
  if (block != nullptr && host.pluginBlocks.count(reinterpret_cast<uintptr_t>(block)) == 0)
    RecordError("the plug-in called GlobalFree on " + Hex(block) + ", which it did not allocate");
  auto locks = host.pluginLocks.find(reinterpret_cast<uintptr_t>(block));
  if (locks != host.pluginLocks.end() && locks->second > 0)
    RecordError(Format("the plug-in freed %s while it held %d GlobalLock(s) on it", Hex(block).c_str(),
                       locks->second));
  HGLOBAL result = GlobalFree(block);
  if (result == nullptr) {
    host.pluginBlocks.erase(reinterpret_cast<uintptr_t>(block));
    host.pluginLocks.erase(reinterpret_cast<uintptr_t>(block));
  }
  return result;
}

LPVOID WINAPI HookGlobalLock(HGLOBAL block) {
  const detail::HostLock hostLock;
  if (Refused("GlobalLock")) return Failed<LPVOID>(ERROR_INVALID_HANDLE);
  void* bytes = GlobalLock(block);
  if (bytes != nullptr) ++Host().pluginLocks[reinterpret_cast<uintptr_t>(block)];
  return bytes;
}

BOOL WINAPI HookGlobalUnlock(HGLOBAL block) {
  const detail::HostLock hostLock;
  Refused("GlobalUnlock");
  auto& locks = Host().pluginLocks;
  auto it = locks.find(reinterpret_cast<uintptr_t>(block));
  if (it == locks.end() || it->second == 0) {
    RecordError("the plug-in called GlobalUnlock on " + Hex(block) + " without a GlobalLock of its own");
    return FALSE;
  }
  if (--it->second == 0) locks.erase(it);
  return GlobalUnlock(block);
}

HMODULE WINAPI HookLoadLibraryExW(LPCWSTR path, HANDLE file, DWORD flags) {
  const detail::HostLock hostLock;
  State& host = Host();
  host.libraryLoads.push_back((path != nullptr ? Utf8(path) : std::string("(null)")) +
                              Format(" flags %lx", static_cast<unsigned long>(flags)));
  if (Refused("LoadLibraryExW")) return Failed<HMODULE>(ERROR_MOD_NOT_FOUND);
  HMODULE module = LoadLibraryExW(path, file, flags);
  if (module != nullptr) ++host.pluginLibraries[reinterpret_cast<uintptr_t>(module)];
  return module;
}

BOOL WINAPI HookFreeLibrary(HMODULE module) {
  const detail::HostLock hostLock;
  Refused("FreeLibrary");
  auto& libraries = Host().pluginLibraries;
  auto it = libraries.find(reinterpret_cast<uintptr_t>(module));
  if (it == libraries.end()) {
    RecordError("the plug-in called FreeLibrary on " + Hex(module) + ", which it did not load");
    return FALSE;
  }
  if (--it->second == 0) libraries.erase(it);
  return FreeLibrary(module);
}

DWORD WINAPI HookGetTickCount() {
  const detail::HostLock hostLock;
  Refused("GetTickCount");
  return Host().fakeTicks ? Host().ticks : GetTickCount();
}

DWORD WINAPI HookGetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD size) {
  const detail::HostLock hostLock;
  Refused("GetModuleFileNameW");
  State& host = Host();
  if (module != nullptr || !host.fakeProgram) return GetModuleFileNameW(module, buffer, size);
  const DWORD length = static_cast<DWORD>(host.programPath.size());
  if (length < size) {
    memcpy(buffer, host.programPath.c_str(), (length + 1) * sizeof(wchar_t));
    return length;
  }
  memcpy(buffer, host.programPath.data(), size * sizeof(wchar_t));
  SetLastError(ERROR_INSUFFICIENT_BUFFER);
  return size;
}

LSTATUS WINAPI HookRegOpenKeyExW(HKEY root, LPCWSTR subkey, DWORD options, REGSAM access, PHKEY key) {
  const detail::HostLock hostLock;
  State& host = Host();
  const bool machine = root == HKEY_LOCAL_MACHINE;
  host.registryOpens.push_back(std::string(machine ? "HKLM\\" : "other\\") +
                               (subkey != nullptr ? Utf8(subkey) : std::string()) +
                               Format(" access %lx", static_cast<unsigned long>(access)));
  if (Refused("RegOpenKeyExW")) return ERROR_OUTOFMEMORY;
  LSTATUS status = RegOpenKeyExW(machine && host.machineKey != nullptr ? host.machineKey : root, subkey,
                                 options, access, key);
  if (status == ERROR_SUCCESS)
    host.pluginKeys[reinterpret_cast<uintptr_t>(*key)] = Utf8(subkey ? subkey : L"");
  return status;
}

LSTATUS WINAPI HookRegCloseKey(HKEY key) {
  const detail::HostLock hostLock;
  Refused("RegCloseKey");
  if (Host().pluginKeys.erase(reinterpret_cast<uintptr_t>(key)) == 0)
    RecordError("the plug-in called RegCloseKey on " + Hex(key) + ", which it did not open");
  return RegCloseKey(key);
}

// Every wrapped call, by the name the DLL imports it by. The calls that take something (memory, a
// lock, a device context, a GDI object, a selection, bits) can be made to fail; the calls that
// give something back are only counted.
enum Failure { kCanFail, kOnlyCounted };

struct Hook {
  const char* name;
  void* address;
  Failure failure;
};

#define KPX_HOOK(name, failure) \
  { #name, reinterpret_cast < void*>(&Hook##name), failure }
const Hook kHooks[] = {
    KPX_HOOK(CreateDCA, kCanFail),
    KPX_HOOK(CreateCompatibleDC, kCanFail),
    KPX_HOOK(CreateCompatibleBitmap, kCanFail),
    KPX_HOOK(CreateDIBitmap, kCanFail),
    KPX_HOOK(CreatePalette, kCanFail),
    KPX_HOOK(DeleteDC, kOnlyCounted),
    KPX_HOOK(DeleteObject, kOnlyCounted),
    KPX_HOOK(GetDC, kCanFail),
    KPX_HOOK(ReleaseDC, kOnlyCounted),
    KPX_HOOK(SelectObject, kCanFail),
    KPX_HOOK(SelectPalette, kCanFail),
    KPX_HOOK(GetDIBits, kCanFail),
    KPX_HOOK(BitBlt, kCanFail),
    KPX_HOOK(GetObjectA, kCanFail),
    KPX_HOOK(GlobalAlloc, kCanFail),
    KPX_HOOK(GlobalReAlloc, kCanFail),
    KPX_HOOK(GlobalFree, kOnlyCounted),
    KPX_HOOK(GlobalLock, kCanFail),
    KPX_HOOK(GlobalUnlock, kOnlyCounted),
    KPX_HOOK(LoadLibraryExW, kCanFail),
    KPX_HOOK(FreeLibrary, kOnlyCounted),
    KPX_HOOK(GetTickCount, kOnlyCounted),
    KPX_HOOK(GetModuleFileNameW, kOnlyCounted),
    KPX_HOOK(RegOpenKeyExW, kCanFail),
    KPX_HOOK(RegCloseKey, kOnlyCounted),
};
#undef KPX_HOOK

const Hook* HookNamed(const char* name) {
  for (const Hook& hook : kHooks)
    if (strcmp(hook.name, name) == 0) return &hook;
  return nullptr;
}

bool IsSystemDll(const char* name) {
  return _stricmp(name, "KERNEL32.dll") == 0 || _stricmp(name, "USER32.dll") == 0 ||
         _stricmp(name, "GDI32.dll") == 0 || _stricmp(name, "ADVAPI32.dll") == 0;
}

}  // namespace

int PatchImports(HMODULE module,
                 const std::function<const void*(const char*, const char*, const void*)>& replace) {
  auto* base = reinterpret_cast<uint8_t*>(module);
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  // PE32 in the 32-bit build, PE32+ in the 64-bit one; a process loads only DLLs of its own kind.
  if (nt->OptionalHeader.Magic != IMAGE_NT_OPTIONAL_HDR_MAGIC) return 0;
  const IMAGE_DATA_DIRECTORY& directory = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (directory.VirtualAddress == 0) return 0;
  int patched = 0;
  for (auto* import = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + directory.VirtualAddress);
       import->Name != 0; ++import) {
    const char* dll = reinterpret_cast<const char*>(base + import->Name);
    DWORD namesAt = import->OriginalFirstThunk ? import->OriginalFirstThunk : import->FirstThunk;
    auto* names = reinterpret_cast<const IMAGE_THUNK_DATA*>(base + namesAt);
    auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + import->FirstThunk);
    for (; names->u1.AddressOfData != 0; ++names, ++slots) {
      if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
      const auto* byName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
      const void* current = reinterpret_cast<const void*>(static_cast<uintptr_t>(slots->u1.Function));
      const void* replacement = replace(dll, reinterpret_cast<const char*>(byName->Name), current);
      if (replacement == nullptr) continue;
      DWORD protection;
      if (!VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE, &protection))
        continue;
      // A 32-bit slot in a PE32 image, a 64-bit one in a PE32+ image: windows.h picks the thunk
      // layout of the build, which is that of the DLLs the build loads.
      slots->u1.Function =
          static_cast<decltype(slots->u1.Function)>(reinterpret_cast<uintptr_t>(replacement));
      VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, protection, &protection);
      ++patched;
    }
  }
  return patched;
}

int InterceptImports(HMODULE module) {
  const detail::HostLock hostLock;
  return PatchImports(module, [](const char* dll, const char* name, const void*) -> const void* {
    if (!IsSystemDll(dll)) return nullptr;
    const Hook* hook = HookNamed(name);
    return hook != nullptr ? hook->address : nullptr;
  });
}

void ForgetHostHandles(HGDIOBJ dc, HGDIOBJ bitmap, HGLOBAL block) {
  const detail::HostLock hostLock;
  State& host = Host();
  host.pluginGdi.erase(reinterpret_cast<uintptr_t>(dc));
  host.pluginGdi.erase(reinterpret_cast<uintptr_t>(bitmap));
  host.pluginBlocks.erase(reinterpret_cast<uintptr_t>(block));
  host.pluginLocks.erase(reinterpret_cast<uintptr_t>(block));
}

void ImportProblems(std::vector<std::string>* lines) {
  const detail::HostLock hostLock;
  State& host = Host();
  for (auto it = host.pluginGdi.begin(); it != host.pluginGdi.end();) {
    // Deleted by someone else (an HBITMAP handed to the test, say): nothing is left over.
    if (GetObjectType(reinterpret_cast<HGDIOBJ>(it->first)) == 0) {
      it = host.pluginGdi.erase(it);
      continue;
    }
    lines->push_back(Format("the plug-in's %s object %p was never deleted", it->second,
                            reinterpret_cast<void*>(it->first)));
    ++it;
  }
  for (const auto& [dc, count] : host.screenDCs)
    lines->push_back(
        Format("the plug-in's GetDC %p was never released (%d time(s))", reinterpret_cast<void*>(dc), count));
  // A registration copy may stay while the DLL is loaded, and no longer.
  for (const auto& [block, info] : host.pluginBlocks)
    if (!info.permanent)
      lines->push_back(Format("the plug-in's GlobalAlloc block %p of %lu bytes was never freed",
                              reinterpret_cast<void*>(block), static_cast<unsigned long>(info.bytes)));
    else if (host.plugin == nullptr)
      lines->push_back(
          Format("the plug-in's registration copy %p of %lu bytes was not freed when it was unloaded",
                 reinterpret_cast<void*>(block), static_cast<unsigned long>(info.bytes)));
  for (const auto& [key, path] : host.pluginKeys)
    lines->push_back(Format("the plug-in's registry key %p (%s) was never closed",
                            reinterpret_cast<void*>(key), path.c_str()));
  // A library may stay loaded while the DLL is, and no longer.
  if (host.plugin == nullptr) {
    for (const auto& [module, count] : host.pluginLibraries) {
      wchar_t path[MAX_PATH] = {};
      GetModuleFileNameW(reinterpret_cast<HMODULE>(module), path, MAX_PATH - 1);
      lines->push_back(
          Format("the plug-in's library %p (%s) was not freed when it was unloaded (%d reference(s))",
                 reinterpret_cast<void*>(module), Utf8(path).c_str(), count));
    }
  }
  for (const auto& [block, count] : host.pluginLocks) {
    // A picture's block left locked is reported with its picture.
    if (PictureOwningBlock(reinterpret_cast<HGLOBAL>(block)) != nullptr) continue;
    lines->push_back(
        Format("the plug-in left %p GlobalLock'ed %d time(s)", reinterpret_cast<void*>(block), count));
  }
  for (const auto& [key, object] : host.objects) {
    if (!object->live || object->kind != Kind::Graphics || object->graphics->dc == nullptr) continue;
    for (UINT kind : kSelectable)
      if (HGDIOBJ selected = PluginObjectSelected(object->graphics->dc, kind))
        lines->push_back(Format("the plug-in's %s object %p is still selected into %s's device context",
                                host.pluginGdi[reinterpret_cast<uintptr_t>(selected)],
                                static_cast<void*>(selected), Name(object.get()).c_str()));
  }
}

void ForgetWindowsCalls() {
  const detail::HostLock hostLock;
  Host().windowsCalls.clear();
  Host().windowsCallCounts.clear();
  Host().libraryLoads.clear();
  Host().registryOpens.clear();
}

}  // namespace testhost::detail

namespace testhost {

using namespace detail;

bool FailNthWindowsCall(const char* name, int n) {
  const detail::HostLock hostLock;
  const Hook* hook = HookNamed(name);
  if (hook == nullptr || hook->failure != kCanFail) {
    RecordError(std::string("FailNthWindowsCall: ") + name + " is not a call that can be made to fail");
    return false;
  }
  Host().failWindowsCall[name] = n < 0 ? 0 : n;
  return true;
}

int WindowsCallCount(const char* name) {
  const detail::HostLock hostLock;
  auto it = Host().windowsCallCounts.find(name);
  return it == Host().windowsCallCounts.end() ? 0 : it->second;
}

std::vector<std::string> WindowsCalls() {
  const detail::HostLock hostLock;
  return std::vector<std::string>(Host().windowsCalls.begin(), Host().windowsCalls.end());
}

void ClearWindowsCalls() {
  const detail::HostLock hostLock;
  ForgetWindowsCalls();
}

int WindowsCallsFailed() {
  const detail::HostLock hostLock;
  return Host().windowsCallsFailed;
}

std::vector<std::string> LibraryLoads() {
  const detail::HostLock hostLock;
  return Host().libraryLoads;
}

std::vector<std::string> RegistryOpens() {
  const detail::HostLock hostLock;
  return Host().registryOpens;
}

}  // namespace testhost
