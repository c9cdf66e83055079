// kpx.exe end to end: each subcommand run as a child process on the test card (or a small
// fixture), checking what it writes: the file's size, depth and a few pixels by visible position.
#include <windows.h>

#include <gtest/gtest.h>

#include <string.h>

#include "kpx/files_bmp.h"
#include "kpx/files_host.h"
#include "kpx/files_testcard.h"
#include "kpx/tests/kpx_run.h"

namespace {

// The expected messages and sizes below assume a card of 241 x 161, so changing the card means
// changing those numbers too.
constexpr int32_t W = kTestCardWidth, H = kTestCardHeight;

// Compared as a whole, so one failed check shows where all four markers went; the two operators
// below give EXPECT_EQ its comparison and its readable failure text.
struct Corners {
  uint32_t topLeft, topRight, bottomLeft, bottomRight;
};
bool operator==(const Corners& a, const Corners& b) {
  return a.topLeft == b.topLeft && a.topRight == b.topRight && a.bottomLeft == b.bottomLeft &&
         a.bottomRight == b.bottomRight;
}
std::ostream& operator<<(std::ostream& os, const Corners& c) {
  // Four colours of six digits make 39 characters and the terminator, and even four full 32-bit
  // words make 47, so 64 bytes hold either.
  char text[64];
  snprintf(text, sizeof text, "TL %06X TR %06X BL %06X BR %06X", c.topLeft, c.topRight, c.bottomLeft,
           c.bottomRight);
  return os << text;
}
// The colours two pixels in from each corner, inside the markers.
Corners CornersOf(const BmpImage& image) {
  // Column width - 3 mirrors column 2, since the last column is width - 1: on the 241-pixel card
  // that is 238. The rows follow the same rule.
  return {BmpVisibleColor(image, 2, 2), BmpVisibleColor(image, image.width - 3, 2),
          BmpVisibleColor(image, 2, image.height - 3),
          BmpVisibleColor(image, image.width - 3, image.height - 3)};
}
// The card's own corners, expected wherever a command must leave the visible picture as it was.
const Corners kCard = {kMarkerTopLeft, kMarkerTopRight, kMarkerBottomLeft, kMarkerBottomRight};

// Each test starts with an emptied folder holding card.bmp, the 32-bit bottom-up test card, and
// keeps the same picture in card_ for comparison. Run makes that folder the child's working
// directory, so tests pass bare file names to kpx and use Path for their own access.
class KpxCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = TestFolder();
    card_ = MakeTestCard(false);
    WriteBytes(Path("card.bmp"), EncodeBmp(card_));
  }
  std::string Path(const std::string& name) const { return folder_ + "\\" + name; }
  KpxRun Run(const std::vector<std::string>& args) { return RunKpxIn(folder_, args); }
  // No result and no temporary file left behind.
  void ExpectNoOutput(const std::string& name) {
    // The temporary name is the output's name with .kpx-tmp added; checking both catches a run
    // that fails halfway through writing as well as one that finishes by mistake.
    EXPECT_FALSE(FileExists(Path(name))) << name;
    EXPECT_FALSE(FileExists(Path(name + ".kpx-tmp"))) << name;
  }

  std::string folder_;
  BmpImage card_;
};

TEST_F(KpxCommand, HelpListsEverySubcommandAndEachHasItsOwn) {
  // A new subcommand has to be added here by hand; the loop checks that the listed names appear in
  // the help, not that the help holds no others.
  const char* const names[] = {"catalogue",  "rotate",  "rotate90", "rotate180", "rotate270", "hmirror",
                               "vmirror",    "invert",  "clone",    "bitmap",    "to-ppic",   "from-ppic",
                               "screenshot", "palette", "info",     "testcard",  "demo"};
  const KpxRun help = Run({"--help"});
  EXPECT_EQ(help.status, 0);
  for (const char* name : names) {
    // The space after the name matters: without it the line for rotate90 would satisfy the search
    // for rotate.
    EXPECT_NE(help.out.find(std::string("  kpx ") + name + " "), std::string::npos) << name;
    const KpxRun own = Run({name, "--help"});
    EXPECT_EQ(own.status, 0) << name;
    // rfind with position 0 can match at the very start alone, so this is a prefix test; the same
    // idiom is used for messages further down.
    EXPECT_EQ(own.out.rfind(std::string("usage: kpx ") + name + " ", 0), 0u) << own.out;
  }
}

