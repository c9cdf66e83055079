// The skew routines on random plane sizes, strides, lines, offsets, fractions and backgrounds. Each
// plane lies in a heap block of exactly its size (the sanitizers see any access outside it), and
// the routine must write nothing of the destination but its own line: every other row or column
// and every padding byte keeps its bytes. Within the line, a pixel is either the background, all
// 32 bits, or a blend with fourth byte 0; with fraction 0 each source pixel that lands in the line
// arrives with its colour unchanged.
#include <fuzzer/FuzzedDataProvider.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "pixels/pixel_plane.h"
#include "transform/shear_kernels.h"

namespace {

void Check(bool condition) {
  if (!condition) abort();
}

struct Plane {
  std::vector<uint8_t> bytes;
  PixelPlane plane;
};

// A plane of 1 to 48 x 1 to 48 pixels whose rows may carry 0 to 7 bytes of padding (rows need not
// be 4-byte aligned), filled from the input.
void MakePlane(FuzzedDataProvider& input, Plane* out) {
  const int32_t width = input.ConsumeIntegralInRange<int32_t>(1, 48);
  const int32_t height = input.ConsumeIntegralInRange<int32_t>(1, 48);
  const int32_t rowBytes = 4 * width + input.ConsumeIntegralInRange<int32_t>(0, 7);
  out->bytes.assign(static_cast<size_t>(rowBytes) * height, 0);
  for (uint8_t& b : out->bytes) b = input.ConsumeIntegral<uint8_t>();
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  const bool rows = input.ConsumeBool();
  Plane source, destination;
  MakePlane(input, &source);
  MakePlane(input, &destination);
  const int32_t offset = ConsumeOffset(input);
  const double fraction = ConsumeFraction(input);
  const uint32_t background = input.ConsumeIntegral<uint32_t>();
  const PixelPlane& s = source.plane;
  const PixelPlane& d = destination.plane;
  // The line must exist in both planes.
  const int32_t lines =
      rows ? (s.height < d.height ? s.height : d.height) : (s.width < d.width ? s.width : d.width);
  const int32_t line = input.ConsumeIntegralInRange<int32_t>(0, lines - 1);

  const std::vector<uint8_t> sourceBefore = source.bytes;
  const std::vector<uint8_t> before = destination.bytes;
  if (rows) {
    SkewRow(s, d, line, offset, fraction, background);
  } else {
    SkewColumn(s, d, line, offset, fraction, background);
  }
  Check(source.bytes == sourceBefore);

  const int32_t length = rows ? d.width : d.height;
  std::vector<bool> inLine(destination.bytes.size(), false);
  for (int32_t x = 0; x < length; ++x) {
    const int32_t r = rows ? line : x, c = rows ? x : line;
    const size_t at = static_cast<size_t>(r) * d.rowBytes + 4 * static_cast<size_t>(c);
    for (int k = 0; k < 4; ++k) inLine[at + k] = true;
    const uint32_t word = LoadPixel(destination.bytes.data() + at);
    Check(word == background || (word >> 24) == 0);
    const int64_t from = static_cast<int64_t>(x) - offset;
    const int32_t sourceLength = rows ? s.width : s.height;
    if (fraction == 0.0 && from >= 0 && from < sourceLength) {
      const int32_t sr = rows ? line : static_cast<int32_t>(from),
                    sc = rows ? static_cast<int32_t>(from) : line;
      const uint32_t p =
          LoadPixel(sourceBefore.data() + static_cast<size_t>(sr) * s.rowBytes + 4 * static_cast<size_t>(sc));
      Check(word == (p & 0x00FFFFFFu));
    }
  }
  for (size_t i = 0; i < before.size(); ++i) Check(inLine[i] || destination.bytes[i] == before[i]);
  return 0;
}
