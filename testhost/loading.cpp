// Loading the plug-in, running its REALPluginMain, and finding the classes and methods it
// registered.
#include <string.h>

#include "testhost/host_state.h"

namespace testhost::detail {

// Maps a plug-in DLL, lets its entry point register things with the host, and then answers lookups
// over what was registered. LoadPlugin drops any earlier plug-in first, so at most one is held in
// the host state, and RunPluginMain hands the entry point the resolver. The finders read the
// classes and registrations kept in that state, and UnloadPlugin empties both lists before it
// frees the module. Pointers the finders return therefore must not be kept across an unload or a
// new load.
const RegisteredClass* RegisteredClassNamed(const char* className, bool classesOnly) {
  if (className == nullptr) return nullptr;
  for (const RegisteredClass& entry : Host().classes) {
    if (classesOnly && entry.extension) continue;
    if (entry.definition->className && strcmp(entry.definition->className, className) == 0) return &entry;
  }
  return nullptr;
}

}  // namespace testhost::detail

namespace testhost {

using namespace detail;

bool LoadPlugin(const char* path) {
  const detail::HostLock hostLock;
  UnloadPlugin();
  // The path is UTF-8, so that a plug-in in a folder named in any script loads.
  std::wstring wide(static_cast<size_t>(MultiByteToWideChar(CP_UTF8, 0, path, -1, nullptr, 0)), L'\0');
  if (!wide.empty()) MultiByteToWideChar(CP_UTF8, 0, path, -1, &wide[0], static_cast<int>(wide.size()));
  HMODULE module = wide.empty() ? nullptr : LoadLibraryW(wide.c_str());
  if (module == nullptr) {
    RecordError(Format("LoadPlugin: LoadLibraryW(%s) failed with error %lu", path, GetLastError()));
    return false;
  }
  auto entry =
      reinterpret_cast<REALPluginMainFn>(reinterpret_cast<void*>(GetProcAddress(module, "REALPluginMain")));
  if (entry == nullptr) {
    RecordError(Format("LoadPlugin: %s exports no REALPluginMain", path));
    FreeLibrary(module);
    return false;
  }
  Host().plugin = module;
  ForgetWindowsCalls();
  InterceptImports(module);
  RunPluginMain(entry);
  return true;
}

void UnloadPlugin() {
  const detail::HostLock hostLock;
  State& host = Host();
  if (host.plugin == nullptr) return;
  AbandonInstances();
  host.registrations.clear();
  host.classes.clear();
  FreeLibrary(host.plugin);
  host.plugin = nullptr;
}

void RunPluginMain(REALPluginMainFn entry) {
  const detail::HostLock hostLock;
  Host().inPluginMain = true;
  {
    CallerFloatingPoint floatingPoint;
    entry(Resolver());
  }
  Host().inPluginMain = false;
}

const std::vector<RegistrationCall>& Registrations() { return Host().registrations; }

ClassDefinition* FindClass(const char* className) {
  const detail::HostLock hostLock;
  const RegisteredClass* entry = RegisteredClassNamed(className, false);
  return entry ? entry->definition : nullptr;
}

namespace {

// A bare name matches a declaration of that name.
bool NameMatches(const char* declaration, const char* name) {
  Declaration parsed;
  ParseDeclaration(declaration, &parsed);
  return parsed.name == name;
}

// An exact text match wins at once. A bare name, one without a parenthesis or space, counts only
// if a single candidate bears it: with two overloads of Add, "Add" gives null and the full
// declaration is needed.
const MethodDefinition* Pick(const MethodDefinition* const* candidates, size_t count,
                             const char* declaration) {
  bool bare = strpbrk(declaration, "( ") == nullptr;
  const MethodDefinition* byName = nullptr;
  int named = 0;
  for (size_t i = 0; i < count; ++i) {
    const char* text = candidates[i]->declaration;
    if (text == nullptr) continue;
    if (strcmp(text, declaration) == 0) return candidates[i];
    if (bare && NameMatches(text, declaration)) {
      byName = candidates[i];
      ++named;
    }
  }
  return named == 1 ? byName : nullptr;
}

}  // namespace

// Without a class name the search covers the methods registered on their own; with one, it covers
// the method table of the first entry of that name, which may be a class extension.
const MethodDefinition* FindMethod(const char* className, const char* declaration) {
  if (declaration == nullptr) return nullptr;
  std::vector<const MethodDefinition*> candidates;
  if (className == nullptr) {
    for (const RegistrationCall& call : Host().registrations)
      if (call.kind == RegistrationCall::Method) candidates.push_back(call.method);
  } else {
    const ClassDefinition* definition = FindClass(className);
    if (definition == nullptr || definition->methods == nullptr) return nullptr;
    for (uint32_t i = 0; i < definition->methodCount; ++i) candidates.push_back(&definition->methods[i]);
  }
  return Pick(candidates.data(), candidates.size(), declaration);
}

}  // namespace testhost
