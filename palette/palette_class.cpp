/*
 * Runs the palette object's methods directly on the PaletteData inside the host's instance, which
 * PaletteDataOf finds anew on each call. The constructor sets Count to 256; the distinct-colour
 * count and the new picture's depth follow that field, which the host can change. Reading and
 * writing single colours ignores it.
 */
#include "host/entry_points.h"
#include "palette/palette_data.h"
#include "palette/palette_kernels.h"

namespace {
constexpr int32_t kNewPaletteCount = 256;
constexpr int32_t kReservedMark = -1;
}  // namespace

ObjectRef NewPaletteInstance() { return host::PluginNewInstance(gPaletteKPXClass.className); }

// The colours are left as the host's storage holds them.
void KPX_CDECL PaletteConstructor(ObjectRef instance) {
  PaletteData* data = PaletteDataOf(instance);
  data->Count = kNewPaletteCount;
  data->Reserved = kReservedMark;
}

HostColor KPX_CDECL PaletteColGet(ObjectRef instance, HostInteger index) {
  // The index wraps instead of failing: 256 reads entry 0 and -1 reads entry 255.
  return static_cast<HostColor>(PaletteDataOf(instance)->Colors[PaletteEntryIndex(index)]);
}

void KPX_CDECL PaletteColSet(ObjectRef instance, HostInteger index, HostColor color) {
  PaletteDataOf(instance)->Colors[PaletteEntryIndex(index)] = static_cast<uint32_t>(color);
}

MemoryBlockRef KPX_CDECL PaletteMem(ObjectRef instance) {
  return host::PtrToMemoryBlock(PaletteDataOf(instance)->Colors);
}

HostInteger KPX_CDECL PaletteCountColors(ObjectRef instance) {
  const PaletteData* data = PaletteDataOf(instance);
  return CountDistinctColors(data->Colors, ClampInteger(data->Count));
}

// Only a depth reaches the host; the colours stay with the palette.
PictureRef KPX_CDECL PaletteNewPicture(ObjectRef instance, HostInteger width, HostInteger height) {
  const int32_t depth = PictureDepthForCount(ClampInteger(PaletteDataOf(instance)->Count));
  // A Count of 0, -1 or 257 has no depth, so the caller gets nil and the host is not asked for a
  // picture.
  if (depth == 0) return nullptr;
  return host::newPicture(width, height, depth);
}
