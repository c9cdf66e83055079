// The plain loops that the right-angle kernels (right_angle_kernels.h) must match bit for bit: one
// pixel a step, each taking the reflected index from the destination's own size. For the tests;
// the DLL does not hold them.
#ifndef KPX_TRANSFORM_RIGHT_ANGLE_REFERENCE_KERNELS_H
#define KPX_TRANSFORM_RIGHT_ANGLE_REFERENCE_KERNELS_H

#include "pixels/pixel_plane.h"

void CopyRotate90Reference(const PixelPlane& source, const PixelPlane& destination);
void CopyRotate180Reference(const PixelPlane& source, const PixelPlane& destination);
void CopyRotate270Reference(const PixelPlane& source, const PixelPlane& destination);
void CopyHMirrorReference(const PixelPlane& source, const PixelPlane& destination);

#endif
