// The graphics methods drawing through the host's device context into a 32-bit picture.
#include <windows.h>

#include <math.h>

#include <string>
#include <vector>

#include "support/plugin_fixture.h"

namespace {

const char* const kDrawArc =
    "DrawArc(left as integer,top as integer,width as integer,height as integer,start as integer,arc as integer)";
const char* const kFillArc =
    "FillArc(left as integer,top as integer,width as integer,height as integer,start as integer,arc as integer)";
const char* const kPaintDesktop = "PaintDesktop";

constexpr int32_t kWidth = 211;
constexpr int32_t kHeight = 173;
constexpr uint32_t kWhite = 0x00FFFFFF;
constexpr uint32_t kPenColor = 0x001020C0;  // the test's own pen, so no default colour passes for it
constexpr uint32_t kGrey = 0x00808080;
constexpr double kPi = 3.14159265358979323846;

struct Pixel {
  int32_t x, y;
  uint32_t color;
};

// A white 32-bit picture stored top-down (stored row r is visible row r) whose device context
// has a one-pixel pen of kPenColor selected.
class GraphicsTest : public PluginTest {
 protected:
  void SetUp() override {
    PluginTest::SetUp();
    picture_ = Keep(testhost::NewPicture(kWidth, kHeight, 32, testhost::RowOrder::TopDown));
    ASSERT_NE(picture_, nullptr);
    testhost::WritePixels32(picture_, std::vector<uint32_t>(kWidth * kHeight, kWhite));
    // The host's own view of the graphics object and its context: a host that lends contexts
    // does not count these as the plug-in's.
    graphics_ = testhost::PictureGraphics(picture_);
    ASSERT_NE(graphics_, nullptr);
    dc_ = static_cast<HDC>(testhost::GraphicsDC(graphics_));
    ASSERT_NE(dc_, nullptr);
    pen_ = CreatePen(PS_SOLID, 1, RGB(0x10, 0x20, 0xC0));
    previousPen_ = SelectObject(dc_, pen_);
  }
  void TearDown() override {
    if (dc_ != nullptr) SelectObject(dc_, previousPen_);
    if (pen_ != nullptr) DeleteObject(pen_);
    PluginTest::TearDown();
  }

  void Draw(const char* declaration, int32_t left, int32_t top, int32_t width, int32_t height, int32_t start,
            int32_t arc) {
    testhost::Invoke<void>("graphics", declaration, graphics_, left, top, width, height, start, arc);
  }

  // The pixels that are no longer white.
  std::vector<Pixel> Changed() const {
    const std::vector<uint32_t> words = testhost::ReadPixels32(picture_);
    std::vector<Pixel> changed;
    for (int32_t y = 0; y < kHeight; ++y)
      for (int32_t x = 0; x < kWidth; ++x)
        if (words[y * kWidth + x] != kWhite) changed.push_back({x, y, words[y * kWidth + x] & 0xFFFFFFu});
    return changed;
  }
  uint32_t At(int32_t x, int32_t y) const { return testhost::ColorAt(picture_, y, x); }
  // True when a pixel of the colour lies within one pixel of (x, y).
  bool Near(double x, double y, uint32_t color) const {
    for (int32_t dy = -1; dy <= 1; ++dy)
      for (int32_t dx = -1; dx <= 1; ++dx) {
        const int32_t px = static_cast<int32_t>(lround(x)) + dx, py = static_cast<int32_t>(lround(y)) + dy;
        if (px >= 0 && py >= 0 && px < kWidth && py < kHeight && At(px, py) == color) return true;
      }
    return false;
  }

