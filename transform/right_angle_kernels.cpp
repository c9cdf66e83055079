#include "transform/right_angle_kernels.h"

#include <string.h>

#include <type_traits>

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
// it. The source rows are a page apart, too far for the processor to guess, so each line of
// them is asked for while the line before is turned. A destination too large for the caches is
// written past them (streaming stores) when its rows let every 4-pixel store be aligned; the grid
// of blocks then starts where the stores align. The columns and rows outside the grid are moved
// one pixel at a time.

constexpr int32_t kTile = 64;
#if defined(__SSE2__)
constexpr int32_t kBlock = 8;
constexpr int32_t kBandRows = 1024;
#endif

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
template <bool kStream = false>
void TurnPixels(const PixelPlane& source, const PixelPlane& destination, TurnGeometry g, int32_t i0,
                int32_t i1, int32_t j0, int32_t j1) {
  for (int32_t i = i0; i < i1; ++i) {
    const uint8_t* from = PlaneRow(source, i);
    uint8_t* to = destination.bits + g.origin + i * g.perRow;
    for (int32_t j = j0; j < j1; ++j)
      PutPixel<kStream>(to + j * g.perColumn, LoadPixel(from + static_cast<ptrdiff_t>(j) * 4));
  }
}

#if defined(__SSE2__)

// Calls block(i, j) for the 4 x 4 blocks of every whole 8 x 8 block of the source rows from
// `top` on, tile by tile, then moves the ragged edges pixel by pixel.
template <bool kStream, typename Block>
void TurnInTiles(const PixelPlane& source, const PixelPlane& destination, const TurnGeometry& g, int32_t top,
                 Block block) {
  const int32_t rows = top + (source.height - top) / kBlock * kBlock;
  const int32_t columns = source.width / kBlock * kBlock;
  const ptrdiff_t stride = source.rowBytes;
  for (int32_t band = top; band < rows; band += kBandRows) {
    const int32_t bandEnd = Min(band + kBandRows, rows);
    for (int32_t tj = 0; tj < columns; tj += kTile) {
      const int32_t jEnd = Min(tj + kTile, columns);
      for (int32_t ti = band; ti < bandEnd; ti += kTile) {
        const int32_t iEnd = Min(ti + kTile, bandEnd);
        for (int32_t j = tj; j < jEnd; j += kBlock) {
          for (int32_t i = ti; i < iEnd; i += kBlock) {
            if ((j & 15) == 0 && j + 16 < source.width) {
              // The next line of each of the eight rows, two blocks on. Only within the rows: a
              // prefetch beyond the plane may meet an address nothing is mapped at, which costs far
              // more than a miss.
              const uint8_t* ahead = PlaneRow(source, i) + static_cast<ptrdiff_t>(j + 16) * 4;
              for (int32_t m = 0; m < kBlock; ++m) __builtin_prefetch(ahead + m * stride);
            }
            block(i, j);
            block(i + 4, j);
            block(i, j + 4);
            block(i + 4, j + 4);
          }
        }
      }
    }
  }
  TurnPixels<kStream>(source, destination, g, 0, top, 0, source.width);
  TurnPixels<kStream>(source, destination, g, top, rows, columns, source.width);
  TurnPixels<kStream>(source, destination, g, rows, source.height, 0, source.width);
}

// Four rows of four words in, their transpose out: out[m] = (a[m], b[m], c[m], d[m]).
inline void Transpose4(__m128i a, __m128i b, __m128i c, __m128i d, __m128i out[4]) {
  const __m128i ab0 = _mm_unpacklo_epi32(a, b), cd0 = _mm_unpacklo_epi32(c, d);
  const __m128i ab1 = _mm_unpackhi_epi32(a, b), cd1 = _mm_unpackhi_epi32(c, d);
  out[0] = _mm_unpacklo_epi64(ab0, cd0);
  out[1] = _mm_unpackhi_epi64(ab0, cd0);
  out[2] = _mm_unpacklo_epi64(ab1, cd1);
  out[3] = _mm_unpackhi_epi64(ab1, cd1);
}

bool Streams(const PixelPlane& destination) {
  return StreamsInto(destination) && destination.rowBytes % 16 == 0;
}

// The first source row of the grid: 0, or where the turned 4-pixel stores fall on 16 bytes.
int32_t GridTop(const PixelPlane& source, ptrdiff_t firstStoreAt, bool stream) {
  if (!stream) return 0;
  const auto misaligned = static_cast<int32_t>(static_cast<uintptr_t>(firstStoreAt) & 15);
  return Min(misaligned / 4, source.height);
}

