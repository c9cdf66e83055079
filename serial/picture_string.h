// The binary picture string: "PPIC", a big-endian header, then 24-bit RGB pixels in stored rows.
#ifndef KPX_SERIAL_PICTURE_STRING_H
#define KPX_SERIAL_PICTURE_STRING_H

#include "core/abi.h"

extern "C" {
PictureRef KPX_CDECL BinaryStringtoPicture(StringRef data);
StringRef KPX_CDECL PicturetoBinaryString(PictureRef picture);
}

#endif
