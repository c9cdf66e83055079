// The object table, reference counts, instances, strings, memory blocks and the ledger; Reset.
#include <string.h>

#include <atomic>

#include "testhost/host_state.h"

namespace testhost::detail {

namespace {

// Keeps the objects the host lends to the plug-in in one table, keyed by the address of each body,
// which is also the ref handed out. NewObject enters a record, Expect checks a ref before use, and
// Unreference destroys the object when its count reaches zero. Destroyed objects stay in the table
// as dead records for a while, so that a late use is reported by name and not as an unknown ref.
// Misuse is added to a list of errors in the shared state and the call goes on, so a test has to
// look at Errors or LedgerProblems. Reset tears all of this down in a fixed order.
constexpr uint8_t kGuardByte = 0xA5;   // around an instance's plug-in data
constexpr uint8_t kPoisonByte = 0xDD;  // a dead object's body
// Guard bytes after the data; the guard in front is as long as the data offset of the class.
constexpr size_t kInstanceGuard = 16;
constexpr size_t kDeadKept = 4096;

// Both tables are indexed by the numeric value of Kind, so their order must follow the enum. The
// third string made is named "s3".
const char kKindLetter[] = {'p', 'g', 's', 'i', 'm'};
const char* const kKindName[] = {"picture", "graphics object", "string", "instance", "memory block"};

void FreeBody(Object* object) {
  // A trapped body is a slot of the opaque string region and did not come from malloc, so it must
  // not go to free.
  if (!object->trapped) free(object->body);
  object->body = nullptr;
}

// Marks an object dead and keeps its poisoned body for a while, so that its address is not
// handed out again at once.
void Bury(Object* object) {
  State& host = Host();
  object->live = false;
  object->refs = 0;
  // A trapped slot is normally not accessible, so the host must not write the poison there.
  if (!object->trapped) memset(object->body, kPoisonByte, object->bodySize);
  host.dead.push_back(reinterpret_cast<uintptr_t>(object->body));
  // The 4097th burial pushes out the oldest dead body. Only then is its memory freed and its
  // record erased, after which its ref is unknown and no longer dead.
  while (host.dead.size() > kDeadKept) {
    auto it = host.objects.find(host.dead.front());
    host.dead.pop_front();
    if (it != host.objects.end() && !it->second->live) {
      FreeBody(it->second.get());
      host.objects.erase(it);
    }
  }
}

// With a data offset of 8 and 12 bytes of data, it checks bytes 0 to 7 and 20 to 35 of the body.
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
  reinterpret_cast<ObjectHook>(const_cast<void*>(hook))(instance);
}

void Destroy(Object* object) {
  switch (object->kind) {
    case Kind::Instance:
      // The object is still marked live here, so Expect accepts its ref in calls the destructor
      // makes. The guards are checked afterwards, to catch the destructor's own writes too, and
      // before Bury poisons the body.
      RunHook(object->definition->destructor, reinterpret_cast<ObjectRef>(object->body));
      if (!GuardsIntact(object))
        RecordError(Name(object) + ": bytes outside its plug-in data were overwritten");
      break;
    case Kind::String:
      free(object->buffer);
      object->buffer = nullptr;
      break;
    case Kind::Picture:
      // The picture's graphics object goes with it and is buried directly, without a Destroy of
      // its own.
      if (Object* graphics = DestroyPicture(object)) Bury(graphics);
      break;
    case Kind::Graphics: DestroyGraphics(object); break;
    case Kind::MemoryBlock: break;
  }
  Bury(object);
}

const PropertyDefinition* PropertyNamed(const Object* instance, const char* name) {
  const ClassDefinition* definition = instance->definition;
  for (uint32_t i = 0; i < definition->propertyCount; ++i) {
    const PropertyDefinition& property = definition->properties[i];
    if (property.name && strcmp(property.name, name) == 0) return &property;
  }
  return nullptr;
}

// The field of a property the host reads and writes itself (an Integer: 4 bytes in a 32-bit host,
// 8 in a 64-bit one), or null with a host error.
HostInteger* PropertyField(Object* instance, const PropertyDefinition& property) {
  // The sum is taken in 64 bits because in a 32-bit host an offset of 0xFFFFFFFC plus 4 would wrap
  // to 0 and pass. With 12 bytes of data and an 8-byte Integer, offset 8 ends at 16 and is refused
  // here; offset 4 ends at 12 and is refused by the alignment check below.
  if (static_cast<uint64_t>(property.fieldOffset) + sizeof(HostInteger) >
      instance->definition->instanceDataSize) {
    RecordError(Format("property %s of %s: field at %u lies outside the %u bytes of plug-in data",
                       property.name, instance->definition->className, property.fieldOffset,
                       static_cast<unsigned>(instance->definition->instanceDataSize)));
    return nullptr;
  }
  if (property.fieldOffset % sizeof(HostInteger) != 0) {
    RecordError(Format("property %s of %s: field at %u is not aligned to the host's Integer", property.name,
                       instance->definition->className, property.fieldOffset));
    return nullptr;
  }
  return reinterpret_cast<HostInteger*>(instance->body + instance->dataOffset + property.fieldOffset);
}

}  // namespace

