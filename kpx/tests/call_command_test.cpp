// `kpx call` and the subcommands built on it, end to end: every line of `kpx catalogue` called
// once through kpx (in one `kpx batch`), with arguments chosen from the declared types as a user
// writes them; the sequences of `draw` and `quickdraw`; and what a wrong call line is told.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "kpx/files_bmp.h"
#include "kpx/files_testcard.h"
#include "kpx/tests/kpx_run.h"
#include "testhost/testhost.h"

namespace {

class KpxCall : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = TestFolder();
    WriteBytes(Path("card.bmp"), EncodeBmp(MakeTestCard(false)));
    const std::string text = "QuickDraw";
    WriteBytes(Path("text.txt"), std::vector<uint8_t>(text.begin(), text.end()));
  }
  std::string Path(const std::string& name) const { return folder_ + "\\" + name; }
  KpxRun Run(const std::vector<std::string>& args) { return RunKpxIn(folder_, args); }

  std::string folder_;
};

std::string Lower(std::string text) {
  for (char& ch : text) ch = static_cast<char>(tolower(static_cast<unsigned char>(ch)));
  return text;
}

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  size_t at = 0;
  while (at <= text.size()) {
    size_t end = text.find(separator, at);
    if (end == std::string::npos) end = text.size();
    parts.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return parts;
}

// An argument for a parameter, as a user would write it: files for pictures, graphics and
// strings, a palette by name, a stand-in frame for a MacPictKPX, numbers picked by the parameter's
// name so that rectangles and sizes fall inside the 241 x 161 card.
std::string ArgumentFor(const std::string& name, const std::string& type, const std::string& method) {
  if (type == "picture" || type == "graphics") return "card.bmp";
  if (type == "palettekpx") return "web";
  if (type == "macpictkpx") return "64x48";
  if (type == "string") return method == "BinaryStringtoPicture" ? "card.ppic" : "text.txt";
  if (type == "color") return "336699";
  if (type == "boolean") return "true";
  if (type == "double") return "30";
  static const std::map<std::string, std::string> kByName = {
      {"width", "40"},     {"height", "30"}, {"w", "40"},       {"h", "30"},          {"depth", "24"},
      {"count", "16"},     {"i", "3"},       {"start", "30"},   {"startangle", "30"}, {"arc", "120"},
      {"endangle", "120"}, {"swidth", "40"}, {"sheight", "30"}, {"dwidth", "40"},     {"dheight", "30"},
  };
  auto it = kByName.find(Lower(name));
  return it != kByName.end() ? it->second : "6";
}

// The value assigned to an assignable declaration in the walk, by the declared result type.
std::string AssignedFor(const std::string& name, const std::string& type) {
  if (type == "color") return "C08040";
  if (type == "palettekpx") return "gray";
  return name == "TextFace" ? "5" : "7";
}

struct WalkLine {
  std::string catalogue;  // the catalogue's line
  std::string owner, kind, name, result;
  std::vector<std::string> types;  // lower case, the object first
  std::vector<std::string> args;   // the kpx command line
  std::string out;                 // the file it writes, if any
  std::string assigned;            // for a --set line
};

