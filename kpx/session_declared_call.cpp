#include "kpx/session_declared_call.h"

#include <string.h>

#include <type_traits>
#include <utility>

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

#if defined(_WIN64)
// The Windows x64 convention: each argument takes one 8-byte slot; the first four travel in
// registers, a double in an XMM register and anything else in a general one, so the handler is
// called through a type whose first four parameters are doubles where the values are; the rest go
// on the stack alike. The handler reads the slots it declares and the rest go unread.
template <typename T>
T SlotAs(uint64_t word) {
  T value;
  memcpy(&value, &word, sizeof value);
  return value;
}

template <unsigned doubles>
uint64_t CallSlots(const void* function, const uint64_t* w) {
  using T0 = std::conditional_t<(doubles & 1u) != 0, double, uint64_t>;
  using T1 = std::conditional_t<(doubles & 2u) != 0, double, uint64_t>;
  using T2 = std::conditional_t<(doubles & 4u) != 0, double, uint64_t>;
  using T3 = std::conditional_t<(doubles & 8u) != 0, double, uint64_t>;
  using Handler = uint64_t (*)(T0, T1, T2, T3, uint64_t, uint64_t, uint64_t, uint64_t, uint64_t, uint64_t,
                               uint64_t, uint64_t, uint64_t, uint64_t, uint64_t, uint64_t);
  const auto handler = reinterpret_cast<Handler>(function);
  return handler(SlotAs<T0>(w[0]), SlotAs<T1>(w[1]), SlotAs<T2>(w[2]), SlotAs<T3>(w[3]), w[4], w[5], w[6],
                 w[7], w[8], w[9], w[10], w[11], w[12], w[13], w[14], w[15]);
}

template <unsigned... masks>
uint64_t CallByMask(unsigned doubles, const void* function, const uint64_t* words,
                    std::integer_sequence<unsigned, masks...>) {
  uint64_t result = 0;
  ((doubles == masks ? (result = CallSlots<masks>(function, words), true) : false) || ...);
  return result;
}

using Word = uint64_t;
#else
// Every handler is cdecl: the caller removes the arguments, so the handler reads the words it
// declares and the rest go unread.
using AnyHandler = uint32_t(KPX_CDECL*)(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t,
                                        uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t,
                                        uint32_t, uint32_t);
using Word = uint32_t;
#endif

}  // namespace

bool CallDeclared(const MethodDefinition* method, bool setter, const std::vector<CallValue>& values,
                  bool hasResult, CallValue::Kind result, uintptr_t* answer) {
  std::vector<Slot> slots;
  Word words[kWords] = {};
  size_t used = 0;
  unsigned doubles = 0;  // the register slots that hold a double (the 64-bit build)
  for (const CallValue& value : values) {
    slots.push_back(SlotOf(value.kind));
    const size_t size = value.kind == CallValue::kDouble ? sizeof(double) / sizeof(Word) : 1;
    if (used + size > kWords) {
      testhost::detail::RecordError("kpx: more arguments than a handler of the catalogue takes");
      return false;
    }
    switch (value.kind) {
      case CallValue::kInt: words[used] = static_cast<Word>(static_cast<HostInteger>(value.i)); break;
      case CallValue::kBool: words[used] = testhost::detail::Pass(value.b); break;
      case CallValue::kDouble:
        memcpy(&words[used], &value.d, sizeof value.d);
        if (used < 4) doubles |= 1u << used;
        break;
      case CallValue::kRef: words[used] = static_cast<Word>(reinterpret_cast<uintptr_t>(value.r)); break;
    }
    used += size;
  }
  const Slot resultSlot = hasResult && !setter ? SlotOf(result) : Slot::Void;
  const void* function =
      testhost::detail::PrepareCall(method, setter, slots.data(), static_cast<int>(slots.size()), resultSlot);
  if (function == nullptr) return false;
  Word raw;
  {
    testhost::detail::CallerFloatingPoint floatingPoint;
#if defined(_WIN64)
    raw = CallByMask(doubles, function, words, std::make_integer_sequence<unsigned, 16>());
#else
    const AnyHandler handler = reinterpret_cast<AnyHandler>(function);
    raw = handler(words[0], words[1], words[2], words[3], words[4], words[5], words[6], words[7], words[8],
                  words[9], words[10], words[11], words[12], words[13], words[14], words[15]);
#endif
  }
  if (resultSlot == Slot::Bool) raw &= 0xFFu;
  else if (testhost::detail::LastResultIsColor()) raw &= 0xFFFFFFFFu;
  *answer = static_cast<uintptr_t>(raw);
  return true;
}
