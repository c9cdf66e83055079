// QuickDraw's routines as the class calls them, reached through QuickTime for Windows. The library
// is loaded at the first call of any of them (from the folders qdpict/quicktime_library.h names);
// while it cannot be loaded every call returns at once without effect (output records untouched,
// results 0), and a call a second or more after the last search tries again.
//
// Handlers may run on several threads at once, and QuickDraw, with its one current port per
// process, was never made for that: every routine below takes a Session, which a handler holds
// from its first QuickDraw call to its last, so that no two threads are ever inside QuickDraw at
// once and one handler's calls reach the port together.
#ifndef KPX_QDPICT_QUICKDRAW_H
#define KPX_QDPICT_QUICKDRAW_H

#include <stdint.h>

#include "qdpict/quickdraw_kernels.h"

namespace qd {

typedef void* GrafPtr;
typedef void* PicHandle;

// The process-wide QuickDraw lock, held for the session's scope (not reentrant: a handler opens
// one session and passes it on).
class Session {
 public:
  Session();
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
};

void MoveTo(const Session&, int16_t h, int16_t v);
void Move(const Session&, int16_t dh, int16_t dv);
void LineTo(const Session&, int16_t h, int16_t v);
void Line(const Session&, int16_t dh, int16_t dv);
void FrameRect(const Session&, const Rect16* r);
void PaintRect(const Session&, const Rect16* r);
void EraseRect(const Session&, const Rect16* r);
void InvertRect(const Session&, const Rect16* r);
void FillRect(const Session&, const Rect16* r, const Pattern* pattern);
void FrameOval(const Session&, const Rect16* r);
void PaintOval(const Session&, const Rect16* r);
void EraseOval(const Session&, const Rect16* r);
void InvertOval(const Session&, const Rect16* r);
void FillOval(const Session&, const Rect16* r, const Pattern* pattern);
void FrameRoundRect(const Session&, const Rect16* r, int16_t ow, int16_t oh);
void PaintRoundRect(const Session&, const Rect16* r, int16_t ow, int16_t oh);
void EraseRoundRect(const Session&, const Rect16* r, int16_t ow, int16_t oh);
void InvertRoundRect(const Session&, const Rect16* r, int16_t ow, int16_t oh);
void FillRoundRect(const Session&, const Rect16* r, int16_t ow, int16_t oh, const Pattern* pattern);
void FrameArc(const Session&, const Rect16* r, int16_t startAngle, int16_t arcAngle);
void PaintArc(const Session&, const Rect16* r, int16_t startAngle, int16_t arcAngle);
void EraseArc(const Session&, const Rect16* r, int16_t startAngle, int16_t arcAngle);
void InvertArc(const Session&, const Rect16* r, int16_t startAngle, int16_t arcAngle);
void FillArc(const Session&, const Rect16* r, int16_t startAngle, int16_t arcAngle, const Pattern* pattern);
void GetForeColor(const Session&, RGBColor* color);
void GetBackColor(const Session&, RGBColor* color);
void RGBForeColor(const Session&, const RGBColor* color);
void RGBBackColor(const Session&, const RGBColor* color);
void GetPort(const Session&, GrafPtr* port);
void TextSize(const Session&, int16_t size);
void TextFace(const Session&, int16_t face);
void TextMode(const Session&, int16_t mode);
void DrawText(const Session&, const void* textBuf, int16_t firstByte, int16_t byteCount);
int16_t TextWidth(const Session&, const void* textBuf, int16_t firstByte, int16_t byteCount);
// Ends the recording of the picture opened on the current port.
void ClosePicture(const Session&);
void DrawPicture(const Session&, PicHandle picture, const Rect16* dstRect);
void KillPicture(const Session&, PicHandle picture);
// QuickTime's picture-to-DIB conversion: a global memory handle of a packed DIB of the picture,
// or 0. The picture stays with the caller.
uintptr_t GetDIBFromPICT(const Session&, PicHandle picture);

// Gives QuickTime for Windows back, when the plug-in is unloaded; a later call would load it
// afresh. Under the QuickTime lock, as the search and the load are.
void ReleaseQuickTime();

}  // namespace qd

#endif
