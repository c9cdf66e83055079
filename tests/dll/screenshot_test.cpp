// Screenshots against known screen content: a topmost window covering the whole screen shows a
// pattern with a distinct colour in every pixel, and the captures must give exactly its pixels.
#include <windows.h>

#include <stdint.h>

#include <string>
#include <vector>

#include "support/bitmap_pixels.h"
#include "support/plugin_fixture.h"

namespace {

const char* const kScreenshotRect =
    "ScreenshotRect(left as integer, top as integer, width as integer, height as integer) as picture";
const char* const kScreenshot = "Screenshot as picture";

PictureRef ScreenshotRect(int32_t left, int32_t top, int32_t width, int32_t height) {
  return testhost::Invoke<PictureRef>(nullptr, kScreenshotRect, left, top, width, height);
}

int ScreenCaps(int index) {
  HDC dc = CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
  int value = GetDeviceCaps(dc, index);
  DeleteDC(dc);
  return value;
}

// 0x00RRGGBB, distinct for every (x, y) below 2048.
uint32_t DeepPattern(int x, int y) {
  uint32_t blue = (static_cast<uint32_t>(x >> 8 & 7) | static_cast<uint32_t>(y >> 8 & 7) << 3) ^ 0x96u;
  return static_cast<uint32_t>(x & 0xFF) << 16 | static_cast<uint32_t>(y & 0xFF) << 8 | blue;
}

// Colours a palette screen shows as they are: the pure ones among its static colours.
uint32_t PalettePattern(int x, int y) {
  static const uint32_t kColours[] = {0x000000, 0xFF0000, 0x00FF00, 0xFFFF00,
                                      0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
  return kColours[(x * 3 + y * 5) % 8];
}

uint32_t (*gPattern)(int, int) = DeepPattern;

LRESULT CALLBACK PatternProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_ERASEBKGND) return 1;
  if (message != WM_PAINT) return DefWindowProcA(window, message, wparam, lparam);
  RECT client;
  GetClientRect(window, &client);
  int width = client.right, height = client.bottom;
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) pixels[static_cast<size_t>(y * width + x)] = gPattern(x, y);
  const BITMAPINFO info = TopDown32Info(width, height);
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window, &paint);
  SetDIBitsToDevice(dc, 0, 0, static_cast<DWORD>(width), static_cast<DWORD>(height), 0, 0, 0,
                    static_cast<UINT>(height), pixels.data(), &info, DIB_RGB_COLORS);
  EndPaint(window, &paint);
  return 0;
}

void PumpMessages() {
  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
}

// What the screen shows at (x, y), read by the test itself.
uint32_t ScreenColour(int x, int y) {
  HDC dc = GetDC(nullptr);
  COLORREF colour = GetPixel(dc, x, y);
  ReleaseDC(nullptr, dc);
  return (colour & 0xFF) << 16 | (colour & 0xFF00) | (colour >> 16 & 0xFF);
}

// ctest runs test programs side by side: one pattern window on the screen at a time (kpx's demo
// shows its test card under the same mutex).
HANDLE gScreenMutex = nullptr;

// A topmost window over the whole screen, painted with the pattern, up for one test suite.
HWND ShowPattern(uint32_t (*pattern)(int, int)) {
  gScreenMutex = CreateMutexA(nullptr, FALSE, "KPXPicturePluginScreenTests");
  if (gScreenMutex != nullptr && WaitForSingleObject(gScreenMutex, 240000) == WAIT_TIMEOUT) {
    CloseHandle(gScreenMutex);
    gScreenMutex = nullptr;
    return nullptr;
  }
  gPattern = pattern;
  WNDCLASSA windowClass = {};
  windowClass.lpfnWndProc = PatternProc;
  windowClass.hInstance = GetModuleHandleA(nullptr);
  windowClass.lpszClassName = "KPXScreenPattern";
  RegisterClassA(&windowClass);
  int width = ScreenCaps(HORZRES), height = ScreenCaps(VERTRES);
  HWND window =
      CreateWindowExA(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, "KPXScreenPattern", "", WS_POPUP | WS_VISIBLE, 0, 0,
                      width, height, nullptr, nullptr, windowClass.hInstance, nullptr);
  if (window == nullptr) return nullptr;
  UpdateWindow(window);
  // Wait until the screen shows it.
  const int probes[][2] = {{0, 0}, {width - 1, height - 1}, {width / 2 + 3, height / 3 + 1}};
  for (int attempt = 0; attempt < 300; ++attempt) {
    PumpMessages();
    bool shown = true;
    for (const auto& probe : probes)
      shown = shown && ScreenColour(probe[0], probe[1]) == pattern(probe[0], probe[1]);
    if (shown) return window;
    Sleep(10);
  }
  DestroyWindow(window);
  return nullptr;
}

