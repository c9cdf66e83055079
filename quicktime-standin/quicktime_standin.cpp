// The QuickTime stand-in: QuickDraw's routines over one recorded port, and the picture-to-DIB
// conversion. What tests may rely on is described in standin.h.
#include <windows.h>

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "quicktime-standin/standin.h"

namespace {

struct Rect {
  int16_t top;
  int16_t left;
  int16_t bottom;
  int16_t right;
};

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

struct PictureBlock {
  Picture* master;
  Picture picture;
};

typedef Picture** PicHandle;

// Offsets within a colour graphics port.
enum {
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
std::vector<PictureBlock*> gPictures;

void Record(const char* format, ...) {
  char line[256];
  va_list args;
  va_start(args, format);
  vsnprintf(line, sizeof line, format, args);
  va_end(args);
  gCalls.emplace_back(line);
}

int16_t Get16(int offset) {
  int16_t value;
  memcpy(&value, gCurrentPort + offset, sizeof value);
  return value;
}

void Set16(int offset, int16_t value) { memcpy(gCurrentPort + offset, &value, sizeof value); }

void SetColor(int offset, const RGBColor& color) { memcpy(gCurrentPort + offset, &color, sizeof color); }

void DefaultPort() {
  memset(gPortStorage, 0, sizeof gPortStorage);
  uint8_t* saved = gCurrentPort;
  gCurrentPort = gPortStorage;
  SetColor(kRgbFgColor, RGBColor{0, 0, 0});
  SetColor(kRgbBkColor, RGBColor{0xFFFF, 0xFFFF, 0xFFFF});
  Set16(kPenSizeV, 1);
  Set16(kPenSizeH, 1);
  Set16(kTextMode, 1);
  Set16(kTextSize, 12);
  gCurrentPort = saved;
}

std::string PatternText(const Pattern* pattern) {
  if (pattern == nullptr) return "null";
  char text[17];
  for (int i = 0; i < 8; ++i) snprintf(text + 2 * i, 3, "%02X", pattern->pat[i]);
  return text;
}

const char* RectText(const Rect* r) {
  static char text[64];
  if (r == nullptr) return "null";
  snprintf(text, sizeof text, "%d,%d,%d,%d", r->top, r->left, r->bottom, r->right);
  return text;
}

// The text argument as standin.h describes it.
std::string TextText(const uint8_t* bytes, int32_t count) {
  if (count <= 0 || bytes == nullptr) return "\"\"";
  bool printable = count <= 40;
  for (int32_t i = 0; printable && i < count; ++i)
    printable = bytes[i] >= 0x20 && bytes[i] < 0x7F && bytes[i] != '"';
  if (printable)
    return "\"" + std::string(reinterpret_cast<const char*>(bytes), static_cast<size_t>(count)) + "\"";
  uint32_t hash = 2166136261u;
  for (int32_t i = 0; i < count; ++i) hash = (hash ^ bytes[i]) * 16777619u;
  char text[64];
  snprintf(text, sizeof text, "<%ld bytes fnv1a %08lX>", static_cast<long>(count),
           static_cast<unsigned long>(hash));
  return text;
}

int16_t WidthOf(const uint8_t* bytes, int32_t count) {
  uint32_t width = 0;
  for (int32_t i = 0; bytes != nullptr && i < count; ++i) width += bytes[i] >= 0x20 ? 1 : 0;
  return static_cast<int16_t>(static_cast<uint16_t>(width & 0xFFFFu));
}

const uint8_t* TextBytes(const void* buffer, int16_t firstByte) {
  return buffer != nullptr && firstByte >= 0 ? static_cast<const uint8_t*>(buffer) + firstByte : nullptr;
}

void RecordText(const char* routine, const void* buffer, int16_t firstByte, int16_t byteCount) {
  Record("%s(%s,%d,%d)", routine, TextText(TextBytes(buffer, firstByte), byteCount).c_str(), firstByte,
         byteCount);
}

PictureBlock* FindPicture(PicHandle handle) {
  for (PictureBlock* block : gPictures)
    if (&block->master == handle) return block;
  return nullptr;
}

unsigned long HandleValue(PicHandle handle) {
  return static_cast<unsigned long>(reinterpret_cast<uintptr_t>(handle));
}

void MovePen(int16_t h, int16_t v, bool relative) {
  if (gCurrentPort == nullptr) return;
  if (relative) {
    h = static_cast<int16_t>(Get16(kPenLocH) + h);
    v = static_cast<int16_t>(Get16(kPenLocV) + v);
  }
  Set16(kPenLocH, h);
  Set16(kPenLocV, v);
}

// A packed 24-bit bottom-up DIB of the frame, in a movable global block; null when the frame is
// empty or too large.
HGLOBAL DibOfFrame(const Rect& frame) {
  const int32_t width = frame.right - frame.left;
  const int32_t height = frame.bottom - frame.top;
  if (width <= 0 || height <= 0) return nullptr;
  const int64_t rowBytes = ((static_cast<int64_t>(width) * 24 + 31) / 32) * 4;
  const int64_t bytes = static_cast<int64_t>(sizeof(BITMAPINFOHEADER)) + rowBytes * height;
  if (bytes > (int64_t{64} << 20)) return nullptr;
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, static_cast<SIZE_T>(bytes));
  if (block == nullptr) return nullptr;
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
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* row = p + sizeof header + rowBytes * (height - 1 - y);
    for (int32_t x = 0; x < width; ++x) {
      const uint32_t color = StandinPixel(x, y);
      row[3 * x] = static_cast<uint8_t>(color);
      row[3 * x + 1] = static_cast<uint8_t>(color >> 8);
      row[3 * x + 2] = static_cast<uint8_t>(color >> 16);
    }
  }
  GlobalUnlock(block);
  return block;
}

