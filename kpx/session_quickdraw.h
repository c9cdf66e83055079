// The project's QuickTime stand-in, as kpx uses it for MacPictKPX: the library "QuickTime.qts"
// from the quicktime folder beside kpx.exe, recorded as QuickTime's installed folder in the host's
// stand-in for the registry (so the plug-in loads the same library), with a port made current and
// its call log read back. The
// stand-in draws nothing itself; its picture-to-DIB conversion gives a fixed pattern, or the
// drawing it recorded painted with GDI.
#ifndef KPX_KPX_SESSION_QUICKDRAW_H
#define KPX_KPX_SESSION_QUICKDRAW_H

#include <stdint.h>

#include <string>
#include <vector>

#include "quicktime-standin/standin_calls.h"

class QuickDrawStandin {
 public:
  QuickDrawStandin() = default;
  QuickDrawStandin(const QuickDrawStandin&) = delete;
  QuickDrawStandin& operator=(const QuickDrawStandin&) = delete;
  ~QuickDrawStandin();

  // Records the stand-in's folder for the plug-in; at the first call, also loads the stand-in,
  // forgets what an earlier command left in it and makes its port current.
  bool Open(std::string* error);
  bool open() const { return module_ != nullptr; }
  // A picture handle whose frame is width x height from (0, 0).
  void* NewPicture(int32_t width, int32_t height);
  // Every QuickDraw call the plug-in made since Open (or the last ClearCalls), in order.
  std::vector<std::string> Calls() const;
  void ClearCalls();
  int32_t LivePictures() const;
  // The folder kpx looks in.
  static std::string Folder();

 private:
  void* module_ = nullptr;
  StandinCalls calls_;
};

#endif
