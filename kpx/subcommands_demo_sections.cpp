// The demo's sections as data: each a title, an introduction, the picture its steps start from,
// and its steps, each a kpx line with the file it writes. A line is split at blanks; the words of
// kPhotoWord and kPhotoRectangleWord stand for what only the run knows.
#include <stddef.h>

#include "kpx/subcommands_demo.h"

// Builds the list of sections that the demo runs, from constant tables of text. DemoSections walks
// kSections in order; MakeSection turns each row into a Section, MakeStep each of its steps into a
// Step, and Words cuts a step's line into arguments. Order carries meaning: steps read files that
// earlier ones write, such as testcard.bmp, so a table's rows and the sections themselves cannot
// be shuffled freely. A photograph adds one step to the first section and a whole section after
// it; without one the tables alone are the result.
const char kPhotoWord[] = "{photo}";
// Words leaves this word as it stands, since the size of photo.bmp is not known until a step has
// written it. It is one word where invert takes four arguments, so whoever runs the step has to
// put four in its place: RunInvert reads its input file from the fifth.
const char kPhotoRectangleWord[] = "{photo-rectangle}";
// The lines and the introduction of the MacPictKPX section spell this name out again, so a new
// name has to be changed there too.
const char kCaptionFile[] = "caption.txt";
// The introduction of the MacPictKPX section quotes this text word for word; the two have to be
// changed together.
const char kCaption[] = "KPXPicturePlugin";

