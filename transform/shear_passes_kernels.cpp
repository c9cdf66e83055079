#include "transform/shear_passes_kernels.h"

#include <math.h>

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

namespace {

// The columns [first, last) of V's row i outside of which the row surely holds only the second
// pass's fill: the columns whose line (rows o ... o + H of V, o = floor(s), s = s0 - c * S) passes
// above or below the row. The pass carries s by repeated subtraction; here it is formed directly,
// and a margin of two rows covers any difference between the two.
struct KnownFill {
  double start, sine;
  int32_t height, columns;

  void Columns(int32_t i, int32_t* first, int32_t* last) const {
    *first = 0;
    *last = columns;
    if (!(fabs(sine) > 1e-6)) return;
    const double margin = 2;
    // Below the line's start where s >= i + 1 + margin; past its end where s <= i - H - margin.
    const double below = (start - (i + 1 + margin)) / sine, past = (start - (i - height - margin)) / sine;
    // With S > 0, s falls with c: columns c <= below are below, c >= past are past; with S < 0 the
    // other way round.
    const double lead = sine > 0 ? below : (i - height - margin - start) / -sine;
    const double trail = sine > 0 ? past : (i + 1 + margin - start) / -sine;
    *first = Count(floor(lead) + 1);
    *last = Count(ceil(trail));
  }

  int32_t Count(double c) const { return !(c > 0) ? 0 : (c >= columns ? columns : static_cast<int32_t>(c)); }
};

}  // namespace

void ShearThirdPass(const ShearPlan& plan, const PixelPlane& v, const PixelPlane& result,
                    uint32_t background) {
  const KnownFill fill = {
      plan.sine > 0 ? (plan.width - 1) * plan.sine : (plan.width - plan.uWidth) * -plan.sine, plan.sine,
      plan.height, plan.uWidth};
  ForEachThirdShearShift(plan, [&](int32_t i, int32_t offset, double fraction) {
    int32_t first, last;
    fill.Columns(i, &first, &last);
    SkewRowKnowing(v, result, i, offset, fraction, background, first, last);
  });
}
