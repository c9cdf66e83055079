// What the host does as a later host: opaque strings (2015 on), device contexts lent until
// REALGraphicsReleaseDC and descriptions locked as a given type (2016 on), and the version a
// Reset starts from.
//
// An opaque string's address is a 32-byte slot of a region that no one may read. The host keeps
// the string elsewhere and never touches the slot; a plug-in that reads the record's fields
// faults there. A vectored exception handler records the read as a host error and lets it
// through as a read of zeros (a null address and a length of 0), so that the test goes on and
// fails on the error rather than on a crash. Arming the region again protects it once more.
#include <stdlib.h>
#include <string.h>

#include "testhost/host_state.h"

namespace testhost::detail {

namespace {

// Room for the old record in either build, so that a read names the string it was of.
constexpr size_t kSlotBytes = 32;
static_assert(sizeof(HostStringRecord) <= kSlotBytes, "a record fits its slot");
constexpr size_t kRegionBytes = size_t{16} << 20;
constexpr const char* kLenBPrototype = "LenB( s as string ) as integer";

uint8_t* gRegion;
size_t gNextSlot;
bool gOpened;  // some page of the region is readable since it was last armed

bool InRegion(uintptr_t address) {
  const auto base = reinterpret_cast<uintptr_t>(gRegion);
  return gRegion != nullptr && address >= base && address < base + kRegionBytes;
}

size_t PageBytes() {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  return info.dwPageSize;
}

LONG CALLBACK OnRegionFault(EXCEPTION_POINTERS* pointers) {
  const EXCEPTION_RECORD* record = pointers->ExceptionRecord;
  if (record->ExceptionCode != EXCEPTION_ACCESS_VIOLATION || record->NumberParameters < 2)
    return EXCEPTION_CONTINUE_SEARCH;
  const uintptr_t address = record->ExceptionInformation[1];
  if (!InRegion(address)) return EXCEPTION_CONTINUE_SEARCH;
  const uintptr_t base = reinterpret_cast<uintptr_t>(gRegion);
  const uintptr_t slot = base + (address - base) / kSlotBytes * kSlotBytes;
  const Object* string = Find(reinterpret_cast<ObjectRef>(slot));
  RecordError(Format("the plug-in %s byte %u of the record of %s, in a host where strings are opaque",
                     record->ExceptionInformation[0] == 0 ? "read" : "wrote",
                     static_cast<unsigned>(address - slot),
                     string != nullptr ? Name(string).c_str() : "no string"));
  const size_t page = PageBytes();
  DWORD previous;
  if (!VirtualProtect(reinterpret_cast<void*>(address / page * page), page, PAGE_READWRITE, &previous))
    return EXCEPTION_CONTINUE_SEARCH;
  gOpened = true;
  return EXCEPTION_CONTINUE_EXECUTION;
}

std::string NameOrNull(const char* text) { return text != nullptr ? text : "null"; }

intptr_t KPX_CDECL EntryLenB(StringRef ref) {
  const detail::HostLock hostLock;
  Log("LenB(" + Name(ref) + ")");
  Object* object = Expect(ref, "LenB", {Kind::String});
  return object != nullptr ? object->length : 0;
}

const char* KPX_CDECL EntryStringGetCString(StringRef ref) {
  const detail::HostLock hostLock;
  if (!Admit("StringGetCString")) return nullptr;
  Log("StringGetCString(" + Name(ref) + ")");
  Object* object = Expect(ref, "StringGetCString", {Kind::String});
  return object != nullptr ? object->buffer + 1 : nullptr;
}

void* KPX_CDECL EntryREALLoadGlobalMethod(const char* module, const char* prototype) {
  const detail::HostLock hostLock;
  if (!Admit("REALLoadGlobalMethod")) return nullptr;
  Log("REALLoadGlobalMethod(" + NameOrNull(module) + "," + NameOrNull(prototype) + ")");
  if (module != nullptr || prototype == nullptr || strcmp(prototype, kLenBPrototype) != 0) return nullptr;
  // A test withholds LenB as it would an entry.
  auto withheld = Host().withheld.find("LenB");
  if (withheld != Host().withheld.end() && withheld->second) return nullptr;
  return reinterpret_cast<void*>(&EntryLenB);
}

void KPX_CDECL EntryREALGraphicsReleaseDC(GraphicsRef ref) {
  const detail::HostLock hostLock;
  if (!Admit("REALGraphicsReleaseDC")) return;
  Log("REALGraphicsReleaseDC(" + Name(ref) + ")");
  Object* object = Expect(ref, "REALGraphicsReleaseDC", {Kind::Graphics});
  if (object == nullptr) return;
  int& lentHere = object->graphics->lentTo[GetCurrentThreadId()];
  if (lentHere == 0) {
    RecordError("REALGraphicsReleaseDC: " + Name(object) + " has no device context lent");
    return;
  }
  --lentHere;
  --object->graphics->dcsLent;
  --Host().dcsLent;
}

// The host converts only DIB pictures, and only to a DIB. A refusal leaves the record as it was.
HostBool KPX_CDECL EntryREALLockPictureDescription(PictureRef ref, void* out, uint32_t type) {
  const detail::HostLock hostLock;
  constexpr HostBool kUpperGarbage = 0xA5C3E700u;  // only the low byte counts
  if (!Admit("REALLockPictureDescription")) return kUpperGarbage;
  Log(Format("REALLockPictureDescription(%s,%u)", Name(ref).c_str(), type));
  Object* object = Expect(ref, "REALLockPictureDescription", {Kind::Picture});
  if (object == nullptr) return kUpperGarbage;
  if (out == nullptr) {
    RecordError("REALLockPictureDescription: null description record for " + Name(object));
    return kUpperGarbage;
  }
  if (type != kPictureTypeDib || object->picture->type != kPictureTypeDib || !Host().typedLockGrants)
    return kUpperGarbage;
  LockDescription(object, out, true);
  return kUpperGarbage | 1u;
}

struct LaterEntry {
  const char* name;
  double since;
  void* address;
};

const LaterEntry kLaterEntries[] = {
    {"StringGetCString", kOpaqueStringsSince, reinterpret_cast<void*>(&EntryStringGetCString)},
    {"REALLoadGlobalMethod", kOpaqueStringsSince, reinterpret_cast<void*>(&EntryREALLoadGlobalMethod)},
    {"REALGraphicsReleaseDC", kDirect2DSince, reinterpret_cast<void*>(&EntryREALGraphicsReleaseDC)},
    {"REALLockPictureDescription", kDirect2DSince, reinterpret_cast<void*>(&EntryREALLockPictureDescription)},
};

}  // namespace

bool OpaqueStrings() {
  const detail::HostLock hostLock;
  return Host().version >= kOpaqueStringsSince;
}

bool LendsDCs() {
  const detail::HostLock hostLock;
  auto withheld = Host().withheld.find("REALGraphicsReleaseDC");
  return Host().version >= kDirect2DSince && (withheld == Host().withheld.end() || !withheld->second);
}

void* LaterHostEntry(const char* name) {
  const detail::HostLock hostLock;
  for (const LaterEntry& entry : kLaterEntries)
    if (strcmp(entry.name, name) == 0) return Host().version >= entry.since ? entry.address : nullptr;
  return nullptr;
}

uint8_t* NewOpaqueStringSlot() {
  const detail::HostLock hostLock;
  if (gRegion == nullptr) {
    gRegion =
        static_cast<uint8_t*>(VirtualAlloc(nullptr, kRegionBytes, MEM_RESERVE | MEM_COMMIT, PAGE_NOACCESS));
    if (gRegion == nullptr) {
      RecordError("the host could not reserve the region of its opaque strings");
      return nullptr;
    }
    AddVectoredExceptionHandler(1, &OnRegionFault);
  }
  ArmOpaqueStrings();
  // Slots go round the region; one whose string the table still knows (live, or dead and kept
  // to be told apart) is passed over.
  for (size_t tries = 0; tries < kRegionBytes / kSlotBytes; ++tries) {
    uint8_t* slot = gRegion + gNextSlot;
    gNextSlot = (gNextSlot + kSlotBytes) % kRegionBytes;
    if (Find(reinterpret_cast<ObjectRef>(slot)) == nullptr) return slot;
  }
  RecordError("the region of the host's opaque strings is full");
  return nullptr;
}

void ArmOpaqueStrings() {
  const detail::HostLock hostLock;
  if (gRegion == nullptr || !gOpened) return;
  DWORD previous;
  // What a read let through may have written goes, so that every read sees zeros.
  VirtualProtect(gRegion, kRegionBytes, PAGE_READWRITE, &previous);
  memset(gRegion, 0, kRegionBytes);
  VirtualProtect(gRegion, kRegionBytes, PAGE_NOACCESS, &previous);
  gOpened = false;
}

void CheckLentDCs(const char* when) {
  const detail::HostLock hostLock;
  State& host = Host();
  if (host.dcsLent == 0) return;
  // Only the calling thread's: another thread's handler may be drawing with one of its own.
  const DWORD thread = GetCurrentThreadId();
  for (auto& [key, object] : host.objects) {
    if (!object->live || object->kind != Kind::Graphics) continue;
    auto lent = object->graphics->lentTo.find(thread);
    if (lent == object->graphics->lentTo.end() || lent->second == 0) continue;
    RecordError(
        Format("%s with %d device context(s) of %s got through REALGraphicsDC and not given back with "
               "REALGraphicsReleaseDC",
               when, lent->second, Name(object.get()).c_str()));
    object->graphics->dcsLent -= lent->second;
    host.dcsLent -= lent->second;
    object->graphics->lentTo.erase(lent);
  }
}

}  // namespace testhost::detail

namespace testhost {

double BuildHostVersion() { return kFallbackVersion; }

double DefaultVersion() {
  const detail::HostLock hostLock;
  const char* text = getenv("KPX_HOST_VERSION");
  if (text == nullptr || *text == '\0') return kFallbackVersion;
  char* end = nullptr;
  const double version = strtod(text, &end);
  return end != nullptr && *end == '\0' && version > 0 ? version : kFallbackVersion;
}

void SetPlainLockType(int32_t type) {
  const detail::HostLock hostLock;
  detail::Host().plainLockType = type;
}
void SetTypedLockGrants(bool grants) {
  const detail::HostLock hostLock;
  detail::Host().typedLockGrants = grants;
}

}  // namespace testhost
