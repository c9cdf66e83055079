/*
 * Builds ready-made palettes: each generator has the host make an instance, whose constructor sets
 * Count to 256, then writes colours or a new count into its data. When the host makes none, nil
 * goes back to the caller, so each write sits behind a null check.
 */
#include <string.h>

#include "palette/palette_data.h"
#include "palette/palette_kernels.h"

namespace {

constexpr uint32_t kGreyStep = 0x010101;
constexpr uint32_t kRedStep = 0x010000;
constexpr uint32_t kGreenStep = 0x000100;
constexpr uint32_t kBlueStep = 0x000001;

ObjectRef NewRampPalette(uint32_t step) {
  ObjectRef instance = NewPaletteInstance();
  // Entry 128 of the grey ramp is 0x808080 and entry 255 is 0xFFFFFF, so no channel carries into
  // the next.
  if (instance != nullptr) FillRamp(PaletteDataOf(instance)->Colors, step);
  return instance;
}

// The reference keeps the array's length in its type, so sizeof gives 1024 bytes, not a pointer's
// width.
ObjectRef NewTablePalette(const uint32_t (&table)[kPaletteEntries]) {
  ObjectRef instance = NewPaletteInstance();
  if (instance != nullptr) memcpy(PaletteDataOf(instance)->Colors, table, sizeof table);
  return instance;
}

}  // namespace

ObjectRef KPX_CDECL NewGrayPalette() { return NewRampPalette(kGreyStep); }
ObjectRef KPX_CDECL NewRedPalette() { return NewRampPalette(kRedStep); }
ObjectRef KPX_CDECL NewGreenPalette() { return NewRampPalette(kGreenStep); }
ObjectRef KPX_CDECL NewBluePalette() { return NewRampPalette(kBlueStep); }

ObjectRef KPX_CDECL NewWebPalette() {
  ObjectRef instance = NewPaletteInstance();
  // Entries 216 to 255 keep what the instance held, and Count stays 256, so it takes them in.
  if (instance != nullptr) FillWebCube(PaletteDataOf(instance)->Colors);
  return instance;
}

ObjectRef KPX_CDECL NewWindowsPalette() { return NewTablePalette(kWindowsPalette); }
ObjectRef KPX_CDECL NewPalmPalette() { return NewTablePalette(kPalmPalette); }

// The count is stored as given, whatever its sign or size; no colour is written.
ObjectRef KPX_CDECL NewPalette(HostInteger count) {
  ObjectRef instance = NewPaletteInstance();
  if (instance != nullptr) PaletteDataOf(instance)->Count = count;
  return instance;
}