// There is one state, built on first use. Reset assigns over it in place, so a reference to it
// stays valid.
State& Host() {
  static State state;
  return state;
}

namespace {
CRITICAL_SECTION* HostSection() {
  static CRITICAL_SECTION* section = [] {
    static CRITICAL_SECTION made;
    InitializeCriticalSection(&made);
    return &made;
  }();
  return section;
}
thread_local int tHostLocksHeld = 0;

#if defined(__aarch64__)
// Every TEB seen whole, so that an overwritten x18 can be put back from the stack pointer.
std::atomic<NT_TIB*> gTebs[1024];

bool Holds(const NT_TIB* tib, uintptr_t sp) {
  return reinterpret_cast<uintptr_t>(tib->StackLimit) <= sp &&
         sp < reinterpret_cast<uintptr_t>(tib->StackBase);
}

// The arm64 Wine 8's BitBlt overwrites x18 (RepairTeb), and the test programs call it themselves as
// well as through the plug-in. So the program's own import of BitBlt is pointed, before main, at
// a wrapper that puts x18 back: after it nothing of the program reads a wrong TEB.
using BitBltFn = BOOL(WINAPI*)(HDC, int, int, int, int, HDC, int, int, DWORD);
BitBltFn gBitBlt = nullptr;

BOOL WINAPI BitBltKeepingTeb(HDC dc, int x, int y, int width, int height, HDC source, int sx, int sy,
                             DWORD rop) {
  RepairTeb();  // seen whole before the call, so that it can be put back after it
  const BOOL done = gBitBlt(dc, x, y, width, height, source, sx, sy, rop);
  RepairTeb();
  return done;
}

bool KeepTebAcrossOwnBitBlt() {
  RepairTeb();  // the main thread's TEB, seen at start
  return PatchImports(GetModuleHandleW(nullptr),
                      [](const char* dll, const char* name, const void* current) -> const void* {
                        if (_stricmp(dll, "gdi32.dll") != 0 || strcmp(name, "BitBlt") != 0) return nullptr;
                        gBitBlt = reinterpret_cast<BitBltFn>(const_cast<void*>(current));
                        return reinterpret_cast<const void*>(&BitBltKeepingTeb);
                      }) > 0;
}

[[maybe_unused]] const bool gOwnBitBltKeepsTeb = KeepTebAcrossOwnBitBlt();
#endif
}  // namespace

#if defined(__aarch64__)
void RepairTeb() {
  uintptr_t x18, sp;
  asm volatile("mov %0, x18\n\tmov %1, sp" : "=r"(x18), "=r"(sp));
  NT_TIB* known = nullptr;
  size_t free = 0;
  for (size_t i = 0; i < sizeof gTebs / sizeof gTebs[0]; ++i) {
    NT_TIB* tib = gTebs[i].load(std::memory_order_acquire);
    if (tib == nullptr) {
      free = i;
      break;
    }
    if (reinterpret_cast<uintptr_t>(tib) == x18) return;
    if (Holds(tib, sp)) known = tib;
  }
  if (known != nullptr) {
    asm volatile("mov x18, %0" : : "r"(known) : "memory");
    return;
  }
  // A TEB not seen yet: x18 is taken as it is when it points at a block that names itself and
  // whose stack holds ours (an overwritten x18 holds a small number).
  const auto* tib = reinterpret_cast<NT_TIB*>(x18);
  if (x18 < 0x10000 || (x18 & 7) != 0 || tib->Self != tib || !Holds(tib, sp)) return;
  for (size_t i = free; i < sizeof gTebs / sizeof gTebs[0]; ++i) {
    NT_TIB* none = nullptr;
    if (gTebs[i].compare_exchange_strong(none, const_cast<NT_TIB*>(tib), std::memory_order_acq_rel)) return;
    if (none == tib) return;
  }
}
#endif

