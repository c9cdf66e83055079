// The QuickTime stand-in: QuickDraw's routines over one recorded port, and the picture-to-DIB
// conversion. What tests may rely on is described in standin.h.
#include <windows.h>

#include <math.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <atomic>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "quicktime-standin/standin.h"

namespace {

// The field order is part of the interface: callers pass a pointer to their own four 16-bit
// values, top first. A rectangle of x 10, y 20, width 30, height 40 arrives as 20,10,60,40.
struct Rect {
  int16_t top;
  int16_t left;
  int16_t bottom;
  int16_t right;
};

// Six bytes without padding, copied whole into the port: the foreground at 36 ends where the
// background begins at 42, and that one ends at 48, where the pen location starts.
struct RGBColor {
  uint16_t red;
  uint16_t green;
  uint16_t blue;
};

struct Pattern {
  uint8_t pat[8];
};

// QuickDraw's picture record as far as the stand-in keeps it; a handle is the address of the
// master pointer to it.
struct Picture {
  int16_t picSize;
  Rect picFrame;
};

// The handle given out is the address of master, which points at picture in the same block. A
// block must therefore stay where it was allocated; copying or moving it would leave master
// pointing into the old one.
struct PictureBlock {
  Picture* master;
  Picture picture;
};

typedef Picture** PicHandle;

// Offsets within a colour graphics port.
enum {
  // Large enough for all the fields below, the last of which ends at byte 76. The pen size and
  // text offsets must agree with PortField in qdpict/quickdraw_kernels.h, through which the class
  // reads the port directly.
  kPortSize = 108,
  kRgbFgColor = 36,
  kRgbBkColor = 42,
  kPenLocV = 48,
  kPenLocH = 50,
  kPenSizeV = 52,
  kPenSizeH = 54,
  kTextFace = 70,
  kTextMode = 72,
  kTextSize = 74,
};

uint8_t gPortStorage[kPortSize];
uint8_t* gCurrentPort;
std::vector<std::string> gCalls;
std::vector<DWORD> gCallThreads;  // the thread of each line, while threads are recorded
// Owns the blocks. Pointers are stored so that growth of the vector does not move a block whose
// address is in use as a handle.
std::vector<PictureBlock*> gPictures;

// QuickDraw is not made for several threads. The stand-in counts every call that enters while
// another thread is inside one of its routines, and keeps its own state under a lock of its own,
// so that it survives such a call to report it.
std::atomic<int> gInside;
std::atomic<int> gOverlaps;
std::atomic<bool> gRecordThreads;
CRITICAL_SECTION gState;

class StateLock {
 public:
  StateLock() { EnterCriticalSection(&gState); }
  ~StateLock() { LeaveCriticalSection(&gState); }
  StateLock(const StateLock&) = delete;
  StateLock& operator=(const StateLock&) = delete;
};

// One QuickDraw routine's call, from entry to return. While threads are recorded, the routine
// lets other threads run before it goes on, so that one entering meanwhile is seen.
class Visit {
 public:
  Visit() {
    if (gInside.fetch_add(1) != 0) gOverlaps.fetch_add(1);
    if (gRecordThreads.load()) {
      SwitchToThread();
      Sleep(0);
    }
    EnterCriticalSection(&gState);
  }
  ~Visit() {
    LeaveCriticalSection(&gState);
    gInside.fetch_sub(1);
  }
  Visit(const Visit&) = delete;
  Visit& operator=(const Visit&) = delete;
};

// A line, shape or text drawn in the current port, kept beside its line of the log with the
// port's colours and pen as they were then, for the conversion to paint.
struct Drawn {
  enum Verb { kLine, kFrame, kPaint, kErase, kInvert, kFill, kText } verb;
  enum Shape { kRect, kOval, kRoundRect, kArc } shape;
  // For a line, top and left are its start and bottom and right its end, so the rectangle may be
  // upside down. For text only top and left count: the pen's place on the baseline.
  Rect r;
  int16_t a, b;  // oval width and height, or start and arc angles
  RGBColor fg, bk;
  int16_t penV, penH;
  std::string text;
};
// One list for all pictures, in drawing order, since later drawings cover earlier ones. It is not
// tied to a handle: whichever live picture is converted gets everything kept here.
std::vector<Drawn> gDrawn;

void Record(const char* format, ...) {
  char line[256];
  va_list args;
  va_start(args, format);
  vsnprintf(line, sizeof line, format, args);
  va_end(args);
  gCalls.emplace_back(line);
  if (gRecordThreads.load()) gCallThreads.push_back(GetCurrentThreadId());
}

// Needs a current port; the callers check. memcpy is used because the port is raw bytes, not an
// object of the type read.
int16_t Get16(int offset) {
  int16_t value;
  memcpy(&value, gCurrentPort + offset, sizeof value);
  return value;
}

void Set16(int offset, int16_t value) { memcpy(gCurrentPort + offset, &value, sizeof value); }

void SetColor(int offset, const RGBColor& color) { memcpy(gCurrentPort + offset, &color, sizeof color); }

void DefaultPort() {
  memset(gPortStorage, 0, sizeof gPortStorage);
  // Set16 and SetColor write through gCurrentPort, so it points at the storage for the length of
  // this function and is then put back. That lets StandinReset prepare the defaults while leaving
  // no port current.
  uint8_t* saved = gCurrentPort;
  gCurrentPort = gPortStorage;
  SetColor(kRgbFgColor, RGBColor{0, 0, 0});
  // Black on white, with a pen of 1 by 1, as the values a fresh port starts from.
  SetColor(kRgbBkColor, RGBColor{0xFFFF, 0xFFFF, 0xFFFF});
  Set16(kPenSizeV, 1);
  Set16(kPenSizeH, 1);
  Set16(kTextMode, 1);
  Set16(kTextSize, 12);
  gCurrentPort = saved;
}

std::string PatternText(const Pattern* pattern) {
  if (pattern == nullptr) return "null";
  // Sixteen hex digits and a terminator. Each snprintf writes two digits and a terminator that the
  // next one overwrites; eight bytes of 0xFF give FFFFFFFFFFFFFFFF.
  char text[17];
  for (int i = 0; i < 8; ++i) snprintf(text + 2 * i, 3, "%02X", pattern->pat[i]);
  return text;
}

const char* RectText(const Rect* r) {
  // One shared buffer: the result holds only until the next call, so a single Record cannot print
  // two different rectangles this way.
  static char text[64];
  if (r == nullptr) return "null";
  snprintf(text, sizeof text, "%d,%d,%d,%d", r->top, r->left, r->bottom, r->right);
  return text;
}

// The text argument as standin.h describes it.
std::string TextText(const uint8_t* bytes, int32_t count) {
  if (count <= 0 || bytes == nullptr) return "\"\"";
  // Up to 40 bytes of printable ASCII are logged as they are. A quote mark inside would make the
  // quoted form ambiguous, so such a text is hashed as well.
  bool printable = count <= 40;
  for (int32_t i = 0; printable && i < count; ++i)
    printable = bytes[i] >= 0x20 && bytes[i] < 0x7F && bytes[i] != '"';
  if (printable)
    return "\"" + std::string(reinterpret_cast<const char*>(bytes), static_cast<size_t>(count)) + "\"";
  // 32-bit FNV-1a: each byte is combined by XOR before the multiplication, and the unsigned
  // product wraps as the hash requires. Length and hash together let a test compare long or binary
  // texts by one short line.
  uint32_t hash = 2166136261u;
  for (int32_t i = 0; i < count; ++i) hash = (hash ^ bytes[i]) * 16777619u;
  char text[64];
  snprintf(text, sizeof text, "<%ld bytes fnv1a %08lX>", static_cast<long>(count),
           static_cast<unsigned long>(hash));
  return text;
}

int16_t WidthOf(const uint8_t* bytes, int32_t count) {
  uint32_t width = 0;
  // One unit for each byte from 0x20 up and none for control characters, so A, tab, B measures 2.
  // A null pointer measures 0.
  for (int32_t i = 0; bytes != nullptr && i < count; ++i) width += bytes[i] >= 0x20 ? 1 : 0;
  return static_cast<int16_t>(static_cast<uint16_t>(width & 0xFFFFu));
}

const uint8_t* TextBytes(const void* buffer, int16_t firstByte) {
  // A negative offset gives null just as a null buffer does, so the text is logged as empty and
  // has no width, while the offset itself still shows in the log.
  return buffer != nullptr && firstByte >= 0 ? static_cast<const uint8_t*>(buffer) + firstByte : nullptr;
}

void RecordText(const char* routine, const void* buffer, int16_t firstByte, int16_t byteCount) {
  Record("%s(%s,%d,%d)", routine, TextText(TextBytes(buffer, firstByte), byteCount).c_str(), firstByte,
         byteCount);
}

PictureBlock* FindPicture(PicHandle handle) {
  // Compares addresses without following the handle, so a null handle or one already killed is
  // simply not found instead of being read.
  for (PictureBlock* block : gPictures)
    if (&block->master == handle) return block;
  return nullptr;
}

unsigned long HandleValue(PicHandle handle) {
  // unsigned long has 32 bits on Windows, so in a 64-bit process the log shows only the low half
  // of the address.
  return static_cast<unsigned long>(reinterpret_cast<uintptr_t>(handle));
}

void MovePen(int16_t h, int16_t v, bool relative) {
  if (gCurrentPort == nullptr) return;
  if (relative) {
    // The sum is made in int and cut back to 16 bits, so a pen at 32767 moved by 1 lands at
    // -32768.
    h = static_cast<int16_t>(Get16(kPenLocH) + h);
    v = static_cast<int16_t>(Get16(kPenLocV) + v);
  }
  Set16(kPenLocH, h);
  Set16(kPenLocV, v);
}

RGBColor PortColor(int offset) {
  RGBColor color;
  memcpy(&color, gCurrentPort + offset, sizeof color);
  return color;
}

// Keeps what was drawn, when a port is current (without one nothing is drawn).
void Draw(Drawn::Verb verb, Drawn::Shape shape, const Rect* r, int16_t a = 0, int16_t b = 0) {
  // A shape with a null rectangle has been logged by now but is not kept, because Paint would have
  // no coordinates for it.
  if (gCurrentPort == nullptr || (r == nullptr && verb != Drawn::kLine && verb != Drawn::kText)) return;
  // Colours and pen are copied now, so a later RGBForeColor or a change of the pen size does not
  // recolour or thicken what was drawn before.
  Drawn drawn{verb,
              shape,
              r != nullptr ? *r : Rect{0, 0, 0, 0},
              a,
              b,
              PortColor(kRgbFgColor),
              PortColor(kRgbBkColor),
              Get16(kPenSizeV),
              Get16(kPenSizeH),
              std::string()};
  gDrawn.push_back(drawn);
}

// A line from the pen's place to (h, v), kept as a rectangle from its start to its end.
void DrawLine(int16_t h, int16_t v) {
  if (gCurrentPort == nullptr) return;
  // Reads the start from the pen, so it has to run before the pen is moved. A pen at h 10, v 20
  // and a line to 15, 20 give top 20, left 10, bottom 20, right 15.
  const Rect line{Get16(kPenLocV), Get16(kPenLocH), v, h};
  Draw(Drawn::kLine, Drawn::kRect, &line);
}

// Takes the high byte, which undoes the class's scaling by 257: 0x80 became 0x8080 and is 0x80
// again here.
COLORREF Gdi(const RGBColor& color) { return RGB(color.red >> 8, color.green >> 8, color.blue >> 8); }

// A point on the rim of r at a QuickDraw angle: degrees clockwise from the top.
POINT Rim(const Rect& r, int32_t degrees) {
  const double radians = degrees * 3.14159265358979323846 / 180.0;
  const double cx = (r.left + r.right) / 2.0, cy = (r.top + r.bottom) / 2.0;
  const double rx = (r.right - r.left) / 2.0, ry = (r.bottom - r.top) / 2.0;
  // The sine goes with x and the negated cosine with y, since y grows downwards. In a square from
  // 0 to 100, 0 degrees is (50, 0) and 90 degrees is (100, 50).
  return POINT{static_cast<LONG>(cx + rx * sin(radians) + 0.5),
               static_cast<LONG>(cy - ry * cos(radians) + 0.5)};
}

// One recorded drawing with GDI: lines and frames with the pen inside the shape, the other verbs
// filling it (Paint and Fill in the foreground colour, Erase in the background, Invert inverting).
void Paint(HDC dc, const Drawn& d) {
  const Rect& r = d.r;
  const int pen = d.penH > d.penV ? d.penH : d.penV;
  if (d.verb == Drawn::kLine || d.verb == Drawn::kFrame) {
    if (pen <= 0) return;
    // 64-bit Wine's Arc with a PS_INSIDEFRAME pen wider than one pixel damages Wine's own heap
    // (tests/wine/wine_angle_arc.cpp, "frames"), so a wide framed arc is painted as one-pixel arcs,
    // each inset a pixel within the last.
    if (d.verb == Drawn::kFrame && d.shape == Drawn::kArc && pen > 1 && d.b != 0 && d.b < 360 && d.b > -360) {
      HPEN thin = CreatePen(PS_SOLID, 1, Gdi(d.fg));
      HGDIOBJ oldPen = SelectObject(dc, thin);
      const POINT from = Rim(r, d.b > 0 ? d.a : d.a + d.b), to = Rim(r, d.b > 0 ? d.a + d.b : d.a);
      const int left = r.left < r.right ? r.left : r.right, right = r.left < r.right ? r.right : r.left;
      const int top = r.top < r.bottom ? r.top : r.bottom, bottom = r.top < r.bottom ? r.bottom : r.top;
      for (int i = 0; i < pen && left + i < right - i && top + i < bottom - i; ++i)
        Arc(dc, left + i, top + i, right - i, bottom - i, to.x, to.y, from.x, from.y);
      SelectObject(dc, oldPen);
      DeleteObject(thin);
      return;
    }
    HPEN line = CreatePen(d.verb == Drawn::kLine ? PS_SOLID : PS_INSIDEFRAME, pen, Gdi(d.fg));
    HGDIOBJ oldPen = SelectObject(dc, line);
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    if (d.verb == Drawn::kLine) {
      MoveToEx(dc, r.left, r.top, nullptr);
      LineTo(dc, r.right, r.bottom);
      SetPixel(dc, r.right, r.bottom, Gdi(d.fg));  // QuickDraw's line includes its end
    } else if (d.shape == Drawn::kRect) {
      Rectangle(dc, r.left, r.top, r.right, r.bottom);
    } else if (d.shape == Drawn::kOval) {
      Ellipse(dc, r.left, r.top, r.right, r.bottom);
    } else if (d.shape == Drawn::kRoundRect) {
      RoundRect(dc, r.left, r.top, r.right, r.bottom, d.a, d.b);
    } else {
      const POINT from = Rim(r, d.b > 0 ? d.a : d.a + d.b), to = Rim(r, d.b > 0 ? d.a + d.b : d.a);
      if (d.b >= 360 || d.b <= -360) Ellipse(dc, r.left, r.top, r.right, r.bottom);
      else if (d.b != 0) Arc(dc, r.left, r.top, r.right, r.bottom, to.x, to.y, from.x, from.y);
    }
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(line);
    return;
  }
  if (d.verb == Drawn::kText) {
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, Gdi(d.fg));
    SetTextAlign(dc, TA_BASELINE | TA_LEFT);
    TextOutA(dc, r.left, r.top, d.text.data(), static_cast<int>(d.text.size()));
    return;
  }
  HBRUSH fill = CreateSolidBrush(Gdi(d.verb == Drawn::kErase ? d.bk : d.fg));
  HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
  HGDIOBJ oldBrush = SelectObject(dc, fill);
  const int oldMode = SetROP2(dc, d.verb == Drawn::kInvert ? R2_NOT : R2_COPYPEN);
  // Without a pen GDI leaves out the last row and column; QuickDraw's shapes cover them.
  if (d.shape == Drawn::kRect) {
    Rectangle(dc, r.left, r.top, r.right + 1, r.bottom + 1);
  } else if (d.shape == Drawn::kOval) {
    Ellipse(dc, r.left, r.top, r.right + 1, r.bottom + 1);
  } else if (d.shape == Drawn::kRoundRect) {
    RoundRect(dc, r.left, r.top, r.right + 1, r.bottom + 1, d.a, d.b);
  } else if (d.b >= 360 || d.b <= -360) {
    Ellipse(dc, r.left, r.top, r.right + 1, r.bottom + 1);
  } else if (d.b != 0) {
    const POINT from = Rim(r, d.b > 0 ? d.a : d.a + d.b), to = Rim(r, d.b > 0 ? d.a + d.b : d.a);
    Pie(dc, r.left, r.top, r.right + 1, r.bottom + 1, to.x, to.y, from.x, from.y);
  }
  SetROP2(dc, oldMode);
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  DeleteObject(fill);
}

