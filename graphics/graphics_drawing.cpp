// The drawing methods of the graphics extension, through the device context the host keeps for
// the graphics object. The results of the GDI calls are ignored: without a device context they
// fail and nothing is drawn.
#include <windows.h>

#include "graphics/graphics_methods.h"
#include "host/graphics_dc.h"

namespace {

// GDI's coordinate range. Wine's AngleArc corrupts its own heap for a centre beyond it, so such a
// figure is not drawn at all.
constexpr int64_t kGdiCoordinateLimit = 134217727;
// Wine's arc drawing writes past its own buffers from a radius of about 680,000, in both builds
// (tests/wine/wine_angle_arc.cpp shows it with bare GDI calls; docs/HOST.md), so no figure of a
// radius beyond 2^19 - 1 is drawn: that one Wine draws safely with every sweep.
constexpr int64_t kRadiusLimit = 524287;

struct ArcGeometry {
  int32_t centreX;
  int32_t centreY;
  DWORD radius;
  FLOAT start;
  FLOAT sweep;
};

// The centre halves width and height toward zero; the radius is the full width, unsigned; the
// height serves only for the centre, so the figure is always circular.
ArcGeometry ArcFrom(int32_t left, int32_t top, int32_t width, int32_t height, int32_t start, int32_t arc) {
  ArcGeometry g;
  g.centreX = static_cast<int32_t>(static_cast<uint32_t>(left) + static_cast<uint32_t>(width / 2));
  g.centreY = static_cast<int32_t>(static_cast<uint32_t>(top) + static_cast<uint32_t>(height / 2));
  g.radius = static_cast<DWORD>(static_cast<uint32_t>(width));
  g.start = static_cast<FLOAT>(start);
  g.sweep = static_cast<FLOAT>(arc);
  return g;
}

bool Drawable(const ArcGeometry& g) {
  auto inRange = [](int64_t v) { return v >= -kGdiCoordinateLimit && v <= kGdiCoordinateLimit; };
  return inRange(g.centreX) && inRange(g.centreY) && g.radius <= kRadiusLimit;
}

// What both arc methods do first: the device context of a graphics object that is not nil, and
// the figure, when it is one to draw; then the figure itself, from the centre.
template <void (*draw)(HDC, const ArcGeometry&)>
void DrawFigure(GraphicsRef g, HostInteger left, HostInteger top, HostInteger width, HostInteger height,
                HostInteger start, HostInteger arc) {
  if (g == nullptr) return;
  const GraphicsDeviceContext context(g);
  const ArcGeometry a = ArcFrom(ClampInteger(left), ClampInteger(top), ClampInteger(width),
                                ClampInteger(height), ClampInteger(start), ClampInteger(arc));
  if (!Drawable(a)) return;
  draw(static_cast<HDC>(context.dc()), a);
}

// A line from the centre to the start of the arc, then the arc, in the current pen; the current
// position is left at the end of the arc.
void RadiusAndArc(HDC dc, const ArcGeometry& a) {
  MoveToEx(dc, a.centreX, a.centreY, nullptr);
  AngleArc(dc, a.centreX, a.centreY, a.radius, a.start, a.sweep);
}

// A sector outlined in the current pen and filled grey. The grey stock brush stays selected: the
// brush selected before is not restored.
void Sector(HDC dc, const ArcGeometry& a) {
  BeginPath(dc);
  SelectObject(dc, GetStockObject(GRAY_BRUSH));
  RadiusAndArc(dc, a);
  LineTo(dc, a.centreX, a.centreY);
  EndPath(dc);
  StrokeAndFillPath(dc);
}

}  // namespace

// The angles become FLOATs, which can be inexact, and GDI computes the arc in floating point,
// under the plug-in's own state, as every handler runs.
void KPX_CDECL GraphicsDrawArc(GraphicsRef g, HostInteger left, HostInteger top, HostInteger width,
                               HostInteger height, HostInteger start, HostInteger arc) {
  DrawFigure<RadiusAndArc>(g, left, top, width, height, start, arc);
}

void KPX_CDECL GraphicsFillArc(GraphicsRef g, HostInteger left, HostInteger top, HostInteger width,
                               HostInteger height, HostInteger start, HostInteger arc) {
  DrawFigure<Sector>(g, left, top, width, height, start, arc);
}

// A nil graphics object (the global copies can be called with one) has no device context, and
// the host is not asked for one: it would have to follow a nil reference.
void KPX_CDECL GraphicsPaintDesktop(GraphicsRef g) {
  if (g == nullptr) return;
  const GraphicsDeviceContext context(g);
  PaintDesktop(static_cast<HDC>(context.dc()));
}
