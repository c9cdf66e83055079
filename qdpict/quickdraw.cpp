/*
 * Forwards QuickDraw calls to routines looked up at run time in QuickTime, which is loaded on
 * first use. A caller opens a Session, which holds the QuickDraw lock, and passes it to each
 * drawing wrapper; the wrapper gets its routine from Find, which goes through Loaded to fill
 * gRoutines under a second lock. While the library cannot be loaded, the void wrappers do nothing
 * and those that return a value give 0. ReleaseQuickTime takes no Session, so no QuickDraw call
 * may be running when it is called.
 */
#include "qdpict/quickdraw.h"

#include <windows.h>
// QuickDraw's DrawText, not USER32's macro for DrawTextA.
#undef DrawText

#include <atomic>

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
// Each enumerator is an index into both kRoutineNames and gRoutines. The first two entries give
// kMoveTo = 0 and kMove = 1, and the last enumerator, kRoutineCount, is the size of both arrays.
enum Routine { QUICKDRAW_ROUTINES(ROUTINE_ENUM) kRoutineCount };
#undef ROUTINE_ENUM

#define ROUTINE_NAME(name) #name,
// Built from the same list as the enum, so names and indexes cannot drift apart when a routine is
// added. The names are the strings the loader is given, so an entry must be spelled as the library
// exports it.
const char* const kRoutineNames[kRoutineCount] = {QUICKDRAW_ROUTINES(ROUTINE_NAME)};
#undef ROUTINE_NAME

// QuickDraw itself: one thread at a time, from a handler's first call to its last.
SRWLOCK gQuickDrawLock = SRWLOCK_INIT;

// The QuickTime lock covers the search, the load (the library, its routines and the time of a
// failed search, in qdpict/quicktime_library.cpp) and the release at unloading. The routines are
// written under it before gLoaded is published; a thread that reads gLoaded true reads them
// whole, without the lock.
SRWLOCK gQuickTimeLock = SRWLOCK_INIT;
// Untyped addresses, indexed by Routine; the signature comes from the type a wrapper gives to
// Find.
void* gRoutines[kRoutineCount];
// Starts false and becomes true only after a successful load. A failed load leaves it false, so
// the next call asks the loader again.
std::atomic<bool> gLoaded;

// Holds the QuickTime lock for a scope. An SRW lock is not recursive, so code that holds it must
// not call Loaded or ReleaseQuickTime. Copying is deleted because a copy's destructor would
// release the lock a second time.
class QuickTimeLock {
 public:
  QuickTimeLock() { AcquireSRWLockExclusive(&gQuickTimeLock); }
  ~QuickTimeLock() { ReleaseSRWLockExclusive(&gQuickTimeLock); }
  QuickTimeLock(const QuickTimeLock&) = delete;
  QuickTimeLock& operator=(const QuickTimeLock&) = delete;
};

// The acquire load pairs with the release store below, so a thread that sees true also sees the
// filled gRoutines. A drawing thread already holds the QuickDraw lock when it takes this one;
// taking them in the opposite order elsewhere could deadlock.
bool Loaded() {
  if (gLoaded.load(std::memory_order_acquire)) return true;
  const QuickTimeLock lock;
  // Tested again under the lock: if two threads both read false, the second waits, finds the flag
  // set by the first and does not load twice. Relaxed order is enough here because the lock
  // already orders the accesses.
  if (!gLoaded.load(std::memory_order_relaxed) &&
      LoadQuickTimeRoutines(kRoutineNames, gRoutines, kRoutineCount))
    gLoaded.store(true, std::memory_order_release);
  return gLoaded.load(std::memory_order_relaxed);
}

// The routine, loading the library first if it is not loaded yet; null while it cannot be.
template <typename Fn>
Fn Find(Routine routine) {
  // The cast is unchecked: Fn must match the routine's parameters, result and calling convention,
  // and the compiler cannot report a mismatch.
  return Loaded() ? reinterpret_cast<Fn>(gRoutines[routine]) : nullptr;
}

using qd::Pattern;
using qd::RGBColor;

// These types are grouped by signature, not by routine, so one type serves several wrappers.
// Coordinates, sizes and angles are 16 bits wide, which is why the handlers narrow the host's
// integers first.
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

// Exclusive and not recursive: a thread that opens a second Session while holding one blocks
// itself. MacPictTextSizeGet therefore opens none, because PortField16 opens its own.
Session::Session() { AcquireSRWLockExclusive(&gQuickDrawLock); }
Session::~Session() { ReleaseSRWLockExclusive(&gQuickDrawLock); }

