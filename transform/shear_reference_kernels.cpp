/*
 * Shears one line by filling the destination with background, then walking the source and blending
 * each pixel with what its predecessor passed on. Rows and columns share this walk and differ only
 * in the byte step between pixels. Channels are split into signed integers for the arithmetic and
 * packed again on writing.
 */
#include "transform/shear_reference_kernels.h"

// One pixel a step, as the rule of shear_kernels.h reads.
namespace {

struct Channels {
  int32_t red, green, blue;
};

Channels Split(uint32_t word) {
  return {static_cast<int32_t>((word >> 16) & 0xFF), static_cast<int32_t>((word >> 8) & 0xFF),
          static_cast<int32_t>(word & 0xFF)};
}

// The fourth byte comes out 0, so a blended pixel never carries the source's or the background's.
uint32_t Join(Channels c) {
  return (static_cast<uint32_t>(c.red & 0xFF) << 16) | (static_cast<uint32_t>(c.green & 0xFF) << 8) |
         static_cast<uint32_t>(c.blue & 0xFF);
}

// Each channel times the fraction, truncated toward zero: 0 ... 255 for a fraction in [0, 1].
Channels Part(Channels c, double fraction) {
  return {static_cast<int32_t>(c.red * fraction), static_cast<int32_t>(c.green * fraction),
          static_cast<int32_t>(c.blue * fraction)};
}

// With fraction 0.25, a channel of 200 after one of 100 gives 200 - 50 + 25 = 175. For fractions
// in [0, 1] the result stays in 0 ... 255, so Join's masks change nothing.
Channels Blend(Channels whole, Channels part, Channels carry) {
  return {whole.red - part.red + carry.red, whole.green - part.green + carry.green,
          whole.blue - part.blue + carry.blue};
}

// A line of pixels: count words, step bytes apart.
struct Line {
  uint8_t* first;
  ptrdiff_t step;
  int32_t count;
  // The index must already be checked against count, as nothing is checked here.
  uint8_t* At(int64_t index) const { return first + static_cast<ptrdiff_t>(index) * step; }
};

// The lines must not overlap, since the fill comes before the first source read.
void SkewLineReference(Line source, Line destination, int32_t offset, double fraction, uint32_t background) {
  for (int32_t x = 0; x < destination.count; ++x) StorePixel(destination.At(x), background);

  const Channels back = Split(background);
  Channels carry = Part(back, fraction);
  // Targets in 64 bits: x + offset cannot overflow whatever the offset.
  for (int32_t x = 0; x < source.count; ++x) {
    const Channels p = Split(LoadPixel(source.At(x)));
    const Channels m = Part(p, fraction);
    const int64_t target = static_cast<int64_t>(x) + offset;
    if (target >= 0 && target < destination.count)
      StorePixel(destination.At(target), Join(Blend(p, m, carry)));
    // Also done for dropped pixels: with offset -2, target 0 takes x = 2 blended with the part of
    // x = 1.
    carry = m;
  }
  // For an empty source, carry is still the background's own part, so this pixel gets the
  // background colour.
  const int64_t trailing = static_cast<int64_t>(source.count) + offset;
  if (trailing >= 0 && trailing < destination.count) {
    StorePixel(destination.At(trailing), Join(Blend(back, Part(back, fraction), carry)));
  }
}

}  // namespace

void SkewRowReference(const PixelPlane& source, const PixelPlane& destination, int32_t row, int32_t offset,
                      double fraction, uint32_t background) {
  SkewLineReference({PlaneRow(source, row), 4, source.width},
                    {PlaneRow(destination, row), 4, destination.width}, offset, fraction, background);
}

void SkewColumnReference(const PixelPlane& source, const PixelPlane& destination, int32_t column,
                         int32_t offset, double fraction, uint32_t background) {
  SkewLineReference(
      {source.bits + static_cast<ptrdiff_t>(column) * 4, source.rowBytes, source.height},
      {destination.bits + static_cast<ptrdiff_t>(column) * 4, destination.rowBytes, destination.height},
      offset, fraction, background);
}