// The recorded drawing painted over a background of the port's background colour, as pixels of
// the frame: top-down rows of 24-bit pixels, rowBytes apart. False when GDI cannot do it.
bool PaintDrawn(const Rect& frame, int32_t width, int32_t height, int64_t rowBytes, uint8_t* rows) {
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  // A negative height makes the section top-down, so row y of its memory is row y of the frame.
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP section = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (section == nullptr) return false;
  HDC dc = CreateCompatibleDC(nullptr);
  if (dc == nullptr) {
    DeleteObject(section);
    return false;
  }
  HGDIOBJ old = SelectObject(dc, section);
  // The background is the port's colour at the time of conversion, not when the first shape was
  // drawn; without a port it is white.
  const RGBColor back = gCurrentPort != nullptr ? PortColor(kRgbBkColor) : RGBColor{0xFFFF, 0xFFFF, 0xFFFF};
  HBRUSH background = CreateSolidBrush(Gdi(back));
  const RECT all = {0, 0, width, height};
  // Must come before the origin is moved, since this rectangle is counted from 0,0 and not in the
  // frame's coordinates.
  FillRect(dc, &all, background);
  DeleteObject(background);
  // Moves the frame's corner to pixel 0,0: with a left edge of 10, a shape drawn at 10 begins in
  // the first column.
  SetViewportOrgEx(dc, -frame.left, -frame.top, nullptr);
  for (const Drawn& drawn : gDrawn) Paint(dc, drawn);
  // GDI may still hold drawing calls in a batch, so they have to be finished before the section's
  // memory is read directly.
  GdiFlush();
  for (int32_t y = 0; y < height; ++y)
    memcpy(rows + rowBytes * y, static_cast<const uint8_t*>(bits) + rowBytes * y,
           static_cast<size_t>(rowBytes));
  // The section must be out of the device context before it can be deleted.
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(section);
  return true;
}

