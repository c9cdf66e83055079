// A new 32-bit picture of a picture's size with the picture drawn into it by the host.
#ifndef KPX_PIXELS_PICTURE_COPY_H
#define KPX_PIXELS_PICTURE_COPY_H

#include "core/abi.h"

// The new picture carries newPicture's reference. nil for a nil picture, for one wider or taller
// than a 16-bit drawing rectangle can say, or when the host makes no new picture. *drawn tells
// whether the host was asked to draw; without a graphics object or device context the picture
// is returned undrawn.
PictureRef DrawPictureCopy(PictureRef picture, bool* drawn);

#endif
