#include "pixels/picture_lock.h"
#include "transform/invert_kernels.h"
#include "transform/picture_methods.h"

// Works in place on 4-byte and 3-byte pixels, all bytes of a pixel complemented (the fourth byte
// of a 32-bit pixel with them). Other depths are refused and left as they are.
HostBool KPX_CDECL PictureInvert(PictureRef picture, HostInteger left, HostInteger top, HostInteger width,
                                 HostInteger height) {
  const LockedPixels locked(picture);
  if (!locked.held()) return 0;
  const PictureLock& lock = locked.lock();
  int32_t pixelBytes = lock.depth == 32 ? 4 : (lock.depth == 24 ? 3 : 0);
  if (pixelBytes == 0) return 0;
  PixelRect rect;
  if (ClipInvertRect(ClampInteger(left), ClampInteger(top), ClampInteger(width), ClampInteger(height),
                     lock.width, lock.height, &rect)) {
    uint8_t* first = lock.bits + static_cast<intptr_t>(rect.top) * lock.rowBytes +
                     static_cast<intptr_t>(rect.left) * pixelBytes;
    ComplementRows(first, lock.rowBytes, (rect.right - rect.left) * pixelBytes, rect.bottom - rect.top);
  }
  return 1;
}
