#include "core/catalogue.h"
#include "host/entry_points.h"

// The one export. The host calls it once, after loading the library, with its resolver.
extern "C" __declspec(dllexport) void KPX_CDECL REALPluginMain(HostResolver resolver) {
  SetHostResolver(resolver);
  host::RegisterPluginVersion(5);
  registerPlugin();
}
