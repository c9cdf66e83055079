// Rotate: the angle brought into [0, 360); the exact right angles go to Clone and the right-angle
// handlers; any other angle takes a quarter turn by exact copy, then three shears.
//
// Pictures made in one call, in order: Q (the quarter-turned copy), U (first shear), V (second
// shear); U released; the result (third shear); V released; Q released. At most four new
// pictures exist at once, and nothing else is allocated.
#include "transform/free_rotation.h"

#include <math.h>

#include "pixels/pixel_view.h"
#include "transform/locked_plane.h"
#include "transform/picture_methods.h"
#include "transform/right_angle_kernels.h"
#include "transform/rotation_plan_kernels.h"
#include "transform/shear_passes_kernels.h"

bool RotateByShears(const PictureLock* q, PictureLock* destination, double theta, HostColor background) {
  ShearPlan plan;
  if (!PlanShears(q->width, q->height, theta, &plan)) return false;
  const uint32_t fill = static_cast<uint32_t>(background);

  PictureLock u;
  if (!NewLockedPicture(&u, plan.uWidth, plan.height)) return false;
  const PixelPlane qPlane = PlaneOf(*q), uPlane = PlaneOf(u);
  ShearFirstPass(plan, qPlane, uPlane, fill);

  PictureLock v;
  if (!NewLockedPicture(&v, plan.uWidth, plan.vHeight)) {
    ReleaseLockedPicture(&u);
    return false;
  }
  const PixelPlane vPlane = PlaneOf(v);
  ShearSecondPass(plan, uPlane, vPlane, fill);
  ReleaseLockedPicture(&u);

  if (!NewLockedPicture(destination, plan.resultWidth, plan.vHeight)) {
    ReleaseLockedPicture(&v);
    return false;
  }
  const PixelPlane resultPlane = PlaneOf(*destination);
  ShearThirdPass(plan, vPlane, resultPlane, fill);
  ReleaseLockedPicture(&v);
  return true;
}

bool RotateAnyAngle(const PictureLock* source, PictureLock* destination, double angle, HostColor background) {
  const PixelPlane from = PlaneOf(*source);
  // Below one degree: an exact copy, no shear.
  if (static_cast<int32_t>(angle) == 0) {
    if (!NewLockedPicture(destination, source->width, source->height)) return false;
    CopyPixels(from, PlaneOf(*destination));
    return true;
  }

  double residual;
  const QuarterTurn turn = ChooseQuarterTurn(angle, &residual);
  const bool exchangeSides = turn == QuarterTurn::Rotate90 || turn == QuarterTurn::Rotate270;
  PictureLock q;
  if (!NewLockedPicture(&q, exchangeSides ? source->height : source->width,
                        exchangeSides ? source->width : source->height)) {
    return false;
  }
  const PixelPlane qPlane = PlaneOf(q);
  switch (turn) {
    case QuarterTurn::Rotate90: CopyRotate90(from, qPlane); break;
    case QuarterTurn::Rotate180: CopyRotate180(from, qPlane); break;
    case QuarterTurn::Rotate270: CopyRotate270(from, qPlane); break;
    case QuarterTurn::None: CopyPixels(from, qPlane); break;
  }
  const bool made = RotateByShears(&q, destination, -residual, background);
  ReleaseLockedPicture(&q);
  return made;
}

namespace {

PictureRef RotatePicture(PictureRef picture, double angle, HostColor background) {
  // An infinite angle or one that is not a number has no remainder to turn by.
  if (!isfinite(angle)) return nullptr;
  const double a = NormaliseAngle(angle);
  if (a == 0) return PictureClone(picture);
  if (a == 90) return PictureRotate90(picture);
  if (a == 180) return PictureRotate180(picture);
  if (a == 270) return PictureRotate270(picture);

  PixelView32 source;
  if (!LockPixelView32(&source, picture)) return nullptr;
  PictureLock destination;
  PictureRef result = nullptr;
  if (RotateAnyAngle(&source.lock, &destination, a, background)) {
    result = destination.picture;
    UnlockPicturePixels(&destination);
  }
  UnlockPixelView32(&source);
  return result;
}

}  // namespace

// Runs under the plug-in's own floating-point state, as every handler does: under the host's the
// sizes, offsets and fractions of the shears could come out otherwise, or an unmasked exception
// fault.
PictureRef KPX_CDECL PictureRotate(PictureRef picture, double angle, HostColor background) {
  return RotatePicture(picture, angle, background);
}
