// Moving pictures between a packed DIB in a global memory block and a device-dependent bitmap,
// reading the system palette and copying part of the screen. No routine keeps anything between
// calls; each gives back every device context, palette, bitmap and block it takes, on every path,
// and reports failure only by a null result.
#ifndef KPX_PIXELS_DIB_UTIL_H
#define KPX_PIXELS_DIB_UTIL_H

#include <stdint.h>
#include <windows.h>

// A new bitmap compatible with the screen made from the packed DIB in `dib`, or null. The DIB
// stays the caller's; the caller deletes the bitmap with DeleteObject. `palette` may be null.
HBITMAP DibToDeviceBitmap(HGLOBAL dib, HPALETTE palette);

// A new movable global block holding a bottom-up packed DIB (1, 4, 8 or 24 bits) of the bitmap,
// or null. The caller frees the block or hands it on; bitmap and palette stay the caller's. A null
// palette means the stock default palette.
HGLOBAL DeviceBitmapToDib(HBITMAP bitmap, HPALETTE palette);

// The device's colour count: 1 << (planes * bits per pixel), the shift count taken modulo 32.
uint32_t DeviceColorCount(HDC dc);

// A new palette holding the screen's system palette entries, or null; the caller deletes it.
HPALETTE ReadSystemPalette();

// A new bitmap holding the part of the screen inside `rect` (right and bottom exclusive), clamped
// to the screen; null for a rectangle that is empty before or after clamping, or on failure.
// The caller deletes it.
HBITMAP CaptureScreenRect(const RECT* rect);

#endif
