// A registered method called with argument values chosen at run time, as `kpx call` reads them
// from its command line: the project's host's declared call (testhost::CallDeclared), which checks
// the values against the declaration exactly as it checks a call made from compiled code, and
// calls the handler or setter by the build's convention in the caller's floating-point state.
#ifndef KPX_KPX_SESSION_DECLARED_CALL_H
#define KPX_KPX_SESSION_DECLARED_CALL_H

#include "testhost/testhost.h"

using CallValue = testhost::CallValue;
using testhost::CallDeclared;

#endif
