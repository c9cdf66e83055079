#include "transform/shear_kernels.h"

#include <type_traits>

#include "pixels/kernel_helpers_kernels.h"

namespace {

constexpr uint32_t kColourBits = 0x00FFFFFFu;

int32_t Clamp(int64_t value, int32_t low, int32_t high) {
  return static_cast<int32_t>(Clamp64(value, low, high));
}

inline uint32_t PartOf(const uint8_t* table, uint32_t word) {
  return static_cast<uint32_t>(table[(word >> 16) & 0xFF]) << 16 |
         static_cast<uint32_t>(table[(word >> 8) & 0xFF]) << 8 | table[word & 0xFF];
}

// p - part(p) + carry channel by channel, fourth byte 0. No channel leaves 0 ... 255:
// trunc(p * f) <= p, and the rounded products are monotone in p with
// trunc(255 * f) - trunc(p * f) <= 255 - p, so one word subtraction and addition does all three
// channels with no borrow or carry between them.
inline uint32_t BlendWords(uint32_t word, uint32_t part, uint32_t carry) {
  return (word & kColourBits) - part + carry;
}

// Where a line's pieces fall in a destination line of `count` pixels, for a source run of n
// pixels shifted by `offset`: background in [0, lo) and [hi, count); the first pixel (source
// index 0) in [lo, iA); source indices 1 ... n-1 in [iA, iB); the trailing pixel (index n) in
// [iB, hi). Each of the two edge ranges holds at most one pixel.
struct LineGeometry {
  int32_t lo, iA, iB, hi;
};

LineGeometry GeometryOf(int32_t offset, int32_t n, int32_t count) {
  const int64_t o = offset;
  LineGeometry g;
  g.lo = Clamp(o, 0, count);
  g.hi = Clamp(o + n + 1, 0, count);
  g.iA = Clamp(o + 1, g.lo, g.hi);
  g.iB = Clamp(o + n, g.iA, g.hi);
  return g;
}

// The pixel from source index x in [0, n] (its predecessor at x - 1): the background stands in
// beyond either end of the run.
inline uint32_t EdgePixel(const uint8_t* source, ptrdiff_t step, int32_t n, int32_t x, const uint8_t* table,
                          uint32_t background) {
  const uint32_t word = x < n ? LoadPixel(source + x * step) : background;
  const uint32_t previous = x > 0 ? LoadPixel(source + (x - 1) * step) : background;
  return BlendWords(word, PartOf(table, word), PartOf(table, previous));
}

// count pixels from source indices 1 and up, source pointing at the first of them.
void InteriorTable(const uint8_t* source, ptrdiff_t sourceStep, uint8_t* destination,
                   ptrdiff_t destinationStep, int32_t count, const uint8_t* table) {
  uint32_t carry = PartOf(table, LoadPixel(source - sourceStep));
  for (int32_t k = 0; k < count; ++k) {
    const uint32_t word = LoadPixel(source + k * sourceStep);
    const uint32_t part = PartOf(table, word);
    StorePixel(destination + k * destinationStep, BlendWords(word, part, carry));
    carry = part;
  }
}

void FillStrided(uint8_t* at, ptrdiff_t step, int32_t count, uint32_t word) {
  for (int32_t k = 0; k < count; ++k) StorePixel(at + k * step, word);
}

// Destination indices [y0, y1) of one line, walked with its own steps, from the table.
void SkewSpan(const uint8_t* source, ptrdiff_t sourceStep, int32_t n, uint8_t* destination,
              ptrdiff_t destinationStep, int32_t offset, const LineGeometry& g, const uint8_t* table,
              uint32_t background, int32_t y0, int32_t y1) {
  auto at = [&](int32_t y) { return destination + y * destinationStep; };
  const int32_t before = Min(g.lo, y1), after = Max(g.hi, y0);
  if (y0 < before) FillStrided(at(y0), destinationStep, before - y0, background);
  if (after < y1) FillStrided(at(after), destinationStep, y1 - after, background);
  for (int32_t y = Max(g.lo, y0); y < Min(g.iA, y1); ++y)
    StorePixel(at(y), EdgePixel(source, sourceStep, n, y - offset, table, background));
  for (int32_t y = Max(g.iB, y0); y < Min(g.hi, y1); ++y)
    StorePixel(at(y), EdgePixel(source, sourceStep, n, y - offset, table, background));
  const int32_t a = Max(g.iA, y0), b = Min(g.iB, y1);
  if (a < b)
    InteriorTable(source + (a - offset) * sourceStep, sourceStep, at(a), destinationStep, b - a, table);
}

#if defined(__SSE2__)

// table[c] = trunc(c * fraction) for every channel value c, the very product the reference forms.
void BuildPartTable(double fraction, uint8_t table[256]) {
  const __m128d f = _mm_set1_pd(fraction);
  const __m128i eight = _mm_set1_epi32(8);
  __m128i low = _mm_setr_epi32(0, 1, 2, 3), high = _mm_setr_epi32(4, 5, 6, 7);
  for (int32_t c = 0; c < 256; c += 8) {
    // Two products per multiplication, each truncated as the reference's conversion does.
    const __m128i p0 = _mm_cvttpd_epi32(_mm_mul_pd(_mm_cvtepi32_pd(low), f));
    const __m128i p1 = _mm_cvttpd_epi32(_mm_mul_pd(_mm_cvtepi32_pd(_mm_srli_si128(low, 8)), f));
    const __m128i p2 = _mm_cvttpd_epi32(_mm_mul_pd(_mm_cvtepi32_pd(high), f));
    const __m128i p3 = _mm_cvttpd_epi32(_mm_mul_pd(_mm_cvtepi32_pd(_mm_srli_si128(high, 8)), f));
    const __m128i words = _mm_packs_epi32(_mm_unpacklo_epi64(p0, p1), _mm_unpacklo_epi64(p2, p3));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(table + c), _mm_packus_epi16(words, words));
    low = _mm_add_epi32(low, eight);
    high = _mm_add_epi32(high, eight);
  }
}

