#include "transform/shear_kernels.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "pixels/kernel_helpers_kernels.h"

namespace {

constexpr uint32_t kColourBits = 0x00FFFFFFu;

// The byte offset of pixel k along a packed row, reckoned in the width of an address.
constexpr ptrdiff_t PixelBytes(int32_t k) { return static_cast<ptrdiff_t>(k) * 4; }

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

// table[c] = trunc(c * fraction) for every channel value c, the very product the reference forms.
void BuildPartTable(double fraction, uint8_t table[256]) {
#if !defined(__SSE2__)
  for (int32_t c = 0; c < 256; ++c) table[c] = static_cast<uint8_t>(static_cast<int32_t>(c * fraction));
#else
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
#endif
}

// True when (c * factor) >> 16 is table[c] for every c in 0 ... 255.
bool FactorGivesTable(int32_t factor, const uint8_t* table) {
#if !defined(__SSE2__)
  for (int32_t c = 0; c < 256; ++c)
    if (((c * factor) >> 16) != table[c]) return false;
  return true;
#else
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
#endif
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

#if defined(__SSE2__)
// part() of four pixels at once: every channel times the factor, the high 16 bits kept.
inline __m128i PartsOf(__m128i words, __m128i scaleLow, __m128i scaleHigh, __m128i zero, __m128i colours) {
  const __m128i low = _mm_mulhi_epu16(_mm_unpacklo_epi8(words, zero), scaleLow);
  const __m128i high = _mm_mulhi_epu16(_mm_unpackhi_epi8(words, zero), scaleHigh);
  return _mm_and_si128(_mm_packus_epi16(low, high), colours);
}

// p - part(p) + carry, byte by byte: each channel is kept to its low 8 bits as the reference
// keeps it, and the fourth byte is 0.
inline __m128i BlendFour(__m128i words, __m128i parts, __m128i carries, __m128i colours) {
  return _mm_add_epi8(_mm_sub_epi8(_mm_and_si128(words, colours), parts), carries);
}
#endif

// InteriorTable along a stored row, four pixels a step with the factor (the plain path takes the
// table, which the factor gives).
void InteriorRow(const uint8_t* source, uint8_t* destination, int32_t count, int32_t factor,
                 const uint8_t* table) {
  int32_t k = 0;
#if !defined(__SSE2__)
  (void)factor;
  uint32_t carry = PartOf(table, LoadPixel(source - 4));
#else
  const __m128i zero = _mm_setzero_si128(), colours = _mm_set1_epi32(static_cast<int32_t>(kColourBits));
  const __m128i scale = _mm_set1_epi16(static_cast<short>(static_cast<uint16_t>(factor)));
  // The carry into the first pixel sits in the top lane of the previous four parts.
  __m128i previous =
      _mm_slli_si128(_mm_cvtsi32_si128(static_cast<int32_t>(PartOf(table, LoadPixel(source - 4)))), 12);
  for (; k + 4 <= count; k += 4) {
    const __m128i words = Load4(source + PixelBytes(k));
    const __m128i parts = PartsOf(words, scale, scale, zero, colours);
    const __m128i carries = _mm_or_si128(_mm_slli_si128(parts, 4), _mm_srli_si128(previous, 12));
    Store4(destination + PixelBytes(k), BlendFour(words, parts, carries, colours));
    previous = parts;
  }
  uint32_t carry = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(previous, 12)));
#endif
  for (; k < count; ++k) {
    const uint32_t word = LoadPixel(source + PixelBytes(k));
    const uint32_t part = PartOf(table, word);
    StorePixel(destination + PixelBytes(k), BlendWords(word, part, carry));
    carry = part;
  }
}

void FillRow(uint8_t* at, int32_t count, uint32_t word) {
  int32_t k = 0;
#if defined(__SSE2__)
  const __m128i words = _mm_set1_epi32(static_cast<int32_t>(word));
  for (; k + 4 <= count; k += 4) Store4(at + PixelBytes(k), words);
#endif
  for (; k < count; ++k) StorePixel(at + PixelBytes(k), word);
}

