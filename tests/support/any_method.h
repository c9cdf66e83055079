// Calls any registered method, or its setter, from its declaration alone, so that a test can walk
// the whole catalogue: every class and extension method (the object first) and every global
// method, the global copies of the extension methods included. The test chooses each argument
// from its declared type; what comes back is sorted by the declared result type.
#ifndef KPX_TESTS_SUPPORT_ANY_METHOD_H
#define KPX_TESTS_SUPPORT_ANY_METHOD_H

#include <gtest/gtest.h>

#include <ctype.h>

#include <string>
#include <vector>

#include "testhost/testhost.h"

namespace any_method {

// One registered method: nullptr as className for a global method. For a class or extension
// method `self` names the class of the object that comes first.
struct Entry {
  const char* className;
  const MethodDefinition* method;
  bool setter;
  std::string name;                     // up to the first "(" or space
  std::vector<std::string> parameters;  // declared types, lower-case, the object's class first
  std::string result;                   // declared result type, lower-case; "" for none
};

inline std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return text;
}

inline Entry Describe(const char* className, const MethodDefinition* method, bool setter) {
  Entry entry{className, method, setter, {}, {}, {}};
  testhost::Declaration declaration;
  EXPECT_TRUE(testhost::ParseDeclaration(method->declaration, &declaration))
      << "unreadable declaration \"" << method->declaration << "\"";
  entry.name = declaration.name;
  if (className != nullptr) entry.parameters.push_back(Lower(className));
  entry.parameters.insert(entry.parameters.end(), declaration.parameters.begin(),
                          declaration.parameters.end());
  entry.result = declaration.result;
  // A setter takes the assigned value last and gives nothing back.
  if (setter) {
    entry.parameters.push_back(entry.result);
    entry.result = "";
  }
  return entry;
}

// Every registered method, then every setter, in the order of registration.
inline std::vector<Entry> Catalogue() {
  std::vector<Entry> entries;
  for (const testhost::RegistrationCall& call : testhost::Registrations()) {
    if (call.kind == testhost::RegistrationCall::Method) {
      entries.push_back(Describe(nullptr, call.method, false));
      if (call.method->setter != nullptr) entries.push_back(Describe(nullptr, call.method, true));
    } else if (call.kind != testhost::RegistrationCall::Version) {
      const ClassDefinition* definition = call.definition;
      for (uint32_t i = 0; i < definition->methodCount; ++i) {
        const MethodDefinition* method = &definition->methods[i];
        entries.push_back(Describe(definition->className, method, false));
        if (method->setter != nullptr) entries.push_back(Describe(definition->className, method, true));
      }
    }
  }
  return entries;
}

// An argument as its declared type travels: integers and colours as int32, booleans, doubles,
// and everything else as a ref.
struct Value {
  int32_t i = 0;
  bool b = false;
  double d = 0;
  ObjectRef r = nullptr;
};

inline char SlotOf(const std::string& type) {
  if (type == "integer" || type == "color") return 'i';
  if (type == "boolean") return 'b';
  if (type == "double") return 'd';
  return 'r';
}

// How a value of the declared type travels in the host's declared call.
inline testhost::CallValue::Kind KindOf(const std::string& type) {
  switch (SlotOf(type)) {
    case 'i': return testhost::CallValue::kInt;
    case 'b': return testhost::CallValue::kBool;
    case 'd': return testhost::CallValue::kDouble;
    default: return testhost::CallValue::kRef;
  }
}

struct Outcome {
  HostInteger value = 0;    // integer or colour; a handle is pointer-sized
  bool flag = false;        // boolean
  ObjectRef ref = nullptr;  // any object: picture, palette, string, memory block
};

// Calls the entry with one value per declared parameter (the object first), through the host's
// declared call: the argument list is read from the declaration, so any signature is called.
inline Outcome Call(const Entry& e, const std::vector<Value>& values) {
  Outcome outcome;
  if (values.size() != e.parameters.size()) {
    ADD_FAILURE() << values.size() << " values for \"" << e.method->declaration << "\"";
    return outcome;
  }
  std::vector<testhost::CallValue> arguments(values.size());
  for (size_t i = 0; i < values.size(); ++i) {
    testhost::CallValue& argument = arguments[i];
    argument.kind = KindOf(e.parameters[i]);
    argument.i = values[i].i;
    argument.b = values[i].b;
    argument.d = values[i].d;
    argument.r = values[i].r;
  }
  uintptr_t answer = 0;
  // A refused call is a host error, which the test's fixture reports; the outcome stays empty. A
  // result is read as an integer, a boolean or a ref; a double result is asked for as a ref, which
  // the host refuses.
  const testhost::CallValue::Kind kind =
      SlotOf(e.result) == 'd' ? testhost::CallValue::kRef : KindOf(e.result);
  if (!testhost::CallDeclared(e.method, e.setter, arguments, !e.result.empty(), kind, &answer) ||
      e.result.empty())
    return outcome;
  if (kind == testhost::CallValue::kInt) {
    // A colour is 32 bits in every host: the upper half of a 64-bit register is not the handler's.
    outcome.value = e.result == "color" ? static_cast<HostInteger>(static_cast<uint32_t>(answer))
                                        : static_cast<HostInteger>(answer);
  } else if (kind == testhost::CallValue::kBool) {
    outcome.flag = answer != 0;
  } else {
    outcome.ref = reinterpret_cast<ObjectRef>(answer);
  }
  return outcome;
}

// "Picture.Rotate(angle as double,background as color) as picture", "setter of ...": for traces.
inline std::string Title(const Entry& e) {
  return std::string(e.setter ? "setter of " : "") + (e.className ? std::string(e.className) + "." : "") +
         e.method->declaration;
}

}  // namespace any_method

#endif
