// The sample picture of the demo and of kpx's own tests: colour bars, two gradients, filled
// shapes that no rotation or mirror maps onto themselves, a one-pixel grid, and a marker of its
// own colour in each corner, so that every transform's effect can be seen and checked; and the
// swatch that shows a palette's entries.
#ifndef KPX_KPX_FILES_TESTCARD_H
#define KPX_KPX_FILES_TESTCARD_H

#include "kpx/files_bmp.h"

constexpr int32_t kTestCardWidth = 241;
constexpr int32_t kTestCardHeight = 161;
constexpr int32_t kTestCardMarker = 6;  // side of the corner markers, in pixels

// Corner markers, by visible corner.
constexpr uint32_t kMarkerTopLeft = 0xFF0000;
constexpr uint32_t kMarkerTopRight = 0x00FF00;
constexpr uint32_t kMarkerBottomLeft = 0x0000FF;
constexpr uint32_t kMarkerBottomRight = 0xFFFF00;
constexpr uint32_t kCardBackground = 0x202020;
constexpr uint32_t kCardGrid = 0x585858;  // every 8th row and column, edges included

// The colour of visible pixel (x, y), y = 0 at the top.
uint32_t TestCardColor(int32_t x, int32_t y);
// The card as a 32-bit picture with zero fourth bytes, stored bottom-up or top-down.
BmpImage MakeTestCard(bool topDown = false);

// A palette's 256 entries as a 32-bit picture: 16 x 16 cells of 12 pixels with one-pixel grey gaps,
// entry 0 at the top left, row by row. Entries at or beyond count are hatched.
BmpImage PaletteSwatch(const uint32_t (&colors)[256], int32_t count);

#endif
