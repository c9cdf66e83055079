/*
 * Converts between packed DIBs in global memory and device bitmaps, and reads the screen's palette
 * and pixels through GDI. The routines chain into a screenshot: CaptureScreenRect yields a bitmap,
 * ReadSystemPalette its colours, and DeviceBitmapToDib turns both into a block. Cleanup rests on
 * scope guards that run in reverse order of declaration, so a palette goes back before its device
 * context is released. A guard over a handle that is to be returned is dismissed only once nothing
 * more can fail.
 */
#include "pixels/dib_util.h"

#include <string.h>

#include "pixels/dib_header_kernels.h"
#include "pixels/scope_exit.h"

namespace {

// Movable, so that GlobalReAlloc with no flags may relocate the unlocked block when it grows.
constexpr UINT kMovableZeroed = GMEM_MOVEABLE | GMEM_ZEROINIT;

// GlobalAlloc and GlobalReAlloc take 32-bit sizes here.
bool FitsInBlock(uint64_t bytes) { return bytes <= 0xFFFFFFFFu; }

}  // namespace

HBITMAP DibToDeviceBitmap(HGLOBAL dib, HPALETTE palette) {
  if (dib == nullptr) return nullptr;
  const auto* header = static_cast<const uint8_t*>(GlobalLock(dib));
  if (header == nullptr) return nullptr;
  // Declared first, so it runs last: header and pixels point into the block until CreateDIBitmap
  // has read them.
  auto unlockDib = OnScopeExit([&] { GlobalUnlock(dib); });
  // Where GDI will read the pixels; a DIB whose parts do not fit in its block is not read at all.
  const uint8_t* pixels = DibPixelData(header, GlobalSize(dib));
  if (pixels == nullptr) return nullptr;

  HDC dc = GetDC(nullptr);
  if (dc == nullptr) return nullptr;
  auto releaseDc = OnScopeExit([&] { ReleaseDC(nullptr, dc); });

  // With no palette given, replaced stays null and the guard below has nothing to put back.
  HPALETTE replaced = palette != nullptr ? SelectPalette(dc, palette, FALSE) : nullptr;
  auto restorePalette = OnScopeExit([&] {
    if (replaced != nullptr) SelectPalette(dc, replaced, FALSE);
  });
  // Must precede CreateDIBitmap, which matches the DIB's colours against the palette realized in
  // this context.
  RealizePalette(dc);

  return CreateDIBitmap(dc, reinterpret_cast<const BITMAPINFOHEADER*>(header), CBM_INIT, pixels,
                        reinterpret_cast<const BITMAPINFO*>(header), DIB_RGB_COLORS);
}

HGLOBAL DeviceBitmapToDib(HBITMAP bitmap, HPALETTE palette) {
  if (bitmap == nullptr) return nullptr;
  BITMAP described = {};
  if (GetObjectA(bitmap, sizeof described, &described) == 0) return nullptr;
  if (palette == nullptr) palette = static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE));

  BITMAPINFOHEADER header = {};
  header.biSize = kInfoHeaderBytes;
  header.biWidth = described.bmWidth;
  // Positive, which makes the rows bottom-up; the same value is later the scan line count for
  // GetDIBits.
  header.biHeight = described.bmHeight;
  header.biPlanes = 1;
  header.biBitCount = DibBitCountFor(described.bmPlanes, described.bmBitsPixel);
  header.biCompression = BI_RGB;

  HDC dc = GetDC(nullptr);
  if (dc == nullptr) return nullptr;
  auto releaseDc = OnScopeExit([&] { ReleaseDC(nullptr, dc); });
  HPALETTE replaced = SelectPalette(dc, palette, FALSE);
  auto restorePalette = OnScopeExit([&] {
    if (replaced == nullptr) return;
    SelectPalette(dc, replaced, TRUE);
    RealizePalette(dc);
  });
  RealizePalette(dc);

  // First at header size only, so that the driver fills in the image size; then grown once.
  HGLOBAL block = GlobalAlloc(kMovableZeroed, kInfoHeaderBytes + ColorTableBytes(&header));
  if (block == nullptr) return nullptr;
  // Captures block by reference: after the reallocation it frees the grown block, and if that
  // fails, the old one, which is still valid.
  auto freeBlock = OnScopeExit([&] { GlobalFree(block); });

  auto* info = static_cast<uint8_t*>(GlobalLock(block));
  if (info == nullptr) return nullptr;
  memcpy(info, &header, sizeof header);
  // With a null pixel pointer GetDIBits only fills in the header. Its result is not needed: a size
  // left at 0 is computed below.
  GetDIBits(dc, bitmap, 0, static_cast<UINT>(header.biHeight), nullptr, reinterpret_cast<BITMAPINFO*>(info),
            DIB_RGB_COLORS);
  memcpy(&header, info, sizeof header);
  // The block must be unlocked before it can move; info is stale from here until the second lock.
  GlobalUnlock(block);

  if (header.biSizeImage == 0) {
    uint64_t imageBytes = DibImageSize(header.biBitCount, header.biWidth, header.biHeight);
    if (!FitsInBlock(imageBytes)) return nullptr;
    header.biSizeImage = static_cast<DWORD>(imageBytes);
  }
  uint32_t pixelOffset = kInfoHeaderBytes + ColorTableBytes(&header);
  // Added in 64 bits: 0xFFFFFFF0 + 0x28 would wrap to 0x18 in 32 bits and pass the check with a
  // tiny block.
  uint64_t totalBytes = uint64_t{pixelOffset} + header.biSizeImage;
  if (!FitsInBlock(totalBytes)) return nullptr;
  HGLOBAL grown = GlobalReAlloc(block, static_cast<SIZE_T>(totalBytes), 0);
  if (grown == nullptr) return nullptr;
  block = grown;

  info = static_cast<uint8_t*>(GlobalLock(block));
  if (info == nullptr) return nullptr;
  memcpy(info, &header, sizeof header);  // the image size, also when the driver left it 0
  int rows = GetDIBits(dc, bitmap, 0, static_cast<UINT>(header.biHeight), info + pixelOffset,
                       reinterpret_cast<BITMAPINFO*>(info), DIB_RGB_COLORS);
  GlobalUnlock(block);
  // Zero scan lines means failure; the guard is still active and frees the block.
  if (rows == 0) return nullptr;

  freeBlock.Dismiss();
  return block;
}

