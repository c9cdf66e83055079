// Drawing methods not built yet: they draw nothing.
#include "graphics/graphics_methods.h"

void KPX_CDECL GraphicsDrawArc(GraphicsRef, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) {}
void KPX_CDECL GraphicsFillArc(GraphicsRef, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) {}
void KPX_CDECL GraphicsPaintDesktop(GraphicsRef) {}
