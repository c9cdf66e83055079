#include "host/entry_points.h"

#include <string.h>

#include <atomic>

// Handlers may run on several threads at once. Every slot is published whole, with release order,
// and read with acquire order, so no thread reads a torn address; two threads that find a slot
// empty at once both ask the resolver, and both store the same answer.
namespace {

std::atomic<HostResolver> gResolver;
std::atomic<void*> gCache[kHostEntryCount];
std::atomic<StringLenBFn> gLenB;

static_assert(std::atomic<void*>::is_always_lock_free && std::atomic<StringLenBFn>::is_always_lock_free,
              "addresses are published without a lock");

#define KPX_HOST_ENTRY_NAME(name, type) #name,
const char* const kEntryNames[kHostEntryCount] = {KPX_HOST_ENTRIES(KPX_HOST_ENTRY_NAME, KPX_HOST_ENTRY_NAME)};
#undef KPX_HOST_ENTRY_NAME

}  // namespace

void SetHostResolver(HostResolver resolver) {
  for (std::atomic<void*>& slot : gCache) slot.store(nullptr, std::memory_order_release);
  gLenB.store(nullptr, std::memory_order_release);
  gResolver.store(resolver, std::memory_order_release);
}

void* LookupHostEntry(HostEntry entry) {
  void* address = gCache[entry].load(std::memory_order_acquire);
  if (address != nullptr) return address;
  const HostResolver resolver = gResolver.load(std::memory_order_acquire);
  if (resolver == nullptr) return nullptr;
  address = resolver(kEntryNames[entry]);
  if (address != nullptr) gCache[entry].store(address, std::memory_order_release);
  return address;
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
PictureRef REALBuildPictureFromDIB(HostHandle dibHandle, bool takeOver) {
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
  StringLenBFn lenB = gLenB.load(std::memory_order_acquire);
  if (lenB != nullptr) return lenB;
  lenB = reinterpret_cast<StringLenBFn>(REALLoadGlobalMethod(nullptr, "LenB( s as string ) as integer"));
  if (lenB != nullptr) gLenB.store(lenB, std::memory_order_release);
  return lenB;
}

}  // namespace host
