// The object table, reference counts, instances, strings, memory blocks and the ledger.
#include <string.h>

#include "testhost/host_state.h"

namespace testhost::detail {

namespace {

constexpr uint8_t kGuardByte = 0xA5;   // around an instance's plug-in data
constexpr uint8_t kPoisonByte = 0xDD;  // a dead object's body
constexpr size_t kInstanceGuard = 16;
constexpr size_t kDeadKept = 4096;

const char kKindLetter[] = {'p', 'g', 's', 'i', 'm'};
const char* const kKindName[] = {"picture", "graphics object", "string", "instance", "memory block"};

void FreeBody(Object* object) {
  free(object->body);
  object->body = nullptr;
}

// Marks an object dead and keeps its poisoned body for a while, so that its address is not
// handed out again at once.
void Bury(Object* object) {
  State& host = Host();
  object->live = false;
  object->refs = 0;
  memset(object->body, kPoisonByte, object->bodySize);
  host.dead.push_back(reinterpret_cast<uintptr_t>(object->body));
  while (host.dead.size() > kDeadKept) {
    auto it = host.objects.find(host.dead.front());
    host.dead.pop_front();
    if (it != host.objects.end() && !it->second->live) {
      FreeBody(it->second.get());
      host.objects.erase(it);
    }
  }
}

bool GuardsIntact(const Object* instance) {
  const uint8_t* data = instance->body + instance->dataOffset;
  for (const uint8_t* p = instance->body; p < data; ++p)
    if (*p != kGuardByte) return false;
  const uint8_t* tail = data + instance->definition->instanceDataSize;
  for (size_t i = 0; i < kInstanceGuard; ++i)
    if (tail[i] != kGuardByte) return false;
  return true;
}

void RunHook(const void* hook, ObjectRef instance) {
  if (hook == nullptr) return;
  CallerFloatingPoint floatingPoint;
  reinterpret_cast<ObjectHook>(hook)(instance);
}

void Destroy(Object* object) {
  switch (object->kind) {
    case Kind::Instance:
      RunHook(object->definition->destructor, reinterpret_cast<ObjectRef>(object->body));
      if (!GuardsIntact(object))
        RecordError(Name(object) + ": bytes outside its plug-in data were overwritten");
      break;
    case Kind::String:
      free(object->buffer);
      object->buffer = nullptr;
      break;
    case Kind::Picture:
      if (Object* graphics = DestroyPicture(object)) Bury(graphics);
      break;
    case Kind::Graphics: DestroyGraphics(object); break;
    case Kind::MemoryBlock: break;
  }
  Bury(object);
}

const RegisteredClass* RegisteredClassNamed(const char* className, bool classesOnly) {
  if (className == nullptr) return nullptr;
  for (const RegisteredClass& entry : Host().classes) {
    if (classesOnly && entry.extension) continue;
    if (entry.definition->className && strcmp(entry.definition->className, className) == 0) return &entry;
  }
  return nullptr;
}

const PropertyDefinition* PropertyNamed(const Object* instance, const char* name) {
  const ClassDefinition* definition = instance->definition;
  for (uint32_t i = 0; i < definition->propertyCount; ++i) {
    const PropertyDefinition& property = definition->properties[i];
    if (property.name && strcmp(property.name, name) == 0) return &property;
  }
  return nullptr;
}

// The field of a property the host reads and writes itself, or null with a host error.
int32_t* PropertyField(Object* instance, const PropertyDefinition& property) {
  if (static_cast<uint64_t>(property.fieldOffset) + 4 > instance->definition->instanceDataSize) {
    RecordError(Format("property %s of %s: field at %u lies outside the %u bytes of plug-in data",
                       property.name, instance->definition->className, property.fieldOffset,
                       instance->definition->instanceDataSize));
    return nullptr;
  }
  return reinterpret_cast<int32_t*>(instance->body + instance->dataOffset + property.fieldOffset);
}

}  // namespace

State& Host() {
  static State state;
  return state;
}

void RecordError(const std::string& text) { Host().errors.push_back(text); }

void Log(std::string text) { Host().callLog.push_back(std::move(text)); }

bool Admit(const char* entry) {
  auto it = Host().withheld.find(entry);
  if (it == Host().withheld.end() || !it->second) return true;
  RecordError(std::string("the plug-in called the withheld entry ") + entry);
  return false;
}

Object* NewObject(Kind kind, size_t bodySize) {
  State& host = Host();
  auto object = std::make_unique<Object>();
  object->kind = kind;
  object->serial = ++host.serials[static_cast<int>(kind)];
  object->bodySize = bodySize < 16 ? 16 : bodySize;
  object->body = static_cast<uint8_t*>(malloc(object->bodySize));
  if (object->body == nullptr) return nullptr;
  memset(object->body, 0xEE, object->bodySize);
  uintptr_t key = reinterpret_cast<uintptr_t>(object->body);
  // A freed dead body's address may come back from malloc: its old record goes.
  host.objects.erase(key);
  Object* result = object.get();
  host.objects[key] = std::move(object);
  return result;
}

Object* Find(ObjectRef ref) {
  auto it = Host().objects.find(reinterpret_cast<uintptr_t>(ref));
  return it == Host().objects.end() ? nullptr : it->second.get();
}

std::string Name(const Object* object) {
  return Format("%c%d", kKindLetter[static_cast<int>(object->kind)], object->serial);
}

std::string Name(ObjectRef ref) {
  if (ref == nullptr) return "nil";
  const Object* object = Find(ref);
  if (object == nullptr) return Format("?%p", static_cast<void*>(ref));
  return Name(object);
}

Object* Expect(ObjectRef ref, const char* where, std::initializer_list<Kind> kinds) {
  if (ref == nullptr) {
    RecordError(std::string(where) + ": nil ref");
    return nullptr;
  }
  Object* object = Find(ref);
  if (object == nullptr) {
    RecordError(std::string(where) + ": unknown ref " + Name(ref));
    return nullptr;
  }
  if (!object->live) {
    RecordError(std::string(where) + ": dead ref " + Name(object));
    return nullptr;
  }
  if (kinds.size() == 0) return object;
  for (Kind kind : kinds)
    if (object->kind == kind) return object;
  RecordError(std::string(where) + ": " + Name(object) + " is a " +
              kKindName[static_cast<int>(object->kind)]);
  return nullptr;
}

void Unreference(Object* object, const char* where) {
  // A graphics object's last reference is its picture's.
  int floor = object->kind == Kind::Graphics ? 1 : 0;
  if (object->refs <= floor) {
    RecordError(std::string(where) + ": " + Name(object) + " has no reference left to drop");
    return;
  }
  if (--object->refs == 0) Destroy(object);
}

// Instances.

Object* MakeInstance(const char* className) {
  const RegisteredClass* entry = RegisteredClassNamed(className, true);
  if (entry == nullptr) return nullptr;
  ClassDefinition* definition = entry->definition;
  size_t size = entry->dataOffset + static_cast<size_t>(definition->instanceDataSize) + kInstanceGuard;
  Object* object = NewObject(Kind::Instance, size);
  if (object == nullptr) return nullptr;
  object->definition = definition;
  object->dataOffset = entry->dataOffset;
  memset(object->body, kGuardByte, object->bodySize);
  memset(object->body + entry->dataOffset, 0, definition->instanceDataSize);
  RunHook(definition->constructor, reinterpret_cast<ObjectRef>(object->body));
  return object;
}

Object* MakeString(const void* bytes, int32_t length) {
  Object* object = NewObject(Kind::String, sizeof(HostStringRecord));
  if (object == nullptr) return nullptr;
  // A length byte the plug-in must skip, the bytes, and a terminator it must not count.
  object->buffer = static_cast<char*>(malloc(static_cast<size_t>(length) + 2));
  if (object->buffer == nullptr) {
    object->live = false;
    Bury(object);
    return nullptr;
  }
  object->buffer[0] = static_cast<char>(0xEE);
  if (length > 0) memcpy(object->buffer + 1, bytes, static_cast<size_t>(length));
  object->buffer[length + 1] = 0;
  HostStringRecord record = {0x52545348u, object->buffer, 0x52545348u, length};
  memcpy(object->body, &record, sizeof record);
  return object;
}

Object* MakeMemoryBlock(void* address) {
  Object* object = NewObject(Kind::MemoryBlock, 16);
  if (object != nullptr) object->address = address;
  return object;
}

void ForgetObjects() {
  State& host = Host();
  for (auto& [key, object] : host.objects) {
    if (object->live && object->kind == Kind::Picture) DiscardPicture(object.get());
    if (object->kind == Kind::String) free(object->buffer);
    FreeBody(object.get());
  }
  host.objects.clear();
  host.dead.clear();
}

// Drops the instances of plug-in classes without running their destructors: the code is gone.
void AbandonInstances() {
  for (auto& [key, object] : Host().objects) {
    if (!object->live || object->kind != Kind::Instance) continue;
    RecordError(Name(object.get()) + " of " + object->definition->className +
                " was still alive when the plug-in was unloaded");
    Bury(object.get());
  }
}

}  // namespace testhost::detail

