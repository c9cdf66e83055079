#include "kpx/session_quickdraw.h"

#include <windows.h>

#include "kpx/files_host.h"
#include "kpx/session.h"
#include "testhost/testhost.h"

std::string QuickDrawStandin::Folder() { return ProgramDirectory() + "quicktime"; }

bool QuickDrawStandin::Open(std::string* error) {
  // The plug-in looks for QuickTime beside the program, in the folder QuickTime's installer
  // records and in the system folder, never on a search path. kpx records the stand-in's folder
  // as the installer's, in the host's stand-in for HKEY_LOCAL_MACHINE (a registry key of this
  // process's own, which a Reset of the host deletes): so at every Open.
  const std::string folder = Folder();
  const std::wstring wide = WideText(folder);
  if (!testhost::SetMachineValue(L"SOFTWARE\\Apple Computer, Inc.\\QuickTime", L"QTSysDir", REG_SZ,
                                 wide.c_str(),
                                 static_cast<unsigned long>((wide.size() + 1) * sizeof(wchar_t)))) {
    *error = "cannot record the QuickTime stand-in's folder for the plug-in";
    return false;
  }
  if (module_ != nullptr) return true;
  const std::string path = folder + "\\QuickTime.qts";
  // The very file the plug-in will load, so that both have the same library.
  HMODULE module = LoadLibraryW(WideText(path).c_str());
  if (module == nullptr) {
    *error = "cannot load the QuickTime stand-in " + path;
    return false;
  }
  if (!calls_.Find(module)) {
    FreeLibrary(module);
    *error = "the QuickTime.qts that was found is not the project's stand-in (it lacks the Standin calls)";
    return false;
  }
  module_ = module;
  calls_.Reset();
  calls_.SetPort();
  return true;
}

QuickDrawStandin::~QuickDrawStandin() {
  if (module_ == nullptr) return;
  calls_.Reset();
  FreeLibrary(static_cast<HMODULE>(module_));
}

void* QuickDrawStandin::NewPicture(int32_t width, int32_t height) {
  return calls_.NewPicture(0, 0, static_cast<int16_t>(height), static_cast<int16_t>(width));
}

std::vector<std::string> QuickDrawStandin::Calls() const { return calls_.Calls(); }

void QuickDrawStandin::ClearCalls() { calls_.ClearCalls(); }

int32_t QuickDrawStandin::LivePictures() const { return calls_.LivePictures(); }
