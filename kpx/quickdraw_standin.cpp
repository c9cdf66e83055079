#include "kpx/quickdraw_standin.h"

#include <windows.h>

#include "kpx/commands.h"
#include "kpx/picture_files.h"

std::string QuickDrawStandin::Folder() { return ProgramDirectory() + "quicktime"; }

bool QuickDrawStandin::Open(std::string* error) {
  if (module_ != nullptr) return true;
  const std::string folder = Folder();
  const std::string path = folder + "\\QuickTime.qts";
  // The stand-in's folder is searched only while kpx loads it; the plug-in's own load by name
  // then finds the library already in the process.
  SetDllDirectoryW(WideText(folder).c_str());
  HMODULE module = LoadLibraryW(L"QuickTime.qts");
  SetDllDirectoryW(nullptr);
  if (module == nullptr) {
    *error = "cannot load the QuickTime stand-in " + path;
    return false;
  }
  // A different library of the same name can be found instead, so the module is kept only if it
  // has the expected calls.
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
  // The reset runs code inside the module, so it must precede the unloading.
  calls_.Reset();
  FreeLibrary(static_cast<HMODULE>(module_));
}

void* QuickDrawStandin::NewPicture(int32_t width, int32_t height) {
  // Height goes before width, as in QuickDraw's top, left, bottom, right.
  return calls_.NewPicture(0, 0, static_cast<int16_t>(height), static_cast<int16_t>(width));
}

std::vector<std::string> QuickDrawStandin::Calls() const { return calls_.Calls(); }

void QuickDrawStandin::ClearCalls() { calls_.ClearCalls(); }

int32_t QuickDrawStandin::LivePictures() const { return calls_.LivePictures(); }