namespace {

// One row of a step table, filled by position, so the order of the fields is part of every row. It
// holds pointers to literals rather than strings, and MakeStep makes the copies. The two defaults
// let a row stop after its output.
struct DemoStepData {
  const char* title;
  const char* note;
  // There is no quoting: a blank always ends an argument. Only the photograph's path may hold
  // blanks, because it is put in after the line has been split.
  const char* line;
  // Repeats the file name that the line itself ends with or contains; nothing here compares the
  // two, so a renamed output has to be changed in both places. It is null for a step that only
  // prints.
  const char* output;
  // Names a file beyond the section's usual source, as from-ppic does with testcard.ppic, which
  // the step before it writes. The many steps that read testcard.bmp do not list it.
  const char* needs = nullptr;
  // Set only for the catalogue, whose lines RunCatalogue separates with tabs. That row has to
  // write out a null needs to reach this field.
  bool table = false;
};

// One row of kSections. It borrows its step table and does not own it, so the table has to outlive
// the row.
struct DemoSectionData {
  const char* title;
  const char* intro;
  // The file has to come from an earlier section: testcard.bmp is written by the first step of the
  // first one, which therefore has a null source itself.
  const char* source;
  const DemoStepData* steps;
  // Needed because the pointer beside it no longer knows the length of its table.
  size_t count;
};

// Takes the table by reference to an array, so that the compiler deduces its length: kCardSteps
// gives N = 3. A row added to a table is thus counted without another edit, and a bare pointer is
// refused at compile time.
template <size_t N>
constexpr DemoSectionData Of(const char* title, const char* intro, const char* source,
                             const DemoStepData (&steps)[N]) {
  // The array turns into a pointer to its first row here, and N keeps what that loses.
  return {title, intro, source, steps, N};
}

// The test card and a photograph
const DemoStepData kCardSteps[] = {
    {"The test card", "", "testcard testcard.bmp", "testcard.bmp"},
    {"info", "what the file holds and what the host makes of it", "info testcard.bmp", nullptr},
    {"DataType, DataHandle, MakeHBITMAP", "the Windows data behind the host's picture",
     "handles testcard.bmp", nullptr},
};

// Right-angle turns and mirrors
const DemoStepData kTurnSteps[] = {
    {"Rotate90", "a quarter turn counter-clockwise", "rotate90 testcard.bmp rotate90.bmp", "rotate90.bmp"},
    {"Rotate180", "a half turn", "rotate180 testcard.bmp rotate180.bmp", "rotate180.bmp"},
    {"Rotate270", "a quarter turn clockwise", "rotate270 testcard.bmp rotate270.bmp", "rotate270.bmp"},
    {"HMirror", "left and right exchanged", "hmirror testcard.bmp hmirror.bmp", "hmirror.bmp"},
    {"VMirror", "top and bottom exchanged", "vmirror testcard.bmp vmirror.bmp", "vmirror.bmp"},
};

// Rotation by any angle
const DemoStepData kRotationSteps[] = {
    {"Rotate 30", "white corners", "rotate 30 --background FFFFFF testcard.bmp rotate30.bmp", "rotate30.bmp"},
    {"Rotate -15", "clockwise, navy corners", "rotate -15 --background 1F3F7F testcard.bmp rotate-15.bmp",
     "rotate-15.bmp"},
    {"Rotate 135", "a quarter turn by exact copy, then 45 degrees by shears",
     "rotate 135 --background 000000 testcard.bmp rotate135.bmp", "rotate135.bmp"},
};

// Invert, Clone, Bitmap and the methods that do nothing
const DemoStepData kOtherPictureSteps[] = {
    {"Invert",
     "the complement of a 96 x 64 rectangle; TOP counts stored rows, so 12 is 12 rows above the bottom",
     "invert 20 12 96 64 testcard.bmp invert.bmp", "invert.bmp"},
    {"Clone", "a new 32-bit picture with the card drawn into it by the host", "clone testcard.bmp clone.bmp",
     "clone.bmp"},
    {"Bitmap", "the card is already a 32-bit DIB, so this is the very same picture",
     "bitmap testcard.bmp bitmap.bmp", "bitmap.bmp"},
    {"DrawPicture", "gives false; the picture written back is unchanged",
     "call Picture DrawPicture testcard.bmp testcard.bmp 0 0 40 40 10 10 40 40 0 drawpicture.bmp",
     "drawpicture.bmp"},
    {"DrawPictureMask", "gives false; nothing is drawn",
     "call Picture DrawPictureMask testcard.bmp testcard.bmp testcard.bmp 0 0 40 40 10 10 40 40 "
     "drawpicturemask.bmp",
     "drawpicturemask.bmp"},
    {"Palette", "gives nil", "call Picture Palette testcard.bmp", nullptr},
    {"PicHandle", "gives nil", "call Picture PicHandle testcard.bmp", nullptr},
};

// Picture strings
const DemoStepData kStringSteps[] = {
    {"PicturetoBinaryString", "the string, written as a file", "to-ppic testcard.bmp testcard.ppic",
     "testcard.ppic"},
    {"BinaryStringtoPicture", "the string read back", "from-ppic testcard.ppic from-ppic.bmp",
     "from-ppic.bmp", "testcard.ppic"},
};

// Screenshots
const DemoStepData kScreenshotSteps[] = {
    {"Screenshot", "the whole screen", "screenshot screenshot.bmp", "screenshot.bmp"},
    {"ScreenshotRect", "a rectangle from -20, -20: only the part on the screen is kept",
     "screenshot -20 -20 300 200 screenshot-rect.bmp", "screenshot-rect.bmp"},
    {"GetScreenshotEnabled", "", "call global GetScreenshotEnabled", nullptr},
    {"SetScreenshotEnabled", "ignores its argument", "call global SetScreenshotEnabled false", nullptr},
};

// New pictures
const DemoStepData kNewPictureSteps[] = {
    {"NewColorPicture", "32 bits", "newpicture 64 48 32 new-color.bmp", "new-color.bmp"},
    {"NewGrayPicture", "8 bits", "newpicture --gray 64 48 8 new-gray.bmp", "new-gray.bmp"},
    {"NewPicture of NewPalette(5)", "a Count of 5 asks for 4 bits",
     "palette-picture 5 64 48 palette-picture-5.bmp", "palette-picture-5.bmp"},
    {"NewPicture of NewPalette(2)", "a Count of 2 asks for 1 bit",
     "palette-picture 2 64 48 palette-picture-2.bmp", "palette-picture-2.bmp"},
};

// Palettes
const DemoStepData kPaletteSteps[] = {
    {"NewGrayPalette", "", "palette gray palette-gray.bmp", "palette-gray.bmp"},
    {"NewWebPalette", "entries 216 to 255 are not written", "palette web palette-web.bmp", "palette-web.bmp"},
    {"NewRedPalette", "", "palette red palette-red.bmp", "palette-red.bmp"},
    {"NewGreenPalette", "", "palette green palette-green.bmp", "palette-green.bmp"},
    {"NewBluePalette", "", "palette blue palette-blue.bmp", "palette-blue.bmp"},
    {"NewSystemPalette",
     "the screen's palette: 256 entries on a palette screen, next to none on a deeper one",
     "palette system palette-system.bmp", "palette-system.bmp"},
    {"NewWindowsPalette", "", "palette windows palette-windows.bmp", "palette-windows.bmp"},
    {"NewPalmPalette", "", "palette palm palette-palm.bmp", "palette-palm.bmp"},
    {"NewPalette(40)", "Count set to 40; no colour written", "palette 40 palette-40.bmp", "palette-40.bmp"},
    {"CountColors", "the Palm table repeats 26 of its colours", "call PaletteKPX CountColors palm", nullptr},
    {"Col", "entry 14 of the Windows table", "call PaletteKPX Col windows 14", nullptr},
    {"Col assigned", "only the index's low 8 bits count: 270 is entry 14",
     "call --set FF8000 PaletteKPX Col gray 270", nullptr},
    {"Mem", "the entries as a host memory block", "call PaletteKPX Mem web", nullptr},
    {"Count", "a property the host reads itself", "call PaletteKPX Count web", nullptr},
};

// Graphics
const DemoStepData kGraphicsSteps[] = {
    {"DrawArc and FillArc", "a quarter sector filled grey, then an arc with its radius line",
     "draw testcard.bmp arcs.bmp FillArc 150 40 60 60 0 90 DrawArc 40 60 80 40 180 240", "arcs.bmp"},
    {"FillArc", "three sectors",
     "draw testcard.bmp sectors.bmp FillArc 60 50 40 40 90 120 FillArc 100 50 40 40 250 60 FillArc 180 100 30 30 "
     "0 300",
     "sectors.bmp"},
    {"PaintDesktop", "the desktop pattern, painted into a new 32-bit picture", "desktop 160 100 desktop.bmp",
     "desktop.bmp"},
    {"The eight that do nothing", "the picture comes back unchanged",
     "draw testcard.bmp unchanged.bmp ClearArc 0 0 50 50 0 90 InvertArc 0 0 50 50 0 90 Scroll 0 0 50 50 5 5 "
     "InvertRect 0 0 50 50 InvertOval 0 0 50 50 ClearOval 0 0 50 50 InvertRoundRect 0 0 50 50 8 8 ClearRoundRect "
     "0 0 50 50 8 8",
     "unchanged.bmp"},
};

// MacPictKPX on the QuickTime stand-in
const DemoStepData kMacPictSteps[] = {
    {"QuickDraw shapes", "rectangles, ovals, rounded rectangles, arcs, lines and text",
     "quickdraw 240x160 quickdraw.bmp BackColor=FFFFF0 ForeColor=1F3F7F PaintRect 10 10 100 60 ForeColor=CC2020 "
     "PaintOval 130 10 100 60 ForeColor=208020 FillRoundRect 10 80 100 60 20 20 ForeColor=E0A000 PaintArc 130 80 "
     "100 60 30 300 PenWidth=3 PenHeight=3 ForeColor=000000 FrameRect 5 5 230 150 Drawline 10 75 230 75 "
     "PenWidth=1 PenHeight=1 FrameOval 140 20 80 40 InvertRect 20 20 40 20 DrawString caption.txt 60 152",
     "quickdraw.bmp"},
    {"MakePicture", "the stand-in's fixed pattern, nothing drawn",
     "call MacPictKPX MakePicture 96x64 makepicture.bmp", "makepicture.bmp"},
    {"ForeColor assigned", "converted to QuickDraw's 16-bit components and read back",
     "call --set 2F4F8F MacPictKPX ForeColor 64x48", nullptr},
    {"StringWidth", "the stand-in counts one unit a byte", "call MacPictKPX StringWidth 64x48 caption.txt",
     nullptr},
    {"Without a picture", "every method does nothing: TextSize gives -1", "call MacPictKPX TextSize none",
     nullptr},
};

// The global copies
const DemoStepData kGlobalCopySteps[] = {
    {"Rotate90(o as Picture)", "the same picture as the method's",
     "call global Rotate90 testcard.bmp global-rotate90.bmp", "global-rotate90.bmp"},
    {"Invert(o as Picture, ...)", "", "call global Invert testcard.bmp 100 40 60 60 global-invert.bmp",
     "global-invert.bmp"},
    {"DrawArc(o as graphics, ...)", "",
     "call global DrawArc testcard.bmp 60 40 120 80 30 200 global-drawarc.bmp", "global-drawarc.bmp"},
    {"DataType(o as Picture)", "", "call global DataType testcard.bmp", nullptr},
};

// The catalogue
const DemoStepData kCatalogueSteps[] = {
    {"The catalogue", "", "catalogue --host-version 5.0", nullptr, nullptr, true},
};

// The photograph's own section: read from its file, scaled as it is read, then worked on.
const DemoStepData kPhotoSteps[] = {
    {"Rotate90", "", "rotate90 photo.bmp photo-rotate90.bmp", "photo-rotate90.bmp", "photo.bmp"},
    {"Rotate 12", "antialiased edges, white corners",
     "rotate 12 --background FFFFFF photo.bmp photo-rotate12.bmp", "photo-rotate12.bmp", "photo.bmp"},
    {"HMirror", "", "hmirror photo.bmp photo-hmirror.bmp", "photo-hmirror.bmp", "photo.bmp"},
    {"Invert",
     "a rectangle in the middle, half the photograph's width and height, found from its size; placed from "
     "the top of the picture as it is shown: with the host's rows top-down, TOP counts rows from the top",
     "invert --host-rows top-down {photo-rectangle} photo.bmp photo-invert.bmp", "photo-invert.bmp",
     "photo.bmp"},
};
// Kept out of kCardSteps because it exists only when there is a photograph. It writes the
// photo.bmp that every row of kPhotoSteps needs, at no more than 1,000,000 pixels. Its note is
// empty here, since DemoSections supplies one with the credit.
const DemoStepData kPhotoStep = {"The photograph", "", "clone --max-pixels 1000000 {photo} photo.bmp",
                                 "photo.bmp"};

// What was done to the photograph, for its credit.
const char kPhotoChanges[] =
    "here scaled to about one megapixel, and turned, mirrored and inverted as each step shows.";

// The first row has to stay first: it writes testcard.bmp for the sections below, and DemoSections
// adds the photograph's step to index 0 and its section at index 1.
const DemoSectionData kSections[] = {
    Of("The test card and a photograph",
       "The test card is the source of most pictures below, written by kpx itself: colour bars, two gradients, "
       "shapes that no turn or mirror maps onto themselves, a grid every 8 pixels, and a marker in each corner (red "
       "top left, green top right, blue bottom left, yellow bottom right). Beside it, a photograph read from its "
       "JPEG file.",
       nullptr, kCardSteps),
    Of("Right-angle turns and mirrors",
       "Exact copies into new 32-bit pictures. The host keeps its pictures bottom-up, as Windows DIBs are, so "
       "Rotate90 turns counter-clockwise.",
       "testcard.bmp", kTurnSteps),
    Of("Rotation by any angle",
       "Rotate(angle, background): a quarter turn by exact copy where it helps, then three shears with antialiased "
       "edges; the corners take the background colour.",
       "testcard.bmp", kRotationSteps),
    Of("Invert, Clone, Bitmap and the methods that do nothing",
       "The other Picture methods. DrawPicture, DrawPictureMask, Palette and PicHandle are declared and do nothing: "
       "they give false or nil and leave the picture as it was.",
       "testcard.bmp", kOtherPictureSteps),
    Of("Picture strings",
       "PicturetoBinaryString and BinaryStringtoPicture: \"PPIC\", a 40-byte big-endian header, then red, green and "
       "blue of each pixel.",
       "testcard.bmp", kStringSteps),
    Of("Screenshots",
       "Taken while the demo shows the test card at twice its size at the screen's top left. Screenshots are always "
       "enabled.",
       nullptr, kScreenshotSteps),
    Of("New pictures",
       "NewColorPicture and NewGrayPicture hand width, height and depth to the host, which makes the picture: zero "
       "pixels, and a grey colour table at 8 bits or fewer. A palette's NewPicture asks for the depth its Count "
       "needs.",
       nullptr, kNewPictureSteps),
    Of("Palettes",
       "The nine constructors, each shown as a swatch of its 256 entries (entry 0 at the top left, row by row; "
       "entries at or beyond Count hatched), and the PaletteKPX methods.",
       nullptr, kPaletteSteps),
    Of("Graphics",
       "Drawing into the graphics of a picture. DrawArc draws a radius line and an arc of radius WIDTH around (LEFT "
       "+ WIDTH / 2, TOP + HEIGHT / 2), counter-clockwise; FillArc fills the sector with the grey stock brush; "
       "PaintDesktop paints the desktop. The other eight are declared and do nothing.",
       "testcard.bmp", kGraphicsSteps),
    Of("MacPictKPX on the QuickTime stand-in",
       "MacPictKPX speaks QuickDraw through QuickTime for Windows. Here the project's stand-in takes its place: it "
       "draws nothing on a screen, so each step prints the QuickDraw calls the plug-in made, from the stand-in's "
       "log, and the picture is the stand-in's conversion (MakePicture), which paints the recorded lines, shapes and "
       "text, or its fixed pattern when nothing was drawn. caption.txt holds the text \"KPXPicturePlugin\": strings "
       "come from files.",
       nullptr, kMacPictSteps),
    Of("The global copies",
       "On a host of 5.0 or later each extension method also has a global copy taking the object first; kpx calls it "
       "with CLASS global.",
       "testcard.bmp", kGlobalCopySteps),
    Of("The catalogue", "Every declaration the plug-in registers with a 5.0 host; kpx call reaches each one.",
       nullptr, kCatalogueSteps),
};

// Splits first and substitutes afterwards, so a path with blanks stays one argument. "clone
// --max-pixels 1000000 {photo} photo.bmp" gives five words, the fourth of which becomes the path.
// Only a word that equals kPhotoWord as a whole is replaced; {photo-rectangle} is not.
std::vector<std::string> Words(const char* line, const std::string& photo) {
  std::vector<std::string> words;
  const std::string text = line;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(' ', start);
    // The last word has no blank after it and runs to the end of the text.
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(start, end - start);
    // Two blanks in a row, or one at the start, give an empty word, which is dropped instead of
    // becoming an empty argument. The comparison is of text, not of pointers, because word is a
    // std::string.
    if (!word.empty()) words.push_back(word == kPhotoWord ? photo : word);
    // Steps over the blank. For "info testcard.bmp", 17 characters long, start goes from 0 to 5
    // and then to 18, which ends the loop.
    start = end + 1;
  }
  return words;
}

