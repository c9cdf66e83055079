/*
 * Install points a loaded module's import slots at the Watch functions. Each of these logs its
 * call and passes it on through gNext, and those that take something can be made to fail instead.
 * Handles the module obtains go into one shared State and leave it when given back, so whatever
 * remains there is owed, and a give-back with no matching entry becomes a problem line at once.
 * Install comes before FailNth and the queries, because it empties that State. Nothing here locks,
 * so the module's calls and the test's queries must not overlap on different threads.
 */
#include "support/gdi_watch.h"

#include <windows.h>

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <map>
#include <set>

namespace gdiwatch {
namespace {

struct State {
  std::vector<std::string> calls;
  // Calls left up to and including the one to fail, by function name; 0 means no request.
  std::map<std::string, int> failIn;
  std::map<HDC, const char*> contexts;  // what gives each back: "ReleaseDC" or "DeleteDC"
  std::set<HGDIOBJ> objects;
  std::set<HGLOBAL> blocks;
  // Locks less unlocks. An entry can stay behind at 0, so a reader has to test the count and not
  // just its presence.
  std::map<HGLOBAL, int> locks;
  std::vector<std::string> problems;
};

// Built on first use, so it is ready whatever the order in which static objects are initialised.
State& S() {
  static State state;
  return state;
}

// The format must hold exactly one %p. Text beyond 159 characters is cut off.
std::string Format(const char* format, const void* handle) {
  char text[160];
  snprintf(text, sizeof text, format, handle);
  return text;
}

// Records the call; true when it is the one to fail.
bool Enter(const char* name) {
  State& s = S();
  // Logged before the failure is decided, so a call made to fail still shows in Calls and
  // CallCount.
  s.calls.push_back(name);
  auto it = s.failIn.find(name);
  // After FailNth(name, 3) two calls leave 2 and then 1 and go through; the third reaches 0 and
  // fails. The 0 then stops the countdown, so one request fails one call.
  if (it == s.failIn.end() || it->second == 0) return false;
  return --it->second == 0;
}

// On a mismatch the entry stays, so a GetDC context passed to DeleteDC is reported here and again
// by Problems as not given back.
void GiveBackContext(HDC dc, const char* how) {
  auto it = S().contexts.find(dc);
  if (it == S().contexts.end() || strcmp(it->second, how) != 0) {
    S().problems.push_back(std::string(how) + Format(" of a context the module did not take that way: %p", dc));
    return;
  }
  S().contexts.erase(it);
}

// The names must be k plus the function's name, since KPX_WATCH pastes them together. kHookCount
// stays last because it sizes gNext.
enum HookIndex {
  kGetDC,
  kReleaseDC,
  kCreateDCA,
  kCreateCompatibleDC,
  kDeleteDC,
  kCreateCompatibleBitmap,
  kCreateDIBitmap,
  kCreatePalette,
  kDeleteObject,
  kSelectObject,
  kSelectPalette,
  kGetDIBits,
  kBitBlt,
  kGetObjectA,
  kGlobalAlloc,
  kGlobalReAlloc,
  kGlobalFree,
  kGlobalLock,
  kGlobalUnlock,
  kHookCount
};

// What the module's import slot held before the watch: the function itself, or another layer's
// wrapper (the project's host counts the same calls), which the watch then calls on to.
void* gNext[kHookCount];

// The real function also supplies the type, so the untyped slot is called with the right signature
// and calling convention.
template <typename Fn>
Fn Next(HookIndex index, Fn real) {
  return gNext[index] != nullptr ? reinterpret_cast<Fn>(gNext[index]) : real;
}

HDC WINAPI WatchGetDC(HWND window) {
  if (Enter("GetDC")) return nullptr;
  HDC dc = Next(kGetDC, &GetDC)(window);
  if (dc != nullptr) S().contexts[dc] = "ReleaseDC";
  return dc;
}
int WINAPI WatchReleaseDC(HWND window, HDC dc) {
  // Enter's answer is not used: giving back is logged and always goes on to Windows.
  Enter("ReleaseDC");
  GiveBackContext(dc, "ReleaseDC");
  return Next(kReleaseDC, &ReleaseDC)(window, dc);
}
HDC WINAPI WatchCreateDCA(LPCSTR driver, LPCSTR device, LPCSTR port, const DEVMODEA* mode) {
  if (Enter("CreateDCA")) return nullptr;
  HDC dc = Next(kCreateDCA, &CreateDCA)(driver, device, port, mode);
  if (dc != nullptr) S().contexts[dc] = "DeleteDC";
  return dc;
}
HDC WINAPI WatchCreateCompatibleDC(HDC dc) {
  if (Enter("CreateCompatibleDC")) return nullptr;
  HDC made = Next(kCreateCompatibleDC, &CreateCompatibleDC)(dc);
  if (made != nullptr) S().contexts[made] = "DeleteDC";
  return made;
}
BOOL WINAPI WatchDeleteDC(HDC dc) {
  Enter("DeleteDC");
  GiveBackContext(dc, "DeleteDC");
  return Next(kDeleteDC, &DeleteDC)(dc);
}
HBITMAP WINAPI WatchCreateCompatibleBitmap(HDC dc, int width, int height) {
  if (Enter("CreateCompatibleBitmap")) return nullptr;
  HBITMAP bitmap = Next(kCreateCompatibleBitmap, &CreateCompatibleBitmap)(dc, width, height);
  if (bitmap != nullptr) S().objects.insert(bitmap);
  return bitmap;
}
HBITMAP WINAPI WatchCreateDIBitmap(HDC dc, const BITMAPINFOHEADER* header, DWORD init, const void* bits,
                                   const BITMAPINFO* info, UINT usage) {
  if (Enter("CreateDIBitmap")) return nullptr;
  HBITMAP bitmap = Next(kCreateDIBitmap, &CreateDIBitmap)(dc, header, init, bits, info, usage);
  if (bitmap != nullptr) S().objects.insert(bitmap);
  return bitmap;
}
HPALETTE WINAPI WatchCreatePalette(const LOGPALETTE* logical) {
  if (Enter("CreatePalette")) return nullptr;
  HPALETTE palette = Next(kCreatePalette, &CreatePalette)(logical);
  if (palette != nullptr) S().objects.insert(palette);
  return palette;
}
BOOL WINAPI WatchDeleteObject(HGDIOBJ object) {
  Enter("DeleteObject");
  // Nothing erased means the handle was never recorded, was already deleted or was handed on. The
  // call still goes through.
  if (S().objects.erase(object) == 0)
    S().problems.push_back(Format("DeleteObject of an object the module did not make: %p", object));
  return Next(kDeleteObject, &DeleteObject)(object);
}
// Selecting does not change who must delete an object, so only the call is logged.
HGDIOBJ WINAPI WatchSelectObject(HDC dc, HGDIOBJ object) {
  if (Enter("SelectObject")) return nullptr;
  return Next(kSelectObject, &SelectObject)(dc, object);
}
HPALETTE WINAPI WatchSelectPalette(HDC dc, HPALETTE palette, BOOL background) {
  if (Enter("SelectPalette")) return nullptr;
  return Next(kSelectPalette, &SelectPalette)(dc, palette, background);
}
int WINAPI WatchGetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, void* bits, BITMAPINFO* info,
                          UINT usage) {
  if (Enter("GetDIBits")) return 0;
  return Next(kGetDIBits, &GetDIBits)(dc, bitmap, start, lines, bits, info, usage);
}
BOOL WINAPI WatchBitBlt(HDC dc, int x, int y, int width, int height, HDC source, int sx, int sy, DWORD rop) {
  if (Enter("BitBlt")) return FALSE;
  return Next(kBitBlt, &BitBlt)(dc, x, y, width, height, source, sx, sy, rop);
}
int WINAPI WatchGetObjectA(HANDLE object, int size, void* out) {
  if (Enter("GetObjectA")) return 0;
  return Next(kGetObjectA, &GetObjectA)(object, size, out);
}
HGLOBAL WINAPI WatchGlobalAlloc(UINT flags, SIZE_T bytes) {
  if (Enter("GlobalAlloc")) return nullptr;
  HGLOBAL block = Next(kGlobalAlloc, &GlobalAlloc)(flags, bytes);
  if (block != nullptr) S().blocks.insert(block);
  return block;
}
HGLOBAL WINAPI WatchGlobalReAlloc(HGLOBAL block, SIZE_T bytes, UINT flags) {
  if (Enter("GlobalReAlloc")) return nullptr;
  HGLOBAL grown = Next(kGlobalReAlloc, &GlobalReAlloc)(block, bytes, flags);
  // A null result leaves the old block valid and still owed, and an unchanged handle needs no
  // update. Only a new handle takes over the old one's entries.
  if (grown != nullptr && grown != block) {
    // Tied to the erase, so a block that was not on record does not become owed by being resized.
    if (S().blocks.erase(block) != 0) S().blocks.insert(grown);
    if (S().locks.count(block) != 0) {
      S().locks[grown] = S().locks[block];
      S().locks.erase(block);
    }
  }
  return grown;
}
HGLOBAL WINAPI WatchGlobalFree(HGLOBAL block) {
  Enter("GlobalFree");
  if (S().blocks.erase(block) == 0)
    S().problems.push_back(Format("GlobalFree of a block the module did not allocate: %p", block));
  if (S().locks.count(block) != 0 && S().locks[block] != 0)
    S().problems.push_back(Format("GlobalFree of a block the module holds locked: %p", block));
  // Windows may give the same handle value to a later block, which must start without old locks.
  S().locks.erase(block);
  return Next(kGlobalFree, &GlobalFree)(block);
}
LPVOID WINAPI WatchGlobalLock(HGLOBAL block) {
  if (Enter("GlobalLock")) return nullptr;
  void* address = Next(kGlobalLock, &GlobalLock)(block);
  if (address != nullptr) ++S().locks[block];
  return address;
}
BOOL WINAPI WatchGlobalUnlock(HGLOBAL block) {
  Enter("GlobalUnlock");
  // Indexing creates a missing entry at 0, so unlocking a block that was never locked gives -1 and
  // is reported.
  if (--S().locks[block] < 0) S().problems.push_back(Format("GlobalUnlock without a lock: %p", block));
  return Next(kGlobalUnlock, &GlobalUnlock)(block);
}

struct Hook {
  const char* name;
  HookIndex index;
  void* replacement;
};

// KPX_WATCH(GetDC) becomes {"GetDC", kGetDC, &WatchGetDC}. The text is compared with the import
// name, hence the A in CreateDCA and GetObjectA.
#define KPX_WATCH(name) {#name, k##name, reinterpret_cast<void*>(&Watch##name)}
const Hook kHooks[] = {
    KPX_WATCH(GetDC),
    KPX_WATCH(ReleaseDC),
    KPX_WATCH(CreateDCA),
    KPX_WATCH(CreateCompatibleDC),
    KPX_WATCH(DeleteDC),
    KPX_WATCH(CreateCompatibleBitmap),
    KPX_WATCH(CreateDIBitmap),
    KPX_WATCH(CreatePalette),
    KPX_WATCH(DeleteObject),
    KPX_WATCH(SelectObject),
    KPX_WATCH(SelectPalette),
    KPX_WATCH(GetDIBits),
    KPX_WATCH(BitBlt),
    KPX_WATCH(GetObjectA),
    KPX_WATCH(GlobalAlloc),
    KPX_WATCH(GlobalReAlloc),
    KPX_WATCH(GlobalFree),
    KPX_WATCH(GlobalLock),
    KPX_WATCH(GlobalUnlock),
};
#undef KPX_WATCH

const Hook* HookNamed(const char* name) {
  for (const Hook& hook : kHooks)
    if (strcmp(hook.name, name) == 0) return &hook;
  return nullptr;
}

// Points the slot at the watch, keeping what it held to call on to (unless it is the watch's own
// hook from an earlier Install on the same load).
bool PatchSlot(void** slot, const Hook& hook) {
  // The page holding the import slots may be read-only once the module is loaded, and writing to
  // it would then fault.
  DWORD old;
  if (!VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &old)) return false;
  // Storing the watch's own function here would make Next call it again without end.
  if (*slot != hook.replacement) gNext[hook.index] = *slot;
  *slot = hook.replacement;
  // The last argument has to be a valid pointer or the call fails, so old is reused.
  VirtualProtect(slot, sizeof *slot, old, &old);
  return true;
}

}  // namespace