void ReleaseAllPictures() {
  for (PictureBlock* block : gPictures) delete block;
  gPictures.clear();
}

}  // namespace

#define QD extern "C" __cdecl

// Pen moves and lines.
QD void QdMoveTo(int16_t h, int16_t v) {
  Record("MoveTo(%d,%d)", h, v);
  MovePen(h, v, false);
}
QD void QdMove(int16_t dh, int16_t dv) {
  Record("Move(%d,%d)", dh, dv);
  MovePen(dh, dv, true);
}
QD void QdLineTo(int16_t h, int16_t v) {
  Record("LineTo(%d,%d)", h, v);
  MovePen(h, v, false);
}
QD void QdLine(int16_t dh, int16_t dv) {
  Record("Line(%d,%d)", dh, dv);
  MovePen(dh, dv, true);
}

// Shapes: the stand-in draws nothing; the call and its arguments are what tests read.
#define SHAPE(name) \
  QD void Qd##name(const Rect* r) { Record(#name "(%s)", RectText(r)); }
#define FILLED_SHAPE(name)                                              \
  QD void Qd##name(const Rect* r, const Pattern* pattern) {             \
    Record(#name "(%s,%s)", RectText(r), PatternText(pattern).c_str()); \
  }
#define ROUND_SHAPE(name)                                                  \
  QD void Qd##name(const Rect* r, int16_t ovalWidth, int16_t ovalHeight) { \
    Record(#name "(%s,%d,%d)", RectText(r), ovalWidth, ovalHeight);        \
  }
#define ARC_SHAPE(name)                                                   \
  QD void Qd##name(const Rect* r, int16_t startAngle, int16_t arcAngle) { \
    Record(#name "(%s,%d,%d)", RectText(r), startAngle, arcAngle);        \
  }

SHAPE(FrameRect)
SHAPE(PaintRect)
SHAPE(EraseRect)
SHAPE(InvertRect)
FILLED_SHAPE(FillRect)
SHAPE(FrameOval)
SHAPE(PaintOval)
SHAPE(EraseOval)
SHAPE(InvertOval)
FILLED_SHAPE(FillOval)
ROUND_SHAPE(FrameRoundRect)
ROUND_SHAPE(PaintRoundRect)
ROUND_SHAPE(EraseRoundRect)
ROUND_SHAPE(InvertRoundRect)
ARC_SHAPE(FrameArc)
ARC_SHAPE(PaintArc)
ARC_SHAPE(EraseArc)
ARC_SHAPE(InvertArc)

QD void QdFillRoundRect(const Rect* r, int16_t ovalWidth, int16_t ovalHeight, const Pattern* pattern) {
  Record("FillRoundRect(%s,%d,%d,%s)", RectText(r), ovalWidth, ovalHeight, PatternText(pattern).c_str());
}
QD void QdFillArc(const Rect* r, int16_t startAngle, int16_t arcAngle, const Pattern* pattern) {
  Record("FillArc(%s,%d,%d,%s)", RectText(r), startAngle, arcAngle, PatternText(pattern).c_str());
}

