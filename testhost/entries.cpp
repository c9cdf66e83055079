// The entry points the plug-in resolves by name, and what a test sets and reads of them: the
// version reported, withheld entries, refusals and the call log. Each entry checks that it was not
// withheld, logs itself and validates every ref.
#include <stdlib.h>
#include <string.h>
#if !defined(__aarch64__)
#include <xmmintrin.h>
#endif

#include "testhost/host_state.h"

namespace testhost::detail {

// The entries call this while they already hold the host lock, so HostLock has to be re-enterable
// on one thread; the same goes for Admit.
void Log(std::string text) {
  const detail::HostLock hostLock;
  Host().callLog.push_back(std::move(text));
}

// Returns true unless the name is marked as withheld. An entry that gets false returns at once
// with null, 0.0 or nothing, before it logs itself, so a withheld call shows up as a recorded
// error and not in the call log.
bool Admit(const char* entry) {
  const detail::HostLock hostLock;
  // Before anything of the host's own computes: the state the plug-in called under.
#if defined(__aarch64__)
  uint64_t fpcr;
  asm volatile("mrs %0, fpcr" : "=r"(fpcr) : : "memory");
  // A different state is only noted in entriesUnderAnotherState. It neither refuses the call nor
  // records an error here.
  if (fpcr != kDefaultFpcr)
    Host().entriesUnderAnotherState.push_back(
        Format("%s under FPCR 0x%08x", entry, static_cast<unsigned>(fpcr)));
#else
  uint16_t control;
  asm volatile("fnstcw %0" : "=m"(control) : : "memory");
  const uint32_t mxcsr = _mm_getcsr();
  // The low six bits of MXCSR are exception flags that ordinary arithmetic sets as it runs, so
  // they are masked out: 0x1FA0 compares as 0x1F80. The x87 control word holds no such flags and
  // is compared whole.
  if (control != kDefaultX87Control || (mxcsr & ~0x3Fu) != kDefaultMxcsr)
    Host().entriesUnderAnotherState.push_back(
        Format("%s under x87 control %#06x, MXCSR %#06x", entry, control, static_cast<unsigned>(mxcsr)));
#endif
  // Looked up with find, because operator[] would add a name merely asked about. A name that was
  // withheld and then allowed again stays in the map with false, hence the test of the value as
  // well.
  auto it = Host().withheld.find(entry);
  if (it == Host().withheld.end() || !it->second) return true;
  RecordError(std::string("the plug-in called the withheld entry ") + entry);
  return false;
}

}  // namespace testhost::detail

