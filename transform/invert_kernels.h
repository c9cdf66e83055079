// Inverting a rectangle of stored pixels in place. Pure: no Windows header, no host.
#ifndef KPX_TRANSFORM_INVERT_KERNELS_H
#define KPX_TRANSFORM_INVERT_KERNELS_H

#include <stdint.h>

// A rectangle of stored rows and columns, right and bottom exclusive.
struct PixelRect {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
};

// The rectangle from (left, top) of the given size, clipped to a picture of width x height:
// ends computed wider, a negative start clipped at 0. False when nothing of it is left.
bool ClipInvertRect(int32_t left, int32_t top, int32_t width, int32_t height, int32_t pictureWidth,
                    int32_t pictureHeight, PixelRect* clipped);

// Complements `length` bytes of each of `rows` rows, the first at `first`, one row every
// `rowBytes` bytes. Nothing else of a row is touched, so a row's padding keeps its bytes. 64 bytes
// a step (four SSE2 registers), then sixteen, then four, then one; the bytes need no alignment.
void ComplementRows(uint8_t* first, int32_t rowBytes, int32_t length, int32_t rows);

#endif
