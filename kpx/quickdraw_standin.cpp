#include "kpx/quickdraw_standin.h"

#include <windows.h>

#include "kpx/commands.h"
#include "kpx/picture_files.h"

namespace {

template <typename Fn>
bool Find(HMODULE module, const char* name, Fn* fn) {
  *fn = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
  return *fn != nullptr;
}

}  // namespace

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
  StandinClearPortFn clearPort = nullptr;
  if (!Find(module, "StandinReset", &reset_) || !Find(module, "StandinSetPort", &setPort_) ||
      !Find(module, "StandinClearPort", &clearPort) || !Find(module, "StandinNewPicture", &newPicture_) ||
      !Find(module, "StandinLivePictures", &livePictures_) ||
      !Find(module, "StandinCallCount", &callCount_) || !Find(module, "StandinCallAt", &callAt_) ||
      !Find(module, "StandinClearCalls", &clearCalls_)) {
    FreeLibrary(module);
    *error = "the QuickTime.qts that was found is not the project's stand-in (it lacks the Standin calls)";
    return false;
  }
  module_ = module;
  reset_();
  setPort_();
  return true;
}

QuickDrawStandin::~QuickDrawStandin() {
  if (module_ == nullptr) return;
  reset_();
  FreeLibrary(static_cast<HMODULE>(module_));
}

void* QuickDrawStandin::NewPicture(int32_t width, int32_t height) {
  return newPicture_(0, 0, static_cast<int16_t>(height), static_cast<int16_t>(width));
}

std::vector<std::string> QuickDrawStandin::Calls() const {
  std::vector<std::string> calls;
  for (int32_t i = 0; i < callCount_(); ++i) calls.emplace_back(callAt_(i));
  return calls;
}

void QuickDrawStandin::ClearCalls() { clearCalls_(); }

int32_t QuickDrawStandin::LivePictures() const { return livePictures_(); }