// True when (c * factor) >> 16 is table[c] for every c in 0 ... 255.
bool FactorGivesTable(int32_t factor, const uint8_t* table) {
  const __m128i scale = _mm_set1_epi16(static_cast<short>(static_cast<uint16_t>(factor)));
  const __m128i zero = _mm_setzero_si128(), eight = _mm_set1_epi16(8);
  __m128i c = _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7);
  __m128i differ = zero;
  for (int32_t k = 0; k < 256; k += 8) {
    const __m128i expected =
        _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(table + k)), zero);
    differ = _mm_or_si128(differ, _mm_xor_si128(_mm_mulhi_epu16(c, scale), expected));
    c = _mm_add_epi16(c, eight);
  }
  return _mm_movemask_epi8(_mm_cmpeq_epi8(differ, zero)) == 0xFFFF;
}

// A 16-bit factor that gives the table, or -1. Between the two fractions of denominator at most
// 255 that enclose the fraction lies always a multiple of 1/65536 (neighbours in that Farey
// sequence are more than 1/65536 apart), and one of the two multiples next to the fraction is
// such a one; the check decides, so that an unlucky rounding of a product only costs speed.
int32_t FactorFor(double fraction, const uint8_t* table) {
  const double scaled = fraction * 65536.0;
  if (!(scaled >= 0 && scaled < 65536.0)) return -1;
  const auto below = static_cast<int32_t>(scaled);
  if (below + 1 <= 0xFFFF && FactorGivesTable(below + 1, table)) return below + 1;
  if (FactorGivesTable(below, table)) return below;
  return -1;
}

