// The demo: every capability of the plug-in, one section per group of methods, on the test card,
// and a gallery page showing each result in a grid with the kpx line that made it. Each step is a
// kpx command line run in the gallery's folder exactly as a user would type it. The demo works in
// three stages: it deletes what an earlier demo left, runs the steps, and builds the page.
#include <windows.h>

#include <stdio.h>

#include <memory>

#include "kpx/files_host.h"
#include "kpx/files_testcard.h"
#include "kpx/subcommands.h"

namespace {

// One kpx command line and what to do with its result. The lists below fill the fields by
// position, so a new field belongs at the end with a default, or the rows must all change. The
// char pointers refer to string literals and file-scope arrays, which lets steps be copied freely.
// File names are relative to the gallery folder.
struct Step {
  const char* title;
  std::string note;
  // The arguments after the program name. RunSteps reads args[0] without a test, so the list must
  // not be empty.
  std::vector<std::string> args;
  // A name ending in .bmp gets a PNG preview and is shown as a picture; another name is shown as a
  // link with a hex dump of its first bytes. With null the card shows just the text that the step
  // printed.
  const char* output;           // the file the step writes, or null
  // RunSteps looks for this file just before the step and skips the step when it is absent, so one
  // failure is not followed by a row of failures with the same cause.
  const char* needs = nullptr;  // a file an earlier step makes, or null
  // Used when the step succeeds; a failed step shows its plain output instead.
  bool table = false;           // its output is tab-separated lines, shown as a table across the page
};

// A group of steps under one heading. Sections run and appear in list order, and RunSteps keeps
// its outcomes in the same order, so the position of a section is also its key.
struct Section {
  const char* title;
  std::string intro;
  // Figure reads this file when the page is built, after the steps have run, so a step has to have
  // made it by then. Its name must end in .bmp because PreviewName cuts off the last four
  // characters.
  const char* source;  // the picture the section's steps start from, shown first; or null
  std::vector<Step> steps;
};

// The text file that the MacPictKPX steps draw, since strings come from files.
const char kCaptionFile[] = "caption.txt";
// An array rather than a pointer, because RunSteps takes its length with sizeof: 17 bytes with the
// closing null, of which 16 are written to the file.
const char kCaption[] = "KPXPicturePlugin";

// What was done to the photograph, for its credit.
const char kPhotoChanges[] =
    "here scaled to about one megapixel, and turned, mirrored and inverted as each step shows.";

// The sections of the photograph: read from its JPEG, scaled as it is read, then worked on.
void AddPhotoSteps(const std::string& photo, const std::string& credit, std::vector<Section>* sections) {
  // One text serves both as the note on the photograph's card and as the end of the new section's
  // introduction, so the credit stands wherever the photograph is first shown in a section.
  const std::string note = "Photograph: " + credit + "; " + kPhotoChanges;
  (*sections)[0].steps.push_back(
      {"The photograph", note, {"clone", "--max-pixels", "1000000", photo, "photo.bmp"}, "photo.bmp"});
  // The new section goes in second place, after the step just added to section 0. That order makes
  // photo.bmp exist before the steps here look for it; if it could not be made, these four steps
  // are skipped. The invert rectangle (530, 250, 200 wide, 250 high) is in pixels of the scaled
  // picture, so a different --max-pixels value would put it over another part of the photograph.
  sections->insert(
      sections->begin() + 1,
      {"A photograph",
       "The same methods on a real photograph of about one megapixel. " + note,
       "photo.bmp",
       {
           {"Rotate90",
            "",
            {"rotate90", "photo.bmp", "photo-rotate90.bmp"},
            "photo-rotate90.bmp",
            "photo.bmp"},
           {"Rotate 12",
            "antialiased edges, white corners",
            {"rotate", "12", "--background", "FFFFFF", "photo.bmp", "photo-rotate12.bmp"},
            "photo-rotate12.bmp",
            "photo.bmp"},
           {"HMirror", "", {"hmirror", "photo.bmp", "photo-hmirror.bmp"}, "photo-hmirror.bmp", "photo.bmp"},
           {"Invert",
            "a rectangle around the bird, placed from the top of the picture as it is shown: with the host's "
            "rows top-down, TOP counts rows from the top",
            {"invert", "--host-rows", "top-down", "530", "250", "200", "250", "photo.bmp",
             "photo-invert.bmp"},
            "photo-invert.bmp",
            "photo.bmp"},
       }});
}

// Builds the list that the three stages share. Order matters: the first step writes testcard.bmp,
// which later sections read, and AddPhotoSteps relies on the first section being the one for
// source pictures. Each output name must be used once, because the page is built after the last
// step: two steps writing the same file would both show the later picture.
std::vector<Section> DemoSections(const std::string& photo, const std::string& credit) {
  // Steps that leave out the last fields get their defaults: nothing needed and no table. The
  // catalogue step gives null for needs explicitly, just to reach the table flag after it.
  std::vector<Section> sections = {
      {"The test card and a photograph",
       "The test card is the source of most pictures below, written by kpx itself: colour bars, two gradients, "
       "shapes that no turn or mirror maps onto themselves, a grid every 8 pixels, and a marker in each corner "
       "(red top left, green top right, blue bottom left, yellow bottom right). Beside it, a photograph read "
       "from its JPEG file.",
       nullptr,
       {
           {"The test card", "", {"testcard", "testcard.bmp"}, "testcard.bmp"},
           {"info", "what the file holds and what the host makes of it", {"info", "testcard.bmp"}, nullptr},
           {"DataType, DataHandle, MakeHBITMAP",
            "the Windows data behind the host's picture",
            {"handles", "testcard.bmp"},
            nullptr},
       }},
      {"Right-angle turns and mirrors",
       "Exact copies into new 32-bit pictures. The host keeps its pictures bottom-up, as Windows DIBs are, so "
       "Rotate90 turns counter-clockwise.",
       "testcard.bmp",
       {
           {"Rotate90",
            "a quarter turn counter-clockwise",
            {"rotate90", "testcard.bmp", "rotate90.bmp"},
            "rotate90.bmp"},
           {"Rotate180", "a half turn", {"rotate180", "testcard.bmp", "rotate180.bmp"}, "rotate180.bmp"},
           {"Rotate270",
            "a quarter turn clockwise",
            {"rotate270", "testcard.bmp", "rotate270.bmp"},
            "rotate270.bmp"},
           {"HMirror", "left and right exchanged", {"hmirror", "testcard.bmp", "hmirror.bmp"}, "hmirror.bmp"},
           {"VMirror", "top and bottom exchanged", {"vmirror", "testcard.bmp", "vmirror.bmp"}, "vmirror.bmp"},
       }},
      {"Rotation by any angle",
       "Rotate(angle, background): a quarter turn by exact copy where it helps, then three shears with "
       "antialiased edges; the corners take the background colour.",
       "testcard.bmp",
       {
           {"Rotate 30",
            "white corners",
            {"rotate", "30", "--background", "FFFFFF", "testcard.bmp", "rotate30.bmp"},
            "rotate30.bmp"},
           {"Rotate -15",
            "clockwise, navy corners",
            {"rotate", "-15", "--background", "1F3F7F", "testcard.bmp", "rotate-15.bmp"},
            "rotate-15.bmp"},
           {"Rotate 135",
            "a quarter turn by exact copy, then 45 degrees by shears",
            {"rotate", "135", "--background", "000000", "testcard.bmp", "rotate135.bmp"},
            "rotate135.bmp"},
       }},
      {"Invert, Clone, Bitmap and the methods that do nothing",
       "The other Picture methods. DrawPicture, DrawPictureMask, Palette and PicHandle are declared and do "
       "nothing: they give false or nil and leave the picture as it was.",
       "testcard.bmp",
       {
           {"Invert",
            "the complement of a 96 x 64 rectangle; TOP counts stored rows, so 12 is 12 rows above the bottom",
            {"invert", "20", "12", "96", "64", "testcard.bmp", "invert.bmp"},
            "invert.bmp"},
           {"Clone",
            "a new 32-bit picture with the card drawn into it by the host",
            {"clone", "testcard.bmp", "clone.bmp"},
            "clone.bmp"},
           {"Bitmap",
            "the card is already a 32-bit DIB, so this is the very same picture",
            {"bitmap", "testcard.bmp", "bitmap.bmp"},
            "bitmap.bmp"},
           {"DrawPicture",
            "gives false; the picture written back is unchanged",
            {"call", "Picture", "DrawPicture", "testcard.bmp", "testcard.bmp", "0", "0", "40", "40", "10",
             "10", "40", "40", "0", "drawpicture.bmp"},
            "drawpicture.bmp"},
           {"DrawPictureMask",
            "gives false; nothing is drawn",
            {"call", "Picture", "DrawPictureMask", "testcard.bmp", "testcard.bmp", "testcard.bmp", "0", "0",
             "40", "40", "10", "10", "40", "40", "drawpicturemask.bmp"},
            "drawpicturemask.bmp"},
           {"Palette", "gives nil", {"call", "Picture", "Palette", "testcard.bmp"}, nullptr},
           {"PicHandle", "gives nil", {"call", "Picture", "PicHandle", "testcard.bmp"}, nullptr},
       }},
      {"Picture strings",
       "PicturetoBinaryString and BinaryStringtoPicture: \"PPIC\", a 40-byte big-endian header, then red, green "
       "and blue of each pixel.",
       "testcard.bmp",
       {
           {"PicturetoBinaryString",
            "the string, written as a file",
            {"to-ppic", "testcard.bmp", "testcard.ppic"},
            "testcard.ppic"},
           {"BinaryStringtoPicture",
            "the string read back",
            {"from-ppic", "testcard.ppic", "from-ppic.bmp"},
            "from-ppic.bmp",
            "testcard.ppic"},
       }},
      {"Screenshots",
       "Taken while the demo shows the test card at twice its size at the screen's top left. Screenshots are "
       "always enabled.",
       nullptr,
       {
           {"Screenshot", "the whole screen", {"screenshot", "screenshot.bmp"}, "screenshot.bmp"},
           {"ScreenshotRect",
            "a rectangle from -20, -20: only the part on the screen is kept",
            {"screenshot", "-20", "-20", "300", "200", "screenshot-rect.bmp"},
            "screenshot-rect.bmp"},
           {"GetScreenshotEnabled", "", {"call", "global", "GetScreenshotEnabled"}, nullptr},
           {"SetScreenshotEnabled",
            "ignores its argument",
            {"call", "global", "SetScreenshotEnabled", "false"},
            nullptr},
       }},
      {"New pictures",
       "NewColorPicture and NewGrayPicture hand width, height and depth to the host, which makes the picture: "
       "zero pixels, and a grey colour table at 8 bits or fewer. A palette's NewPicture asks for the depth its "
       "Count needs.",
       nullptr,
       {
           {"NewColorPicture", "32 bits", {"newpicture", "64", "48", "32", "new-color.bmp"}, "new-color.bmp"},
           {"NewGrayPicture",
            "8 bits",
            {"newpicture", "--gray", "64", "48", "8", "new-gray.bmp"},
            "new-gray.bmp"},
           {"NewPicture of NewPalette(5)",
            "a Count of 5 asks for 4 bits",
            {"palette-picture", "5", "64", "48", "palette-picture-5.bmp"},
            "palette-picture-5.bmp"},
           {"NewPicture of NewPalette(2)",
            "a Count of 2 asks for 1 bit",
            {"palette-picture", "2", "64", "48", "palette-picture-2.bmp"},
            "palette-picture-2.bmp"},
       }},
      {"Palettes",
       "The nine constructors, each shown as a swatch of its 256 entries (entry 0 at the top left, row by row; "
       "entries at or beyond Count hatched), and the PaletteKPX methods.",
       nullptr,
       {
           {"NewGrayPalette", "", {"palette", "gray", "palette-gray.bmp"}, "palette-gray.bmp"},
           {"NewWebPalette",
            "entries 216 to 255 are not written",
            {"palette", "web", "palette-web.bmp"},
            "palette-web.bmp"},
           {"NewRedPalette", "", {"palette", "red", "palette-red.bmp"}, "palette-red.bmp"},
           {"NewGreenPalette", "", {"palette", "green", "palette-green.bmp"}, "palette-green.bmp"},
           {"NewBluePalette", "", {"palette", "blue", "palette-blue.bmp"}, "palette-blue.bmp"},
           {"NewSystemPalette",
            "the screen's palette: 256 entries on a palette screen, next to none on a deeper one",
            {"palette", "system", "palette-system.bmp"},
            "palette-system.bmp"},
           {"NewWindowsPalette", "", {"palette", "windows", "palette-windows.bmp"}, "palette-windows.bmp"},
           {"NewPalmPalette", "", {"palette", "palm", "palette-palm.bmp"}, "palette-palm.bmp"},
           {"NewPalette(40)",
            "Count set to 40; no colour written",
            {"palette", "40", "palette-40.bmp"},
            "palette-40.bmp"},
           {"CountColors",
            "the Palm table repeats 26 of its colours",
            {"call", "PaletteKPX", "CountColors", "palm"},
            nullptr},
           {"Col", "entry 14 of the Windows table", {"call", "PaletteKPX", "Col", "windows", "14"}, nullptr},
           {"Col assigned",
            "only the index's low 8 bits count: 270 is entry 14",
            {"call", "--set", "FF8000", "PaletteKPX", "Col", "gray", "270"},
            nullptr},
           {"Mem", "the entries as a host memory block", {"call", "PaletteKPX", "Mem", "web"}, nullptr},
           {"Count", "a property the host reads itself", {"call", "PaletteKPX", "Count", "web"}, nullptr},
       }},
      {"Graphics",
       "Drawing into the graphics of a picture. DrawArc draws a radius line and an arc of radius WIDTH around "
       "(LEFT + WIDTH / 2, TOP + HEIGHT / 2), counter-clockwise; FillArc fills the sector with the grey stock "
       "brush; PaintDesktop paints the desktop. The other eight are declared and do nothing.",
       "testcard.bmp",
       {
           {"DrawArc and FillArc",
            "a quarter sector filled grey, then an arc with its radius line",
            {"draw", "testcard.bmp", "arcs.bmp", "FillArc", "150", "40", "60", "60", "0", "90", "DrawArc",
             "40", "60", "80", "40", "180", "240"},
            "arcs.bmp"},
           {"FillArc",
            "three sectors",
            {"draw", "testcard.bmp", "sectors.bmp", "FillArc", "60", "50", "40", "40",
             "90",   "120",          "FillArc",     "100",     "50", "40", "40", "250",
             "60",   "FillArc",      "180",         "100",     "30", "30", "0",  "300"},
            "sectors.bmp"},
           {"PaintDesktop",
            "the desktop pattern, painted into a new 32-bit picture",
            {"desktop", "160", "100", "desktop.bmp"},
            "desktop.bmp"},
           {"The eight that do nothing",
            "the picture comes back unchanged",
            {"draw",
             "testcard.bmp",
             "unchanged.bmp",
             "ClearArc",
             "0",
             "0",
             "50",
             "50",
             "0",
             "90",
             "InvertArc",
             "0",
             "0",
             "50",
             "50",
             "0",
             "90",
             "Scroll",
             "0",
             "0",
             "50",
             "50",
             "5",
             "5",
             "InvertRect",
             "0",
             "0",
             "50",
             "50",
             "InvertOval",
             "0",
             "0",
             "50",
             "50",
             "ClearOval",
             "0",
             "0",
             "50",
             "50",
             "InvertRoundRect",
             "0",
             "0",
             "50",
             "50",
             "8",
             "8",
             "ClearRoundRect",
             "0",
             "0",
             "50",
             "50",
             "8",
             "8"},
            "unchanged.bmp"},
       }},
      {"MacPictKPX on the QuickTime stand-in",
       "MacPictKPX speaks QuickDraw through QuickTime for Windows. Here the project's stand-in takes its place: "
       "it draws nothing on a screen, so each step prints the QuickDraw calls the plug-in made, from the "
       "stand-in's log, and the picture is the stand-in's conversion (MakePicture), which paints the recorded "
       "lines, shapes and text, or its fixed pattern when nothing was drawn. caption.txt holds the text "
       "\"KPXPicturePlugin\": strings come from files.",
       nullptr,
       {
           {"QuickDraw shapes",
            "rectangles, ovals, rounded rectangles, arcs, lines and text",
            {"quickdraw",
             "240x160",
             "quickdraw.bmp",
             "BackColor=FFFFF0",
             "ForeColor=1F3F7F",
             "PaintRect",
             "10",
             "10",
             "100",
             "60",
             "ForeColor=CC2020",
             "PaintOval",
             "130",
             "10",
             "100",
             "60",
             "ForeColor=208020",
             "FillRoundRect",
             "10",
             "80",
             "100",
             "60",
             "20",
             "20",
             "ForeColor=E0A000",
             "PaintArc",
             "130",
             "80",
             "100",
             "60",
             "30",
             "300",
             "PenWidth=3",
             "PenHeight=3",
             "ForeColor=000000",
             "FrameRect",
             "5",
             "5",
             "230",
             "150",
             "Drawline",
             "10",
             "75",
             "230",
             "75",
             "PenWidth=1",
             "PenHeight=1",
             "FrameOval",
             "140",
             "20",
             "80",
             "40",
             "InvertRect",
             "20",
             "20",
             "40",
             "20",
             "DrawString",
             kCaptionFile,
             "60",
             "152"},
            "quickdraw.bmp"},
           {"MakePicture",
            "the stand-in's fixed pattern, nothing drawn",
            {"call", "MacPictKPX", "MakePicture", "96x64", "makepicture.bmp"},
            "makepicture.bmp"},
           {"ForeColor assigned",
            "converted to QuickDraw's 16-bit components and read back",
            {"call", "--set", "2F4F8F", "MacPictKPX", "ForeColor", "64x48"},
            nullptr},
           {"StringWidth",
            "the stand-in counts one unit a byte",
            {"call", "MacPictKPX", "StringWidth", "64x48", kCaptionFile},
            nullptr},
           {"Without a picture",
            "every method does nothing: TextSize gives -1",
            {"call", "MacPictKPX", "TextSize", "none"},
            nullptr},
       }},
      {"The global copies",
       "On a host of 5.0 or later each extension method also has a global copy taking the object first; kpx "
       "calls it with CLASS global.",
       "testcard.bmp",
       {
           {"Rotate90(o as Picture)",
            "the same picture as the method's",
            {"call", "global", "Rotate90", "testcard.bmp", "global-rotate90.bmp"},
            "global-rotate90.bmp"},
           {"Invert(o as Picture, ...)",
            "",
            {"call", "global", "Invert", "testcard.bmp", "100", "40", "60", "60", "global-invert.bmp"},
            "global-invert.bmp"},
           {"DrawArc(o as graphics, ...)",
            "",
            {"call", "global", "DrawArc", "testcard.bmp", "60", "40", "120", "80", "30", "200",
             "global-drawarc.bmp"},
            "global-drawarc.bmp"},
           {"DataType(o as Picture)", "", {"call", "global", "DataType", "testcard.bmp"}, nullptr},
       }},
      {"The catalogue",
       "Every declaration the plug-in registers with a 5.0 host; kpx call reaches each one.",
       nullptr,
       {
           {"The catalogue", "", {"catalogue", "--host-version", "5.0"}, nullptr, nullptr, true},
       }},
  };
  // With an empty path the list stays as written above. With a photograph the demo has five more
  // steps: one in the first section and four in the inserted one.
  if (!photo.empty()) AddPhotoSteps(photo, credit, &sections);
  return sections;
}

// Makes text fit for HTML content and for attributes in double quotes. A single quote is left
// alone, so attributes built from this result must keep using double quotes.
std::string Escape(const std::string& text) {
  std::string out;
  // Each character is replaced once, on its way to a new string, so the ampersand of an entity
  // just written is not escaped again: a<b becomes a&lt;b, and a literal &lt; becomes &amp;lt;.
  for (char ch : text) {
    switch (ch) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += ch;
    }
  }
  return out;
}