// A packed 24-bit bottom-up DIB of the frame, in a movable global block; null when the frame is
// empty or too large.
HGLOBAL DibOfFrame(const Rect& frame) {
  const int32_t width = frame.right - frame.left;
  const int32_t height = frame.bottom - frame.top;
  // Reversed edges end up here as well as empty ones. The differences are made in int, so two
  // 16-bit edges cannot overflow.
  if (width <= 0 || height <= 0) return nullptr;
  // Rows are padded to a multiple of 4 bytes: a width of 5 needs 15 bytes, and (120 + 31) / 32 * 4
  // gives 16. PaintDrawn copies with the same figure, so it must match GDI's own row size.
  const int64_t rowBytes = ((static_cast<int64_t>(width) * 24 + 31) / 32) * 4;
  const int64_t bytes = static_cast<int64_t>(sizeof(BITMAPINFOHEADER)) + rowBytes * height;
  // The limit is 64 MiB including the header. It also guarantees that biSizeImage below fits its
  // 32 bits.
  if (bytes > (int64_t{64} << 20)) return nullptr;
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, static_cast<SIZE_T>(bytes));
  if (block == nullptr) return nullptr;
  // A movable block has no fixed address until it is locked, and each way out after this unlocks
  // it again, so the caller receives it unlocked and owns it.
  auto* p = static_cast<uint8_t*>(GlobalLock(block));
  if (p == nullptr) {
    GlobalFree(block);
    return nullptr;
  }
  BITMAPINFOHEADER header = {};
  header.biSize = sizeof header;
  header.biWidth = width;
  header.biHeight = height;
  header.biPlanes = 1;
  header.biBitCount = 24;
  header.biCompression = BI_RGB;
  header.biSizeImage = static_cast<DWORD>(rowBytes * height);
  memcpy(p, &header, sizeof header);
  if (!gDrawn.empty()) {
    // Without the memory to paint in, the fixed pattern below; nothing is thrown across the caller.
    std::unique_ptr<uint8_t[]> rows(new (std::nothrow) uint8_t[static_cast<size_t>(rowBytes * height)]());
    // Painting goes to a separate buffer, so a failure halfway leaves the block's pixels untouched
    // for the pattern.
    if (rows != nullptr && PaintDrawn(frame, width, height, rowBytes, rows.get())) {
      // The painted rows run top-down and the DIB is bottom-up, so row 0 goes to the last place,
      // height - 1.
      for (int32_t y = 0; y < height; ++y)
        memcpy(p + sizeof header + rowBytes * (height - 1 - y), rows.get() + rowBytes * y,
               static_cast<size_t>(rowBytes));
      GlobalUnlock(block);
      return block;
    }
  }
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* row = p + sizeof header + rowBytes * (height - 1 - y);
    for (int32_t x = 0; x < width; ++x) {
      const uint32_t color = StandinPixel(x, y);
      // 24-bit DIB pixels lie blue, green, red in memory, so the low byte of 0x00RRGGBB goes
      // first.
      row[3 * x] = static_cast<uint8_t>(color);
      row[3 * x + 1] = static_cast<uint8_t>(color >> 8);
      row[3 * x + 2] = static_cast<uint8_t>(color >> 16);
    }
  }
  GlobalUnlock(block);
  return block;
}