// The kpx line that calls a catalogue line: its arguments, and OUT where the call writes one (a
// picture result; an in-place effect on a picture or its graphics; a MacPictKPX's picture; a
// string's bytes).
WalkLine LineFor(const std::string& catalogueLine, int serial, bool assigning) {
  WalkLine line;
  line.catalogue = catalogueLine;
  const std::vector<std::string> fields = Split(catalogueLine, '\t');
  line.owner = fields[0];
  line.kind = fields[1];
  std::vector<std::string> names;
  if (line.owner != "global") {
    line.types.push_back(Lower(line.owner));
    names.push_back("");
  }
  if (line.kind == "property") {
    line.name = fields[2].substr(0, fields[2].find(' '));
    line.result = "integer";
  } else {
    testhost::Declaration declaration;
    EXPECT_TRUE(testhost::ParseDeclaration(fields[2].c_str(), &declaration)) << fields[2];
    line.name = declaration.name;
    line.result = Lower(declaration.result);
    for (size_t i = 0; i < declaration.parameters.size(); ++i) {
      line.types.push_back(Lower(declaration.parameters[i]));
      names.push_back(declaration.parameterNames[i]);
    }
  }
  line.args = {"call"};
  if (assigning) {
    // A program gives up a MacPictKPX's picture by storing 0 in PicHandle.
    line.assigned = line.name == "PicHandle"  ? "0"
                    : line.kind == "property" ? "7"
                                              : AssignedFor(line.name, line.result);
    line.args.insert(line.args.end(), {"--set", line.assigned});
  }
  line.args.push_back(line.owner);
  line.args.push_back(line.name);
  for (size_t i = 0; i < line.types.size(); ++i)
    line.args.push_back(ArgumentFor(names[i], line.types[i], line.name));
  const std::string first = line.types.empty() ? "" : line.types[0];
  const bool answer = !assigning && line.kind != "property";
  const bool writes = (answer && (line.result == "picture" || line.result == "string")) ||
                      (line.kind != "property" && (first == "picture" || first == "graphics") &&
                       (assigning || line.result.empty() || line.result == "boolean")) ||
                      (first == "macpictkpx" && line.kind != "property");
  if (writes) {
    line.out = "walk-" + std::to_string(serial) + (line.result == "string" && answer ? ".ppic" : ".bmp");
    line.args.push_back(line.out);
  }
  return line;
}

// `kpx batch` output cut at each "$ kpx" header: one block per line run.
std::vector<std::string> Blocks(const std::string& out) {
  std::vector<std::string> blocks;
  size_t at = out.find("$ kpx ");
  while (at != std::string::npos) {
    size_t next = out.find("\n$ kpx ", at + 1);
    blocks.push_back(out.substr(at, next == std::string::npos ? std::string::npos : next + 1 - at));
    at = next == std::string::npos ? next : next + 1;
  }
  return blocks;
}

