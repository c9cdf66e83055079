#include "core/catalogue.h"
#include "host/entry_points.h"
#include "host/floating_point_scope.h"

namespace {

KPX_OWN_FLOATING_POINT void StartPlugin(HostResolver resolver) {
  SetHostResolver(resolver);
  host::RegisterPluginVersion(kPluginInterfaceVersion);
  registerPlugin();
}

}  // namespace

// The one export. The host calls it once, after loading the library, with its resolver. The
// host's version is a double, compared under the plug-in's own floating-point state.
extern "C" __declspec(dllexport) void KPX_CDECL REALPluginMain(HostResolver resolver) {
  const FloatingPointScope own;
  StartPlugin(resolver);
}