// An argument as a user types it in a Unix shell: a path of Wine's Z: drive as the Unix path it
// is, and quoted when the shell would split or expand it.
std::string Typed(const std::string& arg) {
  std::string text = arg;
  // The first three characters must be the drive, the colon and a backslash. Z:\home\a.jpg loses
  // its first two characters and becomes /home/a.jpg. A path on another drive keeps its
  // backslashes and is quoted below because of them.
  if (text.size() >= 3 && (text[0] == 'Z' || text[0] == 'z') && text[1] == ':' && text[2] == '\\') {
    text.erase(0, 2);
    for (char& ch : text) {
      if (ch == '\\') ch = '/';
    }
  }
  // An empty argument must not be returned bare, as it would vanish from the command line; it
  // falls through and becomes a pair of quotes.
  if (!text.empty() && text.find_first_of(" \t\n'\"\\$`*?[]{}()<>|&;#~!") == std::string::npos) return text;
  std::string quoted = "'";
  // Nothing can be escaped inside single quotes in a Unix shell, so a quote in the text closes the
  // string, adds an escaped quote and opens the string again: it's becomes 'it'\''s'.
  for (char ch : text) quoted += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
  return quoted + "'";
}

// The text is for reading and copying, in the progress lines and on the page. The steps themselves
// are run from the argument list, so the quoting done here has no effect on what the demo does.
std::string CommandLine(const std::vector<std::string>& args) {
  std::string line = "kpx";
  for (const std::string& arg : args) line += " " + Typed(arg);
  return line;
}

