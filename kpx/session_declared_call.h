// A registered method called with argument values chosen at run time, as `kpx call` reads them
// from its command line: the host checks the values against the declaration exactly as it checks
// a call made from compiled code, and then calls the handler or setter by the build's convention
// (cdecl, or Windows x64) in the caller's floating-point state, as testhost::Call does.
#ifndef KPX_KPX_SESSION_DECLARED_CALL_H
#define KPX_KPX_SESSION_DECLARED_CALL_H

#include <stdint.h>

#include <vector>

#include "core/abi.h"

struct CallValue {
  enum Kind { kInt, kBool, kDouble, kRef } kind = kInt;
  HostInteger i = 0;  // an integer, or a colour's 0x00RRGGBB
  bool b = false;
  double d = 0;
  void* r = nullptr;
};

// What the handler gave back: its result as the register holds it, 32 bits in the 32-bit build and
// 64 in the 64-bit one (a bool in the low byte; a colour in the low 32 bits). False, with a host
// error recorded, when the values do not fit the declaration; result says how it is read:
// kInt, kBool or kRef, or anything with none for a method that gives nothing (and for a setter).
bool CallDeclared(const MethodDefinition* method, bool setter, const std::vector<CallValue>& values,
                  bool hasResult, CallValue::Kind result, uintptr_t* answer);

#endif
