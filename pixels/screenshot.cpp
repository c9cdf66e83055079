// Screenshots handed to the host as packed DIBs.
#include <windows.h>

#include "host/entry_points.h"
#include "pixels/dib_header_kernels.h"
#include "pixels/dib_util.h"
#include "pixels/screen.h"

namespace {

// A packed DIB of the screen inside `rect`, 24-bit on a deep screen and with the system palette's
// colours on a palette screen; null when nothing could be captured. The caller owns the block.
HGLOBAL CaptureScreenDib(const RECT* rect) {
  HBITMAP bitmap = CaptureScreenRect(rect);
  if (bitmap == nullptr) return nullptr;
  HPALETTE palette = ReadSystemPalette();  // null: the conversion uses the default palette
  HGLOBAL dib = DeviceBitmapToDib(bitmap, palette);
  if (palette != nullptr) DeleteObject(palette);
  DeleteObject(bitmap);
  return dib;
}

PictureRef ScreenPicture(const RECT* rect) {
  // Without the entry nobody would take the DIB over: capture nothing.
  if (LookupHostEntry(kEntryREALBuildPictureFromDIB) == nullptr) return nullptr;
  HGLOBAL dib = CaptureScreenDib(rect);
  if (dib == nullptr) return nullptr;
  // From here on the block is the host's, whatever it answers.
  return host::REALBuildPictureFromDIB(reinterpret_cast<HostHandle>(dib), true);
}

}  // namespace

PictureRef KPX_CDECL ScreenshotRect(HostInteger left, HostInteger top, HostInteger width,
                                    HostInteger height) {
  const int32_t x = ClampInteger(left), y = ClampInteger(top);
  RECT rect = {x, y, ClampedRectEnd(x, ClampInteger(width)), ClampedRectEnd(y, ClampInteger(height))};
  return ScreenPicture(&rect);
}

PictureRef KPX_CDECL Screenshot() {
  HDC dc = CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
  if (dc == nullptr) return nullptr;
  RECT rect = {0, 0, GetDeviceCaps(dc, HORZRES), GetDeviceCaps(dc, VERTRES)};
  DeleteDC(dc);
  return ScreenPicture(&rect);
}