TEST_F(KpxCommand, UsageErrorsGiveStatus2AndWriteNothing) {
  // The lines cover no command, an unknown one, too few and too many arguments, a word where a
  // number belongs, an option without its value, an unknown option and bad option values. The
  // input card.bmp exists, so status 2 comes from the command line and not from reading a file.
  const std::vector<std::vector<std::string>> lines = {
      {},
      {"spin", "card.bmp", "out.bmp"},
      {"rotate90", "card.bmp"},
      {"rotate90", "card.bmp", "out.bmp", "extra.bmp"},
      {"rotate", "abc", "card.bmp", "out.bmp"},
      {"rotate", "30", "--background", "blue", "card.bmp", "out.bmp"},
      {"rotate", "30", "--background"},
      {"rotate90", "--speed", "2", "card.bmp", "out.bmp"},
      {"invert", "1", "2", "three", "4", "card.bmp", "out.bmp"},
      {"screenshot", "1", "2", "out.bmp"},
      {"palette", "plaid", "out.bmp"},
      {"rotate90", "--host-rows", "sideways", "card.bmp", "out.bmp"},
  };
  for (const auto& line : lines) {
    const KpxRun run = Run(line);
    std::string text;
    // The arguments are joined again just to label a failure with the line that caused it.
    for (const auto& arg : line) text += arg + " ";
    EXPECT_EQ(run.status, 2) << text << run.err;
    EXPECT_FALSE(run.err.empty()) << text;
    ExpectNoOutput("out.bmp");
  }
}

// --help, --version and --arch mean the same wherever they stand, and a command's options may come
// before its name or after it: each line below writes the very same file.
TEST_F(KpxCommand, GlobalOptionsAndOptionsMayStandAnywhereOnTheLine) {
  // The test's own pointer size stands for that of kpx.exe, so the two have to be built for the
  // same architecture.
  const std::string own = sizeof(void*) == 8 ? "64" : "32", other = sizeof(void*) == 8 ? "32" : "64";
  const std::vector<std::vector<std::string>> lines = {
      {"rotate90", "--host-rows", "top-down", "card.bmp", "out.bmp"},
      {"rotate90", "--arch", own, "--host-rows", "top-down", "card.bmp", "out.bmp"},
      {"--arch=" + own, "rotate90", "card.bmp", "--host-rows=top-down", "out.bmp"},
      {"--host-rows", "top-down", "rotate90", "card.bmp", "out.bmp", "--arch", own},
  };
  std::vector<uint8_t> first;
  for (const auto& line : lines) {
    std::string text;
    for (const auto& arg : line) text += arg + " ";
    SCOPED_TRACE(text);
    const KpxRun run = Run(line);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<uint8_t> bytes = FileBytes(Path("out.bmp"));
    // The first line's file becomes the reference for the other three.
    if (first.empty()) first = bytes;
    EXPECT_EQ(bytes, first);
    // Without this a later line that wrote nothing would be compared with the file of the line
    // before it, and the ExpectNoOutput calls after the loop would find a leftover.
    DeleteFileW(WideText(Path("out.bmp")).c_str());
  }
  const KpxRun help = Run({"rotate90", "card.bmp", "--help", "out.bmp"});
  EXPECT_EQ(help.status, 0);
  // The newline is part of the expected text, so the usage line has to end right after OUT.
  EXPECT_EQ(help.out.rfind("usage: kpx rotate90 IN OUT\n", 0), 0u) << help.out;
  // The other build is bin/kpx's to choose: this one says so, and does nothing.
  const KpxRun elsewhere = Run({"rotate90", "card.bmp", "out.bmp", "--arch", other});
  EXPECT_EQ(elsewhere.status, 2);
  // Here the whole of standard error is compared, so any extra line fails the test.
  EXPECT_EQ(elsewhere.err,
            "kpx: this is the " + own + "-bit kpx.exe; bin/kpx --arch " + other + " runs the other\n");
  ExpectNoOutput("out.bmp");
  const KpxRun wrong = Run({"rotate90", "--arch", "16", "card.bmp", "out.bmp"});
  EXPECT_EQ(wrong.status, 2);
  EXPECT_EQ(wrong.err, "kpx: this is the " + own + "-bit kpx.exe: --arch takes 64 or 32, not \"16\"\n");
  ExpectNoOutput("out.bmp");
}