template <bool kStream>
void Rotate90Tiles(const PixelPlane& source, const PixelPlane& destination, int32_t top) {
  TurnInTiles<kStream>(source, destination, Turn90Geometry(destination), top, [&](int32_t i, int32_t j) {
    const uint8_t* from = PlaneRow(source, i) + static_cast<ptrdiff_t>(j) * 4;
    const ptrdiff_t step = source.rowBytes;
    // Source column j + m becomes destination row j + m; source rows i+3 ... i fill its
    // columns H-4-i ... H-1-i from left to right.
    __m128i out[4];
    Transpose4(Load4(from + 3 * step), Load4(from + 2 * step), Load4(from + step), Load4(from), out);
    uint8_t* to = PlaneRow(destination, j) + static_cast<ptrdiff_t>(destination.width - 4 - i) * 4;
    for (int32_t m = 0; m < 4; ++m)
      Put4<kStream>(to + static_cast<ptrdiff_t>(m) * destination.rowBytes, out[m]);
  });
}

template <bool kStream>
void Rotate270Tiles(const PixelPlane& source, const PixelPlane& destination, int32_t top) {
  TurnInTiles<kStream>(source, destination, Turn270Geometry(destination), top, [&](int32_t i, int32_t j) {
    const uint8_t* from = PlaneRow(source, i) + static_cast<ptrdiff_t>(j) * 4;
    const ptrdiff_t step = source.rowBytes;
    // Source column j + m becomes destination row W-1-j-m; source rows i ... i+3 fill its
    // columns i ... i+3.
    __m128i out[4];
    Transpose4(Load4(from), Load4(from + step), Load4(from + 2 * step), Load4(from + 3 * step), out);
    uint8_t* to = PlaneRow(destination, destination.height - 1 - j) + static_cast<ptrdiff_t>(i) * 4;
    for (int32_t m = 0; m < 4; ++m)
      Put4<kStream>(to - static_cast<ptrdiff_t>(m) * destination.rowBytes, out[m]);
  });
}

// ---- Straight passes: the half turn, the mirrors and the copy ---------------------------------

// to[c] = from[width-1-c] for c in [0, width). The source row is read in the direction the
// whole pass reads its source (a pass that reads its source in one direction throughout is the
// one the processor's prefetching follows), the destination written the other way.
inline bool AlignedAt(const uint8_t* base, ptrdiff_t offset) {
  return ((reinterpret_cast<uintptr_t>(base) + static_cast<uintptr_t>(offset)) & 15) == 0;
}

template <bool kStream>
void ReverseRowBackward(const uint8_t* from, uint8_t* to, int32_t width) {
  const uint8_t* end = from + static_cast<ptrdiff_t>(width) * 4;
  int32_t c = 0;
  if (kStream)
    for (; c < width && !Aligned16(to + PixelBytes(c)); ++c)
      PutPixel<kStream>(to + PixelBytes(c), LoadPixel(end - 4 - PixelBytes(c)));
  for (; c + 8 <= width; c += 8) {
    const __m128i a = Load4(end - 16 - 4 * static_cast<ptrdiff_t>(c));
    const __m128i b = Load4(end - 32 - 4 * static_cast<ptrdiff_t>(c));
    Put4<kStream>(to + 4 * static_cast<ptrdiff_t>(c), _mm_shuffle_epi32(a, _MM_SHUFFLE(0, 1, 2, 3)));
    Put4<kStream>(to + 4 * static_cast<ptrdiff_t>(c) + 16, _mm_shuffle_epi32(b, _MM_SHUFFLE(0, 1, 2, 3)));
  }
  for (; c < width; ++c)
    PutPixel<kStream>(to + static_cast<ptrdiff_t>(c) * 4, LoadPixel(end - 4 - 4 * static_cast<ptrdiff_t>(c)));
}

