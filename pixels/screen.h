// Global methods: screenshots and new pictures.
#ifndef KPX_PIXELS_SCREEN_H
#define KPX_PIXELS_SCREEN_H

#include "core/abi.h"

extern "C" {
HostBool KPX_CDECL GetScreenshotEnabled();
void KPX_CDECL SetScreenshotEnabled(HostBool enabled);
PictureRef KPX_CDECL Screenshot();
PictureRef KPX_CDECL ScreenshotRect(int32_t left, int32_t top, int32_t width, int32_t height);
PictureRef KPX_CDECL NewColorPicture(int32_t width, int32_t height, int32_t depth, HostBool temp);
PictureRef KPX_CDECL NewGrayPicture(int32_t width, int32_t height, int32_t depth, HostBool temp);
}

#endif