TEST_F(KpxCommand, CatalogueListsEveryDeclarationWithItsClassInRegistrationOrder) {
  // The same catalogue is asked for as two host versions see it, to show that the global copies of
  // the extension methods appear from 5.0 and are absent at 4.9.
  const KpxRun five = Run({"catalogue", "--host-version", "5.0"});
  const KpxRun older = Run({"catalogue", "--host-version", "4.9"});
  ASSERT_EQ(five.status, 0) << five.err;
  ASSERT_EQ(older.status, 0) << older.err;
  // Counts a line when its newline is found: "a\nb\n" gives two lines, "a\nb" just one. A
  // catalogue whose last newline went missing would therefore come out one line short.
  auto lines = [](const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0, end;
    while ((end = text.find('\n', start)) != std::string::npos) {
      out.push_back(text.substr(start, end - start));
      start = end + 1;
    }
    return out;
  };
  const std::vector<std::string> all = lines(five.out), fewer = lines(older.out);
  // 4 + 3 properties, 4 + 11 + 16 + 39 methods, 17 globals; 27 global copies on a 5.0 host.
  EXPECT_EQ(fewer.size(), 91u);
  EXPECT_EQ(all.size(), 118u);
  for (const std::string& line : all) {
    // A line has exactly two tabs, around the middle field. When there is no tab at all, tab1 is
    // npos and tab1 + 1 wraps to 0, so the second search fails as well and the ASSERT below stops
    // the test.
    const size_t tab1 = line.find('\t'), tab2 = line.find('\t', tab1 + 1);
    ASSERT_NE(tab2, std::string::npos) << line;
    EXPECT_EQ(line.find('\t', tab2 + 1), std::string::npos) << line;
  }
  // The first and last lines pin both ends of the registration order; the indices below pin the
  // joints between the groups.
  EXPECT_EQ(all.front(), "PaletteKPX\tproperty\tCount as Integer");
  EXPECT_EQ(all.back(), "global\tmethod\tPicturetoBinaryString(p as picture) as string");
  // The graphics copies come just before the graphics extension, the Picture copies before Picture.
  EXPECT_EQ(all[5],
            "global\tmethod\tDrawArc(o as graphics, left as integer,top as integer,width as integer,"
            "height as integer,start as integer,arc as integer)");
  // The indices follow from the group sizes: 11 graphics copies start at 5, so the extension's own
  // methods start at 16; the 16 Picture copies start at 16 + 11 = 27, and Picture's own methods at
  // 27 + 16 = 43. Adding a declaration to an earlier group shifts them all.
  EXPECT_EQ(all[16].rfind("graphics\tmethod\tDrawArc(", 0), 0u) << all[16];
  EXPECT_EQ(all[27], "global\tassignable\tPalette(o as Picture) as PaletteKPX");
  EXPECT_EQ(all[43], "Picture\tassignable\tPalette as PaletteKPX");
  // A global copy takes the extended object as a first parameter named o, which is how a copy that
  // slipped into the 4.9 list is recognised.
  for (const std::string& line : fewer) EXPECT_EQ(line.find("o as "), std::string::npos) << line;
}

// One command and the marker expected at each corner of its result, in the order top left, top
// right, bottom left, bottom right.
struct QuarterCase {
  const char* command;
  bool turned;  // width and height exchanged
  Corners corners;
};

TEST_F(KpxCommand, RightAngleRotationsAndMirrorsMoveTheCornerMarkers) {
  // With the host's rows bottom-up, Rotate90 turns counter-clockwise.
  const QuarterCase cases[] = {
      {"rotate90", true, {kMarkerTopRight, kMarkerBottomRight, kMarkerTopLeft, kMarkerBottomLeft}},
      {"rotate180", false, {kMarkerBottomRight, kMarkerBottomLeft, kMarkerTopRight, kMarkerTopLeft}},
      {"rotate270", true, {kMarkerBottomLeft, kMarkerTopLeft, kMarkerBottomRight, kMarkerTopRight}},
      {"hmirror", false, {kMarkerTopRight, kMarkerTopLeft, kMarkerBottomRight, kMarkerBottomLeft}},
      {"vmirror", false, {kMarkerBottomLeft, kMarkerBottomRight, kMarkerTopLeft, kMarkerTopRight}},
  };
  // Reading the first case: a counter-clockwise quarter turn brings the card's top right marker to
  // the top left and its bottom right marker to the top right. The markers tell a turn from a
  // mirror, which size alone could not.
  for (const QuarterCase& c : cases) {
    SCOPED_TRACE(c.command);
    const KpxRun run = Run({c.command, "card.bmp", "out.bmp"});
    ASSERT_EQ(run.status, 0) << run.err;
    BmpImage out;
    ASSERT_TRUE(ReadBmp(Path("out.bmp"), &out));
    // A quarter turn makes the 241 x 161 card 161 x 241.
    EXPECT_EQ(out.width, c.turned ? H : W);
    EXPECT_EQ(out.height, c.turned ? W : H);
    EXPECT_EQ(out.depth, 24);  // the new 32-bit picture's fourth bytes are all 0
    EXPECT_EQ(CornersOf(out), c.corners);
  }
}