HostLock::HostLock() {
  RepairTeb();
  EnterCriticalSection(HostSection());
  RepairTeb();
  ++tHostLocksHeld;
}
HostLock::~HostLock() {
  RepairTeb();
  --tHostLocksHeld;
  LeaveCriticalSection(HostSection());
}
HostUnlocked::HostUnlocked() : held_((RepairTeb(), tHostLocksHeld)) {
  for (int i = 0; i < held_; ++i) LeaveCriticalSection(HostSection());
  tHostLocksHeld = 0;
}
HostUnlocked::~HostUnlocked() {
  for (int i = 0; i < held_; ++i) EnterCriticalSection(HostSection());
  RepairTeb();
  tHostLocksHeld = held_;
}

void RecordError(const std::string& text) {
  const detail::HostLock hostLock;
  Host().errors.push_back(text);
}

Object* NewObject(Kind kind, size_t bodySize, uint8_t* body) {
  const detail::HostLock hostLock;
  State& host = Host();
  auto object = std::make_unique<Object>();
  object->kind = kind;
  object->serial = ++host.serials[static_cast<int>(kind)];
  object->bodySize = bodySize < 16 ? 16 : bodySize;
  object->trapped = body != nullptr;
  object->body = body != nullptr ? body : static_cast<uint8_t*>(malloc(object->bodySize));
  if (object->body == nullptr) return nullptr;
  if (!object->trapped) memset(object->body, 0xEE, object->bodySize);
  uintptr_t key = reinterpret_cast<uintptr_t>(object->body);
  // A freed dead body's address may come back from malloc: its old record goes.
  host.objects.erase(key);
  Object* result = object.get();
  host.objects[key] = std::move(object);
  return result;
}

Object* Find(ObjectRef ref) {
  const detail::HostLock hostLock;
  auto it = Host().objects.find(reinterpret_cast<uintptr_t>(ref));
  return it == Host().objects.end() ? nullptr : it->second.get();
}

std::string Name(const Object* object) {
  const detail::HostLock hostLock;
  return Format("%c%d", kKindLetter[static_cast<int>(object->kind)], object->serial);
}

std::string Name(ObjectRef ref) {
  const detail::HostLock hostLock;
  if (ref == nullptr) return "nil";
  const Object* object = Find(ref);
  if (object == nullptr) return Format("?%p", static_cast<void*>(ref));
  return Name(object);
}

Object* Expect(ObjectRef ref, const char* where, std::initializer_list<Kind> kinds) {
  const detail::HostLock hostLock;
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
  const detail::HostLock hostLock;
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
  const detail::HostLock hostLock;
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
  const detail::HostLock hostLock;
  // An opaque string's address leads nowhere the plug-in may read: its bytes are reached only
  // through StringGetCString.
  uint8_t* slot = nullptr;
  if (OpaqueStrings()) {
    slot = NewOpaqueStringSlot();
    if (slot == nullptr) return nullptr;
  }
  Object* object = NewObject(Kind::String, sizeof(HostStringRecord), slot);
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
  object->length = length;
  if (!object->trapped) {
    HostStringRecord record = {0x52545348u, object->buffer, 0x52545348u, length};
    memcpy(object->body, &record, sizeof record);
  }
  return object;
}

Object* MakeMemoryBlock(void* address) {
  const detail::HostLock hostLock;
  Object* object = NewObject(Kind::MemoryBlock, 16);
  if (object != nullptr) object->address = address;
  return object;
}