namespace testhost {

using namespace detail;

// Hands out the host's own list, not a copy, so it grows as further entries are called.
const std::vector<std::string>& EntriesUnderAnotherState() { return Host().entriesUnderAnotherState; }

namespace {

// Counts a call down towards a refused one.
bool Refuse(int* counter) { return *counter > 0 && --*counter == 0; }

#if defined(_WIN64)
// Both numbers are multiples of 8, so every offset built from them is too: 32, 56, 80 and so on.
constexpr uint32_t kFirstDataOffset = 32;
constexpr uint32_t kDataOffsetStep = 24;

// The bytes [from, to) of a record that the 64-bit host reads as fields the plug-in must leave 0.
struct ZeroSpan {
  size_t from, to;
  const char* field;
};

// Host errors for every byte of a span that is not zero.
void CheckZero(const void* record, std::initializer_list<ZeroSpan> spans, const std::string& what) {
  // Works on raw bytes rather than fields, so padding and members without a name of their own can
  // be checked as well.
  const auto* bytes = static_cast<const uint8_t*>(record);
  for (const ZeroSpan& span : spans)
    for (size_t at = span.from; at < span.to; ++at)
      if (bytes[at] != 0) {
        RecordError(
            Format("%s: %s at byte %u is not 0", what.c_str(), span.field, static_cast<unsigned>(at)));
        // Leaves the inner loop only: a span gives at most one error, for its first byte that is
        // not 0, and the next span is still checked. With bytes 96 and 97 both set in the span 88
        // to 160, only byte 96 is reported.
        break;
      }
}

// Takes an array of records, so a single one is passed by its address with a count of 1. The span
// checked is the second half of each 48-byte record.
void CheckMethodRecords(const MethodDefinition* methods, size_t count, const std::string& what) {
  for (size_t i = 0; i < count; ++i)
    CheckZero(&methods[i], {{24, 48, "flags, attribute count and attributes"}},
              Format("%s, method %u (%s)", what.c_str(), static_cast<unsigned>(i),
                     methods[i].declaration ? methods[i].declaration : "null"));
}

// A 64-bit host reads records of version 13 only, 232 bytes a class, 48 a method, 96 a property,
// each field by its meaning: whatever the plug-in does not use must be 0, or the host would follow
// it (an event table, an attribute list, an editor). The padding after the 32-bit fields is part
// of the 8-byte word the host reads, so it must be 0 as well.
void CheckClassRecord(const ClassDefinition* definition, const char* entry) {
  const std::string what =
      Format("%s: %s's class record", entry, definition->className ? definition->className : "null");
  // The byte offsets below hold for the version 13 layout only, so a record of another version
  // gets this one error and none of its fields are checked.
  if (definition->version != 13) {
    RecordError(
        Format("%s is of version %u; a 64-bit host reads version 13", what.c_str(), definition->version));
    return;
  }
  // Bytes 8 to 88 are the part a plug-in may fill and are left out. The last two spans adjoin at
  // 160; splitting them only lets the error text name the fields more closely.
  CheckZero(definition,
            {{4, 8, "the padding after version"},
             {88, 160, "events, event instances, interfaces, attributes and constants"},
             {160, 232, "flags, shared properties and methods, delegates and enums"}},
            what);
  // No methods at all is fine as long as the count is 0 too. With a count but a null pointer the
  // error is recorded here, and the next test keeps the null array from being walked.
  if (definition->methodCount != 0 && definition->methods == nullptr)
    RecordError(what + ": a method count without methods");
  if (definition->methods != nullptr) CheckMethodRecords(definition->methods, definition->methodCount, what);
  // The null test stands in the loop condition, so a record without properties is never indexed,
  // whatever its count says.
  for (size_t i = 0; definition->properties != nullptr && i < definition->propertyCount; ++i) {
    const PropertyDefinition& property = definition->properties[i];
    CheckZero(&property,
              {{0, 8, "group"}, {24, 32, "flags"}, {52, 96, "editor, enum entries and attributes"}},
              Format("%s, property %s", what.c_str(), property.name ? property.name : "null"));
  }
}
#else
// Here both numbers are multiples of 4, which gives offsets of 16, 28, 40 and so on.
constexpr uint32_t kFirstDataOffset = 16;
constexpr uint32_t kDataOffsetStep = 12;

// Hosts after 5.0 read a constant table's address at 72 and its count at 76 of every class record:
// anything but zero there would be followed.
void CheckClassRecord(const ClassDefinition* definition, const char* entry) {
  // The two words are fetched by byte offset and copied with memcpy, so the check needs no
  // matching members in ClassDefinition and does not depend on alignment.
  for (size_t at : {size_t{72}, size_t{76}}) {
    uint32_t word;
    memcpy(&word, reinterpret_cast<const uint8_t*>(definition) + at, sizeof word);
    if (word != 0)
      RecordError(Format(
          "%s: %s's class record holds 0x%08X at byte %u, where a later host reads its constants", entry,
          definition->className ? definition->className : "null", word, static_cast<unsigned>(at)));
  }
}
#endif

// Entry points. Each checks that it was not withheld, logs itself and validates every ref.

void KPX_CDECL EntryRegisterPluginVersion(int32_t version) {
  // The lock is held for the whole entry, so its log line and its change to the host's state are
  // not interleaved with those of an entry on another thread.
  const detail::HostLock hostLock;
  if (!Admit("RegisterPluginVersion")) return;
  Log(Format("RegisterPluginVersion(%d)", version));
  // Versions, classes, extensions and methods share this one list, which therefore keeps the order
  // in which the plug-in registered them.
  Host().registrations.push_back({RegistrationCall::Version, version, nullptr, nullptr});
}

// Shared by classes and extensions. The caller must hold the host lock, as host.classes is counted
// and extended here in separate steps.
void RegisterClassRecord(ClassDefinition* definition, bool extension, const char* entry) {
  if (!Admit(entry)) return;
  if (definition == nullptr) {
    Log(std::string(entry) + "(null)");
    RecordError(std::string(entry) + ": null record");
    return;
  }
  Log(std::string(entry) + "(" + (definition->className ? definition->className : "null") + ")");
  // Whatever this finds is only recorded as errors; the record is registered all the same.
  CheckClassRecord(definition, entry);
  State& host = Host();
  uint32_t offset = 0;
  if (!extension) {
    // A different offset per class, so that code mixing classes up shows; aligned to the host's
    // Integer, as a real host aligns an instance's fields.
    int classes = 0;
    // Only true classes count. Registering a class, an extension and another class on a 64-bit
    // host gives the offsets 32, 0 and 56; the extension's own record is not written to.
    for (const RegisteredClass& entry_ : host.classes) classes += entry_.extension ? 0 : 1;
    offset = kFirstDataOffset + kDataOffsetStep * static_cast<uint32_t>(classes);
    // Writes into the plug-in's own record, which is how the plug-in learns where its data lies
    // within an instance. The record must therefore be writable.
    definition->instanceDataOffset = offset;
  }
  // The record is kept by address, not copied, so it and its method array must outlive the
  // registration. PrepareCall later finds a method's owner by testing whether its address lies
  // within that array.
  host.classes.push_back({definition, extension, offset});
  host.registrations.push_back(
      {extension ? RegistrationCall::Extension : RegistrationCall::Class, 0, definition, nullptr});
}

void KPX_CDECL EntryPluginRegisterClass(ClassDefinition* definition) {
  const detail::HostLock hostLock;
  RegisterClassRecord(definition, false, "PluginRegisterClass");
}

void KPX_CDECL EntryPluginRegisterClassExtension(ClassDefinition* definition) {
  const detail::HostLock hostLock;
  RegisterClassRecord(definition, true, "PluginRegisterClassExtension");
}

void KPX_CDECL EntryPluginRegisterMethod(MethodDefinition* definition) {
  const detail::HostLock hostLock;
  if (!Admit("PluginRegisterMethod")) return;
  if (definition == nullptr) {
    Log("PluginRegisterMethod(null)");
    RecordError("PluginRegisterMethod: null record");
    return;
  }
  Log(std::string("PluginRegisterMethod(") + (definition->declaration ? definition->declaration : "null") +
      ")");
#if defined(_WIN64)
  CheckMethodRecords(definition, 1, "PluginRegisterMethod");
#endif
  // Kept by address: PrepareCall recognises a global method by comparing this very pointer, so a
  // copy of the record would count as not registered.
  Host().registrations.push_back({RegistrationCall::Method, 0, nullptr, definition});
}

double KPX_CDECL EntryREALGetRBVersion() {
  const detail::HostLock hostLock;
  if (!Admit("REALGetRBVersion")) return 0.0;
  Log("REALGetRBVersion()");
  return Host().version;
}

ObjectRef KPX_CDECL EntryPluginNewInstance(const char* className) {
  const detail::HostLock hostLock;
  if (!Admit("PluginNewInstance")) return nullptr;
  Log(std::string("PluginNewInstance(") + (className ? className : "null") + ")");
  // The refusal comes after the log line, so a refused call still appears in the call log.
  if (Refuse(&Host().refuseNewInstance)) return nullptr;
  Object* object = MakeInstance(className);
  // The plug-in is given the address of the object's body, never that of the host's Object around
  // it.
  return object ? reinterpret_cast<ObjectRef>(object->body) : nullptr;
}

void KPX_CDECL EntryREALLockObject(ObjectRef ref) {
  const detail::HostLock hostLock;
  if (!Admit("REALLockObject")) return;
  Log("REALLockObject(" + Name(ref) + ")");
  // Expect yields null for a ref it does not accept, and then no count is changed.
  if (Object* object = Expect(ref, "REALLockObject")) ++object->refs;
}

void KPX_CDECL EntryREALUnlockObject(ObjectRef ref) {
  const detail::HostLock hostLock;
  if (!Admit("REALUnlockObject")) return;
  Log("REALUnlockObject(" + Name(ref) + ")");
  if (Object* object = Expect(ref, "REALUnlockObject")) Unreference(object, "REALUnlockObject");
}

StringRef KPX_CDECL EntryREALBuildString(const char* bytes, int32_t length) {
  const detail::HostLock hostLock;
  if (!Admit("REALBuildString")) return nullptr;
  Log(Format("REALBuildString(%d)", length));
  if (Refuse(&Host().refuseBuildString)) return nullptr;
  // A negative length gives null without an error. It is tested after Refuse, so such a call still
  // counts towards the one to be refused. Null bytes with length 0 pass both tests and reach
  // MakeString.
  if (length < 0) return nullptr;
  if (bytes == nullptr && length > 0) {
    RecordError(Format("REALBuildString: null bytes with length %d", length));
    return nullptr;
  }
  Object* object = MakeString(bytes, length);
  return object ? reinterpret_cast<StringRef>(object->body) : nullptr;
}

void KPX_CDECL EntryREALSetStringEncoding(StringRef ref, uint32_t encoding) {
  const detail::HostLock hostLock;
  if (!Admit("REALSetStringEncoding")) return;
  Log(Format("REALSetStringEncoding(%s,%u)", Name(ref).c_str(), encoding));
  if (Object* object = Expect(ref, "REALSetStringEncoding", {Kind::String})) object->encoding = encoding;
}

MemoryBlockRef KPX_CDECL EntryPtrToMemoryBlock(void* address) {
  const detail::HostLock hostLock;
  if (!Admit("PtrToMemoryBlock")) return nullptr;
  Log(Format("PtrToMemoryBlock(%p)", address));
  Object* object = MakeMemoryBlock(address);
  return object ? reinterpret_cast<MemoryBlockRef>(object->body) : nullptr;
}

// The host's Integers; a 64-bit host refuses sizes beyond 32 bits, as no picture is that large.
PictureRef KPX_CDECL EntrynewPicture(HostInteger width, HostInteger height, HostInteger depth) {
  const detail::HostLock hostLock;
  if (!Admit("newPicture")) return nullptr;
  Log(Format("newPicture(%lld,%lld,%lld)", static_cast<long long>(width), static_cast<long long>(height),
             static_cast<long long>(depth)));
  State& host = Host();
  Object* object = nullptr;
  // A value fits when clamping leaves it unchanged. A width of 5000000000 cannot equal any 32-bit
  // value, so that request gets null.
  const bool fits =
      ClampInteger(width) == width && ClampInteger(height) == height && ClampInteger(depth) == depth;
  // Refuse stands first so that every admitted call counts, even one whose size does not fit. The
  // counter for altered answers below moves only for calls that pass both tests.
  if (!Refuse(&host.refuseNewPicture) && fits) {
    int32_t w = ClampInteger(width), h = ClampInteger(height), d = ClampInteger(depth);
    size_t guardBytes = 0;
    // The room is worked out from the size asked for, before the switch changes w and h, since a
    // plug-in that ignores the real size would write that much. For 100 by 50 it is 100 * 4 * 50 +
    // 64 = 20064 bytes; a negative side counts as 0.
    if (Refuse(&host.answerNewPicture)) {
      // Room past the pixels for all of the 32-bit picture asked for.
      guardBytes = static_cast<size_t>(w > 0 ? w : 0) * 4 * static_cast<size_t>(h > 0 ? h : 0) + 64;
      switch (host.newPictureAnswer) {
        case NewPictureAnswer::AsAsked: break;
        // A request for 10 by 10 is answered with 12 by 13; the sides grow by different amounts,
        // so mixing them up shows.
        case NewPictureAnswer::Larger: w += 2, h += 3; break;
        // A request for 10 by 10 becomes 8 by 9. Widths 2 and 3 become 1, and a side of 1 stays as
        // it is, so a positive size never shrinks to 0.
        case NewPictureAnswer::Smaller: w = w > 3 ? w - 2 : (w > 1 ? 1 : w), h = h > 1 ? h - 1 : h; break;
        case NewPictureAnswer::Depth24: d = 24; break;
        case NewPictureAnswer::Depth16: d = 16; break;
      }
    }
    object = MakePicture(w, h, d, host.newPictureOrder, guardBytes);
  }
  PictureRef result = object ? reinterpret_cast<PictureRef>(object->body) : nullptr;
  // Records the size asked for, not the one answered, and does so for refused calls too, with a
  // null result.
  host.newPictureCalls.push_back({ClampInteger(width), ClampInteger(height), ClampInteger(depth), result});
  return result;
}

void KPX_CDECL EntrylockPictureDescription(PictureRef ref, void* out) {
  const detail::HostLock hostLock;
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
  const detail::HostLock hostLock;
  if (!Admit("unlockPictureDescription")) return;
  Log("unlockPictureDescription(" + Name(ref) + ")");
  if (Object* object = Expect(ref, "unlockPictureDescription", {Kind::Picture}))
    UnlockDescription(object, "unlockPictureDescription");
}

PictureRef KPX_CDECL EntryREALBuildPictureFromDIB(HostHandle handle, HostBool takeOver) {
  const detail::HostLock hostLock;
  if (!Admit("REALBuildPictureFromDIB")) return nullptr;
  Log(Format("REALBuildPictureFromDIB(flag=%u)", takeOver));
  HGLOBAL dib = reinterpret_cast<HGLOBAL>(handle);
  // The picture has to be made before the block is freed below, as the block is its source. A
  // refusal skips only this step, not the hand-over.
  Object* object = Refuse(&Host().refusePictureFromDib) ? nullptr : PictureFromDib(dib);
  // Taken over: the host frees the block whether or not it made a picture of it.
  if (dib != nullptr && (takeOver & 0xFFu) != 0 && GlobalSize(dib) != 0) {
    ForgetHostHandles(nullptr, nullptr, dib);
    // A block that is still locked is reported and left allocated; only an unlocked one is freed.
    if (GlobalLockCount(dib) > 0)
      RecordError("REALBuildPictureFromDIB: the DIB block was handed over GlobalLock'ed");
    else GlobalFree(dib);
  }
  return object ? reinterpret_cast<PictureRef>(object->body) : nullptr;
}

GraphicsRef KPX_CDECL EntrypluginPictureGraphicsGetter(PictureRef ref) {
  const detail::HostLock hostLock;
  if (!Admit("pluginPictureGraphicsGetter")) return nullptr;
  Log("pluginPictureGraphicsGetter(" + Name(ref) + ")");
  Object* object = Expect(ref, "pluginPictureGraphicsGetter", {Kind::Picture});
  Object* graphics = object ? GraphicsOf(object) : nullptr;
  return graphics ? reinterpret_cast<GraphicsRef>(graphics->body) : nullptr;
}

void* KPX_CDECL EntryREALGraphicsDC(GraphicsRef ref) {
  const detail::HostLock hostLock;
  if (!Admit("REALGraphicsDC")) return nullptr;
  Log("REALGraphicsDC(" + Name(ref) + ")");
  Object* object = Expect(ref, "REALGraphicsDC", {Kind::Graphics});
  if (object == nullptr) return nullptr;
  // The loan is counted per graphics, per thread and for the whole host, so the three have to
  // change together. drawPicturePrimitive relies on the count per graphics.
  if (LendsDCs()) {
    ++object->graphics->dcsLent;
    ++object->graphics->lentTo[GetCurrentThreadId()];
    ++Host().dcsLent;
  }
  // Each call returns the same device context that the graphics owns; what a loan adds is the
  // counts, not a new context.
  return object->graphics->dc;
}

void KPX_CDECL EntrydrawPicturePrimitive(void* dc, PictureRef ref, const Rect16* rect, int32_t mode) {
  const detail::HostLock hostLock;
  if (!Admit("drawPicturePrimitive")) return;
  // A context that belongs to one of the host's graphics is logged as plain "dc", because its
  // address differs from run to run and a test could not compare it. Others are logged by their
  // value.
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
  // Recorded before the device context is checked, so DrawCalls also lists a call with a null
  // context, but none with a null rectangle or a rejected picture.
  Host().drawCalls.push_back({ref, *rect, mode});
  if (dc == nullptr) {
    RecordError("drawPicturePrimitive: null device context");
    return;
  }
  Object* target = GraphicsOwning(static_cast<HDC>(dc));
  // Applies only to contexts of the host's own graphics; a foreign one has no loan to check. The
  // error does not stop the drawing.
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

// The names the resolver knows, matched exactly and with regard to case. A name here must equal
// the one its function passes to Admit, or WithholdEntry would block the lookup and the call under
// different names. The addresses lose their types, so the plug-in must cast each back to the right
// signature.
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
  // Counted before anything is decided, so queries for withheld and unknown names are included.
  ++host.queries[name];
  auto withheld = host.withheld.find(name);
  // A withheld entry looks just like one the host does not have. The plug-in can still call it
  // through a pointer it resolved earlier, which is the case Admit reports.
  if (withheld != host.withheld.end() && withheld->second) return nullptr;
  for (const NamedEntry& entry : kEntries)
    if (strcmp(entry.name, name) == 0) return entry.address;
  // A name missing from the table is passed on, and the answer is returned unchanged.
  return LaterHostEntry(name);
}

}  // namespace

HostResolver Resolver() {
  const detail::HostLock hostLock;
  return &ResolveEntry;
}

void SetVersion(double version) {
  const detail::HostLock hostLock;
  Host().version = version;
}

// Takes effect at once for both lookups and calls through pointers already resolved. Passing false
// lets the entry through again.
void WithholdEntry(const char* name, bool withheld) {
  const detail::HostLock hostLock;
  Host().withheld[name] = withheld;
}

int ResolverQueries(const char* name) {
  const detail::HostLock hostLock;
  // Uses find so that asking about a name does not add it to the map; one never looked up gives 0.
  auto it = Host().queries.find(name);
  return it == Host().queries.end() ? 0 : it->second;
}

// Counts from the next call on. With n = 3 the counter goes 3, 2, 1 while two calls pass, and the
// third brings it to 0 and is refused; later calls pass again. Setting 0 turns the refusal off,
// and a new value replaces a count still running.
void RefuseNthNewPicture(int n) {
  const detail::HostLock hostLock;
  Host().refuseNewPicture = n;
}
void RefuseNthNewInstance(int n) {
  const detail::HostLock hostLock;
  Host().refuseNewInstance = n;
}
void RefuseNthBuildString(int n) {
  const detail::HostLock hostLock;
  Host().refuseBuildString = n;
}
// Refuses only the picture: a block handed over with the call is still taken over by the host.
void RefuseNthPictureFromDib(int n) {
  const detail::HostLock hostLock;
  Host().refusePictureFromDib = n;
}

// The reference is to the live log, so later calls add to it and ClearCallLog empties it under the
// reader.
const std::vector<std::string>& CallLog() { return Host().callLog; }
// Empties the three records of calls together, so they cover the same stretch of a test.
// Registrations, resolver counts, withheld entries and pending refusals stay as they are.
void ClearCallLog() {
  const detail::HostLock hostLock;
  Host().callLog.clear();
  Host().drawCalls.clear();
  Host().newPictureCalls.clear();
}
const std::vector<DrawCall>& DrawCalls() { return Host().drawCalls; }
const std::vector<NewPictureCall>& NewPictureCalls() { return Host().newPictureCalls; }

}  // namespace testhost