template <bool kStream>
void ReverseRowForward(const uint8_t* from, uint8_t* to, int32_t width) {
  // Source words x ... x+3 land at destination words width-4-x ... width-1-x.
  auto target = [&](int32_t x) { return 4 * (static_cast<ptrdiff_t>(width) - 1 - x); };
  int32_t x = 0;
  if (kStream)
    for (; x < width && !AlignedAt(to, target(x) - 12); ++x)
      StorePixel(to + target(x), LoadPixel(from + PixelBytes(x)));
  for (; x + 8 <= width; x += 8) {
    const __m128i a = Load4(from + 4 * static_cast<ptrdiff_t>(x));
    const __m128i b = Load4(from + 4 * static_cast<ptrdiff_t>(x) + 16);
    Put4<kStream>(to + target(x) - 12, _mm_shuffle_epi32(a, _MM_SHUFFLE(0, 1, 2, 3)));
    Put4<kStream>(to + target(x) - 28, _mm_shuffle_epi32(b, _MM_SHUFFLE(0, 1, 2, 3)));
  }
  for (; x < width; ++x) PutPixel<kStream>(to + target(x), LoadPixel(from + 4 * static_cast<ptrdiff_t>(x)));
}

// `bytes` bytes from `from` to `to`, 64 a step, from the first byte on or from the last back.
// Streaming, the stretches before and after the aligned middle go a word at a time (past the caches
// too), and any last bytes of a length that is not whole words through the caches.
template <bool kStream>
void CopyEdge(const uint8_t* from, uint8_t* to, size_t bytes) {
  size_t k = 0;
  if (kStream)
    for (; k + 4 <= bytes; k += 4) PutPixel<true>(to + k, LoadPixel(from + k));
  memcpy(to + k, from + k, bytes - k);
}

template <bool kStream>
void CopyBytesForward(const uint8_t* from, uint8_t* to, size_t bytes) {
  size_t k = 0;
  if (kStream) {
    const size_t head = (16 - (reinterpret_cast<uintptr_t>(to) & 15)) & 15;
    k = head < bytes ? head : bytes;
    CopyEdge<kStream>(from, to, k);
  }
  for (; k + 64 <= bytes; k += 64) {
    const __m128i a = Load4(from + k), b = Load4(from + k + 16), c = Load4(from + k + 32),
                  d = Load4(from + k + 48);
    Put4<kStream>(to + k, a);
    Put4<kStream>(to + k + 16, b);
    Put4<kStream>(to + k + 32, c);
    Put4<kStream>(to + k + 48, d);
  }
  CopyEdge<kStream>(from + k, to + k, bytes - k);
}

template <bool kStream>
void CopyBytesBackward(const uint8_t* from, uint8_t* to, size_t bytes) {
  size_t k = bytes;
  if (kStream) {
    const size_t tail = (reinterpret_cast<uintptr_t>(to) + bytes) & 15;
    k = tail < bytes ? bytes - tail : 0;
    CopyEdge<kStream>(from + k, to + k, bytes - k);
  }
  for (; k >= 64; k -= 64) {
    const __m128i d = Load4(from + k - 16), c = Load4(from + k - 32), b = Load4(from + k - 48),
                  a = Load4(from + k - 64);
    Put4<kStream>(to + k - 16, d);
    Put4<kStream>(to + k - 32, c);
    Put4<kStream>(to + k - 48, b);
    Put4<kStream>(to + k - 64, a);
  }
  CopyEdge<kStream>(from, to, k);
}

// Runs rows(stream) with streaming stores for a destination too large for the caches.
template <typename Rows>
void Straight(const PixelPlane& destination, Rows rows) {
  if (StreamsInto(destination)) {
    rows(std::true_type());
    _mm_sfence();
  } else {
    rows(std::false_type());
  }
}

// The half turn reads its source from the last byte back, the left-right mirror from the first on.
void ReverseRows(const PixelPlane& source, const PixelPlane& destination, bool upsideDown) {
  Straight(destination, [&](auto stream) {
    constexpr bool kStream = decltype(stream)::value;
    for (int32_t k = 0; k < destination.height; ++k) {
      if (upsideDown) {
        ReverseRowBackward<kStream>(PlaneRow(source, source.height - 1 - k), PlaneRow(destination, k),
                                    destination.width);
      } else {
        ReverseRowForward<kStream>(PlaneRow(source, k), PlaneRow(destination, k), destination.width);
      }
    }
  });
}

