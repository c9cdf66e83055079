// Watches the Windows objects a loaded module takes, by patching its import table: device
// contexts (GetDC / ReleaseDC, CreateDCA / CreateCompatibleDC / DeleteDC), bitmaps and palettes
// (CreateCompatibleBitmap, CreateDIBitmap, CreatePalette / DeleteObject), global blocks
// (GlobalAlloc, GlobalReAlloc / GlobalFree) and block locks (GlobalLock / GlobalUnlock). Wine's
// GetGuiResources always answers 0, so this is how tests see what is given back.
// A watched call can also be made to fail, without reaching Windows, to walk a failure path.
// The watch calls on to whatever the import slot held: the function itself, or the project's
// host's own counting wrappers, whose ledger then still sees every call that goes through.
// The patch lives in the module's memory: Install again after every load.
#ifndef KPX_TESTS_SUPPORT_GDI_WATCH_H
#define KPX_TESTS_SUPPORT_GDI_WATCH_H

#include <string>
#include <vector>

namespace gdiwatch {

// Patches the module's imports and forgets everything seen so far. False when the module is not
// loaded or imports none of the watched functions.
bool Install(const char* moduleName = "KPXPicturePlugin.dll");

// The watched calls the module made since Install, by name, in order.
const std::vector<std::string>& Calls();
int CallCount(const char* name);

// The Nth call from now (1-based) of that function fails as Windows would report it (null, 0 or
// FALSE), without reaching Windows. 0 turns it off.
void FailNth(const char* name, int n);

// Handles the module took and has not given back.
std::vector<void*> LiveObjects();  // bitmaps and palettes
std::vector<void*> LiveBlocks();   // global blocks

// The module handed the object or block on (to the caller or to the host): stop counting it.
// False when it was not live.
bool HandedOn(void* handle);

// "" when every context is released or deleted, every bitmap and palette deleted, every block
// freed and every lock undone; else one line per problem, including a context, object or block
// given back that the module never took.
std::string Problems();

}  // namespace gdiwatch

#endif
