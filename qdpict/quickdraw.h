// QuickDraw's routines as the class calls them, reached through QuickTime for Windows. The library
// is loaded at the first call of any of them (from the folders qdpict/quicktime_library.h names);
// while it cannot be loaded every call returns at once without effect (output records untouched,
// results 0), and a call a second or more after the last search tries again.
#ifndef KPX_QDPICT_QUICKDRAW_H
#define KPX_QDPICT_QUICKDRAW_H

#include <stdint.h>

#include "qdpict/quickdraw_kernels.h"

namespace qd {

typedef void* GrafPtr;
typedef void* PicHandle;

void MoveTo(int16_t h, int16_t v);
void Move(int16_t dh, int16_t dv);
void LineTo(int16_t h, int16_t v);
void Line(int16_t dh, int16_t dv);
void FrameRect(const Rect16* r);
void PaintRect(const Rect16* r);
void EraseRect(const Rect16* r);
void InvertRect(const Rect16* r);
void FillRect(const Rect16* r, const Pattern* pattern);
void FrameOval(const Rect16* r);
void PaintOval(const Rect16* r);
void EraseOval(const Rect16* r);
void InvertOval(const Rect16* r);
void FillOval(const Rect16* r, const Pattern* pattern);
void FrameRoundRect(const Rect16* r, int16_t ow, int16_t oh);
void PaintRoundRect(const Rect16* r, int16_t ow, int16_t oh);
void EraseRoundRect(const Rect16* r, int16_t ow, int16_t oh);
void InvertRoundRect(const Rect16* r, int16_t ow, int16_t oh);
void FillRoundRect(const Rect16* r, int16_t ow, int16_t oh, const Pattern* pattern);
void FrameArc(const Rect16* r, int16_t startAngle, int16_t arcAngle);
void PaintArc(const Rect16* r, int16_t startAngle, int16_t arcAngle);
void EraseArc(const Rect16* r, int16_t startAngle, int16_t arcAngle);
void InvertArc(const Rect16* r, int16_t startAngle, int16_t arcAngle);
void FillArc(const Rect16* r, int16_t startAngle, int16_t arcAngle, const Pattern* pattern);
void GetForeColor(RGBColor* color);
void GetBackColor(RGBColor* color);
void RGBForeColor(const RGBColor* color);
void RGBBackColor(const RGBColor* color);
void GetPort(GrafPtr* port);
void TextSize(int16_t size);
void TextFace(int16_t face);
void TextMode(int16_t mode);
void DrawText(const void* textBuf, int16_t firstByte, int16_t byteCount);
int16_t TextWidth(const void* textBuf, int16_t firstByte, int16_t byteCount);
// Ends the recording of the picture opened on the current port.
void ClosePicture();
void DrawPicture(PicHandle picture, const Rect16* dstRect);
void KillPicture(PicHandle picture);
// QuickTime's picture-to-DIB conversion: a global memory handle of a packed DIB of the picture,
// or 0. The picture stays with the caller.
uintptr_t GetDIBFromPICT(PicHandle picture);

// Gives QuickTime for Windows back, when the plug-in is unloaded; a later call would load it
// afresh.
void ReleaseQuickTime();

}  // namespace qd

#endif
