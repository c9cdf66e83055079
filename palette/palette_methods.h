// The PaletteKPX class and the global palette constructors.
#ifndef KPX_PALETTE_PALETTE_METHODS_H
#define KPX_PALETTE_PALETTE_METHODS_H

#include "core/abi.h"

// The instance data of PaletteKPX.
struct PaletteData {
  int32_t Count;  // the host property "Count", read and written by the host at offset 0
  int32_t Reserved;
  uint32_t Colors[256];  // HostColor entries
};
static_assert(sizeof(PaletteData) == 1032, "PaletteKPX instance data is 1032 bytes");

extern "C" {
void KPX_CDECL PaletteConstructor(ObjectRef instance);
HostColor KPX_CDECL PaletteColGet(ObjectRef instance, int32_t index);
void KPX_CDECL PaletteColSet(ObjectRef instance, int32_t index, HostColor color);
MemoryBlockRef KPX_CDECL PaletteMem(ObjectRef instance);
int32_t KPX_CDECL PaletteCountColors(ObjectRef instance);
PictureRef KPX_CDECL PaletteNewPicture(ObjectRef instance, int32_t width, int32_t height);

ObjectRef KPX_CDECL NewGrayPalette();
ObjectRef KPX_CDECL NewWebPalette();
ObjectRef KPX_CDECL NewRedPalette();
ObjectRef KPX_CDECL NewGreenPalette();
ObjectRef KPX_CDECL NewBluePalette();
ObjectRef KPX_CDECL NewSystemPalette();
ObjectRef KPX_CDECL NewWindowsPalette();
ObjectRef KPX_CDECL NewPalmPalette();
ObjectRef KPX_CDECL NewPalette(int32_t count);
}

#endif
