// The three shear passes of a rotation (rotation_plan_kernels.h) over whole planes: rows of Q into U,
// columns of U into V, rows of V into the result. Each plane must have the size the plan gives it;
// every pixel of the destination is written. The second pass shears kSkewColumnsAtOnce columns
// at a time. The third pass takes V as the second pass left it with the same background: it does
// not read the rows' stretches that are surely that pass's fill. shear_passes_reference_kernels.h
// has the same passes over the plain line kernels.
#ifndef KPX_TRANSFORM_SHEAR_PASSES_KERNELS_H
#define KPX_TRANSFORM_SHEAR_PASSES_KERNELS_H

#include "pixels/pixel_plane.h"
#include "transform/rotation_plan_kernels.h"

void ShearFirstPass(const ShearPlan& plan, const PixelPlane& q, const PixelPlane& u, uint32_t background);
void ShearSecondPass(const ShearPlan& plan, const PixelPlane& u, const PixelPlane& v, uint32_t background);
void ShearThirdPass(const ShearPlan& plan, const PixelPlane& v, const PixelPlane& result,
                    uint32_t background);

#endif