TEST_F(KpxCall, EveryCatalogueLineIsCalledThroughKpx) {
  const KpxRun catalogue = Run({"catalogue"});
  ASSERT_EQ(catalogue.status, 0) << catalogue.err;
  std::vector<std::string> entries = Split(catalogue.out, '\n');
  entries.pop_back();
  ASSERT_EQ(entries.size(), 118u);

  // Every line once, and every assignable line and property once more through --set.
  std::vector<WalkLine> lines;
  for (const std::string& entry : entries) {
    lines.push_back(LineFor(entry, int(lines.size()), false));
    const std::string kind = Split(entry, '\t')[1];
    if (kind == "assignable" || kind == "property") lines.push_back(LineFor(entry, int(lines.size()), true));
  }
  std::string script = "# every declaration of kpx catalogue\nto-ppic card.bmp card.ppic\n";
  for (const WalkLine& line : lines) {
    for (const std::string& arg : line.args) script += arg + " ";
    script += "\n";
  }
  WriteBytes(Path("walk.txt"), std::vector<uint8_t>(script.begin(), script.end()));
  const KpxRun run = Run({"batch", "walk.txt"});
  const std::vector<std::string> blocks = Blocks(run.out);
  ASSERT_EQ(blocks.size(), lines.size() + 1) << run.out;
  EXPECT_EQ(blocks[0].find("(exit status"), std::string::npos) << blocks[0];

  std::set<std::string> called;
  for (size_t n = 0; n < lines.size(); ++n) {
    const WalkLine& line = lines[n];
    const std::string& block = blocks[n + 1];
    SCOPED_TRACE(line.catalogue + "\n" + block);
    called.insert(line.catalogue);
    // PicHandle of a picture is declared to give nil: there is no picture to write.
    if (line.name == "PicHandle" && line.owner != "MacPictKPX") {
      EXPECT_NE(block.find("gave nil"), std::string::npos);
      EXPECT_NE(block.find("(exit status 3)"), std::string::npos);
      continue;
    }
    EXPECT_EQ(block.find("(exit status"), std::string::npos);
    if (!line.out.empty()) {
      EXPECT_NE(block.find("wrote " + line.out + " ("), std::string::npos);
      if (line.out.substr(line.out.size() - 4) == ".bmp") {
        BmpImage image;
        EXPECT_TRUE(ReadBmp(Path(line.out), &image));
      } else {
        const std::vector<uint8_t> bytes = FileBytes(Path(line.out));
        ASSERT_GE(bytes.size(), 4u);
        EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "PPIC");
      }
    }
    // What was assigned reads back, except what the plug-in ignores.
    if (!line.assigned.empty() && line.name != "Palette") {
      EXPECT_NE(block.find(" assigned " + line.assigned + "; "), std::string::npos);
    }
    if (!line.assigned.empty() && line.kind != "property" && line.name != "Palette") {
      EXPECT_NE(block.find("now gives " + line.assigned + "\n"), std::string::npos);
    }
    if (line.result == "memoryblock") {
      EXPECT_NE(block.find("a MemoryBlock of 1024 bytes"), std::string::npos);
    }
    if (line.types.empty() || line.types[0] != "macpictkpx" || line.out.empty()) continue;
    // A MacPictKPX call shows the stand-in's log, where each shape and pen routine is its own.
    EXPECT_NE(block.find("the QuickTime stand-in's log of the QuickDraw calls the plug-in made:"),
              std::string::npos);
    EXPECT_NE(block.find("the QuickTime stand-in's picture, through MakePicture: 64 x 48, 24-bit"),
              std::string::npos);
    static const char* const kEnds[] = {"Rect", "Oval", "RoundRect", "Arc"};
    bool shape = line.name == "MoveTo" || line.name == "Move" || line.name == "LineTo" || line.name == "Line";
    for (const char* end : kEnds) {
      const std::string tail(end);
      shape = shape || (line.name.size() > tail.size() &&
                        line.name.compare(line.name.size() - tail.size(), tail.size(), tail) == 0);
    }
    if (shape) {
      EXPECT_NE(block.find("\n  " + line.name + "("), std::string::npos);
    }
  }
  EXPECT_EQ(called.size(), 118u);
  EXPECT_NE(run.out.find("batch: " + std::to_string(lines.size() - 1) + " of " +
                         std::to_string(lines.size() + 1) + " lines worked"),
            std::string::npos)
      << "only the two PicHandle lines of pictures give nil";
}