bool Install(const char* moduleName) {
  // Happens even when Install then returns false. gNext is kept, since slots patched earlier may
  // still rely on it.
  S() = State{};
  // A module handle is its load address, from which the offsets in its headers are counted. No
  // reference is added.
  auto* base = reinterpret_cast<uint8_t*>(GetModuleHandleA(moduleName));
  if (base == nullptr) return false;
  auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
  auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& directory = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (directory.VirtualAddress == 0) return false;
  int patched = 0;
  for (auto* import = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + directory.VirtualAddress);
       import->Name != 0; ++import) {
    // The loader overwrites the slots with addresses, so without this separate table there are no
    // names to match.
    if (import->OriginalFirstThunk == 0) continue;
    auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + import->OriginalFirstThunk);
    auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + import->FirstThunk);
    // The two tables run in parallel: entry i names the function whose address is in slot i, and a
    // zero entry ends them.
    for (; names->u1.AddressOfData != 0; ++names, ++slots) {
      // An import by ordinal carries no name to look up.
      if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
      auto* byName = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
      const Hook* hook = HookNamed(reinterpret_cast<const char*>(byName->Name));
      if (hook != nullptr && PatchSlot(reinterpret_cast<void**>(&slots->u1.Function), *hook)) ++patched;
    }
  }
  return patched > 0;
}

