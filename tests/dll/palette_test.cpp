// PaletteKPX and the nine palette constructors through the DLL. The host stores the class's data
// at an offset of its own choosing, so every check reads the data where the host put it.
#include <windows.h>

#include <string.h>

#include <set>
#include <vector>

#include "palette/palette_methods.h"
#include "support/plugin_fixture.h"

namespace {

const char* const kClass = "PaletteKPX";
const char* const kCol = "Col(i as integer) as color";
const char* const kMem = "Mem as Memoryblock";
const char* const kCountColors = "CountColors as integer";
const char* const kNewPicture = "NewPicture(width as integer,height as integer) as picture";

// The constructors that take no argument, so a loop can call them by declaration alone. NewPalette
// needs a count and is therefore called separately.
const char* const kGenerators[] = {
    "NewGrayPalette as PaletteKPX",    "NewWebPalette as PaletteKPX",  "NewRedPalette as PaletteKPX",
    "NewGreenPalette as PaletteKPX",   "NewBluePalette as PaletteKPX", "NewSystemPalette as PaletteKPX",
    "NewWindowsPalette as PaletteKPX", "NewPalmPalette as PaletteKPX",
};
const char* const kNewPalette = "NewPalette(count as integer) as PaletteKPX";

constexpr HostColor A = 0x123456, B = 0x00ABCDEF;

// Every palette object, context and block the DLL takes must be given back.
class PaletteTest : public PluginTest {
 protected:
  // The pointer leads into the live instance: a write through it changes the palette, which lets a
  // test set up entries without the setter it is checking. The cast holds only while PaletteData
  // matches the layout the DLL uses.
  static PaletteData* Data(ObjectRef palette) {
    return reinterpret_cast<PaletteData*>(testhost::InstanceData(palette));
  }
  ObjectRef NewInstance() { return Keep(testhost::NewInstance(kClass)); }
  // The constructors are module methods, so no class name and no object are passed, unlike the
  // calls on a palette below.
  ObjectRef Generate(const char* declaration) {
    return Keep(testhost::Invoke<ObjectRef>(nullptr, declaration));
  }
  // An integer argument picks this overload, which calls NewPalette; a declaration string picks
  // the one above.
  ObjectRef Generate(int32_t count) { return Keep(testhost::Invoke<ObjectRef>(nullptr, kNewPalette, count)); }
  static int32_t CountColors(ObjectRef palette) {
    return testhost::Invoke<int32_t>(kClass, kCountColors, palette);
  }
  static HostColor Col(ObjectRef palette, int32_t index) {
    return testhost::Invoke<HostColor>(kClass, kCol, palette, index);
  }
  // The setter goes by the same declaration as the getter, with the index ahead of the new colour.
  static void SetCol(ObjectRef palette, int32_t index, HostColor color) {
    testhost::InvokeSetter(kClass, kCol, palette, index, color);
  }
  // Keep is handed nil as well, since several tests expect no picture from this call.
  PictureRef NewPicture(ObjectRef palette, int32_t width, int32_t height) {
    return Keep(testhost::Invoke<PictureRef>(kClass, kNewPicture, palette, width, height));
  }
};

TEST_F(PaletteTest, ConstructorSetsCountAndReservedOnly) {
  ObjectRef palette = NewInstance();
  ASSERT_NE(palette, nullptr);
  EXPECT_EQ(testhost::GetProperty(palette, "Count"), 256);
  // Count is read once through the host's property and once from the structure. Agreement shows
  // that the offset declared to the host is that of the field.
  EXPECT_EQ(Data(palette)->Count, 256);
  EXPECT_EQ(Data(palette)->Reserved, -1);
  // The colours are what the host's storage held (zero here): one colour over all 256 entries.
  EXPECT_EQ(CountColors(palette), 1);
}

TEST_F(PaletteTest, ColReadsAndWritesTheLowEightBitsOfTheIndex) {
  ObjectRef palette = NewInstance();
  // The entries all differ, for example entry 44 is 0x2C0007, so a wrong index shows up as a wrong
  // colour.
  for (int32_t i = 0; i < 256; ++i) Data(palette)->Colors[i] = 0x010000u * static_cast<uint32_t>(i) + 7;
  EXPECT_EQ(Col(palette, 256), static_cast<HostColor>(Data(palette)->Colors[0]));
  // -1 has all its bits set, so its low eight bits are 255.
  EXPECT_EQ(Col(palette, -1), static_cast<HostColor>(Data(palette)->Colors[255]));
  // 300 is 256 + 44, which leaves entry 44. That lies far past a Count of 2 and is still read.
  testhost::SetProperty(palette, "Count", 2);
  EXPECT_EQ(Col(palette, 300), static_cast<HostColor>(Data(palette)->Colors[44])) << "Count plays no part";

  // 511 is 0x1FF and lands on entry 255; -256 is 0xFFFFFF00 and lands on entry 0.
  SetCol(palette, 511, B);
  EXPECT_EQ(Data(palette)->Colors[255], static_cast<uint32_t>(B));
  SetCol(palette, -256, A);
  EXPECT_EQ(Data(palette)->Colors[0], static_cast<uint32_t>(A));
  // Stored unchanged, top byte and all.
  SetCol(palette, 9, static_cast<HostColor>(0xFF00FF00u));
  EXPECT_EQ(Data(palette)->Colors[9], 0xFF00FF00u);
  // 9 + 768 is 777, whose low eight bits are 9 again.
  EXPECT_EQ(Col(palette, 9 + 256 * 3), static_cast<HostColor>(0xFF00FF00u));
  EXPECT_EQ(Data(palette)->Count, 2) << "Col never touches Count";
  // The neighbour of the entry just written keeps its starting value, 0x0A0007.
  EXPECT_EQ(Data(palette)->Colors[10], 0x010000u * 10 + 7);
}

TEST_F(PaletteTest, CountColorsCountsDistinctEntriesAmongTheFirstCount) {
  struct Case {
    std::vector<HostColor> entries;
    int32_t count;
    int32_t expected;
  };
  // In {A, A, B} with a count of 2 the B lies outside the counted part, so the result is 1. A
  // count of zero or less is handed back as it is: 0 gives 0 and -5 gives -5.
  const Case cases[] = {
      {{A, B, A}, 3, 2}, {{A, A, A}, 3, 1}, {{A, A, B}, 2, 1},
      {{A, B}, 0, 0},    {{A, B}, 1, 1},    {{A, B}, -5, -5},
  };
  for (const Case& c : cases) {
    ObjectRef palette = NewInstance();
    for (size_t i = 0; i < c.entries.size(); ++i) SetCol(palette, static_cast<int32_t>(i), c.entries[i]);
    testhost::SetProperty(palette, "Count", c.count);
    EXPECT_EQ(CountColors(palette), c.expected) << "count " << c.count;
  }
  ObjectRef same = NewInstance();
  // Count is still the constructor's 256 here, so the whole table is compared and collapses to one
  // colour.
  for (int32_t i = 0; i < 256; ++i) SetCol(same, i, A);
  EXPECT_EQ(CountColors(same), 1);
}

TEST_F(PaletteTest, CountAbove256CountsTheWholeTable) {
  ObjectRef palette = NewInstance();
  // Entry i is i times 0x100, from 0 up to 0x00FF00, which makes 256 different colours.
  for (int32_t i = 0; i < 256; ++i) SetCol(palette, i, 0x000100 * i);
  // The table ends at 256 entries, so a larger Count has to be cut to that before any entry is
  // read. 257 is the first such value and INT32_MAX the last.
  for (int32_t count : {257, 1000, INT32_MAX}) {
    testhost::SetProperty(palette, "Count", count);
    EXPECT_EQ(CountColors(palette), 256) << count;
  }
  // Entry 255 now repeats entry 0, so one colour drops out. Count is still INT32_MAX from the last
  // pass of the loop.
  SetCol(palette, 255, 0);
  EXPECT_EQ(CountColors(palette), 255);
}

TEST_F(PaletteTest, NewPictureDepthFollowsCount) {
  // The depth is the smallest of 1, 2, 4 and 8 bits that can number all the colours: 4 colours fit
  // in 2 bits, 5 need 4, 16 still fit in 4, and 17 need 8. The rows stand on both sides of each
  // step.
  const struct {
    int32_t count, depth;
  } cases[] = {{1, 1}, {2, 1}, {3, 2}, {4, 2}, {5, 4}, {16, 4}, {17, 8}, {256, 8}};
  ObjectRef palette = NewInstance();
  for (const auto& c : cases) {
    testhost::SetProperty(palette, "Count", c.count);
    const size_t before = testhost::NewPictureCalls().size();
    PictureRef picture = NewPicture(palette, 7, 5);
    ASSERT_EQ(testhost::NewPictureCalls().size(), before + 1) << c.count;
    const testhost::NewPictureCall& asked = testhost::NewPictureCalls().back();
    EXPECT_EQ(asked.width, 7);
    EXPECT_EQ(asked.height, 5);
    EXPECT_EQ(asked.depth, c.depth) << c.count;
    // The result is compared with what the host returned, so this also holds for the 2-bit
    // requests, where both are nil.
    EXPECT_EQ(picture, asked.result) << "the host's picture, unchanged";
    // This host makes no 2-bit pictures; every other depth comes back as asked.
    if (c.depth != 2) {
      ASSERT_NE(picture, nullptr) << c.count;
      EXPECT_EQ(testhost::Describe(picture).depth, c.depth);
      EXPECT_EQ(testhost::RefCount(picture), 1);
    }
  }
  const size_t asked = testhost::NewPictureCalls().size();
  // Counts outside 1 to 256 must be turned away before the host is called. A nil result alone
  // would not show that, as the host itself may refuse a picture, so the log size is compared too.
  for (int32_t count : {0, -1, 257, 1000}) {
    testhost::SetProperty(palette, "Count", count);
    EXPECT_EQ(NewPicture(palette, 7, 5), nullptr) << count;
  }
  EXPECT_EQ(testhost::NewPictureCalls().size(), asked) << "no picture asked for";
}

TEST_F(PaletteTest, MemIsTheHostsBlockForTheFirstColour) {
  ObjectRef palette = NewInstance();
  MemoryBlockRef block = Keep(testhost::Invoke<MemoryBlockRef>(kClass, kMem, palette));
  ASSERT_NE(block, nullptr);
  // Equal addresses mean the block lies over the palette's own colours and is no copy, so a change
  // made through the block is a change to the palette.
  EXPECT_EQ(testhost::MemoryBlockAddress(block), static_cast<void*>(&Data(palette)->Colors[0]));
}

TEST_F(PaletteTest, WithoutTheHostEntriesMemAndNewPictureGiveNil) {
  testhost::WithholdEntry("PtrToMemoryBlock");
  testhost::WithholdEntry("newPicture");
  // The new palette has a Count of 256, which otherwise gives an 8-bit picture, so the nil below
  // comes from the withheld entry and not from the count.
  ObjectRef palette = NewInstance();
  EXPECT_EQ(testhost::Invoke<MemoryBlockRef>(kClass, kMem, palette), nullptr);
  EXPECT_EQ(NewPicture(palette, 4, 4), nullptr);
}

TEST_F(PaletteTest, RampsRunFromBlackToTheFullChannel) {
  // The middle value ties the step to the index: entry 128 holds 0x80 in its channel, which is
  // 0x800000 for red and 0x808080 for gray, where all three channels rise together.
  const struct {
    const char* declaration;
    uint32_t at128, at255;
  } ramps[] = {{"NewGrayPalette as PaletteKPX", 0x808080, 0xFFFFFF},
               {"NewRedPalette as PaletteKPX", 0x800000, 0xFF0000},
               {"NewGreenPalette as PaletteKPX", 0x008000, 0x00FF00},
               {"NewBluePalette as PaletteKPX", 0x000080, 0x0000FF}};
  for (const auto& ramp : ramps) {
    SCOPED_TRACE(ramp.declaration);
    ObjectRef palette = Generate(ramp.declaration);
    ASSERT_NE(palette, nullptr);
    EXPECT_EQ(testhost::RefCount(palette), 1);
    EXPECT_EQ(Data(palette)->Count, 256);
    EXPECT_EQ(Data(palette)->Reserved, -1);
    EXPECT_EQ(Data(palette)->Colors[0], 0u);
    EXPECT_EQ(Data(palette)->Colors[128], ramp.at128);
    EXPECT_EQ(Data(palette)->Colors[255], ramp.at255);
    // The three entries above would not reveal a repeated step between them; 256 different colours
    // do.
    EXPECT_EQ(CountColors(palette), 256);
  }
}

TEST_F(PaletteTest, WebPaletteIsTheCubeInTheFirst216Entries) {
  ObjectRef palette = Generate("NewWebPalette as PaletteKPX");
  ASSERT_NE(palette, nullptr);
  // Red, green and blue each fall through six levels from 0xFF to 0, blue fastest and red slowest.
  // The index is 36 times the red step plus 6 times the green step plus the blue step: entry 6 is
  // one green step down, and entry 210 is 36 * 5 + 6 * 5 + 0, which leaves only full blue.
  const uint32_t* colors = Data(palette)->Colors;
  EXPECT_EQ(colors[0], 0xFFFFFFu);
  EXPECT_EQ(colors[1], 0xFFFFCCu);
  EXPECT_EQ(colors[5], 0xFFFF00u);
  EXPECT_EQ(colors[6], 0xFFCCFFu);
  EXPECT_EQ(colors[210], 0x0000FFu);
  EXPECT_EQ(colors[215], 0x000000u);
  // 6 * 6 * 6 is 216, so this many different values means that no combination is repeated.
  EXPECT_EQ(std::set<uint32_t>(colors, colors + 216).size(), 216u);
  for (int i = 216; i < 256; ++i) EXPECT_EQ(colors[i], 0u) << "entry " << i << " as the host gave it";
  EXPECT_EQ(Data(palette)->Count, 256);
}

TEST_F(PaletteTest, WindowsAndPalmTables) {
  ObjectRef windows = Generate("NewWindowsPalette as PaletteKPX");
  ASSERT_NE(windows, nullptr);
  EXPECT_EQ(Data(windows)->Colors[0], 0xFFFFFFu);
  EXPECT_EQ(Data(windows)->Colors[14], 0xC0C0C0u);
  // Entries checked at the ends and inside catch a shifted or reordered table, while the count of
  // 256 different colours below catches a repeated entry.
  EXPECT_EQ(Data(windows)->Colors[100], 0xEBEB24u);
  EXPECT_EQ(Data(windows)->Colors[255], 0x000000u);
  EXPECT_EQ(Data(windows)->Count, 256);
  EXPECT_EQ(CountColors(windows), 256);

  ObjectRef palm = Generate("NewPalmPalette as PaletteKPX");
  ASSERT_NE(palm, nullptr);
  EXPECT_EQ(Data(palm)->Colors[0], 0xFFFFFFu);
  EXPECT_EQ(Data(palm)->Colors[214], 0x003300u);
  EXPECT_EQ(Data(palm)->Colors[215], 0x111111u);
  EXPECT_EQ(Data(palm)->Colors[225], 0xCCCCCCu);
  for (int i = 230; i < 256; ++i) EXPECT_EQ(Data(palm)->Colors[i], 0u) << i;
  EXPECT_EQ(Data(palm)->Count, 256);
  // Count stays 256, so the 26 zero entries at the end are counted too, but together they add at
  // most one colour, black.
  EXPECT_EQ(CountColors(palm), 230);
}

TEST_F(PaletteTest, NewPaletteStoresItsCountUnchecked) {
  const struct {
    int32_t count;
    // The depth follows the same steps as in NewPictureDepthFollowsCount, so 5 gives 4 bits. The
    // counts 0, -1 and 1000 do not stop the palette from being made; they take effect only when
    // NewPicture turns them down.
    int32_t pictureDepth;  // 0: no picture
  } cases[] = {{5, 4}, {0, 0}, {-1, 0}, {1000, 0}};
  for (const auto& c : cases) {
    ObjectRef palette = Generate(c.count);
    ASSERT_NE(palette, nullptr);
    EXPECT_EQ(testhost::GetProperty(palette, "Count"), c.count);
    EXPECT_EQ(Data(palette)->Reserved, -1);
    PictureRef picture = NewPicture(palette, 3, 2);
    if (c.pictureDepth == 0) {
      EXPECT_EQ(picture, nullptr) << c.count;
    } else {
      ASSERT_NE(picture, nullptr) << c.count;
      EXPECT_EQ(testhost::Describe(picture).depth, c.pictureDepth);
    }
  }
}

TEST_F(PaletteTest, EveryGeneratorGivesNilWhenTheHostMakesNoInstance) {
  testhost::WithholdEntry("PluginNewInstance");
  // Here the host's entry is missing altogether; the next test covers a host that has the entry
  // but returns no instance.
  for (const char* declaration : kGenerators) {
    EXPECT_EQ(testhost::Invoke<ObjectRef>(nullptr, declaration), nullptr) << declaration;
  }
  EXPECT_EQ(testhost::Invoke<ObjectRef>(nullptr, kNewPalette, int32_t{5}), nullptr);
  // The two counts are compared with each other and not with a fixed number, so the check holds
  // whether or not a palette object was made before the missing entry was noticed.
  EXPECT_EQ(testhost::WindowsCallCount("CreatePalette"), testhost::WindowsCallCount("DeleteObject"));
  EXPECT_EQ(LedgerBeyondLiveObjects(), "") << "NewSystemPalette deleted its palette object";
}

TEST_F(PaletteTest, EveryGeneratorGivesNilWhenTheHostRefusesTheInstance) {
  for (const char* declaration : kGenerators) {
    // The refusal is set again before each call, so every generator meets it on its own first
    // request.
    testhost::RefuseNthNewInstance(1);
    EXPECT_EQ(testhost::Invoke<ObjectRef>(nullptr, declaration), nullptr) << declaration;
  }
  testhost::RefuseNthNewInstance(1);
  EXPECT_EQ(testhost::Invoke<ObjectRef>(nullptr, kNewPalette, int32_t{5}), nullptr);
}

// What the screen's system palette holds, read here the way the DLL is meant to read it.
std::vector<uint32_t> ScreenSystemPalette() {
  HDC dc = GetDC(nullptr);
  const int bits = GetDeviceCaps(dc, BITSPIXEL) * GetDeviceCaps(dc, PLANES);
  // Up to 8 bits the palette has one entry for each pixel value, so 4 bits give 16 and 8 bits give
  // 256. Deeper screens are taken as a single entry, and so NewSystemPalette is expected to give a
  // Count of 1 there.
  const int count = bits <= 8 ? 1 << bits : 1;
  // The entries start as zeros because the result of GetSystemPaletteEntries is not looked at: on
  // a screen without a palette it may fill nothing, and the colours then read as black.
  std::vector<PALETTEENTRY> entries(static_cast<size_t>(count), PALETTEENTRY{0, 0, 0, 0});
  GetSystemPaletteEntries(dc, 0, static_cast<UINT>(count), entries.data());
  ReleaseDC(nullptr, dc);
  std::vector<uint32_t> colors;
  // Red goes to bits 16 to 23 and blue to the lowest byte, the order used in Colors; peFlags is
  // dropped.
  for (const PALETTEENTRY& e : entries)
    colors.push_back(uint32_t{e.peRed} << 16 | uint32_t{e.peGreen} << 8 | e.peBlue);
  return colors;
}

TEST_F(PaletteTest, SystemPaletteHoldsTheScreensEntries) {
  const std::vector<uint32_t> expected = ScreenSystemPalette();
  ObjectRef palette = Generate("NewSystemPalette as PaletteKPX");
  ASSERT_NE(palette, nullptr);
  // The size must match before the loops below mean anything: the first covers the screen's
  // entries, the second the rest of the 256, which must still be zero.
  ASSERT_EQ(Data(palette)->Count, static_cast<int32_t>(expected.size()));
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(Data(palette)->Colors[i], expected[i]) << i;
  for (size_t i = expected.size(); i < 256; ++i) EXPECT_EQ(Data(palette)->Colors[i], 0u) << i;
  EXPECT_EQ(Data(palette)->Reserved, -1);
  EXPECT_EQ(testhost::WindowsCallCount("CreatePalette"), 1);
  EXPECT_EQ(LedgerBeyondLiveObjects(), "") << "the palette object is deleted";
}

// No screen context, no palette made, or none whose entries can be counted: the Windows table,
// as NewWindowsPalette gives it.
TEST_F(PaletteTest, SystemPaletteFallsBackToTheWindowsTable) {
  // The reference table is made before any failure is set, and a test above checks its entries
  // separately.
  ObjectRef windows = Generate("NewWindowsPalette as PaletteKPX");
  ASSERT_NE(windows, nullptr);
  for (const char* failing : {"GetDC", "CreatePalette", "GetObjectA"}) {
    SCOPED_TRACE(failing);
    ASSERT_TRUE(testhost::FailNthWindowsCall(failing, 1));
    ObjectRef palette = Generate("NewSystemPalette as PaletteKPX");
    ASSERT_NE(palette, nullptr);
    EXPECT_EQ(Data(palette)->Count, 256);
    // 1024 bytes are the 256 entries of four bytes each, so the whole table is compared.
    EXPECT_EQ(memcmp(Data(palette)->Colors, Data(windows)->Colors, 1024), 0);
    // When GetObjectA is the call that fails, the palette object already exists, so the fallback
    // path has to delete it too.
    EXPECT_EQ(LedgerBeyondLiveObjects(), "");
  }
}

// The palette read, but no instance to put it in: the palette object is deleted all the same.
TEST_F(PaletteTest, SystemPaletteWithoutAnInstanceLeavesNoPaletteObject) {
  testhost::RefuseNthNewInstance(1);
  EXPECT_EQ(testhost::Invoke<ObjectRef>(nullptr, "NewSystemPalette as PaletteKPX"), nullptr);
  // Exact counts are needed here: equal numbers alone would also fit a run that never made a
  // palette object.
  EXPECT_EQ(testhost::WindowsCallCount("CreatePalette"), 1);
  EXPECT_EQ(testhost::WindowsCallCount("DeleteObject"), 1);
  EXPECT_EQ(LedgerBeyondLiveObjects(), "");
}

// Run again on an 8-bit palette screen: the whole system palette, 256 entries.
using PaletteScreenSystemPaletteTest = PaletteTest;

// The alias gives this test a suite name of its own, by which a test filter can select it for the
// 8-bit run.
TEST_F(PaletteScreenSystemPaletteTest, EightBitScreenGivesAll256Entries) {
  HDC dc = GetDC(nullptr);
  const int bits = GetDeviceCaps(dc, BITSPIXEL) * GetDeviceCaps(dc, PLANES);
  ReleaseDC(nullptr, dc);
  // GTEST_SKIP leaves the function at once, so the screen context has to be released before this
  // line.
  if (bits != 8) GTEST_SKIP() << "needs an 8-bit palette screen, this one has " << bits << " bits";
  const std::vector<uint32_t> expected = ScreenSystemPalette();
  ASSERT_EQ(expected.size(), 256u);
  ObjectRef palette = Generate("NewSystemPalette as PaletteKPX");
  ASSERT_NE(palette, nullptr);
  EXPECT_EQ(Data(palette)->Count, 256);
  EXPECT_EQ(std::vector<uint32_t>(Data(palette)->Colors, Data(palette)->Colors + 256), expected);
  EXPECT_EQ(Data(palette)->Colors[0], 0x000000u) << "the first static colour";
  // The expected list comes from the same Windows call the DLL is meant to use, so the two could
  // agree on a table of zeros. A fixed white at the end rules that out.
  EXPECT_EQ(Data(palette)->Colors[255], 0xFFFFFFu) << "the last static colour";
  EXPECT_EQ(LedgerBeyondLiveObjects(), "");
}

}  // namespace
