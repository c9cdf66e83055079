#include "pixels/picture_lock.h"

#include <string.h>
#include <windows.h>

#include "host/entry_points.h"
#include "host/picture_description.h"
#include "pixels/dib_header_kernels.h"

bool LockPicturePixels(PictureLock* lock, PictureRef picture) {
  memset(lock, 0, sizeof *lock);
  if (picture == nullptr) return false;
  // Without the host's lock entry, or when the host gives no DIB, there is no lock to undo.
  if (LockDescriptionAsDib(picture, &lock->description) != DescriptionLock::kHeld) {
    memset(lock, 0, sizeof *lock);
    return false;
  }
  lock->picture = picture;
  if (lock->description.type != kPictureTypeDib) {
    host::unlockPictureDescription(picture);
    return false;
  }
  HGLOBAL block = reinterpret_cast<HGLOBAL>(static_cast<uintptr_t>(lock->description.handle));
  auto* p = static_cast<uint8_t*>(GlobalLock(block));
  if (p == nullptr) {
    host::unlockPictureDescription(picture);
    return false;
  }
  uint16_t bitCount;
  memcpy(&bitCount, p + 14, sizeof bitCount);
  lock->depth = bitCount;
  lock->width = lock->description.width;
  lock->height = lock->description.height;
  lock->rowBytes = static_cast<int32_t>(DibRowBytes(bitCount, lock->width));
  lock->bits = p + 40;
  lock->origin = lock->bits;
  return true;
}

void UnlockPicturePixels(PictureLock* lock) {
  GlobalUnlock(reinterpret_cast<HGLOBAL>(static_cast<uintptr_t>(lock->description.handle)));
  host::unlockPictureDescription(lock->picture);
}

bool NewLockedPicture(PictureLock* lock, int32_t width, int32_t height) {
  PictureRef picture = host::newPicture(width, height, 32);
  if (picture == nullptr) {
    memset(lock, 0, sizeof *lock);
    return false;
  }
  if (!LockPicturePixels(lock, picture)) {
    host::REALUnlockObject(picture);
    memset(lock, 0, sizeof *lock);
    return false;
  }
  return true;
}

void ReleaseLockedPicture(PictureLock* lock) {
  if (lock->picture == nullptr) return;
  UnlockPicturePixels(lock);
  host::REALUnlockObject(lock->picture);
}
