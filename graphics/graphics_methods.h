// Handlers of the graphics class extension. Each receives the graphics object first.
#ifndef KPX_GRAPHICS_GRAPHICS_METHODS_H
#define KPX_GRAPHICS_GRAPHICS_METHODS_H

#include "core/abi.h"

extern "C" {
void KPX_CDECL GraphicsDrawArc(GraphicsRef g, HostInteger left, HostInteger top, HostInteger width,
                               HostInteger height, HostInteger start, HostInteger arc);
void KPX_CDECL GraphicsFillArc(GraphicsRef g, HostInteger left, HostInteger top, HostInteger width,
                               HostInteger height, HostInteger start, HostInteger arc);
void KPX_CDECL GraphicsPaintDesktop(GraphicsRef g);
// The methods declared for programs that do nothing, by their count of integer arguments.
void KPX_CDECL GraphicsIgnore4(GraphicsRef g, HostInteger, HostInteger, HostInteger, HostInteger);
void KPX_CDECL GraphicsIgnore6(GraphicsRef g, HostInteger, HostInteger, HostInteger, HostInteger, HostInteger,
                               HostInteger);
}

#endif
