// The host's entry points, found by name through the resolver on first use and kept.
// An entry the resolver does not supply calls nothing and yields 0 (nil, 0.0); its lookup is
// tried again at the next use.
#ifndef KPX_HOST_ENTRY_POINTS_H
#define KPX_HOST_ENTRY_POINTS_H

#include "core/abi.h"

// Stores the resolver and forgets every cached address.
void SetHostResolver(HostResolver resolver);

enum HostEntry {
  kEntryRegisterPluginVersion,
  kEntryPluginRegisterClass,
  kEntryPluginRegisterClassExtension,
  kEntryPluginRegisterMethod,
  kEntryREALGetRBVersion,
  kEntryPluginNewInstance,
  kEntrynewPicture,
  kEntrylockPictureDescription,
  kEntryunlockPictureDescription,
  kEntryREALBuildPictureFromDIB,
  kEntrypluginPictureGraphicsGetter,
  kEntryREALGraphicsDC,
  kEntrydrawPicturePrimitive,
  kEntryREALLockObject,
  kEntryREALUnlockObject,
  kEntryREALBuildString,
  kEntryREALSetStringEncoding,
  kEntryPtrToMemoryBlock,
  kHostEntryCount
};

// The entry's address, or null when the host has none by that name.
void* LookupHostEntry(HostEntry entry);

// Calls through the cache, each named as the host names the entry.
namespace host {
void RegisterPluginVersion(int32_t version);
void PluginRegisterClass(ClassDefinition* definition);
void PluginRegisterClassExtension(ClassDefinition* definition);
void PluginRegisterMethod(MethodDefinition* definition);
double REALGetRBVersion();
ObjectRef PluginNewInstance(const char* className);
PictureRef newPicture(int32_t width, int32_t height, int32_t depth);
// True when the host was asked: only then is there a description lock to undo. The record is
// cleared first, whatever the host then fills.
bool lockPictureDescription(PictureRef picture, PictureDescription* description);
void unlockPictureDescription(PictureRef picture);
PictureRef REALBuildPictureFromDIB(uint32_t dibHandle, bool takeOver);
GraphicsRef pluginPictureGraphicsGetter(PictureRef picture);
void* REALGraphicsDC(GraphicsRef graphics);
void drawPicturePrimitive(void* dc, PictureRef picture, const Rect16* rect, int32_t mode);
void REALLockObject(ObjectRef object);
void REALUnlockObject(ObjectRef object);
StringRef REALBuildString(const void* bytes, int32_t length);
void REALSetStringEncoding(StringRef string, uint32_t encoding);
MemoryBlockRef PtrToMemoryBlock(void* address);
}  // namespace host

// The bytes and length of a host string; a nil string is empty, with no bytes.
struct HostStringBytes {
  const uint8_t* bytes;
  int32_t length;
};
HostStringBytes ReadHostString(StringRef string);

#endif
