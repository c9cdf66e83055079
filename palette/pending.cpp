// Palette class and generators not built yet: each gives its failure value.
#include "palette/palette_methods.h"

// These stubs carry the same C names as the working functions in the other palette sources, so one
// program can link only one of the two sets.
void KPX_CDECL PaletteConstructor(ObjectRef) {}
HostColor KPX_CDECL PaletteColGet(ObjectRef, int32_t) { return 0; }
void KPX_CDECL PaletteColSet(ObjectRef, int32_t, HostColor) {}
MemoryBlockRef KPX_CDECL PaletteMem(ObjectRef) { return nullptr; }
int32_t KPX_CDECL PaletteCountColors(ObjectRef) { return 0; }
// Nil is also what the working method gives for a Count without a depth, so callers have to expect
// it from both.
PictureRef KPX_CDECL PaletteNewPicture(ObjectRef, int32_t, int32_t) { return nullptr; }
ObjectRef KPX_CDECL NewGrayPalette() { return nullptr; }
ObjectRef KPX_CDECL NewWebPalette() { return nullptr; }
ObjectRef KPX_CDECL NewRedPalette() { return nullptr; }
ObjectRef KPX_CDECL NewGreenPalette() { return nullptr; }
ObjectRef KPX_CDECL NewBluePalette() { return nullptr; }
ObjectRef KPX_CDECL NewSystemPalette() { return nullptr; }
ObjectRef KPX_CDECL NewWindowsPalette() { return nullptr; }
ObjectRef KPX_CDECL NewPalmPalette() { return nullptr; }
ObjectRef KPX_CDECL NewPalette(int32_t) { return nullptr; }