void ReleaseAllPictures() {
  // Handles given out earlier are dead after this; FindPicture no longer matches them.
  for (PictureBlock* block : gPictures) delete block;
  gPictures.clear();
}

}  // namespace

// Gives the functions unmangled names and the cdecl convention. The Qd prefix keeps them apart
// from GDI functions such as LineTo and FillRect, which windows.h declares with C linkage too.
#define QD extern "C" __cdecl

// Pen moves and lines.
QD void QdMoveTo(int16_t h, int16_t v) {
  const Visit visit;
  Record("MoveTo(%d,%d)", h, v);
  MovePen(h, v, false);
}
QD void QdMove(int16_t dh, int16_t dv) {
  const Visit visit;
  Record("Move(%d,%d)", dh, dv);
  MovePen(dh, dv, true);
}
QD void QdLineTo(int16_t h, int16_t v) {
  const Visit visit;
  Record("LineTo(%d,%d)", h, v);
  DrawLine(h, v);
  MovePen(h, v, false);
}
QD void QdLine(int16_t dh, int16_t dv) {
  const Visit visit;
  Record("Line(%d,%d)", dh, dv);
  if (gCurrentPort != nullptr)
    DrawLine(static_cast<int16_t>(Get16(kPenLocH) + dh), static_cast<int16_t>(Get16(kPenLocV) + dv));
  MovePen(dh, dv, true);
}

