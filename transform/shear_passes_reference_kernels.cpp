/*
 * Applies the plan's shifts one line at a time, calling the plain kernel as soon as the walker
 * yields a line. Each pass reads the plane the one before it filled, so they run first, second,
 * third.
 */
#include "transform/shear_passes_reference_kernels.h"

#include "transform/shear_reference_kernels.h"

void ShearFirstPassReference(const ShearPlan& plan, const PixelPlane& q, const PixelPlane& u,
                             uint32_t background) {
  ForEachFirstShearShift(plan, [&](int32_t i, int32_t offset, double fraction) {
    SkewRowReference(q, u, i, offset, fraction, background);
  });
}

void ShearSecondPassReference(const ShearPlan& plan, const PixelPlane& u, const PixelPlane& v,
                              uint32_t background) {
  // Nothing is gathered here, so no remainder is left after the walk.
  ForEachSecondShearShift(plan, [&](int32_t j, int32_t offset, double fraction) {
    SkewColumnReference(u, v, j, offset, fraction, background);
  });
}

void ShearThirdPassReference(const ShearPlan& plan, const PixelPlane& v, const PixelPlane& result,
                             uint32_t background) {
  ForEachThirdShearShift(plan, [&](int32_t i, int32_t offset, double fraction) {
    SkewRowReference(v, result, i, offset, fraction, background);
  });
}
