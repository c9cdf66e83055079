// Screenshots are always enabled; the setter is accepted and ignored.
#include "pixels/screen.h"

HostBool KPX_CDECL GetScreenshotEnabled() { return 1; }
void KPX_CDECL SetScreenshotEnabled(HostBool) {}
