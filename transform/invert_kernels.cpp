/*
 * Clips a requested rectangle to a picture, then flips every bit of the bytes inside it, in place.
 * ClipInvertRect works in pixels; its caller turns the result into a first address, a byte length
 * and a row count for ComplementRows. The row code checks no bounds, so clipping has to come
 * first.
 */
#include "transform/invert_kernels.h"

#include <string.h>

#include "pixels/kernel_helpers_kernels.h"

namespace {

// One row: 64 bytes a step, then 16 (SSE2), then whole 4-byte words, then the bytes left.
void ComplementRow(uint8_t* p, int32_t length) {
  // Shared by all the loops, each resuming where the last stopped: with SSE2, 87 bytes go as 64,
  // 16, 4 and 3 single bytes.
  int32_t i = 0;
#if defined(__SSE2__)
  const __m128i ones = _mm_set1_epi32(-1);
  for (; i + 64 <= length; i += 64) {
    const __m128i a = Load4(p + i), b = Load4(p + i + 16), c = Load4(p + i + 32), d = Load4(p + i + 48);
    Store4(p + i, _mm_xor_si128(a, ones));
    Store4(p + i + 16, _mm_xor_si128(b, ones));
    Store4(p + i + 32, _mm_xor_si128(c, ones));
    Store4(p + i + 48, _mm_xor_si128(d, ones));
  }
  for (; i + 16 <= length; i += 16) Store4(p + i, _mm_xor_si128(Load4(p + i), ones));
#endif
  for (; i + 4 <= length; i += 4) {
    uint32_t word;
    memcpy(&word, p + i, 4);
    word = ~word;
    memcpy(p + i, &word, 4);
  }
  for (; i < length; ++i) p[i] = static_cast<uint8_t>(~p[i]);
}

}  // namespace

bool ClipInvertRect(int32_t left, int32_t top, int32_t width, int32_t height, int32_t pictureWidth,
                    int32_t pictureHeight, PixelRect* clipped) {
  int64_t w = pictureWidth < 0 ? 0 : pictureWidth;
  int64_t h = pictureHeight < 0 ? 0 : pictureHeight;
  int64_t l = Clamp64(left, 0, w);
  int64_t t = Clamp64(top, 0, h);
  // Widened before adding, so a large left plus width cannot overflow. Left -5 and width 20 in a
  // 10-pixel picture give 0 to 10.
  int64_t r = Clamp64(int64_t{left} + width, 0, w);
  int64_t b = Clamp64(int64_t{top} + height, 0, h);
  *clipped = PixelRect{};
  // A zero or negative width or height also ends here, with an empty rectangle stored.
  if (r <= l || b <= t) return false;
  *clipped = PixelRect{static_cast<int32_t>(l), static_cast<int32_t>(t), static_cast<int32_t>(r),
                       static_cast<int32_t>(b)};
  return true;
}

void ComplementRows(uint8_t* first, int32_t rowBytes, int32_t length, int32_t rows) {
  for (int32_t row = 0; row < rows; ++row)
    ComplementRow(first + static_cast<intptr_t>(row) * rowBytes, length);
}