template <bool kStream>
void FillRowOf(uint8_t* at, int32_t count, uint32_t word) {
  const __m128i words = _mm_set1_epi32(static_cast<int32_t>(word));
  int32_t k = 0;
  if (kStream)
    for (; k < count && !Aligned16(at + PixelBytes(k)); ++k) PutPixel<kStream>(at + PixelBytes(k), word);
  for (; k + 4 <= count; k += 4) Put4<kStream>(at + PixelBytes(k), words);
  for (; k < count; ++k) PutPixel<kStream>(at + PixelBytes(k), word);
}

void FillRow(uint8_t* at, int32_t count, uint32_t word) { FillRowOf<false>(at, count, word); }

// part() of four words whose fourth bytes are 0, and their blend with the carries.
inline __m128i PartsOfColours(__m128i colourWords, __m128i scaleLow, __m128i scaleHigh, __m128i zero) {
  const __m128i low = _mm_mulhi_epu16(_mm_unpacklo_epi8(colourWords, zero), scaleLow);
  const __m128i high = _mm_mulhi_epu16(_mm_unpackhi_epi8(colourWords, zero), scaleHigh);
  return _mm_packus_epi16(low, high);
}

inline __m128i BlendColours(__m128i colourWords, __m128i parts, __m128i carries) {
  return _mm_add_epi8(_mm_sub_epi8(colourWords, parts), carries);
}

// InteriorTable along a stored row, four pixels a step with the factor.
template <bool kStream>
void InteriorRow(const uint8_t* source, uint8_t* destination, int32_t count, int32_t factor,
                 const uint8_t* table) {
  const __m128i zero = _mm_setzero_si128(), colours = _mm_set1_epi32(static_cast<int32_t>(kColourBits));
  const __m128i scale = _mm_set1_epi16(static_cast<short>(static_cast<uint16_t>(factor)));
  int32_t k = 0;
  uint32_t carry = PartOf(table, LoadPixel(source - 4));
  if (kStream) {
    for (; k < count && !Aligned16(destination + PixelBytes(k)); ++k) {
      const uint32_t word = LoadPixel(source + PixelBytes(k));
      const uint32_t part = PartOf(table, word);
      PutPixel<kStream>(destination + PixelBytes(k), BlendWords(word, part, carry));
      carry = part;
    }
  }
  // The carry into the first pixel sits in the top lane of the previous four parts.
  __m128 previous = _mm_castsi128_ps(_mm_shuffle_epi32(_mm_cvtsi32_si128(static_cast<int32_t>(carry)), 0));
  for (; k + 4 <= count; k += 4) {
    const __m128i words = _mm_and_si128(Load4(source + PixelBytes(k)), colours);
    const __m128 parts = _mm_castsi128_ps(PartsOfColours(words, scale, scale, zero));
    // (previous[3], parts[0], parts[1], parts[2]) in two shuffles.
    const __m128 ends = _mm_shuffle_ps(previous, parts, _MM_SHUFFLE(0, 0, 3, 3));
    const __m128 carries = _mm_shuffle_ps(ends, parts, _MM_SHUFFLE(2, 1, 2, 0));
    Put4<kStream>(destination + PixelBytes(k),
                  BlendColours(words, _mm_castps_si128(parts), _mm_castps_si128(carries)));
    previous = parts;
  }
  carry = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_shuffle_epi32(_mm_castps_si128(previous), 0xFF)));
  for (; k < count; ++k) {
    const uint32_t word = LoadPixel(source + PixelBytes(k));
    const uint32_t part = PartOf(table, word);
    PutPixel<kStream>(destination + PixelBytes(k), BlendWords(word, part, carry));
    carry = part;
  }
}

// ---- Columns sheared together -----------------------------------------------------------------
//
// A column reads the source one row apart, so a walk down one column at a time would fetch a
// whole cache line (and often a page of the translation buffer) for each pixel. The columns of a
// call are therefore walked kWalkColumns at a time, row after row, and the rows in stretches of
// kWalkRows, every walk over the same stretch before the next: the source lines and pages a walk
// reads stay cached for its neighbour, which reads the other words of the same lines. Inside a
// walk, four neighbouring columns move as one unit; where their offsets agree their four source
// pixels are one load, or two loads merged where the offsets take two values.
//
// Each column is cut as its line is (LineGeometry). The rows where every column of a walk has the
// background are filled across the walk, the rows around each column's first and trailing pixel
// are done pixel by pixel, and the rest is the blend of the units.

