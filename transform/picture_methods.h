// Handlers of the Picture class extension. Each receives the picture first (nil allowed).
#ifndef KPX_TRANSFORM_PICTURE_METHODS_H
#define KPX_TRANSFORM_PICTURE_METHODS_H

#include "core/abi.h"

extern "C" {
// The palette pair is inert: the getter gives nil and the setter stores nothing.
ObjectRef KPX_CDECL PicturePaletteGet(PictureRef picture);
void KPX_CDECL PicturePaletteSet(PictureRef picture, ObjectRef palette);
HostInteger KPX_CDECL PictureDataType(PictureRef picture);
// The handle still belongs to the host, so the caller must not free it; -1 stands for no handle.
HostInteger KPX_CDECL PictureDataHandle(PictureRef picture);
// Unlike the handle above, the bitmap is new and the caller's to delete; 0 means none was made.
HostInteger KPX_CDECL PictureMakeHBITMAP(PictureRef picture);
// The rectangle counts stored rows and columns. One that lies wholly outside the picture changes
// nothing but still gives true; false means the picture could not be locked or is neither 24-bit
// nor 32-bit.
HostBool KPX_CDECL PictureInvert(PictureRef picture, HostInteger left, HostInteger top, HostInteger width,
                                 HostInteger height);
// Both drawing methods are ignored and give false.
HostBool KPX_CDECL PictureDrawPicture(PictureRef picture, PictureRef source, HostInteger sLeft,
                                      HostInteger sTop, HostInteger sWidth, HostInteger sHeight,
                                      HostInteger dLeft, HostInteger dTop, HostInteger dWidth,
                                      HostInteger dHeight, HostInteger mode);
HostBool KPX_CDECL PictureDrawPictureMask(PictureRef picture, PictureRef source, PictureRef mask,
                                          HostInteger sLeft, HostInteger sTop, HostInteger sWidth,
                                          HostInteger sHeight, HostInteger dLeft, HostInteger dTop,
                                          HostInteger dWidth, HostInteger dHeight);
// Quarter turns exchange the sides, so 5 x 3 becomes 3 x 5, and the source is left unchanged.
PictureRef KPX_CDECL PictureRotate90(PictureRef picture);
PictureRef KPX_CDECL PictureRotate180(PictureRef picture);
PictureRef KPX_CDECL PictureRotate270(PictureRef picture);
// The angle is in degrees and may be negative: -90 becomes 270 and goes to PictureRotate270. An
// infinite angle or NaN gives nil. The background fills what the turned picture does not cover.
PictureRef KPX_CDECL PictureRotate(PictureRef picture, double angle, HostColor background);
// Reverses the order of the rows, while PictureHMirror reverses the pixels within each row.
PictureRef KPX_CDECL PictureVMirror(PictureRef picture);
PictureRef KPX_CDECL PictureHMirror(PictureRef picture);
PictureRef KPX_CDECL PictureClone(PictureRef picture);
// A 32-bit picture comes back as itself with one more reference, not as a copy, so drawing on the
// result changes the original.
PictureRef KPX_CDECL PictureBitmap(PictureRef picture);
PictureRef KPX_CDECL PicturePicHandle(PictureRef picture);
}

#endif
