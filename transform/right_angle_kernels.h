// Right-angle turns and mirrors of 32-bit planes, and the plain copy. Every destination pixel is a
// bitwise copy of exactly one source pixel, all four bytes; every destination pixel is written.
// With the source W x H and (i, j) its stored row i, column j, the destination must be:
//   CopyRotate90    H x W   (i, j) -> (j, H-1-i)
//   CopyRotate270   H x W   (i, j) -> (W-1-j, i)
//   CopyRotate180   W x H   (i, j) -> (H-1-i, W-1-j)
//   CopyHMirror     W x H   (i, j) -> (i, W-1-j)
//   CopyVMirror     W x H   (i, j) -> (H-1-i, j)
//   CopyPixels      W x H   (i, j) -> (i, j)
// Nothing outside the pixels of either plane is touched; rows need no alignment.
//
// The quarter turns move the plane in square tiles that stay in the caches, 8 x 8 pixels at a
// time, as SSE2 transposes of 4 x 4, asking for each next source line ahead; the half turn and the
// mirrors are one straight pass over each row, eight pixels a step, each pass reading its source
// in one direction throughout. A destination too large for the caches is written with streaming
// stores. Without SSE2 the same moves are plain loops. right_angle_reference_kernels.h has the
// plain loops they must match bit for bit.
#ifndef KPX_TRANSFORM_RIGHT_ANGLE_KERNELS_H
#define KPX_TRANSFORM_RIGHT_ANGLE_KERNELS_H

#include "pixels/pixel_plane.h"

void CopyRotate90(const PixelPlane& source, const PixelPlane& destination);
void CopyRotate180(const PixelPlane& source, const PixelPlane& destination);
void CopyRotate270(const PixelPlane& source, const PixelPlane& destination);
void CopyHMirror(const PixelPlane& source, const PixelPlane& destination);
// One whole row per copy, walking the source from its last stored row back to its first (and each
// row from its last byte back).
void CopyVMirror(const PixelPlane& source, const PixelPlane& destination);
// One copy for the whole plane when both have the same row stride, else one per row.
void CopyPixels(const PixelPlane& source, const PixelPlane& destination);

#endif
