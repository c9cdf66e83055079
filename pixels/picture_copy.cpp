#include "pixels/picture_copy.h"

#include "host/entry_points.h"
#include "host/graphics_dc.h"
#include "pixels/any_description.h"

namespace {
constexpr int32_t kLargestRectSide = 32767;
}

PictureRef DrawPictureCopy(PictureRef picture, bool* drawn) {
  *drawn = false;
  if (picture == nullptr) return nullptr;
  PictureDescription description;
  // Any picture the host draws is copied, whatever its type: only its size is read, from a DIB's
  // description when the host gives one and from its plain lock otherwise.
  const bool locked = LockAnyDescription(picture, &description);
  PictureRef copy = nullptr;
  // The drawing rectangle holds 16-bit values: a larger picture would be drawn at a wrapped size.
  if (description.width <= kLargestRectSide && description.height <= kLargestRectSide) {
    copy = host::newPicture(description.width, description.height, 32);
  }
  if (copy != nullptr) {
    const GraphicsDeviceContext context(host::pluginPictureGraphicsGetter(copy));
    void* dc = context.dc();
    if (dc != nullptr) {
      Rect16 rect = {0, 0, static_cast<int16_t>(description.height), static_cast<int16_t>(description.width)};
      host::drawPicturePrimitive(dc, picture, &rect, 0);
      *drawn = true;
    }
  }
  if (locked) host::unlockPictureDescription(picture);
  return copy;
}