constexpr int32_t kWalkColumns = 128;
constexpr int32_t kWalkRows = 256;
constexpr int32_t kUnitRows = 8;       // rows a unit moves before the next unit takes its turn
constexpr int32_t kPrefetchRows = 12;  // how far ahead the walk asks for its source and target rows

// One column of a call: its offset, its 16-bit factor (-1 when none gives its table; such a
// column is done on its own from its table) and where its pieces fall.
struct ShearColumn {
  int32_t offset, factor;
  LineGeometry geometry;
};

// part() of one word by a 16-bit factor, as the four-at-a-time loop forms it.
inline uint32_t PartByFactor(uint32_t word, uint32_t factor) {
  return (((word >> 16 & 0xFF) * factor) >> 16) << 16 | (((word >> 8 & 0xFF) * factor) >> 16) << 8 |
         (((word & 0xFF) * factor) >> 16);
}

// Destination pixel y of a column from its factor, whatever piece of the line y lies in.
inline uint32_t ColumnPixel(const uint8_t* column, ptrdiff_t step, int32_t n, const ShearColumn& c, int32_t y,
                            uint32_t background) {
  const LineGeometry& g = c.geometry;
  if (y < g.lo || y >= g.hi) return background;
  const int32_t x = y - c.offset;
  const uint32_t word = x < n ? LoadPixel(column + x * step) : background;
  const uint32_t previous = x > 0 ? LoadPixel(column + (x - 1) * step) : background;
  const auto factor = static_cast<uint32_t>(c.factor);
  return BlendWords(word, PartByFactor(word, factor), PartByFactor(previous, factor));
}

// Four neighbouring columns that blend together. Their source pixels at destination row y lie at
// bits + y * rowBytes + at[m] (lane m); `rows` tells how they are loaded.
struct WalkUnit {
  int32_t column;  // the first of the four, counted from the call's first column
  int32_t a, b;    // destination rows that all four blend from source indices 1 ... n-1
  int32_t end;     // where that blend ends in the whole line, past this stretch of rows
  enum : int32_t { kOneRow, kTwoRows, kFourWords } rows;
  ptrdiff_t at[4];
  ptrdiff_t second;          // kTwoRows: where the lanes outside `mask` are read, as at[]
  __m128i mask, secondMask;  // kTwoRows: the colours of the lanes read at at[0], and of the others
  __m128i scaleLow, scaleHigh, carry;
};

// The four source words of a unit at one row, fourth bytes cleared.
template <int32_t kRows>
inline __m128i Gather(const uint8_t* bits, ptrdiff_t rowAt, const WalkUnit& unit, __m128i colours) {
  if (kRows == WalkUnit::kOneRow) return _mm_and_si128(colours, Load4(bits + (rowAt + unit.at[0])));
  if (kRows == WalkUnit::kTwoRows) {
    return _mm_or_si128(_mm_and_si128(unit.mask, Load4(bits + (rowAt + unit.at[0]))),
                        _mm_and_si128(unit.secondMask, Load4(bits + (rowAt + unit.second))));
  }
  auto word = [&](int32_t m) {
    return _mm_cvtsi32_si128(static_cast<int32_t>(LoadPixel(bits + (rowAt + unit.at[m]))));
  };
  return _mm_and_si128(colours, _mm_unpacklo_epi64(_mm_unpacklo_epi32(word(0), word(1)),
                                                   _mm_unpacklo_epi32(word(2), word(3))));
}

