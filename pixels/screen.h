// Global methods: screenshots and new pictures.
#ifndef KPX_PIXELS_SCREEN_H
#define KPX_PIXELS_SCREEN_H

#include "core/abi.h"

extern "C" {
HostBool KPX_CDECL GetScreenshotEnabled();
void KPX_CDECL SetScreenshotEnabled(HostBool enabled);
// Nil also when the host lacks the entry that takes the DIB over.
PictureRef KPX_CDECL Screenshot();
// Takes a position and a size, not two corners; a zero width or height gives nil.
PictureRef KPX_CDECL ScreenshotRect(HostInteger left, HostInteger top, HostInteger width, HostInteger height);
PictureRef KPX_CDECL NewColorPicture(HostInteger width, HostInteger height, HostInteger depth, HostBool temp);
PictureRef KPX_CDECL NewGrayPicture(HostInteger width, HostInteger height, HostInteger depth, HostBool temp);
}

#endif