  PictureRef picture_ = nullptr;
  GraphicsRef graphics_ = nullptr;
  HDC dc_ = nullptr;
  HPEN pen_ = nullptr;
  HGDIOBJ previousPen_ = nullptr;
};

struct ArcCase {
  int32_t left, top, width, height;
  int32_t centreX, centreY, radius;
};

// A radius line from the centre to the start of the arc, then the arc, in the pen, nothing more.
// Start 0, arc 90: the line goes right along the centre's row and the arc turns up from its end.
TEST_F(GraphicsTest, DrawArcIsARadiusLineAndAnArcAroundTheHalvedCentre) {
  const ArcCase cases[] = {
      {10, 20, 100, 50, 60, 45, 100},
      {0, 20, 101, 50, 50, 45, 101},  // odd width: the centre halves toward zero, the radius stays whole
      {0, 30, 101, 31, 50, 45, 101},  // odd height likewise
  };
  for (const ArcCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "left " << c.left << " width " << c.width << " height " << c.height);
    testhost::WritePixels32(picture_, std::vector<uint32_t>(kWidth * kHeight, kWhite));
    Draw(kDrawArc, c.left, c.top, c.width, c.height, 0, 90);

    // The line starts at the centre exactly. Wine rounds the arc's start to the pixel grid of the
    // arc's bounding box, so the line may end a row off its own.
    EXPECT_EQ(At(c.centreX, c.centreY), kPenColor);
    EXPECT_EQ(At(c.centreX - 1, c.centreY), kWhite);
    EXPECT_EQ(At(c.centreX, c.centreY + 1), kWhite);
    EXPECT_EQ(At(c.centreX, c.centreY - 1), kWhite);
    for (int32_t x = c.centreX; x <= c.centreX + c.radius - 1; ++x)
      ASSERT_TRUE(At(x, c.centreY) == kPenColor || At(x, c.centreY - 1) == kPenColor) << x;
    EXPECT_EQ(At(c.centreX + c.radius + 2, c.centreY), kWhite);
    EXPECT_EQ(At(c.centreX + c.radius + 2, c.centreY - 1), kWhite);
    // The visible part of the arc, up to where it leaves the picture's top.
    for (int degrees = 3; degrees <= 25; degrees += 2) {
      const double a = degrees * kPi / 180;
      EXPECT_TRUE(Near(c.centreX + c.radius * cos(a), c.centreY - c.radius * sin(a), kPenColor)) << degrees;
    }
    const std::vector<Pixel> changed = Changed();
    ASSERT_FALSE(changed.empty());
    for (const Pixel& p : changed) {
      EXPECT_EQ(p.color, kPenColor) << p.x << "," << p.y;
      const bool onLine =
          (p.y == c.centreY || p.y == c.centreY - 1) && p.x >= c.centreX && p.x <= c.centreX + c.radius;
      const double distance = hypot(p.x - c.centreX, p.y - c.centreY);
      const bool onArc = fabs(distance - c.radius) <= 1.5 && p.x >= c.centreX - 1 && p.y <= c.centreY + 1;
      EXPECT_TRUE(onLine || onArc) << p.x << "," << p.y;
    }
  }
}

TEST_F(GraphicsTest, DrawArcHeightMovesOnlyTheCentre) {
  // Arc -90 turns downward, so both figures lie wholly inside the picture.
  Draw(kDrawArc, 10, 20, 100, 50, 0, -90);
  const std::vector<Pixel> first = Changed();
  testhost::WritePixels32(picture_, std::vector<uint32_t>(kWidth * kHeight, kWhite));
  Draw(kDrawArc, 10, 20, 100, 71, 0, -90);  // centre 10 rows lower (71 halves to 35)
  const std::vector<Pixel> second = Changed();
  ASSERT_GT(first.size(), 150u);
  ASSERT_EQ(first.size(), second.size());
  for (size_t i = 0; i < first.size(); ++i) {
    EXPECT_EQ(second[i].x, first[i].x);
    EXPECT_EQ(second[i].y, first[i].y + 10);
    EXPECT_EQ(second[i].color, first[i].color);
  }
  // The arc ends a radius below the centre: its lowest row is 145, or 144 in Wine's rounding.
  int32_t lowest = 0;
  for (const Pixel& p : first) lowest = p.y > lowest ? p.y : lowest;
  EXPECT_GE(lowest, 144);
  EXPECT_LE(lowest, 145);
}

TEST_F(GraphicsTest, FillArcIsAGreySectorOutlinedInThePenAndLeavesTheGreyBrushSelected) {
  ASSERT_EQ(GetCurrentObject(dc_, OBJ_BRUSH), GetStockObject(WHITE_BRUSH));
  Draw(kFillArc, 10, 20, 100, 50, 0, -90);  // centre (60, 45), radius 100, the quarter below-right
  EXPECT_EQ(GetCurrentObject(dc_, OBJ_BRUSH), GetStockObject(GRAY_BRUSH));

  // Interior.
  for (int radius = 10; radius <= 90; radius += 20)
    for (int degrees = 10; degrees <= 80; degrees += 10) {
      const double a = degrees * kPi / 180;
      const double x = 60 + radius * cos(a), y = 45 + radius * sin(a);
      EXPECT_EQ(At(static_cast<int32_t>(lround(x)), static_cast<int32_t>(lround(y))), kGrey)
          << radius << "@" << degrees;
    }
  // Outline: both radii and the arc.
  for (int32_t x = 62; x <= 158; ++x) ASSERT_EQ(At(x, 45), kPenColor) << x;
  for (int32_t y = 47; y <= 143; ++y) ASSERT_EQ(At(60, y), kPenColor) << y;
  EXPECT_TRUE(Near(60 + 100 * cos(kPi / 4), 45 + 100 * sin(kPi / 4), kPenColor));
  // Outside.
  EXPECT_EQ(At(40, 100), kWhite);
  EXPECT_EQ(At(100, 30), kWhite);
  EXPECT_EQ(At(140, 125), kWhite);
  for (const Pixel& p : Changed()) {
    EXPECT_TRUE(p.color == kPenColor || p.color == kGrey) << p.x << "," << p.y;
    EXPECT_TRUE(p.x >= 59 && p.y >= 44 && hypot(p.x - 60, p.y - 45) <= 101.5) << p.x << "," << p.y;
  }

  // A later fill through the same device context that selects no brush of its own comes out grey.
  Rectangle(dc_, 150, 150, 160, 160);
  GdiFlush();
  EXPECT_EQ(At(155, 155), kGrey);
}