// Sets up a unit whose four columns all have factors and blend in some common row; false when
// they blend in none. Its loads are then bounded by the planes.
bool MakeUnit(const PixelPlane& source, int32_t first, const ShearColumn* columns, int32_t column, int32_t y0,
              int32_t y1, WalkUnit* unit) {
  const ShearColumn* c = columns + column;
  unit->column = column;
  unit->a = y0;
  unit->b = y1;
  for (int32_t m = 0; m < 4; ++m) {
    unit->a = Max(unit->a, c[m].geometry.iA);
    unit->b = Min(unit->b, c[m].geometry.iB);
  }
  if (unit->a >= unit->b) return false;
  unit->end = Min(Min(c[0].geometry.iB, c[1].geometry.iB), Min(c[2].geometry.iB, c[3].geometry.iB));
  const ptrdiff_t stride = source.rowBytes;
  for (int32_t m = 0; m < 4; ++m) {
    unit->at[m] =
        static_cast<ptrdiff_t>(first + column + m) * 4 - static_cast<ptrdiff_t>(c[m].offset) * stride;
  }
  // Lanes whose offset is lane 0's are one load at at[0]; the others, when they share one offset,
  // one more load from their row, at the unit's first column.
  int32_t other = -1, lanes[4];
  bool fourWords = false;
  for (int32_t m = 0; m < 4; ++m) {
    lanes[m] = c[m].offset == c[0].offset ? -1 : 0;
    if (lanes[m] == -1) continue;
    if (other < 0) other = m;
    fourWords = fourWords || c[m].offset != c[other].offset;
  }
  unit->rows = other < 0 ? WalkUnit::kOneRow : (fourWords ? WalkUnit::kFourWords : WalkUnit::kTwoRows);
  unit->second = other < 0 ? 0 : unit->at[other] - PixelBytes(other);
  const __m128i colours = _mm_set1_epi32(static_cast<int32_t>(kColourBits));
  unit->mask = _mm_and_si128(colours, _mm_setr_epi32(lanes[0], lanes[1], lanes[2], lanes[3]));
  unit->secondMask = _mm_andnot_si128(unit->mask, colours);
  auto scale = [&](int32_t m) { return static_cast<short>(static_cast<uint16_t>(c[m].factor)); };
  unit->scaleLow =
      _mm_setr_epi16(scale(0), scale(0), scale(0), scale(0), scale(1), scale(1), scale(1), scale(1));
  unit->scaleHigh =
      _mm_setr_epi16(scale(2), scale(2), scale(2), scale(2), scale(3), scale(3), scale(3), scale(3));
  unit->carry = PartsOfColours(
      Gather<WalkUnit::kFourWords>(source.bits, static_cast<ptrdiff_t>(unit->a - 1) * stride, *unit, colours),
      unit->scaleLow, unit->scaleHigh, _mm_setzero_si128());
  return true;
}

// Rows [y0, y1) of a unit's blend.
template <int32_t kRows>
void WalkRowsOf(const PixelPlane& source, uint8_t* target, ptrdiff_t step, WalkUnit* unit, int32_t y0,
                int32_t y1) {
  const __m128i zero = _mm_setzero_si128(), colours = _mm_set1_epi32(static_cast<int32_t>(kColourBits));
  const ptrdiff_t stride = source.rowBytes;
  const uint8_t* bits = source.bits;
  const WalkUnit u = *unit;
  __m128i carry = u.carry;
  auto rows = [&](int32_t from, int32_t to, auto prefetch) {
    for (int32_t y = from; y < to; ++y) {
      const ptrdiff_t rowAt = static_cast<ptrdiff_t>(y) * stride;
      if (decltype(prefetch)::value) {
        // Rows ahead of the walk, fetched while it works. Only rows the unit will read and write:
        // a prefetch beyond the planes may meet an address nothing is mapped at, which costs far
        // more than a miss.
        __builtin_prefetch(bits + (rowAt + kPrefetchRows * stride + u.at[0]));
        __builtin_prefetch(target + (y + kPrefetchRows) * step, 1);
      }
      const __m128i words = Gather<kRows>(bits, rowAt, u, colours);
      const __m128i parts = PartsOfColours(words, u.scaleLow, u.scaleHigh, zero);
      Store4(target + y * step, BlendColours(words, parts, carry));
      carry = parts;
    }
  };
  // Rows y + kPrefetchRows before the end of the unit's blend lie in both planes.
  const int32_t ahead = Max(y0, Min(y1, u.end - kPrefetchRows));
  rows(y0, ahead, std::true_type());
  rows(ahead, y1, std::false_type());
  unit->carry = carry;
}

