// From an instance of one of the plug-in's classes to the plug-in's data inside it.
#ifndef KPX_CORE_INSTANCE_H
#define KPX_CORE_INSTANCE_H

#include "core/abi.h"

// The instance's address plus the offset the host stored in the class record, read at each call.
inline uint8_t* instanceData(ObjectRef instance, const ClassDefinition* definition) {
  return reinterpret_cast<uint8_t*>(instance) + definition->instanceDataOffset;
}

#endif
