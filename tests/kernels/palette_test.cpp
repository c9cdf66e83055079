/*
 * Checks the palette arithmetic and the fixed colour tables, with colours held as 0xRRGGBB. The
 * functions that count, fill or store entries run on local tables whose unused places hold marker
 * values, so a read or write too far changes a result. The fixed tables are compared with the rule
 * they follow where there is one, and with listed values elsewhere. CountDistinctColors is tested
 * by itself and then also serves to check the filled and fixed tables. The tests share no changing
 * state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <math.h>
#include <stdint.h>

#include <set>
#include <vector>

#include "palette/palette_kernels.h"

namespace {

constexpr uint32_t A = 0x123456, B = 0xABCDEF;

int Red(uint32_t c) { return static_cast<int>((c >> 16) & 0xFF); }
int Green(uint32_t c) { return static_cast<int>((c >> 8) & 0xFF); }
int Blue(uint32_t c) { return static_cast<int>(c & 0xFF); }

TEST(PaletteKernel, CountDistinctColorsOverTheEntriesInUse) {
  struct Case {
    std::vector<uint32_t> entries;  // the rest of the table is filled with distinct colours
    int32_t count;
    int32_t expected;
  };
  // A count of zero or below comes back unchanged, as -5 shows.
  const Case cases[] = {
      {{A, B, A}, 3, 2}, {{A, A, A}, 3, 1}, {{A, A, B}, 2, 1},  // only the first Count take part
      {{A, B}, 0, 0},    {{A, B}, 1, 1},    {{A, B}, -5, -5},  {{A, B, A, B}, 4, 2}, {{B, A, A, A, B}, 5, 2},
  };
  for (const Case& c : cases) {
    uint32_t table[kPaletteEntries];
    // The set top byte keeps these fillers different from A, B and one another, so counting one
    // entry too many raises the result.
    for (int32_t i = 0; i < kPaletteEntries; ++i) table[i] = 0x01000000u + static_cast<uint32_t>(i);
    for (size_t i = 0; i < c.entries.size(); ++i) table[i] = c.entries[i];
    EXPECT_EQ(CountDistinctColors(table, c.count), c.expected) << "count " << c.count;
  }
}

TEST(PaletteKernel, CountDistinctColorsAboveTheTableStopsAtItsEnd) {
  // Distinct values run on past the 256 entries: reading beyond the table would count them.
  std::vector<uint32_t> memory(2 * kPaletteEntries);
  for (size_t i = 0; i < memory.size(); ++i) memory[i] = static_cast<uint32_t>(i);
  for (int32_t count : {256, 257, 1000, INT32_MAX}) {
    EXPECT_EQ(CountDistinctColors(memory.data(), count), 256) << count;
  }
  // One colour fills the table and another lies behind it: a result of 2 would mean the count had
  // run past entry 255.
  std::vector<uint32_t> same(kPaletteEntries, A);
  same.resize(2 * kPaletteEntries, B);
  EXPECT_EQ(CountDistinctColors(same.data(), 256), 1);
  EXPECT_EQ(CountDistinctColors(same.data(), 1000), 1);
}

// The depth is the smallest of 1, 2, 4 and 8 whose power of two holds the count: 5 colours need 4
// bits, 17 need 8. Counts outside 1 to 256 give 0.
TEST(PaletteKernel, PictureDepthFollowsTheCount) {
  const struct {
    int32_t count, depth;
  } cases[] = {{INT32_MIN, 0}, {-1, 0}, {0, 0},  {1, 1},   {2, 1},   {3, 2},        {4, 2},
               {5, 4},         {16, 4}, {17, 8}, {256, 8}, {257, 0}, {INT32_MAX, 0}};
  for (const auto& c : cases) EXPECT_EQ(PictureDepthForCount(c.count), c.depth) << c.count;
}

TEST(PaletteKernel, EntryIndexKeepsTheLowEightBits) {
  EXPECT_EQ(PaletteEntryIndex(256), 0);
  EXPECT_EQ(PaletteEntryIndex(-1), 255);
  EXPECT_EQ(PaletteEntryIndex(511), 255);
  EXPECT_EQ(PaletteEntryIndex(300), 44);
  EXPECT_EQ(PaletteEntryIndex(INT32_MIN), 0);
}

// Entry i is i times the step. Because i stays at or below 255, no channel carries into the next:
// 128 * 0x010101 is 0x808080.
TEST(PaletteKernel, RampsRunFromBlackToFullChannel) {
  const struct {
    uint32_t step, at128, at255;
  } ramps[] = {{0x010101, 0x808080, 0xFFFFFF},
               {0x010000, 0x800000, 0xFF0000},
               {0x000100, 0x008000, 0x00FF00},
               {0x000001, 0x000080, 0x0000FF}};
  for (const auto& ramp : ramps) {
    uint32_t table[kPaletteEntries];
    FillRamp(table, ramp.step);
    EXPECT_EQ(table[0], 0u);
    EXPECT_EQ(table[128], ramp.at128);
    EXPECT_EQ(table[255], ramp.at255);
    EXPECT_EQ(CountDistinctColors(table, 256), 256);
  }
}

TEST(PaletteKernel, WebCubeFillsTheFirst216EntriesOnly) {
  uint32_t table[kPaletteEntries];
  for (uint32_t& entry : table) entry = 0xC0FFEE00u;
  FillWebCube(table);
  // Blue falls fastest, then green, then red, in steps of 0x33 from white. Entry 210 is 5 * 36 + 5
  // * 6, so red and green have reached 0 and blue is still full.
  EXPECT_EQ(table[0], 0xFFFFFFu);
  EXPECT_EQ(table[1], 0xFFFFCCu);
  EXPECT_EQ(table[5], 0xFFFF00u);
  EXPECT_EQ(table[6], 0xFFCCFFu);
  EXPECT_EQ(table[210], 0x0000FFu);
  EXPECT_EQ(table[215], 0x000000u);
  std::set<uint32_t> cube(table, table + 216);
  EXPECT_EQ(cube.size(), 216u);
  for (uint32_t c : cube) {
    // Remainders cannot be negative here, so a sum of 0 means that all three channels are
    // multiples of 51.
    EXPECT_EQ(Red(c) % 51 + Green(c) % 51 + Blue(c) % 51, 0) << std::hex << c;
  }
  for (int i = 216; i < kPaletteEntries; ++i) EXPECT_EQ(table[i], 0xC0FFEE00u) << i;
}

TEST(PaletteKernel, WindowsTableNamedEntriesAndAllDistinct) {
  EXPECT_EQ(kWindowsPalette[0], 0xFFFFFFu);
  EXPECT_EQ(kWindowsPalette[14], 0xC0C0C0u);
  EXPECT_EQ(kWindowsPalette[255], 0x000000u);
  const uint32_t lastFive[] = {0x0B0404, 0x72837C, 0xFFFBF0, 0xA0A0A4, 0x000000};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(kWindowsPalette[251 + i], lastFive[i]) << 251 + i;
  EXPECT_EQ(std::set<uint32_t>(kWindowsPalette, kWindowsPalette + 256).size(), 256u);
  EXPECT_EQ(CountDistinctColors(kWindowsPalette, 256), 256);
  for (uint32_t c : kWindowsPalette) EXPECT_EQ(c >> 24, 0u);
}

TEST(PaletteKernel, WindowsTableGreysRiseFrom939393ToF5F5F5) {
  EXPECT_EQ(kWindowsPalette[30], 0x939393u);
  EXPECT_EQ(kWindowsPalette[40], 0xF5F5F5u);
  for (int i = 30; i <= 40; ++i) {
    const uint32_t c = kWindowsPalette[i];
    EXPECT_TRUE(Red(c) == Green(c) && Green(c) == Blue(c)) << i;
    if (i > 30) {
      EXPECT_GT(Red(c), Red(kWindowsPalette[i - 1])) << i;
    }
  }
}

// The hue in degrees from 0 up to 360, or -1 for a grey. The strongest channel picks the sector
// and the other two the place in it: 0xFF8000 gives 60 * 128 / 255, about 30, an orange.
double Hue(uint32_t c) {
  const double r = Red(c), g = Green(c), b = Blue(c);
  const double high = fmax(r, fmax(g, b)), low = fmin(r, fmin(g, b));
  if (high == low) return -1;  // grey: no hue
  double hue;
  if (high == r) hue = 60 * (g - b) / (high - low);
  else if (high == g) hue = 120 + 60 * (b - r) / (high - low);
  else hue = 240 + 60 * (r - g) / (high - low);
  return hue < 0 ? hue + 360 : hue;
}

// Takes the shorter way round the circle, so 359 and 1 are 2 apart. The red ramp needs this, as
// its hues may fall on either side of 0.
double HueDistance(double a, double b) {
  const double d = fabs(a - b);
  return d > 180 ? 360 - d : d;
}

// Each ramp keeps one hue (within a few degrees: the table's values are rounded) and grows
// strictly lighter from its first entry to its last.
TEST(PaletteKernel, WindowsTableRampsAreEachOneHueDarkToLight) {
  // A ramp has 24 entries, and the next one starts right after it: 41 + 24 = 65.
  const struct {
    const char* name;
    int first;
    double hue;
  } ramps[] = {{"green", 41, 120}, {"blue", 65, 240},   {"yellow", 89, 60}, {"purple", 113, 278},
               {"cyan", 137, 180}, {"orange", 161, 30}, {"red", 185, 0}};
  for (const auto& ramp : ramps) {
    for (int i = ramp.first; i < ramp.first + 24; ++i) {
      const uint32_t c = kWindowsPalette[i];
      EXPECT_LE(HueDistance(Hue(c), ramp.hue), 3.0) << ramp.name << " entry " << i << std::hex << " " << c;
      if (i > ramp.first) {
        const uint32_t before = kWindowsPalette[i - 1];
        EXPECT_GT(Red(c) + Green(c) + Blue(c), Red(before) + Green(before) + Blue(before))
            << ramp.name << " entry " << i;
      }
    }
  }
}

TEST(PaletteKernel, PalmTableFollowsItsRuleThenItsList) {
  // Stops at 214 because the rule would give black for 215. Entry 108 starts the second half,
  // where blue begins at 102 instead of 255.
  for (int k = 0; k <= 214; ++k) {
    const int h = k / 108, m = k % 108;
    const uint32_t red = 255 - 51 * (m / 18);
    const uint32_t blue = (h == 0 ? 255 : 102) - 51 * ((m % 18) / 6);
    const uint32_t green = 255 - 51 * (m % 6);
    EXPECT_EQ(kPalmPalette[k], (red << 16) | (green << 8) | blue) << "entry " << k;
    EXPECT_NE(kPalmPalette[k], 0u) << "entry " << k;
  }
  const uint32_t listed[] = {0x111111, 0x222222, 0x444444, 0x555555, 0x777777, 0x888888, 0xAAAAAA, 0xBBBBBB,
                             0xDDDDDD, 0xEEEEEE, 0xCCCCCC, 0x880000, 0x880088, 0x008800, 0x008888};
  for (int i = 0; i < 15; ++i) EXPECT_EQ(kPalmPalette[215 + i], listed[i]) << "entry " << 215 + i;
  for (int i = 230; i < 256; ++i) EXPECT_EQ(kPalmPalette[i], 0u) << "entry " << i;
  EXPECT_EQ(kPalmPalette[1], 0xFFCCFFu);
  EXPECT_EQ(kPalmPalette[18], 0xCCFFFFu);
  EXPECT_EQ(kPalmPalette[108], 0xFFFF66u);
  EXPECT_EQ(kPalmPalette[214], 0x003300u);
  // The rule gives 215 colours. The list adds 14, as 0xCCCCCC already occurs in the rule, and the
  // black tail adds one more.
  EXPECT_EQ(CountDistinctColors(kPalmPalette, 256), 230);
}

TEST(PaletteKernel, StoresPaletteEntriesDroppingFlagsAndStopsAtTheTable) {
  std::vector<uint8_t> entries;
  for (int i = 0; i < 300; ++i) {
    entries.insert(entries.end(), {static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 1),
                                   static_cast<uint8_t>(255 - i), 0x05});  // PC_EXPLICIT | PC_RESERVED
  }
  // The extra word behind the table is a guard: it must keep its marker when 300 entries are
  // offered.
  uint32_t memory[kPaletteEntries + 1];
  for (uint32_t& word : memory) word = 0xFEEDFACE;
  EXPECT_EQ(StorePaletteEntries(entries.data(), 3, memory), 3);
  EXPECT_EQ(memory[0], 0x0000FFu);
  // Entry 2 holds the bytes 2, 1, 253 and the flags. Red moves to the high byte and the flags are
  // dropped, which gives 0x0201FD.
  EXPECT_EQ(memory[2], 0x0201FDu);
  EXPECT_EQ(memory[3], 0xFEEDFACEu);

  EXPECT_EQ(StorePaletteEntries(entries.data(), 300, memory), 256);
  EXPECT_EQ(memory[255], 0xFF7F00u);
  EXPECT_EQ(memory[256], 0xFEEDFACEu);

  for (int32_t count : {0, -1}) {
    uint32_t table[kPaletteEntries] = {0xABCDEF};
    EXPECT_EQ(StorePaletteEntries(entries.data(), count, table), 0);
    EXPECT_EQ(table[0], 0xABCDEFu);
  }
}

}  // namespace
