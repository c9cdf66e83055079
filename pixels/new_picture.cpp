// New pictures straight from the host: whatever newPicture makes of the size and depth. `temp`
// changes nothing.
#include "host/entry_points.h"
#include "pixels/screen.h"

PictureRef KPX_CDECL NewColorPicture(HostInteger width, HostInteger height, HostInteger depth, HostBool) {
  return host::newPicture(width, height, depth);
}

PictureRef KPX_CDECL NewGrayPicture(HostInteger width, HostInteger height, HostInteger depth, HostBool) {
  return host::newPicture(width, height, depth);
}
