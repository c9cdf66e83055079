// Colour tables of the palette class and its generators, over plain arrays: no host, no Windows.
// Every entry is a HostColor, 0x00RRGGBB.
#ifndef KPX_PALETTE_PALETTE_KERNELS_H
#define KPX_PALETTE_PALETTE_KERNELS_H

#include <stdint.h>

enum : int32_t { kPaletteEntries = 256 };

extern const uint32_t kWindowsPalette[kPaletteEntries];
extern const uint32_t kPalmPalette[kPaletteEntries];

// The entry Col(index) reads and writes: only the low 8 bits of the index count.
inline int32_t PaletteEntryIndex(int64_t index) { return static_cast<int32_t>(index & 0xFF); }

// The number of distinct values among the first count entries, each counted at its last
// occurrence; a count of 1 or less is returned as it is. A count above the table counts the
// whole table and reads nothing beyond it.
int32_t CountDistinctColors(const uint32_t colors[kPaletteEntries], int32_t count);

// The depth of a new picture for a palette of count colours: 1, 2, 4 or 8; 0 when no picture is
// made (a count of 0 or less, or above 256).
int32_t PictureDepthForCount(int32_t count);

// Entry i becomes i * step for every i: 0x010101 gives the grey ramp, 0x010000 red, 0x000100
// green, 1 blue.
void FillRamp(uint32_t colors[kPaletteEntries], uint32_t step);

// The 6 x 6 x 6 cube in entries 0 to 215, white first and black last, blue running fastest;
// entries 216 to 255 are not written.
void FillWebCube(uint32_t colors[kPaletteEntries]);

// Stores count palette entries (four bytes each: red, green, blue, flags) as colours, flags
// dropped, at most the whole table; returns how many were stored (0 for a count of 0 or less).
int32_t StorePaletteEntries(const uint8_t* entries, int32_t count, uint32_t colors[kPaletteEntries]);

#endif
