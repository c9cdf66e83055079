// The skew routines on random plane sizes, strides, lines, offsets, fractions and backgrounds,
// against the plain reference: SkewRow on one row (also written past the caches, as SkewRowStreamed
// writes a large destination, where the row's stride allows), SkewColumn on one column, or SkewColumns, the
// column walk the second shear pass runs, on a group of 2 to kSkewColumnsAtOnce neighbouring
// columns of a plane up to 48 wide, each column with its own offset and fraction (drifting
// smoothly from column to column as in a rotation, or each its own). Each plane lies in a heap
// block of exactly its size (the sanitizers see any access outside it). The destination must come
// out byte for byte as the reference leaves it, line by line, so that nothing but the lines is
// written and every padding byte keeps its bytes; the source must stay as it was. Within a line, a
// pixel is either the background, all 32 bits, or a blend with fourth byte 0; with fraction 0 each
// source pixel that lands in the line arrives with its colour unchanged.
#include <fuzzer/FuzzedDataProvider.h>
#include <math.h>
#include <stdint.h>
#include <stdlib.h>

#include <vector>

#include "pixels/pixel_plane.h"
#include "transform/shear_kernels.h"
#include "transform/shear_reference_kernels.h"

namespace {

void Check(bool condition) {
  if (!condition) abort();
}

struct Plane {
  std::vector<uint8_t> bytes;
  PixelPlane plane;
};

// A plane of 1 to 48 x 1 to 48 pixels whose rows may carry 0 to 7 bytes of padding (rows need not
// be 4-byte aligned). Its bytes come from a generator seeded by the input, or are one word
// repeated (long runs of one colour), so that small inputs make full planes.
void MakePlane(FuzzedDataProvider& input, Plane* out) {
  const int32_t width = input.ConsumeIntegralInRange<int32_t>(1, 48);
  const int32_t height = input.ConsumeIntegralInRange<int32_t>(1, 48);
  const int32_t rowBytes = 4 * width + input.ConsumeIntegralInRange<int32_t>(0, 7);
  const bool repeated = input.ConsumeBool();
  uint32_t state = input.ConsumeIntegral<uint32_t>() | 1;
  out->bytes.assign(static_cast<size_t>(rowBytes) * height, 0);
  for (size_t k = 0; k < out->bytes.size(); ++k) {
    if (!repeated) {
      state ^= state << 13;
      state ^= state >> 17;
      state ^= state << 5;
    }
    out->bytes[k] = static_cast<uint8_t>(repeated ? state >> (8 * (k % 4)) : state >> 24);
  }
  out->plane = PixelPlane{out->bytes.data(), rowBytes, width, height};
}

int32_t ConsumeOffset(FuzzedDataProvider& input) {
  switch (input.ConsumeIntegralInRange<int>(0, 3)) {
    case 0: return input.ConsumeIntegral<int32_t>();  // anywhere, the 32-bit ends included
    case 1: return input.ConsumeBool() ? INT32_MAX : INT32_MIN;
    default: return input.ConsumeIntegralInRange<int32_t>(-60, 60);
  }
}

double ConsumeFraction(FuzzedDataProvider& input) {
  switch (input.ConsumeIntegralInRange<int>(0, 3)) {
    case 0: return 0.0;
    case 1: return 1.0;
    default: return input.ConsumeProbability<double>();
  }
}

// The shifts of count columns: from a start and a slope of under a pixel per column, as the
// second pass carries them, or each column's own.
void ConsumeShifts(FuzzedDataProvider& input, int32_t count, int32_t* offsets, double* fractions) {
  if (input.ConsumeBool()) {
    double s = -60 + 120 * input.ConsumeProbability<double>();
    const double slope = -1 + 2 * input.ConsumeProbability<double>();
    for (int32_t k = 0; k < count; ++k, s += slope) {
      offsets[k] = static_cast<int32_t>(floor(s));
      fractions[k] = s - floor(s);
    }
    return;
  }
  for (int32_t k = 0; k < count; ++k) {
    offsets[k] = ConsumeOffset(input);
    fractions[k] = ConsumeFraction(input);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  const bool rows = input.ConsumeBool();
  Plane source, destination;
  MakePlane(input, &source);
  MakePlane(input, &destination);
  const uint32_t background = input.ConsumeIntegral<uint32_t>();
  const PixelPlane& s = source.plane;
  const PixelPlane& d = destination.plane;
  // The lines must exist in both planes.
  const int32_t lines =
      rows ? (s.height < d.height ? s.height : d.height) : (s.width < d.width ? s.width : d.width);
  const int32_t first = input.ConsumeIntegralInRange<int32_t>(0, lines - 1);
  const int32_t most = lines - first < kSkewColumnsAtOnce ? lines - first : kSkewColumnsAtOnce;
  const int32_t count = rows ? 1 : input.ConsumeIntegralInRange<int32_t>(1, most);
  int32_t offsets[kSkewColumnsAtOnce];
  double fractions[kSkewColumnsAtOnce];
  ConsumeShifts(input, count, offsets, fractions);

  const std::vector<uint8_t> sourceBefore = source.bytes;
  std::vector<uint8_t> expected = destination.bytes;
  const PixelPlane e = {expected.data(), d.rowBytes, d.width, d.height};
  if (rows) {
    std::vector<uint8_t> streamed = destination.bytes;
    SkewRow(s, d, first, offsets[0], fractions[0], background);
    SkewRowReference(s, e, first, offsets[0], fractions[0], background);
    if (d.rowBytes % 4 == 0) {
      // The same row written past the caches, as a large destination is.
      SkewRowStreamed(s, {streamed.data(), d.rowBytes, d.width, d.height}, first, offsets[0], fractions[0],
                      background);
      Check(streamed == expected);
    }
  } else if (count == 1) {
    SkewColumn(s, d, first, offsets[0], fractions[0], background);
    SkewColumnReference(s, e, first, offsets[0], fractions[0], background);
  } else {
    SkewColumns(s, d, first, count, offsets, fractions, background);
    for (int32_t k = 0; k < count; ++k)
      SkewColumnReference(s, e, first + k, offsets[k], fractions[k], background);
  }
  Check(source.bytes == sourceBefore);
  Check(destination.bytes == expected);

  const int32_t length = rows ? d.width : d.height;
  const int32_t sourceLength = rows ? s.width : s.height;
  for (int32_t k = 0; k < count; ++k) {
    const int32_t line = first + k;
    for (int32_t x = 0; x < length; ++x) {
      const int32_t r = rows ? line : x, c = rows ? x : line;
      const uint32_t word = LoadPixel(destination.bytes.data() + static_cast<size_t>(r) * d.rowBytes +
                                      4 * static_cast<size_t>(c));
      Check(word == background || (word >> 24) == 0);
      const int64_t from = static_cast<int64_t>(x) - offsets[k];
      if (fractions[k] == 0.0 && from >= 0 && from < sourceLength) {
        const int32_t sr = rows ? line : static_cast<int32_t>(from),
                      sc = rows ? static_cast<int32_t>(from) : line;
        const uint32_t p = LoadPixel(sourceBefore.data() + static_cast<size_t>(sr) * s.rowBytes +
                                     4 * static_cast<size_t>(sc));
        Check(word == (p & 0x00FFFFFFu));
      }
    }
  }
  return 0;
}