// The comparison is case-sensitive, so a name ending in .BMP does not count as .bmp.
bool EndsWith(const std::string& text, const char* tail) {
  const std::string t(tail);
  // The length test comes first because the sizes are unsigned: with a text shorter than the tail
  // the subtraction would wrap round to a huge position.
  return text.size() >= t.size() && text.compare(text.size() - t.size(), t.size(), t) == 0;
}

// Swaps the last four characters without looking at them, so the caller must pass a name ending in
// .bmp: rotate90.bmp gives rotate90.png. WritePreview and Figure both use it, which keeps the file
// written and the file shown the same.
std::string PreviewName(const std::string& bmp) { return bmp.substr(0, bmp.size() - 4) + ".png"; }

// Creates the folder and its missing parents, outermost first. After false, RunDemo builds its
// message from GetLastError, so no other Windows call should come between the failure and that
// message. An empty path gives true and creates nothing; entering the folder is the test that
// follows.
bool MakeDirectories(const std::string& path) {
  // Counting from 1 keeps a leading separator from giving an empty prefix. For C:\a\b the prefixes
  // are C:, then C:\a, then C:\a\b, the last one because the index has reached the end of the
  // path.
  for (size_t i = 1; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '\\' || path[i] == '/') {
      const std::string prefix = path.substr(0, i);
      // A bare drive such as C: is not a folder that can be created, and trying could fail with an
      // error other than "already exists", which would stop the walk.
      if (prefix.size() == 2 && prefix[1] == ':') continue;
      // An existing folder is the normal case for the outer parts of a path and for a repeated
      // demo. Windows gives the same error when a plain file has the name; that case shows up when
      // RunDemo tries to enter the folder.
      if (!CreateDirectoryW(WideText(prefix).c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
        return false;
    }
  }
  return true;
}

// A picture of the gallery: its preview linking to its BMP file, shown at twice its size when small.
std::string Figure(const std::string& bmp) {
  BmpImage image;
  std::string error;
  // The file is read for its size and depth alone, as the page refers to the picture by name. The
  // name is relative, so this must run while the gallery is the current folder. A file that cannot
  // be read gives a line with the reason in place of an image.
  if (!ReadBmpFile(bmp, &image, &error))
    return "<div class=\"missing\">" + Escape(bmp + ": " + error) + "</div>";
  // Both sides must be at most 130: a 96 x 64 picture is shown at 192 x 128, while a 160 x 100 one
  // keeps its size. The page scales the image; the file is untouched.
  const int32_t scale = image.width <= 130 && image.height <= 130 ? 2 : 1;
  // The caption gives the true size and the depth of the BMP, not the enlarged size or the 24 bits
  // of the preview.
  return "<a href=\"" + Escape(bmp) + "\"><img src=\"" + Escape(PreviewName(bmp)) + "\" width=\"" +
         std::to_string(image.width * scale) + "\" height=\"" + std::to_string(image.height * scale) +
         "\" alt=\"" + Escape(bmp) + "\"></a><div class=\"cap\"><code>" + Escape(bmp) + "</code>, " +
         std::to_string(image.width) + " &times; " + std::to_string(image.height) + ", " +
         std::to_string(image.depth) + "-bit</div>";
}

// Gives text for the page in either case: the dump, or the reason the file could not be read. The
// caller has no separate sign of failure and escapes the result.
std::string HexHeader(const std::string& path) {
  std::vector<uint8_t> bytes;
  std::string error;
  if (!ReadFileBytes(path, &bytes, &error)) return error;
  std::string text = std::to_string(bytes.size()) + " bytes; the header:\n";
  // Stops at 40 bytes or at the end of a shorter file, so an empty file gives just the line with
  // its size.
  for (size_t i = 0; i < bytes.size() && i < 40; ++i) {
    // Two digits and the closing null need three characters. The bytes are unsigned, so a value
    // such as FF cannot widen to more digits.
    char hex[4];
    snprintf(hex, sizeof hex, "%02X", bytes[i]);
    text += hex;
    // Bytes stand in groups of four, four groups a line: index 3 is followed by two spaces, index
    // 15 by a line break and the others by one space. Forty bytes make lines of 16, 16 and 8.
    text += (i % 4 == 3) ? (i % 16 == 15 ? "\n" : "  ") : " ";
  }
  return text;
}

// A borderless window at the screen's top left showing the test card at twice its size, for the
// screenshots to capture something of the demo's own.
class CardWindow {
 public:
  // The card is made before the window because its size sets the window's and Paint reads its
  // pixels. When the constructor returns, the card has been painted if the window could be made,
  // so a screenshot can follow at once.
  CardWindow() : card_(MakeTestCard(false)) {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = Proc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "KpxCardWindow";
    RegisterClassA(&wc);
    // Topmost and at 0, 0, so that other windows do not cover the card in the whole-screen shot
    // and the rectangle shot from the corner catches it. The popup style has no frame, which lets
    // the doubled card fill the window exactly.
    window_ = CreateWindowExA(WS_EX_TOPMOST, wc.lpszClassName, "kpx", WS_POPUP, 0, 0, card_.width * 2,
                              card_.height * 2, nullptr, nullptr, wc.hInstance, nullptr);
    // Without a window the demo goes on, and the screenshots show whatever is on the screen. The
    // destructor tests for the same null.
    if (window_ == nullptr) return;
    // This has to come before the window is shown: UpdateWindow paints at once, and Proc finds the
    // card through this pointer.
    SetWindowLongPtrA(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    // Shows the window without taking the keyboard focus from the program the user is in.
    ShowWindow(window_, SW_SHOWNOACTIVATE);
    // Sends the paint message straight to Proc instead of leaving it to wait in the queue.
    UpdateWindow(window_);
    // Twenty rounds with a pause of 10 ms, about a fifth of a second in all, handle the messages
    // that follow the showing and give the screen time to change. The class handles queued
    // messages nowhere else.
    for (int i = 0; i < 20; ++i) {
      MSG msg;
      while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
      Sleep(10);
    }
    // GDI may hold drawing calls back in a batch for the thread; flushing carries them out before
    // a screenshot reads the screen.
    GdiFlush();
  }
  // The window goes first, since Windows refuses to unregister a class that still has a window.
  // Freeing the name lets a later CardWindow register it again. DestroyWindow works only on the
  // thread that created the window, so the object must be destroyed there too.
  ~CardWindow() {
    if (window_ != nullptr) DestroyWindow(window_);
    UnregisterClassA("KpxCardWindow", GetModuleHandleA(nullptr));
  }
  // The window holds this object's address, and the destructor destroys the window. A copy would
  // leave the address pointing at the first object and destroy the same window twice.
  CardWindow(const CardWindow&) = delete;
  CardWindow& operator=(const CardWindow&) = delete;

 private:
  // Static because Windows calls it with a window handle and no object; the object comes from the
  // window's user data.
  static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_PAINT) {
      // Null for a message that arrives while CreateWindowExA is still running, before the
      // constructor has stored the pointer.
      auto* self = reinterpret_cast<CardWindow*>(GetWindowLongPtrA(window, GWLP_USERDATA));
      PAINTSTRUCT paint;
      // BeginPaint also marks the area as painted. It and EndPaint are called even when there is
      // no object, because otherwise Windows would keep sending WM_PAINT for the same area.
      HDC dc = BeginPaint(window, &paint);
      if (self != nullptr) self->Paint(dc);
      EndPaint(window, &paint);
      return 0;
    }
    return DefWindowProcA(window, message, wparam, lparam);
  }
  void Paint(HDC dc) {
    // The zeroed fields matter: an image size of 0 is allowed for uncompressed BI_RGB data, and no
    // colour table is needed at 32 bits.
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = card_.width;
    // A positive height tells GDI that the first row in memory is the bottom row of the picture.
    // Rows stored the other way round would need a negative height here.
    info.bmiHeader.biHeight = card_.height;
    info.bmiHeader.biPlanes = 1;
    // With 32 bits each row is exactly four bytes times the width, with no padding, so the rows
    // must be laid out that way.
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    StretchDIBits(dc, 0, 0, card_.width * 2, card_.height * 2, 0, 0, card_.width, card_.height,
                  card_.rows.data(), &info, DIB_RGB_COLORS, SRCCOPY);
  }

  // Kept for the life of the window, since any repaint reads its pixels again. It is declared
  // before the window handle, so it is also initialised first.
  BmpImage card_;
  HWND window_ = nullptr;
};

