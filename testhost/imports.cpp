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
// the test asks fails as Windows reports a failure, without reaching Windows.
#include <string.h>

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

HDC WINAPI HookCreateDCA(LPCSTR driver, LPCSTR device, LPCSTR port, const DEVMODEA* mode) {
  if (Refused("CreateDCA")) return Failed<HDC>();
  HDC dc = CreateDCA(driver, device, port, mode);
  TrackGdi(dc, "CreateDCA");
  return dc;
}
HDC WINAPI HookCreateCompatibleDC(HDC dc) {
  if (Refused("CreateCompatibleDC")) return Failed<HDC>();
  HDC result = CreateCompatibleDC(dc);
  TrackGdi(result, "CreateCompatibleDC");
  return result;
}
HBITMAP WINAPI HookCreateCompatibleBitmap(HDC dc, int width, int height) {
  if (Refused("CreateCompatibleBitmap")) return Failed<HBITMAP>();
  HBITMAP result = CreateCompatibleBitmap(dc, width, height);
  TrackGdi(result, "CreateCompatibleBitmap");
  return result;
}
HBITMAP WINAPI HookCreateDIBitmap(HDC dc, const BITMAPINFOHEADER* header, DWORD init, const void* bits,
                                  const BITMAPINFO* info, UINT usage) {
  if (Refused("CreateDIBitmap")) return Failed<HBITMAP>();
  HBITMAP result = CreateDIBitmap(dc, header, init, bits, info, usage);
  TrackGdi(result, "CreateDIBitmap");
  return result;
}
HBITMAP WINAPI HookCreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section,
                                    DWORD offset) {
  if (Refused("CreateDIBSection")) return Failed<HBITMAP>();
  HBITMAP result = CreateDIBSection(dc, info, usage, bits, section, offset);
  TrackGdi(result, "CreateDIBSection");
  return result;
}
HBITMAP WINAPI HookCreateBitmap(int width, int height, UINT planes, UINT bitCount, const void* bits) {
  if (Refused("CreateBitmap")) return Failed<HBITMAP>();
  HBITMAP result = CreateBitmap(width, height, planes, bitCount, bits);
  TrackGdi(result, "CreateBitmap");
  return result;
}
HPALETTE WINAPI HookCreatePalette(const LOGPALETTE* palette) {
  if (Refused("CreatePalette")) return Failed<HPALETTE>();
  HPALETTE result = CreatePalette(palette);
  TrackGdi(result, "CreatePalette");
  return result;
}
HPEN WINAPI HookCreatePen(int style, int width, COLORREF color) {
  if (Refused("CreatePen")) return Failed<HPEN>();
  HPEN result = CreatePen(style, width, color);
  TrackGdi(result, "CreatePen");
  return result;
}
HBRUSH WINAPI HookCreateSolidBrush(COLORREF color) {
  if (Refused("CreateSolidBrush")) return Failed<HBRUSH>();
  HBRUSH result = CreateSolidBrush(color);
  TrackGdi(result, "CreateSolidBrush");
  return result;
}
HBRUSH WINAPI HookCreateBrushIndirect(const LOGBRUSH* brush) {
  if (Refused("CreateBrushIndirect")) return Failed<HBRUSH>();
  HBRUSH result = CreateBrushIndirect(brush);
  TrackGdi(result, "CreateBrushIndirect");
  return result;
}
HBRUSH WINAPI HookCreatePatternBrush(HBITMAP bitmap) {
  if (Refused("CreatePatternBrush")) return Failed<HBRUSH>();
  HBRUSH result = CreatePatternBrush(bitmap);
  TrackGdi(result, "CreatePatternBrush");
  return result;
}
HRGN WINAPI HookCreateRectRgn(int left, int top, int right, int bottom) {
  if (Refused("CreateRectRgn")) return Failed<HRGN>();
  HRGN result = CreateRectRgn(left, top, right, bottom);
  TrackGdi(result, "CreateRectRgn");
  return result;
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
  if (Refused("GetDC")) return Failed<HDC>(ERROR_INVALID_HANDLE);
  HDC dc = GetDC(window);
  if (dc != nullptr) ++Host().screenDCs[reinterpret_cast<uintptr_t>(dc)];
  return dc;
}

