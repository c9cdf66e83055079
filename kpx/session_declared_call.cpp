#include "kpx/session_declared_call.h"

#include <string.h>

#include "testhost/testhost.h"

namespace {

using testhost::detail::Slot;

Slot SlotOf(CallValue::Kind kind) {
  switch (kind) {
    case CallValue::kInt: return Slot::Int;
    case CallValue::kBool: return Slot::Bool;
    case CallValue::kDouble: return Slot::Double;
    case CallValue::kRef: return Slot::Ref;
  }
  return Slot::Unsupported;
}

constexpr size_t kWords = 16;

// Every handler is cdecl: the caller removes the arguments, so the handler reads the words it
// declares and the rest go unread.
using AnyHandler = uint32_t(KPX_CDECL*)(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t,
                                        uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t,
                                        uint32_t, uint32_t);

}  // namespace

bool CallDeclared(const MethodDefinition* method, bool setter, const std::vector<CallValue>& values,
                  bool hasResult, CallValue::Kind result, uint32_t* answer) {
  std::vector<Slot> slots;
  uint32_t words[kWords] = {};
  size_t used = 0;
  for (const CallValue& value : values) {
    slots.push_back(SlotOf(value.kind));
    const size_t size = value.kind == CallValue::kDouble ? 2 : 1;
    if (used + size > kWords) {
      testhost::detail::RecordError("kpx: more arguments than a handler of the catalogue takes");
      return false;
    }
    switch (value.kind) {
      case CallValue::kInt: words[used] = static_cast<uint32_t>(value.i); break;
      case CallValue::kBool: words[used] = testhost::detail::Pass(value.b); break;
      case CallValue::kDouble: memcpy(&words[used], &value.d, sizeof value.d); break;
      case CallValue::kRef: words[used] = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(value.r)); break;
    }
    used += size;
  }
  const Slot resultSlot = hasResult && !setter ? SlotOf(result) : Slot::Void;
  const void* function =
      testhost::detail::PrepareCall(method, setter, slots.data(), static_cast<int>(slots.size()), resultSlot);
  if (function == nullptr) return false;
  const AnyHandler handler = reinterpret_cast<AnyHandler>(function);
  uint32_t eax;
  {
    testhost::detail::CallerFloatingPoint floatingPoint;
    eax = handler(words[0], words[1], words[2], words[3], words[4], words[5], words[6], words[7], words[8],
                  words[9], words[10], words[11], words[12], words[13], words[14], words[15]);
  }
  *answer = resultSlot == Slot::Bool ? (eax & 0xFFu) : eax;
  return true;
}