// Shapes: each is recorded, and kept for the conversion to paint.
#define SHAPE(verb, shape, name)        \
  QD void Qd##name(const Rect* r) {     \
    const Visit visit;                  \
    Record(#name "(%s)", RectText(r));  \
    Draw(Drawn::verb, Drawn::shape, r); \
  }
#define FILLED_SHAPE(shape, name)                                       \
  QD void Qd##name(const Rect* r, const Pattern* pattern) {             \
    const Visit visit;                                                  \
    Record(#name "(%s,%s)", RectText(r), PatternText(pattern).c_str()); \
    Draw(Drawn::kFill, Drawn::shape, r);                                \
  }
#define ROUND_SHAPE(verb, name)                                            \
  QD void Qd##name(const Rect* r, int16_t ovalWidth, int16_t ovalHeight) { \
    const Visit visit;                                                     \
    Record(#name "(%s,%d,%d)", RectText(r), ovalWidth, ovalHeight);        \
    Draw(Drawn::verb, Drawn::kRoundRect, r, ovalWidth, ovalHeight);        \
  }
#define ARC_SHAPE(verb, name)                                             \
  QD void Qd##name(const Rect* r, int16_t startAngle, int16_t arcAngle) { \
    const Visit visit;                                                    \
    Record(#name "(%s,%d,%d)", RectText(r), startAngle, arcAngle);        \
    Draw(Drawn::verb, Drawn::kArc, r, startAngle, arcAngle);              \
  }

