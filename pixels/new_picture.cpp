// New pictures straight from the host: whatever newPicture makes of the size and depth. `temp`
// changes nothing.
#include "host/entry_points.h"
#include "pixels/screen.h"

PictureRef KPX_CDECL NewColorPicture(int32_t width, int32_t height, int32_t depth, HostBool) {
  return host::newPicture(width, height, depth);
}

PictureRef KPX_CDECL NewGrayPicture(int32_t width, int32_t height, int32_t depth, HostBool) {
  return host::newPicture(width, height, depth);
}
