#include "transform/right_angle_kernels.h"

#include <string.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "pixels/kernel_helpers_kernels.h"

namespace {

size_t PixelRowBytes(const PixelPlane& plane) { return static_cast<size_t>(plane.width) * 4; }

// ---- Quarter turns in tiles ----------------------------------------------------------------
//
// The source is cut into kTile x kTile tiles (a tile and its turned copy stay in the first-level
// cache); each tile moves 8 x 8 pixels at a time, as four 4 x 4 transposes. The tiles are taken
// in bands of kBandRows source rows, column of tiles after column of tiles: each band fills a
// stretch of kBandRows pixels (one memory page) of kTile destination rows before it moves on, so
// that a freshly allocated destination page is written whole while the processor still holds
// it. The columns right of the last multiple of 8 and the rows below it are moved one pixel at a
// time.

constexpr int32_t kTile = 64;
constexpr int32_t kBlock = 8;
constexpr int32_t kBandRows = 1024;

// Where source pixel (i, j) goes, as a byte offset into the destination, and how that offset
// steps with i and j.
struct TurnGeometry {
  ptrdiff_t origin;     // offset of the target of (0, 0)
  ptrdiff_t perRow;     // added for each source row
  ptrdiff_t perColumn;  // added for each source column
};

TurnGeometry Turn90Geometry(const PixelPlane& destination) {
  // (i, j) -> (j, H-1-i): H-1-i is the destination column.
  return {static_cast<ptrdiff_t>(destination.width - 1) * 4, -4, destination.rowBytes};
}

TurnGeometry Turn270Geometry(const PixelPlane& destination) {
  // (i, j) -> (W-1-j, i): W-1-j is the destination row.
  return {static_cast<ptrdiff_t>(destination.height - 1) * destination.rowBytes, 4,
          -static_cast<ptrdiff_t>(destination.rowBytes)};
}

// Source rows [i0, i1) and columns [j0, j1), one pixel at a time.
void TurnPixels(const PixelPlane& source, const PixelPlane& destination, TurnGeometry g, int32_t i0,
                int32_t i1, int32_t j0, int32_t j1) {
  for (int32_t i = i0; i < i1; ++i) {
    const uint8_t* from = PlaneRow(source, i);
    uint8_t* to = destination.bits + g.origin + i * g.perRow;
    for (int32_t j = j0; j < j1; ++j)
      StorePixel(to + j * g.perColumn, LoadPixel(from + static_cast<ptrdiff_t>(j) * 4));
  }
}

// Calls block(i, j) for the 4 x 4 blocks of every whole 8 x 8 block of the source, tile by tile,
// then moves the ragged edges pixel by pixel.
template <typename Block>
void TurnInTiles(const PixelPlane& source, const PixelPlane& destination, const TurnGeometry& g,
                 Block block) {
  const int32_t rows = source.height / kBlock * kBlock, columns = source.width / kBlock * kBlock;
  for (int32_t band = 0; band < rows; band += kBandRows) {
    const int32_t bandEnd = band + kBandRows < rows ? band + kBandRows : rows;
    for (int32_t tj = 0; tj < columns; tj += kTile) {
      const int32_t jEnd = tj + kTile < columns ? tj + kTile : columns;
      for (int32_t ti = band; ti < bandEnd; ti += kTile) {
        const int32_t iEnd = ti + kTile < bandEnd ? ti + kTile : bandEnd;
        for (int32_t j = tj; j < jEnd; j += kBlock) {
          for (int32_t i = ti; i < iEnd; i += kBlock) {
            block(i, j);
            block(i + 4, j);
            block(i, j + 4);
            block(i + 4, j + 4);
          }
        }
      }
    }
  }
  TurnPixels(source, destination, g, 0, rows, columns, source.width);
  TurnPixels(source, destination, g, rows, source.height, 0, source.width);
}

// Four rows of four words in, their transpose out: out[m] = (a[m], b[m], c[m], d[m]).
#if defined(__SSE2__)
inline void Transpose4(__m128i a, __m128i b, __m128i c, __m128i d, __m128i out[4]) {
  const __m128i ab0 = _mm_unpacklo_epi32(a, b), cd0 = _mm_unpacklo_epi32(c, d);
  const __m128i ab1 = _mm_unpackhi_epi32(a, b), cd1 = _mm_unpackhi_epi32(c, d);
  out[0] = _mm_unpacklo_epi64(ab0, cd0);
  out[1] = _mm_unpackhi_epi64(ab0, cd0);
  out[2] = _mm_unpacklo_epi64(ab1, cd1);
  out[3] = _mm_unpackhi_epi64(ab1, cd1);
}
#endif

// ---- Straight passes: the half turn and the left-right mirror --------------------------------

// to[c] = from[width-1-c] for c in [0, width), eight words a step.
void ReverseRow(const uint8_t* from, uint8_t* to, int32_t width) {
  const uint8_t* end = from + static_cast<ptrdiff_t>(width) * 4;
  int32_t c = 0;
#if defined(__SSE2__)
  for (; c + 8 <= width; c += 8) {
    const __m128i a = Load4(end - 16 - 4 * static_cast<ptrdiff_t>(c));
    const __m128i b = Load4(end - 32 - 4 * static_cast<ptrdiff_t>(c));
    Store4(to + 4 * static_cast<ptrdiff_t>(c), _mm_shuffle_epi32(a, _MM_SHUFFLE(0, 1, 2, 3)));
    Store4(to + 4 * static_cast<ptrdiff_t>(c) + 16, _mm_shuffle_epi32(b, _MM_SHUFFLE(0, 1, 2, 3)));
  }
#endif
  for (; c < width; ++c)
    StorePixel(to + static_cast<ptrdiff_t>(c) * 4, LoadPixel(end - 4 - 4 * static_cast<ptrdiff_t>(c)));
}

}  // namespace