TEST_F(KpxCommand, RowOrdersOfFileAndHostAreHonoured) {
  // A top-down file is the same picture: the same visible result.
  WriteBytes(Path("top-down.bmp"), EncodeBmp(MakeTestCard(true)));
  // The corners expected here are those of rotate90 on the bottom-up card: the file's row order
  // must be resolved on reading and not leak into the direction of the turn.
  KpxRun run = Run({"rotate90", "top-down.bmp", "a.bmp"});
  ASSERT_EQ(run.status, 0) << run.err;
  BmpImage out;
  ASSERT_TRUE(ReadBmp(Path("a.bmp"), &out));
  EXPECT_EQ(CornersOf(out),
            (Corners{kMarkerTopRight, kMarkerBottomRight, kMarkerTopLeft, kMarkerBottomLeft}));

  // A host that keeps its rows top-down: stored rows run the other way, so Rotate90 turns clockwise.
  run = Run({"rotate90", "--host-rows", "top-down", "card.bmp", "b.bmp"});
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_TRUE(ReadBmp(Path("b.bmp"), &out));
  // The result file takes over the host's row order, although card.bmp itself is bottom-up.
  EXPECT_TRUE(out.topDown);
  EXPECT_EQ(CornersOf(out),
            (Corners{kMarkerBottomLeft, kMarkerTopLeft, kMarkerBottomRight, kMarkerTopRight}));
}

// The disc's new place, with y counted downwards: (40, 120) lies (-80, 40) from the card's middle
// (120, 80). Turned by 30 degrees that becomes about (-49.3, 74.6), and added to the new middle
// (145, 130) it gives about (96, 205).
TEST_F(KpxCommand, RotateByAnAngleFillsTheCornersWithTheBackground) {
  // The background as a whole word: the fourth byte 7F travels with the fill.
  const KpxRun run = Run({"rotate", "30", "--background", "7F0000FF", "card.bmp", "out.bmp"});
  ASSERT_EQ(run.status, 0) << run.err;
  BmpImage out;
  ASSERT_TRUE(ReadBmp(Path("out.bmp"), &out));
  // The bounding box of 241 x 161 turned by 30 degrees, truncated, plus one pixel each way.
  EXPECT_EQ(out.width, 290);
  // Width is 241 cos 30 + 161 sin 30 = 289.2, height 241 sin 30 + 161 cos 30 = 259.9; truncated
  // and increased by one they give 290 and 260.
  EXPECT_EQ(out.height, 260);
  EXPECT_EQ(CornersOf(out), (Corners{0x0000FF, 0x0000FF, 0x0000FF, 0x0000FF}));
  // CornersOf compares colours without the fourth byte, so the stored word is read to see that 7F
  // survived into the file.
  EXPECT_EQ(BmpStoredWord(out, 0, 0), 0x7F0000FFu);
  // Inside a shape the colour stays exact: the disc's middle (40, 120), turned counter-clockwise
  // about the card's middle, lands near (96, 205).
  EXPECT_EQ(BmpVisibleColor(out, 96, 205), 0x3080FFu);
}

