#include "transform/shear_passes.h"

#include "transform/shear_kernels.h"

void ShearFirstPass(const ShearPlan& plan, const PixelPlane& q, const PixelPlane& u, uint32_t background) {
  ForEachFirstShearShift(plan, [&](int32_t i, int32_t offset, double fraction) {
    SkewRow(q, u, i, offset, fraction, background);
  });
}

void ShearSecondPass(const ShearPlan& plan, const PixelPlane& u, const PixelPlane& v, uint32_t background) {
  ForEachSecondShearShift(plan, [&](int32_t j, int32_t offset, double fraction) {
    SkewColumn(u, v, j, offset, fraction, background);
  });
}

void ShearThirdPass(const ShearPlan& plan, const PixelPlane& v, const PixelPlane& result, uint32_t background) {
  ForEachThirdShearShift(plan, [&](int32_t i, int32_t offset, double fraction) {
    SkewRow(v, result, i, offset, fraction, background);
  });
}