void CopyRotate90(const PixelPlane& source, const PixelPlane& destination) {
  const TurnGeometry g = Turn90Geometry(destination);
#if !defined(__SSE2__)
  TurnInTiles(source, destination, g,
              [&](int32_t i, int32_t j) { TurnPixels(source, destination, g, i, i + 4, j, j + 4); });
#else
  TurnInTiles(source, destination, g, [&](int32_t i, int32_t j) {
    const uint8_t* from = PlaneRow(source, i) + static_cast<ptrdiff_t>(j) * 4;
    const ptrdiff_t step = source.rowBytes;
    // Source column j + m becomes destination row j + m; source rows i+3 ... i fill its
    // columns H-4-i ... H-1-i from left to right.
    __m128i out[4];
    Transpose4(Load4(from + 3 * step), Load4(from + 2 * step), Load4(from + step), Load4(from), out);
    uint8_t* to = PlaneRow(destination, j) + static_cast<ptrdiff_t>(destination.width - 4 - i) * 4;
    for (int32_t m = 0; m < 4; ++m) Store4(to + static_cast<ptrdiff_t>(m) * destination.rowBytes, out[m]);
  });
#endif
}

void CopyRotate270(const PixelPlane& source, const PixelPlane& destination) {
  const TurnGeometry g = Turn270Geometry(destination);
#if !defined(__SSE2__)
  TurnInTiles(source, destination, g,
              [&](int32_t i, int32_t j) { TurnPixels(source, destination, g, i, i + 4, j, j + 4); });
#else
  TurnInTiles(source, destination, g, [&](int32_t i, int32_t j) {
    const uint8_t* from = PlaneRow(source, i) + static_cast<ptrdiff_t>(j) * 4;
    const ptrdiff_t step = source.rowBytes;
    // Source column j + m becomes destination row W-1-j-m; source rows i ... i+3 fill its
    // columns i ... i+3.
    __m128i out[4];
    Transpose4(Load4(from), Load4(from + step), Load4(from + 2 * step), Load4(from + 3 * step), out);
    uint8_t* to = PlaneRow(destination, destination.height - 1 - j) + static_cast<ptrdiff_t>(i) * 4;
    for (int32_t m = 0; m < 4; ++m) Store4(to - static_cast<ptrdiff_t>(m) * destination.rowBytes, out[m]);
  });
#endif
}

void CopyRotate180(const PixelPlane& source, const PixelPlane& destination) {
  for (int32_t k = 0; k < destination.height; ++k) {
    ReverseRow(PlaneRow(source, source.height - 1 - k), PlaneRow(destination, k), destination.width);
  }
}

void CopyHMirror(const PixelPlane& source, const PixelPlane& destination) {
  for (int32_t k = 0; k < destination.height; ++k)
    ReverseRow(PlaneRow(source, k), PlaneRow(destination, k), destination.width);
}

void CopyVMirror(const PixelPlane& source, const PixelPlane& destination) {
  // The pixels of a row, not its padding: a padded stride on either side stays within its row.
  const size_t bytes = PixelRowBytes(source);
  for (int32_t k = 0; k < source.height; ++k) {
    memcpy(PlaneRow(destination, k), PlaneRow(source, source.height - 1 - k), bytes);
  }
}

void CopyPixels(const PixelPlane& source, const PixelPlane& destination) {
  if (destination.height <= 0) return;
  if (source.rowBytes == destination.rowBytes) {
    memcpy(destination.bits, source.bits,
           static_cast<size_t>(destination.rowBytes) * static_cast<size_t>(destination.height));
    return;
  }
  const size_t bytes = PixelRowBytes(destination);
  for (int32_t i = 0; i < destination.height; ++i)
    memcpy(PlaneRow(destination, i), PlaneRow(source, i), bytes);
}