// Written into the page itself, so the gallery needs no separate style file. The class names must
// match those that Figure, LinesTable, StepCard and BuildPage write. Grid columns are at least 300
// pixels wide, or the full width on a narrower screen. Pictures scale without smoothing, which
// keeps the pixels of the doubled ones sharp. The "$ " before a command comes from the style, so
// it is not part of the command's text.
const char kStyle[] =
    "body{font-family:sans-serif;background:#f4f4f0;color:#222;margin:2em;overflow-wrap:anywhere}"
    "@media (max-width:700px){body{margin:.5em}section{padding:.5em}}"
    "h1{font-size:1.6em}section{background:#fff;border:1px solid #ccc;border-radius:6px;padding:1em;margin:1em 0}"
    "h2{font-size:1.25em;margin:0 0 .3em}h3{font-size:1em;margin:0 0 .3em}p.note{margin:.2em 0 .6em;color:#555}"
    ".grid{display:grid;grid-template-columns:repeat(auto-fill,minmax(min(300px,100%),1fr));gap:1em;"
    "align-items:start}"
    ".card{border:1px solid #ddd;border-radius:4px;padding:.6em;background:#fafafa;min-width:0}"
    ".card.wide{grid-column:1/-1}"
    "table.lines{border-collapse:collapse;width:100%;font-size:.85em;table-layout:auto}"
    "table.lines th,table.lines td{text-align:left;vertical-align:top;padding:.25em .6em;border-bottom:1px solid "
    "#e2e2e2}table.lines th{background:#eee}table.lines td:last-child{font-family:monospace;width:100%}"
    "table.lines tr:nth-child(even) td{background:#f6f6f6}"
    ".card.source{background:#eef4fa}"
    "img{max-width:100%;height:auto;image-rendering:pixelated;image-rendering:crisp-edges;border:1px solid "
    "#999;background:repeating-conic-gradient(#ddd 0 25%,#fff 0 50%) 0 0/16px 16px}"
    ".cap{font-size:.85em;color:#444;margin-top:.3em}"
    "pre{background:#222;color:#e8e8e8;padding:.5em .7em;border-radius:4px;overflow-x:auto;font-size:.8em;"
    "white-space:pre-wrap;word-break:break-all}"
    "pre.cmd{background:#10304a;color:#fff}pre.cmd::before{content:'$ ';color:#8ab}"
    ".fail{color:#a00;font-weight:bold}.missing{color:#a00}";

