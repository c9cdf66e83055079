// The entry points the plug-in resolves by name, and what a test sets and reads of them: the
// version reported, withheld entries, refusals and the call log. Each entry checks that it was not
// withheld, logs itself and validates every ref.
#include <string.h>
#include <xmmintrin.h>

#include "testhost/host_state.h"

namespace testhost::detail {

void Log(std::string text) { Host().callLog.push_back(std::move(text)); }

bool Admit(const char* entry) {
  // Before anything of the host's own computes: the state the plug-in called under.
  uint16_t control;
  asm volatile("fnstcw %0" : "=m"(control) : : "memory");
  const uint32_t mxcsr = _mm_getcsr();
  if (control != kDefaultX87Control || (mxcsr & ~0x3Fu) != kDefaultMxcsr)
    Host().entriesUnderAnotherState.push_back(
        Format("%s under x87 control %#06x, MXCSR %#06x", entry, control, static_cast<unsigned>(mxcsr)));
  auto it = Host().withheld.find(entry);
  if (it == Host().withheld.end() || !it->second) return true;
  RecordError(std::string("the plug-in called the withheld entry ") + entry);
  return false;
}

}  // namespace testhost::detail

namespace testhost {

using namespace detail;

const std::vector<std::string>& EntriesUnderAnotherState() { return Host().entriesUnderAnotherState; }

namespace {

// Counts a call down towards a refused one.
bool Refuse(int* counter) { return *counter > 0 && --*counter == 0; }

// Entry points. Each checks that it was not withheld, logs itself and validates every ref.

void KPX_CDECL EntryRegisterPluginVersion(int32_t version) {
  if (!Admit("RegisterPluginVersion")) return;
  Log(Format("RegisterPluginVersion(%d)", version));
  Host().registrations.push_back({RegistrationCall::Version, version, nullptr, nullptr});
}

void RegisterClassRecord(ClassDefinition* definition, bool extension, const char* entry) {
  if (!Admit(entry)) return;
  if (definition == nullptr) {
    Log(std::string(entry) + "(null)");
    RecordError(std::string(entry) + ": null record");
    return;
  }
  Log(std::string(entry) + "(" + (definition->className ? definition->className : "null") + ")");
  // Hosts after 5.0 read a constant table's address at 72 and its count at 76 of every class
  // record: anything but zero there would be followed.
  for (size_t at : {size_t{72}, size_t{76}}) {
    uint32_t word;
    memcpy(&word, reinterpret_cast<const uint8_t*>(definition) + at, sizeof word);
    if (word != 0)
      RecordError(Format(
          "%s: %s's class record holds 0x%08X at byte %u, where a later host reads its constants", entry,
          definition->className ? definition->className : "null", word, static_cast<unsigned>(at)));
  }
  State& host = Host();
  uint32_t offset = 0;
  if (!extension) {
    // A different offset per class, so that code mixing classes up shows.
    int classes = 0;
    for (const RegisteredClass& entry_ : host.classes) classes += entry_.extension ? 0 : 1;
    offset = 16 + 12 * classes;
    definition->instanceDataOffset = offset;
  }
  host.classes.push_back({definition, extension, offset});
  host.registrations.push_back(
      {extension ? RegistrationCall::Extension : RegistrationCall::Class, 0, definition, nullptr});
}

void KPX_CDECL EntryPluginRegisterClass(ClassDefinition* definition) {
  RegisterClassRecord(definition, false, "PluginRegisterClass");
}

void KPX_CDECL EntryPluginRegisterClassExtension(ClassDefinition* definition) {
  RegisterClassRecord(definition, true, "PluginRegisterClassExtension");
}

void KPX_CDECL EntryPluginRegisterMethod(MethodDefinition* definition) {
  if (!Admit("PluginRegisterMethod")) return;
  if (definition == nullptr) {
    Log("PluginRegisterMethod(null)");
    RecordError("PluginRegisterMethod: null record");
    return;
  }
  Log(std::string("PluginRegisterMethod(") + (definition->declaration ? definition->declaration : "null") +
      ")");
  Host().registrations.push_back({RegistrationCall::Method, 0, nullptr, definition});
}

double KPX_CDECL EntryREALGetRBVersion() {
  if (!Admit("REALGetRBVersion")) return 0.0;
  Log("REALGetRBVersion()");
  return Host().version;
}

ObjectRef KPX_CDECL EntryPluginNewInstance(const char* className) {
  if (!Admit("PluginNewInstance")) return nullptr;
  Log(std::string("PluginNewInstance(") + (className ? className : "null") + ")");
  if (Refuse(&Host().refuseNewInstance)) return nullptr;
  Object* object = MakeInstance(className);
  return object ? reinterpret_cast<ObjectRef>(object->body) : nullptr;
}

void KPX_CDECL EntryREALLockObject(ObjectRef ref) {
  if (!Admit("REALLockObject")) return;
  Log("REALLockObject(" + Name(ref) + ")");
  if (Object* object = Expect(ref, "REALLockObject")) ++object->refs;
}

void KPX_CDECL EntryREALUnlockObject(ObjectRef ref) {
  if (!Admit("REALUnlockObject")) return;
  Log("REALUnlockObject(" + Name(ref) + ")");
  if (Object* object = Expect(ref, "REALUnlockObject")) Unreference(object, "REALUnlockObject");
}

StringRef KPX_CDECL EntryREALBuildString(const char* bytes, int32_t length) {
  if (!Admit("REALBuildString")) return nullptr;
  Log(Format("REALBuildString(%d)", length));
  if (Refuse(&Host().refuseBuildString)) return nullptr;
  if (length < 0) return nullptr;
  if (bytes == nullptr && length > 0) {
    RecordError(Format("REALBuildString: null bytes with length %d", length));
    return nullptr;
  }
  Object* object = MakeString(bytes, length);
  return object ? reinterpret_cast<StringRef>(object->body) : nullptr;
}

void KPX_CDECL EntryREALSetStringEncoding(StringRef ref, uint32_t encoding) {
  if (!Admit("REALSetStringEncoding")) return;
  Log(Format("REALSetStringEncoding(%s,%u)", Name(ref).c_str(), encoding));
  if (Object* object = Expect(ref, "REALSetStringEncoding", {Kind::String})) object->encoding = encoding;
}

MemoryBlockRef KPX_CDECL EntryPtrToMemoryBlock(void* address) {
  if (!Admit("PtrToMemoryBlock")) return nullptr;
  Log(Format("PtrToMemoryBlock(%p)", address));
  Object* object = MakeMemoryBlock(address);
  return object ? reinterpret_cast<MemoryBlockRef>(object->body) : nullptr;
}

PictureRef KPX_CDECL EntrynewPicture(int32_t width, int32_t height, int32_t depth) {
  if (!Admit("newPicture")) return nullptr;
  Log(Format("newPicture(%d,%d,%d)", width, height, depth));
  State& host = Host();
  Object* object = nullptr;
  if (!Refuse(&host.refuseNewPicture)) object = MakePicture(width, height, depth, host.newPictureOrder);
  PictureRef result = object ? reinterpret_cast<PictureRef>(object->body) : nullptr;
  host.newPictureCalls.push_back({width, height, depth, result});
  return result;
}

void KPX_CDECL EntrylockPictureDescription(PictureRef ref, void* out) {
  if (!Admit("lockPictureDescription")) return;
  Log("lockPictureDescription(" + Name(ref) + ")");
  Object* object = Expect(ref, "lockPictureDescription", {Kind::Picture});
  if (object == nullptr) return;
  if (out == nullptr) {
    RecordError("lockPictureDescription: null description record for " + Name(object));
    return;
  }
  LockDescription(object, out);
}

void KPX_CDECL EntryunlockPictureDescription(PictureRef ref) {
  if (!Admit("unlockPictureDescription")) return;
  Log("unlockPictureDescription(" + Name(ref) + ")");
  if (Object* object = Expect(ref, "unlockPictureDescription", {Kind::Picture}))
    UnlockDescription(object, "unlockPictureDescription");
}

PictureRef KPX_CDECL EntryREALBuildPictureFromDIB(uint32_t handle, HostBool takeOver) {
  if (!Admit("REALBuildPictureFromDIB")) return nullptr;
  Log(Format("REALBuildPictureFromDIB(flag=%u)", takeOver));
  HGLOBAL dib = reinterpret_cast<HGLOBAL>(static_cast<uintptr_t>(handle));
  Object* object = Refuse(&Host().refusePictureFromDib) ? nullptr : PictureFromDib(dib);
  // Taken over: the host frees the block whether or not it made a picture of it.
  if (dib != nullptr && (takeOver & 0xFFu) != 0 && GlobalSize(dib) != 0) {
    ForgetHostHandles(nullptr, nullptr, dib);
    if (GlobalLockCount(dib) > 0)
      RecordError("REALBuildPictureFromDIB: the DIB block was handed over GlobalLock'ed");
    else GlobalFree(dib);
  }
  return object ? reinterpret_cast<PictureRef>(object->body) : nullptr;
}

GraphicsRef KPX_CDECL EntrypluginPictureGraphicsGetter(PictureRef ref) {
  if (!Admit("pluginPictureGraphicsGetter")) return nullptr;
  Log("pluginPictureGraphicsGetter(" + Name(ref) + ")");
  Object* object = Expect(ref, "pluginPictureGraphicsGetter", {Kind::Picture});
  Object* graphics = object ? GraphicsOf(object) : nullptr;
  return graphics ? reinterpret_cast<GraphicsRef>(graphics->body) : nullptr;
}

void* KPX_CDECL EntryREALGraphicsDC(GraphicsRef ref) {
  if (!Admit("REALGraphicsDC")) return nullptr;
  Log("REALGraphicsDC(" + Name(ref) + ")");
  Object* object = Expect(ref, "REALGraphicsDC", {Kind::Graphics});
  if (object == nullptr) return nullptr;
  if (LendsDCs()) {
    ++object->graphics->dcsLent;
    ++Host().dcsLent;
  }
  return object->graphics->dc;
}

void KPX_CDECL EntrydrawPicturePrimitive(void* dc, PictureRef ref, const Rect16* rect, int32_t mode) {
  if (!Admit("drawPicturePrimitive")) return;
  std::string dcName = GraphicsOwning(static_cast<HDC>(dc)) ? "dc" : Format("%p", dc);
  if (rect == nullptr) {
    Log("drawPicturePrimitive(" + dcName + "," + Name(ref) + ",null," + std::to_string(mode) + ")");
    RecordError("drawPicturePrimitive: null rectangle");
    return;
  }
  Log(Format("drawPicturePrimitive(%s,%s,%d,%d,%d,%d,%d)", dcName.c_str(), Name(ref).c_str(), rect->top,
             rect->left, rect->bottom, rect->right, mode));
  Object* object = Expect(ref, "drawPicturePrimitive", {Kind::Picture});
  if (object == nullptr) return;
  Host().drawCalls.push_back({ref, *rect, mode});
  if (dc == nullptr) {
    RecordError("drawPicturePrimitive: null device context");
    return;
  }
  Object* target = GraphicsOwning(static_cast<HDC>(dc));
  if (target != nullptr && LendsDCs() && target->graphics->dcsLent == 0)
    RecordError("drawPicturePrimitive: the device context of " + Name(target) +
                " is not lent: it was given back with REALGraphicsReleaseDC, or never got");
  Draw(static_cast<HDC>(dc), object, *rect);
}

void* KPX_CDECL ResolveEntry(const char* name);

struct NamedEntry {
  const char* name;
  void* address;
};

const NamedEntry kEntries[] = {
    {"RegisterPluginVersion", reinterpret_cast<void*>(&EntryRegisterPluginVersion)},
    {"PluginRegisterClass", reinterpret_cast<void*>(&EntryPluginRegisterClass)},
    {"PluginRegisterClassExtension", reinterpret_cast<void*>(&EntryPluginRegisterClassExtension)},
    {"PluginRegisterMethod", reinterpret_cast<void*>(&EntryPluginRegisterMethod)},
    {"REALGetRBVersion", reinterpret_cast<void*>(&EntryREALGetRBVersion)},
    {"PluginNewInstance", reinterpret_cast<void*>(&EntryPluginNewInstance)},
    {"newPicture", reinterpret_cast<void*>(&EntrynewPicture)},
    {"lockPictureDescription", reinterpret_cast<void*>(&EntrylockPictureDescription)},
    {"unlockPictureDescription", reinterpret_cast<void*>(&EntryunlockPictureDescription)},
    {"REALBuildPictureFromDIB", reinterpret_cast<void*>(&EntryREALBuildPictureFromDIB)},
    {"pluginPictureGraphicsGetter", reinterpret_cast<void*>(&EntrypluginPictureGraphicsGetter)},
    {"REALGraphicsDC", reinterpret_cast<void*>(&EntryREALGraphicsDC)},
    {"drawPicturePrimitive", reinterpret_cast<void*>(&EntrydrawPicturePrimitive)},
    {"REALLockObject", reinterpret_cast<void*>(&EntryREALLockObject)},
    {"REALUnlockObject", reinterpret_cast<void*>(&EntryREALUnlockObject)},
    {"REALBuildString", reinterpret_cast<void*>(&EntryREALBuildString)},
    {"REALSetStringEncoding", reinterpret_cast<void*>(&EntryREALSetStringEncoding)},
    {"PtrToMemoryBlock", reinterpret_cast<void*>(&EntryPtrToMemoryBlock)},
};

void* KPX_CDECL ResolveEntry(const char* name) {
  if (name == nullptr) {
    RecordError("the resolver was asked for a null name");
    return nullptr;
  }
  State& host = Host();
  ++host.queries[name];
  auto withheld = host.withheld.find(name);
  if (withheld != host.withheld.end() && withheld->second) return nullptr;
  for (const NamedEntry& entry : kEntries)
    if (strcmp(entry.name, name) == 0) return entry.address;
  return LaterHostEntry(name);
}

}  // namespace

HostResolver Resolver() { return &ResolveEntry; }

void SetVersion(double version) { Host().version = version; }

void WithholdEntry(const char* name, bool withheld) { Host().withheld[name] = withheld; }

int ResolverQueries(const char* name) {
  auto it = Host().queries.find(name);
  return it == Host().queries.end() ? 0 : it->second;
}

void RefuseNthNewPicture(int n) { Host().refuseNewPicture = n; }
void RefuseNthNewInstance(int n) { Host().refuseNewInstance = n; }
void RefuseNthBuildString(int n) { Host().refuseBuildString = n; }
void RefuseNthPictureFromDib(int n) { Host().refusePictureFromDib = n; }

const std::vector<std::string>& CallLog() { return Host().callLog; }
void ClearCallLog() {
  Host().callLog.clear();
  Host().drawCalls.clear();
  Host().newPictureCalls.clear();
}
const std::vector<DrawCall>& DrawCalls() { return Host().drawCalls; }
const std::vector<NewPictureCall>& NewPictureCalls() { return Host().newPictureCalls; }

}  // namespace testhost
