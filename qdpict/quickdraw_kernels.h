// QuickDraw's records as the class builds them, and the pure conversions between the host's
// values and QuickDraw's: 16-bit arguments, rectangles from x, y, w, h, colours both ways, and
// the pieces in which long texts are drawn and measured.
#ifndef KPX_QDPICT_QUICKDRAW_KERNELS_H
#define KPX_QDPICT_QUICKDRAW_KERNELS_H

#include <stdint.h>

#include "core/rect16_kernels.h"

namespace qd {

struct RGBColor {
  uint16_t red;
  uint16_t green;
  uint16_t blue;
};

struct Pattern {
  uint8_t pat[8];
};

static_assert(sizeof(RGBColor) == 6, "RGBColor is three 16-bit values");
static_assert(sizeof(Pattern) == 8, "Pattern is 8 bytes");

// Every bit set: what every fill method passes.
extern const Pattern kAllOnesPattern;

// The offsets in the current port that the class reads and writes.
enum PortField {
  kPortPenHeight = 52,  // pnSize.v, 16-bit signed
  kPortPenWidth = 54,   // pnSize.h, 16-bit signed
  kPortTextFace = 70,   // txFace, 8-bit
  kPortTextMode = 72,   // txMode, 16-bit signed
  kPortTextSize = 74,   // txSize, 16-bit signed
};

// The most bytes one DrawText or TextWidth call takes: its count is a 16-bit signed value.
constexpr int32_t kMaxTextPiece = 32767;

// The low 16 bits of an integer, taken as signed.
int16_t Low16(int64_t value);
// top = y, left = x, bottom = y + h, right = x + w; low 16 bits kept (so a 32-bit host's Integers
// and a 64-bit host's give the same rectangle for the same low bits).
Rect16 RectFromXYWH(int64_t x, int64_t y, int64_t w, int64_t h);
// Each 8-bit component times 257; the top byte of the colour is ignored.
RGBColor RGBColorFromHostColor(int32_t color);
// Each 16-bit component divided by 257, rounding down: 0x00RRGGBB.
int32_t HostColorFromRGBColor(RGBColor color);
// Bytes of the next piece of a text with `remaining` bytes left: at most kMaxTextPiece, never
// negative.
int32_t TextPieceLength(int64_t remaining);
// A running text width plus one piece's width, kept within 16 signed bits.
int32_t AddTextWidth(int32_t total, int16_t piece);

}  // namespace qd

#endif
