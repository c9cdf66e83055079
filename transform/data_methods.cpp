// The Windows data behind a picture: its description's type and handle, and a new HBITMAP.
#include <windows.h>

#include "host/entry_points.h"
#include "host/picture_description.h"
#include "pixels/dib_util.h"
#include "transform/picture_methods.h"

namespace {

// The description as the plug-in can use it. A host that describes the picture as another type
// than a DIB and will not lock it as one leaves the type it described and no handle.
DescriptionLock ReadDescription(PictureRef picture, PictureDescription* description) {
  const DescriptionLock lock = LockDescriptionAsDib(picture, description);
  if (lock == DescriptionLock::kHeld) host::unlockPictureDescription(picture);
  return lock;
}

}  // namespace

// Type 5 says that DataHandle is a DIB block, also in a host that locks its pictures as DIBs only
// when asked; one that will not reports the type it describes the picture as.
int32_t KPX_CDECL PictureDataType(PictureRef picture) {
  if (picture == nullptr) return -1;
  PictureDescription description;
  ReadDescription(picture, &description);
  return description.type;
}

// The handle stays the host's. A host that gives no DIB of a picture it describes otherwise gives
// no handle either: -1.
int32_t KPX_CDECL PictureDataHandle(PictureRef picture) {
  if (picture == nullptr) return -1;
  PictureDescription description;
  if (ReadDescription(picture, &description) == DescriptionLock::kRefused) return -1;
  return static_cast<int32_t>(description.handle);
}

// The bitmap belongs to the caller. Only a description of type 5 has a DIB block behind its
// handle; any other picture gives 0.
int32_t KPX_CDECL PictureMakeHBITMAP(PictureRef picture) {
  if (picture == nullptr) return 0;
  PictureDescription description = {};
  if (LockDescriptionAsDib(picture, &description) != DescriptionLock::kHeld) return 0;
  HBITMAP bitmap = nullptr;
  if (description.type == kPictureTypeDib) {
    bitmap =
        DibToDeviceBitmap(reinterpret_cast<HGLOBAL>(static_cast<uintptr_t>(description.handle)), nullptr);
  }
  host::unlockPictureDescription(picture);
  return static_cast<int32_t>(reinterpret_cast<uintptr_t>(bitmap));
}