TEST_F(KpxCall, ResultsArePrintedByTheirType) {
  struct Case {
    std::vector<std::string> args;
    const char* printed;
  };
  const Case cases[] = {
      {{"call", "Picture", "DataType", "card.bmp"}, "DataType gave 5\n"},
      {{"call", "Picture", "DataType", "nil"}, "DataType gave -1\n"},
      {{"call", "global", "GetScreenshotEnabled"}, "GetScreenshotEnabled gave true\n"},
      {{"call", "global", "SetScreenshotEnabled", "false"}, "SetScreenshotEnabled returned\n"},
      {{"call", "PaletteKPX", "CountColors", "palm"}, "CountColors gave 230\n"},
      {{"call", "PaletteKPX", "Col", "windows", "14"}, "Col gave C0C0C0\n"},
      {{"call", "PaletteKPX", "Col", "windows", "270"}, "Col gave C0C0C0\n"},  // the index's low 8 bits
      {{"call", "PaletteKPX", "Count", "1000"}, "Count is 1000\n"},
      {{"call", "--set", "2", "PaletteKPX", "Count", "gray"}, "Count assigned 2; Count is 2\n"},
      {{"call", "--set", "FF00FF", "PaletteKPX", "Col", "gray", "511"},
       "Col assigned FF00FF; it now gives FF00FF\n"},
      {{"call", "global", "NewWindowsPalette"},
       "NewWindowsPalette gave a PaletteKPX: Count 256, CountColors 256; entries 0-7: FFFFFF 808080 800000 808000 "
       "008000 008080 000080 800080\n"},
      {{"call", "PaletteKPX", "Mem", "red"},
       "Mem gave a MemoryBlock of 1024 bytes (to the end of the PaletteKPX's data); the first 32: 00 00 00 00 00 00 "
       "01 00 00 00 02 00"},
      {{"call", "Picture", "Palette", "card.bmp"}, "Palette gave nil\n"},
      {{"call", "MacPictKPX", "CopyPicture", "10x10"}, "CopyPicture gave -1\n"},
      {{"call", "MacPictKPX", "StringWidth", "10x10", "text.txt"}, "StringWidth gave 9\n"},
      {{"call", "MacPictKPX", "TextSize", "none"}, "TextSize gave -1\n"},
      {{"call", "--set", "70000", "MacPictKPX", "PenWidth", "10x10"},
       "PenWidth assigned 70000; it now gives 4464\n"},
      {{"call", "MacPictKPX", "Width", "30x20"}, "Width is 30\n"},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const std::string& arg : c.args) line += arg + " ";
    const KpxRun run = Run(c.args);
    EXPECT_EQ(run.status, 0) << line << run.err;
    EXPECT_NE(run.out.find(c.printed), std::string::npos) << line << "\n" << run.out;
  }

  // A string's bytes, printed and written; MakeHBITMAP's bitmap described and given back.
  KpxRun run = Run({"call", "global", "PicturetoBinaryString", "card.bmp", "card.ppic"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("gave a string of " + std::to_string(24 + 16 + 3 * 241 * 161) +
                         " bytes; the first 32: 50 50 49 43"),
            std::string::npos)
      << run.out;
  EXPECT_EQ(FileBytes(Path("card.ppic")).size(), size_t(24 + 16 + 3 * 241 * 161));
  run = Run({"call", "Picture", "MakeHBITMAP", "card.bmp"});
  EXPECT_EQ(run.status, 0) << run.err;  // an undeleted bitmap would leave the host unbalanced (4)
  EXPECT_NE(run.out.find(", an HBITMAP of 241 x 161, "), std::string::npos) << run.out;
}

