/*
 * Hands the plug-in's class, extension and global method records to the host, and from host
 * version 5.0 on also registers a global copy of each extension method.
 */
#include <string.h>
#include <windows.h>

#include "core/catalogue.h"
#include "core/declaration_rule_kernels.h"
#include "host/entry_points.h"

namespace {

// Registration copies live for as long as the plug-in is loaded: fixed, zero-filled, never freed.
void* AllocateForever(size_t bytes) { return GlobalAlloc(GPTR, bytes); }

// For class Picture, "F(x as integer)" becomes "F(o as Picture, x as integer)" with the same
// handler; a failed allocation loses only this copy.
void RegisterGlobalCopy(const MethodDefinition& method, const char* className,
                        RegistrationAllocator allocate) {
  size_t capacity = CopyDeclarationBufferSize(method.declaration, className);
  auto* text = static_cast<char*>(allocate(capacity));
  if (text == nullptr) return;
  BuildCopyDeclaration(method.declaration, className, text, capacity);
  auto* copy = static_cast<MethodDefinition*>(allocate(sizeof(MethodDefinition)));
  // A dropped copy keeps its text: it is never freed, like every registration copy.
  if (copy == nullptr) return;
  // The allocator must return zeroed memory: the 64-bit record's flags and attribute fields are
  // not set here.
  copy->handler = method.handler;
  copy->setter = method.setter;
  copy->declaration = text;
  host::PluginRegisterMethod(copy);
}

}  // namespace

void RegisterClassExtensionWith(ClassDefinition* extension, RegistrationAllocator allocate) {
  // Version 4.5 skips the copies, 5.0 makes them; a NaN would make them too.
  if (!(host::REALGetRBVersion() < 5.0)) {
    for (uint32_t i = 0; i < extension->methodCount; ++i)
      RegisterGlobalCopy(extension->methods[i], extension->className, allocate);
  }
  host::PluginRegisterClassExtension(extension);
}

void registerClassExtension(ClassDefinition* extension) {
  RegisterClassExtensionWith(extension, AllocateForever);
}

void registerPlugin() {
  host::PluginRegisterClass(&gPaletteKPXClass);
  registerClassExtension(&gGraphicsExtension);
  registerClassExtension(&gPictureExtension);
  host::PluginRegisterClass(&gMacPictKPXClass);
  // The entry point takes a non-const pointer, hence the cast on the constant table.
  for (uint32_t i = 0; i < kGlobalMethodCount; ++i)
    host::PluginRegisterMethod(const_cast<MethodDefinition*>(&kGlobalMethods[i]));
}