uint32_t DeviceColorCount(HDC dc) {
  return ColorCountForBits(GetDeviceCaps(dc, PLANES), GetDeviceCaps(dc, BITSPIXEL));
}

HPALETTE ReadSystemPalette() {
  HDC dc = GetDC(nullptr);
  if (dc == nullptr) return nullptr;
  auto releaseDc = OnScopeExit([&] { ReleaseDC(nullptr, dc); });

  uint32_t colors = DeviceColorCount(dc);
  uint64_t bytes = LogPaletteBytes(colors);
  if (!FitsInBlock(bytes)) return nullptr;
  HGLOBAL block = GlobalAlloc(kMovableZeroed, static_cast<SIZE_T>(bytes));
  if (block == nullptr) return nullptr;
  auto freeBlock = OnScopeExit([&] { GlobalFree(block); });

  auto* logical = static_cast<LOGPALETTE*>(GlobalLock(block));
  if (logical == nullptr) return nullptr;
  // Declared after freeBlock, so the block is unlocked before it is freed.
  auto unlockBlock = OnScopeExit([&] { GlobalUnlock(block); });
  logical->palVersion = 0x300;
  logical->palNumEntries = LogPaletteEntryCount(colors);
  GetSystemPaletteEntries(dc, 0, colors, logical->palPalEntry);
  // CreatePalette copies the entries, so the block can go when the guards run.
  return CreatePalette(logical);
}

HBITMAP CaptureScreenRect(const RECT* rect) {
  if (IsRectEmpty(rect)) return nullptr;
  HDC screen = CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
  if (screen == nullptr) return nullptr;
  auto deleteScreen = OnScopeExit([&] { DeleteDC(screen); });
  HDC memory = CreateCompatibleDC(screen);
  if (memory == nullptr) return nullptr;
  auto deleteMemory = OnScopeExit([&] { DeleteDC(memory); });

  CaptureArea area;
  if (!ClampCaptureRect(rect->left, rect->top, rect->right, rect->bottom, GetDeviceCaps(screen, HORZRES),
                        GetDeviceCaps(screen, VERTRES), &area)) {
    return nullptr;
  }
  // Sized by the clamped area, so the bitmap can be smaller than the rectangle asked for.
  HBITMAP bitmap = CreateCompatibleBitmap(screen, area.width, area.height);
  if (bitmap == nullptr) return nullptr;
  auto deleteBitmap = OnScopeExit([&] { DeleteObject(bitmap); });
  HGDIOBJ replaced = SelectObject(memory, bitmap);
  if (replaced == nullptr) return nullptr;
  // A copy that did not happen must not pass for the screen's content.
  BOOL copied = BitBlt(memory, 0, 0, area.width, area.height, screen, area.left, area.top, SRCCOPY);
  // Deselected before any return below: GDI will not delete a selected bitmap, and GetDIBits needs
  // it out of any context.
  SelectObject(memory, replaced);
  if (!copied) return nullptr;

  deleteBitmap.Dismiss();
  return bitmap;
}
