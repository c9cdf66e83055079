// The PaletteKPX data inside an instance, found through the offset the host recorded in the
// class record at the time of the call.
#ifndef KPX_PALETTE_PALETTE_DATA_H
#define KPX_PALETTE_PALETTE_DATA_H

#include "core/instance.h"
#include "palette/palette_methods.h"

inline PaletteData* PaletteDataOf(ObjectRef instance) {
  return reinterpret_cast<PaletteData*>(instanceData(instance, &gPaletteKPXClass));
}

// A new PaletteKPX made by the host, its constructor run; nil when the host makes none.
ObjectRef NewPaletteInstance();

#endif
