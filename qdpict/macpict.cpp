// MacPictKPX: QuickDraw's drawing vocabulary on the current port, gated by the picture handle the
// instance holds. While PicHandle is 0 every method does nothing and every getter gives its fixed
// value, except that DrawString still moves the pen first; the class never creates, chooses or
// sets a port. Each handler that reaches QuickDraw holds a qd::Session from its first QuickDraw
// call to its last, and reads the host's strings before it takes one.
#include <string.h>

#include "core/instance.h"
#include "host/entry_points.h"
#include "host/host_string.h"
#include "qdpict/macpict_methods.h"
#include "qdpict/quickdraw.h"

using qd::Low16;
using qd::RectFromXYWH;

namespace {

MacPictData* MacPict(ObjectRef instance) {
  return reinterpret_cast<MacPictData*>(instanceData(instance, &gMacPictKPXClass));
}

qd::PicHandle HeldPicture(ObjectRef instance) {
  return reinterpret_cast<qd::PicHandle>(static_cast<uintptr_t>(MacPict(instance)->PicHandle));
}

// A picture still being recorded is closed, once, before it is converted, drawn or released.
void CloseOpenRecording(const qd::Session& session, MacPictData* data) {
  if (data->PictureOpen == 0) return;
  qd::ClosePicture(session);
  data->PictureOpen = 0;
}

// The current port, or null when QuickTime is not loaded or no port is current.
uint8_t* CurrentPort(const qd::Session& session) {
  qd::GrafPtr port = nullptr;
  qd::GetPort(session, &port);
  return static_cast<uint8_t*>(port);
}

HostInteger PortField16(qd::PortField field) {
  const qd::Session session;
  const uint8_t* port = CurrentPort(session);
  if (port == nullptr) return -1;
  int16_t value;
  memcpy(&value, port + field, sizeof value);
  return value;
}

// The pen size is written into the port directly: the class has no QuickDraw routine for one half.
void SetPortField16(const qd::Session& session, qd::PortField field, HostInteger value) {
  uint8_t* port = CurrentPort(session);
  if (port == nullptr) return;
  const int16_t v = Low16(value);
  memcpy(port + field, &v, sizeof v);
}

// A string longer than DrawText's 16-bit count goes in pieces, each drawn at the pen where the
// last one left it.
void DrawHostText(const qd::Session& session, const HostStringBytes& text) {
  if (text.bytes == nullptr) return;
  const uint8_t* bytes = text.bytes;
  int64_t remaining = text.length;
  do {
    const int32_t piece = qd::TextPieceLength(remaining);
    qd::DrawText(session, bytes, 0, static_cast<int16_t>(piece));
    bytes += piece;
    remaining -= piece;
  } while (remaining > 0);
}

int32_t HostTextWidth(StringRef s) {
  const HostStringBytes text = ReadHostString(s);
  if (text.bytes == nullptr) return 0;
  const qd::Session session;
  const uint8_t* bytes = text.bytes;
  int64_t remaining = text.length;
  int32_t width = 0;
  do {
    const int32_t piece = qd::TextPieceLength(remaining);
    width = qd::AddTextWidth(width, qd::TextWidth(session, bytes, 0, static_cast<int16_t>(piece)));
    bytes += piece;
    remaining -= piece;
  } while (remaining > 0);
  return width;
}

// The string's bytes when the instance holds a picture, otherwise none: read from the host before
// QuickDraw is entered.
HostStringBytes TextToDraw(ObjectRef instance, StringRef s) {
  if (MacPict(instance)->PicHandle == 0 || s == nullptr) return {nullptr, 0};
  return ReadHostString(s);
}

}  // namespace

void KPX_CDECL MacPictConstructor(ObjectRef) {
  // The host hands the instance over zero-filled: no picture.
}

void KPX_CDECL MacPictDestructor(ObjectRef instance) {
  MacPictData* data = MacPict(instance);
  if (data->PicHandle == 0) return;
  const qd::Session session;
  CloseOpenRecording(session, data);
  qd::KillPicture(session, HeldPicture(instance));
  data->PicHandle = 0;
}

// Text.
void KPX_CDECL MacPictDrawText(ObjectRef instance, StringRef s) {
  const HostStringBytes text = TextToDraw(instance, s);
  if (text.bytes == nullptr) return;
  const qd::Session session;
  DrawHostText(session, text);
}

void KPX_CDECL MacPictDrawString(ObjectRef instance, StringRef s, HostInteger x, HostInteger y) {
  const HostStringBytes text = TextToDraw(instance, s);
  const qd::Session session;
  qd::MoveTo(session, Low16(x), Low16(y));
  DrawHostText(session, text);
}

HostInteger KPX_CDECL MacPictStringWidth(ObjectRef instance, StringRef s) {
  if (MacPict(instance)->PicHandle == 0 || s == nullptr) return 0;
  return HostTextWidth(s);
}

