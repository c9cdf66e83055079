// Calls any registered method from the parameter types its declaration names, so that a test can
// walk a whole class: integers come from a list, the string and the graphics object are given.
#ifndef KPX_TESTS_SUPPORT_METHOD_CALLER_H
#define KPX_TESTS_SUPPORT_METHOD_CALLER_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testhost/testhost.h"

namespace method_caller {

// The name: the declaration up to its first "(" or space.
inline std::string NameOf(const char* declaration) {
  std::string d(declaration);
  return d.substr(0, d.find_first_of("( "));
}

// One letter per declared parameter: i integer or color, s string, g graphics, ? anything else.
inline std::string ParameterKinds(const char* declaration) {
  std::string d(declaration), kinds;
  size_t open = d.find('('), close = d.find(')');
  if (open == std::string::npos || close == std::string::npos) return kinds;
  std::string list = d.substr(open + 1, close - open - 1);
  size_t at = 0;
  while (at < list.size()) {
    size_t comma = list.find(',', at);
    std::string parameter = list.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
    std::string type = parameter.substr(parameter.rfind(' ') + 1);
    kinds += type == "integer" || type == "color" ? 'i'
             : type == "string"                   ? 's'
             : type == "graphics"                 ? 'g'
                                                  : '?';
    if (comma == std::string::npos) break;
    at = comma + 1;
  }
  return kinds;
}

// The declared result type, "" for none: what follows the last " as " after the parameters.
inline std::string ResultType(const char* declaration) {
  std::string d(declaration);
  size_t close = d.find(')');
  size_t from = close == std::string::npos ? 0 : close;
  size_t as = d.find(" as ", from);
  return as == std::string::npos ? "" : d.substr(as + 4);
}

struct Arguments {
  StringRef s = nullptr;
  GraphicsRef g = nullptr;
  std::vector<int32_t> ints;  // in the order of the integer parameters
};

// What came back: an integer or colour in value, a picture in picture.
struct Outcome {
  int32_t value = 0;
  ObjectRef picture = nullptr;
};

template <typename R>
R CallAs(const MethodDefinition* m, ObjectRef o, const std::string& kinds, const Arguments& a) {
  std::vector<int32_t> n = a.ints;
  n.resize(6, 0);
  if (kinds.empty()) return testhost::Call<R>(m, o);
  if (kinds == "s") return testhost::Call<R>(m, o, a.s);
  if (kinds == "sii") return testhost::Call<R>(m, o, a.s, n[0], n[1]);
  if (kinds == "ii") return testhost::Call<R>(m, o, n[0], n[1]);
  if (kinds == "iiii") return testhost::Call<R>(m, o, n[0], n[1], n[2], n[3]);
  if (kinds == "iiiiii") return testhost::Call<R>(m, o, n[0], n[1], n[2], n[3], n[4], n[5]);
  if (kinds == "giiii") return testhost::Call<R>(m, o, a.g, n[0], n[1], n[2], n[3]);
  ADD_FAILURE() << "no way to call " << m->declaration;
  return R();
}

// Calls the method's handler on object o.
inline Outcome CallMethod(const MethodDefinition* m, ObjectRef o, const Arguments& a) {
  const std::string kinds = ParameterKinds(m->declaration);
  const std::string result = ResultType(m->declaration);
  Outcome outcome;
  if (result.empty()) {
    CallAs<void>(m, o, kinds, a);
  } else if (result == "integer" || result == "color") {
    outcome.value = CallAs<int32_t>(m, o, kinds, a);
  } else {
    outcome.picture = CallAs<ObjectRef>(m, o, kinds, a);
  }
  return outcome;
}

// The method of a registered class or extension by name, or null.
inline const MethodDefinition* MethodNamed(const char* className, const char* name) {
  const ClassDefinition* definition = testhost::FindClass(className);
  if (definition == nullptr) return nullptr;
  for (uint32_t i = 0; i < definition->methodCount; ++i)
    if (NameOf(definition->methods[i].declaration) == name) return &definition->methods[i];
  return nullptr;
}

}  // namespace method_caller

#endif