// ---- Columns sheared together -----------------------------------------------------------------
//
// Each column of a group is cut as its line is (LineGeometry). The rows where every column has
// background are filled across the group, the few rows around each column's first and trailing
// pixel are done column by column, and the rest in one walk down the rows: four neighbouring
// columns at a time when all four have a 16-bit factor, else each from its table. The walk is
// split where a column (or four) starts or stops blending, so that no pixel is tested on its way.

// Column k of a group is column first + k of both planes. Rows [0, before) and [after, rows) of
// the destination are background in every column.
struct ColumnGroup {
  int32_t first, count;
  const int32_t* offsets;
  uint8_t tables[kSkewColumnsAtOnce][256];
  int32_t factors[kSkewColumnsAtOnce];  // -1 where no 16-bit factor gives the table
  LineGeometry geometry[kSkewColumnsAtOnce];
  int32_t before, after;
};

void PrepareColumns(int32_t n, int32_t rows, const double* fractions, ColumnGroup* group) {
  group->before = rows;
  group->after = 0;
  for (int32_t k = 0; k < group->count; ++k) {
    BuildPartTable(fractions[k], group->tables[k]);
    group->factors[k] = FactorFor(fractions[k], group->tables[k]);
    const LineGeometry& g = group->geometry[k] = GeometryOf(group->offsets[k], n, rows);
    group->before = Min(group->before, g.lo);
    group->after = Max(group->after, g.hi);
  }
}

// A unit of the walk: four columns with factors, or one column with its table. Rows [a, b) of a
// unit blend source indices 1 ... n-1 in each of its columns; a unit that blends no row has
// a = b = the group's after.
struct Unit {
  int32_t column, width, a, b;
};

// The units of a group, each column in one; returns how many.
int32_t MakeUnits(const ColumnGroup& group, Unit units[kSkewColumnsAtOnce]) {
  const int32_t count = group.count;
  const LineGeometry* geometry = group.geometry;
  int32_t unitCount = 0;
  int32_t k = 0;
  // Units of four are SSE2's: the plain path walks every column from its table.
#if defined(__SSE2__)
  for (; k + 4 <= count; k += 4) {
    const int32_t* f = group.factors + k;
    if (f[0] >= 0 && f[1] >= 0 && f[2] >= 0 && f[3] >= 0) {
      Unit u = {k, 4, geometry[k].iA, geometry[k].iB};
      for (int32_t m = k + 1; m < k + 4; ++m) {
        u.a = Max(u.a, geometry[m].iA);
        u.b = Min(u.b, geometry[m].iB);
      }
      units[unitCount++] = u;
    } else {
      for (int32_t m = k; m < k + 4; ++m) units[unitCount++] = {m, 1, geometry[m].iA, geometry[m].iB};
    }
  }
#endif
  for (; k < count; ++k) units[unitCount++] = {k, 1, geometry[k].iA, geometry[k].iB};
  for (int32_t u = 0; u < unitCount; ++u) {
    if (units[u].a >= units[u].b) units[u].a = units[u].b = group.after;
  }
  return unitCount;
}

// Everything but the walk: the background rows across the group, then in [before, after) each
// column's rows outside its unit's walk, from its table.
void FillOutsideWalk(const PixelPlane& source, const PixelPlane& destination, const ColumnGroup& group,
                     const Unit* units, int32_t unitCount, uint32_t background) {
  const ptrdiff_t step = destination.rowBytes;
  uint8_t* band = destination.bits + static_cast<ptrdiff_t>(group.first) * 4;
  for (int32_t y = 0; y < group.before; ++y) FillRow(band + y * step, group.count, background);
  for (int32_t y = group.after; y < destination.height; ++y)
    FillRow(band + y * step, group.count, background);
  for (int32_t u = 0; u < unitCount; ++u) {
    const Unit& unit = units[u];
    for (int32_t c = unit.column; c < unit.column + unit.width; ++c) {
      auto span = [&](int32_t y0, int32_t y1) {
        SkewSpan(source.bits + PixelBytes(group.first + c), source.rowBytes, source.height,
                 band + PixelBytes(c), step, group.offsets[c], group.geometry[c], group.tables[c], background,
                 y0, y1);
      };
      span(group.before, unit.a);
      span(unit.b, group.after);
    }
  }
}

