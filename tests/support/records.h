// Records for the small plug-ins that tests of the host register by hand, filled field by field so
// that one table serves the record layouts of both builds (version 5 in the 32-bit build, 13 in the
// 64-bit one); every field not named is 0.
#ifndef KPX_TESTS_SUPPORT_RECORDS_H
#define KPX_TESTS_SUPPORT_RECORDS_H

#include "core/abi.h"

namespace records {

inline MethodDefinition Method(const void* handler, const void* setter, const char* declaration) {
  MethodDefinition record{};
  record.handler = handler;
  record.setter = setter;
  record.declaration = declaration;
  return record;
}

// An Integer property that the host reads and writes itself.
inline PropertyDefinition Property(const char* name, uint32_t fieldOffset) {
  PropertyDefinition record{};
  record.name = name;
  record.typeName = "Integer";
  record.getter = -1;
  record.setter = -1;
  record.fieldOffset = fieldOffset;
  return record;
}

inline ClassDefinition Class(const char* className, size_t dataSize, const void* constructor,
                             const void* destructor, const PropertyDefinition* properties,
                             size_t propertyCount, const MethodDefinition* methods, size_t methodCount) {
  ClassDefinition record{};
  record.version = kPluginInterfaceVersion;
  record.className = className;
  record.instanceDataSize = dataSize;
  record.constructor = constructor;
  record.destructor = destructor;
  record.properties = properties;
  record.propertyCount = propertyCount;
  record.methods = methods;
  record.methodCount = methodCount;
  return record;
}

}  // namespace records

#endif
