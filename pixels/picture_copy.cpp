#include "pixels/picture_copy.h"

#include "host/entry_points.h"
#include "host/graphics_dc.h"
#include "host/picture_description.h"

namespace {
constexpr int32_t kLargestRectSide = 32767;
}

PictureRef DrawPictureCopy(PictureRef picture, bool* drawn) {
  *drawn = false;
  if (picture == nullptr) return nullptr;
  PictureDescription description = {};
  // Any picture the host draws is copied, whatever its type; but a host that describes it as
  // another type than a DIB and will not lock it as one gives no copy.
  const DescriptionLock lock = LockDescriptionAsDib(picture, &description);
  if (lock == DescriptionLock::kRefused) return nullptr;
  const bool locked = lock == DescriptionLock::kHeld;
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