void HidePattern(HWND window) {
  if (window != nullptr) DestroyWindow(window);
  PumpMessages();
  UnregisterClassA("KPXScreenPattern", GetModuleHandleA(nullptr));
  if (gScreenMutex != nullptr) {
    ReleaseMutex(gScreenMutex);
    CloseHandle(gScreenMutex);
    gScreenMutex = nullptr;
  }
}

// The picture's visible pixel (x, y): stored rows of a bottom-up DIB start at the bottom.
uint32_t VisibleColour(PictureRef picture, const testhost::PictureInfo& info, int x, int y) {
  int row = info.order == testhost::RowOrder::BottomUp ? info.height - 1 - y : y;
  return testhost::ColorAt(picture, row, x);
}

class ScreenshotTest : public PluginTest {
 protected:
  static void SetUpTestSuite() {
    if (ScreenCaps(BITSPIXEL) > 8) window_ = ShowPattern(DeepPattern);
  }
  static void TearDownTestSuite() {
    HidePattern(window_);
    window_ = nullptr;
  }

  void SetUp() override {
    if (ScreenCaps(BITSPIXEL) <= 8) GTEST_SKIP() << "the pattern needs a screen of more than 8 bits";
    ASSERT_NE(window_, nullptr) << "the pattern never reached the screen";
    PluginTest::SetUp();
  }

  // One DIB went to the host since the call log was last cleared, and that block is the host's
  // now: of what the DLL took, nothing is left.
  static void ExpectOneDibHandedToTheHost() {
    int handed = 0;
    for (const std::string& call : testhost::CallLog())
      handed += call.rfind("REALBuildPictureFromDIB(flag=1)", 0) == 0;
    EXPECT_EQ(handed, 1);
    EXPECT_EQ(LedgerBeyondLiveObjects(), "");
  }

  // Every pixel of the picture is the pattern's at (left, top) + its own visible position.
  static void ExpectPatternAt(PictureRef picture, int left, int top) {
    testhost::PictureInfo info = testhost::Describe(picture);
    for (int y = 0; y < info.height; ++y)
      for (int x = 0; x < info.width; ++x)
        ASSERT_EQ(VisibleColour(picture, info, x, y), DeepPattern(left + x, top + y))
            << "at " << x << "," << y;
  }

  static HWND window_;
};

HWND ScreenshotTest::window_ = nullptr;

TEST_F(ScreenshotTest, RectangleGivesExactlyTheScreenPixelsAsABottomUp24BitDib) {
  PictureRef picture = Keep(ScreenshotRect(101, 53, 13, 7));
  ASSERT_NE(picture, nullptr);
  testhost::PictureInfo info = testhost::Describe(picture);
  EXPECT_EQ(info.type, 5);
  EXPECT_EQ(info.width, 13);
  EXPECT_EQ(info.height, 7);
  EXPECT_EQ(info.depth, 24);
  EXPECT_EQ(info.order, testhost::RowOrder::BottomUp);
  // Stored row 0 is the bottom row of the rectangle.
  EXPECT_EQ(testhost::ColorAt(picture, 0, 0), DeepPattern(101, 59));
  EXPECT_EQ(testhost::ColorAt(picture, 6, 12), DeepPattern(113, 53));
  ExpectPatternAt(picture, 101, 53);
  EXPECT_EQ(testhost::RefCount(picture), 1);
  ExpectOneDibHandedToTheHost();
}