// This is the live log, not a copy: it grows with later calls and Install empties it.
const std::vector<std::string>& Calls() { return S().calls; }

int CallCount(const char* name) {
  return static_cast<int>(std::count(S().calls.begin(), S().calls.end(), std::string(name)));
}

// Replaces an earlier request for the same function; calls already made do not count.
void FailNth(const char* name, int n) { S().failIn[name] = n; }

// In order of handle value, not of creation.
std::vector<void*> LiveObjects() { return std::vector<void*>(S().objects.begin(), S().objects.end()); }

std::vector<void*> LiveBlocks() { return std::vector<void*>(S().blocks.begin(), S().blocks.end()); }

bool HandedOn(void* handle) {
  if (S().objects.erase(static_cast<HGDIOBJ>(handle)) != 0) return true;
  if (S().blocks.erase(static_cast<HGLOBAL>(handle)) != 0) {
    // Locks go too, so a block handed on while locked is not reported. Contexts cannot be handed
    // on.
    S().locks.erase(static_cast<HGLOBAL>(handle));
    return true;
  }
  return false;
}

// Wrong give-backs come first, in the order they happened, then what is still owed. Nothing is
// cleared, so asking twice gives the same text.
std::string Problems() {
  const State& s = S();
  std::string text;
  for (const std::string& problem : s.problems) text += problem + "\n";
  for (const auto& [dc, how] : s.contexts) text += Format("a context not given back: %p", dc) + " (" + how + ")\n";
  for (HGDIOBJ object : s.objects) text += Format("a bitmap or palette not deleted: %p", object) + "\n";
  for (HGLOBAL block : s.blocks) text += Format("a global block not freed: %p", block) + "\n";
  for (const auto& [block, count] : s.locks)
    if (count != 0) text += Format("a block left GlobalLock'ed: %p", block) + "\n";
  return text;
}

}  // namespace gdiwatch
