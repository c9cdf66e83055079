// The three shear passes (shear_passes_kernels.h) over the plain line kernels
// (shear_reference_kernels.h), one line at a time: what the passes must give bit for bit. For the
// tests; the DLL does not hold them.
#ifndef KPX_TRANSFORM_SHEAR_PASSES_REFERENCE_KERNELS_H
#define KPX_TRANSFORM_SHEAR_PASSES_REFERENCE_KERNELS_H

#include "pixels/pixel_plane.h"
#include "transform/rotation_plan_kernels.h"

void ShearFirstPassReference(const ShearPlan& plan, const PixelPlane& q, const PixelPlane& u,
                             uint32_t background);
void ShearSecondPassReference(const ShearPlan& plan, const PixelPlane& u, const PixelPlane& v,
                              uint32_t background);
void ShearThirdPassReference(const ShearPlan& plan, const PixelPlane& v, const PixelPlane& result,
                             uint32_t background);

#endif