// Each line defines one exported function. FrameRect with top 20, left 10, bottom 60, right 40
// logs FrameRect(20,10,60,40).
SHAPE(kFrame, kRect, FrameRect)
SHAPE(kPaint, kRect, PaintRect)
SHAPE(kErase, kRect, EraseRect)
SHAPE(kInvert, kRect, InvertRect)
FILLED_SHAPE(kRect, FillRect)
SHAPE(kFrame, kOval, FrameOval)
SHAPE(kPaint, kOval, PaintOval)
SHAPE(kErase, kOval, EraseOval)
SHAPE(kInvert, kOval, InvertOval)
FILLED_SHAPE(kOval, FillOval)
ROUND_SHAPE(kFrame, FrameRoundRect)
ROUND_SHAPE(kPaint, PaintRoundRect)
ROUND_SHAPE(kErase, EraseRoundRect)
ROUND_SHAPE(kInvert, InvertRoundRect)
ARC_SHAPE(kFrame, FrameArc)
ARC_SHAPE(kPaint, PaintArc)
ARC_SHAPE(kErase, EraseArc)
ARC_SHAPE(kInvert, InvertArc)

QD void QdFillRoundRect(const Rect* r, int16_t ovalWidth, int16_t ovalHeight, const Pattern* pattern) {
  const Visit visit;
  Record("FillRoundRect(%s,%d,%d,%s)", RectText(r), ovalWidth, ovalHeight, PatternText(pattern).c_str());
  Draw(Drawn::kFill, Drawn::kRoundRect, r, ovalWidth, ovalHeight);
}
QD void QdFillArc(const Rect* r, int16_t startAngle, int16_t arcAngle, const Pattern* pattern) {
  const Visit visit;
  Record("FillArc(%s,%d,%d,%s)", RectText(r), startAngle, arcAngle, PatternText(pattern).c_str());
  Draw(Drawn::kFill, Drawn::kArc, r, startAngle, arcAngle);
}

