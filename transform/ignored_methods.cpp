// The Picture methods that are declared to the host and ignored: each does nothing and gives its
// fixed result.
#include "transform/picture_methods.h"

ObjectRef KPX_CDECL PicturePaletteGet(PictureRef) { return nullptr; }
void KPX_CDECL PicturePaletteSet(PictureRef, ObjectRef) {}
HostBool KPX_CDECL PictureDrawPicture(PictureRef, PictureRef, HostInteger, HostInteger, HostInteger,
                                      HostInteger, HostInteger, HostInteger, HostInteger, HostInteger,
                                      HostInteger) {
  return 0;
}
HostBool KPX_CDECL PictureDrawPictureMask(PictureRef, PictureRef, PictureRef, HostInteger, HostInteger,
                                          HostInteger, HostInteger, HostInteger, HostInteger, HostInteger,
                                          HostInteger) {
  return 0;
}
PictureRef KPX_CDECL PicturePicHandle(PictureRef) { return nullptr; }
