// The description of any picture the host keeps, DIB or not, locked. A host that can give a DIB
// is asked for one first, so that type 5 and the DIB's block come back whenever there is one; a
// host that describes the picture as another type and will not lock it as a DIB gives the
// description of its plain lock: that type, its handle and the picture's size. Only the DIB is
// ever read as pixels; any other description serves for the size that the host draws at and for
// the data accessors.
#ifndef KPX_PIXELS_ANY_DESCRIPTION_H
#define KPX_PIXELS_ANY_DESCRIPTION_H

#include "core/abi.h"

// True when the description is held, until host::unlockPictureDescription; false (the record all
// zero, nothing held) for a nil picture or a host without the lock entry. The record is cleared
// first.
bool LockAnyDescription(PictureRef picture, PictureDescription* description);

#endif