// Colours.
QD void QdGetForeColor(RGBColor* color) {
  Record("GetForeColor");
  if (gCurrentPort != nullptr && color != nullptr) memcpy(color, gCurrentPort + kRgbFgColor, sizeof *color);
}
QD void QdGetBackColor(RGBColor* color) {
  Record("GetBackColor");
  if (gCurrentPort != nullptr && color != nullptr) memcpy(color, gCurrentPort + kRgbBkColor, sizeof *color);
}
QD void QdRGBForeColor(const RGBColor* color) {
  if (color == nullptr) return Record("RGBForeColor(null)");
  Record("RGBForeColor(%04X,%04X,%04X)", color->red, color->green, color->blue);
  if (gCurrentPort != nullptr) SetColor(kRgbFgColor, *color);
}
QD void QdRGBBackColor(const RGBColor* color) {
  if (color == nullptr) return Record("RGBBackColor(null)");
  Record("RGBBackColor(%04X,%04X,%04X)", color->red, color->green, color->blue);
  if (gCurrentPort != nullptr) SetColor(kRgbBkColor, *color);
}

// The port and its text settings.
QD void QdGetPort(void** port) {
  Record("GetPort");
  if (port != nullptr) *port = gCurrentPort;
}
QD void QdTextSize(int16_t size) {
  Record("TextSize(%d)", size);
  if (gCurrentPort != nullptr) Set16(kTextSize, size);
}
QD void QdTextFace(int16_t face) {
  Record("TextFace(%d)", face);
  if (gCurrentPort != nullptr) gCurrentPort[kTextFace] = static_cast<uint8_t>(face);
}
QD void QdTextMode(int16_t mode) {
  Record("TextMode(%d)", mode);
  if (gCurrentPort != nullptr) Set16(kTextMode, mode);
}

// Text.
QD void QdDrawText(const void* textBuf, int16_t firstByte, int16_t byteCount) {
  RecordText("DrawText", textBuf, firstByte, byteCount);
  const int16_t width = byteCount > 0 ? WidthOf(TextBytes(textBuf, firstByte), byteCount) : 0;
  MovePen(width, 0, true);
}
QD int16_t QdTextWidth(const void* textBuf, int16_t firstByte, int16_t byteCount) {
  RecordText("TextWidth", textBuf, firstByte, byteCount);
  return byteCount > 0 ? WidthOf(TextBytes(textBuf, firstByte), byteCount) : 0;
}

// Pictures. No recording is ever opened here, so closing one only records the call.
QD void QdClosePicture(void) { Record("ClosePicture"); }
QD void QdDrawPicture(PicHandle picture, const Rect* dstRect) {
  Record("DrawPicture(%08lX,%s)", HandleValue(picture), RectText(dstRect));
}
QD void QdKillPicture(PicHandle picture) {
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
  Record("GetDIBFromPICT(%08lX)", HandleValue(picture));
  PictureBlock* block = FindPicture(picture);
  return block != nullptr ? DibOfFrame(block->picture.picFrame) : nullptr;
}

// The calls only tests make.
QD void StandinReset(void) {
  gCalls.clear();
  ReleaseAllPictures();
  gCurrentPort = nullptr;
  DefaultPort();
}
QD void* StandinSetPort(void) {
  DefaultPort();
  gCurrentPort = gPortStorage;
  return gCurrentPort;
}
QD void StandinClearPort(void) { gCurrentPort = nullptr; }
QD void* StandinNewPicture(int16_t top, int16_t left, int16_t bottom, int16_t right) {
  auto* block = new PictureBlock;
  block->picture.picSize = static_cast<int16_t>(sizeof(Picture));
  block->picture.picFrame = Rect{top, left, bottom, right};
  block->master = &block->picture;
  gPictures.push_back(block);
  return &block->master;
}
QD int32_t StandinLivePictures(void) { return static_cast<int32_t>(gPictures.size()); }
QD int32_t StandinCallCount(void) { return static_cast<int32_t>(gCalls.size()); }
QD const char* StandinCallAt(int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= gCalls.size()) return nullptr;
  return gCalls[static_cast<size_t>(index)].c_str();
}
QD void StandinClearCalls(void) { gCalls.clear(); }
