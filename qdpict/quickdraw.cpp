/*
 * Forwards QuickDraw calls to the routines of the same names in QuickTime for Windows, resolved at
 * run time. One list of names yields an enum, a table of names and a table of addresses that share
 * one order, so an enum value indexes both tables. A wrapper asks Find for its address, cast to
 * the matching function type, and calls it. The first call loads the library and fills the whole
 * address table; while that fails, the wrappers do nothing or return 0. ReleaseQuickTime empties
 * the table and the loaded flag together, so the next call starts a new load.
 */
#include "qdpict/quickdraw.h"

#include "core/abi.h"
#include "qdpict/quicktime_library.h"

namespace {

// Every routine the class uses; the library is taken only when it has them all.
// clang-format off
#define QUICKDRAW_ROUTINES(X)                                                                    \
  X(MoveTo) X(Move) X(LineTo) X(Line)                                                            \
  X(FrameRect) X(PaintRect) X(EraseRect) X(InvertRect) X(FillRect)                               \
  X(FrameOval) X(PaintOval) X(EraseOval) X(InvertOval) X(FillOval)                               \
  X(FrameRoundRect) X(PaintRoundRect) X(EraseRoundRect) X(InvertRoundRect) X(FillRoundRect)      \
  X(FrameArc) X(PaintArc) X(EraseArc) X(InvertArc) X(FillArc)                                    \
  X(GetForeColor) X(GetBackColor) X(RGBForeColor) X(RGBBackColor)                                \
  X(GetPort) X(TextSize) X(TextFace) X(TextMode) X(DrawText) X(TextWidth)                        \
  X(ClosePicture) X(DrawPicture) X(KillPicture) X(GetDIBFromPICT)
// clang-format on

#define ROUTINE_ENUM(name) k##name,
// The list expands to kMoveTo = 0, kMove = 1 and so on, which leaves kRoutineCount equal to the
// number of routines. A name added to the list therefore sizes both tables by itself.
enum Routine { QUICKDRAW_ROUTINES(ROUTINE_ENUM) kRoutineCount };
#undef ROUTINE_ENUM

#define ROUTINE_NAME(name) #name,
// Each string is the exact export name looked up with GetProcAddress, so a misspelt entry in the
// list would make the whole library be refused.
const char* const kRoutineNames[kRoutineCount] = {QUICKDRAW_ROUTINES(ROUTINE_NAME)};
#undef ROUTINE_NAME

// Either filled completely or all null: the loader clears every slot when one name is missing.
void* gRoutines[kRoutineCount];
// Must change together with gRoutines. Left true after a release, it would make Find return null
// without trying to load.
bool gLoaded;

// The routine, loading the library first if it is not loaded yet; null while it cannot be.
template <typename Fn>
Fn Find(Routine routine) {
  // A failed load leaves gLoaded false, so the next call comes back here. The loader answers false
  // at once within a second of a failed search, which keeps a run of drawing calls from searching
  // the disk each time.
  if (!gLoaded) gLoaded = LoadQuickTimeRoutines(kRoutineNames, gRoutines, kRoutineCount);
  return gLoaded ? reinterpret_cast<Fn>(gRoutines[routine]) : nullptr;
}

using qd::Pattern;
using qd::RGBColor;

// The casts in Find are unchecked, so these types must match the library's routines in argument
// widths, order and calling convention; the compiler cannot notice a wrong one.
typedef void(KPX_CDECL* PointFn)(int16_t, int16_t);
typedef void(KPX_CDECL* RectFn)(const Rect16*);
typedef void(KPX_CDECL* RectPatternFn)(const Rect16*, const Pattern*);
typedef void(KPX_CDECL* RectTwoFn)(const Rect16*, int16_t, int16_t);
typedef void(KPX_CDECL* RectTwoPatternFn)(const Rect16*, int16_t, int16_t, const Pattern*);
typedef void(KPX_CDECL* ColorOutFn)(RGBColor*);
typedef void(KPX_CDECL* ColorInFn)(const RGBColor*);
typedef void(KPX_CDECL* PortFn)(qd::GrafPtr*);
typedef void(KPX_CDECL* ValueFn)(int16_t);
typedef void(KPX_CDECL* TextFn)(const void*, int16_t, int16_t);
typedef int16_t(KPX_CDECL* TextWidthFn)(const void*, int16_t, int16_t);
typedef void(KPX_CDECL* NoArgumentFn)();
typedef void(KPX_CDECL* PictureRectFn)(qd::PicHandle, const Rect16*);
typedef void(KPX_CDECL* PictureFn)(qd::PicHandle);
typedef void*(KPX_CDECL* PictureToDibFn)(qd::PicHandle);

}  // namespace

