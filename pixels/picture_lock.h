// A host picture's packed DIB, locked in place, with the one description of its parts that every
// reader walks by: the layout ReadPictureDibLayout computes once, at the lock. Stored row r starts
// at bits + r * rowBytes, in the order the block holds the rows; the walk does not depend on the
// sign of the header's height. Pixel walkers over 4-byte words need depth 32.
#ifndef KPX_PIXELS_PICTURE_LOCK_H
#define KPX_PIXELS_PICTURE_LOCK_H

#include "core/abi.h"
#include "pixels/dib_header_kernels.h"

struct PictureLock {
  const uint8_t* header;  // the locked block: the DIB's header
  DibLayout layout;       // the header's parts, as ReadPictureDibLayout found them in the block
  uint8_t* bits;          // header + layout.pixelOffset: the first stored row, where GDI finds it
  // The layout's stride and the description's size (which the lock checks the header against),
  // in the signed types of PixelPlane.
  int32_t rowBytes;
  int32_t width;
  int32_t height;
  int32_t depth;  // layout.bitCount, widened
  PictureRef picture;
  PictureDescription description;
};

// True when the stored rows begin with the top row as the picture is seen (a negative biHeight).
inline bool LockedRowsTopDown(const PictureLock& lock) { return lock.layout.height < 0; }

// True when the pixels are locked; every field is zeroed first. A nil picture calls no host entry.
// False, with nothing held, for a picture that is not a packed DIB, whose DIB's parts do not fit in
// its block (pixels at ReadPictureDibLayout's offset), or whose description and DIB header disagree
// on width, height (the number of rows) or depth (when the host's description gives one). A DIB 0
// wide or with no rows is locked: it has no pixels to walk.
bool LockPicturePixels(PictureLock* lock, PictureRef picture);
void UnlockPicturePixels(PictureLock* lock);
// A new 32-bit picture of the given size, locked; the lock's picture carries newPicture's reference.
// False, with nothing held (the picture dropped), when the host makes none, or one that cannot be
// locked or whose lock reports another width, height or depth than 32.
bool NewLockedPicture(PictureLock* lock, int32_t width, int32_t height);
// Unlocks, then drops the reference. Does nothing for a record whose picture is nil.
void ReleaseLockedPicture(PictureLock* lock);

// The guards of host pictures taken inside a method, one per picture, declared where it is
// taken: each gives its picture back on every path out of the scope.

// The pixels of a picture the caller lends, locked for the scope and unlocked at its end.
class LockedPixels {
 public:
  explicit LockedPixels(PictureRef picture) : lock_{}, held_(LockPicturePixels(&lock_, picture)) {}
  ~LockedPixels() {
    if (held_) UnlockPicturePixels(&lock_);
  }
  LockedPixels(const LockedPixels&) = delete;
  LockedPixels& operator=(const LockedPixels&) = delete;
  bool held() const { return held_; }
  const PictureLock& lock() const { return lock_; }

 private:
  PictureLock lock_;
  bool held_;
};

// A new 32-bit picture the method makes, locked: at the scope's end it is unlocked and its
// reference dropped, unless HandOn has given it on.
class HeldNewPicture {
 public:
  HeldNewPicture() : lock_{} {}
  ~HeldNewPicture() { ReleaseLockedPicture(&lock_); }
  HeldNewPicture(const HeldNewPicture&) = delete;
  HeldNewPicture& operator=(const HeldNewPicture&) = delete;
  // Makes and locks the picture; false, with nothing held, when either fails. Once per guard.
  bool Make(int32_t width, int32_t height) { return NewLockedPicture(&lock_, width, height); }
  const PictureLock& lock() const { return lock_; }
  // Gives the picture back now rather than at the scope's end; the guard holds nothing after.
  void Release() {
    ReleaseLockedPicture(&lock_);
    lock_ = PictureLock{};
  }
  // The picture unlocked, with newPicture's reference, which passes to the caller; the guard
  // holds nothing after. Nil when the guard holds nothing.
  PictureRef HandOn() {
    PictureRef picture = lock_.picture;
    if (picture != nullptr) UnlockPicturePixels(&lock_);
    lock_ = PictureLock{};
    return picture;
  }

 private:
  PictureLock lock_;
};

#endif
