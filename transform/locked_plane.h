// Between PictureLock records and the pixel kernels.
#ifndef KPX_TRANSFORM_LOCKED_PLANE_H
#define KPX_TRANSFORM_LOCKED_PLANE_H

#include "pixels/picture_lock.h"
#include "pixels/pixel_plane.h"

// The pixels of a record locked at depth 32.
inline PixelPlane PlaneOf(const PictureLock& lock) {
  return {lock.bits, lock.rowBytes, lock.width, lock.height};
}

#endif