namespace qd {

// Pastes k before the routine's name to get its enum value. The expansion ends without a
// semicolon, which the place of use supplies.
#define CALL(type, routine, ...) \
  if (auto fn = Find<type>(k##routine)) fn(__VA_ARGS__)

void MoveTo(int16_t h, int16_t v) { CALL(PointFn, MoveTo, h, v); }
void Move(int16_t dh, int16_t dv) { CALL(PointFn, Move, dh, dv); }
void LineTo(int16_t h, int16_t v) { CALL(PointFn, LineTo, h, v); }
void Line(int16_t dh, int16_t dv) { CALL(PointFn, Line, dh, dv); }
void FrameRect(const Rect16* r) { CALL(RectFn, FrameRect, r); }
void PaintRect(const Rect16* r) { CALL(RectFn, PaintRect, r); }
void EraseRect(const Rect16* r) { CALL(RectFn, EraseRect, r); }
void InvertRect(const Rect16* r) { CALL(RectFn, InvertRect, r); }
// The Fill routines need a function type of their own because the pattern follows the other
// arguments.
void FillRect(const Rect16* r, const Pattern* pattern) { CALL(RectPatternFn, FillRect, r, pattern); }
void FrameOval(const Rect16* r) { CALL(RectFn, FrameOval, r); }
void PaintOval(const Rect16* r) { CALL(RectFn, PaintOval, r); }
void EraseOval(const Rect16* r) { CALL(RectFn, EraseOval, r); }
void InvertOval(const Rect16* r) { CALL(RectFn, InvertOval, r); }
void FillOval(const Rect16* r, const Pattern* pattern) { CALL(RectPatternFn, FillOval, r, pattern); }
void FrameRoundRect(const Rect16* r, int16_t ow, int16_t oh) { CALL(RectTwoFn, FrameRoundRect, r, ow, oh); }
void PaintRoundRect(const Rect16* r, int16_t ow, int16_t oh) { CALL(RectTwoFn, PaintRoundRect, r, ow, oh); }
void EraseRoundRect(const Rect16* r, int16_t ow, int16_t oh) { CALL(RectTwoFn, EraseRoundRect, r, ow, oh); }
void InvertRoundRect(const Rect16* r, int16_t ow, int16_t oh) { CALL(RectTwoFn, InvertRoundRect, r, ow, oh); }
void FillRoundRect(const Rect16* r, int16_t ow, int16_t oh, const Pattern* pattern) {
  CALL(RectTwoPatternFn, FillRoundRect, r, ow, oh, pattern);
}
void FrameArc(const Rect16* r, int16_t start, int16_t arc) { CALL(RectTwoFn, FrameArc, r, start, arc); }
void PaintArc(const Rect16* r, int16_t start, int16_t arc) { CALL(RectTwoFn, PaintArc, r, start, arc); }
void EraseArc(const Rect16* r, int16_t start, int16_t arc) { CALL(RectTwoFn, EraseArc, r, start, arc); }
void InvertArc(const Rect16* r, int16_t start, int16_t arc) { CALL(RectTwoFn, InvertArc, r, start, arc); }
void FillArc(const Rect16* r, int16_t start, int16_t arc, const Pattern* pattern) {
  CALL(RectTwoPatternFn, FillArc, r, start, arc, pattern);
}
void GetForeColor(RGBColor* color) { CALL(ColorOutFn, GetForeColor, color); }
void GetBackColor(RGBColor* color) { CALL(ColorOutFn, GetBackColor, color); }
void RGBForeColor(const RGBColor* color) { CALL(ColorInFn, RGBForeColor, color); }
void RGBBackColor(const RGBColor* color) { CALL(ColorInFn, RGBBackColor, color); }
void GetPort(GrafPtr* port) { CALL(PortFn, GetPort, port); }
void TextSize(int16_t size) { CALL(ValueFn, TextSize, size); }
void TextFace(int16_t face) { CALL(ValueFn, TextFace, face); }
void TextMode(int16_t mode) { CALL(ValueFn, TextMode, mode); }
void DrawText(const void* text, int16_t first, int16_t count) { CALL(TextFn, DrawText, text, first, count); }
int16_t TextWidth(const void* text, int16_t first, int16_t count) {
  auto fn = Find<TextWidthFn>(kTextWidth);
  // The result is needed here, so the lookup is written out instead of using CALL, which discards
  // what the routine returns.
  return fn ? fn(text, first, count) : int16_t{0};
}
void ClosePicture() {
  // Written out because there are no arguments to hand to the variadic part of CALL.
  if (auto fn = Find<NoArgumentFn>(kClosePicture)) fn();
}
void DrawPicture(PicHandle picture, const Rect16* dstRect) {
  CALL(PictureRectFn, DrawPicture, picture, dstRect);
}
void KillPicture(PicHandle picture) { CALL(PictureFn, KillPicture, picture); }
void ReleaseQuickTime() {
  // Calling this with nothing loaded is harmless: the slots are null already and the loader frees
  // the library only if it holds one.
  ReleaseQuickTimeRoutines(gRoutines, kRoutineCount);
  gLoaded = false;
}

uintptr_t GetDIBFromPICT(PicHandle picture) {
  auto fn = Find<PictureToDibFn>(kGetDIBFromPICT);
  // The handle travels as an integer, so 0 means both that the library is not loaded and that the
  // conversion gave nothing.
  return fn ? reinterpret_cast<uintptr_t>(fn(picture)) : 0;
}

#undef CALL

}  // namespace qd
