// Handlers of the Picture class extension. Each receives the picture first (nil allowed).
#ifndef KPX_TRANSFORM_PICTURE_METHODS_H
#define KPX_TRANSFORM_PICTURE_METHODS_H

#include "core/abi.h"

extern "C" {
ObjectRef KPX_CDECL PicturePaletteGet(PictureRef picture);
void KPX_CDECL PicturePaletteSet(PictureRef picture, ObjectRef palette);
int32_t KPX_CDECL PictureDataType(PictureRef picture);
int32_t KPX_CDECL PictureDataHandle(PictureRef picture);
int32_t KPX_CDECL PictureMakeHBITMAP(PictureRef picture);
HostBool KPX_CDECL PictureInvert(PictureRef picture, int32_t left, int32_t top, int32_t width,
                                 int32_t height);
HostBool KPX_CDECL PictureDrawPicture(PictureRef picture, PictureRef source, int32_t sLeft, int32_t sTop,
                                      int32_t sWidth, int32_t sHeight, int32_t dLeft, int32_t dTop,
                                      int32_t dWidth, int32_t dHeight, int32_t mode);
HostBool KPX_CDECL PictureDrawPictureMask(PictureRef picture, PictureRef source, PictureRef mask,
                                          int32_t sLeft, int32_t sTop, int32_t sWidth, int32_t sHeight,
                                          int32_t dLeft, int32_t dTop, int32_t dWidth, int32_t dHeight);
PictureRef KPX_CDECL PictureRotate90(PictureRef picture);
PictureRef KPX_CDECL PictureRotate180(PictureRef picture);
PictureRef KPX_CDECL PictureRotate270(PictureRef picture);
PictureRef KPX_CDECL PictureRotate(PictureRef picture, double angle, HostColor background);
PictureRef KPX_CDECL PictureVMirror(PictureRef picture);
PictureRef KPX_CDECL PictureHMirror(PictureRef picture);
PictureRef KPX_CDECL PictureClone(PictureRef picture);
PictureRef KPX_CDECL PictureBitmap(PictureRef picture);
PictureRef KPX_CDECL PicturePicHandle(PictureRef picture);
}

#endif
