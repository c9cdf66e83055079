// Wine's AngleArc without the plug-in: the bare GDI calls that show where Wine's arc drawing
// writes past its own buffers. Built beside the tests and never run by them, since it ends the
// process when Wine fails.
//
//   wine_angle_arc RADIUS [SWEEP]   one MoveToEx and AngleArc, centred on a 13 x 9 32-bit DIB
//                                   section, then every heap validated: prints "drawn, heaps
//                                   whole" or "drawn, a heap is damaged", or never returns
//   wine_angle_arc soak SEED CALLS [LIMIT [PEN]]
//                                   the soak's graphics calls: DrawArc's and FillArc's GDI calls
//                                   on the soak's small DIB sections (1 to 32 bits), with the
//                                   soak's arguments (mostly -20 to 60, now and then any 32-bit
//                                   value), skipping a radius beyond LIMIT (524287 unless told) and
//                                   a centre beyond GDI's 27-bit range, as the plug-in does; the
//                                   heaps validated every 250 calls; screenshots and the desktop
//                                   painted now and then, as the soak does; PEN: a pen that wide
//                                   in every device context (PS_INSIDEFRAME when negative)
//   wine_angle_arc frames SEED CALLS [WIDTH [SHAPE [ORDERED]]]
//                                   what the QuickTime stand-in paints for QuickDraw's frames: a
//                                   rectangle, an ellipse, a rounded rectangle or an arc (SHAPE 0
//                                   to 3, any unless told) with a PS_INSIDEFRAME pen WIDTH wide,
//                                   over corners made as the soak makes them (in any order, or
//                                   ordered); 64-bit Wine's Arc damages its heap with any width
//                                   above 1 (docs/HOST.md)
#include <windows.h>

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <random>
#include <utility>
#include <vector>

namespace {

bool HeapsValid() {
  HANDLE heaps[256];
  const DWORD count = GetProcessHeaps(256, heaps);
  for (DWORD i = 0; i < count && i < 256; ++i)
    if (!HeapValidate(heaps[i], 0, nullptr)) return false;
  return true;
}

struct Surface {
  HDC dc;
  HBITMAP section;
};

// A DIB section of the size and depth, with a grey table at 8 bits or less, in a memory DC.
Surface MakeSurface(int32_t width, int32_t height, int32_t depth, bool topDown) {
  std::vector<uint8_t> info(sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD));
  auto* header = reinterpret_cast<BITMAPINFOHEADER*>(info.data());
  header->biSize = sizeof *header;
  header->biWidth = width;
  header->biHeight = topDown ? -height : height;
  header->biPlanes = 1;
  header->biBitCount = static_cast<WORD>(depth);
  header->biCompression = BI_RGB;
  auto* table = reinterpret_cast<RGBQUAD*>(info.data() + sizeof *header);
  const int entries = depth <= 8 ? 1 << depth : 0;
  for (int i = 0; i < entries; ++i) {
    const auto grey = static_cast<BYTE>(i * 255 / (entries - 1));
    table[i] = RGBQUAD{grey, grey, grey, 0};
  }
  void* bits = nullptr;
  Surface s;
  s.dc = CreateCompatibleDC(nullptr);
  s.section =
      CreateDIBSection(s.dc, reinterpret_cast<BITMAPINFO*>(info.data()), DIB_RGB_COLORS, &bits, nullptr, 0);
  SelectObject(s.dc, s.section);
  return s;
}

// The plug-in's geometry: the centre halves the width and height toward zero, the radius is the
// whole width taken as unsigned.
bool Arc(HDC dc, int32_t left, int32_t top, int32_t width, int32_t height, int32_t start, int32_t sweep,
         bool fill, int64_t limit) {
  const auto cx = static_cast<int32_t>(static_cast<uint32_t>(left) + static_cast<uint32_t>(width / 2));
  const auto cy = static_cast<int32_t>(static_cast<uint32_t>(top) + static_cast<uint32_t>(height / 2));
  const auto radius = static_cast<DWORD>(width);
  const int64_t range = 134217727;
  if (cx < -range || cx > range || cy < -range || cy > range || radius > limit) return false;
  if (fill) {
    BeginPath(dc);
    SelectObject(dc, GetStockObject(GRAY_BRUSH));
  }
  MoveToEx(dc, cx, cy, nullptr);
  AngleArc(dc, cx, cy, radius, static_cast<FLOAT>(start), static_cast<FLOAT>(sweep));
  if (fill) {
    LineTo(dc, cx, cy);
    EndPath(dc);
    StrokeAndFillPath(dc);
  }
  return true;
}

void Capture(HDC into) {
  HDC screen = GetDC(nullptr);
  BitBlt(into, 0, 0, 3, 5, screen, 0, 0, SRCCOPY);
  ReleaseDC(nullptr, screen);
}