namespace testhost {

using namespace detail;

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
  return object ? object->graphics->dc : nullptr;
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
  return nullptr;
}

}  // namespace

void Reset() {
  UnloadPlugin();
  ForgetObjects();
  State& host = Host();
  host = State();
}

HostResolver Resolver() { return &ResolveEntry; }

void SetVersion(double version) { Host().version = version; }

void WithholdEntry(const char* name, bool withheld) { Host().withheld[name] = withheld; }

int ResolverQueries(const char* name) {
  auto it = Host().queries.find(name);
  return it == Host().queries.end() ? 0 : it->second;
}

bool LoadPlugin(const char* path) {
  UnloadPlugin();
  HMODULE module = LoadLibraryA(path);
  if (module == nullptr) {
    RecordError(Format("LoadPlugin: LoadLibraryA(%s) failed with error %lu", path, GetLastError()));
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
  State& host = Host();
  if (host.plugin == nullptr) return;
  AbandonInstances();
  host.registrations.clear();
  host.classes.clear();
  FreeLibrary(host.plugin);
  host.plugin = nullptr;
}

void RunPluginMain(REALPluginMainFn entry) {
  Host().inPluginMain = true;
  {
    CallerFloatingPoint floatingPoint;
    entry(Resolver());
  }
  Host().inPluginMain = false;
}

const std::vector<RegistrationCall>& Registrations() { return Host().registrations; }

ClassDefinition* FindClass(const char* className) {
  const RegisteredClass* entry = RegisteredClassNamed(className, false);
  return entry ? entry->definition : nullptr;
}

namespace {

// A bare name matches a declaration that starts with it followed by "(", " " or its end.
bool NameMatches(const char* declaration, const char* name) {
  size_t n = strlen(name);
  return strncmp(declaration, name, n) == 0 &&
         (declaration[n] == 0 || declaration[n] == '(' || declaration[n] == ' ');
}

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

void Release(ObjectRef ref) {
  Object* object = Expect(ref, "Release");
  if (object == nullptr) return;
  if (object->kind == Kind::Graphics && object->refs <= 1) {
    RecordError("Release: " + Name(object) + " belongs to its picture");
    return;
  }
  Unreference(object, "Release");
}

int RefCount(ObjectRef ref) {
  const Object* object = Find(ref);
  return object && object->live ? object->refs : 0;
}

bool IsLive(ObjectRef ref) { return RefCount(ref) > 0; }

ObjectRef NewInstance(const char* className) {
  Object* object = MakeInstance(className);
  return object ? reinterpret_cast<ObjectRef>(object->body) : nullptr;
}

uint8_t* InstanceData(ObjectRef ref) {
  Object* object = Expect(ref, "InstanceData", {Kind::Instance});
  return object ? object->body + object->dataOffset : nullptr;
}

int32_t GetProperty(ObjectRef ref, const char* name) {
  Object* object = Expect(ref, "GetProperty", {Kind::Instance});
  if (object == nullptr) return 0;
  const PropertyDefinition* property = PropertyNamed(object, name);
  if (property == nullptr) {
    RecordError(std::string("GetProperty: ") + object->definition->className + " has no property " + name);
    return 0;
  }
  if (property->getter != -1) {
    CallerFloatingPoint floatingPoint;
    return reinterpret_cast<int32_t(KPX_CDECL*)(ObjectRef)>(property->getter)(ref);
  }
  int32_t* field = PropertyField(object, *property);
  return field ? *field : 0;
}

void SetProperty(ObjectRef ref, const char* name, int32_t value) {
  Object* object = Expect(ref, "SetProperty", {Kind::Instance});
  if (object == nullptr) return;
  const PropertyDefinition* property = PropertyNamed(object, name);
  if (property == nullptr) {
    RecordError(std::string("SetProperty: ") + object->definition->className + " has no property " + name);
    return;
  }
  if (property->setter != -1) {
    CallerFloatingPoint floatingPoint;
    reinterpret_cast<void(KPX_CDECL*)(ObjectRef, int32_t)>(property->setter)(ref, value);
    return;
  }
  if (int32_t* field = PropertyField(object, *property)) *field = value;
}

StringRef NewString(const void* bytes, int32_t length) {
  if (length < 0 || (bytes == nullptr && length > 0)) {
    RecordError(Format("NewString: bad bytes or length %d", length));
    return nullptr;
  }
  Object* object = MakeString(bytes, length);
  return object ? reinterpret_cast<StringRef>(object->body) : nullptr;
}

std::string StringBytes(StringRef ref) {
  Object* object = Expect(ref, "StringBytes", {Kind::String});
  if (object == nullptr) return std::string();
  const auto* record = reinterpret_cast<const HostStringRecord*>(object->body);
  return std::string(object->buffer + 1, static_cast<size_t>(record->length));
}

uint32_t StringEncoding(StringRef ref) {
  Object* object = Expect(ref, "StringEncoding", {Kind::String});
  return object ? object->encoding : kNoEncoding;
}

void* MemoryBlockAddress(MemoryBlockRef ref) {
  Object* object = Expect(ref, "MemoryBlockAddress", {Kind::MemoryBlock});
  return object ? object->address : nullptr;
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
const std::vector<std::string>& Errors() { return Host().errors; }

std::string LedgerProblems() {
  std::vector<std::string> lines;
  for (const auto& [key, object] : Host().objects) {
    if (!object->live) continue;
    if (object->kind == Kind::Picture) PictureProblems(object.get(), &lines);
    // A graphics object's own reference is its picture's.
    int owned = object->kind == Kind::Graphics ? 1 : 0;
    if (object->refs > owned) {
      std::string what = kKindName[static_cast<int>(object->kind)];
      if (object->kind == Kind::Instance) what += std::string(" of ") + object->definition->className;
      lines.push_back(Format("live %s %s with %d reference(s)", what.c_str(), Name(object.get()).c_str(),
                             object->refs - owned));
    }
  }
  ImportProblems(&lines);
  for (const std::string& error : Host().errors) lines.push_back("host error: " + error);
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

}  // namespace testhost