// What running a step gave.
struct Outcome {
  bool ran = false;  // false when a file it needs was missing
  // Starts as success, so it says nothing about a step that was skipped; code that counts
  // successes must test ran as well.
  int status = kStatusOk;
  // The text the step printed. The page shows its ordinary output, and its error text when the
  // step failed.
  Console output;
};

// A PNG copy of a BMP for browsers, compressed by the Windows Imaging Component, 24-bit: what a
// browser shows of the BMP (its fourth bytes carry no alpha).
void WritePreview(const std::string& bmp) {
  BmpImage image;
  std::string error, summary;
  // A preview that cannot be made is left out without a message and does not change the step's
  // outcome, since the step's own result is the BMP.
  if (!ReadBmpFile(bmp, &image, &error)) return;
  PictureWriting how;
  how.format = PictureFormat::Png;
  how.depth = 24;
  PendingOutput out;
  // The order is begin, write, commit; the commit is reached only when the first two succeeded.
  if (out.Begin(PreviewName(bmp), &error) && WriteImage(image, how, &out, &summary, &error))
    out.Commit(&error);
}

// Stage one: a result left from an earlier demo must not pass for this one's.
void DeleteStaleFiles(const std::vector<Section>& sections) {
  // Covers the files that the present steps name. Others stay: a demo without a photograph does
  // not remove the photo files of an earlier one. The names are relative, so the gallery must
  // already be the current folder.
  for (const Section& section : sections) {
    for (const Step& step : section.steps) {
      if (step.output == nullptr) continue;
      // The result is ignored because on a first run there is usually nothing to delete. The
      // deletion also gives the needs test in RunSteps its meaning: a file found there was made
      // during this demo.
      DeleteFileA(step.output);
      // The preview goes along with its BMP, or an old PNG could be shown beside a new picture.
      if (EndsWith(step.output, ".bmp")) DeleteFileA(PreviewName(step.output).c_str());
    }
  }
}

