// What tests know of the QuickTime stand-in ("QuickTime.qts" in bin/quicktime/): its test-only
// calls, found with GetProcAddress, the text of its call log and the pixels of its pictures.
//
// The stand-in exports QuickDraw's routines under their own names (cdecl, 16-bit values as
// QuickDraw takes them, records by address) over one port laid out as a colour graphics port:
// rgbFgColor at byte 36, rgbBkColor 42, pnLoc 48 (v, h), pnSize 52 (v, h), txFace 70, txMode 72,
// txSize 74; 108 bytes in all. The pen, colour and text routines really change these fields.
// Without a current port every routine only records its call: nothing is read or written.
//
// Every QuickDraw call is recorded as one line, in order, numbers in decimal unless noted:
//   MoveTo(h,v)  Move(dh,dv)  LineTo(h,v)  Line(dh,dv)
//   FrameRect(top,left,bottom,right)          (likewise Paint/Erase/Invert, Rect and Oval)
//   FillRect(top,left,bottom,right,PATTERN)   PATTERN: the 8 bytes in hex, e.g. FFFFFFFFFFFFFFFF
//   FrameRoundRect(top,left,bottom,right,ovalWidth,ovalHeight)   FillRoundRect(...,PATTERN)
//   FrameArc(top,left,bottom,right,startAngle,arcAngle)          FillArc(...,PATTERN)
//   RGBForeColor(RRRR,GGGG,BBBB)  RGBBackColor(RRRR,GGGG,BBBB)   components in hex
//   GetForeColor  GetBackColor  GetPort
//   TextSize(n)  TextFace(n)  TextMode(n)
//   DrawText(TEXT,firstByte,byteCount)  TextWidth(TEXT,firstByte,byteCount)
//     TEXT: "abc" for up to 40 printable bytes, else <N bytes fnv1a XXXXXXXX> (FNV-1a, 32-bit,
//     of the byteCount bytes at firstByte); nothing is read for a count below 1
//   ClosePicture  DrawPicture(HHHHHHHH,top,left,bottom,right)  KillPicture(HHHHHHHH)
//   GetDIBFromPICT(HHHHHHHH)
//     HHHHHHHH: the picture handle in hex
//
// A text's width is one unit for every byte from 0x20 up and none for the bytes below, summed and
// taken to 16 signed bits; DrawText moves the pen right by it.
//
// GetDIBFromPICT(picture) is the picture-to-DIB conversion: for a handle that StandinNewPicture
// made and KillPicture has not released, a movable global block holding a packed 24-bit
// bottom-up DIB of the picture's frame (right - left by bottom - top pixels), each pixel
// StandinPixel of its place; null for any other handle or an empty frame. The picture stays.
// When lines, shapes or text were drawn in a current port since the log was last cleared, the
// DIB shows them instead, painted with GDI in port coordinates (the frame's top-left corner at
// its first pixel) over the port's background colour: lines and frames with the foreground
// colour and the pen's larger side (a framed arc with a pen wider than one pixel as one-pixel
// arcs inset one within another), Paint and Fill (any pattern) in the foreground colour,
// Erase in the background colour, Invert inverting; each with the colours and pen of the
// moment it was drawn. QuickDraw angles run clockwise from the top.
//
// The stand-in survives calls from several threads at once (its state has a lock of its own) and
// counts each call that enters while another is inside QuickDraw (StandinOverlaps).
//
// Whenever a copy of the stand-in is loaded into a process, its DllMain appends the copy's full
// path and a ";" to the process's environment variable KPX_STANDIN_ATTACHED (kStandinAttached).
#ifndef KPX_QUICKTIME_STANDIN_STANDIN_H
#define KPX_QUICKTIME_STANDIN_STANDIN_H

#include <stdint.h>

inline const char* const kStandinAttached = "KPX_STANDIN_ATTACHED";

extern "C" {
// Forgets the log, releases every picture and leaves no current port.
typedef void (*StandinResetFn)(void);
// Resets the port's fields to QuickDraw's defaults (black on white, pen 1 x 1 at 0,0, txSize 12,
// txFace 0, txMode 1) and makes it current; returns its address.
typedef void* (*StandinSetPortFn)(void);
typedef void (*StandinClearPortFn)(void);
// A picture handle whose frame is the given rectangle.
typedef void* (*StandinNewPictureFn)(int16_t top, int16_t left, int16_t bottom, int16_t right);
// Pictures made and not yet released.
typedef int32_t (*StandinLivePicturesFn)(void);
typedef int32_t (*StandinCallCountFn)(void);
// The index-th recorded line, or null past the end.
typedef const char* (*StandinCallAtFn)(int32_t index);
typedef void (*StandinClearCallsFn)(void);
// From now on (until Reset, or a call with 0), the thread of each recorded line is kept, and every
// QuickDraw routine lets other threads run once it has entered, so that a call from another
// thread entering meanwhile is seen.
typedef void (*StandinRecordThreadsFn)(int32_t on);
// The thread of the index-th recorded line (0 for one recorded before, or past the end).
typedef uint32_t (*StandinCallThreadAtFn)(int32_t index);
// The QuickDraw calls that entered while a call of another thread was inside QuickDraw, since
// threads were last recorded.
typedef int32_t (*StandinOverlapsFn)(void);
}

// The colour 0x00RRGGBB of the DIB pixel x columns right of and y rows below the frame's
// top-left corner.
inline uint32_t StandinPixel(int32_t x, int32_t y) {
  const uint32_t red = static_cast<uint32_t>(x * 37 + 11) & 0xFFu;
  const uint32_t green = static_cast<uint32_t>(y * 59 + 23) & 0xFFu;
  const uint32_t blue = static_cast<uint32_t>(x + 2 * y + 0x40) & 0xFFu;
  return (red << 16) | (green << 8) | blue;
}

#endif
