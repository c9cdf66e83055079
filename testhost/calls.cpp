// Calls into the plug-in's handlers, checked against their declarations.
#include <string.h>
#if !defined(__aarch64__)
#include <xmmintrin.h>
#endif

#include "testhost/host_state.h"

namespace testhost::detail {

namespace {

// Whether the call that PrepareCall last let through reads a colour result.
// Read by the thread that made the call, after it.
thread_local bool gColorResult = false;

const char* SlotName(Slot slot) {
  switch (slot) {
    case Slot::Int: return "32-bit integer";
    case Slot::Bool: return "boolean";
    case Slot::Double: return "double";
    case Slot::Ref: return "ref";
    case Slot::Void: return "nothing";
    case Slot::Unsupported: break;
  }
  return "unsupported type";
}

// How a declared type travels: integers and colours as 32-bit integers, every other type but
// single as a ref.
Slot SlotOfType(const std::string& type) {
  if (type == "integer" || type == "color") return Slot::Int;
  if (type == "boolean") return Slot::Bool;
  if (type == "double") return Slot::Double;
  // These have no way to travel here; PrepareCall reports an Unsupported slot even when the caller
  // names the same one.
  if (type == "single" || type.empty()) return Slot::Unsupported;
  return Slot::Ref;
}

// True when the method belongs to a registered class or extension (its object comes first),
// false for a registered global method; *registered says whether it was registered at all.
bool FindOwner(const MethodDefinition* method, bool* registered) {
  *registered = true;
  // Records are matched by address, not by declaration text: a global method by its own pointer, a
  // class's or extension's by lying within that record's methods array. A copy of a registered
  // record is therefore not registered.
  for (const RegistrationCall& call : Host().registrations) {
    if (call.kind == RegistrationCall::Method && call.method == method) return false;
    if ((call.kind == RegistrationCall::Class || call.kind == RegistrationCall::Extension) &&
        call.definition->methods != nullptr && method >= call.definition->methods &&
        method < call.definition->methods + call.definition->methodCount)
      return true;
  }
  *registered = false;
  return false;
}

}  // namespace

#if defined(__aarch64__)
namespace {
uint64_t ReadFpcr() {
  uint64_t fpcr;
  asm volatile("mrs %0, fpcr" : "=r"(fpcr) : : "memory");
  return fpcr;
}
void WriteFpcr(uint64_t fpcr) { asm volatile("msr fpcr, %0" : : "r"(fpcr) : "memory"); }
}  // namespace

CallerFloatingPoint::CallerFloatingPoint() : hostFpcr_(ReadFpcr()) {
  uint64_t fpcr;
  {
    const HostLock hostLock;
    fpcr = Host().callerFpcr;
  }
  // The plug-in runs without the host's lock, so that handlers on other threads run at once.
  unlocked_ = new HostUnlocked;
  const uint64_t none = 0;
  asm volatile("mrs %0, fpsr\n\tmsr fpsr, %1" : "=&r"(hostFpsr_) : "r"(none) : "memory");
  WriteFpcr(fpcr);
}

CallerFloatingPoint::~CallerFloatingPoint() {
  RepairTeb();
  FloatingPointState after;
  uint64_t fpsr;
  after.fpcr = static_cast<uint32_t>(ReadFpcr());
  asm volatile("mrs %0, fpsr" : "=r"(fpsr) : : "memory");
  after.fpsr = static_cast<uint32_t>(fpsr);
  WriteFpcr(hostFpcr_);
  asm volatile("msr fpsr, %0" : : "r"(hostFpsr_) : "memory");

  delete unlocked_;
  const detail::HostLock hostLock;
  State& host = Host();
  host.afterLastCall = after;
  if (after.fpcr != host.callerFpcr)
    RecordError(Format("the plug-in left FPCR at 0x%08x (the host set 0x%08x)", after.fpcr, host.callerFpcr));
  CheckLentDCs("the plug-in returned");
}
#else
// Bits 0-5 of MXCSR are its exception flags, the rest its controls.
constexpr uint32_t kMxcsrFlags = 0x3F;

// The x87 flags are cleared first, so that none pending faults under a control word that unmasks
// it; MXCSR faults only at an instruction, never when it is loaded.
CallerFloatingPoint::CallerFloatingPoint() {
  uint16_t control;
  uint32_t mxcsr;
  {
    const HostLock hostLock;
    control = Host().callerX87Control;
    mxcsr = Host().callerMxcsr;
  }
  // The plug-in runs without the host's lock, so that handlers on other threads run at once.
  unlocked_ = new HostUnlocked;
  asm volatile("fnstcw %0" : "=m"(hostControl_) : : "memory");
  hostMxcsr_ = _mm_getcsr();
  _mm_setcsr(mxcsr);
  asm volatile("fnclex\n\tfldcw %0" : : "m"(control) : "memory");
}

CallerFloatingPoint::~CallerFloatingPoint() {
  FloatingPointState after;
  asm volatile("fnstcw %0\n\tfnstsw %1" : "=m"(after.x87Control), "=m"(after.x87Status) : : "memory");
  after.mxcsr = _mm_getcsr();
  asm volatile("fnclex\n\tfldcw %0" : : "m"(hostControl_) : "memory");
  _mm_setcsr(hostMxcsr_);

  delete unlocked_;
  const detail::HostLock hostLock;
  State& host = Host();
  host.afterLastCall = after;
  if (after.x87Control != host.callerX87Control)
    RecordError(Format("the plug-in left the x87 control word at %#06x (the host set %#06x)",
                       after.x87Control, host.callerX87Control));
  if ((after.mxcsr & ~kMxcsrFlags) != (host.callerMxcsr & ~kMxcsrFlags))
    RecordError(
        Format("the plug-in left MXCSR at %#06x (the host set %#06x)", after.mxcsr, host.callerMxcsr));
  CheckLentDCs("the plug-in returned");
}
#endif

const void* PrepareCall(const MethodDefinition* method, bool setter, const Slot* arguments, int count,
                        Slot result) {
  const char* what = setter ? "CallSetter" : "Call";
  ArmOpaqueStrings();
  if (method == nullptr) {
    RecordError(std::string(what) + ": null method");
    return nullptr;
  }
  bool registered;
  bool ofObject = FindOwner(method, &registered);
  if (!registered) {
    RecordError(Format("%s: method record %p was not registered", what, static_cast<const void*>(method)));
    return nullptr;
  }
  std::string label = std::string(what) + "(\"" + (method->declaration ? method->declaration : "") + "\")";
  Declaration declaration;
  if (!ParseDeclaration(method->declaration, &declaration)) {
    RecordError(label + ": the declaration cannot be read");
    return nullptr;
  }
  std::vector<Slot> expected;
  if (ofObject) expected.push_back(Slot::Ref);
  for (const std::string& type : declaration.parameters) expected.push_back(SlotOfType(type));
  const Slot declaredResult = declaration.result.empty() ? Slot::Void : SlotOfType(declaration.result);
  gColorResult = declaration.result == "color";
  Slot expectedResult = declaredResult;
  if (setter) {
    if (declaredResult == Slot::Void) {
      RecordError(label + ": a method without a result has no value to assign");
      return nullptr;
    }
    expected.push_back(declaredResult);
    expectedResult = Slot::Void;
  }
  bool good = true;
  if (static_cast<int>(expected.size()) != count) {
    RecordError(Format("%s: %d argument(s) given, the declaration takes %d%s", label.c_str(), count,
                       static_cast<int>(expected.size()), ofObject ? " (the object first)" : ""));
    good = false;
  } else {
    for (int i = 0; i < count; ++i) {
      if (arguments[i] == expected[i] && arguments[i] != Slot::Unsupported) continue;
      RecordError(Format("%s: argument %d is a %s, the declaration wants a %s", label.c_str(), i + 1,
                         SlotName(arguments[i]), SlotName(expected[i])));
      good = false;
    }
  }
  if (result != expectedResult || result == Slot::Unsupported) {
    RecordError(Format("%s: result read as %s, the declaration gives %s", label.c_str(), SlotName(result),
                       SlotName(expectedResult)));
    good = false;
  }
  const void* function = setter ? method->setter : method->handler;
  if (good && function == nullptr) {
    RecordError(label + (setter ? ": no setter" : ": no handler"));
    good = false;
  }
  return good ? function : nullptr;
}

bool LastResultIsColor() {
  const detail::HostLock hostLock;
  return gColorResult;
}

void CheckNarrowResult(HostInteger value) {
  const detail::HostLock hostLock;
  if (ClampInteger(value) != value)
    RecordError(Format("an Integer result of %lld was read as 32 bits, which it does not fit",
                       static_cast<long long>(value)));
}

}  // namespace testhost::detail

namespace testhost {

#if defined(__aarch64__)
// What FPCR reads back as once set: the bits the processor has.
void SetCallerFloatingPoint(uint32_t fpcr) {
  uint64_t own, read;
  asm volatile("mrs %0, fpcr" : "=r"(own) : : "memory");
  const uint64_t wanted = fpcr;
  asm volatile("msr fpcr, %1\n\tmrs %0, fpcr\n\tmsr fpcr, %2"
               : "=&r"(read)
               : "r"(wanted), "r"(own)
               : "memory");
  detail::Host().callerFpcr = static_cast<uint32_t>(read);
}

uint32_t CallerFpcr() { return detail::Host().callerFpcr; }
#else
void SetCallerFloatingPoint(uint16_t x87Control, uint32_t mxcsr) {
  const detail::HostLock hostLock;
  detail::Host().callerX87Control = x87Control | kX87ReservedBit;
  detail::Host().callerMxcsr = mxcsr;
}
#endif

FloatingPointState FloatingPointAfterLastCall() {
  const detail::HostLock hostLock;
  return detail::Host().afterLastCall;
}

}  // namespace testhost