// The picture. Without a DIB, or without a host to take one, the instance keeps its picture;
// once the host holds the converted copy, the QuickDraw picture is released.
PictureRef KPX_CDECL MacPictMakePicture(ObjectRef instance) {
  MacPictData* data = MacPict(instance);
  if (data->PicHandle == 0) return nullptr;
  const bool hostTakesDibs = LookupHostEntry(kEntryREALBuildPictureFromDIB) != nullptr;
  const qd::Session session;
  CloseOpenRecording(session, data);
  if (!hostTakesDibs) return nullptr;
  const HostHandle dib = qd::GetDIBFromPICT(session, HeldPicture(instance));
  if (dib == 0) return nullptr;
  PictureRef picture = host::REALBuildPictureFromDIB(dib, true);
  if (picture == nullptr) return nullptr;
  qd::KillPicture(session, HeldPicture(instance));
  data->PicHandle = 0;
  return picture;
}

HostInteger KPX_CDECL MacPictCopyPicture(ObjectRef) { return -1; }

// The picture goes to QuickDraw's current port; the graphics object is not drawn into.
void KPX_CDECL MacPictDrawpicture(ObjectRef instance, GraphicsRef, HostInteger x, HostInteger y,
                                  HostInteger w, HostInteger h) {
  MacPictData* data = MacPict(instance);
  if (data->PicHandle == 0) return;
  const Rect16 r = RectFromXYWH(x, y, w, h);
  const qd::Session session;
  CloseOpenRecording(session, data);
  qd::DrawPicture(session, HeldPicture(instance), &r);
}

void KPX_CDECL MacPictCreatePicture(ObjectRef, HostInteger, HostInteger) {}

// Pen moves and lines.
// Without a picture nothing is done; with one, the QuickDraw lock is held for the rest of the
// handler.
#define HELD_OR_RETURN(instance)                 \
  if (MacPict(instance)->PicHandle == 0) return; \
  const qd::Session session

void KPX_CDECL MacPictMoveTo(ObjectRef instance, HostInteger h, HostInteger v) {
  HELD_OR_RETURN(instance);
  qd::MoveTo(session, Low16(h), Low16(v));
}
void KPX_CDECL MacPictMove(ObjectRef instance, HostInteger dh, HostInteger dv) {
  HELD_OR_RETURN(instance);
  qd::Move(session, Low16(dh), Low16(dv));
}
void KPX_CDECL MacPictLineTo(ObjectRef instance, HostInteger h, HostInteger v) {
  HELD_OR_RETURN(instance);
  qd::LineTo(session, Low16(h), Low16(v));
}
void KPX_CDECL MacPictLine(ObjectRef instance, HostInteger dh, HostInteger dv) {
  HELD_OR_RETURN(instance);
  qd::Line(session, Low16(dh), Low16(dv));
}
void KPX_CDECL MacPictDrawline(ObjectRef instance, HostInteger x1, HostInteger y1, HostInteger x2,
                               HostInteger y2) {
  HELD_OR_RETURN(instance);
  qd::MoveTo(session, Low16(x1), Low16(y1));
  qd::LineTo(session, Low16(x2), Low16(y2));
}

// Shapes: a Rect16 from x, y, w, h; the fills with every bit of the pattern set; the round
// rectangles' oval size and the arcs' start and arc angles as 16-bit values, in that order.
#define RECT_METHOD(method)                                                                       \
  void KPX_CDECL MacPict##method(ObjectRef instance, HostInteger x, HostInteger y, HostInteger w, \
                                 HostInteger h) {                                                 \
    HELD_OR_RETURN(instance);                                                                     \
    const Rect16 r = RectFromXYWH(x, y, w, h);                                                    \
    qd::method(session, &r);                                                                      \
  }
#define FILL_METHOD(method)                                                                       \
  void KPX_CDECL MacPict##method(ObjectRef instance, HostInteger x, HostInteger y, HostInteger w, \
                                 HostInteger h) {                                                 \
    HELD_OR_RETURN(instance);                                                                     \
    const Rect16 r = RectFromXYWH(x, y, w, h);                                                    \
    qd::method(session, &r, &qd::kAllOnesPattern);                                                \
  }
#define RECT_TWO_METHOD(method)                                                                   \
  void KPX_CDECL MacPict##method(ObjectRef instance, HostInteger x, HostInteger y, HostInteger w, \
                                 HostInteger h, HostInteger a, HostInteger b) {                   \
    HELD_OR_RETURN(instance);                                                                     \
    const Rect16 r = RectFromXYWH(x, y, w, h);                                                    \
    qd::method(session, &r, Low16(a), Low16(b));                                                  \
  }
