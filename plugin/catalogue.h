// Everything the plug-in declares to the host, and the order in which it is registered.
#ifndef KPX_PLUGIN_CATALOGUE_H
#define KPX_PLUGIN_CATALOGUE_H

#include "core/abi.h"

// The two class records the host writes instanceDataOffset into are declared with their classes
// (palette/palette_methods.h, qdpict/macpict_methods.h), whose handlers read them.
// The two class extensions (the host writes nothing into them).
extern ClassDefinition gGraphicsExtension;
extern ClassDefinition gPictureExtension;

extern const MethodDefinition kGlobalMethods[];
extern const uint32_t kGlobalMethodCount;

// Allocates zero-filled storage for a global copy of an extension method, never moved while the
// plug-in is loaded; null on failure. Tests inject their own.
typedef void* (*RegistrationAllocator)(size_t bytes);

// Registers everything, in order: PaletteKPX, graphics, Picture, MacPictKPX, the global methods.
void RegisterPlugin();
// Registers an extension, preceded on hosts of kFirstHostWithGlobalCopies or later (core/abi.h) by a global
// copy of each method that takes the object as its first parameter.
void RegisterClassExtension(ClassDefinition* extension);
void RegisterClassExtensionWith(ClassDefinition* extension, RegistrationAllocator allocate);
// Gives back every global copy that RegisterClassExtension allocated, when the plug-in is
// unloaded and the host can no longer call through them.
void FreeRegistrationCopies();

#endif