// Colours.
QD void QdGetForeColor(RGBColor* color) {
  const Visit visit;
  Record("GetForeColor");
  if (gCurrentPort != nullptr && color != nullptr) memcpy(color, gCurrentPort + kRgbFgColor, sizeof *color);
}
QD void QdGetBackColor(RGBColor* color) {
  const Visit visit;
  Record("GetBackColor");
  if (gCurrentPort != nullptr && color != nullptr) memcpy(color, gCurrentPort + kRgbBkColor, sizeof *color);
}
QD void QdRGBForeColor(const RGBColor* color) {
  const Visit visit;
  if (color == nullptr) return Record("RGBForeColor(null)");
  Record("RGBForeColor(%04X,%04X,%04X)", color->red, color->green, color->blue);
  if (gCurrentPort != nullptr) SetColor(kRgbFgColor, *color);
}
QD void QdRGBBackColor(const RGBColor* color) {
  const Visit visit;
  if (color == nullptr) return Record("RGBBackColor(null)");
  Record("RGBBackColor(%04X,%04X,%04X)", color->red, color->green, color->blue);
  if (gCurrentPort != nullptr) SetColor(kRgbBkColor, *color);
}

// The port and its text settings.
QD void QdGetPort(void** port) {
  const Visit visit;
  Record("GetPort");
  if (port != nullptr) *port = gCurrentPort;
}
QD void QdTextSize(int16_t size) {
  const Visit visit;
  Record("TextSize(%d)", size);
  if (gCurrentPort != nullptr) Set16(kTextSize, size);
}
QD void QdTextFace(int16_t face) {
  const Visit visit;
  Record("TextFace(%d)", face);
  if (gCurrentPort != nullptr) gCurrentPort[kTextFace] = static_cast<uint8_t>(face);
}
QD void QdTextMode(int16_t mode) {
  const Visit visit;
  Record("TextMode(%d)", mode);
  if (gCurrentPort != nullptr) Set16(kTextMode, mode);
}

// Text.
QD void QdDrawText(const void* textBuf, int16_t firstByte, int16_t byteCount) {
  const Visit visit;
  RecordText("DrawText", textBuf, firstByte, byteCount);
  const uint8_t* bytes = TextBytes(textBuf, firstByte);
  if (gCurrentPort != nullptr && bytes != nullptr && byteCount > 0) {
    const Rect at{Get16(kPenLocV), Get16(kPenLocH), 0, 0};
    Draw(Drawn::kText, Drawn::kRect, &at);
    gDrawn.back().text.assign(reinterpret_cast<const char*>(bytes), static_cast<size_t>(byteCount));
  }
  const int16_t width = byteCount > 0 ? WidthOf(TextBytes(textBuf, firstByte), byteCount) : 0;
  MovePen(width, 0, true);
}
QD int16_t QdTextWidth(const void* textBuf, int16_t firstByte, int16_t byteCount) {
  const Visit visit;
  RecordText("TextWidth", textBuf, firstByte, byteCount);
  return byteCount > 0 ? WidthOf(TextBytes(textBuf, firstByte), byteCount) : 0;
}