#define RECT_TWO_FILL_METHOD(method)                                                              \
  void KPX_CDECL MacPict##method(ObjectRef instance, HostInteger x, HostInteger y, HostInteger w, \
                                 HostInteger h, HostInteger a, HostInteger b) {                   \
    HELD_OR_RETURN(instance);                                                                     \
    const Rect16 r = RectFromXYWH(x, y, w, h);                                                    \
    qd::method(session, &r, Low16(a), Low16(b), &qd::kAllOnesPattern);                            \
  }

RECT_METHOD(FrameRect)
RECT_METHOD(PaintRect)
RECT_METHOD(InvertRect)
RECT_METHOD(EraseRect)
FILL_METHOD(FillRect)
RECT_METHOD(FrameOval)
RECT_METHOD(PaintOval)
RECT_METHOD(InvertOval)
RECT_METHOD(EraseOval)
FILL_METHOD(FillOval)
RECT_TWO_METHOD(FrameRoundRect)
RECT_TWO_METHOD(PaintRoundRect)
RECT_TWO_METHOD(InvertRoundRect)
RECT_TWO_METHOD(EraseRoundRect)
RECT_TWO_FILL_METHOD(FillRoundRect)
RECT_TWO_METHOD(FrameArc)
RECT_TWO_METHOD(PaintArc)
RECT_TWO_METHOD(InvertArc)
RECT_TWO_METHOD(EraseArc)
RECT_TWO_FILL_METHOD(FillArc)

// Colours. The record a getter reads stays zero when QuickTime cannot be loaded, so it reads 0.
HostColor KPX_CDECL MacPictForeColorGet(ObjectRef instance) {
  if (MacPict(instance)->PicHandle == 0) return 0;
  qd::RGBColor color = {0, 0, 0};
  const qd::Session session;
  qd::GetForeColor(session, &color);
  return qd::HostColorFromRGBColor(color);
}
void KPX_CDECL MacPictForeColorSet(ObjectRef instance, HostColor value) {
  HELD_OR_RETURN(instance);
  const qd::RGBColor color = qd::RGBColorFromHostColor(value);
  qd::RGBForeColor(session, &color);
}
HostColor KPX_CDECL MacPictBackColorGet(ObjectRef instance) {
  if (MacPict(instance)->PicHandle == 0) return 0;
  qd::RGBColor color = {0, 0, 0};
  const qd::Session session;
  qd::GetBackColor(session, &color);
  return qd::HostColorFromRGBColor(color);
}
void KPX_CDECL MacPictBackColorSet(ObjectRef instance, HostColor value) {
  HELD_OR_RETURN(instance);
  const qd::RGBColor color = qd::RGBColorFromHostColor(value);
  qd::RGBBackColor(session, &color);
}

// Text settings and the pen size, read from the current port; without one the getters give -1
// and the pen setters do nothing.
HostInteger KPX_CDECL MacPictTextSizeGet(ObjectRef instance) {
  if (MacPict(instance)->PicHandle == 0) return -1;
  return PortField16(qd::kPortTextSize);
}
void KPX_CDECL MacPictTextSizeSet(ObjectRef instance, HostInteger value) {
  HELD_OR_RETURN(instance);
  qd::TextSize(session, Low16(value));
}
HostInteger KPX_CDECL MacPictTextFaceGet(ObjectRef instance) {
  if (MacPict(instance)->PicHandle == 0) return -1;
  const qd::Session session;
  const uint8_t* port = CurrentPort(session);
  return port != nullptr ? port[qd::kPortTextFace] : -1;
}
void KPX_CDECL MacPictTextFaceSet(ObjectRef instance, HostInteger value) {
  HELD_OR_RETURN(instance);
  qd::TextFace(session, Low16(value));
}
HostInteger KPX_CDECL MacPictTextModeGet(ObjectRef instance) {
  if (MacPict(instance)->PicHandle == 0) return -1;
  return PortField16(qd::kPortTextMode);
}
void KPX_CDECL MacPictTextModeSet(ObjectRef instance, HostInteger value) {
  HELD_OR_RETURN(instance);
  qd::TextMode(session, Low16(value));
}
HostInteger KPX_CDECL MacPictPenWidthGet(ObjectRef instance) {
  if (MacPict(instance)->PicHandle == 0) return -1;
  return PortField16(qd::kPortPenWidth);
}
void KPX_CDECL MacPictPenWidthSet(ObjectRef instance, HostInteger value) {
  HELD_OR_RETURN(instance);
  SetPortField16(session, qd::kPortPenWidth, value);
}
HostInteger KPX_CDECL MacPictPenHeightGet(ObjectRef instance) {
  if (MacPict(instance)->PicHandle == 0) return -1;
  return PortField16(qd::kPortPenHeight);
}
void KPX_CDECL MacPictPenHeightSet(ObjectRef instance, HostInteger value) {
  HELD_OR_RETURN(instance);
  SetPortField16(session, qd::kPortPenHeight, value);
}
