#include "pixels/picture_copy.h"

#include "host/entry_points.h"

namespace {
constexpr int32_t kLargestRectSide = 32767;
}

PictureRef DrawPictureCopy(PictureRef picture, bool* drawn) {
  *drawn = false;
  if (picture == nullptr) return nullptr;
  PictureDescription description = {};
  const bool locked = host::lockPictureDescription(picture, &description);
  PictureRef copy = nullptr;
  // The drawing rectangle holds 16-bit values: a larger picture would be drawn at a wrapped size.
  if (description.width <= kLargestRectSide && description.height <= kLargestRectSide) {
    copy = host::newPicture(description.width, description.height, 32);
  }
  if (copy != nullptr) {
    GraphicsRef graphics = host::pluginPictureGraphicsGetter(copy);
    void* dc = graphics ? host::REALGraphicsDC(graphics) : nullptr;
    if (dc != nullptr) {
      Rect16 rect = {0, 0, static_cast<int16_t>(description.height), static_cast<int16_t>(description.width)};
      host::drawPicturePrimitive(dc, picture, &rect, 0);
      *drawn = true;
    }
  }
  if (locked) host::unlockPictureDescription(picture);
  return copy;
}
