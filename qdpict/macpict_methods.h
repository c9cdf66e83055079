// The MacPictKPX class: a QuickDraw picture handle and QuickDraw's drawing vocabulary, reached
// through QuickTime for Windows.
#ifndef KPX_QDPICT_MACPICT_METHODS_H
#define KPX_QDPICT_MACPICT_METHODS_H

#include "core/abi.h"

// The instance data of MacPictKPX.
struct MacPictData {
  uint32_t PicHandle;   // host property "PicHandle" at 0; 0 for no picture
  int32_t Width;        // host property "Width" at 4
  int32_t Height;       // host property "Height" at 8
  uint8_t PictureOpen;  // at 12: a recording is open on the picture; closed before it is used
};
static_assert(sizeof(MacPictData) == 16, "MacPictKPX instance data is 16 bytes");

extern "C" {
void KPX_CDECL MacPictConstructor(ObjectRef instance);
void KPX_CDECL MacPictDestructor(ObjectRef instance);
void KPX_CDECL MacPictDrawText(ObjectRef instance, StringRef s);
void KPX_CDECL MacPictDrawString(ObjectRef instance, StringRef s, int32_t x, int32_t y);
int32_t KPX_CDECL MacPictStringWidth(ObjectRef instance, StringRef s);
PictureRef KPX_CDECL MacPictMakePicture(ObjectRef instance);
int32_t KPX_CDECL MacPictCopyPicture(ObjectRef instance);
void KPX_CDECL MacPictDrawpicture(ObjectRef instance, GraphicsRef g, int32_t x, int32_t y, int32_t w,
                                  int32_t h);
void KPX_CDECL MacPictCreatePicture(ObjectRef instance, int32_t width, int32_t height);
void KPX_CDECL MacPictDrawline(ObjectRef instance, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
void KPX_CDECL MacPictMoveTo(ObjectRef instance, int32_t h, int32_t v);
void KPX_CDECL MacPictMove(ObjectRef instance, int32_t dh, int32_t dv);
void KPX_CDECL MacPictLineTo(ObjectRef instance, int32_t h, int32_t v);
void KPX_CDECL MacPictLine(ObjectRef instance, int32_t dh, int32_t dv);
void KPX_CDECL MacPictFrameRect(ObjectRef instance, int32_t x, int32_t y, int32_t w, int32_t h);
void KPX_CDECL MacPictPaintRect(ObjectRef instance, int32_t x, int32_t y, int32_t w, int32_t h);
void KPX_CDECL MacPictInvertRect(ObjectRef instance, int32_t x, int32_t y, int32_t w, int32_t h);
void KPX_CDECL MacPictEraseRect(ObjectRef instance, int32_t x, int32_t y, int32_t w, int32_t h);
void KPX_CDECL MacPictFillRect(ObjectRef instance, int32_t x, int32_t y, int32_t w, int32_t h);
void KPX_CDECL MacPictFrameOval(ObjectRef instance, int32_t x, int32_t y, int32_t w, int32_t h);
void KPX_CDECL MacPictPaintOval(ObjectRef instance, int32_t x, int32_t y, int32_t w, int32_t h);
void KPX_CDECL MacPictInvertOval(ObjectRef instance, int32_t x, int32_t y, int32_t w, int32_t h);
void KPX_CDECL MacPictEraseOval(ObjectRef instance, int32_t x, int32_t y, int32_t w, int32_t h);
void KPX_CDECL MacPictFillOval(ObjectRef instance, int32_t x, int32_t y, int32_t w, int32_t h);
void KPX_CDECL MacPictFrameRoundRect(ObjectRef instance, int32_t x, int32_t y, int32_t w, int32_t h,
                                     int32_t a, int32_t b);
void KPX_CDECL MacPictPaintRoundRect(ObjectRef instance, int32_t x, int32_t y, int32_t w, int32_t h,
                                     int32_t a, int32_t b);
void KPX_CDECL MacPictInvertRoundRect(ObjectRef instance, int32_t x, int32_t y, int32_t w, int32_t h,
                                      int32_t a, int32_t b);
void KPX_CDECL MacPictEraseRoundRect(ObjectRef instance, int32_t x, int32_t y, int32_t w, int32_t h,
                                     int32_t a, int32_t b);
void KPX_CDECL MacPictFillRoundRect(ObjectRef instance, int32_t x, int32_t y, int32_t w, int32_t h, int32_t a,
                                    int32_t b);
void KPX_CDECL MacPictFrameArc(ObjectRef instance, int32_t x, int32_t y, int32_t w, int32_t h, int32_t a,
                               int32_t b);
void KPX_CDECL MacPictPaintArc(ObjectRef instance, int32_t x, int32_t y, int32_t w, int32_t h, int32_t a,
                               int32_t b);
void KPX_CDECL MacPictInvertArc(ObjectRef instance, int32_t x, int32_t y, int32_t w, int32_t h, int32_t a,
                                int32_t b);
void KPX_CDECL MacPictEraseArc(ObjectRef instance, int32_t x, int32_t y, int32_t w, int32_t h, int32_t a,
                               int32_t b);
void KPX_CDECL MacPictFillArc(ObjectRef instance, int32_t x, int32_t y, int32_t w, int32_t h, int32_t a,
                              int32_t b);
HostColor KPX_CDECL MacPictForeColorGet(ObjectRef instance);
void KPX_CDECL MacPictForeColorSet(ObjectRef instance, HostColor value);
HostColor KPX_CDECL MacPictBackColorGet(ObjectRef instance);
void KPX_CDECL MacPictBackColorSet(ObjectRef instance, HostColor value);
int32_t KPX_CDECL MacPictTextSizeGet(ObjectRef instance);
void KPX_CDECL MacPictTextSizeSet(ObjectRef instance, int32_t value);
int32_t KPX_CDECL MacPictTextFaceGet(ObjectRef instance);
void KPX_CDECL MacPictTextFaceSet(ObjectRef instance, int32_t value);
int32_t KPX_CDECL MacPictTextModeGet(ObjectRef instance);
void KPX_CDECL MacPictTextModeSet(ObjectRef instance, int32_t value);
int32_t KPX_CDECL MacPictPenWidthGet(ObjectRef instance);
void KPX_CDECL MacPictPenWidthSet(ObjectRef instance, int32_t value);
int32_t KPX_CDECL MacPictPenHeightGet(ObjectRef instance);
void KPX_CDECL MacPictPenHeightSet(ObjectRef instance, int32_t value);
}

#endif
