// A host graphics object's device context, held for the scope that draws with it. Hosts since
// 2016 draw through Direct2D and lend the context only until REALGraphicsReleaseDC, which the
// guard calls on every path out of the scope whenever the host has that entry.
#ifndef KPX_HOST_GRAPHICS_DC_H
#define KPX_HOST_GRAPHICS_DC_H

#include "host/entry_points.h"

class GraphicsDeviceContext {
 public:
  // A nil graphics object has no context, and the host is not asked for one.
  explicit GraphicsDeviceContext(GraphicsRef graphics)
      : graphics_(graphics), dc_(graphics != nullptr ? host::REALGraphicsDC(graphics) : nullptr) {}
  ~GraphicsDeviceContext() {
    if (dc_ != nullptr) host::REALGraphicsReleaseDC(graphics_);
  }
  GraphicsDeviceContext(const GraphicsDeviceContext&) = delete;
  GraphicsDeviceContext& operator=(const GraphicsDeviceContext&) = delete;
  // Null when the host gave none.
  void* dc() const { return dc_; }

 private:
  GraphicsRef graphics_;
  void* dc_;
};

#endif
