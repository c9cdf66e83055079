// The small helpers that kernels share: four pixel words moved at once (SSE2) at any alignment,
// or written past the caches, and the bounds and clamps of index arithmetic. Pure: no Windows
// header, no host. The SSE2 helpers exist only where the compiler targets SSE2; the kernels keep
// a plain path beside every SSE2 one that gives the same bits.
#ifndef KPX_PIXELS_KERNEL_HELPERS_KERNELS_H
#define KPX_PIXELS_KERNEL_HELPERS_KERNELS_H

#include <stddef.h>
#include <stdint.h>

#include "pixels/pixel_plane.h"

#if defined(__SSE2__)
#include <emmintrin.h>

// Sixteen bytes, four pixel words, from or to any address: rows need no alignment.
inline __m128i Load4(const uint8_t* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); }
inline void Store4(uint8_t* at, __m128i words) { _mm_storeu_si128(reinterpret_cast<__m128i*>(at), words); }
// Sixteen bytes to a 16-byte aligned address past the caches: the line is not read first. A
// kernel that streams ends with _mm_sfence().
inline void Stream4(uint8_t* at, __m128i words) { _mm_stream_si128(reinterpret_cast<__m128i*>(at), words); }
// One pixel word past the caches, at a 4-byte aligned address. A destination that streams is
// streamed whole: a line written partly through the caches and partly past them costs far more
// than either.
inline void StreamPixel(uint8_t* at, uint32_t word) {
  _mm_stream_si32(reinterpret_cast<int*>(at), static_cast<int>(word));
}

template <bool kStream>
inline void Put4(uint8_t* at, __m128i words) {
  if (kStream) {
    Stream4(at, words);
  } else {
    Store4(at, words);
  }
}
#endif

template <bool kStream>
inline void PutPixel(uint8_t* at, uint32_t word) {
#if defined(__SSE2__)
  if (kStream) {
    StreamPixel(at, word);
    return;
  }
#endif
  StorePixel(at, word);
}

// The bytes of k pixel words, in the width of a pointer offset.
constexpr ptrdiff_t PixelBytes(int32_t k) { return static_cast<ptrdiff_t>(k) * 4; }

inline bool Aligned16(const uint8_t* at) { return (reinterpret_cast<uintptr_t>(at) & 15) == 0; }

// Planes at least this large (destination bytes) are written past the caches when a kernel can:
// such a plane would not stay cached anyway, and the processor then need not read each line before
// it writes it.
constexpr int64_t kStreamingBytes = int64_t{8} << 20;

// True when a kernel writes this destination past the caches: large enough, and its pixels on
// 4-byte boundaries.
inline bool StreamsInto(const PixelPlane& destination) {
  return static_cast<int64_t>(destination.rowBytes) * destination.height >= kStreamingBytes &&
         (reinterpret_cast<uintptr_t>(destination.bits) & 3) == 0 && destination.rowBytes % 4 == 0;
}

inline int32_t Min(int32_t a, int32_t b) { return a < b ? a : b; }
inline int32_t Max(int32_t a, int32_t b) { return a > b ? a : b; }

// value brought into [low, high]; low <= high.
inline int64_t Clamp64(int64_t value, int64_t low, int64_t high) {
  return value < low ? low : (value > high ? high : value);
}

#endif
