#include "pixels/pixel_view.h"

#include "host/entry_points.h"
#include "pixels/picture_copy.h"
#include "pixels/row_order_kernels.h"
#include "pixels/scope_exit.h"

bool LockPixelView32(PixelView32* view, PictureRef picture) {
  view->copy = nullptr;
  if (!LockPicturePixels(&view->lock, picture)) return false;
  if (view->lock.depth == 32) return true;
  const bool pictureTopDown = LockedRowsTopDown(view->lock);
  const int32_t width = view->lock.width, height = view->lock.height;
  UnlockPicturePixels(&view->lock);

  bool drawn = false;
  PictureRef copy = DrawPictureCopy(picture, &drawn);
  if (copy == nullptr) return false;
  // The copy's reference is dropped on every path but the one on which the view keeps it.
  auto drop = OnScopeExit([copy] { host::REALUnlockObject(copy); });
  if (!drawn || !LockPicturePixels(&view->lock, copy)) return false;
  // The copy stands for the picture: the walkers read it by the picture's size, which it must
  // have, as it must have four bytes a pixel.
  if (view->lock.depth != 32 || view->lock.width != width || view->lock.height != height) {
    UnlockPicturePixels(&view->lock);
    view->lock = PictureLock{};
    return false;
  }
  // The host draws the picture as it is seen into a copy kept in the host's own row order. When
  // that order is not the picture's, the copy's stored row r is the picture's stored row
  // height - 1 - r; turned back, the view holds the picture's stored rows in their own order.
  if (LockedRowsTopDown(view->lock) != pictureTopDown)
    ReverseRowOrder({view->lock.bits, view->lock.rowBytes, view->lock.width, view->lock.height});
  drop.Dismiss();
  view->copy = copy;
  return true;
}

void UnlockPixelView32(PixelView32* view) {
  UnlockPicturePixels(&view->lock);
  if (view->copy != nullptr) host::REALUnlockObject(view->copy);
  view->copy = nullptr;
}
