// A picture's description, locked through the one routine every lock site of the plug-in uses.
// Hosts since 2016 may describe a picture as another type than a DIB (one kept for Direct2D); such
// a host is then asked for a DIB with REALLockPictureDescription. A host without that entry keeps
// the description it gave, as 4.x and 5.0 hosts do.
#ifndef KPX_HOST_PICTURE_DESCRIPTION_H
#define KPX_HOST_PICTURE_DESCRIPTION_H

#include "core/abi.h"

enum class DescriptionLock {
  kNone,     // the host has no lock entry: the description is all zero, nothing is held
  kHeld,     // held until host::unlockPictureDescription; a DIB, or another type in an older host
  kRefused,  // the host gave another type and no DIB when asked: only `type` is kept, the type it
             // described; nothing is held
};

// The description is cleared first, whatever happens.
DescriptionLock LockDescriptionAsDib(PictureRef picture, PictureDescription* description);

#endif
