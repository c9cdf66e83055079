#include "host/host_string.h"

#include "host/entry_points.h"

HostStringBytes ReadHostString(StringRef string) {
  if (string == nullptr) return {nullptr, 0};
  const auto* record = reinterpret_cast<const HostStringRecord*>(string);
  if (record->bufferBeforeBytes == nullptr) return {nullptr, 0};
  return {reinterpret_cast<const uint8_t*>(record->bufferBeforeBytes) + 1, record->length};
}

StringRef BuildHostString(const void* bytes, int32_t count, uint32_t encoding) {
  if (bytes == nullptr || count <= 0) return nullptr;
  StringRef string = host::REALBuildString(bytes, count);
  if (string != nullptr) host::REALSetStringEncoding(string, encoding);
  return string;
}
