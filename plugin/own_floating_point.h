// Every function the host calls (method handlers, setters, constructors, destructors and
// REALPluginMain) runs under the plug-in's own floating-point state: the records point at
// OwnFloatingPoint<handler>::Entry, never at the handler itself. Windows' own code is reached
// from handlers that compute nothing (GetDC, CreateDCA and PaintDesktop do floating-point work
// inside the system, and fault there under a host control word that unmasks the precision
// exception), so the rule holds for every handler, not only for those that compute.
//
// Entry opens a FloatingPointScope and calls Run, which the compiler may neither inline nor look
// into, so no arithmetic of the handler can be moved across the scope's instructions. Run takes
// and gives exactly the handler's types, so every argument reaches the handler as the host passed
// it (a boolean's 32-bit slot with its upper bytes, a double's bits). A floating-point result
// would be lost when the host's x87 environment is loaded back, so none is allowed.
#ifndef KPX_PLUGIN_OWN_FLOATING_POINT_H
#define KPX_PLUGIN_OWN_FLOATING_POINT_H

#include <type_traits>

#include "core/abi.h"
#include "host/floating_point_scope.h"

template <auto Handler>
struct OwnFloatingPoint;

template <typename Result, typename... Arguments, Result (*Handler)(Arguments...)>
struct OwnFloatingPoint<Handler> {
  static_assert(!std::is_floating_point_v<Result>,
                "a floating-point result does not survive the host's x87 environment");

  KPX_OWN_FLOATING_POINT static Result Run(Arguments... arguments) { return Handler(arguments...); }

  static Result KPX_CDECL Entry(Arguments... arguments) {
    const FloatingPointScope own;
    return Run(arguments...);
  }
};

// The address the host is given for a handler: its Entry.
#define KPX_ENTRY(handler) reinterpret_cast<const void*>(&OwnFloatingPoint<handler>::Entry)

#endif
