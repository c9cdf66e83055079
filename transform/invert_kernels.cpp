#include "transform/invert.h"

namespace {

int64_t Clamp64(int64_t value, int64_t low, int64_t high) {
  return value < low ? low : (value > high ? high : value);
}

}  // namespace

bool ClipInvertRect(int32_t left, int32_t top, int32_t width, int32_t height, int32_t pictureWidth,
                    int32_t pictureHeight, PixelRect* clipped) {
  int64_t w = pictureWidth < 0 ? 0 : pictureWidth;
  int64_t h = pictureHeight < 0 ? 0 : pictureHeight;
  int64_t l = Clamp64(left, 0, w);
  int64_t t = Clamp64(top, 0, h);
  int64_t r = Clamp64(int64_t{left} + width, 0, w);
  int64_t b = Clamp64(int64_t{top} + height, 0, h);
  *clipped = PixelRect{};
  if (r <= l || b <= t) return false;
  *clipped = PixelRect{static_cast<int32_t>(l), static_cast<int32_t>(t), static_cast<int32_t>(r),
                       static_cast<int32_t>(b)};
  return true;
}

void ComplementRows(uint8_t* first, int32_t rowBytes, int32_t length, int32_t rows) {
  for (int32_t row = 0; row < rows; ++row) {
    uint8_t* p = first + static_cast<intptr_t>(row) * rowBytes;
    for (int32_t i = 0; i < length; ++i) p[i] = static_cast<uint8_t>(~p[i]);
  }
}