int WINAPI HookReleaseDC(HWND window, HDC dc) {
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
  if (Refused("SelectObject")) return Failed<HGDIOBJ>(ERROR_INVALID_PARAMETER);
  return SelectObject(dc, object);
}

HPALETTE WINAPI HookSelectPalette(HDC dc, HPALETTE palette, BOOL background) {
  if (Refused("SelectPalette")) return Failed<HPALETTE>(ERROR_INVALID_PARAMETER);
  return SelectPalette(dc, palette, background);
}

int WINAPI HookGetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, void* bits, BITMAPINFO* info,
                         UINT usage) {
  if (Refused("GetDIBits")) return Failed<int>(ERROR_INVALID_PARAMETER);
  return GetDIBits(dc, bitmap, start, lines, bits, info, usage);
}

BOOL WINAPI HookBitBlt(HDC dc, int x, int y, int width, int height, HDC source, int sx, int sy, DWORD rop) {
  if (Refused("BitBlt")) return Failed<BOOL>(ERROR_INVALID_PARAMETER);
  return BitBlt(dc, x, y, width, height, source, sx, sy, rop);
}

int WINAPI HookGetObjectA(HANDLE object, int size, void* out) {
  if (Refused("GetObjectA")) return Failed<int>(ERROR_INVALID_HANDLE);
  return GetObjectA(object, size, out);
}

HGLOBAL WINAPI HookGlobalAlloc(UINT flags, SIZE_T bytes) {
  if (Refused("GlobalAlloc")) return Failed<HGLOBAL>();
  HGLOBAL block = GlobalAlloc(flags, bytes);
  if (block != nullptr)
    Host().pluginBlocks[reinterpret_cast<uintptr_t>(block)] = {bytes, Host().inPluginMain};
  return block;
}

HGLOBAL WINAPI HookGlobalReAlloc(HGLOBAL block, SIZE_T bytes, UINT flags) {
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
  if (Refused("GlobalLock")) return Failed<LPVOID>(ERROR_INVALID_HANDLE);
  void* bytes = GlobalLock(block);
  if (bytes != nullptr) ++Host().pluginLocks[reinterpret_cast<uintptr_t>(block)];
  return bytes;
}

