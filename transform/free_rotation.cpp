// Rotate: the angle brought into [0, 360); the exact right angles go to Clone and the right-angle
// handlers; any other angle takes a quarter turn by exact copy, then three shears.
//
// Pictures made in one call, in order: Q (the quarter-turned copy), U (first shear), V (second
// shear); U released; the result (third shear); V released; Q released. At most four new
// pictures exist at once, and nothing else is allocated.
#include <math.h>

#include "pixels/pixel_view.h"
#include "transform/locked_plane.h"
#include "transform/picture_methods.h"
#include "transform/right_angle_kernels.h"
#include "transform/rotation_plan_kernels.h"
#include "transform/shear_passes_kernels.h"

namespace {

// Turns Q by -theta into a new picture in destination, through two scratch pictures.
bool RotateByShears(const PictureLock& q, HeldNewPicture* destination, double theta, HostColor background) {
  ShearPlan plan;
  if (!PlanShearsOfAnyPicture(q.width, q.height, theta, &plan)) return false;
  const uint32_t fill = static_cast<uint32_t>(background);

  HeldNewPicture u;
  if (!u.Make(plan.uWidth, plan.height)) return false;
  ShearFirstPass(plan, PlaneOf(q), PlaneOf(u.lock()), fill);

  HeldNewPicture v;
  if (!v.Make(plan.uWidth, plan.vHeight)) return false;
  ShearSecondPass(plan, PlaneOf(u.lock()), PlaneOf(v.lock()), fill);
  // U goes before the result is made, so that no more than four new pictures exist at once.
  u.Release();

  if (!destination->Make(plan.resultWidth, plan.vHeight)) return false;
  ShearThirdPass(plan, PlaneOf(v.lock()), PlaneOf(destination->lock()), fill);
  return true;
}

// source: locked at depth 32. angle: normalised, not 0, 90, 180 or 270. destination: a guard that
// holds nothing. On success it holds a new picture, locked, carrying newPicture's reference; on
// failure nothing is held.
bool RotateAnyAngle(const PictureLock& source, HeldNewPicture* destination, double angle,
                    HostColor background) {
  const PixelPlane from = PlaneOf(source);
  // Below one degree: an exact copy, no shear.
  if (static_cast<int32_t>(angle) == 0) {
    if (!destination->Make(source.width, source.height)) return false;
    CopyPixels(from, PlaneOf(destination->lock()));
    return true;
  }

  double residual;
  const QuarterTurn turn = ChooseQuarterTurn(angle, &residual);
  const bool exchangeSides = turn == QuarterTurn::Rotate90 || turn == QuarterTurn::Rotate270;
  HeldNewPicture q;
  if (!q.Make(exchangeSides ? source.height : source.width, exchangeSides ? source.width : source.height))
    return false;
  const PixelPlane qPlane = PlaneOf(q.lock());
  switch (turn) {
    case QuarterTurn::Rotate90: CopyRotate90(from, qPlane); break;
    case QuarterTurn::Rotate180: CopyRotate180(from, qPlane); break;
    case QuarterTurn::Rotate270: CopyRotate270(from, qPlane); break;
    case QuarterTurn::None: CopyPixels(from, qPlane); break;
  }
  return RotateByShears(q.lock(), destination, -residual, background);
}

}  // namespace

PictureRef KPX_CDECL PictureRotate(PictureRef picture, double angle, HostColor background) {
  // An infinite angle or one that is not a number has no remainder to turn by.
  if (!isfinite(angle)) return nullptr;
  const double a = NormaliseAngle(angle);
  if (a == 0) return PictureClone(picture);
  if (a == 90) return PictureRotate90(picture);
  if (a == 180) return PictureRotate180(picture);
  if (a == 270) return PictureRotate270(picture);

  const LockedView32 source(picture);
  if (!source.held()) return nullptr;
  HeldNewPicture destination;
  if (!RotateAnyAngle(source.lock(), &destination, a, background)) return nullptr;
  return destination.HandOn();
}
