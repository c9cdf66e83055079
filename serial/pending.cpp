// Not built yet: both directions give nil.
#include "serial/picture_string.h"

PictureRef KPX_CDECL BinaryStringtoPicture(StringRef) { return nullptr; }
StringRef KPX_CDECL PicturetoBinaryString(PictureRef) { return nullptr; }
