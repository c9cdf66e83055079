// Picture methods not built yet: each gives its failure value.
#include "transform/picture_methods.h"

int32_t KPX_CDECL PictureDataType(PictureRef) { return -1; }
int32_t KPX_CDECL PictureDataHandle(PictureRef) { return -1; }
int32_t KPX_CDECL PictureMakeHBITMAP(PictureRef) { return 0; }
HostBool KPX_CDECL PictureInvert(PictureRef, int32_t, int32_t, int32_t, int32_t) { return 0; }
PictureRef KPX_CDECL PictureBitmap(PictureRef) { return nullptr; }
