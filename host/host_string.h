// Host strings: read in place through the host's entries (StringGetCString and LenB) or, in 32-bit
// hosts before 2015, from the host's record; built through the host's entries.
#ifndef KPX_HOST_HOST_STRING_H
#define KPX_HOST_HOST_STRING_H

#include "core/abi.h"

// The bytes and length of a host string; a nil string is empty, with no bytes.
struct HostStringBytes {
  const uint8_t* bytes;
  int32_t length;
};
HostStringBytes ReadHostString(StringRef string);

// A new host string holding a copy of count bytes, with the given encoding; nil without calling
// the host for a null address or a count of 0 or less, and nil when the host builds no string.
StringRef BuildHostString(const void* bytes, int32_t count, uint32_t encoding);

#endif
