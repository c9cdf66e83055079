// The PaletteKPX class and the global palette constructors.
#ifndef KPX_PALETTE_PALETTE_METHODS_H
#define KPX_PALETTE_PALETTE_METHODS_H

#include "core/abi.h"

// The PaletteKPX class record, defined in the catalogue (plugin/catalogue.cpp); the host writes
// instanceDataOffset into it when the class is registered.
extern ClassDefinition gPaletteKPXClass;

// The instance data of PaletteKPX.
// Count is a host Integer, which the host reads and writes itself: 4 bytes in the 32-bit build, 8 in
// the 64-bit one, where Reserved follows its width and the colours begin at 16.
struct PaletteData {
  HostInteger Count;  // the host property "Count", read and written by the host at offset 0
  HostInteger Reserved;
  uint32_t Colors[256];  // HostColor entries
};
#if defined(_WIN64)
static_assert(sizeof(PaletteData) == 1040, "PaletteKPX instance data is 1040 bytes in the 64-bit build");
static_assert(offsetof(PaletteData, Colors) == 16, "the colours at 16");
#else
static_assert(sizeof(PaletteData) == 1032, "PaletteKPX instance data is 1032 bytes");
static_assert(offsetof(PaletteData, Colors) == 8, "the colours at 8");
#endif

extern "C" {
void KPX_CDECL PaletteConstructor(ObjectRef instance);
HostColor KPX_CDECL PaletteColGet(ObjectRef instance, HostInteger index);
void KPX_CDECL PaletteColSet(ObjectRef instance, HostInteger index, HostColor color);
MemoryBlockRef KPX_CDECL PaletteMem(ObjectRef instance);
HostInteger KPX_CDECL PaletteCountColors(ObjectRef instance);
PictureRef KPX_CDECL PaletteNewPicture(ObjectRef instance, HostInteger width, HostInteger height);

ObjectRef KPX_CDECL NewGrayPalette();
ObjectRef KPX_CDECL NewWebPalette();
ObjectRef KPX_CDECL NewRedPalette();
ObjectRef KPX_CDECL NewGreenPalette();
ObjectRef KPX_CDECL NewBluePalette();
ObjectRef KPX_CDECL NewSystemPalette();
ObjectRef KPX_CDECL NewWindowsPalette();
ObjectRef KPX_CDECL NewPalmPalette();
ObjectRef KPX_CDECL NewPalette(HostInteger count);
}

#endif
