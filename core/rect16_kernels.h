// The rectangle of four 16-bit values that the host's drawPicturePrimitive takes (core/abi.h) and
// that QuickDraw's routines take as their Rect: one record for both. It stands apart from
// core/abi.h, under a kernel header's name, so that kernels which build rectangles can take it.
#ifndef KPX_CORE_RECT16_KERNELS_H
#define KPX_CORE_RECT16_KERNELS_H

#include <stdint.h>

struct Rect16 {
  int16_t top;
  int16_t left;
  int16_t bottom;
  int16_t right;
};

static_assert(sizeof(Rect16) == 8, "Rect16 is four 16-bit values");

#endif
