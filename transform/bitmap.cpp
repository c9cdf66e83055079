#include "host/entry_points.h"
#include "pixels/picture_lock.h"
#include "transform/picture_methods.h"

// A 32-bit DIB picture is its own bitmap; any other DIB is cloned while its pixels stay locked.
PictureRef KPX_CDECL PictureBitmap(PictureRef picture) {
  const LockedPixels locked(picture);
  if (!locked.held()) return nullptr;
  if (locked.lock().depth != 32) return PictureClone(picture);
  host::REALLockObject(picture);
  return picture;
}
