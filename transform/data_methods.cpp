// The Windows data behind a picture: its description's type and handle, and a new HBITMAP.
#include <windows.h>

#include "host/entry_points.h"
#include "host/picture_description.h"
#include "pixels/any_description.h"
#include "pixels/dib_util.h"
#include "transform/picture_methods.h"

namespace {

// The description as the host gives it: a DIB's whenever it can give one, else its plain lock's.
PictureDescription ReadDescription(PictureRef picture) {
  PictureDescription description;
  if (LockAnyDescription(picture, &description)) host::unlockPictureDescription(picture);
  return description;
}

}  // namespace

// Type 5 says that DataHandle is a DIB block, also in a host that locks its pictures as DIBs only
// when asked; one that will not reports the type its plain lock describes the picture as.
HostInteger KPX_CDECL PictureDataType(PictureRef picture) {
  if (picture == nullptr) return -1;
  return ReadDescription(picture).type;
}

// The handle stays the host's: a DIB's block, or whatever the plain lock of a picture the host
// will not give as a DIB hands out with its type.
HostInteger KPX_CDECL PictureDataHandle(PictureRef picture) {
  if (picture == nullptr) return -1;
  return static_cast<HostInteger>(ReadDescription(picture).handle);
}

// The bitmap belongs to the caller. Only a description of type 5 has a DIB block behind its
// handle; any other picture gives 0.
HostInteger KPX_CDECL PictureMakeHBITMAP(PictureRef picture) {
  if (picture == nullptr) return 0;
  PictureDescription description = {};
  if (LockDescriptionAsDib(picture, &description) != DescriptionLock::kHeld) return 0;
  HBITMAP bitmap = nullptr;
  if (description.type == kPictureTypeDib) {
    bitmap =
        DibToDeviceBitmap(reinterpret_cast<HGLOBAL>(static_cast<uintptr_t>(description.handle)), nullptr);
  }
  host::unlockPictureDescription(picture);
  return static_cast<HostInteger>(reinterpret_cast<uintptr_t>(bitmap));
}
