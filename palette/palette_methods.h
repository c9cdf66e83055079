// The PaletteKPX class and the global palette constructors.
#ifndef KPX_PALETTE_PALETTE_METHODS_H
#define KPX_PALETTE_PALETTE_METHODS_H

#include "core/abi.h"

// The PaletteKPX class record, defined in the catalogue (plugin/catalogue.cpp); the host writes
// instanceDataOffset into it when the class is registered. The instance data, PaletteData, is laid out
// in core/abi.h.
extern ClassDefinition gPaletteKPXClass;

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