void ForgetObjects() {
  const detail::HostLock hostLock;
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
  const detail::HostLock hostLock;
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

void Reset() {
  const detail::HostLock hostLock;
  UnloadPlugin();
  DropMachineStandIn();
  ForgetObjects();
  State& host = Host();
  host = State();
  ArmOpaqueStrings();
}

void Release(ObjectRef ref) {
  const detail::HostLock hostLock;
  Object* object = Expect(ref, "Release");
  if (object == nullptr) return;
  if (object->kind == Kind::Graphics && object->refs <= 1) {
    RecordError("Release: " + Name(object) + " belongs to its picture");
    return;
  }
  Unreference(object, "Release");
}

int RefCount(ObjectRef ref) {
  const detail::HostLock hostLock;
  const Object* object = Find(ref);
  return object && object->live ? object->refs : 0;
}

bool IsLive(ObjectRef ref) {
  const detail::HostLock hostLock;
  return RefCount(ref) > 0;
}

ObjectRef NewInstance(const char* className) {
  const detail::HostLock hostLock;
  Object* object = MakeInstance(className);
  return object ? reinterpret_cast<ObjectRef>(object->body) : nullptr;
}

uint8_t* InstanceData(ObjectRef ref) {
  const detail::HostLock hostLock;
  Object* object = Expect(ref, "InstanceData", {Kind::Instance});
  return object ? object->body + object->dataOffset : nullptr;
}

HostInteger GetProperty(ObjectRef ref, const char* name) {
  const detail::HostLock hostLock;
  Object* object = Expect(ref, "GetProperty", {Kind::Instance});
  if (object == nullptr) return 0;
  const PropertyDefinition* property = PropertyNamed(object, name);
  if (property == nullptr) {
    RecordError(std::string("GetProperty: ") + object->definition->className + " has no property " + name);
    return 0;
  }
  if (property->getter != -1) {
    CallerFloatingPoint floatingPoint;
    return reinterpret_cast<HostInteger(KPX_CDECL*)(ObjectRef)>(property->getter)(ref);
  }
  HostInteger* field = PropertyField(object, *property);
  return field ? *field : 0;
}

void SetProperty(ObjectRef ref, const char* name, HostInteger value) {
  const detail::HostLock hostLock;
  Object* object = Expect(ref, "SetProperty", {Kind::Instance});
  if (object == nullptr) return;
  const PropertyDefinition* property = PropertyNamed(object, name);
  if (property == nullptr) {
    RecordError(std::string("SetProperty: ") + object->definition->className + " has no property " + name);
    return;
  }
  if (property->setter != -1) {
    CallerFloatingPoint floatingPoint;
    reinterpret_cast<void(KPX_CDECL*)(ObjectRef, HostInteger)>(property->setter)(ref, value);
    return;
  }
  if (HostInteger* field = PropertyField(object, *property)) *field = value;
}

StringRef NewString(const void* bytes, int32_t length) {
  const detail::HostLock hostLock;
  if (length < 0 || (bytes == nullptr && length > 0)) {
    RecordError(Format("NewString: bad bytes or length %d", length));
    return nullptr;
  }
  Object* object = MakeString(bytes, length);
  return object ? reinterpret_cast<StringRef>(object->body) : nullptr;
}

std::string StringBytes(StringRef ref) {
  const detail::HostLock hostLock;
  Object* object = Expect(ref, "StringBytes", {Kind::String});
  if (object == nullptr) return std::string();
  return std::string(object->buffer + 1, static_cast<size_t>(object->length));
}

uint32_t StringEncoding(StringRef ref) {
  const detail::HostLock hostLock;
  Object* object = Expect(ref, "StringEncoding", {Kind::String});
  return object ? object->encoding : kNoEncoding;
}

void* MemoryBlockAddress(MemoryBlockRef ref) {
  const detail::HostLock hostLock;
  Object* object = Expect(ref, "MemoryBlockAddress", {Kind::MemoryBlock});
  return object ? object->address : nullptr;
}

const std::vector<std::string>& Errors() { return Host().errors; }

std::string LedgerProblems() {
  const detail::HostLock hostLock;
  std::vector<std::string> lines;
  for (const auto& [key, object] : Host().objects) {
    if (!object->live) continue;
    if (object->kind == Kind::Picture) PictureProblems(object.get(), &lines);
    if (object->kind == Kind::Graphics && object->graphics->dcsLent > 0)
      lines.push_back(Format("%s: %d device context(s) got through REALGraphicsDC not given back",
                             Name(object.get()).c_str(), object->graphics->dcsLent));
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
