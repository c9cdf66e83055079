/*
 * Clones a picture through DrawPictureCopy, whose drawn flag is not passed on to the caller.
 */
#include "pixels/picture_copy.h"
#include "transform/picture_methods.h"

PictureRef KPX_CDECL PictureClone(PictureRef picture) {
  bool drawn = false;
  return DrawPictureCopy(picture, &drawn);
}
