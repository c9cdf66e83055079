// The plug-in's records, filled field by field and by name, so that one table serves the record
// layouts of both builds (version 5 in the 32-bit build, 13 in the 64-bit one); every field not
// named is 0, the host's instanceDataOffset included.
#ifndef KPX_CORE_RECORDS_H
#define KPX_CORE_RECORDS_H

#include "core/abi.h"

constexpr MethodDefinition MethodRecord(const void* handler, const void* setter, const char* declaration) {
  MethodDefinition record{};
  record.handler = handler;
  record.setter = setter;
  record.declaration = declaration;
  return record;
}

constexpr intptr_t kHostAccess = -1;  // the host reads and writes the field itself

// An Integer property that the host reads and writes itself, in the field at that offset.
constexpr PropertyDefinition IntegerProperty(const char* name, size_t fieldOffset) {
  PropertyDefinition record{};
  record.name = name;
  record.typeName = "Integer";
  record.getter = kHostAccess;
  record.setter = kHostAccess;
  record.fieldOffset = static_cast<uint32_t>(fieldOffset);
  return record;
}

// A class or class extension: its name, data size, hooks, properties and methods.
constexpr ClassDefinition ClassRecord(const char* className, size_t dataSize, const void* constructor,
                                      const void* destructor, const PropertyDefinition* properties,
                                      size_t propertyCount, const MethodDefinition* methods,
                                      size_t methodCount) {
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

#endif
