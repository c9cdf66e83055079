// Picture methods not built yet: each gives its failure value.
#include "transform/picture_methods.h"

// A program can link only one definition of each handler, so a stub has to leave the build when
// the working handler of that name joins it.
int32_t KPX_CDECL PictureDataType(PictureRef) { return -1; }
int32_t KPX_CDECL PictureDataHandle(PictureRef) { return -1; }
// Fails with 0, a null bitmap handle, where the two queries above use -1.
int32_t KPX_CDECL PictureMakeHBITMAP(PictureRef) { return 0; }
// Reports false and leaves the picture's pixels as they were.
HostBool KPX_CDECL PictureInvert(PictureRef, int32_t, int32_t, int32_t, int32_t) { return 0; }
// From here on nil means that no picture was made, so the caller has nothing to release.
PictureRef KPX_CDECL PictureRotate90(PictureRef) { return nullptr; }
PictureRef KPX_CDECL PictureRotate180(PictureRef) { return nullptr; }
PictureRef KPX_CDECL PictureRotate270(PictureRef) { return nullptr; }
PictureRef KPX_CDECL PictureRotate(PictureRef, double, HostColor) { return nullptr; }
PictureRef KPX_CDECL PictureVMirror(PictureRef) { return nullptr; }
PictureRef KPX_CDECL PictureHMirror(PictureRef) { return nullptr; }
PictureRef KPX_CDECL PictureBitmap(PictureRef) { return nullptr; }
