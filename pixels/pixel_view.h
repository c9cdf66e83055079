// A picture's pixels as 32-bit words, whatever its depth: the picture itself, locked, when it is
// a 32-bit DIB; otherwise a 32-bit copy that the host has drawn, locked, whose stored row r holds
// the colours of the picture's stored row r whichever row order each of the two keeps. Walkers of
// 4-byte pixels read pictures of other depths through it and never step past a stored row.
#ifndef KPX_PIXELS_PIXEL_VIEW_H
#define KPX_PIXELS_PIXEL_VIEW_H

#include "pixels/picture_lock.h"

struct PixelView32 {
  PictureLock lock;  // depth 32 whenever the view is locked
  PictureRef copy;   // the drawn copy the view holds, or nil when it is the picture itself
};

// False, with nothing held, when the picture cannot be locked or its copy cannot be made, drawn
// or locked at depth 32 and the picture's size: an undrawn copy never passes for the picture. (The
// copy is made as Clone makes its result, by DrawPictureCopy; but Clone returns a copy the host
// gave nothing to draw with as it is, undrawn, where the view refuses it.)
bool LockPixelView32(PixelView32* view, PictureRef picture);
void UnlockPixelView32(PixelView32* view);

// The 32-bit view of a picture the caller lends, locked for the scope and given back (unlocked,
// its copy released) at the scope's end.
class LockedView32 {
 public:
  explicit LockedView32(PictureRef picture) : view_{}, held_(LockPixelView32(&view_, picture)) {}
  ~LockedView32() {
    if (held_) UnlockPixelView32(&view_);
  }
  LockedView32(const LockedView32&) = delete;
  LockedView32& operator=(const LockedView32&) = delete;
  bool held() const { return held_; }
  const PictureLock& lock() const { return view_.lock; }

 private:
  PixelView32 view_;
  bool held_;
};

#endif
