// NewSystemPalette waits for the system palette reader: until then it gives nil.
#include "palette/palette_methods.h"

ObjectRef KPX_CDECL NewSystemPalette() { return nullptr; }
