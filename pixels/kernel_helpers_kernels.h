// The small helpers that kernels share: four pixel words moved at once (SSE2) at any alignment,
// and the bounds and clamps of index arithmetic. Pure: no Windows header, no host. Every SSE2 block
// of a kernel stands under __SSE2__ beside a plain path that gives the same bits, which the arm64
// build takes.
#ifndef KPX_PIXELS_KERNEL_HELPERS_KERNELS_H
#define KPX_PIXELS_KERNEL_HELPERS_KERNELS_H

#include <stdint.h>

#if defined(__SSE2__)
#include <emmintrin.h>

// Sixteen bytes, four pixel words, from or to any address: rows need no alignment.
inline __m128i Load4(const uint8_t* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); }
inline void Store4(uint8_t* at, __m128i words) { _mm_storeu_si128(reinterpret_cast<__m128i*>(at), words); }
#endif

inline int32_t Min(int32_t a, int32_t b) { return a < b ? a : b; }
inline int32_t Max(int32_t a, int32_t b) { return a > b ? a : b; }

// value brought into [low, high]; low <= high.
inline int64_t Clamp64(int64_t value, int64_t low, int64_t high) {
  return value < low ? low : (value > high ? high : value);
}

#endif
