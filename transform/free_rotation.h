// Rotation by any angle: a quarter turn by exact copy, then three shears (rotation_plan_kernels.h).
#ifndef KPX_TRANSFORM_FREE_ROTATION_H
#define KPX_TRANSFORM_FREE_ROTATION_H

#include "pixels/picture_lock.h"

// source: locked at depth 32. angle: normalised, not 0, 90, 180 or 270. destination: a guard that
// holds nothing. On success it holds a new picture, locked, carrying newPicture's reference; on
// failure nothing is held.
bool RotateAnyAngle(const PictureLock& source, HeldNewPicture* destination, double angle,
                    HostColor background);
// Turns Q by -theta into a new picture in destination, through two scratch pictures.
bool RotateByShears(const PictureLock& q, HeldNewPicture* destination, double theta, HostColor background);

#endif
