// The binary picture string: "PPIC", a big-endian header, then 24-bit RGB pixels in stored rows.
#ifndef KPX_SERIAL_PICTURE_STRING_H
#define KPX_SERIAL_PICTURE_STRING_H

#include "core/abi.h"

extern "C" {
PictureRef KPX_CDECL BinaryStringtoPicture(StringRef data);
StringRef KPX_CDECL PicturetoBinaryString(PictureRef picture);
}

// A new host string holding a copy of count bytes, with the given encoding; nil without calling
// the host for a null address or a count of 0 or less, and nil when the host builds no string.
StringRef BuildHostString(const void* bytes, int32_t count, uint32_t encoding);

#endif