// Stage two: each step in turn, the card shown on the screen for the screenshots, a PNG copy of
// each picture for browsers; one line of progress each.
std::vector<std::vector<Outcome>> RunSteps(const std::vector<Section>& sections, CommandLineRunner run,
                                           Console* console) {
  std::string error;
  // Written before the first step, as the quickdraw and StringWidth steps read it. The 1 taken
  // from sizeof leaves out the closing null, which would otherwise be a 17th byte of the text.
  WriteFileReplacing(kCaptionFile, std::vector<uint8_t>(kCaption, kCaption + sizeof kCaption - 1), &error);
  // Shaped like the sections: outcomes[s][i] belongs to step i of section s. BuildPage relies on
  // this, so each step must add exactly one outcome, skipped or not.
  std::vector<std::vector<Outcome>> outcomes;
  // Held outside the loops so that consecutive screenshot steps share one window. If the last step
  // of all were a screenshot, the window would close on return.
  std::unique_ptr<CardWindow> window;
  for (const Section& section : sections) {
    outcomes.emplace_back();
    for (const Step& step : section.steps) {
      const bool screenshot = step.args[0] == "screenshot";
      if (screenshot && !window) window.reset(new CardWindow());
      // The first step of another kind closes the card. In the present list that is the
      // GetScreenshotEnabled step, so the window does not stay over the user's screen for the rest
      // of the demo.
      if (!screenshot && window) window.reset();
      Outcome outcome;
      // Asks about the file itself rather than the earlier step's status, so any step that makes
      // the file will do.
      if (step.needs != nullptr && GetFileAttributesA(step.needs) == INVALID_FILE_ATTRIBUTES) {
        console->out += "wait  " + CommandLine(step.args) + "\n      needs " + step.needs + "\n";
        // The outcome still has ran false. It is stored before moving on, to keep the positions in
        // step with the section's list.
        outcomes.back().push_back(outcome);
        continue;
      }
      outcome.ran = true;
      outcome.status = run(step.args, &outcome.output);
      // A failed step does not stop the demo; the remaining steps run and the failure is counted
      // at the end.
      const bool ok = outcome.status == kStatusOk;
      // Only a picture from a successful step gets a preview, so testcard.ppic gets none.
      if (ok && step.output != nullptr && EndsWith(step.output, ".bmp")) WritePreview(step.output);
      console->out += std::string(ok ? "ok    " : "FAIL  ") + CommandLine(step.args) + "\n";
      // Just the first line of the error goes into the progress text; the page shows all of it.
      // Without a line break find gives npos, and substr then takes the whole text.
      if (!ok) console->out += "      " + outcome.output.err.substr(0, outcome.output.err.find('\n')) + "\n";
      outcomes.back().push_back(outcome);
    }
  }
  return outcomes;
}

