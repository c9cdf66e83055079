/*
 * Locks in up to two steps: the host's ordinary description first, then a request for a DIB if
 * that gave another type. Whatever path is taken, at most one lock is held on return.
 */
#include "host/picture_description.h"

#include <string.h>

#include "host/entry_points.h"

DescriptionLock LockDescriptionAsDib(PictureRef picture, PictureDescription* description) {
  if (!host::lockPictureDescription(picture, description)) return DescriptionLock::kNone;
  if (description->type == kPictureTypeDib || LookupHostEntry(kEntryREALLockPictureDescription) == nullptr)
    return DescriptionLock::kHeld;
  // Saved now, because the second lock call clears the record.
  const int32_t described = description->type;
  // Given back before the second request, so that kHeld means exactly one unlock is owed.
  host::unlockPictureDescription(picture);
  if (host::REALLockPictureDescription(picture, description, kPictureTypeDib)) {
    if (description->type == kPictureTypeDib) return DescriptionLock::kHeld;
    // Granted, yet not a DIB: the lock it took is given back all the same.
    host::unlockPictureDescription(picture);
  }
  // Drops whatever the second request filled in, since no lock stands behind it.
  memset(description, 0, sizeof *description);
  description->type = described;
  return DescriptionLock::kRefused;
}
