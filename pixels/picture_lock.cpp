#include "pixels/picture_lock.h"

#include <string.h>
#include <windows.h>

#include "host/entry_points.h"
#include "host/picture_description.h"
#include "pixels/dib_header_kernels.h"
#include "pixels/scope_exit.h"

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
  // The rows are walked by the description's size: a header that says less would be written past.
  DibLayout& layout = lock->layout;
  const PictureDescription& d = lock->description;
  if (!ReadPictureDibLayout(p, GlobalSize(block), &layout) || layout.width != d.width ||
      layout.rows != d.height || (d.depth != 0 && d.depth != layout.bitCount)) {
    GlobalUnlock(block);
    host::unlockPictureDescription(picture);
    lock->layout = DibLayout{};
    return false;
  }
  lock->depth = layout.bitCount;
  lock->width = d.width;
  lock->height = d.height;
  lock->rowBytes = static_cast<int32_t>(layout.rowBytes);
  lock->header = p;
  lock->bits = p + layout.pixelOffset;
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
  // Dropped on every path but the one that hands it on, locked, in the record.
  auto drop = OnScopeExit([picture] { host::REALUnlockObject(picture); });
  if (!LockPicturePixels(lock, picture)) {
    memset(lock, 0, sizeof *lock);
    return false;
  }
  // The host may answer with another size or depth than asked: every writer walks the picture by
  // the size it asked for, and a smaller or shallower block would be written past.
  if (lock->width != width || lock->height != height || lock->depth != 32) {
    UnlockPicturePixels(lock);
    memset(lock, 0, sizeof *lock);
    return false;
  }
  drop.Dismiss();
  return true;
}

void ReleaseLockedPicture(PictureLock* lock) {
  if (lock->picture == nullptr) return;
  UnlockPicturePixels(lock);
  host::REALUnlockObject(lock->picture);
}