int Soak(uint32_t seed, int calls, int64_t limit, int penWidth) {
  const struct {
    int32_t width, height, depth;
  } kinds[] = {{1, 1, 1}, {7, 5, 4}, {13, 9, 8}, {4, 11, 16}, {1, 1, 32}, {3, 5, 8}};
  std::vector<Surface> surfaces;
  for (const auto& k : kinds)
    surfaces.push_back(MakeSurface(k.width, k.height, k.depth, (k.depth + k.width) % 2 != 0));
  // A pen of the width given, solid (or, for a negative width, PS_INSIDEFRAME), as a program's
  // graphics may hold one.
  if (penWidth != 0)
    for (const Surface& s : surfaces)
      SelectObject(s.dc, CreatePen(penWidth > 0 ? PS_SOLID : PS_INSIDEFRAME,
                                   penWidth > 0 ? penWidth : -penWidth, RGB(1, 2, 3)));
  std::mt19937 random(seed);
  auto between = [&](int32_t low, int32_t high) {
    return std::uniform_int_distribution<int32_t>(low, high)(random);
  };
  auto integer = [&]() { return between(0, 99) < 3 ? static_cast<int32_t>(random()) : between(-20, 60); };
  int drawn = 0;
  for (int i = 1; i <= calls; ++i) {
    const Surface& s = surfaces[static_cast<size_t>(between(0, static_cast<int32_t>(surfaces.size()) - 1))];
    if (between(0, 2) == 0) {
      PaintDesktop(s.dc);  // the soak's third graphics method, into the same device contexts
      continue;
    }
    const bool fill = between(0, 1) == 1;
    const int32_t left = integer(), top = integer(), width = integer(), height = integer();
    const int32_t start = integer(), sweep = integer();
    if (Arc(s.dc, left, top, width, height, start, sweep, fill, limit)) ++drawn;
    // A screenshot now and then, as the soak takes them: the display driver's own memory is then
    // used, and a write past Wine's buffers shows there first.
    if (i % 50 == 0) Capture(surfaces.back().dc);
    if (i % 250 == 0 && !HeapsValid()) {
      printf("seed %u: a heap is damaged after call %d (%d drawn)\n", seed, i, drawn);
      return 1;
    }
  }
  printf("seed %u: %d calls, %d drawn, heaps whole\n", seed, calls, drawn);
  return 0;
}

// The frames a QuickDraw stand-in paints: a small 24-bit DIB section, a one-pixel PS_INSIDEFRAME
// pen and no brush, then a rectangle, an ellipse, a rounded rectangle or an arc over a rectangle
// of 16-bit corners made as the soak makes them (x, y, width, height mostly -20 to 60, now and
// then any 32-bit value taken to 16 bits), corners in any order.
int Frames(uint32_t seed, int calls, int width, int onlyShape, bool ordered) {
  std::mt19937 random(seed);
  auto between = [&](int32_t low, int32_t high) {
    return std::uniform_int_distribution<int32_t>(low, high)(random);
  };
  auto integer = [&]() { return between(0, 99) < 3 ? static_cast<int32_t>(random()) : between(-20, 60); };
  auto low16 = [](int32_t v) {
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(v) & 0xFFFFu));
  };
  for (int i = 1; i <= calls; ++i) {
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = between(1, 12);
    info.bmiHeader.biHeight = -between(1, 12);
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    void* bits = nullptr;
    HBITMAP section = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, section);
    HPEN pen = CreatePen(PS_INSIDEFRAME, width, RGB(1, 2, 3));
    HGDIOBJ oldPen = SelectObject(dc, pen);
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    const int32_t x = integer(), y = integer(), w = integer(), h = integer();
    int left = low16(x), top = low16(y), right = low16(x + w), bottom = low16(y + h);
    if (ordered && left > right) std::swap(left, right);
    if (ordered && top > bottom) std::swap(top, bottom);
    const int shape = onlyShape >= 0 ? onlyShape : between(0, 3);
    if (shape == 0) Rectangle(dc, left, top, right, bottom);
    else if (shape == 1) Ellipse(dc, left, top, right, bottom);
    else if (shape == 2) RoundRect(dc, left, top, right, bottom, low16(integer()), low16(integer()));
    else
      Arc(dc, left, top, right, bottom, between(-30, 90), between(-30, 90), between(-30, 90),
          between(-30, 90));
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(pen);
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(section);
    if (i % 100 == 0 && !HeapsValid()) {
      printf("seed %u: a heap is damaged after frame %d\n", seed, i);
      return 1;
    }
  }
  printf("seed %u: %d frames, heaps whole\n", seed, calls);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  setvbuf(stdout, nullptr, _IONBF, 0);
  if (argc >= 4 && strcmp(argv[1], "frames") == 0)
    return Frames(static_cast<uint32_t>(strtoul(argv[2], nullptr, 10)), atoi(argv[3]),
                  argc >= 5 ? atoi(argv[4]) : 1, argc >= 6 ? atoi(argv[5]) : -1,
                  argc >= 7 && atoi(argv[6]) != 0);
  if (argc >= 4 && strcmp(argv[1], "soak") == 0)
    return Soak(static_cast<uint32_t>(strtoul(argv[2], nullptr, 10)), atoi(argv[3]),
                argc >= 5 ? strtoll(argv[4], nullptr, 10) : 524287, argc >= 6 ? atoi(argv[5]) : 0);
  if (argc < 2) {
    fprintf(stderr, "usage: wine_angle_arc RADIUS [SWEEP] | soak SEED CALLS [LIMIT]\n");
    return 2;
  }
  const auto radius = static_cast<DWORD>(strtoul(argv[1], nullptr, 10));
  const FLOAT sweep = argc >= 3 ? static_cast<FLOAT>(atof(argv[2])) : 90.0f;
  const Surface s = MakeSurface(13, 9, 32, false);
  printf("AngleArc radius %lu, sweep %g\n", static_cast<unsigned long>(radius), static_cast<double>(sweep));
  MoveToEx(s.dc, 6, 4, nullptr);
  AngleArc(s.dc, 6, 4, radius, 0.0f, sweep);
  printf("drawn, %s\n", HeapsValid() ? "heaps whole" : "a heap is damaged");
  return 0;
}
