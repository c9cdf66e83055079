#include "host/entry_points.h"

#include <string.h>

namespace {

HostResolver gResolver;
void* gCache[kHostEntryCount];

const char* const kEntryNames[kHostEntryCount] = {
    "RegisterPluginVersion",
    "PluginRegisterClass",
    "PluginRegisterClassExtension",
    "PluginRegisterMethod",
    "REALGetRBVersion",
    "PluginNewInstance",
    "newPicture",
    "lockPictureDescription",
    "unlockPictureDescription",
    "REALBuildPictureFromDIB",
    "pluginPictureGraphicsGetter",
    "REALGraphicsDC",
    "drawPicturePrimitive",
    "REALLockObject",
    "REALUnlockObject",
    "REALBuildString",
    "REALSetStringEncoding",
    "PtrToMemoryBlock",
};

template <typename Fn>
Fn Entry(HostEntry entry) {
  return reinterpret_cast<Fn>(LookupHostEntry(entry));
}

}  // namespace

void SetHostResolver(HostResolver resolver) {
  gResolver = resolver;
  for (void*& slot : gCache) slot = nullptr;
}

void* LookupHostEntry(HostEntry entry) {
  if (gCache[entry] == nullptr && gResolver != nullptr) gCache[entry] = gResolver(kEntryNames[entry]);
  return gCache[entry];
}

namespace host {

void RegisterPluginVersion(int32_t version) {
  if (auto fn = Entry<RegisterPluginVersionFn>(kEntryRegisterPluginVersion)) fn(version);
}
void PluginRegisterClass(ClassDefinition* definition) {
  if (auto fn = Entry<PluginRegisterClassFn>(kEntryPluginRegisterClass)) fn(definition);
}
void PluginRegisterClassExtension(ClassDefinition* definition) {
  if (auto fn = Entry<PluginRegisterClassExtensionFn>(kEntryPluginRegisterClassExtension)) fn(definition);
}
void PluginRegisterMethod(MethodDefinition* definition) {
  if (auto fn = Entry<PluginRegisterMethodFn>(kEntryPluginRegisterMethod)) fn(definition);
}
double REALGetRBVersion() {
  auto fn = Entry<REALGetRBVersionFn>(kEntryREALGetRBVersion);
  return fn ? fn() : 0.0;
}
ObjectRef PluginNewInstance(const char* className) {
  auto fn = Entry<PluginNewInstanceFn>(kEntryPluginNewInstance);
  return fn ? fn(className) : nullptr;
}
PictureRef newPicture(int32_t width, int32_t height, int32_t depth) {
  auto fn = Entry<NewPictureFn>(kEntrynewPicture);
  return fn ? fn(width, height, depth) : nullptr;
}
bool lockPictureDescription(PictureRef picture, PictureDescription* description) {
  // Cleared first: a host fills as much of the record as its version knows.
  memset(description, 0, sizeof *description);
  auto fn = Entry<LockPictureDescriptionFn>(kEntrylockPictureDescription);
  if (fn == nullptr) return false;
  fn(picture, description);
  return true;
}
void unlockPictureDescription(PictureRef picture) {
  if (auto fn = Entry<UnlockPictureDescriptionFn>(kEntryunlockPictureDescription)) fn(picture);
}
PictureRef REALBuildPictureFromDIB(uint32_t dibHandle, bool takeOver) {
  auto fn = Entry<REALBuildPictureFromDIBFn>(kEntryREALBuildPictureFromDIB);
  return fn ? fn(dibHandle, takeOver ? 1u : 0u) : nullptr;
}
GraphicsRef pluginPictureGraphicsGetter(PictureRef picture) {
  auto fn = Entry<PluginPictureGraphicsGetterFn>(kEntrypluginPictureGraphicsGetter);
  return fn ? fn(picture) : nullptr;
}
void* REALGraphicsDC(GraphicsRef graphics) {
  auto fn = Entry<REALGraphicsDCFn>(kEntryREALGraphicsDC);
  return fn ? fn(graphics) : nullptr;
}
void drawPicturePrimitive(void* dc, PictureRef picture, const Rect16* rect, int32_t mode) {
  if (auto fn = Entry<DrawPicturePrimitiveFn>(kEntrydrawPicturePrimitive)) fn(dc, picture, rect, mode);
}
void REALLockObject(ObjectRef object) {
  if (auto fn = Entry<REALLockObjectFn>(kEntryREALLockObject)) fn(object);
}
void REALUnlockObject(ObjectRef object) {
  if (auto fn = Entry<REALUnlockObjectFn>(kEntryREALUnlockObject)) fn(object);
}
StringRef REALBuildString(const void* bytes, int32_t length) {
  auto fn = Entry<REALBuildStringFn>(kEntryREALBuildString);
  return fn ? fn(static_cast<const char*>(bytes), length) : nullptr;
}
void REALSetStringEncoding(StringRef string, uint32_t encoding) {
  if (auto fn = Entry<REALSetStringEncodingFn>(kEntryREALSetStringEncoding)) fn(string, encoding);
}
MemoryBlockRef PtrToMemoryBlock(void* address) {
  auto fn = Entry<PtrToMemoryBlockFn>(kEntryPtrToMemoryBlock);
  return fn ? fn(address) : nullptr;
}

}  // namespace host

HostStringBytes ReadHostString(StringRef string) {
  if (string == nullptr) return {nullptr, 0};
  const auto* record = reinterpret_cast<const HostStringRecord*>(string);
  if (record->bufferBeforeBytes == nullptr) return {nullptr, 0};
  return {reinterpret_cast<const uint8_t*>(record->bufferBeforeBytes) + 1, record->length};
}