void WalkRows(const PixelPlane& source, uint8_t* target, ptrdiff_t step, WalkUnit* unit, int32_t y0,
              int32_t y1) {
  switch (unit->rows) {
    case WalkUnit::kOneRow: WalkRowsOf<WalkUnit::kOneRow>(source, target, step, unit, y0, y1); break;
    case WalkUnit::kTwoRows: WalkRowsOf<WalkUnit::kTwoRows>(source, target, step, unit, y0, y1); break;
    default: WalkRowsOf<WalkUnit::kFourWords>(source, target, step, unit, y0, y1); break;
  }
}

// Columns [begin, end) of a call (counted from its first column) over destination rows [y0, y1).
void WalkColumns(const PixelPlane& source, const PixelPlane& destination, int32_t first,
                 const ShearColumn* columns, int32_t begin, int32_t end, int32_t y0, int32_t y1,
                 uint32_t background) {
  const ptrdiff_t step = destination.rowBytes;
  uint8_t* band = destination.bits + static_cast<ptrdiff_t>(first) * 4;
  // Rows where every column of the walk is background, filled across it.
  int32_t before = y1, after = y0;
  for (int32_t k = begin; k < end; ++k) {
    before = Min(before, Max(columns[k].geometry.lo, y0));
    after = Max(after, Min(columns[k].geometry.hi, y1));
  }
  if (after < before) after = before;
  for (int32_t y = y0; y < before; ++y) FillRow(band + y * step + PixelBytes(begin), end - begin, background);
  for (int32_t y = after; y < y1; ++y) FillRow(band + y * step + PixelBytes(begin), end - begin, background);
  if (before >= after) return;

  WalkUnit units[kWalkColumns / 4];
  int32_t unitCount = 0;
  // A column's rows of [from, to) outside [a, b), pixel by pixel: the background outside its line,
  // a strided fill, and the few pixels of its line outside its unit's blend.
  auto pixels = [&](int32_t k, int32_t from, int32_t to, int32_t a, int32_t b) {
    const ShearColumn& c = columns[k];
    if (c.factor < 0) return;
    const uint8_t* column = source.bits + static_cast<ptrdiff_t>(first + k) * 4;
    uint8_t* at = band + PixelBytes(k);
    const int32_t lo = Clamp(c.geometry.lo, from, to), hi = Clamp(c.geometry.hi, lo, to);
    FillStrided(at + from * step, step, lo - from, background);
    FillStrided(at + hi * step, step, to - hi, background);
    for (int32_t y = lo; y < hi; ++y) {
      if (y == a) y = b;
      if (y >= hi) break;
      StorePixel(at + y * step, ColumnPixel(column, source.rowBytes, source.height, c, y, background));
    }
  };
  const __m128i backgrounds = _mm_set1_epi32(static_cast<int32_t>(background));
  int32_t k = begin;
  for (; k + 4 <= end; k += 4) {
    const bool factors = columns[k].factor >= 0 && columns[k + 1].factor >= 0 && columns[k + 2].factor >= 0 &&
                         columns[k + 3].factor >= 0;
    WalkUnit* unit = units + unitCount;
    if (factors && MakeUnit(source, first, columns, k, before, after, unit)) {
      ++unitCount;
      // Rows where all four columns are background, four pixels a store.
      int32_t lo = after, hi = before;
      for (int32_t m = 0; m < 4; ++m) {
        lo = Min(lo, Max(columns[k + m].geometry.lo, before));
        hi = Max(hi, Min(columns[k + m].geometry.hi, after));
      }
      uint8_t* at = band + PixelBytes(k);
      for (int32_t y = before; y < lo; ++y) Store4(at + y * step, backgrounds);
      for (int32_t y = hi; y < after; ++y) Store4(at + y * step, backgrounds);
      for (int32_t m = 0; m < 4; ++m) pixels(k + m, lo, hi, unit->a, unit->b);
    } else {
      for (int32_t m = 0; m < 4; ++m) pixels(k + m, before, after, after, after);
    }
  }
  for (; k < end; ++k) pixels(k, before, after, after, after);

  // The units' blends, a few rows of each unit in turn, where they all overlap; units whose rows
  // differ are walked apart outside the common rows.
  int32_t a = after, b = before;
  for (int32_t u = 0; u < unitCount; ++u) {
    a = Min(a, units[u].a);
    b = Max(b, units[u].b);
  }
  for (int32_t y = a; y < b; y += kUnitRows) {
    const int32_t yEnd = Min(y + kUnitRows, b);
    for (int32_t u = 0; u < unitCount; ++u) {
      WalkUnit& unit = units[u];
      const int32_t from = Max(y, unit.a), to = Min(yEnd, unit.b);
      if (from < to) WalkRows(source, band + PixelBytes(unit.column), step, &unit, from, to);
    }
  }
}