TEST_F(ScreenshotTest, RectangleIsClampedToTheScreen) {
  const int width = ScreenCaps(HORZRES), height = ScreenCaps(VERTRES);
  struct Case {
    const char* name;
    int32_t left, top, width, height;
    int expectLeft, expectTop, expectWidth, expectHeight;
  } cases[] = {
      {"negative corner", -10, -20, 110, 120, 0, 0, 100, 100},
      {"past the right edge", width - 10, 30, 100, 5, width - 10, 30, 10, 5},
      {"past the bottom edge", 7, height - 3, 4, 50, 7, height - 3, 4, 3},
      {"larger than the screen", -5, -5, width + 10, height + 10, 0, 0, width, height},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testhost::ClearCallLog();
    PictureRef picture = ScreenshotRect(c.left, c.top, c.width, c.height);
    ASSERT_NE(picture, nullptr);
    testhost::PictureInfo info = testhost::Describe(picture);
    EXPECT_EQ(info.width, c.expectWidth);
    EXPECT_EQ(info.height, c.expectHeight);
    ExpectPatternAt(picture, c.expectLeft, c.expectTop);
    testhost::Release(picture);
    ExpectOneDibHandedToTheHost();
  }
}

TEST_F(ScreenshotTest, EmptyRectanglesGiveNil) {
  const int width = ScreenCaps(HORZRES), height = ScreenCaps(VERTRES);
  struct Case {
    const char* name;
    int32_t left, top, width, height;
    bool emptyBeforeClamping;  // then no device context may even be made
  } cases[] = {
      {"zero width", 5, 5, 0, 10, true},
      {"negative height", 5, 5, 10, -1, true},
      {"negative width", 5, 5, INT32_MIN, 10, true},
      {"right end beyond 32 bits", 2147483600, 0, 100, 10, false},
      {"bottom end beyond 32 bits", 0, 2147483600, 10, 100, false},
      {"wholly right of the screen", width, 0, 10, 10, false},
      {"wholly below the screen", 0, height, 10, 10, false},
      {"wholly left of the screen", -100, 0, 100, 10, false},
      {"far left, end below 32 bits", INT32_MIN, 0, -1, 10, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testhost::ClearWindowsCalls();
    testhost::ClearCallLog();
    EXPECT_EQ(ScreenshotRect(c.left, c.top, c.width, c.height), nullptr);
    if (c.emptyBeforeClamping) {
      EXPECT_EQ(testhost::WindowsCalls(), std::vector<std::string>{});
    }
    EXPECT_EQ(LedgerBeyondLiveObjects(), "");
    EXPECT_TRUE(testhost::NewPictureCalls().empty());
    for (const std::string& call : testhost::CallLog())
      EXPECT_EQ(call.find("REALBuildPictureFromDIB"), std::string::npos);
  }
}

TEST_F(ScreenshotTest, WholeScreenIsHorzresByVertres) {
  const int width = ScreenCaps(HORZRES), height = ScreenCaps(VERTRES);
  PictureRef picture = Keep(testhost::Invoke<PictureRef>(nullptr, kScreenshot));
  ASSERT_NE(picture, nullptr);
  testhost::PictureInfo info = testhost::Describe(picture);
  EXPECT_EQ(info.width, width);
  EXPECT_EQ(info.height, height);
  EXPECT_EQ(info.depth, 24);
  // Every pixel, decoded from the stored rows at once (bottom-up, 3 bytes a pixel, padded rows).
  std::vector<uint8_t> rows = testhost::ReadRowBytes(picture);
  const size_t rowBytes = (static_cast<size_t>(width) * 3 + 3) / 4 * 4;
  ASSERT_EQ(rows.size(), rowBytes * static_cast<size_t>(height));
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = rows.data() + rowBytes * static_cast<size_t>(height - 1 - y);
    for (int x = 0; x < width; ++x) {
      const uint8_t* p = row + 3 * x;
      uint32_t colour = static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[0];
      ASSERT_EQ(colour, DeepPattern(x, y)) << "at " << x << "," << y;
    }
  }
  ExpectOneDibHandedToTheHost();
}

