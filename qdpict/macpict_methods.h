// The MacPictKPX class: a QuickDraw picture handle and QuickDraw's drawing vocabulary, reached
// through QuickTime for Windows.
#ifndef KPX_QDPICT_MACPICT_METHODS_H
#define KPX_QDPICT_MACPICT_METHODS_H

#include "core/abi.h"

// The MacPictKPX class record, defined in the catalogue (plugin/catalogue.cpp); the host writes
// instanceDataOffset into it when the class is registered.
extern ClassDefinition gMacPictKPXClass;

// The instance data of MacPictKPX.
// The three properties are host Integers, which the host reads and writes itself: 4 bytes each in
// the 32-bit build, 8 in the 64-bit one (whose QuickDraw picture handle is 8 bytes as well).
struct MacPictData {
  // The drawing methods only test this for zero. It returns to 0 once the picture is released, by
  // the destructor or by a successful MacPictMakePicture, so that it is not released twice.
  HostInteger PicHandle;  // host property "PicHandle" at 0; 0 for no picture
  HostInteger Width;      // host property "Width" at 4 (8 in the 64-bit build)
  HostInteger Height;     // host property "Height" at 8 (16)
  uint8_t PictureOpen;    // at 12 (24): a recording is open on the picture; closed before it is used
};
#if defined(_WIN64)
// The fields end at byte 25; the 8-byte alignment of HostInteger pads the struct to 32.
static_assert(sizeof(MacPictData) == 32, "MacPictKPX instance data is 32 bytes in the 64-bit build");
static_assert(offsetof(MacPictData, Width) == 8 && offsetof(MacPictData, Height) == 16 &&
                  offsetof(MacPictData, PictureOpen) == 24,
              "Width at 8, Height at 16, the open flag at 24");
#else
// The fields end at byte 13 and are padded to 16. The catalogue passes this size to the host as
// the instance size.
static_assert(sizeof(MacPictData) == 16, "MacPictKPX instance data is 16 bytes");
// The property table takes its offsets from this struct, so moving a field also moves where the
// host reads it.
static_assert(offsetof(MacPictData, Width) == 4 && offsetof(MacPictData, Height) == 8 &&
                  offsetof(MacPictData, PictureOpen) == 12,
              "Width at 4, Height at 8, the open flag at 12");
#endif

extern "C" {
// Leaves the instance untouched; the zero fill already means no picture and no open recording.
void KPX_CDECL MacPictConstructor(ObjectRef instance);
// Closes an open recording before releasing the picture, and returns at once when none is held.
void KPX_CDECL MacPictDestructor(ObjectRef instance);
// Text is drawn at the current pen, in as many pieces as its length requires. A null string draws
// nothing.
void KPX_CDECL MacPictDrawText(ObjectRef instance, StringRef s);
// The pen moves before the picture and the string are tested, so it moves even when nothing is
// drawn.
void KPX_CDECL MacPictDrawString(ObjectRef instance, StringRef s, HostInteger x, HostInteger y);
// Measures in the same pieces that drawing uses and adds up their widths; gives 0 without a
// picture or for a null string.
HostInteger KPX_CDECL MacPictStringWidth(ObjectRef instance, StringRef s);
// On success the instance is left empty, so a second call returns null. On failure the picture is
// kept, but a recording that was open has already been closed and stays closed.
PictureRef KPX_CDECL MacPictMakePicture(ObjectRef instance);
// Gives -1 whether or not a picture is held.
HostInteger KPX_CDECL MacPictCopyPicture(ObjectRef instance);
// Closes an open recording first. The rectangle comes from x, y, w and h, and g is not used.
void KPX_CDECL MacPictDrawpicture(ObjectRef instance, GraphicsRef g, HostInteger x, HostInteger y,
                                  HostInteger w, HostInteger h);
// Has no effect: PicHandle keeps its value and both sizes are ignored.
void KPX_CDECL MacPictCreatePicture(ObjectRef instance, HostInteger width, HostInteger height);
// Moves the pen to the first point and draws to the second, so the pen's earlier position is lost.
void KPX_CDECL MacPictDrawline(ObjectRef instance, HostInteger x1, HostInteger y1, HostInteger x2,
                               HostInteger y2);
// Coordinates here and in the methods below are narrowed to 16 bits before QuickDraw sees them.
void KPX_CDECL MacPictMoveTo(ObjectRef instance, HostInteger h, HostInteger v);
void KPX_CDECL MacPictMove(ObjectRef instance, HostInteger dh, HostInteger dv);
void KPX_CDECL MacPictLineTo(ObjectRef instance, HostInteger h, HostInteger v);
void KPX_CDECL MacPictLine(ObjectRef instance, HostInteger dh, HostInteger dv);
// Like the other shapes, takes a width and height, which are turned into a rectangle's edges
// before the call.
void KPX_CDECL MacPictFrameRect(ObjectRef instance, HostInteger x, HostInteger y, HostInteger w,
                                HostInteger h);
void KPX_CDECL MacPictPaintRect(ObjectRef instance, HostInteger x, HostInteger y, HostInteger w,
                                HostInteger h);
void KPX_CDECL MacPictInvertRect(ObjectRef instance, HostInteger x, HostInteger y, HostInteger w,
                                 HostInteger h);
void KPX_CDECL MacPictEraseRect(ObjectRef instance, HostInteger x, HostInteger y, HostInteger w,
                                HostInteger h);
// Differs from MacPictPaintRect in naming its pattern, all ones, where painting uses the port's
// own pen.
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
// In the round rectangles a is the width and b the height of the corner ovals.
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
// In the arcs a is the start angle and b the arc angle, passed on in that order.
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
// Gives 0 without a picture, which cannot be told from black.
HostColor KPX_CDECL MacPictForeColorGet(ObjectRef instance);
// The colour goes to the current port and not into the instance, so other instances drawing on
// that port share it.
void KPX_CDECL MacPictForeColorSet(ObjectRef instance, HostColor value);
HostColor KPX_CDECL MacPictBackColorGet(ObjectRef instance);
void KPX_CDECL MacPictBackColorSet(ObjectRef instance, HostColor value);
// The text and pen getters give -1 when no picture is held or no port is current.
HostInteger KPX_CDECL MacPictTextSizeGet(ObjectRef instance);
void KPX_CDECL MacPictTextSizeSet(ObjectRef instance, HostInteger value);
// Reads a single unsigned byte of the port, so a real value lies from 0 to 255; the other four
// getters read signed 16-bit fields.
HostInteger KPX_CDECL MacPictTextFaceGet(ObjectRef instance);
void KPX_CDECL MacPictTextFaceSet(ObjectRef instance, HostInteger value);
HostInteger KPX_CDECL MacPictTextModeGet(ObjectRef instance);
void KPX_CDECL MacPictTextModeSet(ObjectRef instance, HostInteger value);
HostInteger KPX_CDECL MacPictPenWidthGet(ObjectRef instance);
// Writes just this half of the pen size into the port and leaves the height as it was.
void KPX_CDECL MacPictPenWidthSet(ObjectRef instance, HostInteger value);
HostInteger KPX_CDECL MacPictPenHeightGet(ObjectRef instance);
void KPX_CDECL MacPictPenHeightSet(ObjectRef instance, HostInteger value);
}

#endif
