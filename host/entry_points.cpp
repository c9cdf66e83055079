/*
 * Host calls go by index through one table of addresses, filled from the resolver when an entry is
 * first asked for. The table, the resolver and the separately kept LenB address are shared by all
 * callers and replaced together. The resolver must therefore be stored before the first host call,
 * which would otherwise do nothing and yield 0.
 */
#include "host/entry_points.h"

#include <string.h>

namespace {

HostResolver gResolver;
void* gCache[kHostEntryCount];
StringLenBFn gLenB;

#define KPX_HOST_ENTRY_NAME(name, type) #name,
// Built from the same list as the HostEntry enum, so an index always finds its own name.
const char* const kEntryNames[kHostEntryCount] = {KPX_HOST_ENTRIES(KPX_HOST_ENTRY_NAME, KPX_HOST_ENTRY_NAME)};
#undef KPX_HOST_ENTRY_NAME

}  // namespace

void SetHostResolver(HostResolver resolver) {
  gResolver = resolver;
  // An address kept from the previous resolver would otherwise still be called.
  for (void*& slot : gCache) slot = nullptr;
  gLenB = nullptr;
}

void* LookupHostEntry(HostEntry entry) {
  if (gCache[entry] == nullptr && gResolver != nullptr) gCache[entry] = gResolver(kEntryNames[entry]);
  return gCache[entry];
}

namespace host {

bool lockPictureDescription(PictureRef picture, PictureDescription* description) {
  // Cleared first: a host fills as much of the record as its version knows.
  memset(description, 0, sizeof *description);
  auto fn = detail::Entry<kEntrylockPictureDescription>();
  if (fn == nullptr) return false;
  fn(picture, description);
  return true;
}
PictureRef REALBuildPictureFromDIB(uint32_t dibHandle, bool takeOver) {
  return detail::Through<kEntryREALBuildPictureFromDIB>::Call(dibHandle, takeOver ? 1u : 0u);
}
StringRef REALBuildString(const void* bytes, int32_t length) {
  return detail::Through<kEntryREALBuildString>::Call(static_cast<const char*>(bytes), length);
}

bool REALLockPictureDescription(PictureRef picture, PictureDescription* description, uint32_t type) {
  memset(description, 0, sizeof *description);
  // Only the low byte of the host's answer counts: 0x100 reads as false, 0x101 as true.
  return (detail::Through<kEntryREALLockPictureDescription>::Call(picture, description, type) & 0xFFu) != 0;
}

StringLenBFn LenB() {
  if (gLenB == nullptr)
    gLenB = reinterpret_cast<StringLenBFn>(REALLoadGlobalMethod(nullptr, "LenB( s as string ) as integer"));
  return gLenB;
}

}  // namespace host