// Tab-separated lines (CLASS, KIND, DECLARATION) as a table that reads across the page.
std::string LinesTable(const std::string& text) {
  // Gives every row three cells whatever the line holds, so the columns stay aligned under the
  // fixed headings.
  std::string html = "<table class=\"lines\"><tr><th>class</th><th>kind</th><th>declaration</th></tr>\n";
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    // A last line without a line break ends at the end of the text. The next start is then past
    // the end, which finishes the loop.
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    if (line.empty()) continue;
    html += "<tr>";
    size_t from = 0;
    for (int column = 0; column < 3; ++column) {
      // No tab is looked for in the third column, so it takes the rest of the line, with any
      // further tabs in it.
      const size_t tab = column < 2 ? line.find('\t', from) : std::string::npos;
      html += "<td>" + Escape(line.substr(from, tab == std::string::npos ? std::string::npos : tab - from)) +
              "</td>";
      if (tab == std::string::npos) {
        // A line with too few fields is filled up with empty cells: with one tab, the second
        // column finds no other and one empty cell is added for the third.
        for (int rest = column + 1; rest < 3; ++rest) html += "<td></td>";
        break;
      }
      from = tab + 1;
    }
    html += "</tr>\n";
  }
  return html + "</table>\n";
}

// Builds the card from the top down: title, note, command, then the result. A skipped step ends
// after the command with its reason; a failed one shows its exit status and error text in place of
// the file.
std::string StepCard(const Step& step, const Outcome& outcome) {
  std::string html = std::string("<div class=\"card") + (step.table ? " wide" : "") + "\"><h3>" +
                     Escape(step.title) + "</h3>";
  if (!step.note.empty()) html += "<p class=\"note\">" + Escape(step.note) + "</p>";
  html += "<pre class=\"cmd\">" + Escape(CommandLine(step.args)) + "</pre>\n";
  // A step is skipped only when it names a needed file, so needs is not null here and can be
  // turned into text.
  if (!outcome.ran) {
    return html + "<p class=\"fail\">Not run: it needs " + Escape(step.needs) +
           ", which the step before did not make.</p></div>\n";
  }
  const bool ok = outcome.status == kStatusOk;
  // A null pointer cannot be made into a std::string, so it becomes an empty one, which both file
  // tests below turn down.
  const std::string output = step.output ? step.output : "";
  if (ok && EndsWith(output, ".bmp")) {
    html += Figure(output) + "\n";
  } else if (ok && !output.empty()) {
    html += "<div><a href=\"" + Escape(output) + "\"><code>" + Escape(output) + "</code></a><pre>" +
            Escape(HexHeader(output)) + "</pre></div>\n";
  }
  if (!ok) {
    html += "<p class=\"fail\">Failed (exit status " + std::to_string(outcome.status) + "):</p><pre>" +
            Escape(outcome.output.err) + "</pre>\n";
  }
  // Returns here so that the same output is not shown a second time as plain text below.
  if (step.table && ok) return html + LinesTable(outcome.output.out) + "</div>\n";
  // Printed text is shown for failed steps too, since it may tell how far the step came.
  if (!outcome.output.out.empty()) html += "<pre>" + Escape(outcome.output.out) + "</pre>";
  return html + "</div>\n";
}

