/*
 * Takes each line's offset and fraction from the plan's walkers and hands them to the line
 * kernels. Rows are sheared as they come; columns wait in local arrays until a group is full.
 */
#include "transform/shear_passes_kernels.h"

#include "transform/shear_kernels.h"

void ShearFirstPass(const ShearPlan& plan, const PixelPlane& q, const PixelPlane& u, uint32_t background) {
  ForEachFirstShearShift(plan, [&](int32_t i, int32_t offset, double fraction) {
    SkewRow(q, u, i, offset, fraction, background);
  });
}

void ShearSecondPass(const ShearPlan& plan, const PixelPlane& u, const PixelPlane& v, uint32_t background) {
  // The shifts, carried from column to column as the plan carries them, gathered in groups.
  int32_t offsets[kSkewColumnsAtOnce];
  double fractions[kSkewColumnsAtOnce];
  int32_t first = 0, count = 0;
  ForEachSecondShearShift(plan, [&](int32_t j, int32_t offset, double fraction) {
    // SkewColumns gets only the first index, so columns within a group must come consecutive and
    // ascending.
    if (count == 0) first = j;
    offsets[count] = offset;
    fractions[count] = fraction;
    if (++count == kSkewColumnsAtOnce) {
      SkewColumns(u, v, first, count, offsets, fractions, background);
      count = 0;
    }
  });
  // Shears the last, short group: 70 columns make two groups of 32 above and leave 6 for here.
  if (count > 0) SkewColumns(u, v, first, count, offsets, fractions, background);
}

void ShearThirdPass(const ShearPlan& plan, const PixelPlane& v, const PixelPlane& result,
                    uint32_t background) {
  ForEachThirdShearShift(plan, [&](int32_t i, int32_t offset, double fraction) {
    SkewRow(v, result, i, offset, fraction, background);
  });
}
