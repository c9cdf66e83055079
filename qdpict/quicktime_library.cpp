#include "qdpict/quicktime_library.h"

#include <windows.h>

bool LoadQuickTimeRoutines(const char* const* names, void** slots, int count) {
  for (int i = 0; i < count; ++i) slots[i] = nullptr;
  HMODULE library = LoadLibraryA("QuickTime.qts");
  if (library == nullptr) return false;
  for (int i = 0; i < count; ++i) {
    slots[i] = reinterpret_cast<void*>(GetProcAddress(library, names[i]));
    if (slots[i] == nullptr) {
      for (int j = 0; j < count; ++j) slots[j] = nullptr;
      FreeLibrary(library);
      return false;
    }
  }
  // Kept for the life of the plug-in, as the routines' addresses are.
  return true;
}