#else  // The plain path: every line from its table, the same bits.

void BuildPartTable(double fraction, uint8_t table[256]) {
  for (int32_t c = 0; c < 256; ++c) table[c] = static_cast<uint8_t>(static_cast<int32_t>(c * fraction));
}

#endif

}  // namespace

#if defined(__SSE2__)

namespace {

// SkewRowKnowing written through the caches or past them.
void SkewRowTo(const PixelPlane& source, const PixelPlane& destination, int32_t row, int32_t offset,
               double fraction, uint32_t background, int32_t first, int32_t last, bool streaming) {
  uint8_t table[256];
  BuildPartTable(fraction, table);
  const uint8_t* from = PlaneRow(source, row);
  uint8_t* to = PlaneRow(destination, row);
  const int32_t n = source.width, count = destination.width;
  const LineGeometry g = GeometryOf(offset, n, count);
  const int32_t factor = FactorFor(fraction, table);
  if (factor < 0) {
    SkewSpan(from, 4, n, to, 4, offset, g, table, background, 0, count);
    return;
  }
  // Where a source word and the one before it are both the background, the blend is the background
  // with fourth byte 0: source indices below `first` and past `last` are not read.
  const int64_t o = offset;
  const auto d1 = static_cast<int32_t>(Clamp64(first + o, g.iA, g.iB));
  const auto d2 = static_cast<int32_t>(Clamp64(int64_t{last} + 1 + o, d1, g.iB));
  const uint32_t blended = background & kColourBits;
  const uint8_t* interior = from + 4 * (static_cast<ptrdiff_t>(d1) - offset);
  auto pieces = [&](auto stream) {
    constexpr bool kStream = decltype(stream)::value;
    FillRowOf<kStream>(to, g.lo, background);
    for (int32_t y = g.lo; y < g.iA; ++y)
      PutPixel<kStream>(to + PixelBytes(y), EdgePixel(from, 4, n, y - offset, table, background));
    FillRowOf<kStream>(to + PixelBytes(g.iA), d1 - g.iA, blended);
    if (d1 < d2) InteriorRow<kStream>(interior, to + PixelBytes(d1), d2 - d1, factor, table);
    FillRowOf<kStream>(to + PixelBytes(d2), g.iB - d2, blended);
    for (int32_t y = g.iB; y < g.hi; ++y)
      PutPixel<kStream>(to + PixelBytes(y), EdgePixel(from, 4, n, y - offset, table, background));
    FillRowOf<kStream>(to + PixelBytes(g.hi), count - g.hi, background);
  };
  if (streaming) {
    pieces(std::true_type());
    _mm_sfence();
  } else {
    pieces(std::false_type());
  }
}

}  // namespace

