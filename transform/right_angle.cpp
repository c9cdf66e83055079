// Rotate90, Rotate180, Rotate270, HMirror and VMirror: a new 32-bit picture holding the source's
// pixel words moved by index arithmetic alone. A source of another depth is read through its
// 32-bit view.
#include "pixels/pixel_view.h"
#include "transform/locked_plane.h"
#include "transform/picture_methods.h"
#include "transform/right_angle_kernels.h"

namespace {

typedef void (*CopyRoutine)(const PixelPlane& source, const PixelPlane& destination);

PictureRef CopyIntoNewPicture(PictureRef picture, bool exchangeSides, CopyRoutine copy) {
  PixelView32 source;
  if (!LockPixelView32(&source, picture)) return nullptr;
  const PictureLock& from = source.lock;
  PictureLock destination;
  PictureRef result = nullptr;
  if (NewLockedPicture(&destination, exchangeSides ? from.height : from.width,
                       exchangeSides ? from.width : from.height)) {
    copy(PlaneOf(from), PlaneOf(destination));
    result = destination.picture;
    UnlockPicturePixels(&destination);
  }
  UnlockPixelView32(&source);
  return result;
}

}  // namespace

PictureRef KPX_CDECL PictureRotate90(PictureRef picture) {
  return CopyIntoNewPicture(picture, true, CopyRotate90);
}
PictureRef KPX_CDECL PictureRotate180(PictureRef picture) {
  return CopyIntoNewPicture(picture, false, CopyRotate180);
}
PictureRef KPX_CDECL PictureRotate270(PictureRef picture) {
  return CopyIntoNewPicture(picture, true, CopyRotate270);
}
PictureRef KPX_CDECL PictureHMirror(PictureRef picture) {
  return CopyIntoNewPicture(picture, false, CopyHMirror);
}
PictureRef KPX_CDECL PictureVMirror(PictureRef picture) {
  return CopyIntoNewPicture(picture, false, CopyVMirror);
}
