// What a test can ask of its own process under Wine: whether every heap is still intact (a write
// past the end of a heap block damages the next block's header, which HeapValidate finds), and
// the private bytes committed (Wine reports them as PagefileUsage, PrivateUsage staying 0; on
// Windows the two agree).
#ifndef KPX_TESTS_SUPPORT_PROCESS_CHECKS_H
#define KPX_TESTS_SUPPORT_PROCESS_CHECKS_H

#include <windows.h>

#include <psapi.h>

#include <stdint.h>

#include <vector>

namespace process_checks {

inline bool HeapsValid() {
  std::vector<HANDLE> heaps(64);
  DWORD count = GetProcessHeaps(static_cast<DWORD>(heaps.size()), heaps.data());
  if (count > heaps.size()) {
    heaps.resize(count);
    count = GetProcessHeaps(count, heaps.data());
  }
  for (DWORD i = 0; i < count && i < heaps.size(); ++i)
    if (!HeapValidate(heaps[i], 0, nullptr)) return false;
  return true;
}

inline uint64_t PrivateBytes() {
  PROCESS_MEMORY_COUNTERS_EX counters = {};
  counters.cb = sizeof counters;
  if (!GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                            sizeof counters))
    return 0;
  return counters.PrivateUsage != 0 ? counters.PrivateUsage : counters.PagefileUsage;
}

}  // namespace process_checks

#endif