// The top-bottom mirror reads its source from the last byte back, each row from its end.
void CopyRows(const PixelPlane& source, const PixelPlane& destination, bool upsideDown) {
  const size_t bytes = PixelRowBytes(destination);
  Straight(destination, [&](auto stream) {
    constexpr bool kStream = decltype(stream)::value;
    for (int32_t k = 0; k < destination.height; ++k) {
      if (upsideDown) {
        CopyBytesBackward<kStream>(PlaneRow(source, source.height - 1 - k), PlaneRow(destination, k), bytes);
      } else {
        CopyBytesForward<kStream>(PlaneRow(source, k), PlaneRow(destination, k), bytes);
      }
    }
  });
}

void CopyPlane(const PixelPlane& source, const PixelPlane& destination) {
  const size_t bytes = static_cast<size_t>(destination.rowBytes) * static_cast<size_t>(destination.height);
  Straight(destination, [&](auto stream) {
    CopyBytesForward<decltype(stream)::value>(source.bits, destination.bits, bytes);
  });
}

#else  // Plain paths, the same bits.

void ReverseRows(const PixelPlane& source, const PixelPlane& destination, bool upsideDown) {
  for (int32_t k = 0; k < destination.height; ++k) {
    const uint8_t* from = PlaneRow(source, upsideDown ? source.height - 1 - k : k);
    uint8_t* to = PlaneRow(destination, k);
    for (int32_t c = 0; c < destination.width; ++c)
      StorePixel(to + 4 * static_cast<ptrdiff_t>(c),
                 LoadPixel(from + 4 * static_cast<ptrdiff_t>(destination.width - 1 - c)));
  }
}

void CopyRows(const PixelPlane& source, const PixelPlane& destination, bool upsideDown) {
  const size_t bytes = PixelRowBytes(destination);
  for (int32_t k = 0; k < destination.height; ++k)
    memcpy(PlaneRow(destination, k), PlaneRow(source, upsideDown ? source.height - 1 - k : k), bytes);
}

void CopyPlane(const PixelPlane& source, const PixelPlane& destination) {
  memcpy(destination.bits, source.bits,
         static_cast<size_t>(destination.rowBytes) * static_cast<size_t>(destination.height));
}

// The quarter turns in tiles of whole pixels.
void TurnTiles(const PixelPlane& source, const PixelPlane& destination, const TurnGeometry& g) {
  for (int32_t ti = 0; ti < source.height; ti += kTile) {
    for (int32_t tj = 0; tj < source.width; tj += kTile)
      TurnPixels(source, destination, g, ti, Min(ti + kTile, source.height), tj,
                 Min(tj + kTile, source.width));
  }
}

#endif

}  // namespace

#if defined(__SSE2__)

void CopyRotate90(const PixelPlane& source, const PixelPlane& destination) {
  const bool stream = Streams(destination);
  // Source row i's block stores begin at column H-4-i.
  const int32_t top = GridTop(
      source,
      reinterpret_cast<ptrdiff_t>(destination.bits + (static_cast<ptrdiff_t>(destination.width) - 4) * 4),
      stream);
  if (stream) {
    Rotate90Tiles<true>(source, destination, top);
    _mm_sfence();
  } else {
    Rotate90Tiles<false>(source, destination, top);
  }
}

void CopyRotate270(const PixelPlane& source, const PixelPlane& destination) {
  const bool stream = Streams(destination);
  const int32_t top = GridTop(source, -reinterpret_cast<ptrdiff_t>(destination.bits), stream);
  if (stream) {
    Rotate270Tiles<true>(source, destination, top);
    _mm_sfence();
  } else {
    Rotate270Tiles<false>(source, destination, top);
  }
}

#else

void CopyRotate90(const PixelPlane& source, const PixelPlane& destination) {
  TurnTiles(source, destination, Turn90Geometry(destination));
}

void CopyRotate270(const PixelPlane& source, const PixelPlane& destination) {
  TurnTiles(source, destination, Turn270Geometry(destination));
}

#endif

void CopyRotate180(const PixelPlane& source, const PixelPlane& destination) {
  ReverseRows(source, destination, true);
}

void CopyHMirror(const PixelPlane& source, const PixelPlane& destination) {
  ReverseRows(source, destination, false);
}

void CopyVMirror(const PixelPlane& source, const PixelPlane& destination) {
  // The pixels of a row, not its padding: a padded stride on either side stays within its row.
  CopyRows(source, destination, true);
}

void CopyPixels(const PixelPlane& source, const PixelPlane& destination) {
  if (destination.height <= 0) return;
  if (source.rowBytes == destination.rowBytes) {
    CopyPlane(source, destination);
    return;
  }
  CopyRows(source, destination, false);
}
