// Calls into the plug-in's handlers, checked against their declarations.
#include <ctype.h>
#include <string.h>

#include "testhost/host_state.h"

namespace testhost {

namespace {

std::string Trimmed(const std::string& text) {
  size_t begin = text.find_first_not_of(' ');
  if (begin == std::string::npos) return std::string();
  return text.substr(begin, text.find_last_not_of(' ') - begin + 1);
}

}  // namespace

bool ReadDeclaration(const char* text, Declaration* declaration) {
  *declaration = Declaration();
  if (text == nullptr) return false;
  const std::string whole = text;
  declaration->name = whole.substr(0, whole.find_first_of("( "));
  std::string tail = whole;
  size_t open = whole.find('(');
  if (open != std::string::npos) {
    size_t close = whole.find(')', open);
    if (close == std::string::npos) return false;
    std::string list = whole.substr(open + 1, close - open - 1);
    if (!Trimmed(list).empty()) {
      size_t start = 0;
      while (true) {
        size_t comma = list.find(',', start);
        std::string parameter =
            " " + list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        size_t as = parameter.rfind(" as ");
        if (as == std::string::npos) return false;
        declaration->parameterNames.push_back(Trimmed(parameter.substr(0, as)));
        declaration->parameterTypes.push_back(Trimmed(parameter.substr(as + 4)));
        if (comma == std::string::npos) break;
        start = comma + 1;
      }
    }
    tail = whole.substr(close + 1);
  }
  size_t as = tail.rfind(" as ");
  if (as != std::string::npos) {
    declaration->result = Trimmed(tail.substr(as + 4));
    if (declaration->result.empty()) return false;
  }
  return true;
}

}  // namespace testhost

namespace testhost::detail {

namespace {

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

Slot SlotOfType(std::string type) {
  for (char& c : type) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  if (type == "integer" || type == "color") return Slot::Int;
  if (type == "boolean") return Slot::Bool;
  if (type == "double") return Slot::Double;
  if (type == "single" || type.empty()) return Slot::Unsupported;
  return Slot::Ref;
}

struct Signature {
  std::vector<Slot> parameters;
  Slot result = Slot::Void;
};

bool ParseDeclaration(const char* text, Signature* signature) {
  Declaration declaration;
  if (!ReadDeclaration(text, &declaration)) return false;
  for (const std::string& type : declaration.parameterTypes)
    signature->parameters.push_back(SlotOfType(type));
  if (!declaration.result.empty()) signature->result = SlotOfType(declaration.result);
  return true;
}

// True when the method belongs to a registered class or extension (its object comes first),
// false for a registered global method; *registered says whether it was registered at all.
bool FindOwner(const MethodDefinition* method, bool* registered) {
  *registered = true;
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

const void* PrepareCall(const MethodDefinition* method, bool setter, const Slot* arguments, int count,
                        Slot result) {
  const char* what = setter ? "CallSetter" : "Call";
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
  Signature signature;
  if (method->declaration == nullptr || !ParseDeclaration(method->declaration, &signature)) {
    RecordError(label + ": the declaration cannot be read");
    return nullptr;
  }
  std::vector<Slot> expected;
  if (ofObject) expected.push_back(Slot::Ref);
  expected.insert(expected.end(), signature.parameters.begin(), signature.parameters.end());
  Slot expectedResult = signature.result;
  if (setter) {
    if (signature.result == Slot::Void) {
      RecordError(label + ": a method without a result has no value to assign");
      return nullptr;
    }
    expected.push_back(signature.result);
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

}  // namespace testhost::detail
