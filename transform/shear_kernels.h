// One line of a shear: a stored row (SkewRow) or a column (SkewColumn) of the source shifted by
// offset + fraction pixels toward higher indices and written into the same line of the
// destination, each pixel blended with its predecessor in proportion to the fraction.
//
// The destination line is first filled with the background, all 32 bits. For a word v, part(v)
// has each colour channel trunc(channel * fraction) and fourth byte 0. Walking the source line
// with carry = part(background) at the start, source pixel p at index x becomes
// p - part(p) + carry (per channel, fourth byte 0) at index x + offset, when that index lies in the
// destination line, and carry becomes part(p) either way. At index source length + offset the
// trailing pixel is background - part(background) + carry. A run of equal pixels keeps its exact
// colour; only the fill keeps the background's fourth byte.
//
// fraction lies in [0, 1]; 1 acts as a shift by one more pixel. The line index must exist in
// both planes; any offset is safe, pixels whose target falls outside the line are dropped.
//
// These kernels give exactly the bits of the plain ones of shear_reference_kernels.h. They write
// each destination pixel once: the background only where no source pixel lands, the first and the
// trailing pixel on their own, and between them a loop without a branch. trunc(channel * fraction)
// comes from a 256-entry table made per line with the same double-precision product; the loop
// multiplies all channels at once (SSE2) by a 16-bit factor that is checked, for every channel
// value, to give that table, and falls back to the table when no factor does. A row whose
// destination plane is too large for the caches is written with streaming stores. SkewColumns
// walks its columns many at a time, row after row, in stretches of rows that keep the source
// lines they share cached (shear_kernels.cpp tells how). Without SSE2 every line is done from its
// table, with the same bits.
#ifndef KPX_TRANSFORM_SHEAR_KERNELS_H
#define KPX_TRANSFORM_SHEAR_KERNELS_H

#include "pixels/pixel_plane.h"

void SkewRow(const PixelPlane& source, const PixelPlane& destination, int32_t row, int32_t offset,
             double fraction, uint32_t background);
// SkewRow for a source row whose words below index `first` and from index `last` on (0 <= first,
// last <= source width) are known to be the background, all 32 bits: the same bits, without
// reading most of them.
void SkewRowKnowing(const PixelPlane& source, const PixelPlane& destination, int32_t row, int32_t offset,
                    double fraction, uint32_t background, int32_t first, int32_t last);
// SkewRow written past the caches whatever the destination's size, as SkewRow writes a destination
// too large for them; the destination's bits and rowBytes must be multiples of 4. The same bits.
void SkewRowStreamed(const PixelPlane& source, const PixelPlane& destination, int32_t row, int32_t offset,
                     double fraction, uint32_t background);
void SkewColumn(const PixelPlane& source, const PixelPlane& destination, int32_t column, int32_t offset,
                double fraction, uint32_t background);

// Most columns SkewColumns takes at once: the second pass hands them over in groups this large.
enum : int32_t { kSkewColumnsAtOnce = 512 };

// SkewColumn for the columns first ... first + count - 1 (count at most kSkewColumnsAtOnce),
// column first + k with offsets[k] and fractions[k], done together while walking the rows.
void SkewColumns(const PixelPlane& source, const PixelPlane& destination, int32_t first, int32_t count,
                 const int32_t* offsets, const double* fractions, uint32_t background);

#endif
