#include "host/entry_points.h"
#include "pixels/picture_lock.h"
#include "transform/picture_methods.h"

// A 32-bit DIB picture is its own bitmap; any other DIB is cloned while its pixels stay locked.
PictureRef KPX_CDECL PictureBitmap(PictureRef picture) {
  PictureLock lock;
  if (!LockPicturePixels(&lock, picture)) return nullptr;
  PictureRef result = nullptr;
  if (lock.depth == 32) {
    host::REALLockObject(picture);
    result = picture;
  } else {
    result = PictureClone(picture);
  }
  UnlockPicturePixels(&lock);
  return result;
}