// The note is a parameter, and data.note is not read, because the photograph's note is put
// together at run time. The output and needs pointers are passed on uncopied, which holds as long
// as the rows point to literals.
Step MakeStep(const DemoStepData& data, const std::string& photo, const std::string& note) {
  return {data.title, note, Words(data.line, photo), data.output, data.needs, data.table};
}

// Takes the introduction separately for the same reason: the photograph's contains the credit, and
// its row has an empty one.
Section MakeSection(const DemoSectionData& data, const std::string& intro) {
  Section section = {data.title, intro, data.source, {}};
  // Every step gets an empty path, so a {photo} word in one of these tables would turn into an
  // empty argument. kPhotoStep, the one row with that word, does not come through here.
  for (size_t i = 0; i < data.count; ++i)
    section.steps.push_back(MakeStep(data.steps[i], "", data.steps[i].note));
  return section;
}

}  // namespace

// An empty photo gives the 12 sections of kSections and leaves credit unused; otherwise there are
// 13. The path is not opened or checked here, so a file that cannot be read shows only when the
// step runs.
std::vector<Section> DemoSections(const std::string& photo, const std::string& credit) {
  std::vector<Section> sections;
  for (const DemoSectionData& data : kSections) sections.push_back(MakeSection(data, data.intro));
  if (photo.empty()) return sections;
  // One sentence serves both places where the photograph appears, so that the credit reads the
  // same in each.
  const std::string note = "Photograph: " + credit + "; " + kPhotoChanges;
  // Comes after the card's own three steps, and before any step that reads photo.bmp, since the
  // section that does so is inserted after this one.
  sections[0].steps.push_back(MakeStep(kPhotoStep, photo, note));
  // This row is local, but the Section made from it may outlive it: its title is copied, and the
  // other pointers lead to literals and to the static kPhotoSteps.
  const DemoSectionData own = Of("A photograph", "", "photo.bmp", kPhotoSteps);
  // Puts the section second, right behind the one that writes photo.bmp, and moves the others back
  // by one.
  sections.insert(sections.begin() + 1,
                  MakeSection(own, "The same methods on a real photograph of about one megapixel. " + note));
  return sections;
}