// Pictures. No recording is ever opened here, so closing one only records the call.
QD void QdClosePicture(void) {
  const Visit visit;
  Record("ClosePicture");
}
QD void QdDrawPicture(PicHandle picture, const Rect* dstRect) {
  const Visit visit;
  Record("DrawPicture(%08lX,%s)", HandleValue(picture), RectText(dstRect));
}
QD void QdKillPicture(PicHandle picture) {
  const Visit visit;
  Record("KillPicture(%08lX)", HandleValue(picture));
  for (size_t i = 0; i < gPictures.size(); ++i) {
    if (&gPictures[i]->master == picture) {
      delete gPictures[i];
      gPictures.erase(gPictures.begin() + static_cast<ptrdiff_t>(i));
      return;
    }
  }
}
QD HGLOBAL QdGetDIBFromPICT(PicHandle picture) {
  const Visit visit;
  Record("GetDIBFromPICT(%08lX)", HandleValue(picture));
  PictureBlock* block = FindPicture(picture);
  return block != nullptr ? DibOfFrame(block->picture.picFrame) : nullptr;
}

// Each copy of the stand-in that is loaded adds its own path, and a ";", to the process's
// environment variable KPX_STANDIN_ATTACHED: a test sees that a planted copy never ran at all.
extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_DETACH) DeleteCriticalSection(&gState);
  if (reason != DLL_PROCESS_ATTACH) return TRUE;
  InitializeCriticalSection(&gState);
  wchar_t path[1024] = {};
  if (GetModuleFileNameW(instance, path, sizeof path / sizeof path[0] - 1) == 0) return TRUE;
  wchar_t before[8192] = {};
  const DWORD length =
      GetEnvironmentVariableW(L"KPX_STANDIN_ATTACHED", before, sizeof before / sizeof before[0]);
  std::wstring all(length < sizeof before / sizeof before[0] ? before : L"");
  all += path;
  all += L";";
  SetEnvironmentVariableW(L"KPX_STANDIN_ATTACHED", all.c_str());
  return TRUE;
}

// The calls only tests make.
QD void StandinReset(void) {
  const StateLock lock;
  gCalls.clear();
  gCallThreads.clear();
  gRecordThreads.store(false);
  gOverlaps.store(0);
  gDrawn.clear();
  ReleaseAllPictures();
  gCurrentPort = nullptr;
  DefaultPort();
}
QD void* StandinSetPort(void) {
  const StateLock lock;
  DefaultPort();
  gCurrentPort = gPortStorage;
  return gCurrentPort;
}
QD void StandinClearPort(void) {
  const StateLock lock;
  gCurrentPort = nullptr;
}
QD void* StandinNewPicture(int16_t top, int16_t left, int16_t bottom, int16_t right) {
  const StateLock lock;
  auto* block = new PictureBlock;
  block->picture.picSize = static_cast<int16_t>(sizeof(Picture));
  block->picture.picFrame = Rect{top, left, bottom, right};
  block->master = &block->picture;
  gPictures.push_back(block);
  return &block->master;
}
QD int32_t StandinLivePictures(void) {
  const StateLock lock;
  return static_cast<int32_t>(gPictures.size());
}
QD int32_t StandinCallCount(void) {
  const StateLock lock;
  return static_cast<int32_t>(gCalls.size());
}
QD const char* StandinCallAt(int32_t index) {
  const StateLock lock;
  if (index < 0 || static_cast<size_t>(index) >= gCalls.size()) return nullptr;
  return gCalls[static_cast<size_t>(index)].c_str();
}
QD void StandinClearCalls(void) {
  const StateLock lock;
  gCalls.clear();
  gCallThreads.clear();
  gDrawn.clear();
}
QD void StandinRecordThreads(int32_t on) {
  const StateLock lock;
  gRecordThreads.store(on != 0);
  gCallThreads.assign(on != 0 ? gCalls.size() : 0, 0);
  gOverlaps.store(0);
}
QD uint32_t StandinCallThreadAt(int32_t index) {
  const StateLock lock;
  if (index < 0 || static_cast<size_t>(index) >= gCallThreads.size()) return 0;
  return gCallThreads[static_cast<size_t>(index)];
}
QD int32_t StandinOverlaps(void) { return gOverlaps.load(); }
