// The stand-in's test-only calls, found in a loaded QuickTime.qts by name, for the programs that
// drive it (the tests and kpx).
#ifndef KPX_QUICKTIME_STANDIN_STANDIN_CALLS_H
#define KPX_QUICKTIME_STANDIN_STANDIN_CALLS_H

#include <windows.h>

#include <string>
#include <vector>

#include "quicktime-standin/standin.h"

struct StandinCalls {
  StandinResetFn Reset = nullptr;
  StandinSetPortFn SetPort = nullptr;
  StandinClearPortFn ClearPort = nullptr;
  StandinNewPictureFn NewPicture = nullptr;
  StandinLivePicturesFn LivePictures = nullptr;
  StandinCallCountFn CallCount = nullptr;
  StandinCallAtFn CallAt = nullptr;
  StandinClearCallsFn ClearCalls = nullptr;
  StandinRecordThreadsFn RecordThreads = nullptr;
  StandinCallThreadAtFn CallThreadAt = nullptr;
  StandinOverlapsFn Overlaps = nullptr;

  // False when the library lacks any of them: it is not the project's stand-in.
  bool Find(HMODULE module) {
    return Found(module, "StandinReset", &Reset) && Found(module, "StandinSetPort", &SetPort) &&
           Found(module, "StandinClearPort", &ClearPort) && Found(module, "StandinNewPicture", &NewPicture) &&
           Found(module, "StandinLivePictures", &LivePictures) &&
           Found(module, "StandinCallCount", &CallCount) && Found(module, "StandinCallAt", &CallAt) &&
           Found(module, "StandinClearCalls", &ClearCalls) &&
           Found(module, "StandinRecordThreads", &RecordThreads) &&
           Found(module, "StandinCallThreadAt", &CallThreadAt) && Found(module, "StandinOverlaps", &Overlaps);
  }

  // Every QuickDraw call recorded since the last clear, in order.
  std::vector<std::string> Calls() const {
    std::vector<std::string> calls;
    for (int32_t i = 0; i < CallCount(); ++i) calls.emplace_back(CallAt(i));
    return calls;
  }

 private:
  template <typename Fn>
  static bool Found(HMODULE module, const char* name, Fn* fn) {
    *fn = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
    return *fn != nullptr;
  }
};

#endif