BOOL WINAPI HookGlobalUnlock(HGLOBAL block) {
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

struct Hook {
  const char* name;
  void* address;
};

#define KPX_HOOK(name) \
  { #name, reinterpret_cast < void*>(&Hook##name) }
const Hook kHooks[] = {
    KPX_HOOK(CreateDCA),
    KPX_HOOK(CreateCompatibleDC),
    KPX_HOOK(CreateCompatibleBitmap),
    KPX_HOOK(CreateDIBitmap),
    KPX_HOOK(CreateDIBSection),
    KPX_HOOK(CreateBitmap),
    KPX_HOOK(CreatePalette),
    KPX_HOOK(CreatePen),
    KPX_HOOK(CreateSolidBrush),
    KPX_HOOK(CreateBrushIndirect),
    KPX_HOOK(CreatePatternBrush),
    KPX_HOOK(CreateRectRgn),
    KPX_HOOK(DeleteDC),
    KPX_HOOK(DeleteObject),
    KPX_HOOK(GetDC),
    KPX_HOOK(ReleaseDC),
    KPX_HOOK(SelectObject),
    KPX_HOOK(SelectPalette),
    KPX_HOOK(GetDIBits),
    KPX_HOOK(BitBlt),
    KPX_HOOK(GetObjectA),
    KPX_HOOK(GlobalAlloc),
    KPX_HOOK(GlobalReAlloc),
    KPX_HOOK(GlobalFree),
    KPX_HOOK(GlobalLock),
    KPX_HOOK(GlobalUnlock),
};

// The calls that take something and so can be made to fail; the others are only counted.
const char* const kFailable[] = {
    "CreateDCA",
    "CreateCompatibleDC",
    "CreateCompatibleBitmap",
    "CreateDIBitmap",
    "CreateDIBSection",
    "CreateBitmap",
    "CreatePalette",
    "CreatePen",
    "CreateSolidBrush",
    "CreateBrushIndirect",
    "CreatePatternBrush",
    "CreateRectRgn",
    "GetDC",
    "SelectObject",
    "SelectPalette",
    "GetDIBits",
    "BitBlt",
    "GetObjectA",
    "GlobalAlloc",
    "GlobalReAlloc",
    "GlobalLock",
};
#undef KPX_HOOK

void* HookNamed(const char* name) {
  for (const Hook& hook : kHooks)
    if (strcmp(hook.name, name) == 0) return hook.address;
  return nullptr;
}

bool IsSystemDll(const char* name) {
  return _stricmp(name, "KERNEL32.dll") == 0 || _stricmp(name, "USER32.dll") == 0 ||
         _stricmp(name, "GDI32.dll") == 0;
}

}  // namespace

int InterceptImports(HMODULE module) {
  auto* base = reinterpret_cast<uint8_t*>(module);
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& directory = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (directory.VirtualAddress == 0) return 0;
  int patched = 0;
  for (auto* import = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + directory.VirtualAddress);
       import->Name != 0; ++import) {
    if (!IsSystemDll(reinterpret_cast<const char*>(base + import->Name))) continue;
    DWORD namesAt = import->OriginalFirstThunk ? import->OriginalFirstThunk : import->FirstThunk;
    auto* names = reinterpret_cast<const IMAGE_THUNK_DATA*>(base + namesAt);
    auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + import->FirstThunk);
    for (; names->u1.AddressOfData != 0; ++names, ++slots) {
      if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
      const auto* byName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
      void* hook = HookNamed(reinterpret_cast<const char*>(byName->Name));
      if (hook == nullptr) continue;
      DWORD protection;
      if (!VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE, &protection))
        continue;
      slots->u1.Function = static_cast<DWORD>(reinterpret_cast<uintptr_t>(hook));
      VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, protection, &protection);
      ++patched;
    }
  }
  return patched;
}

void ForgetHostHandles(HGDIOBJ dc, HGDIOBJ bitmap, HGLOBAL block) {
  State& host = Host();
  host.pluginGdi.erase(reinterpret_cast<uintptr_t>(dc));
  host.pluginGdi.erase(reinterpret_cast<uintptr_t>(bitmap));
  host.pluginBlocks.erase(reinterpret_cast<uintptr_t>(block));
  host.pluginLocks.erase(reinterpret_cast<uintptr_t>(block));
}

void ImportProblems(std::vector<std::string>* lines) {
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
  for (const auto& [block, info] : host.pluginBlocks)
    if (!info.permanent)
      lines->push_back(Format("the plug-in's GlobalAlloc block %p of %lu bytes was never freed",
                              reinterpret_cast<void*>(block), static_cast<unsigned long>(info.bytes)));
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
  Host().windowsCalls.clear();
  Host().windowsCallCounts.clear();
}

}  // namespace testhost::detail

namespace testhost {

using namespace detail;

bool FailNthWindowsCall(const char* name, int n) {
  for (const char* failable : kFailable) {
    if (strcmp(failable, name) != 0) continue;
    Host().failWindowsCall[name] = n < 0 ? 0 : n;
    return true;
  }
  RecordError(std::string("FailNthWindowsCall: ") + name + " is not a call that can be made to fail");
  return false;
}

int WindowsCallCount(const char* name) {
  auto it = Host().windowsCallCounts.find(name);
  return it == Host().windowsCallCounts.end() ? 0 : it->second;
}

std::vector<std::string> WindowsCalls() {
  return std::vector<std::string>(Host().windowsCalls.begin(), Host().windowsCalls.end());
}

void ClearWindowsCalls() { ForgetWindowsCalls(); }

int WindowsCallsFailed() { return Host().windowsCallsFailed; }

}  // namespace testhost
