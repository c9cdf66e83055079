// MacPictKPX methods not built yet: each behaves as without a picture.
#include "qdpict/macpict_methods.h"

// Touches neither the object nor any shared state, so the destructor below has nothing to give
// back.
void KPX_CDECL MacPictConstructor(ObjectRef) {}
void KPX_CDECL MacPictDestructor(ObjectRef) {}
// The text methods ignore the string whatever its length, a null or empty one included, because
// the reference is never read.
void KPX_CDECL MacPictDrawText(ObjectRef, StringRef) {}
void KPX_CDECL MacPictDrawString(ObjectRef, StringRef, int32_t, int32_t) {}
// The same 0 that qd::TextWidth gives while QuickTime cannot be loaded, so a caller laying out
// text sees one answer in both cases.
int32_t KPX_CDECL MacPictStringWidth(ObjectRef, StringRef) { return 0; }
// Null stands for no picture here, while MacPictCopyPicture just below answers with -1: a caller
// has to test the two results differently.
PictureRef KPX_CDECL MacPictMakePicture(ObjectRef) { return nullptr; }
int32_t KPX_CDECL MacPictCopyPicture(ObjectRef) { return -1; }
// The GraphicsRef is not used at all, so the caller's drawing surface keeps its contents and its
// state.
void KPX_CDECL MacPictDrawpicture(ObjectRef, GraphicsRef, int32_t, int32_t, int32_t, int32_t) {}
void KPX_CDECL MacPictCreatePicture(ObjectRef, int32_t, int32_t) {}
void KPX_CDECL MacPictDrawline(ObjectRef, int32_t, int32_t, int32_t, int32_t) {}
// No pen position is kept between calls, so MoveTo followed by LineTo leaves no trace and the
// order of these calls has no effect.
void KPX_CDECL MacPictMoveTo(ObjectRef, int32_t, int32_t) {}
void KPX_CDECL MacPictMove(ObjectRef, int32_t, int32_t) {}
void KPX_CDECL MacPictLineTo(ObjectRef, int32_t, int32_t) {}
void KPX_CDECL MacPictLine(ObjectRef, int32_t, int32_t) {}
void KPX_CDECL MacPictFrameRect(ObjectRef, int32_t, int32_t, int32_t, int32_t) {}
void KPX_CDECL MacPictPaintRect(ObjectRef, int32_t, int32_t, int32_t, int32_t) {}
void KPX_CDECL MacPictInvertRect(ObjectRef, int32_t, int32_t, int32_t, int32_t) {}
void KPX_CDECL MacPictEraseRect(ObjectRef, int32_t, int32_t, int32_t, int32_t) {}
void KPX_CDECL MacPictFillRect(ObjectRef, int32_t, int32_t, int32_t, int32_t) {}
void KPX_CDECL MacPictFrameOval(ObjectRef, int32_t, int32_t, int32_t, int32_t) {}
void KPX_CDECL MacPictPaintOval(ObjectRef, int32_t, int32_t, int32_t, int32_t) {}
void KPX_CDECL MacPictInvertOval(ObjectRef, int32_t, int32_t, int32_t, int32_t) {}
void KPX_CDECL MacPictEraseOval(ObjectRef, int32_t, int32_t, int32_t, int32_t) {}
void KPX_CDECL MacPictFillOval(ObjectRef, int32_t, int32_t, int32_t, int32_t) {}
void KPX_CDECL MacPictFrameRoundRect(ObjectRef, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) {}
void KPX_CDECL MacPictPaintRoundRect(ObjectRef, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) {}
void KPX_CDECL MacPictInvertRoundRect(ObjectRef, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) {}
void KPX_CDECL MacPictEraseRoundRect(ObjectRef, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) {}
void KPX_CDECL MacPictFillRoundRect(ObjectRef, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) {}
void KPX_CDECL MacPictFrameArc(ObjectRef, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) {}
void KPX_CDECL MacPictPaintArc(ObjectRef, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) {}
void KPX_CDECL MacPictInvertArc(ObjectRef, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) {}
void KPX_CDECL MacPictEraseArc(ObjectRef, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) {}
void KPX_CDECL MacPictFillArc(ObjectRef, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) {}
// In the 0x00RRGGBB layout 0 is black, so this result cannot be told from a real black foreground.
HostColor KPX_CDECL MacPictForeColorGet(ObjectRef) { return 0; }
// The value is dropped: after setting 0x00FF0000 the getter above still returns 0.
void KPX_CDECL MacPictForeColorSet(ObjectRef, HostColor) {}
HostColor KPX_CDECL MacPictBackColorGet(ObjectRef) { return 0; }
void KPX_CDECL MacPictBackColorSet(ObjectRef, HostColor) {}
// The text and pen getters answer -1 rather than 0, and their setters store nothing: setting a
// size of 12 and reading it back gives -1.
int32_t KPX_CDECL MacPictTextSizeGet(ObjectRef) { return -1; }
void KPX_CDECL MacPictTextSizeSet(ObjectRef, int32_t) {}
int32_t KPX_CDECL MacPictTextFaceGet(ObjectRef) { return -1; }
void KPX_CDECL MacPictTextFaceSet(ObjectRef, int32_t) {}
int32_t KPX_CDECL MacPictTextModeGet(ObjectRef) { return -1; }
void KPX_CDECL MacPictTextModeSet(ObjectRef, int32_t) {}
int32_t KPX_CDECL MacPictPenWidthGet(ObjectRef) { return -1; }
void KPX_CDECL MacPictPenWidthSet(ObjectRef, int32_t) {}
int32_t KPX_CDECL MacPictPenHeightGet(ObjectRef) { return -1; }
void KPX_CDECL MacPictPenHeightSet(ObjectRef, int32_t) {}