TEST_F(KpxCall, InPlaceEffectsWriteTheChangedPicture) {
  // Invert through the extension method and its global copy: the same change, the fourth byte
  // complemented too, as --fourth-byte writes it.
  KpxRun run = Run({"call", "--fourth-byte", "Picture", "Invert", "card.bmp", "0", "0", "10", "5", "a.bmp"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("Invert gave true"), std::string::npos);
  run = Run({"call", "--fourth-byte", "global", "Invert", "card.bmp", "0", "0", "10", "5", "b.bmp"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(FileBytes(Path("a.bmp")), FileBytes(Path("b.bmp")));
  BmpImage card, inverted;
  ASSERT_TRUE(ReadBmp(Path("card.bmp"), &card));
  ASSERT_TRUE(ReadBmp(Path("a.bmp"), &inverted));
  for (int32_t row = 0; row < 7; ++row) {
    for (int32_t column = 0; column < 12; ++column) {
      const uint32_t before = BmpStoredWord(card, row, column), after = BmpStoredWord(inverted, row, column);
      EXPECT_EQ(after, row < 5 && column < 10 ? ~before : before) << row << "," << column;
    }
  }
  // DrawPicture is declared and does nothing: the picture comes back unchanged.
  run = Run({"call", "Picture", "DrawPicture", "card.bmp", "card.bmp", "0", "0", "5", "5", "0", "0", "5", "5",
             "0", "c.bmp"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("DrawPicture gave false"), std::string::npos);
  BmpImage same;
  ASSERT_TRUE(ReadBmp(Path("c.bmp"), &same));
  ASSERT_EQ(same.width, card.width);
  ASSERT_EQ(same.height, card.height);
  for (int32_t y = 0; y < card.height; ++y) {
    for (int32_t x = 0; x < card.width; ++x)
      ASSERT_EQ(BmpVisibleColor(same, x, y), BmpVisibleColor(card, x, y)) << x << "," << y;
  }
}

TEST_F(KpxCall, WrongCallLinesAreToldWhatIsWrong) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  const Case cases[] = {
      {{"call", "Frame", "Rotate"}, "no class \"Frame\""},
      {{"call", "Picture", "Spin", "card.bmp"},
       "no declaration \"Spin\" in Picture; its names: Palette DataType"},
      {{"call", "Picture", "Rotate", "card.bmp"},
       "usage: kpx call Picture Rotate PICTURE-FILE ANGLE BACKGROUND(RRGGBB) [OUT]"},
      {{"call", "Picture", "Invert", "card.bmp", "1", "2", "3", "4"},
       "usage: kpx call Picture Invert PICTURE-FILE LEFT TOP WIDTH HEIGHT OUT"},
      {{"call", "Picture", "Rotate", "card.bmp", "thirty", "FFFFFF", "out.bmp"}, "a number, not \"thirty\""},
      {{"call", "Picture", "Rotate", "card.bmp", "30", "white", "out.bmp"}, "a colour is RRGGBB"},
      {{"call", "global", "NewColorPicture", "5", "5", "8", "maybe", "out.bmp"},
       "a boolean is true or false"},
      {{"call", "PaletteKPX", "Col", "plaid", "1"}, "no palette \"plaid\""},
      {{"call", "MacPictKPX", "FrameRect", "big", "1", "2", "3", "4"}, "a MacPictKPX is WxH"},
      {{"call", "--set", "5", "Picture", "DataType", "card.bmp"}, "cannot be assigned to"},
      {{"call", "Picture", "DataType", "card.bmp", "extra.bmp"},
       "usage: kpx call Picture DataType PICTURE-FILE\n"},
      {{"draw", "card.bmp", "out.bmp", "DrawArc", "1", "2"}, "\"DrawArc\" needs 6 arguments"},
      {{"draw", "card.bmp", "out.bmp", "Spray", "1"}, "\"Spray\" is no graphics declaration"},
      {{"quickdraw", "10x10", "out.bmp", "MakePicture"}, "MakePicture comes last by itself"},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const std::string& arg : c.args) line += arg + " ";
    const KpxRun run = Run(c.args);
    EXPECT_EQ(run.status, 2) << line;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << line << "\n" << run.err;
    EXPECT_FALSE(FileExists(Path("out.bmp"))) << line;
  }
  // A picture result that is nil writes nothing and says so.
  const KpxRun run = Run({"call", "Picture", "PicHandle", "card.bmp", "out.bmp"});
  EXPECT_EQ(run.status, 3);
  EXPECT_NE(run.err.find("the plug-in's PicHandle gave nil"), std::string::npos) << run.err;
  EXPECT_FALSE(FileExists(Path("out.bmp")));
}

TEST_F(KpxCall, BatchRunsEveryLineAndGivesTheFirstFailure) {
  const std::string script =
      "# comment\n\nkpx call Picture DataType card.bmp\ncall Picture Rotate90 missing.bmp out.bmp\r\n"
      "rotate90 \"card.bmp\" turned.bmp\nbatch walk.txt\n";
  WriteBytes(Path("lines.txt"), std::vector<uint8_t>(script.begin(), script.end()));
  const KpxRun run = Run({"batch", "lines.txt"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.out.find("$ kpx call Picture DataType card.bmp\nDataType gave 5\n"), std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("$ kpx call Picture Rotate90 missing.bmp out.bmp\n(exit status 1)\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.err.find("lines.txt:4: kpx: missing.bmp: "), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("lines.txt:6: kpx: a batch does not run batch lines"), std::string::npos) << run.err;
  EXPECT_TRUE(FileExists(Path("turned.bmp")));
  EXPECT_NE(run.out.find("batch: 2 of 4 lines worked"), std::string::npos) << run.out;
}

// Whether a pixel of that colour lies within one pixel of (x, y): where GDI rounds a curve.
bool Near(const BmpImage& image, int32_t x, int32_t y, uint32_t color) {
  for (int32_t dy = -1; dy <= 1; ++dy) {
    for (int32_t dx = -1; dx <= 1; ++dx) {
      const int32_t px = x + dx, py = y + dy;
      if (px >= 0 && py >= 0 && px < image.width && py < image.height &&
          BmpVisibleColor(image, px, py) == color)
        return true;
    }
  }
  return false;
}

// A graphics object as the host gives it: drawing into it changes the picture it draws into.
TEST_F(KpxCall, DrawMakesGraphicsCallsInTurnOnOnePicture) {
  BmpImage blank;
  blank.width = 61;
  blank.height = 41;
  blank.depth = 32;
  blank.rows.assign(size_t(61) * 41 * 4, 0xFF);
  for (size_t i = 3; i < blank.rows.size(); i += 4) blank.rows[i] = 0;
  WriteBytes(Path("blank.bmp"), EncodeBmp(blank));
  // A sector of radius 20 centred at (30, 20), from 0 degrees counter-clockwise to 90: its grey
  // fills the top right quarter; then an arc with its radius line, from 180 to 270.
  const KpxRun run =
      Run({"draw", "blank.bmp", "out.bmp", "FillArc", "20",  "10", "20",        "20", "0", "90", "DrawArc",
           "20",   "10",        "20",      "20",      "180", "90", "ClearOval", "0",  "0", "61", "41"});
  ASSERT_EQ(run.status, 0) << run.err;
  BmpImage out;
  ASSERT_TRUE(ReadBmp(Path("out.bmp"), &out));
  EXPECT_EQ(BmpVisibleColor(out, 38, 12), 0x808080u);  // inside the sector
  EXPECT_EQ(BmpVisibleColor(out, 22, 12), 0xFFFFFFu);  // the quarter the sector leaves out
  EXPECT_EQ(BmpVisibleColor(out, 38, 28), 0xFFFFFFu);
  EXPECT_TRUE(Near(out, 15, 20, 0x000000u));           // the radius line from the centre to 180 degrees
  EXPECT_TRUE(Near(out, 16, 34, 0x000000u));           // the arc at 225 degrees
  EXPECT_EQ(BmpVisibleColor(out, 22, 28), 0xFFFFFFu);  // inside it, nothing is filled
}

// The stand-in paints what was drawn, with the colours and pen of the moment.
TEST_F(KpxCall, QuickDrawShowsTheCallsAndTheStandinsPictureOfThem) {
  const KpxRun run = Run({"quickdraw",
                          "50x40",
                          "mac.bmp",
                          "ForeColor=FF0000",
                          "PaintRect",
                          "5",
                          "10",
                          "20",
                          "15",
                          "ForeColor=0000FF",
                          "PenWidth=3",
                          "PenHeight=3",
                          "MoveTo",
                          "0",
                          "35",
                          "LineTo",
                          "49",
                          "35",
                          "BackColor=00FF00",
                          "EraseOval",
                          "30",
                          "5",
                          "15",
                          "10",
                          "BackColor=FFFF00"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("the QuickTime stand-in's log of the QuickDraw calls the plug-in made:\n"
                         "  RGBForeColor(FFFF,0000,0000)\n  PaintRect(10,5,25,25)\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("  LineTo(49,35)\n"), std::string::npos) << run.out;
  EXPECT_NE(
      run.out.find("wrote mac.bmp (the QuickTime stand-in's picture, through MakePicture: 50 x 40, 24-bit"),
      std::string::npos)
      << run.out;
  BmpImage mac;
  ASSERT_TRUE(ReadBmp(Path("mac.bmp"), &mac));
  EXPECT_EQ(BmpVisibleColor(mac, 5, 10), 0xFF0000u);   // the rectangle's first pixel
  EXPECT_EQ(BmpVisibleColor(mac, 24, 24), 0xFF0000u);  // and its last: right and bottom are grid lines
  EXPECT_EQ(BmpVisibleColor(mac, 25, 24), 0xFFFF00u);
  EXPECT_EQ(BmpVisibleColor(mac, 24, 25), 0xFFFF00u);
  EXPECT_EQ(BmpVisibleColor(mac, 37, 10), 0x00FF00u);  // erased in the background colour of that moment
  EXPECT_EQ(BmpVisibleColor(mac, 3, 3), 0xFFFF00u);    // the port's background when it was converted
  EXPECT_EQ(BmpVisibleColor(mac, 25, 36), 0x0000FFu);  // the line, three pixels thick
  EXPECT_EQ(BmpVisibleColor(mac, 4, 24), 0xFFFF00u);
}

TEST_F(KpxCall, DedicatedSubcommandsCallTheirDeclarations) {
  KpxRun run = Run({"newpicture", "--gray", "13", "7", "8", "gray.bmp"});
  ASSERT_EQ(run.status, 0) << run.err;
  BmpImage image;
  ASSERT_TRUE(ReadBmp(Path("gray.bmp"), &image));
  EXPECT_EQ(image.width, 13);
  EXPECT_EQ(image.height, 7);
  EXPECT_EQ(image.depth, 8);
  run = Run({"newpicture", "13", "7", "12", "odd.bmp"});
  EXPECT_EQ(run.status, 3);
  EXPECT_NE(run.err.find("NewColorPicture gave nil: the host made no picture of 13 x 7 at 12 bits"),
            std::string::npos)
      << run.err;

  run = Run({"palette-picture", "5", "9", "4", "p.bmp"});
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_TRUE(ReadBmp(Path("p.bmp"), &image));
  EXPECT_EQ(image.depth, 4);  // a Count of 5 asks for 4 bits
  EXPECT_EQ(image.width, 9);
  run = Run({"palette-picture", "300", "9", "4", "none.bmp"});
  EXPECT_EQ(run.status, 3);
  EXPECT_NE(run.err.find("needs a Count of 1 to 256 (this one has 300)"), std::string::npos) << run.err;

  run = Run({"palette", "5", "five.bmp"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("NewPalette(5): Count 5, CountColors "), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("Mem: a MemoryBlock over the 256 entries"), std::string::npos) << run.out;

  run = Run({"handles", "card.bmp"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("DataType: 5 (a packed DIB"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("a BITMAPINFOHEADER of 241 x 161 (bottom-up), 32 bits per pixel"), std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("MakeHBITMAP: 0x"), std::string::npos) << run.out;

  run = Run({"desktop", "40", "30", "desk.bmp"});
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_TRUE(ReadBmp(Path("desk.bmp"), &image));
  EXPECT_EQ(image.width, 40);
  EXPECT_EQ(image.height, 30);
}

}  // namespace

namespace {

// The demo's photograph is read this way: a larger picture scaled down as it is read, its shape
// kept, and a smaller one left as it is.
TEST_F(KpxCall, MaxPixelsScalesALargerInputAsItIsRead) {
  KpxRun run = Run({"clone", "--max-pixels", "1250", "card.bmp", "small.bmp"});
  ASSERT_EQ(run.status, 0) << run.err;
  BmpImage image;
  ASSERT_TRUE(ReadBmp(Path("small.bmp"), &image));
  EXPECT_LE(int64_t(image.width) * image.height, 1250);
  EXPECT_GE(int64_t(image.width) * image.height, 1150);
  EXPECT_NEAR(double(image.width) / image.height, 241.0 / 161.0, 0.05);
  // The corner markers survive the scaling: red at the top left, yellow at the bottom right.
  EXPECT_EQ(BmpVisibleColor(image, 0, 0) & 0xF0F0F0u, 0xF00000u);
  EXPECT_EQ(BmpVisibleColor(image, image.width - 1, image.height - 1) & 0xF0F0F0u, 0xF0F000u);

  run = Run({"clone", "--max-pixels", "100000", "card.bmp", "same.bmp"});
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_TRUE(ReadBmp(Path("same.bmp"), &image));
  EXPECT_EQ(image.width, 241);
  EXPECT_EQ(image.height, 161);

  run = Run({"clone", "--max-pixels", "0", "card.bmp", "none.bmp"});
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("--max-pixels takes a number of pixels"), std::string::npos) << run.err;
  EXPECT_FALSE(FileExists(Path("none.bmp")));
}

}  // namespace