// What the walk keeps of a unit of four: where its four source pixels are (as WalkState's
// columnAt), its factors, and the parts of the row before.
#if defined(__SSE2__)
struct Four {
  ptrdiff_t at[4];
  __m128i scaleLow, scaleHigh, previous;
};
#endif

// Where the walk reads and what it carries from row to row. The source pixel of column c at row y
// is at bits + y * rowBytes + columnAt[c]; carry[c] is the part of its previous row, and fours[k]
// holds the same for the unit of four that starts at column 4 * k.
struct WalkState {
  ptrdiff_t columnAt[kSkewColumnsAtOnce];
  uint32_t carry[kSkewColumnsAtOnce];
#if defined(__SSE2__)
  Four fours[kSkewColumnsAtOnce / 4];
#endif
};

// The carries into each walking unit's row a: the parts of its row a - 1.
void StartCarries(const PixelPlane& source, const ColumnGroup& group, const Unit* units, int32_t unitCount,
                  WalkState* walk) {
  for (int32_t u = 0; u < unitCount; ++u) {
    const Unit& unit = units[u];
    for (int32_t c = unit.column; c < unit.column + unit.width; ++c) {
      // Only a walking unit's offsets are bounded by the planes' sizes.
      walk->columnAt[c] = 0;
      walk->carry[c] = 0;
      if (unit.a >= unit.b) continue;
      walk->columnAt[c] = static_cast<ptrdiff_t>(group.first + c) * 4 -
                          static_cast<ptrdiff_t>(group.offsets[c]) * source.rowBytes;
      walk->carry[c] = PartOf(group.tables[c],
                              LoadPixel(source.bits + (static_cast<ptrdiff_t>(unit.a - 1) * source.rowBytes +
                                                       walk->columnAt[c])));
    }
  }
#if defined(__SSE2__)
  for (int32_t u = 0; u < unitCount; ++u) {
    const Unit& unit = units[u];
    if (unit.width != 4) continue;
    const int32_t c = unit.column;
    Four& four = walk->fours[c / 4];
    auto scale = [&](int32_t m) { return static_cast<short>(static_cast<uint16_t>(group.factors[c + m])); };
    for (int32_t m = 0; m < 4; ++m) four.at[m] = walk->columnAt[c + m];
    four.scaleLow =
        _mm_setr_epi16(scale(0), scale(0), scale(0), scale(0), scale(1), scale(1), scale(1), scale(1));
    four.scaleHigh =
        _mm_setr_epi16(scale(2), scale(2), scale(2), scale(2), scale(3), scale(3), scale(3), scale(3));
    const uint32_t* carry = walk->carry + c;
    four.previous = _mm_setr_epi32(static_cast<int32_t>(carry[0]), static_cast<int32_t>(carry[1]),
                                   static_cast<int32_t>(carry[2]), static_cast<int32_t>(carry[3]));
  }
#endif
}

// The rows where the set of walking units changes, in order; returns how many.
int32_t WalkMarks(const Unit* units, int32_t unitCount, int32_t marks[2 * kSkewColumnsAtOnce]) {
  int32_t markCount = 0;
  for (int32_t u = 0; u < unitCount; ++u) {
    if (units[u].a >= units[u].b) continue;
    marks[markCount++] = units[u].a;
    marks[markCount++] = units[u].b;
  }
  for (int32_t i = 1; i < markCount; ++i) {
    const int32_t mark = marks[i];
    int32_t j = i;
    for (; j > 0 && marks[j - 1] > mark; --j) marks[j] = marks[j - 1];
    marks[j] = mark;
  }
  return markCount;
}

