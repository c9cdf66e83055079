#include "qdpict/quickdraw_kernels.h"

namespace qd {

const Pattern kAllOnesPattern = {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}};

int16_t Low16(int64_t value) {
  return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint64_t>(value) & 0xFFFFu));
}

Rect16 RectFromXYWH(int64_t x, int64_t y, int64_t w, int64_t h) {
  // Unsigned sums wrap where signed ones would overflow; the low 16 bits of a sum are those of the
  // sum of its terms' low bits, whatever width the terms have.
  const auto bottom = static_cast<int64_t>(static_cast<uint64_t>(y) + static_cast<uint64_t>(h));
  const auto right = static_cast<int64_t>(static_cast<uint64_t>(x) + static_cast<uint64_t>(w));
  return Rect16{Low16(y), Low16(x), Low16(bottom), Low16(right)};
}

RGBColor RGBColorFromHostColor(int32_t color) {
  const auto c = static_cast<uint32_t>(color);
  return RGBColor{static_cast<uint16_t>(((c >> 16) & 0xFFu) * 257u),
                  static_cast<uint16_t>(((c >> 8) & 0xFFu) * 257u),
                  static_cast<uint16_t>((c & 0xFFu) * 257u)};
}

int32_t HostColorFromRGBColor(RGBColor color) {
  return static_cast<int32_t>((static_cast<uint32_t>(color.red / 257u) << 16) |
                              (static_cast<uint32_t>(color.green / 257u) << 8) |
                              static_cast<uint32_t>(color.blue / 257u));
}

int32_t TextPieceLength(int64_t remaining) {
  if (remaining <= 0) return 0;
  return remaining < kMaxTextPiece ? static_cast<int32_t>(remaining) : kMaxTextPiece;
}

int32_t AddTextWidth(int32_t total, int16_t piece) {
  const int64_t sum = static_cast<int64_t>(total) + piece;
  if (sum > 32767) return 32767;
  if (sum < -32768) return -32768;
  return static_cast<int32_t>(sum);
}

}  // namespace qd
