// A registered method called with argument values chosen at run time, as `kpx call` reads them
// from its command line: the host checks the values against the declaration exactly as it checks
// a call made from compiled code, and then calls the handler or setter cdecl in the caller's
// floating-point state, as testhost::Call does.
#ifndef KPX_KPX_SESSION_DECLARED_CALL_H
#define KPX_KPX_SESSION_DECLARED_CALL_H

#include <stdint.h>

#include <vector>

#include "core/abi.h"

struct CallValue {
  enum Kind { kInt, kBool, kDouble, kRef } kind = kInt;
  int32_t i = 0;
  bool b = false;
  double d = 0;
  void* r = nullptr;
};

// What the handler gave back: its result, pointer-sized (a 32-bit host's Integer or a 64-bit
// host's; a bool in the low byte, a colour in the low 32 bits). False, with a host
// error recorded, when the values do not fit the declaration; result says how it is read:
// kInt, kBool or kRef, or anything with none for a method that gives nothing (and for a setter).
bool CallDeclared(const MethodDefinition* method, bool setter, const std::vector<CallValue>& values,
                  bool hasResult, CallValue::Kind result, uintptr_t* answer);

#endif
