// Global picture methods not built yet: each gives nil.
#include "pixels/screen.h"

PictureRef KPX_CDECL Screenshot() { return nullptr; }
PictureRef KPX_CDECL ScreenshotRect(int32_t, int32_t, int32_t, int32_t) { return nullptr; }
PictureRef KPX_CDECL NewColorPicture(int32_t, int32_t, int32_t, HostBool) { return nullptr; }
PictureRef KPX_CDECL NewGrayPicture(int32_t, int32_t, int32_t, HostBool) { return nullptr; }
