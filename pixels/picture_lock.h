// A host picture's packed DIB, locked in place, with what is needed to walk its stored rows.
// Stored row r starts at bits + r * rowBytes, in the order the block holds the rows; the walk does
// not depend on the sign of the header's height. Pixel walkers over 4-byte words need depth 32.
#ifndef KPX_PIXELS_PICTURE_LOCK_H
#define KPX_PIXELS_PICTURE_LOCK_H

#include "core/abi.h"

struct PictureLock {
  uint8_t* origin;  // where a walk over the rows begins: the first stored row
  uint8_t* bits;    // first byte of the first stored row, where GDI finds it in the locked block
  int32_t rowBytes;
  int32_t width;
  int32_t height;
  int32_t depth;  // biBitCount, widened
  PictureRef picture;
  PictureDescription description;
  const uint8_t* header;  // the locked block: the DIB's header
};

// True when the pixels are locked; every field is zeroed first. A nil picture calls no host entry.
// False, with nothing held, for a picture that is not a packed DIB, whose DIB's parts do not fit in
// its block (pixels at ReadDibLayout's offset), or whose description and DIB header disagree on
// width, height (the number of rows) or depth (when the host's description gives one).
bool LockPicturePixels(PictureLock* lock, PictureRef picture);
void UnlockPicturePixels(PictureLock* lock);
// A new 32-bit picture of the given size, locked; the lock's picture carries newPicture's reference.
bool NewLockedPicture(PictureLock* lock, int32_t width, int32_t height);
// Unlocks, then drops the reference. Does nothing for a record whose picture is nil.
void ReleaseLockedPicture(PictureLock* lock);

#endif