// Stage three: one section a group, its pictures in a grid, the source first.
std::string BuildPage(const std::vector<Section>& sections, const std::vector<std::vector<Outcome>>& outcomes,
                      int worked, int total) {
  // Builds the whole page in memory. Figure and HexHeader read the steps' files by relative name
  // on the way, so the gallery must still be the current folder. The two counts are only printed
  // at the foot.
  std::string html =
      std::string("<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n") +
      "<title>KPXPicturePlugin: the kpx gallery</title>\n<style>" + kStyle + "</style></head><body>\n" +
      "<h1>KPXPicturePlugin at work</h1>\n<p>Every picture here was made by <code>KPXPicturePlugin.dll</code> "
      "loaded into the project's host, through the methods it registers, one section for each group of "
      "methods. Each result shows the <code>kpx</code> line that made it, run in this folder; each picture "
      "links to its BMP file (the PNG shown is a copy for browsers).</p>\n";
  // Goes by index because the section and its outcomes lie in two separate lists that match by
  // position.
  for (size_t s = 0; s < sections.size(); ++s) {
    const Section& section = sections[s];
    html += "<section><h2>" + Escape(section.title) + "</h2><p class=\"note\">" + Escape(section.intro) +
            "</p>\n<div class=\"grid\">\n";
    // The source is read from its file like a result, so a source that was not made appears as a
    // line saying why.
    if (section.source != nullptr)
      html += "<div class=\"card source\"><h3>The source</h3>" + Figure(section.source) + "</div>\n";
    for (size_t i = 0; i < section.steps.size(); ++i) html += StepCard(section.steps[i], outcomes[s][i]);
    html += "</div></section>\n";
  }
  return html + "<p>" + std::to_string(worked) + " of " + std::to_string(total) +
         " steps worked.</p>\n</body></html>\n";
}

}  // namespace

// Runs the three stages inside the folder and gives success only when every step worked and the
// page was written. The steps run after the change of folder, so a relative photo path would be
// looked up in the gallery; the caller should pass a full path.
int RunDemo(const std::string& dir, const std::string& photo, const std::string& credit,
            CommandLineRunner run, Console* console) {
  if (!MakeDirectories(dir)) {
    console->err += "kpx: " + dir + ": cannot create the folder: " + WindowsErrorText(GetLastError()) + "\n";
    return kStatusFailed;
  }
  // The current folder belongs to the whole process, so it is remembered here and restored once
  // the page is written, for the caller's own relative paths.
  wchar_t previous[MAX_PATH];
  GetCurrentDirectoryW(MAX_PATH, previous);
  // On failure the current folder has not changed, so there is nothing to restore before
  // returning.
  if (!SetCurrentDirectoryW(WideText(dir).c_str())) {
    console->err += "kpx: " + dir + ": cannot enter the folder: " + WindowsErrorText(GetLastError()) + "\n";
    return kStatusFailed;
  }
  const std::vector<Section> sections = DemoSections(photo, credit);
  // Must come after entering the folder and before the first step: earlier, the relative names
  // would point into the caller's folder; later, new results would be deleted.
  DeleteStaleFiles(sections);
  const std::vector<std::vector<Outcome>> outcomes = RunSteps(sections, run, console);
  int worked = 0, total = 0;
  for (const std::vector<Outcome>& section : outcomes) {
    for (const Outcome& outcome : section) {
      // A skipped step counts in the total but not among those that worked, so it makes the final
      // status a failure as well.
      ++total;
      if (outcome.ran && outcome.status == kStatusOk) ++worked;
    }
  }
  const std::string html = BuildPage(sections, outcomes, worked, total);
  std::string error;
  // The name is relative, so the page has to be written before the previous folder is restored. A
  // page from an earlier demo is replaced.
  const bool written =
      WriteFileReplacing("index.html", std::vector<uint8_t>(html.begin(), html.end()), &error);
  // Done before the result is tested, so that both returns below leave the caller in its own
  // folder. The reason for a failed write is already kept as text, so this call cannot disturb it.
  SetCurrentDirectoryW(previous);
  if (!written) {
    console->err += "kpx: " + dir + "\\index.html: " + error + "\n";
    return kStatusFailed;
  }
  console->out += std::to_string(worked) + " of " + std::to_string(total) + " steps worked\n";
  // Follows the way the user wrote the folder: out/demo gives out/demo/index.html, while a path
  // without any forward slash gets a backslash.
  const char separator = dir.find('/') != std::string::npos ? '/' : '\\';
  console->out += "gallery: " + dir + separator + "index.html\n";
  // The page shows what failed; the status says that something did.
  return worked == total ? kStatusOk : kStatusFailed;
}