TEST_F(GraphicsTest, FillArcWithAnOddWidthCentresByHalvingTowardZero) {
  Draw(kFillArc, 0, 20, 101, 50, 0, -90);  // centre (50, 45), radius 101
  EXPECT_EQ(At(50, 100), kPenColor);
  EXPECT_EQ(At(49, 100), kWhite);
  EXPECT_EQ(At(51, 100), kGrey);
  EXPECT_TRUE(Near(151, 45, kPenColor));
  EXPECT_EQ(At(153, 46), kWhite);
}

// A radius or centre past GDI's 27-bit coordinate range draws nothing: Wine's AngleArc would
// corrupt its heap. A negative width is such a radius, taken as unsigned.
TEST_F(GraphicsTest, FiguresPastTheCoordinateRangeAreNotDrawn) {
  const struct {
    int32_t left, top, width, height;
  } cases[] = {
      {120, 20, -101, 50},
      {200000000, 20, 100, 50},
      {10, -300000000, 100, 50},
      {0, 0, 134217728, 2},
  };
  for (const auto& c : cases) {
    Draw(kDrawArc, c.left, c.top, c.width, c.height, 0, 90);
    Draw(kFillArc, c.left, c.top, c.width, c.height, 0, 90);
    EXPECT_TRUE(Changed().empty()) << c.left << "," << c.top << "," << c.width;
    EXPECT_EQ(GetCurrentObject(dc_, OBJ_BRUSH), GetStockObject(WHITE_BRUSH));
  }
  // The device context still works afterwards.
  Draw(kDrawArc, 10, 20, 100, 50, 0, 90);
  EXPECT_EQ(At(100, 45), kPenColor);
}

// Wine's arc drawing writes past its buffers from a radius of about 680,000 in both builds
// (tests/wine/wine_angle_arc.cpp), so neither draws a figure of a radius beyond 2^19 - 1; one of
// that radius is drawn, whatever its sweep. The 32-bit DLL drew up to GDI's range before, and its
// host died at 700,000.
TEST_F(GraphicsTest, ARadiusBeyond524287IsNotDrawn) {
  for (int32_t width : {524288, 700000, 1000000, 100000000, 134217727}) {
    Draw(kDrawArc, 0, 0, width, 2, 0, 90);
    Draw(kFillArc, 0, 0, width, 2, 0, 90);
    EXPECT_TRUE(Changed().empty()) << width;
    EXPECT_EQ(GetCurrentObject(dc_, OBJ_BRUSH), GetStockObject(WHITE_BRUSH)) << width;
  }
  Draw(kDrawArc, 100 - 524287 - 524287 / 2, 30, 524287, 2, -2, 4);
  EXPECT_FALSE(Changed().empty()) << "the arc of radius 524287 crosses the picture";
  testhost::WritePixels32(picture_, std::vector<uint32_t>(kWidth * kHeight, kWhite));
  Draw(kFillArc, 100 - 524287 - 524287 / 2, 30, 524287, 2, -2, 4);
  EXPECT_FALSE(Changed().empty()) << "the sector of radius 524287 crosses the picture";
  Draw(kDrawArc, 10, 20, 100, 50, 0, 466465667);
  EXPECT_EQ(At(100, 45), kPenColor);
}

TEST_F(GraphicsTest, PaintDesktopPaintsThePicture) {
  const std::vector<uint32_t> before(kWidth * kHeight, 0x00123456);
  testhost::WritePixels32(picture_, before);
  testhost::Invoke<void>("graphics", kPaintDesktop, graphics_);
  EXPECT_NE(testhost::ReadPixels32(picture_), before);
}

TEST_F(GraphicsTest, WithoutADeviceContextNothingIsDrawn) {
  testhost::WithholdEntry("REALGraphicsDC");
  Draw(kDrawArc, 10, 20, 100, 50, 0, 90);
  Draw(kFillArc, 10, 20, 100, 50, 0, 90);
  testhost::Invoke<void>("graphics", kPaintDesktop, graphics_);
  EXPECT_TRUE(Changed().empty());
}

TEST_F(GraphicsTest, ANilGraphicsObjectDrawsNothingAndIsNeverHandedToTheHost) {
  const char* const copies[] = {
      "DrawArc(o as graphics, left as integer,top as integer,width as integer,height as integer,start as integer,arc as integer)",
      "FillArc(o as graphics, left as integer,top as integer,width as integer,height as integer,start as integer,arc as integer)",
  };
  for (const char* copy : copies)
    testhost::Invoke<void>(nullptr, copy, GraphicsRef{nullptr}, 10, 20, 100, 50, 0, 90);
  testhost::Invoke<void>(nullptr, "PaintDesktop(o as graphics)", GraphicsRef{nullptr});
  Draw(kDrawArc, 10, 20, 100, 50, 0, 90);  // the real one still draws
  EXPECT_TRUE(testhost::Errors().empty()) << testhost::Errors()[0];
  for (const std::string& call : testhost::CallLog())
    EXPECT_EQ(call.find("REALGraphicsDC(nil)"), std::string::npos);
  EXPECT_EQ(At(100, 45), kPenColor);
}

}  // namespace
