#include <windows.h>

#include "palette/palette_data.h"
#include "palette/palette_kernels.h"
#include "pixels/dib_util.h"
#include "pixels/scope_exit.h"

static_assert(sizeof(PALETTEENTRY) == 4, "a palette entry is red, green, blue, flags");

// The screen's system palette, or the Windows table when no palette can be read: a palette
// object whose entry count cannot be had is as good as none, not a palette of no colours. At most
// the 256 entries of the table are stored, and Count says how many were.
ObjectRef KPX_CDECL NewSystemPalette() {
  HPALETTE palette = ReadSystemPalette();
  if (palette == nullptr) return NewWindowsPalette();
  auto deletePalette = OnScopeExit([&] { DeleteObject(palette); });

  WORD entryCount = 0;  // a palette object reports its entry count as one WORD
  if (GetObjectA(palette, sizeof entryCount, &entryCount) == 0) return NewWindowsPalette();
  constexpr UINT kTableEntries = kPaletteEntries;
  PALETTEENTRY entries[kTableEntries];
  const UINT wanted = entryCount < kTableEntries ? entryCount : kTableEntries;
  const UINT read = wanted == 0 ? 0 : GetPaletteEntries(palette, 0, wanted, entries);

  ObjectRef instance = NewPaletteInstance();
  if (instance == nullptr) return nullptr;
  PaletteData* data = PaletteDataOf(instance);
  data->Count = StorePaletteEntries(reinterpret_cast<const uint8_t*>(entries), static_cast<int32_t>(read),
                                    data->Colors);
  return instance;
}
