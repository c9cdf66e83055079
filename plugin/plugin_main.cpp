#include <windows.h>

#include "host/entry_points.h"
#include "plugin/catalogue.h"
#include "plugin/own_floating_point.h"
#include "qdpict/quickdraw.h"

namespace {

// The host's version is a double, compared under the plug-in's own floating-point state.
void StartPlugin(HostResolver resolver) {
  SetHostResolver(resolver);
  host::RegisterPluginVersion(kPluginInterfaceVersion);
  RegisterPlugin();
}

}  // namespace

// The one export. The host calls it once, after loading the library, with its resolver.
extern "C" __declspec(dllexport) void KPX_CDECL REALPluginMain(HostResolver resolver) {
  OwnFloatingPoint<StartPlugin>::Entry(resolver);
}

// Unloaded by FreeLibrary (reserved is null): the registration copies and QuickTime go back, so
// that a host that unloads and reloads plug-ins does not grow. At process exit (reserved not
// null) nothing is done: the process's memory goes with it, and other libraries may be gone.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
  if (reason == DLL_PROCESS_DETACH && reserved == nullptr) {
    FreeRegistrationCopies();
    qd::ReleaseQuickTime();
  }
  return TRUE;
}
