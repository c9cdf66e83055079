// The MacPictKPX class: a QuickDraw picture handle and QuickDraw's drawing vocabulary, reached
// through QuickTime for Windows.
#ifndef KPX_QDPICT_MACPICT_METHODS_H
#define KPX_QDPICT_MACPICT_METHODS_H

#include "core/abi.h"

// The MacPictKPX class record, defined in the catalogue (plugin/catalogue.cpp); the host writes
// instanceDataOffset into it when the class is registered. The instance data, MacPictData, is laid out
// in core/abi.h.
extern ClassDefinition gMacPictKPXClass;

extern "C" {
// Writes nothing to the instance, so a field added to MacPictData that must start at something
// other than zero has to be set here.
void KPX_CDECL MacPictConstructor(ObjectRef instance);
// Does nothing when PicHandle is 0. Otherwise it closes an open recording before KillPicture and
// then zeroes PicHandle, so a second call would find nothing to release.
void KPX_CDECL MacPictDestructor(ObjectRef instance);
// Draws at the pen's present position in the current port; a null string draws nothing.
void KPX_CDECL MacPictDrawText(ObjectRef instance, StringRef s);
// Takes the session and moves the pen before it tests the text, so a null string moves the pen
// too. Unlike the other drawing methods it does not return early on a zero PicHandle.
void KPX_CDECL MacPictDrawString(ObjectRef instance, StringRef s, HostInteger x, HostInteger y);
// Gives 0 without a picture or for a null string. A long string is measured piece by piece and the
// widths are summed.
HostInteger KPX_CDECL MacPictStringWidth(ObjectRef instance, StringRef s);
// An open recording is closed even when the host cannot take a DIB. A null result leaves PicHandle
// set, so the call can be repeated; success zeroes it, and the drawing methods that test it do
// nothing from then on.
PictureRef KPX_CDECL MacPictMakePicture(ObjectRef instance);
HostInteger KPX_CDECL MacPictCopyPicture(ObjectRef instance);
// The parameter g is ignored. The instance keeps its picture, so it can be drawn again into
// another rectangle.
void KPX_CDECL MacPictDrawpicture(ObjectRef instance, GraphicsRef g, HostInteger x, HostInteger y,
                                  HostInteger w, HostInteger h);
void KPX_CDECL MacPictCreatePicture(ObjectRef instance, HostInteger width, HostInteger height);
// MoveTo and LineTo run under one session, so no other handler can move the pen between them. The
// pen ends at x2, y2.
void KPX_CDECL MacPictDrawline(ObjectRef instance, HostInteger x1, HostInteger y1, HostInteger x2,
                               HostInteger y2);
// The pen belongs to the current port, not to the instance, so instances drawing in the same port
// share it.
void KPX_CDECL MacPictMoveTo(ObjectRef instance, HostInteger h, HostInteger v);
// An offset from the pen: at (10, 10), dh 5 and dv -3 leave it at (15, 7).
void KPX_CDECL MacPictMove(ObjectRef instance, HostInteger dh, HostInteger dv);
// Leaves the pen at the end point, so successive calls draw a connected path.
void KPX_CDECL MacPictLineTo(ObjectRef instance, HostInteger h, HostInteger v);
void KPX_CDECL MacPictLine(ObjectRef instance, HostInteger dh, HostInteger dv);
// The shape handlers are generated by macros in macpict.cpp that paste one name into both the
// handler and the qd:: call, so the two names must match. The definitions take their C linkage
// from these declarations: change the parameters on one side only and the macro defines a separate
// C++ overload.
void KPX_CDECL MacPictFrameRect(ObjectRef instance, HostInteger x, HostInteger y, HostInteger w,
                                HostInteger h);
void KPX_CDECL MacPictPaintRect(ObjectRef instance, HostInteger x, HostInteger y, HostInteger w,
                                HostInteger h);
// Inverting the same rectangle twice brings the pixels back.
void KPX_CDECL MacPictInvertRect(ObjectRef instance, HostInteger x, HostInteger y, HostInteger w,
                                 HostInteger h);
void KPX_CDECL MacPictEraseRect(ObjectRef instance, HostInteger x, HostInteger y, HostInteger w,
                                HostInteger h);
void KPX_CDECL MacPictFillRect(ObjectRef instance, HostInteger x, HostInteger y, HostInteger w,
                               HostInteger h);
void KPX_CDECL MacPictFrameOval(ObjectRef instance, HostInteger x, HostInteger y, HostInteger w,
                                HostInteger h);
void KPX_CDECL MacPictPaintOval(ObjectRef instance, HostInteger x, HostInteger y, HostInteger w,
                                HostInteger h);
void KPX_CDECL MacPictInvertOval(ObjectRef instance, HostInteger x, HostInteger y, HostInteger w,
                                 HostInteger h);
void KPX_CDECL MacPictEraseOval(ObjectRef instance, HostInteger x, HostInteger y, HostInteger w,
                                HostInteger h);
void KPX_CDECL MacPictFillOval(ObjectRef instance, HostInteger x, HostInteger y, HostInteger w,
                               HostInteger h);
// For the round rectangles a is the width and b the height of the corner ovals.
void KPX_CDECL MacPictFrameRoundRect(ObjectRef instance, HostInteger x, HostInteger y, HostInteger w,
                                     HostInteger h, HostInteger a, HostInteger b);
void KPX_CDECL MacPictPaintRoundRect(ObjectRef instance, HostInteger x, HostInteger y, HostInteger w,
                                     HostInteger h, HostInteger a, HostInteger b);
void KPX_CDECL MacPictInvertRoundRect(ObjectRef instance, HostInteger x, HostInteger y, HostInteger w,
                                      HostInteger h, HostInteger a, HostInteger b);
void KPX_CDECL MacPictEraseRoundRect(ObjectRef instance, HostInteger x, HostInteger y, HostInteger w,
                                     HostInteger h, HostInteger a, HostInteger b);
void KPX_CDECL MacPictFillRoundRect(ObjectRef instance, HostInteger x, HostInteger y, HostInteger w,
                                    HostInteger h, HostInteger a, HostInteger b);
// For the arcs a is the start angle and b the extent, in degrees clockwise from the top: 0 and 90
// cover the upper right quarter.
void KPX_CDECL MacPictFrameArc(ObjectRef instance, HostInteger x, HostInteger y, HostInteger w, HostInteger h,
                               HostInteger a, HostInteger b);
void KPX_CDECL MacPictPaintArc(ObjectRef instance, HostInteger x, HostInteger y, HostInteger w, HostInteger h,
                               HostInteger a, HostInteger b);
void KPX_CDECL MacPictInvertArc(ObjectRef instance, HostInteger x, HostInteger y, HostInteger w,
                                HostInteger h, HostInteger a, HostInteger b);
void KPX_CDECL MacPictEraseArc(ObjectRef instance, HostInteger x, HostInteger y, HostInteger w, HostInteger h,
                               HostInteger a, HostInteger b);
void KPX_CDECL MacPictFillArc(ObjectRef instance, HostInteger x, HostInteger y, HostInteger w, HostInteger h,
                              HostInteger a, HostInteger b);
// A result of 0 can mean no picture, no QuickTime or plain black.
HostColor KPX_CDECL MacPictForeColorGet(ObjectRef instance);
// Changes the current port, so it also affects what other instances draw there afterwards.
void KPX_CDECL MacPictForeColorSet(ObjectRef instance, HostColor value);
HostColor KPX_CDECL MacPictBackColorGet(ObjectRef instance);
void KPX_CDECL MacPictBackColorSet(ObjectRef instance, HostColor value);
HostInteger KPX_CDECL MacPictTextSizeGet(ObjectRef instance);
void KPX_CDECL MacPictTextSizeSet(ObjectRef instance, HostInteger value);
// Reads a single byte of the port, unlike the 16-bit getters, so a real value lies in 0 to 255 and
// cannot be confused with -1.
HostInteger KPX_CDECL MacPictTextFaceGet(ObjectRef instance);
void KPX_CDECL MacPictTextFaceSet(ObjectRef instance, HostInteger value);
HostInteger KPX_CDECL MacPictTextModeGet(ObjectRef instance);
void KPX_CDECL MacPictTextModeSet(ObjectRef instance, HostInteger value);
HostInteger KPX_CDECL MacPictPenWidthGet(ObjectRef instance);
// Overwrites only the width in the port; the pen height stays as it was.
void KPX_CDECL MacPictPenWidthSet(ObjectRef instance, HostInteger value);
HostInteger KPX_CDECL MacPictPenHeightGet(ObjectRef instance);
void KPX_CDECL MacPictPenHeightSet(ObjectRef instance, HostInteger value);
}

#endif
