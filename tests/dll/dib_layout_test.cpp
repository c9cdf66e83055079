// Pictures whose DIBs are laid out in every way GDI reads them, through the DLL: MakeHBITMAP draws
// what GDI reads of the block, Invert complements the pixels and nothing of the header, masks or
// table, and a picture whose description disagrees with its DIB's header is refused by every
// method that walks its pixels, with nothing written (the host's guard zone past the block shows
// any write beyond it).
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/any_method.h"
#include "support/bitmap_pixels.h"
#include "support/dib_blocks.h"
#include "support/plugin_fixture.h"

namespace {

using dib_blocks::kLayouts;
using dib_blocks::Layout;

const char* const kInvert =
    "Invert(left as integer,top as integer,width as integer,height as integer) as boolean";

using DibLayoutTest = PluginTest;

TEST_F(DibLayoutTest, MakeHBITMAPDrawsWhatGdiReadsOfTheBlock) {
  for (const Layout& l : kLayouts) {
    SCOPED_TRACE(l.name);
    const std::vector<uint8_t> block = dib_blocks::Block(l);
    PictureRef picture = Keep(testhost::NewPictureFromBlock(block, l.pixelOffset));
    ASSERT_NE(picture, nullptr);
    const auto handle = static_cast<uint32_t>(testhost::Invoke<int32_t>("Picture", "MakeHBITMAP", picture));
    EXPECT_NE(handle, 0u);
    if (handle == 0) continue;
    auto* bitmap = reinterpret_cast<HBITMAP>(static_cast<uintptr_t>(handle));
    EXPECT_EQ(BitmapPixels(bitmap, l.width, dib_blocks::Rows(l)), dib_blocks::GdiColours(l, block));
    DeleteObject(bitmap);
    EXPECT_EQ(testhost::ReadBlockBytes(picture), block) << "the picture is left as it was";
  }
}

TEST_F(DibLayoutTest, InvertComplementsThePixelsAndNothingBeforeThem) {
  for (const Layout& l : kLayouts) {
    if (l.bitCount != 32 && l.bitCount != 24) continue;
    SCOPED_TRACE(l.name);
    const std::vector<uint8_t> block = dib_blocks::Block(l);
    PictureRef picture = Keep(testhost::NewPictureFromBlock(block, l.pixelOffset));
    ASSERT_NE(picture, nullptr);
    // The whole picture, and then once more: the last pixels of the last stored row included.
    EXPECT_TRUE(testhost::Invoke<bool>("Picture", kInvert, picture, 0, 0, l.width, dib_blocks::Rows(l)));
    const std::vector<uint8_t> after = testhost::ReadBlockBytes(picture);
    ASSERT_EQ(after.size(), block.size());
    EXPECT_TRUE(std::equal(block.begin(), block.begin() + l.pixelOffset, after.begin()))
        << "the header, masks or table changed";
    const size_t pixelBytes = (l.bitCount / 8u) * static_cast<size_t>(l.width);
    size_t wrong = 0;
    for (int32_t r = 0; r < dib_blocks::Rows(l); ++r)
      for (size_t i = 0; i < dib_blocks::RowBytes(l); ++i) {
        const size_t at = l.pixelOffset + static_cast<size_t>(r) * dib_blocks::RowBytes(l) + i;
        const uint8_t expected = i < pixelBytes ? static_cast<uint8_t>(~block[at]) : block[at];
        wrong += after[at] != expected;
      }
    EXPECT_EQ(wrong, 0u) << "bytes of the rows not complemented as they should be";
    EXPECT_TRUE(testhost::Invoke<bool>("Picture", kInvert, picture, 0, 0, l.width, dib_blocks::Rows(l)));
    EXPECT_EQ(testhost::ReadBlockBytes(picture), block);
  }
}

// Every method that takes a picture, given one whose description says more or less than its DIB:
// nothing is written anywhere in the block or past it, and nothing is made of it.
TEST_F(DibLayoutTest, ADescriptionThatDisagreesWithTheHeaderIsRefusedByEveryMethod) {
  const Layout& l = dib_blocks::kDisagreedLayout;
  const std::vector<uint8_t> block = dib_blocks::Block(l);
  const char* const walkers[] = {"Invert",    "Rotate90", "Rotate180",
                                 "Rotate270", "Rotate",   "VMirror",
                                 "HMirror",   "Bitmap",   "PicturetoBinaryString"};
  for (const dib_blocks::Disagreement& c : dib_blocks::kDisagreements) {
    PictureRef picture =
        Keep(testhost::NewPictureFromBlock(block, l.pixelOffset, c.width, c.height, c.depth));
    ASSERT_NE(picture, nullptr) << c.name;
    for (const any_method::Entry& e : any_method::Catalogue()) {
      if (std::find(std::begin(walkers), std::end(walkers), e.name) == std::end(walkers)) continue;
      const std::string trace = std::string(c.name) + ": " + any_method::Title(e);
      std::vector<any_method::Value> values(e.parameters.size());
      for (size_t k = 0; k < e.parameters.size(); ++k) {
        if (e.parameters[k] == "picture") values[k].r = picture;
        if (e.parameters[k] == "integer") values[k].i = k == 3 || k == 4 ? 100 : 0;
        if (e.parameters[k] == "double") values[k].d = 30.0;
      }
      const any_method::Outcome out = any_method::Call(e, values);
      EXPECT_EQ(out.ref, nullptr) << trace;
      EXPECT_FALSE(out.flag) << trace;
      if (out.ref != nullptr) testhost::Release(out.ref);
      EXPECT_EQ(testhost::ReadBlockBytes(picture), block) << trace;
      EXPECT_EQ(testhost::Describe(picture).descriptionLocks, 0) << trace;
    }
  }
}

}  // namespace
