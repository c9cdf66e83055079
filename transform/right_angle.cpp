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
  const LockedView32 source(picture);
  if (!source.held()) return nullptr;
  const PictureLock& from = source.lock();
  HeldNewPicture destination;
  if (!destination.Make(exchangeSides ? from.height : from.width, exchangeSides ? from.width : from.height))
    return nullptr;
  copy(PlaneOf(from), PlaneOf(destination.lock()));
  return destination.HandOn();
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
