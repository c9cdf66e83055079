// The probe plug-in: one global method per Windows resource operation, handles as integers.
#include <windows.h>

#include "core/abi.h"

namespace {

// Set by REALPluginMain before it registers the methods, because Entry calls through it for host
// functions.
HostResolver gResolve;
HGLOBAL gRegistrationCopy;
// Starts false and is only ever set to true, so one call of KeepCopyAfterUnload holds until the
// DLL is unloaded.
bool gKeepCopy;

// Asks the host for the function at each use instead of caching it. The cast checks nothing, so
// the name and Fn must describe the same host function.
template <typename Fn>
Fn Entry(const char* name) {
  return reinterpret_cast<Fn>(gResolve(name));
}

// Handles travel as the host's Integer, which is pointer-sized in both builds.
HostInteger AsInteger(const void* handle) { return reinterpret_cast<HostInteger>(handle); }
template <typename H>
H AsHandle(HostInteger value) {
  return reinterpret_cast<H>(value);
}

// The screen DC only supplies the colour format, so it goes back before the bitmap is returned.
// The caller then owns the bitmap.
HostInteger KPX_CDECL MakeBitmap() {
  HDC screen = GetDC(nullptr);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, 4, 4);
  ReleaseDC(nullptr, screen);
  return AsInteger(bitmap);
}
HostInteger KPX_CDECL KeepScreenDC() { return AsInteger(GetDC(nullptr)); }
void KPX_CDECL ReleaseScreenDC(HostInteger dc) { ReleaseDC(nullptr, AsHandle<HDC>(dc)); }
// The handle of a movable block is not its address: the number is meant for LockBlock, UnlockBlock
// and FreeBlock.
HostInteger KPX_CDECL AllocateBlock(HostInteger bytes) {
  return AsInteger(GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, static_cast<SIZE_T>(bytes)));
}
// The address from GlobalLock is dropped. What stays is a lock count one higher, which UnlockBlock
// lowers again.
void KPX_CDECL LockBlock(HostInteger block) { GlobalLock(AsHandle<HGLOBAL>(block)); }
void KPX_CDECL UnlockBlock(HostInteger block) { GlobalUnlock(AsHandle<HGLOBAL>(block)); }
void KPX_CDECL FreeBlock(HostInteger block) { GlobalFree(AsHandle<HGLOBAL>(block)); }
uint32_t KPX_CDECL DeleteGraphicsDC(GraphicsRef graphics) {
  return DeleteDC(static_cast<HDC>(Entry<REALGraphicsDCFn>("REALGraphicsDC")(graphics))) ? 1u : 0u;
}
HostInteger KPX_CDECL PictureBlock(PictureRef picture) {
  // Zeroed first, so the result is 0 if the lock call fills nothing in. The handle is read from
  // this local after the picture is unlocked.
  PictureDescription description = {};
  Entry<LockPictureDescriptionFn>("lockPictureDescription")(picture, &description);
  Entry<UnlockPictureDescriptionFn>("unlockPictureDescription")(picture);
  return static_cast<HostInteger>(description.handle);
}
PictureRef KPX_CDECL HandOver(HostInteger block) {
  return Entry<REALBuildPictureFromDIBFn>("REALBuildPictureFromDIB")(static_cast<uint32_t>(block), 1);
}
void KPX_CDECL Balanced() {
  HDC memory = CreateCompatibleDC(nullptr);
  HBITMAP bitmap = CreateCompatibleBitmap(memory, 2, 2);
  HGDIOBJ previous = SelectObject(memory, bitmap);
  // The previous bitmap goes back in first, because GDI objects must be out of a DC before they
  // are deleted.
  SelectObject(memory, previous);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, GetDC(nullptr));
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 16);
  GlobalLock(block);
  GlobalUnlock(block);
  GlobalFree(block);
}

