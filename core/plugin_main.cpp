#include "core/catalogue.h"
#include "core/own_floating_point.h"
#include "host/entry_points.h"

namespace {

// The host's version is a double, compared under the plug-in's own floating-point state.
void StartPlugin(HostResolver resolver) {
  SetHostResolver(resolver);
  host::RegisterPluginVersion(5);
  registerPlugin();
}

}  // namespace

// The one export. The host calls it once, after loading the library, with its resolver.
extern "C" __declspec(dllexport) void KPX_CDECL REALPluginMain(HostResolver resolver) {
  OwnFloatingPoint<StartPlugin>::Entry(resolver);
}