TEST_F(KpxCommand, RotateByRightAnglesGivesTheExactCopies) {
  // A turn by -270 degrees ends where one by 90 does, so it must give the very bytes of rotate90,
  // with no background and no enlarged bounding box.
  KpxRun run = Run({"rotate", "-270", "card.bmp", "turned.bmp"});
  ASSERT_EQ(run.status, 0) << run.err;
  run = Run({"rotate90", "card.bmp", "rotate90.bmp"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(FileBytes(Path("turned.bmp")), FileBytes(Path("rotate90.bmp")));
  // A whole turn must give back the input. The depth is forced to 32 because a result whose fourth
  // bytes are all 0 is otherwise written with 24 bits and could not equal card.bmp.
  run = Run({"rotate", "360", "--depth", "32", "card.bmp", "whole.bmp"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(FileBytes(Path("whole.bmp")), FileBytes(Path("card.bmp")));
}

// The numbers are left 20, top 12, width 96 and height 64. The card is bottom-up, so stored row 12
// is visible row 161 - 1 - 12 = 148; hence the probes read stored rows and not visible ones.
TEST_F(KpxCommand, InvertComplementsTheRectangleCountedInStoredRows) {
  // At 32 bits the fourth byte is complemented too, which --fourth-byte writes as it is.
  KpxRun run = Run({"invert", "--fourth-byte", "20", "12", "96", "64", "card.bmp", "out.bmp"});
  ASSERT_EQ(run.status, 0) << run.err;
  BmpImage out;
  ASSERT_TRUE(ReadBmp(Path("out.bmp"), &out));
  ASSERT_EQ(out.width, W);
  ASSERT_EQ(out.height, H);
  ASSERT_EQ(out.depth, 32);
  struct Probe {
    int32_t row, column;
    bool inverted;
  };
  // The rectangle covers columns 20 to 115 (20 + 96 - 1) and rows 12 to 75 (12 + 64 - 1). The
  // probes take two opposite corners, a point inside, the neighbours just beyond each edge, and
  // the origin.
  const Probe probes[] = {{12, 20, true},  {75, 115, true},  {40, 60, true},   {11, 20, false},
                          {12, 19, false}, {76, 115, false}, {75, 116, false}, {0, 0, false}};
  for (const Probe& p : probes) {
    const uint32_t before = BmpStoredWord(card_, p.row, p.column);
    // The complement is of the whole word, so inside the rectangle a fourth byte of 00 has to come
    // out as FF.
    EXPECT_EQ(BmpStoredWord(out, p.row, p.column), p.inverted ? ~before : before)
        << "stored row " << p.row << ", column " << p.column;
  }
  // Without it the card stays opaque: at 32 bits the fourth bytes are 0, as in the card's file.
  run = Run({"invert", "--depth", "32", "20", "12", "96", "64", "card.bmp", "out.bmp"});
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_TRUE(ReadBmp(Path("out.bmp"), &out));
  ASSERT_EQ(out.depth, 32);
  // The pixels inside the rectangle are the telling ones: their fourth bytes would be FF if the
  // complement had reached the file.
  for (const Probe& p : probes) EXPECT_EQ(BmpStoredWord(out, p.row, p.column) >> 24, 0u);
  // The card's file has no fourth byte to speak of: the result is written with 24 bits.
  run = Run({"invert", "20", "12", "96", "64", "card.bmp", "out.bmp"});
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_TRUE(ReadBmp(Path("out.bmp"), &out));
  ASSERT_EQ(out.depth, 24);
  for (const Probe& p : probes) {
    const uint32_t before = BmpStoredColor(card_, p.row, p.column);
    // A stored colour has 24 bits, so the mask drops the high byte that ~ would fill with ones.
    EXPECT_EQ(BmpStoredColor(out, p.row, p.column), p.inverted ? ~before & 0xFFFFFF : before)
        << "stored row " << p.row << ", column " << p.column;
  }
}

// A 13 x 7 picture: at 8 bits and below every pixel has its own palette entry as far as the
// depth allows, in a palette that is no grey ramp; at 24 bits every pixel its own colour.
BmpImage IndexedFixture(int32_t depth = 8, bool topDown = false) {
  BmpImage image;
  image.width = 13;
  image.height = 7;
  image.depth = depth;
  image.topDown = topDown;
  if (depth <= 8) {
    // A depth of 1, 4 or 8 gives 2, 16 or 256 entries. The multiplier is odd, so no two entries
    // are equal modulo 2^24; the first two are 405060 and 4B6D9F.
    for (uint32_t i = 0; i < (1u << depth); ++i)
      image.palette.push_back((i * 0x0B1D3Fu + 0x405060u) & 0xFFFFFFu);
  }
  // BMP rows are padded to a multiple of four bytes: 13 pixels take 4, 8, 16 and 40 bytes at 1, 4,
  // 8 and 24 bits. The rows start out as zeros because the 1-bit and 4-bit cases OR their pixels
  // in.
  const int32_t rowBytes = BmpRowBytes(13, depth);
  image.rows.assign(size_t(rowBytes) * 7, 0);
  for (int32_t r = 0; r < 7; ++r) {
    uint8_t* line = &image.rows[size_t(r * rowBytes)];
    for (int32_t c = 0; c < 13; ++c) {
      // The pixel's number in stored order, 0 to 90, from which its index or colour is made.
      const uint32_t n = uint32_t(r * 13 + c);
      switch (depth) {
        // The leftmost pixel is the highest bit: column 9 goes to byte 1, bit 6. As 13 is odd, n %
        // 2 makes a checkerboard and not stripes.
        case 1: line[c / 8] = uint8_t(line[c / 8] | ((n % 2) << (7 - c % 8))); break;
        // An even column takes the high half of its byte and an odd one the low half: column 3 is
        // the low half of byte 1.
        case 4: line[c / 2] = uint8_t(line[c / 2] | ((n % 16) << (c % 2 ? 0 : 4))); break;
        case 8: line[c] = uint8_t(n); break;
        default:
          // Bytes are stored blue, green, red. Blue wraps past 255 (n = 90 gives 270, stored as
          // 14), but green runs from 255 down to 165 without repeating, so the colours stay
          // distinct.
          line[3 * c] = uint8_t(n * 3);
          line[3 * c + 1] = uint8_t(255 - n);
          line[3 * c + 2] = uint8_t(n * 2);
      }
    }
  }
  return image;
}

TEST_F(KpxCommand, CloneDrawsAPictureOfAnyDepthIntoA32BitOne) {
  // Four depths in two row orders make eight runs, each overwriting source.bmp and out.bmp.
  for (int32_t depth : {1, 4, 8, 24}) {
    for (bool topDown : {false, true}) {
      SCOPED_TRACE(std::to_string(depth) + (topDown ? "-bit top-down" : "-bit bottom-up"));
      const BmpImage source = IndexedFixture(depth, topDown);
      WriteBytes(Path("source.bmp"), EncodeBmp(source));
      const KpxRun run = Run({"clone", "source.bmp", "out.bmp"});
      ASSERT_EQ(run.status, 0) << run.err;
      BmpImage out;
      ASSERT_TRUE(ReadBmp(Path("out.bmp"), &out));
      EXPECT_EQ(out.depth, 24);
      ASSERT_EQ(out.width, 13);
      ASSERT_EQ(out.height, 7);
      for (int32_t y = 0; y < 7; ++y) {
        for (int32_t x = 0; x < 13; ++x) {
          // Both sides are read by visible position as colours, so palette, depth and row order
          // drop out of the comparison. ASSERT stops at the first wrong pixel instead of reporting
          // up to 91.
          ASSERT_EQ(BmpVisibleColor(out, x, y), BmpVisibleColor(source, x, y)) << x << "," << y;
        }
      }
    }
  }
}

TEST_F(KpxCommand, BitmapKeepsA32BitPictureAndConvertsOthers) {
  // Fourth bytes of its own: they go into the host and come back out untouched.
  BmpImage marked = card_;
  // Here i is 3, 7, 11 and so on, giving 21, 49, 77. An odd number times 7 is odd, so no fourth
  // byte is 0 and the file has to stay at 32 bits.
  for (size_t i = 3; i < marked.rows.size(); i += 4) marked.rows[i] = uint8_t(i * 7);
  WriteBytes(Path("marked.bmp"), EncodeBmp(marked));
  KpxRun run = Run({"bitmap", "marked.bmp", "same.bmp"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(FileBytes(Path("same.bmp")), FileBytes(Path("marked.bmp")));

  BmpImage card24 = card_;
  card24.depth = 24;
  // The same card at 24 bits. A row holds 241 * 3 = 723 bytes padded to 724, against 964 in the
  // 32-bit card, so pixels are copied one by one with separate row lengths.
  card24.rows.assign(size_t(BmpRowBytes(W, 24)) * H, 0);
  for (int32_t r = 0; r < H; ++r) {
    for (int32_t c = 0; c < W; ++c) {
      memcpy(&card24.rows[size_t(r) * size_t(BmpRowBytes(W, 24)) + 3 * size_t(c)],
             &card_.rows[size_t(r) * size_t(W) * 4 + 4 * size_t(c)], 3);
    }
  }
  WriteBytes(Path("card24.bmp"), EncodeBmp(card24));
  // The depth is asked for because the converted picture's fourth bytes are 0, which would
  // otherwise be written as 24 bits.
  run = Run({"bitmap", "--depth", "32", "card24.bmp", "out.bmp"});
  ASSERT_EQ(run.status, 0) << run.err;
  BmpImage out;
  ASSERT_TRUE(ReadBmp(Path("out.bmp"), &out));
  EXPECT_EQ(out.depth, 32);
  EXPECT_EQ(CornersOf(out), kCard);
  EXPECT_EQ(BmpVisibleColor(out, 40, 120), TestCardColor(40, 120));
}

TEST_F(KpxCommand, PictureStringsGoToFilesAndBack) {
  KpxRun run = Run({"to-ppic", "card.bmp", "card.ppic"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<uint8_t> text = FileBytes(Path("card.ppic"));
  // A 40-byte header, then three bytes a pixel with no row padding: 40 + 3 * 241 * 161 = 116443.
  ASSERT_EQ(text.size(), 40u + 3u * W * H);
  EXPECT_EQ(0, memcmp(text.data(), "PPIC", 4));
  // The length field is stored high byte first in bytes 4 to 7. 116443 is 0x1C6DB, so byte 6 is C6
  // and byte 7 is DB.
  EXPECT_EQ(text[6], uint8_t(text.size() >> 8));
  EXPECT_EQ(text[7], uint8_t(text.size()));
  // The first pixel is stored row 0, column 0: the bottom left marker of a bottom-up picture.
  EXPECT_EQ(text[40], 0x00);
  EXPECT_EQ(text[41], 0x00);
  EXPECT_EQ(text[42], 0xFF);

  run = Run({"from-ppic", "card.ppic", "back.bmp"});
  ASSERT_EQ(run.status, 0) << run.err;
  BmpImage back;
  ASSERT_TRUE(ReadBmp(Path("back.bmp"), &back));
  EXPECT_EQ(back.width, W);
  EXPECT_EQ(back.height, H);
  EXPECT_EQ(CornersOf(back), kCard);
  // A point away from the markers, to show that the inside of the picture came back as well as its
  // corners.
  EXPECT_EQ(BmpVisibleColor(back, 100, 30), TestCardColor(100, 30));
}

TEST_F(KpxCommand, MalformedPictureStringsAreNamedAndWriteNothing) {
  // A 40-byte header and six more bytes. The length field is 0 here and so wrong too, yet the
  // message must be about the first four bytes: they are checked before the length.
  std::vector<uint8_t> bad(46, 0);
  memcpy(bad.data(), "PPIX", 4);
  WriteBytes(Path("magic.ppic"), bad);
  KpxRun run = Run({"from-ppic", "magic.ppic", "out.bmp"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("magic.ppic: not a picture string"), std::string::npos) << run.err;
  ExpectNoOutput("out.bmp");

  memcpy(bad.data(), "PPIC", 4);
  bad[7] = 45;  // the length field one short
  WriteBytes(Path("length.ppic"), bad);
  run = Run({"from-ppic", "length.ppic", "out.bmp"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("length.ppic: its length field says 45 bytes, the file has 46"), std::string::npos)
      << run.err;
  ExpectNoOutput("out.bmp");
}

TEST_F(KpxCommand, ScreenshotsAreOfTheScreenOrThePartOfARectangleOnIt) {
  KpxRun run = Run({"screenshot", "screen.bmp"});
  ASSERT_EQ(run.status, 0) << run.err;
  BmpImage shot;
  ASSERT_TRUE(ReadBmp(Path("screen.bmp"), &shot));
  EXPECT_EQ(shot.width, GetSystemMetrics(SM_CXSCREEN));
  EXPECT_EQ(shot.height, GetSystemMetrics(SM_CYSCREEN));

  // The rectangle starts 20 pixels left of and above the screen, so 300 x 200 is cut to 280 x 180.
  // This needs a screen of at least that size.
  run = Run({"screenshot", "-20", "-20", "300", "200", "part.bmp"});
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_TRUE(ReadBmp(Path("part.bmp"), &shot));
  EXPECT_EQ(shot.width, 280);
  EXPECT_EQ(shot.height, 180);

  // An empty rectangle gives nil whatever the screen: the plug-in's failure, and no file.
  run = Run({"screenshot", "5", "5", "0", "10", "none.bmp"});
  EXPECT_EQ(run.status, 3);
  ExpectNoOutput("none.bmp");
}

struct PaletteCase {
  const char* name;
  int countColors;  // -1: depends on the screen
  int entry;        // a swatch cell to look at
  // Expected at the middle of that cell. Entry 215 is column 7 of row 13, so the pixel looked at
  // is (7 * 13 + 7, 13 * 13 + 7) = (98, 176).
  uint32_t color;
};

TEST_F(KpxCommand, PalettesAreShownAsSwatchesWithTheirCountColors) {
  const PaletteCase cases[] = {
      {"gray", 256, 128, 0x808080},  {"web", 216, 1, 0xFFFFCC},    {"red", 256, 255, 0xFF0000},
      {"green", 256, 255, 0x00FF00}, {"blue", 256, 255, 0x0000FF}, {"windows", 256, 14, 0xC0C0C0},
      {"palm", 230, 215, 0x111111},  {"system", -1, 0, 0},
  };
  for (const PaletteCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = std::string(c.name) + ".bmp";
    const KpxRun run = Run({"palette", c.name, file});
    ASSERT_EQ(run.status, 0) << run.err;
    BmpImage swatch;
    ASSERT_TRUE(ReadBmp(Path(file), &swatch));
    // Sixteen cells of 12 pixels and 17 one-pixel gaps, counting both borders, make 192 + 17 =
    // 209.
    EXPECT_EQ(swatch.width, 209);
    EXPECT_EQ(swatch.height, 209);
    // The system palette varies with the screen, so its check ends with the swatch's size.
    if (c.countColors < 0) continue;
    EXPECT_NE(run.out.find("Count 256, CountColors " + std::to_string(c.countColors) + "\n"),
              std::string::npos)
        << run.out;
    // Cell i's middle, 16 cells of 12 pixels a row with one-pixel gaps.
    EXPECT_EQ(BmpVisibleColor(swatch, (c.entry % 16) * 13 + 7, (c.entry / 16) * 13 + 7), c.color);
  }
}

// Info reports the file's row order and the host picture's separately. Each run uses a file and a
// host that disagree, so mixing up the two would show.
TEST_F(KpxCommand, InfoTellsSizeDepthAndRowOrder) {
  WriteBytes(Path("top-down.bmp"), EncodeBmp(MakeTestCard(true)));
  WriteBytes(Path("indexed.bmp"), EncodeBmp(IndexedFixture()));
  KpxRun run = Run({"info", "top-down.bmp"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("top-down.bmp: 241 x 161 pixels, 32 bits per pixel, rows stored top-down"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("as a host picture: 241 x 161, 32-bit, stored bottom-up"), std::string::npos)
      << run.out;

  run = Run({"info", "--host-rows", "top-down", "indexed.bmp"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("indexed.bmp: 13 x 7 pixels, 8 bits per pixel, rows stored bottom-up"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("colour table: 256 entries"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("as a host picture: 13 x 7, 8-bit, stored top-down"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("DataType gives 5"), std::string::npos) << run.out;
}

TEST_F(KpxCommand, TestCardIsWrittenInEitherRowOrder) {
  KpxRun run = Run({"testcard", "--depth", "32", "a.bmp"});
  ASSERT_EQ(run.status, 0) << run.err;
  // card.bmp was encoded by the test itself, so this ties the command's header and pixels to those
  // of EncodeBmp.
  EXPECT_EQ(FileBytes(Path("a.bmp")), FileBytes(Path("card.bmp")));
  run = Run({"testcard", "--top-down", "b.bmp"});
  ASSERT_EQ(run.status, 0) << run.err;
  BmpImage card;
  ASSERT_TRUE(ReadBmp(Path("b.bmp"), &card));
  EXPECT_TRUE(card.topDown);
  // The corners are read by visible position, so they match the card although the stored rows run
  // the other way.
  EXPECT_EQ(CornersOf(card), kCard);
}

// make derives the damaged file from the bytes of a good one. It is a plain function pointer, so
// the lambdas in the table cannot capture anything. message is the start of the expected line,
// after "kpx: ".
struct BadFile {
  const char* name;
  std::vector<uint8_t> (*make)(const std::vector<uint8_t>& good);
  const char* message;
};

TEST_F(KpxCommand, BadInputFilesAreNamedWithWhatIsWrongAndWriteNothing) {
  const BadFile cases[] = {
      {"short.bmp",
       [](const std::vector<uint8_t>& g) { return std::vector<uint8_t>(g.begin(), g.begin() + 9); },
       "short.bmp: truncated file header: 9 of 14 bytes"},
      {"magic.bmp",
       [](const std::vector<uint8_t>& g) {
         // Works on a copy, because the good bytes serve every case.
         auto f = g;
         f[0] = 'G';
         f[1] = 'I';
         return f;
       },
       "magic.bmp: no picture file kpx knows (it starts with 0x47 0x49"},
      {"size.bmp",
       [](const std::vector<uint8_t>& g) {
         auto f = g;
         // Bytes 18 to 21 of a BMP hold its width, the first size field after the 14-byte file
         // header.
         memset(&f[18], 0, 4);
         return f;
       },
       "size.bmp: impossible size 0 x 161"},
      {"offset.bmp",
       [](const std::vector<uint8_t>& g) {
         auto f = g;
         // Bytes 10 to 13 hold the pixel data's offset, low byte first. With 0x10 in byte 12 it
         // reads 0x100000, that is 1048576, far beyond this file's roughly 155 KB.
         f[10] = 0;
         f[11] = 0;
         f[12] = 0x10;  // 1 MiB
         return f;
       },
       "offset.bmp: pixel data offset 1048576 is past the end of the file"},
      {"cut.bmp", [](const std::vector<uint8_t>& g) { return std::vector<uint8_t>(g.begin(), g.end() - 5); },
       "cut.bmp: truncated pixel data: 155199 of 155204 bytes"},
  };
  // The card's pixel data is 241 * 4 * 161 = 155204 bytes and ends the file, so cutting off five
  // bytes leaves the 155199 that the cut.bmp message names.
  const std::vector<uint8_t> good = FileBytes(Path("card.bmp"));
  for (const BadFile& c : cases) {
    WriteBytes(Path(c.name), c.make(good));
    // Two commands, to show that the message belongs to reading the file and not to one command.
    for (const char* command : {"clone", "rotate90"}) {
      const KpxRun run = Run({command, c.name, "out.bmp"});
      EXPECT_EQ(run.status, 1) << c.name;
      EXPECT_EQ(run.err.rfind(std::string("kpx: ") + c.message, 0), 0u) << run.err;
      // The first newline must be the last character. An empty text would pass too, as npos equals
      // 0 - 1, so this relies on the prefix check before it.
      EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
      ExpectNoOutput("out.bmp");
    }
  }
  const KpxRun missing = Run({"clone", "absent.bmp", "out.bmp"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err.rfind("kpx: absent.bmp: cannot open", 0), 0u) << missing.err;
  ExpectNoOutput("out.bmp");
}

TEST_F(KpxCommand, AnOutputThatCannotBeWrittenIsNamed) {
  // The input is good and the output's folder is missing, so the message has to name the output
  // path as it was typed.
  const KpxRun run = Run({"clone", "card.bmp", "no-such-folder\\out.bmp"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err.rfind("kpx: no-such-folder\\out.bmp: cannot create", 0), 0u) << run.err;
}

}  // namespace
