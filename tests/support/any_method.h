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

struct Outcome {
  HostInteger value = 0;    // integer or colour; a handle is pointer-sized
  bool flag = false;        // boolean
  ObjectRef ref = nullptr;  // any object: picture, palette, string, memory block
};

namespace detail {

template <typename R, typename... A>
R Run(const Entry& e, A... args) {
  if (e.setter) {
    testhost::CallSetter(e.method, args...);
    return R();
  }
  return testhost::Call<R>(e.method, args...);
}

// The argument lists that occur in the catalogue, by their slots.
template <typename R>
R ByShape(const Entry& e, const std::string& shape, const std::vector<Value>& v) {
  if (shape.empty()) return Run<R>(e);
  if (shape == "b") return Run<R>(e, v[0].b);
  if (shape == "i") return Run<R>(e, v[0].i);
  if (shape == "r") return Run<R>(e, v[0].r);
  if (shape == "ri") return Run<R>(e, v[0].r, v[1].i);
  if (shape == "rr") return Run<R>(e, v[0].r, v[1].r);
  if (shape == "rii") return Run<R>(e, v[0].r, v[1].i, v[2].i);
  if (shape == "rrii") return Run<R>(e, v[0].r, v[1].r, v[2].i, v[3].i);
  if (shape == "iiii") return Run<R>(e, v[0].i, v[1].i, v[2].i, v[3].i);
  if (shape == "iiib") return Run<R>(e, v[0].i, v[1].i, v[2].i, v[3].b);
  if (shape == "rdi") return Run<R>(e, v[0].r, v[1].d, v[2].i);
  if (shape == "riiii") return Run<R>(e, v[0].r, v[1].i, v[2].i, v[3].i, v[4].i);
  if (shape == "rriiii") return Run<R>(e, v[0].r, v[1].r, v[2].i, v[3].i, v[4].i, v[5].i);
  if (shape == "riiiiii") return Run<R>(e, v[0].r, v[1].i, v[2].i, v[3].i, v[4].i, v[5].i, v[6].i);
  if (shape == "rriiiiiiiii")
    return Run<R>(e, v[0].r, v[1].r, v[2].i, v[3].i, v[4].i, v[5].i, v[6].i, v[7].i, v[8].i, v[9].i, v[10].i);
  if (shape == "rrriiiiiiii")
    return Run<R>(e, v[0].r, v[1].r, v[2].r, v[3].i, v[4].i, v[5].i, v[6].i, v[7].i, v[8].i, v[9].i, v[10].i);
  ADD_FAILURE() << "no way to call \"" << e.method->declaration << "\" with slots \"" << shape << "\"";
  return R();
}

}  // namespace detail

// Calls the entry with one value per declared parameter (the object first).
inline Outcome Call(const Entry& e, const std::vector<Value>& values) {
  std::string shape;
  for (const std::string& type : e.parameters) shape += SlotOf(type);
  Outcome outcome;
  if (values.size() != e.parameters.size()) {
    ADD_FAILURE() << values.size() << " values for \"" << e.method->declaration << "\"";
    return outcome;
  }
  if (e.result.empty()) {
    detail::ByShape<void>(e, shape, values);
  } else if (SlotOf(e.result) == 'i') {
    outcome.value = detail::ByShape<HostInteger>(e, shape, values);
  } else if (SlotOf(e.result) == 'b') {
    outcome.flag = detail::ByShape<bool>(e, shape, values);
  } else {
    outcome.ref = detail::ByShape<ObjectRef>(e, shape, values);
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
