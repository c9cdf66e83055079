// Counting the Windows objects a loaded plug-in takes and gives back, by redirecting the
// KERNEL32, USER32 and GDI32 imports of its DLL to counting wrappers (Wine's GetGuiResources
// always answers 0). Tracked: GDI objects and device contexts it makes, screen device contexts it
// gets, global memory blocks it allocates, and its GlobalLock/GlobalUnlock balance. Blocks it
// allocates inside REALPluginMain are registration copies that stay for the life of the DLL; a
// block handed over to REALBuildPictureFromDIB becomes the host's.
//
// The wrappers also refuse to let the plug-in destroy what is the host's (a picture's block, a
// graphics object's device context or bitmap): that is a host error and nothing is destroyed.
#include <string.h>

#include "testhost/host_state.h"

namespace testhost::detail {

namespace {

void TrackGdi(HGDIOBJ object, const char* maker) {
  if (object != nullptr) Host().pluginGdi[reinterpret_cast<uintptr_t>(object)] = maker;
}

std::string Hex(const void* handle) { return Format("%p", handle); }

HDC WINAPI HookCreateDCA(LPCSTR driver, LPCSTR device, LPCSTR port, const DEVMODEA* mode) {
  HDC dc = CreateDCA(driver, device, port, mode);
  TrackGdi(dc, "CreateDCA");
  return dc;
}
HDC WINAPI HookCreateCompatibleDC(HDC dc) {
  HDC result = CreateCompatibleDC(dc);
  TrackGdi(result, "CreateCompatibleDC");
  return result;
}
HBITMAP WINAPI HookCreateCompatibleBitmap(HDC dc, int width, int height) {
  HBITMAP result = CreateCompatibleBitmap(dc, width, height);
  TrackGdi(result, "CreateCompatibleBitmap");
  return result;
}
HBITMAP WINAPI HookCreateDIBitmap(HDC dc, const BITMAPINFOHEADER* header, DWORD init, const void* bits,
                                  const BITMAPINFO* info, UINT usage) {
  HBITMAP result = CreateDIBitmap(dc, header, init, bits, info, usage);
  TrackGdi(result, "CreateDIBitmap");
  return result;
}
HBITMAP WINAPI HookCreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section,
                                    DWORD offset) {
  HBITMAP result = CreateDIBSection(dc, info, usage, bits, section, offset);
  TrackGdi(result, "CreateDIBSection");
  return result;
}
HBITMAP WINAPI HookCreateBitmap(int width, int height, UINT planes, UINT bitCount, const void* bits) {
  HBITMAP result = CreateBitmap(width, height, planes, bitCount, bits);
  TrackGdi(result, "CreateBitmap");
  return result;
}
HPALETTE WINAPI HookCreatePalette(const LOGPALETTE* palette) {
  HPALETTE result = CreatePalette(palette);
  TrackGdi(result, "CreatePalette");
  return result;
}
HPEN WINAPI HookCreatePen(int style, int width, COLORREF color) {
  HPEN result = CreatePen(style, width, color);
  TrackGdi(result, "CreatePen");
  return result;
}
HBRUSH WINAPI HookCreateSolidBrush(COLORREF color) {
  HBRUSH result = CreateSolidBrush(color);
  TrackGdi(result, "CreateSolidBrush");
  return result;
}
HBRUSH WINAPI HookCreateBrushIndirect(const LOGBRUSH* brush) {
  HBRUSH result = CreateBrushIndirect(brush);
  TrackGdi(result, "CreateBrushIndirect");
  return result;
}
HBRUSH WINAPI HookCreatePatternBrush(HBITMAP bitmap) {
  HBRUSH result = CreatePatternBrush(bitmap);
  TrackGdi(result, "CreatePatternBrush");
  return result;
}
HRGN WINAPI HookCreateRectRgn(int left, int top, int right, int bottom) {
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
  if (!MayDestroy(dc, "DeleteDC")) return FALSE;
  if (Host().screenDCs.count(reinterpret_cast<uintptr_t>(dc)) != 0)
    RecordError("the plug-in called DeleteDC on " + Hex(dc) + " from GetDC, which wants ReleaseDC");
  BOOL result = DeleteDC(dc);
  Untrack(dc, result, "DeleteDC");
  return result;
}

BOOL WINAPI HookDeleteObject(HGDIOBJ object) {
  if (!MayDestroy(object, "DeleteObject")) return FALSE;
  BOOL result = DeleteObject(object);
  Untrack(object, result, "DeleteObject");
  return result;
}

HDC WINAPI HookGetDC(HWND window) {
  HDC dc = GetDC(window);
  if (dc != nullptr) ++Host().screenDCs[reinterpret_cast<uintptr_t>(dc)];
  return dc;
}

int WINAPI HookReleaseDC(HWND window, HDC dc) {
  if (!MayDestroy(dc, "ReleaseDC")) return 0;
  auto& screenDCs = Host().screenDCs;
  auto it = screenDCs.find(reinterpret_cast<uintptr_t>(dc));
  if (it == screenDCs.end()) {
    RecordError("the plug-in called ReleaseDC on " + Hex(dc) + ", which it did not get from GetDC");
  } else if (--it->second == 0) {
    screenDCs.erase(it);
  }
  return ReleaseDC(window, dc);
}

HGLOBAL WINAPI HookGlobalAlloc(UINT flags, SIZE_T bytes) {
  HGLOBAL block = GlobalAlloc(flags, bytes);
  if (block != nullptr) Host().pluginBlocks[reinterpret_cast<uintptr_t>(block)] = {bytes, Host().inPluginMain};
  return block;
}

HGLOBAL WINAPI HookGlobalReAlloc(HGLOBAL block, SIZE_T bytes, UINT flags) {
  if (Object* picture = PictureOwningBlock(block)) {
    RecordError("the plug-in called GlobalReAlloc on the block of " + Name(picture) + ", which is the host's");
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
  if (Object* picture = PictureOwningBlock(block)) {
    RecordError("the plug-in called GlobalFree on the block of " + Name(picture) + ", which is the host's");
    return block;
  }
  State& host = Host();
  auto locks = host.pluginLocks.find(reinterpret_cast<uintptr_t>(block));
  if (locks != host.pluginLocks.end() && locks->second > 0)
    RecordError(Format("the plug-in freed %s while it held %d GlobalLock(s) on it", Hex(block).c_str(), locks->second));
  HGLOBAL result = GlobalFree(block);
  if (result == nullptr) {
    host.pluginBlocks.erase(reinterpret_cast<uintptr_t>(block));
    host.pluginLocks.erase(reinterpret_cast<uintptr_t>(block));
  }
  return result;
}

LPVOID WINAPI HookGlobalLock(HGLOBAL block) {
  void* bytes = GlobalLock(block);
  if (bytes != nullptr) ++Host().pluginLocks[reinterpret_cast<uintptr_t>(block)];
  return bytes;
}

BOOL WINAPI HookGlobalUnlock(HGLOBAL block) {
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

#define KPX_HOOK(name) {#name, reinterpret_cast<void*>(&Hook##name)}
const Hook kHooks[] = {
    KPX_HOOK(CreateDCA),          KPX_HOOK(CreateCompatibleDC), KPX_HOOK(CreateCompatibleBitmap),
    KPX_HOOK(CreateDIBitmap),     KPX_HOOK(CreateDIBSection),   KPX_HOOK(CreateBitmap),
    KPX_HOOK(CreatePalette),      KPX_HOOK(CreatePen),          KPX_HOOK(CreateSolidBrush),
    KPX_HOOK(CreateBrushIndirect), KPX_HOOK(CreatePatternBrush), KPX_HOOK(CreateRectRgn),
    KPX_HOOK(DeleteDC),           KPX_HOOK(DeleteObject),       KPX_HOOK(GetDC),
    KPX_HOOK(ReleaseDC),          KPX_HOOK(GlobalAlloc),        KPX_HOOK(GlobalReAlloc),
    KPX_HOOK(GlobalFree),         KPX_HOOK(GlobalLock),         KPX_HOOK(GlobalUnlock),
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
      if (!VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE, &protection)) continue;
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
    lines->push_back(Format("the plug-in's GetDC %p was never released (%d time(s))", reinterpret_cast<void*>(dc), count));
  for (const auto& [block, info] : host.pluginBlocks)
    if (!info.permanent)
      lines->push_back(Format("the plug-in's GlobalAlloc block %p of %lu bytes was never freed",
                              reinterpret_cast<void*>(block), static_cast<unsigned long>(info.bytes)));
  for (const auto& [block, count] : host.pluginLocks) {
    // A picture's block left locked is reported with its picture.
    if (PictureOwningBlock(reinterpret_cast<HGLOBAL>(block)) != nullptr) continue;
    lines->push_back(Format("the plug-in left %p GlobalLock'ed %d time(s)", reinterpret_cast<void*>(block), count));
  }
}

}  // namespace testhost::detail
