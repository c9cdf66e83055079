// Calls a method of a plug-in class on an instance from what its declaration names, so that a test
// can walk a whole class: integers come from a list in their order, the string and the graphics
// object are given. A thin layer over any_method, which knows every argument list.
#ifndef KPX_TESTS_SUPPORT_METHOD_CALLER_H
#define KPX_TESTS_SUPPORT_METHOD_CALLER_H

#include <string>
#include <vector>

#include "support/any_method.h"

namespace method_caller {

// The name: the declaration up to its first "(" or space.
inline std::string NameOf(const char* declaration) {
  testhost::Declaration parsed;
  testhost::ParseDeclaration(declaration, &parsed);
  return parsed.name;
}

struct Arguments {
  StringRef s = nullptr;
  GraphicsRef g = nullptr;
  std::vector<int32_t> ints;  // in the order of the integer parameters
};

// What came back: an integer or colour in value, a picture in picture.
struct Outcome {
  HostInteger value = 0;
  ObjectRef picture = nullptr;
};

// Calls the method's handler on object o.
inline Outcome CallMethod(const MethodDefinition* m, ObjectRef o, const Arguments& a) {
  const any_method::Entry entry = any_method::Describe("instance", m, false);
  std::vector<any_method::Value> values(entry.parameters.size());
  values[0].r = o;
  size_t nextInt = 0;
  for (size_t i = 1; i < entry.parameters.size(); ++i) {
    const std::string& type = entry.parameters[i];
    if (type == "string") values[i].r = a.s;
    if (type == "graphics") values[i].r = a.g;
    if (any_method::SlotOf(type) == 'i') values[i].i = nextInt < a.ints.size() ? a.ints[nextInt++] : 0;
  }
  const any_method::Outcome outcome = any_method::Call(entry, values);
  return Outcome{outcome.value, outcome.ref};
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
