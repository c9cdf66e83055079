#include <string.h>
#include <windows.h>

#include "host/entry_points.h"
#include "palette/palette_methods.h"
#include "plugin/catalogue.h"
#include "plugin/declaration_rule_kernels.h"
#include "qdpict/macpict_methods.h"

namespace {

// Registration copies live for as long as the plug-in is loaded: fixed, zero-filled, never moved.
// Each block begins with a link to the block allocated before it, so that all of them can be
// given back when the plug-in is unloaded. Two words, so that what follows keeps the alignment
// GlobalAlloc gives.
struct CopyLink {
  CopyLink* previous;
  void* unused;
};
CopyLink* gNewestCopy;

void* AllocateCopy(size_t bytes) {
  if (bytes > static_cast<size_t>(-1) - sizeof(CopyLink)) return nullptr;
  auto* link = static_cast<CopyLink*>(GlobalAlloc(GPTR, sizeof(CopyLink) + bytes));
  if (link == nullptr) return nullptr;
  link->previous = gNewestCopy;
  gNewestCopy = link;
  return link + 1;
}

void RegisterGlobalCopy(const MethodDefinition& method, const char* className,
                        RegistrationAllocator allocate) {
  size_t capacity = CopyDeclarationBufferSize(method.declaration, className);
  auto* text = static_cast<char*>(allocate(capacity));
  if (text == nullptr) return;
  BuildCopyDeclaration(method.declaration, className, text, capacity);
  auto* copy = static_cast<MethodDefinition*>(allocate(sizeof(MethodDefinition)));
  // A dropped copy keeps its text until the plug-in is unloaded, like every registration copy.
  if (copy == nullptr) return;
  copy->handler = method.handler;
  copy->setter = method.setter;
  copy->declaration = text;
  host::PluginRegisterMethod(copy);
}

}  // namespace

void RegisterClassExtensionWith(ClassDefinition* extension, RegistrationAllocator allocate) {
  if (!(host::REALGetRBVersion() < kFirstHostWithGlobalCopies)) {
    for (uint32_t i = 0; i < extension->methodCount; ++i)
      RegisterGlobalCopy(extension->methods[i], extension->className, allocate);
  }
  host::PluginRegisterClassExtension(extension);
}

void RegisterClassExtension(ClassDefinition* extension) {
  RegisterClassExtensionWith(extension, AllocateCopy);
}

void FreeRegistrationCopies() {
  while (gNewestCopy != nullptr) {
    CopyLink* link = gNewestCopy;
    gNewestCopy = link->previous;
    GlobalFree(link);
  }
}

void RegisterPlugin() {
  host::PluginRegisterClass(&gPaletteKPXClass);
  RegisterClassExtension(&gGraphicsExtension);
  RegisterClassExtension(&gPictureExtension);
  host::PluginRegisterClass(&gMacPictKPXClass);
  for (uint32_t i = 0; i < kGlobalMethodCount; ++i)
    host::PluginRegisterMethod(const_cast<MethodDefinition*>(&kGlobalMethods[i]));
}
