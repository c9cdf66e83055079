// The graphics methods that are declared to the host and ignored: each does nothing.
#include "graphics/graphics_methods.h"

void KPX_CDECL GraphicsIgnore4(GraphicsRef, HostInteger, HostInteger, HostInteger, HostInteger) {}
void KPX_CDECL GraphicsIgnore6(GraphicsRef, HostInteger, HostInteger, HostInteger, HostInteger, HostInteger,
                               HostInteger) {}
