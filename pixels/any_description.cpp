#include "pixels/any_description.h"

#include <string.h>

#include "host/entry_points.h"
#include "host/picture_description.h"

bool LockAnyDescription(PictureRef picture, PictureDescription* description) {
  memset(description, 0, sizeof *description);
  if (picture == nullptr) return false;
  switch (LockDescriptionAsDib(picture, description)) {
    case DescriptionLock::kHeld: return true;
    case DescriptionLock::kNone: return false;
    case DescriptionLock::kRefused: break;
  }
  // No DIB to be had: the plain lock again, whose description the host gave first.
  return host::lockPictureDescription(picture, description);
}
