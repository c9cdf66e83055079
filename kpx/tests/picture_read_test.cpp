// ReadPictureFile in-process, with the project's host: which reader takes a file, the picture the
// host gets (depth, row order, pixels by visible position) and the scaled read.
#include <windows.h>

#include <gtest/gtest.h>

#include <string.h>

#include "kpx/files_host.h"
#include "kpx/files_testcard.h"
#include "kpx/files_wic.h"
#include "kpx/table_formats.h"
#include "kpx/tests/kpx_run.h"
#include "testhost/testhost.h"

namespace {

using testhost::RowOrder;

// The PNG container for WIC's encoder.
WicWriting PngContainer() {
  WicWriting how;
  how.container = WicContainer::Png;
  how.name = "PNG";
  return how;
}

// The test card's visible rows from the top as 24-bit blue, green, red for an encoder.
void CardRows(uint32_t y, uint32_t count, uint8_t* buffer, size_t stride) {
  for (uint32_t i = 0; i < count; ++i) {
    for (int32_t x = 0; x < kTestCardWidth; ++x) {
      const uint32_t color = TestCardColor(x, int32_t(y + i));
      uint8_t* p = buffer + stride * i + 3 * size_t(x);
      p[0] = uint8_t(color);
      p[1] = uint8_t(color >> 8);
      p[2] = uint8_t(color >> 16);
    }
  }
}

// 0x00RRGGBB of the host picture's visible pixel (x, y), y = 0 at the top.
uint32_t VisibleColor(PictureRef picture, int32_t x, int32_t y) {
  const testhost::PictureInfo info = testhost::Describe(picture);
  return testhost::ColorAt(picture, info.order == RowOrder::TopDown ? y : info.height - 1 - y, x);
}

class PictureRead : public ::testing::Test {
 protected:
  void SetUp() override {
    testhost::Reset();
    UseFormatTable(&Formats());
    folder_ = TestFolder();
  }
  void TearDown() override {
    EXPECT_EQ(testhost::LedgerProblems(), "");
    testhost::Reset();
  }
  std::string Path(const std::string& name) const { return folder_ + "\\" + name; }
  std::string folder_;
};

TEST_F(PictureRead, APngComesThroughWicAsA32BitPictureInTheHostsRowOrder) {
  std::vector<uint8_t> png;
  std::string error;
  ASSERT_TRUE(WicEncode(PngContainer(), kTestCardWidth, kTestCardHeight, false, CardRows, &png, &error))
      << error;
  WriteBytes(Path("card.png"), png);
  for (RowOrder order : {RowOrder::BottomUp, RowOrder::TopDown}) {
    PictureReading reading;
    reading.order = order;
    PictureOrigin origin;
    PictureRef picture = ReadPictureFile(Path("card.png"), reading, &origin, &error);
    ASSERT_NE(picture, nullptr) << error;
    EXPECT_TRUE(origin.throughWic);
    EXPECT_EQ(origin.format, PictureFormat::Png);
    const testhost::PictureInfo info = testhost::Describe(picture);
    EXPECT_EQ(info.width, kTestCardWidth);
    EXPECT_EQ(info.height, kTestCardHeight);
    EXPECT_EQ(info.depth, 32);
    EXPECT_EQ(info.order, order);
    for (int32_t y : {0, 2, 80, kTestCardHeight - 3}) {
      for (int32_t x : {0, 2, 40, 120, kTestCardWidth - 3}) {
        ASSERT_EQ(VisibleColor(picture, x, y), TestCardColor(x, y)) << x << "," << y;
      }
    }
    // An opaque file: every fourth byte 0.
    for (uint32_t word : testhost::ReadPixels32(picture)) ASSERT_EQ(word >> 24, 0u);
    testhost::Release(picture);
  }
}

TEST_F(PictureRead, AScaledReadKeepsTheShapeWithinTheLimit) {
  std::vector<uint8_t> png;
  std::string error;
  ASSERT_TRUE(WicEncode(PngContainer(), kTestCardWidth, kTestCardHeight, false, CardRows, &png, &error))
      << error;
  WriteBytes(Path("card.png"), png);
  WriteBytes(Path("card.bmp"), EncodeBmp(MakeTestCard(false)));
  for (const char* name : {"card.png", "card.bmp"}) {
    SCOPED_TRACE(name);
    PictureReading reading;
    reading.largestPixels = 10000;
    PictureOrigin origin;
    PictureRef picture = ReadPictureFile(Path(name), reading, &origin, &error);
    ASSERT_NE(picture, nullptr) << error;
    EXPECT_TRUE(origin.throughWic);
    EXPECT_EQ(origin.fileWidth, kTestCardWidth);
    const testhost::PictureInfo info = testhost::Describe(picture);
    // 241 x 161 scaled by sqrt(10000 / 38801): 122 x 81.
    EXPECT_EQ(info.width, 122);
    EXPECT_EQ(info.height, 81);
    EXPECT_LE(int64_t(info.width) * info.height, 10000);
    // The corner markers (6 pixels, halved) stay in their corners.
    EXPECT_EQ(VisibleColor(picture, 1, 1), kMarkerTopLeft);
    EXPECT_EQ(VisibleColor(picture, info.width - 2, info.height - 2), kMarkerBottomRight);
    testhost::Release(picture);
  }
}

}  // namespace
