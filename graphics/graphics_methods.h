// Handlers of the graphics class extension. Each receives the graphics object first.
#ifndef KPX_GRAPHICS_GRAPHICS_METHODS_H
#define KPX_GRAPHICS_GRAPHICS_METHODS_H

#include "core/abi.h"

extern "C" {
void KPX_CDECL GraphicsDrawArc(GraphicsRef g, int32_t left, int32_t top, int32_t width, int32_t height,
                               int32_t start, int32_t arc);
void KPX_CDECL GraphicsFillArc(GraphicsRef g, int32_t left, int32_t top, int32_t width, int32_t height,
                               int32_t start, int32_t arc);
void KPX_CDECL GraphicsPaintDesktop(GraphicsRef g);
// The methods declared for programs that do nothing, by their count of integer arguments.
void KPX_CDECL GraphicsIgnore4(GraphicsRef g, int32_t, int32_t, int32_t, int32_t);
void KPX_CDECL GraphicsIgnore6(GraphicsRef g, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t);
}

#endif