void SkewRowKnowing(const PixelPlane& source, const PixelPlane& destination, int32_t row, int32_t offset,
                    double fraction, uint32_t background, int32_t first, int32_t last) {
  SkewRowTo(source, destination, row, offset, fraction, background, first, last, StreamsInto(destination));
}

void SkewRowStreamed(const PixelPlane& source, const PixelPlane& destination, int32_t row, int32_t offset,
                     double fraction, uint32_t background) {
  SkewRowTo(source, destination, row, offset, fraction, background, 0, source.width, true);
}

void SkewRow(const PixelPlane& source, const PixelPlane& destination, int32_t row, int32_t offset,
             double fraction, uint32_t background) {
  SkewRowKnowing(source, destination, row, offset, fraction, background, 0, source.width);
}

void SkewColumns(const PixelPlane& source, const PixelPlane& destination, int32_t first, int32_t count,
                 const int32_t* offsets, const double* fractions, uint32_t background) {
  ShearColumn columns[kSkewColumnsAtOnce];
  const int32_t n = source.height, rows = destination.height;
  for (int32_t k = 0; k < count; ++k) {
    uint8_t table[256];
    BuildPartTable(fractions[k], table);
    ShearColumn& c = columns[k];
    c.offset = offsets[k];
    c.factor = FactorFor(fractions[k], table);
    c.geometry = GeometryOf(offsets[k], n, rows);
    if (c.factor < 0) {
      // Rare: a column no 16-bit factor serves goes down on its own, from its table.
      SkewSpan(source.bits + static_cast<ptrdiff_t>(first + k) * 4, source.rowBytes, n,
               destination.bits + static_cast<ptrdiff_t>(first + k) * 4, destination.rowBytes, c.offset,
               c.geometry, table, background, 0, rows);
    }
  }
  for (int32_t y = 0; y < rows; y += kWalkRows) {
    const int32_t yEnd = Min(y + kWalkRows, rows);
    for (int32_t k = 0; k < count; k += kWalkColumns)
      WalkColumns(source, destination, first, columns, k, Min(k + kWalkColumns, count), y, yEnd, background);
  }
}

#else

void SkewRow(const PixelPlane& source, const PixelPlane& destination, int32_t row, int32_t offset,
             double fraction, uint32_t background) {
  uint8_t table[256];
  BuildPartTable(fraction, table);
  const int32_t n = source.width, count = destination.width;
  SkewSpan(PlaneRow(source, row), 4, n, PlaneRow(destination, row), 4, offset, GeometryOf(offset, n, count),
           table, background, 0, count);
}

void SkewRowKnowing(const PixelPlane& source, const PixelPlane& destination, int32_t row, int32_t offset,
                    double fraction, uint32_t background, int32_t, int32_t) {
  SkewRow(source, destination, row, offset, fraction, background);
}

void SkewRowStreamed(const PixelPlane& source, const PixelPlane& destination, int32_t row, int32_t offset,
                     double fraction, uint32_t background) {
  SkewRow(source, destination, row, offset, fraction, background);
}

void SkewColumns(const PixelPlane& source, const PixelPlane& destination, int32_t first, int32_t count,
                 const int32_t* offsets, const double* fractions, uint32_t background) {
  const int32_t n = source.height, rows = destination.height;
  for (int32_t k = 0; k < count; ++k) {
    uint8_t table[256];
    BuildPartTable(fractions[k], table);
    SkewSpan(source.bits + static_cast<ptrdiff_t>(first + k) * 4, source.rowBytes, n,
             destination.bits + static_cast<ptrdiff_t>(first + k) * 4, destination.rowBytes, offsets[k],
             GeometryOf(offsets[k], n, rows), table, background, 0, rows);
  }
}

#endif

void SkewColumn(const PixelPlane& source, const PixelPlane& destination, int32_t column, int32_t offset,
                double fraction, uint32_t background) {
  SkewColumns(source, destination, column, 1, &offset, &fraction, background);
}
