#include "pixels/pixel_view.h"

#include "host/entry_points.h"
#include "pixels/picture_copy.h"

bool LockPixelView32(PixelView32* view, PictureRef picture) {
  view->copy = nullptr;
  if (!LockPicturePixels(&view->lock, picture)) return false;
  if (view->lock.depth == 32) return true;
  UnlockPicturePixels(&view->lock);

  bool drawn = false;
  PictureRef copy = DrawPictureCopy(picture, &drawn);
  if (copy == nullptr) return false;
  if (!drawn || !LockPicturePixels(&view->lock, copy)) {
    host::REALUnlockObject(copy);
    return false;
  }
  view->copy = copy;
  return true;
}

void UnlockPixelView32(PixelView32* view) {
  UnlockPicturePixels(&view->lock);
  if (view->copy != nullptr) host::REALUnlockObject(view->copy);
  view->copy = nullptr;
}