// Pastes k onto the routine's name to get its index, so a name absent from the list does not
// compile. When Find gives null the call is skipped.
#define CALL(type, routine, ...) \
  if (auto fn = Find<type>(k##routine)) fn(__VA_ARGS__)

// The unnamed Session parameter is not read; it makes the caller have one, and so hold the lock,
// before it can call.
void MoveTo(const Session&, int16_t h, int16_t v) { CALL(PointFn, MoveTo, h, v); }
void Move(const Session&, int16_t dh, int16_t dv) { CALL(PointFn, Move, dh, dv); }
void LineTo(const Session&, int16_t h, int16_t v) { CALL(PointFn, LineTo, h, v); }
void Line(const Session&, int16_t dh, int16_t dv) { CALL(PointFn, Line, dh, dv); }
void FrameRect(const Session&, const Rect16* r) { CALL(RectFn, FrameRect, r); }
void PaintRect(const Session&, const Rect16* r) { CALL(RectFn, PaintRect, r); }
void EraseRect(const Session&, const Rect16* r) { CALL(RectFn, EraseRect, r); }
void InvertRect(const Session&, const Rect16* r) { CALL(RectFn, InvertRect, r); }
void FillRect(const Session&, const Rect16* r, const Pattern* pattern) {
  CALL(RectPatternFn, FillRect, r, pattern);
}
void FrameOval(const Session&, const Rect16* r) { CALL(RectFn, FrameOval, r); }
void PaintOval(const Session&, const Rect16* r) { CALL(RectFn, PaintOval, r); }
void EraseOval(const Session&, const Rect16* r) { CALL(RectFn, EraseOval, r); }
void InvertOval(const Session&, const Rect16* r) { CALL(RectFn, InvertOval, r); }
void FillOval(const Session&, const Rect16* r, const Pattern* pattern) {
  CALL(RectPatternFn, FillOval, r, pattern);
}
void FrameRoundRect(const Session&, const Rect16* r, int16_t ow, int16_t oh) {
  CALL(RectTwoFn, FrameRoundRect, r, ow, oh);
}
void PaintRoundRect(const Session&, const Rect16* r, int16_t ow, int16_t oh) {
  CALL(RectTwoFn, PaintRoundRect, r, ow, oh);
}
void EraseRoundRect(const Session&, const Rect16* r, int16_t ow, int16_t oh) {
  CALL(RectTwoFn, EraseRoundRect, r, ow, oh);
}
void InvertRoundRect(const Session&, const Rect16* r, int16_t ow, int16_t oh) {
  CALL(RectTwoFn, InvertRoundRect, r, ow, oh);
}
void FillRoundRect(const Session&, const Rect16* r, int16_t ow, int16_t oh, const Pattern* pattern) {
  CALL(RectTwoPatternFn, FillRoundRect, r, ow, oh, pattern);
}
void FrameArc(const Session&, const Rect16* r, int16_t start, int16_t arc) {
  CALL(RectTwoFn, FrameArc, r, start, arc);
}
void PaintArc(const Session&, const Rect16* r, int16_t start, int16_t arc) {
  CALL(RectTwoFn, PaintArc, r, start, arc);
}
void EraseArc(const Session&, const Rect16* r, int16_t start, int16_t arc) {
  CALL(RectTwoFn, EraseArc, r, start, arc);
}
void InvertArc(const Session&, const Rect16* r, int16_t start, int16_t arc) {
  CALL(RectTwoFn, InvertArc, r, start, arc);
}
void FillArc(const Session&, const Rect16* r, int16_t start, int16_t arc, const Pattern* pattern) {
  CALL(RectTwoPatternFn, FillArc, r, start, arc, pattern);
}
// Leaves *color untouched when the library is not loaded, so the caller must initialise it first.
void GetForeColor(const Session&, RGBColor* color) { CALL(ColorOutFn, GetForeColor, color); }
void GetBackColor(const Session&, RGBColor* color) { CALL(ColorOutFn, GetBackColor, color); }
void RGBForeColor(const Session&, const RGBColor* color) { CALL(ColorInFn, RGBForeColor, color); }
void RGBBackColor(const Session&, const RGBColor* color) { CALL(ColorInFn, RGBBackColor, color); }
// *port also stays as it was without the library; CurrentPort starts it at null for that reason.
void GetPort(const Session&, GrafPtr* port) { CALL(PortFn, GetPort, port); }
void TextSize(const Session&, int16_t size) { CALL(ValueFn, TextSize, size); }
void TextFace(const Session&, int16_t face) { CALL(ValueFn, TextFace, face); }
void TextMode(const Session&, int16_t mode) { CALL(ValueFn, TextMode, mode); }
// Here first is a byte offset and count a byte count. The count is a signed 16-bit value, at most
// 32767, so callers split longer text, advance the pointer and pass 0 as first.
void DrawText(const Session&, const void* text, int16_t first, int16_t count) {
  CALL(TextFn, DrawText, text, first, count);
}
// The width of one piece is only 16 bits; HostTextWidth adds the pieces up in 32 bits.
int16_t TextWidth(const Session&, const void* text, int16_t first, int16_t count) {
  auto fn = Find<TextWidthFn>(kTextWidth);
  return fn ? fn(text, first, count) : int16_t{0};
}
// Written out instead of using CALL, whose variadic part needs at least one argument before C++20.
void ClosePicture(const Session&) {
  if (auto fn = Find<NoArgumentFn>(kClosePicture)) fn();
}
void DrawPicture(const Session&, PicHandle picture, const Rect16* dstRect) {
  CALL(PictureRectFn, DrawPicture, picture, dstRect);
}
void KillPicture(const Session&, PicHandle picture) { CALL(PictureFn, KillPicture, picture); }
// Clears gLoaded under the same lock that guards loading, so a later call would load the library
// again instead of using released addresses.
void ReleaseQuickTime() {
  const QuickTimeLock lock;
  ReleaseQuickTimeRoutines(gRoutines, kRoutineCount);
  gLoaded.store(false, std::memory_order_release);
}

// A result of 0 stands for both a missing library and a failed conversion; MacPictMakePicture
// treats them alike and keeps its picture.
uintptr_t GetDIBFromPICT(const Session&, PicHandle picture) {
  auto fn = Find<PictureToDibFn>(kGetDIBFromPICT);
  return fn ? reinterpret_cast<uintptr_t>(fn(picture)) : 0;
}

#undef CALL

}  // namespace qd
