// Which way a packed DIB keeps its rows, and a plane's stored rows put in the other order.
// Pure: no Windows header, nothing allocated, nothing fails.
#ifndef KPX_PIXELS_ROW_ORDER_KERNELS_H
#define KPX_PIXELS_ROW_ORDER_KERNELS_H

#include "pixels/pixel_plane.h"

// True when the header's biHeight (the signed 32-bit field at byte 8 of a BITMAPINFOHEADER) is
// negative: the first stored row is the top row as the picture is seen. Otherwise it is the
// bottom row.
bool DibRowsTopDown(const void* header);

// Exchanges stored rows r and height - 1 - r, the 4 * width pixel bytes of each, in place; the
// bytes past a row's pixels are left alone. A plane of one row or none is unchanged.
void ReverseRowOrder(const PixelPlane& plane);

#endif
