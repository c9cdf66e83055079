#include "host/host_string.h"

#include "host/entry_points.h"

#if KPX_HOSTS_MAY_GIVE_STRING_RECORDS
namespace {

// The record's fields, as hosts before 2015 lay them out. No 64-bit host has this record: every
// one gives StringGetCString and LenB, so the 64-bit build never reads it.
HostStringBytes ReadStringRecord(StringRef string) {
  const auto* record = reinterpret_cast<const HostStringRecord*>(string);
  if (record->bufferBeforeBytes == nullptr) return {nullptr, 0};
  return {reinterpret_cast<const uint8_t*>(record->bufferBeforeBytes) + 1, record->length};
}

}  // namespace
#endif

// A host that gives either of the opaque string's entries keeps its strings opaque, so the record
// is read only when it gives neither, and only by the 32-bit build. With one of them alone, or a
// length the plug-in's counts cannot hold, the string reads as empty; in the 64-bit build, so
// does every string of a host that gives neither.
HostStringBytes ReadHostString(StringRef string) {
  if (string == nullptr) return {nullptr, 0};
  const bool bytesEntry = LookupHostEntry(kEntryStringGetCString) != nullptr;
  const StringLenBFn lenB = host::LenB();
#if KPX_HOSTS_MAY_GIVE_STRING_RECORDS
  if (!bytesEntry && lenB == nullptr) return ReadStringRecord(string);
#endif
  if (!bytesEntry || lenB == nullptr) return {nullptr, 0};
  const intptr_t length = lenB(string);
  const char* bytes = host::StringGetCString(string);
  if (bytes == nullptr || length < 0 || length > INT32_MAX) return {nullptr, 0};
  return {reinterpret_cast<const uint8_t*>(bytes), static_cast<int32_t>(length)};
}

StringRef BuildHostString(const void* bytes, int32_t count, uint32_t encoding) {
  if (bytes == nullptr || count <= 0) return nullptr;
  StringRef string = host::REALBuildString(bytes, count);
  if (string != nullptr) host::REALSetStringEncoding(string, encoding);
  return string;
}