// Each step of the capture and conversion made to fail in turn: the result is nil, or the very
// pixels when only the palette was lost (the default palette stands in), and everything taken on
// the way is given back.
TEST_F(ScreenshotTest, EveryFailureGivesEverythingBack) {
  struct Case {
    const char* call;
    int nth;
    bool picture;
  } cases[] = {
      {"CreateDCA", 1, false},
      {"CreateCompatibleDC", 1, false},
      {"CreateCompatibleBitmap", 1, false},
      {"SelectObject", 1, false},
      {"BitBlt", 1, false},
      // The system palette: its context, block, lock and the palette itself.
      {"GetDC", 1, true},
      {"GlobalAlloc", 1, true},
      {"GlobalLock", 1, true},
      {"CreatePalette", 1, true},
      // The conversion.
      {"GetObjectA", 1, false},
      {"GetDC", 2, false},
      {"SelectPalette", 1, true},
      {"GlobalAlloc", 2, false},
      {"GlobalLock", 2, false},
      {"GetDIBits", 1, true},
      {"GlobalReAlloc", 1, false},
      {"GlobalLock", 3, false},
      {"GetDIBits", 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.call << " #" << c.nth);
    testhost::ClearCallLog();
    const int failed = testhost::WindowsCallsFailed();
    ASSERT_TRUE(testhost::FailNthWindowsCall(c.call, c.nth));
    PictureRef picture = ScreenshotRect(20, 10, 5, 3);
    EXPECT_EQ(testhost::WindowsCallsFailed(), failed + 1) << "the call was made and failed";
    if (c.picture) {
      ASSERT_NE(picture, nullptr);
      ExpectPatternAt(picture, 20, 10);
      testhost::Release(picture);
      ExpectOneDibHandedToTheHost();
    } else {
      EXPECT_EQ(picture, nullptr);
    }
    EXPECT_EQ(LedgerBeyondLiveObjects(), "");
  }
}

TEST_F(ScreenshotTest, WithoutTheHostsDibEntryNothingIsCaptured) {
  testhost::WithholdEntry("REALBuildPictureFromDIB");
  EXPECT_EQ(ScreenshotRect(0, 0, 10, 10), nullptr);
  EXPECT_EQ(testhost::Invoke<PictureRef>(nullptr, kScreenshot), nullptr);
  EXPECT_EQ(testhost::WindowsCallCount("CreateCompatibleBitmap"), 0);
}

// Runs only on an 8-bit palette screen (scripts/test.sh starts one for it).
class PaletteScreenshotTest : public PluginTest {
 protected:
  static void SetUpTestSuite() {
    if (ScreenCaps(BITSPIXEL) == 8) window_ = ShowPattern(PalettePattern);
  }
  static void TearDownTestSuite() {
    HidePattern(window_);
    window_ = nullptr;
  }
  void SetUp() override {
    if (ScreenCaps(BITSPIXEL) != 8) GTEST_SKIP() << "needs an 8-bit palette screen";
    ASSERT_NE(window_, nullptr) << "the pattern never reached the screen";
    PluginTest::SetUp();
  }
  static HWND window_;
};

HWND PaletteScreenshotTest::window_ = nullptr;

TEST_F(PaletteScreenshotTest, DibHas8BitsAndTheFullTable) {
  PictureRef picture = Keep(ScreenshotRect(33, 17, 11, 6));
  ASSERT_NE(picture, nullptr);
  testhost::PictureInfo info = testhost::Describe(picture);
  EXPECT_EQ(info.width, 11);
  EXPECT_EQ(info.height, 6);
  EXPECT_EQ(info.depth, 8);
  EXPECT_EQ(info.order, testhost::RowOrder::BottomUp);
  // The host keeps the table it was given: biClrUsed 0 in its copy means all 256 entries.
  auto* header = static_cast<const BITMAPINFOHEADER*>(GlobalLock(reinterpret_cast<HGLOBAL>(info.block)));
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(header->biBitCount, 8);
  EXPECT_EQ(header->biClrUsed, 0u);
  GlobalUnlock(reinterpret_cast<HGLOBAL>(info.block));
  for (int y = 0; y < info.height; ++y)
    for (int x = 0; x < info.width; ++x)
      ASSERT_EQ(VisibleColour(picture, info, x, y), PalettePattern(33 + x, 17 + y)) << "at " << x << "," << y;
  // The system palette read on the way was deleted again.
  EXPECT_EQ(testhost::WindowsCallCount("CreatePalette"), 1);
  EXPECT_EQ(testhost::WindowsCallCount("DeleteObject"), 2) << "the palette and the captured bitmap";
  EXPECT_EQ(LedgerBeyondLiveObjects(), "");
}

}  // namespace
