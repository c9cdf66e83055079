/*
 * Works out the sample picture pixel by pixel from fixed coordinates, and draws a palette as a
 * grid of cells. TestCardColor alone decides what the card looks like; MakeTestCard asks it for
 * each visible pixel and only chooses the row to store it in. PaletteSwatch picks its own colours
 * but stores them in the same order: blue, green, red, then a zero byte.
 */
#include "kpx/files_testcard.h"

namespace {

constexpr uint32_t kBars[8] = {0xFFFFFF, 0xFFFF00, 0x00FFFF, 0x00FF00,
                               0xFF00FF, 0xFF0000, 0x0000FF, 0x000000};

bool Inside(int32_t x, int32_t y, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  return x >= left && x < right && y >= top && y < bottom;
}

int64_t Squared(int64_t v) { return v * v; }

}  // namespace

// The first test that matches wins, so their order is the stacking order: markers, then bars,
// ramps and shapes, then the grid, then the background.
uint32_t TestCardColor(int32_t x, int32_t y) {
  const int32_t w = kTestCardWidth, h = kTestCardHeight, m = kTestCardMarker;
  if (Inside(x, y, 0, 0, m, m)) return kMarkerTopLeft;
  if (Inside(x, y, w - m, 0, w, m)) return kMarkerTopRight;
  if (Inside(x, y, 0, h - m, m, h)) return kMarkerBottomLeft;
  if (Inside(x, y, w - m, h - m, w, h)) return kMarkerBottomRight;

  // Eight colour bars, 28 pixels wide, white to black from the left.
  if (Inside(x, y, 9, 9, 233, 48)) return kBars[(x - 9) / 28];
  // A grey ramp, black at the left, and below it a red-to-blue ramp.
  if (Inside(x, y, 9, 57, 233, 72)) {
    // x - 9 runs from 0 to 223 here, so v covers exactly 0 to 255.
    const uint32_t v = uint32_t((x - 9) * 255 / 223);
    return (v << 16) | (v << 8) | v;
  }
  if (Inside(x, y, 9, 73, 233, 80)) {
    const uint32_t v = uint32_t((x - 9) * 255 / 223);
    return ((255 - v) << 16) | v;
  }
  // Shapes: a disc, a triangle pointing right, an L, and a ring with a square in its top right.
  if (Squared(x - 40) + Squared(y - 120) <= Squared(24)) return 0x3080FF;
  if (x >= 81 && x <= 128 && y >= 96 && y <= 144) {
    // Right-pointing: the triangle's half-height shrinks from 24 at x 80 to 0 at x 128.
    const int32_t half = (128 - x) / 2;
    if (y >= 120 - half && y <= 120 + half) return 0xFF8000;
  }
  if (Inside(x, y, 145, 97, 161, 145) || Inside(x, y, 145, 129, 185, 145)) return 0x30C030;
  // Tested before the ring so that the square stays whole: pixel (218, 105) gives 100 + 225 = 325,
  // which lies between 289 and 400 and would otherwise take the ring's colour.
  if (Inside(x, y, 211, 105, 219, 113)) return 0xFF00FF;
  const int64_t ring = Squared(x - 208) + Squared(y - 120);
  if (ring <= Squared(20) && ring >= Squared(17)) return 0xFFE000;

  if (x % 8 == 0 || y % 8 == 0 || x == w - 1 || y == h - 1) return kCardGrid;
  return kCardBackground;
}

BmpImage MakeTestCard(bool topDown) {
  BmpImage card;
  card.width = kTestCardWidth;
  card.height = kTestCardHeight;
  card.depth = 32;
  card.topDown = topDown;
  card.rows.resize(size_t(card.width) * 4 * size_t(card.height));
  for (int32_t y = 0; y < card.height; ++y) {
    // Bottom-up, visible row 0 lands in stored row 160, the last.
    const int32_t row = topDown ? y : card.height - 1 - y;
    uint8_t* line = card.rows.data() + size_t(row) * size_t(card.width) * 4;
    for (int32_t x = 0; x < card.width; ++x) {
      const uint32_t color = TestCardColor(x, y);
      line[4 * x] = uint8_t(color);
      line[4 * x + 1] = uint8_t(color >> 8);
      line[4 * x + 2] = uint8_t(color >> 16);
      line[4 * x + 3] = 0;
    }
  }
  return card;
}

BmpImage PaletteSwatch(const uint32_t (&colors)[256], int32_t count) {
  constexpr int32_t kCell = 12, kSide = 16 * (kCell + 1) + 1;
  constexpr uint32_t kGap = 0x808080;
  BmpImage image;
  image.width = kSide;
  image.height = kSide;
  image.depth = 32;
  image.rows.resize(size_t(kSide) * kSide * 4);
  for (int32_t y = 0; y < kSide; ++y) {
    uint8_t* line = image.rows.data() + size_t(kSide - 1 - y) * kSide * 4;
    for (int32_t x = 0; x < kSide; ++x) {
      uint32_t color = kGap;
      const int32_t cx = x % (kCell + 1), cy = y % (kCell + 1);
      if (cx != 0 && cy != 0) {
        // The last row and column, 208, are gaps (208 % 13 is 0), so entry stays within 0 to 255.
        const int32_t entry = (y / (kCell + 1)) * 16 + x / (kCell + 1);
        const bool inUse = entry < count;
        // Past count, two of every four diagonals keep the entry's colour and the others turn
        // grey.
        color = inUse || (cx + cy) % 4 >= 2 ? colors[entry] : kGap;
      }
      line[4 * x] = uint8_t(color);
      line[4 * x + 1] = uint8_t(color >> 8);
      line[4 * x + 2] = uint8_t(color >> 16);
      line[4 * x + 3] = 0;
    }
  }
  return image;
}
