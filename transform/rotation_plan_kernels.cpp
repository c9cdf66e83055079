#include "transform/rotation_plan_kernels.h"

namespace {

constexpr double kPi = 3.141592653589793;

// trunc(x) + extra as a 32-bit size of 0 or more, or -1 when it is none: checked before the cast,
// which is undefined for a double outside the 32-bit range.
int32_t TruncatedSize(double x, int64_t extra) {
  if (!(x > -1.0 && x < 2147483648.0)) return -1;
  const int64_t size = static_cast<int64_t>(static_cast<int32_t>(x)) + extra;
  return size >= 0 && size <= INT32_MAX ? static_cast<int32_t>(size) : -1;
}

}  // namespace

double NormaliseAngle(double degrees) {
  double r = fmod(degrees, 360.0);
  // fmod keeps the dividend's sign: -90 stays -90 and becomes 270 here.
  if (r < 0) r = r + 360.0;
  return r;
}

QuarterTurn ChooseQuarterTurn(double angle, double* residual) {
  // 100 leaves 10; 136 takes the half turn and leaves -44.
  if (angle > 45 && angle <= 135) {
    *residual = angle - 90;
    return QuarterTurn::Rotate90;
  }
  if (angle > 135 && angle <= 225) {
    *residual = angle - 180;
    return QuarterTurn::Rotate180;
  }
  if (angle > 225 && angle <= 315) {
    *residual = angle - 270;
    return QuarterTurn::Rotate270;
  }
  *residual = angle;
  return QuarterTurn::None;
}

bool PlanShears(int32_t width, int32_t height, double theta, ShearPlan* plan) {
  return width > 0 && height > 0 && PlanShearsOfAnyPicture(width, height, theta, plan);
}

bool PlanShearsOfAnyPicture(int32_t width, int32_t height, double theta, ShearPlan* plan) {
  if (width < 0 || height < 0 || !isfinite(theta)) return false;
  const double rad = (theta * kPi) / 180;
  plan->width = width;
  plan->height = height;
  plan->sine = sin(rad);
  plan->tangent = tan(rad / 2);
  plan->cosine = cos(rad);
  const double w = width, h = height;
  plan->uWidth = TruncatedSize(fabs(plan->tangent) * h, width);
  plan->vHeight = TruncatedSize(w * fabs(plan->sine) + h * plan->cosine, 1);
  plan->resultWidth = TruncatedSize(w * plan->cosine + h * fabs(plan->sine), 1);
  // U is W wide or wider, so 0 wide only for a picture 0 wide.
  return plan->uWidth >= 0 && plan->vHeight > 0 && plan->resultWidth > 0;
}
