// Reading a method declaration as the host language writes it, and calling a method with argument
// values chosen at run time from it.
#include <ctype.h>
#include <string.h>

#include <array>
#include <type_traits>
#include <utility>

#include "testhost/testhost.h"

namespace testhost {

namespace {

std::string Trim(const std::string& text) {
  size_t begin = text.find_first_not_of(' ');
  if (begin == std::string::npos) return std::string();
  size_t end = text.find_last_not_of(' ');
  return text.substr(begin, end - begin + 1);
}

// The type after the last " as " of the text, lower-case; false when there is no " as " or no
// type after it.
bool TypeAfterAs(const std::string& text, std::string* type) {
  size_t as = text.rfind(" as ");
  if (as == std::string::npos) return false;
  *type = Trim(text.substr(as + 4));
  for (char& c : *type) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return !type->empty();
}

bool Read(const std::string& d, Declaration* declaration) {
  declaration->name = d.substr(0, d.find_first_of("( "));
  std::string tail = d;
  size_t open = d.find('(');
  if (open != std::string::npos) {
    size_t close = d.find(')', open);
    if (close == std::string::npos) return false;
    const std::string list = d.substr(open + 1, close - open - 1);
    if (!Trim(list).empty()) {
      for (size_t start = 0;;) {
        const size_t comma = list.find(',', start);
        const size_t end = comma == std::string::npos ? list.size() : comma;
        std::string type;
        // A space in front, so that a parameter written as "as type" alone is read as well.
        const std::string parameter = " " + list.substr(start, end - start);
        if (!TypeAfterAs(parameter, &type)) return false;
        declaration->parameters.push_back(type);
        declaration->parameterNames.push_back(Trim(parameter.substr(0, parameter.rfind(" as "))));
        if (comma == std::string::npos) break;
        start = comma + 1;
      }
    }
    tail = d.substr(close + 1);
  }
  if (tail.find(" as ") != std::string::npos && !TypeAfterAs(tail, &declaration->result)) return false;
  return true;
}

using detail::Slot;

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

#if defined(_M_ARM64) || defined(__aarch64__)
// The Windows arm64 convention (AAPCS64): integers and doubles are counted apart. The first eight
// integers travel in X0-X7, the first eight doubles in V0-V7, each in the order of its kind; every
// further argument of either kind takes the next 8-byte stack slot in the order of the arguments,
// a double's bits as they are. So every handler is called through one type: eight uint64_t, eight
// doubles, then the stack words as uint64_t; the caller reserves and removes the stack, so the
// handler reads what it declares and the rest go unread. A result comes back in X0 (a boolean in
// its low byte).
constexpr size_t kRegisters = 8;
using AnyHandler = uint64_t (*)(uint64_t, uint64_t, uint64_t, uint64_t, uint64_t, uint64_t, uint64_t,
                                uint64_t, double, double, double, double, double, double, double, double,
                                uint64_t, uint64_t, uint64_t, uint64_t, uint64_t, uint64_t, uint64_t,
                                uint64_t, uint64_t, uint64_t, uint64_t, uint64_t, uint64_t, uint64_t,
                                uint64_t, uint64_t);

// The arguments sorted by where they travel.
struct Arm64Arguments {
  uint64_t x[kRegisters] = {};
  double v[kRegisters] = {};
  uint64_t stack[kWords] = {};
  size_t xUsed = 0, vUsed = 0, stackUsed = 0;
  bool Add(uint64_t word, bool isDouble) {
    if (isDouble && vUsed < kRegisters) {
      memcpy(&v[vUsed++], &word, sizeof word);
    } else if (!isDouble && xUsed < kRegisters) {
      x[xUsed++] = word;
    } else if (stackUsed < kWords) {
      stack[stackUsed++] = word;
    } else {
      return false;
    }
    return true;
  }
  uint64_t Call(const void* function) const {
    const auto handler = reinterpret_cast<AnyHandler>(const_cast<void*>(function));
    const uint64_t* s = stack;
    return handler(x[0], x[1], x[2], x[3], x[4], x[5], x[6], x[7], v[0], v[1], v[2], v[3], v[4], v[5], v[6],
                   v[7], s[0], s[1], s[2], s[3], s[4], s[5], s[6], s[7], s[8], s[9], s[10], s[11], s[12],
                   s[13], s[14], s[15]);
  }
};

using Word = uint64_t;
#elif defined(_WIN64)
// The Windows x64 convention: the first four arguments travel in registers, each in an integer
// register (RCX, RDX, R8, R9) or, for a double, in the XMM register of its position; every further
// one in an 8-byte stack slot, a double's bits as they are. So a handler is called through a type
// whose first four parameters are uint64_t or double as the values are, and whose twelve others
// are uint64_t; the caller reserves and removes the stack, so the handler reads what it declares
// and the rest go unread. A result comes back in RAX (a boolean in its low byte).
template <size_t Position, unsigned Doubles>
using Parameter = std::conditional_t<((Doubles >> Position) & 1u) != 0, double, uint64_t>;

template <typename T>
T Argument(uint64_t word) {
  T value;
  memcpy(&value, &word, sizeof value);
  return value;
}

template <unsigned Doubles>
uint64_t CallWith(const void* function, const uint64_t* w) {
  using Handler = uint64_t (*)(Parameter<0, Doubles>, Parameter<1, Doubles>, Parameter<2, Doubles>,
                               Parameter<3, Doubles>, uint64_t, uint64_t, uint64_t, uint64_t, uint64_t,
                               uint64_t, uint64_t, uint64_t, uint64_t, uint64_t, uint64_t, uint64_t);
  return reinterpret_cast<Handler>(const_cast<void*>(function))(
      Argument<Parameter<0, Doubles> >(w[0]), Argument<Parameter<1, Doubles> >(w[1]),
      Argument<Parameter<2, Doubles> >(w[2]), Argument<Parameter<3, Doubles> >(w[3]), w[4], w[5], w[6], w[7],
      w[8], w[9], w[10], w[11], w[12], w[13], w[14], w[15]);
}

template <unsigned... Doubles>
constexpr std::array<uint64_t (*)(const void*, const uint64_t*), sizeof...(Doubles)> CallTable(
    std::integer_sequence<unsigned, Doubles...>) {
  return {&CallWith<Doubles>...};
}

// One way to call for each choice of which of the first four arguments are doubles.
constexpr auto kCalls = CallTable(std::make_integer_sequence<unsigned, 16>());

using Word = uint64_t;
#else
// Every handler is cdecl: the caller removes the arguments, so the handler reads the words it
// declares and the rest go unread. A double takes two words.
using AnyHandler = uint32_t(KPX_CDECL*)(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t,
                                        uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t,
                                        uint32_t, uint32_t);
using Word = uint32_t;
#endif

}  // namespace

bool ParseDeclaration(const char* text, Declaration* declaration) {
  Declaration read;
  const bool readable = text != nullptr && Read(text, &read);
  if (!readable) read = Declaration{read.name, {}, {}, {}};
  *declaration = std::move(read);
  return readable;
}

bool CallDeclared(const MethodDefinition* method, bool setter, const std::vector<CallValue>& values,
                  bool hasResult, CallValue::Kind result, uintptr_t* answer) {
  std::vector<Slot> slots;
  Word words[kWords] = {};
  size_t used = 0;
  unsigned doubles = 0;  // which of the first four arguments are doubles, in the x86-64 build
#if defined(_M_ARM64) || defined(__aarch64__)
  Arm64Arguments arm64;
#endif
  for (const CallValue& value : values) {
    slots.push_back(SlotOf(value.kind));
    const size_t size = value.kind == CallValue::kDouble ? sizeof(double) / sizeof(Word) : 1;
    if (used + size > kWords) {
      detail::RecordError("more arguments than a handler of the catalogue takes");
      return false;
    }
    switch (value.kind) {
      case CallValue::kInt: words[used] = static_cast<Word>(value.i); break;
      case CallValue::kBool: words[used] = detail::Pass(value.b); break;
      case CallValue::kDouble:
        memcpy(&words[used], &value.d, sizeof value.d);
        if (used < 4) doubles |= 1u << used;
        break;
      case CallValue::kRef: words[used] = static_cast<Word>(reinterpret_cast<uintptr_t>(value.r)); break;
    }
#if defined(_M_ARM64) || defined(__aarch64__)
    if (!arm64.Add(words[used], value.kind == CallValue::kDouble)) {
      detail::RecordError("more arguments than a handler of the catalogue takes");
      return false;
    }
#endif
    used += size;
  }
  const Slot resultSlot = hasResult && !setter ? SlotOf(result) : Slot::Void;
  const void* function =
      detail::PrepareCall(method, setter, slots.data(), static_cast<int>(slots.size()), resultSlot);
  if (function == nullptr) return false;
  Word returned;
  {
    detail::CallerFloatingPoint floatingPoint;
#if defined(_M_ARM64) || defined(__aarch64__)
    (void)doubles;
    returned = arm64.Call(function);
#elif defined(_WIN64)
    returned = kCalls[doubles](function, words);
#else
    (void)doubles;
    const AnyHandler handler = reinterpret_cast<AnyHandler>(const_cast<void*>(function));
    returned = handler(words[0], words[1], words[2], words[3], words[4], words[5], words[6], words[7],
                       words[8], words[9], words[10], words[11], words[12], words[13], words[14], words[15]);
#endif
  }
  *answer = resultSlot == Slot::Bool ? (returned & 0xFFu) : static_cast<uintptr_t>(returned);
  return true;
}

}  // namespace testhost