// Takes the bitmap steps of Balanced in another order: DeleteObject runs while the bitmap is still
// selected.
void KPX_CDECL DeleteWhileSelected() {
  HDC memory = CreateCompatibleDC(nullptr);
  HBITMAP bitmap = CreateCompatibleBitmap(memory, 2, 2);
  HGDIOBJ previous = SelectObject(memory, bitmap);
  DeleteObject(bitmap);
  SelectObject(memory, previous);
  DeleteDC(memory);
}
void KPX_CDECL ReleaseWithPaletteSelected() {
  HDC screen = GetDC(nullptr);
  // LOGPALETTE itself has room for one entry, so a palette of one colour needs no larger
  // allocation.
  LOGPALETTE logical = {0x300, 1, {{10, 20, 30, 0}}};
  HPALETTE palette = CreatePalette(&logical);
  HPALETTE previous = SelectPalette(screen, palette, FALSE);
  ReleaseDC(nullptr, screen);
  // Selected out of a context of its own before it goes.
  HDC memory = CreateCompatibleDC(nullptr);
  SelectPalette(memory, palette, FALSE);
  SelectPalette(memory, previous, FALSE);
  DeleteDC(memory);
  DeleteObject(palette);
}
// The palette is still selected when its handle is returned; the caller keeps the number for
// PutBackPalette.
HostInteger KPX_CDECL SelectPaletteInto(GraphicsRef graphics) {
  LOGPALETTE logical = {0x300, 1, {{1, 2, 3, 0}}};
  HPALETTE palette = CreatePalette(&logical);
  SelectPalette(static_cast<HDC>(Entry<REALGraphicsDCFn>("REALGraphicsDC")(graphics)), palette, FALSE);
  return AsInteger(palette);
}
void KPX_CDECL PutBackPalette(GraphicsRef graphics, HostInteger palette) {
  // The stock palette takes the place of the caller's palette before that one is deleted.
  SelectPalette(static_cast<HDC>(Entry<REALGraphicsDCFn>("REALGraphicsDC")(graphics)),
                static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE)), FALSE);
  DeleteObject(AsHandle<HGDIOBJ>(palette));
}
void KPX_CDECL DeleteStockBrush() { DeleteObject(GetStockObject(GRAY_BRUSH)); }
// The registration copy stays when the DLL is unloaded, as a plug-in that forgot it would leave it.
void KPX_CDECL KeepCopyAfterUnload() { gKeepCopy = true; }
// A library loaded by full path and never freed.
void KPX_CDECL KeepLibrary() {
  // The directory takes at most 259 characters and the file name adds 12, so 272 with the
  // terminator fit into 276.
  wchar_t path[MAX_PATH + 16] = {};
  const UINT length = GetSystemDirectoryW(path, MAX_PATH);
  // The call returns 0 on failure and the size it needs when the buffer is too small; neither
  // leaves a path to append to.
  if (length == 0 || length >= MAX_PATH) return;
  lstrcatW(path, L"\\version.dll");
  LoadLibraryExW(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

MethodDefinition ProbeMethod(const void* handler, const char* declaration) {
  MethodDefinition method{};
  method.handler = handler;
  method.declaration = declaration;
  return method;
}
#define PROBE_METHOD(handler, declaration) ProbeMethod(reinterpret_cast<const void*>(&handler), declaration)
// The host calls a handler by its declaration text, so parameters and result must agree with the
// C++ signature: integer with HostInteger, boolean with uint32_t.
MethodDefinition gMethods[] = {
    PROBE_METHOD(MakeBitmap, "MakeBitmap as integer"),
    PROBE_METHOD(KeepScreenDC, "KeepScreenDC as integer"),
    PROBE_METHOD(ReleaseScreenDC, "ReleaseScreenDC(dc as integer)"),
    PROBE_METHOD(AllocateBlock, "AllocateBlock(bytes as integer) as integer"),
    PROBE_METHOD(LockBlock, "LockBlock(block as integer)"),
    PROBE_METHOD(UnlockBlock, "UnlockBlock(block as integer)"),
    PROBE_METHOD(FreeBlock, "FreeBlock(block as integer)"),
    PROBE_METHOD(DeleteGraphicsDC, "DeleteGraphicsDC(g as graphics) as boolean"),
    PROBE_METHOD(PictureBlock, "PictureBlock(p as picture) as integer"),
    PROBE_METHOD(HandOver, "HandOver(block as integer) as picture"),
    PROBE_METHOD(Balanced, "Balanced"),
    PROBE_METHOD(DeleteWhileSelected, "DeleteWhileSelected"),
    PROBE_METHOD(ReleaseWithPaletteSelected, "ReleaseWithPaletteSelected"),
    PROBE_METHOD(SelectPaletteInto, "SelectPaletteInto(g as graphics) as integer"),
    PROBE_METHOD(PutBackPalette, "PutBackPalette(g as graphics, palette as integer)"),
    PROBE_METHOD(DeleteStockBrush, "DeleteStockBrush"),
    PROBE_METHOD(KeepCopyAfterUnload, "KeepCopyAfterUnload"),
    PROBE_METHOD(KeepLibrary, "KeepLibrary"),
};
#undef PROBE_METHOD

}  // namespace

extern "C" __declspec(dllexport) void KPX_CDECL REALPluginMain(HostResolver resolve) {
  // Must come first: the Entry call below already goes through gResolve.
  gResolve = resolve;
  // Kept while the DLL is loaded, as registration copies are.
  gRegistrationCopy = GlobalAlloc(GMEM_FIXED, 32);
  auto registerMethod = Entry<PluginRegisterMethodFn>("PluginRegisterMethod");
  // Taken by reference, so the host receives the address of the static table's element and not of
  // a loop copy.
  for (MethodDefinition& method : gMethods) registerMethod(&method);
}

// Unloaded by FreeLibrary: the registration copy goes back, unless a test asked otherwise.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
  // A non-null reserved means the process is ending, when the system reclaims the memory itself.
  // The handle is still null if REALPluginMain never ran.
  if (reason == DLL_PROCESS_DETACH && reserved == nullptr && !gKeepCopy && gRegistrationCopy != nullptr)
    GlobalFree(gRegistrationCopy);
  return TRUE;
}