// The walk down the rows, from mark to mark, each stretch with the units that blend all of it.
void Walk(const PixelPlane& source, const PixelPlane& destination, const ColumnGroup& group,
          const Unit* units, int32_t unitCount, WalkState* walk) {
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128(), colours = _mm_set1_epi32(static_cast<int32_t>(kColourBits));
#endif
  const ptrdiff_t step = destination.rowBytes;
  uint8_t* band = destination.bits + static_cast<ptrdiff_t>(group.first) * 4;
  const uint8_t* bits = source.bits;
  int32_t marks[2 * kSkewColumnsAtOnce];
  const int32_t markCount = WalkMarks(units, unitCount, marks);
  for (int32_t m = 0; m + 1 < markCount; ++m) {
    const int32_t y0 = marks[m], y1 = marks[m + 1];
    if (y0 == y1) continue;
    int32_t fours[kSkewColumnsAtOnce / 4], fourCount = 0, ones[kSkewColumnsAtOnce], oneCount = 0;
    for (int32_t u = 0; u < unitCount; ++u) {
      const Unit& unit = units[u];
      if (unit.a > y0 || unit.b < y1) continue;
      if (unit.width == 4) {
        fours[fourCount++] = unit.column / 4;
      } else {
        ones[oneCount++] = unit.column;
      }
    }
    for (int32_t y = y0; y < y1; ++y) {
      // Offsets from bits, not a pointer to row y: that row may lie past the source's end.
      const ptrdiff_t rowAt = static_cast<ptrdiff_t>(y) * source.rowBytes;
      uint8_t* out = band + y * step;
#if defined(__SSE2__)
      for (int32_t f = 0; f < fourCount; ++f) {
        Four& four = walk->fours[fours[f]];
        const __m128i words = _mm_unpacklo_epi64(
            _mm_unpacklo_epi32(
                _mm_cvtsi32_si128(static_cast<int32_t>(LoadPixel(bits + (rowAt + four.at[0])))),
                _mm_cvtsi32_si128(static_cast<int32_t>(LoadPixel(bits + (rowAt + four.at[1]))))),
            _mm_unpacklo_epi32(
                _mm_cvtsi32_si128(static_cast<int32_t>(LoadPixel(bits + (rowAt + four.at[2])))),
                _mm_cvtsi32_si128(static_cast<int32_t>(LoadPixel(bits + (rowAt + four.at[3]))))));
        const __m128i parts = PartsOf(words, four.scaleLow, four.scaleHigh, zero, colours);
        Store4(out + 4 * PixelBytes(fours[f]), BlendFour(words, parts, four.previous, colours));
        four.previous = parts;
      }
#endif
      for (int32_t o = 0; o < oneCount; ++o) {
        const int32_t c = ones[o];
        const uint32_t word = LoadPixel(bits + (rowAt + walk->columnAt[c]));
        const uint32_t part = PartOf(group.tables[c], word);
        StorePixel(out + PixelBytes(c), BlendWords(word, part, walk->carry[c]));
        walk->carry[c] = part;
      }
    }
  }
}

}  // namespace

void SkewRow(const PixelPlane& source, const PixelPlane& destination, int32_t row, int32_t offset,
             double fraction, uint32_t background) {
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
  FillRow(to, g.lo, background);
  FillRow(to + PixelBytes(g.hi), count - g.hi, background);
  for (int32_t y = g.lo; y < g.iA; ++y)
    StorePixel(to + PixelBytes(y), EdgePixel(from, 4, n, y - offset, table, background));
  for (int32_t y = g.iB; y < g.hi; ++y)
    StorePixel(to + PixelBytes(y), EdgePixel(from, 4, n, y - offset, table, background));
  if (g.iA < g.iB)
    InteriorRow(from + PixelBytes(g.iA - offset), to + PixelBytes(g.iA), g.iB - g.iA, factor, table);
}

void SkewColumns(const PixelPlane& source, const PixelPlane& destination, int32_t first, int32_t count,
                 const int32_t* offsets, const double* fractions, uint32_t background) {
  ColumnGroup group;
  group.first = first;
  group.count = count;
  group.offsets = offsets;
  PrepareColumns(source.height, destination.height, fractions, &group);
  Unit units[kSkewColumnsAtOnce];
  const int32_t unitCount = MakeUnits(group, units);
  FillOutsideWalk(source, destination, group, units, unitCount, background);
  WalkState walk = {};
  StartCarries(source, group, units, unitCount, &walk);
  Walk(source, destination, group, units, unitCount, &walk);
}

void SkewColumn(const PixelPlane& source, const PixelPlane& destination, int32_t column, int32_t offset,
                double fraction, uint32_t background) {
  SkewColumns(source, destination, column, 1, &offset, &fraction, background);
}
