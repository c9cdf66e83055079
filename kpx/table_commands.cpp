// The command table: every subcommand's name, arguments, help text, options and handler, in the
// order `kpx --help` lists them.
#include "kpx/table_commands.h"

#include "kpx/subcommands.h"
#include "kpx/subcommands_call.h"
#include "kpx/table_formats.h"

namespace {

// HOST_ROWS is a string literal and not a variable because the compiler joins adjacent literals,
// so a row can put it straight after the last line of its help text. It opens with a line break
// because the text before it ends without one, and it ends without one because CommandHelp adds
// the last. In the table it goes together with the word host-rows in a row's option list: each row
// that has one has the other. Keep the two in step when a row gains or loses the option, or the
// help and the accepted options will disagree.
#define HOST_ROWS                                                                                    \
  "\n--host-rows bottom-up|top-down: the row order of the host's pictures (bottom-up unless told). " \
  "Input files are read into that order, and the plug-in's new pictures are made in it."

// Rows are filled by position: name, synopsis, summary, long help, the least and greatest number
// of plain arguments, the option names parted by blanks and without dashes, the handler, and a
// text for the handler. Options and their values are not in the counts: rotate has 3 and 3 for
// ANGLE, IN and OUT, though --background takes a value too. A range can be wider than the
// synopsis: screenshot takes 1 or 5 words, so its range also admits 3. RunPictureMethod serves
// seven rows and differs only by the last field, the plug-in method's name; rows whose handler
// needs no such text hold nullptr there.
const Command kCommands[] = {
    {"catalogue", "[--host-version V]", "every registered declaration, with its class",
     "Loads the plug-in into a host of version V (5.0 unless told) and prints what it registers, one line each, in\n"
     "registration order: CLASS<TAB>KIND<TAB>DECLARATION. CLASS is PaletteKPX, graphics, Picture, MacPictKPX or\n"
     "global; KIND is method, assignable (a method with a setter) or property. On hosts of 5.0 or later each\n"
     "extension method also has a global copy taking the object first (\"o as Picture\").",
     0, 0, "host-version", RunCatalogue, nullptr},
    {"rotate", "ANGLE [--background RRGGBB] IN OUT",
     "Rotate: any angle, antialiased, background in the corners",
     "Turns the picture by ANGLE degrees through the plug-in's Rotate(angle as double,background as color):\n"
     "counter-clockwise as the written file shows it (with the host's rows bottom-up, the default; clockwise with\n"
     "--host-rows top-down). The result is the bounding box plus one pixel; the corners it does not cover get the\n"
     "background (FFFFFF unless told). AARRGGBB gives the corners the alpha AA too; RRGGBB leaves them\n"
     "transparent in a picture with alpha, and a picture without alpha opaque. The angle is taken modulo 360,\n"
     "into 0 to 360: multiples of 90 degrees give exact copies turned, and so does a remainder below one degree\n"
     "(0.7 gives the picture as it is; -0.7 is 359.3, turned)." HOST_ROWS,
     3, 3, "background host-rows", RunRotate, nullptr},
    {"rotate90", "IN OUT", "Rotate90: a quarter turn, counter-clockwise with bottom-up rows",
     "Calls \"Rotate90 as picture\": a new 32-bit picture, height x width, a quarter turn counter-clockwise as\n"
     "the written file shows it (its top edge becomes the left edge) with the host's rows bottom-up, the default;\n"
     "clockwise with --host-rows top-down. Stored row i, column j goes to stored row j, column height-1-i." HOST_ROWS,
     2, 2, "host-rows", RunPictureMethod, "Rotate90"},
    {"rotate180", "IN OUT", "Rotate180: a half turn",
     "Calls \"Rotate180 as picture\": a new 32-bit picture." HOST_ROWS, 2, 2, "host-rows", RunPictureMethod,
     "Rotate180"},
    {"rotate270", "IN OUT", "Rotate270: a quarter turn, clockwise with bottom-up rows",
     "Calls \"Rotate270 as picture\": a new 32-bit picture, height x width, a quarter turn clockwise as the\n"
     "written file shows it with the host's rows bottom-up (counter-clockwise with --host-rows top-down)." HOST_ROWS,
     2, 2, "host-rows", RunPictureMethod, "Rotate270"},
    {"hmirror", "IN OUT", "HMirror: left and right exchanged", "Calls \"HMirror as picture\"." HOST_ROWS, 2,
     2, "host-rows", RunPictureMethod, "HMirror"},
    {"vmirror", "IN OUT", "VMirror: top and bottom exchanged", "Calls \"VMirror as picture\"." HOST_ROWS, 2,
     2, "host-rows", RunPictureMethod, "VMirror"},
    {"invert", "LEFT TOP WIDTH HEIGHT IN OUT", "Invert: the bitwise complement of a rectangle, in place",
     "Calls \"Invert(left as integer,top as integer,width as integer,height as integer) as boolean\" on the\n"
     "picture and writes the changed picture. TOP counts stored rows: with bottom-up rows, row 0 is the bottom\n"
     "row. The rectangle is cut to the picture; every byte of each pixel is complemented (at 32 bits the fourth\n"
     "byte too). Pictures of 32 and 24 bits are inverted; others give false." HOST_ROWS,
     6, 6, "host-rows", RunInvert, nullptr},
    {"clone", "IN OUT", "Clone: a new 32-bit picture with the picture drawn into it",
     "Calls \"Clone as picture\": the host draws the picture, of any depth, into a new 32-bit one, of at most\n"
     "32,767 pixels each way (the drawing rectangle holds 16-bit values): nil for a larger picture." HOST_ROWS,
     2, 2, "host-rows", RunPictureMethod, "Clone"},
    {"bitmap", "IN OUT", "Bitmap: the picture itself when 32-bit, else its Clone",
     "Calls \"Bitmap as picture\"." HOST_ROWS, 2, 2, "host-rows", RunPictureMethod, "Bitmap"},
    {"to-ppic", "IN OUT.ppic", "PicturetoBinaryString: the \"PPIC\" picture string, as a file",
     "Calls \"PicturetoBinaryString(p as picture) as string\" and writes the string's bytes: \"PPIC\", a 40-byte\n"
     "big-endian header, then red, green, blue of each pixel in stored rows." HOST_ROWS,
     2, 2, "host-rows", RunToPpic, nullptr},
    {"from-ppic", "IN.ppic OUT", "BinaryStringtoPicture: a picture from a \"PPIC\" string file",
     "Reads the file into a host string and calls \"BinaryStringtoPicture(data as String) as Picture\"." HOST_ROWS,
     2, 2, "host-rows", RunFromPpic, nullptr},
    {"screenshot", "[LEFT TOP WIDTH HEIGHT] OUT", "Screenshot or ScreenshotRect: the screen as a picture",
     "Calls \"Screenshot as picture\", or with a rectangle \"ScreenshotRect(left as integer, top as integer, width\n"
     "as integer, height as integer) as picture\", which keeps the part that lies on the screen. Needs a display\n"
     "(under Wine, an X server such as Xvfb).",
     1, 5, "", RunScreenshot, nullptr},
    {"palette", "NAME|COUNT OUT", "a generated palette as a swatch, with its CountColors and Mem",
     "NAME is gray, web, red, green, blue, system, windows or palm: calls NewGrayPalette ... NewPalmPalette; a\n"
     "COUNT calls NewPalette(count), which sets Count and writes no colour. Prints the palette's Count and\n"
     "CountColors, its first and last entries and the first bytes of its Mem, and writes a swatch of its 256\n"
     "entries (Col(0) at the top left, row by row; entries at or beyond Count hatched).",
     2, 2, "", RunPalette, nullptr},
    {"info", "IN", "what a picture file holds, which reader took it, and the host picture made from it",
     "Prints the file's size and what it holds: for a BMP of kpx's own reader its bits per pixel, row order and\n"
     "colour table, for anything else the pixel format the Windows Imaging Component found; then the host\n"
     "picture read from it and the plug-in's DataType of it (5: a packed DIB)." HOST_ROWS,
     1, 1, "host-rows", RunInfo, nullptr},
    {"testcard", "[--top-down] OUT", "writes the test card (24-bit unless --depth 32)",
     "Colour bars, two gradients, a disc, a triangle pointing right, an L, a ring, a one-pixel grid every 8 pixels,\n"
     "and a marker in each corner: red top left, green top right, blue bottom left, yellow bottom right.\n"
     "--top-down stores the rows top-down.",
     1, 1, "top-down", RunTestCard, nullptr},
    {"demo", "[--photo FILE [--photo-credit TEXT]] [DIR]",
     "every capability of the plug-in, and DIR/index.html showing them",
     "Writes the test card and each step's result into DIR (out\\gallery unless told), a PNG copy of each picture\n"
     "for browsers, and index.html: one section for each group of methods, its pictures in a grid, each with the\n"
     "kpx line that made it (run in DIR) and what kpx printed. A photograph sits beside the test card, read\n"
     "scaled to about one megapixel: FILE, or the one Debian's lomiri-wallpapers-20.04 package installs in\n"
     "/usr/share/backgrounds (\"Kleiber\" by Lukas Baubkus, CC BY-SA 3.0); without either, none. The page\n"
     "credits the photograph with TEXT (whose it is, as its licence asks), or as \"a photograph given with\n"
     "--photo\". The page is written whatever happens; the status is 1 when any step failed.",
     0, 1, "photo photo-credit", RunDemoCommand, nullptr},
    {"call", "[--set VALUE] CLASS NAME ARGUMENTS... [OUT]", "any registered declaration, by class and name",
     "Calls the declaration NAME of CLASS (global, PaletteKPX, graphics, Picture or MacPictKPX; any line of\n"
     "kpx catalogue, a global copy through CLASS global) with one argument per declared parameter, the object\n"
     "first for a class or extension method. Arguments by declared type:\n"
     "  picture      a picture file (or nil)             graphics   a picture file, drawn into through its graphics\n"
     "  PaletteKPX   gray, web, red, green, blue, system, windows, palm, or a count for NewPalette (or nil)\n"
     "  MacPictKPX   WxH: a new instance holding a QuickTime stand-in picture of that frame; none: holding none\n"
     "  string       a file, whose bytes make the string (or nil)\n"
     "  color        RRGGBB (AARRGGBB sets the fourth byte)   boolean  true or false   integer, double  numbers\n"
     "Results: a picture is described, and written to OUT when given; an in-place effect on a picture or its graphics (Invert, DrawPicture,\n"
     "DrawArc, ...) writes the changed picture to OUT; a MemoryBlock is printed as its length and first bytes in\n"
     "hex, a string likewise (and written to OUT when given); anything else is printed. A MacPictKPX runs against\n"
     "the project's QuickTime stand-in (QuickTime.qts in the quicktime folder beside kpx.exe): kpx prints the\n"
     "QuickDraw calls the plug-in made, from the stand-in's log, and with OUT writes the picture MakePicture then\n"
     "gives, the stand-in's conversion of what was drawn. --set VALUE assigns VALUE (a method with a setter, or a\n"
     "property) and then reads it back. A nil picture where one is to be written exits 3. A picture is written\n"
     "opaque; --fourth-byte writes the plug-in's fourth byte as it is, at 32 bits. kpx call CLASS NAME\n"
     "with missing arguments prints the arguments that NAME takes." HOST_ROWS,
     2, 64, "set fourth-byte host-rows", RunCall, nullptr},
    {"batch", "FILE", "runs the kpx command lines of FILE in one process",
     "Each line of FILE is one kpx command line (the leading \"kpx\" optional; words split at blanks, a\n"
     "\"double-quoted\" run taken whole; empty lines and lines starting with # skipped), run in turn as if typed,\n"
     "with \"$ kpx ...\" before its output. Every line is run; the exit status is that of the first line that\n"
     "failed, 0 when none did. One process saves Wine's start for each line.",
     1, 1, "", RunBatch, nullptr},
    {"draw", "IN OUT CALL...", "graphics methods (DrawArc, FillArc, PaintDesktop, ...) drawn into a picture",
     "Draws into the graphics of the picture IN, one call after another, and writes the picture. Each CALL is a\n"
     "graphics method's name and its integer arguments, such as\n"
     "  kpx draw in.bmp out.bmp DrawArc 20 30 60 40 0 270 FillArc 150 80 50 50 45 90\n"
     "DrawArc LEFT TOP WIDTH HEIGHT START ARC: a radius line from the centre (LEFT + WIDTH / 2, TOP + HEIGHT / 2)\n"
     "and an arc of radius WIDTH (the whole width) from START sweeping ARC degrees counter-clockwise; FillArc the\n"
     "same sector filled with the grey stock brush; PaintDesktop the desktop pattern. ClearArc, InvertArc,\n"
     "Scroll, InvertRect, InvertOval, ClearOval, InvertRoundRect and ClearRoundRect are declared and do nothing." HOST_ROWS,
     3, 256, "host-rows", RunDraw, nullptr},
    {"quickdraw", "WxH OUT CALL...", "MacPictKPX drawing on the QuickTime stand-in, and its MakePicture",
     "Makes a MacPictKPX holding a picture of the QuickTime stand-in with a frame of WxH pixels, makes each CALL\n"
     "on it in turn, then MakePicture, and writes that picture. A CALL is a MacPictKPX method's name and its\n"
     "arguments (strings from files), or NAME=VALUE to assign, such as\n"
     "  kpx quickdraw 200x120 out.bmp ForeColor=CC0000 PaintOval 10 10 80 60 PenWidth=3 FrameRect 5 5 190 110\n"
     "The stand-in draws nothing on a screen: kpx prints the QuickDraw calls the plug-in made, from its log, and\n"
     "the picture is the stand-in's conversion, which paints the recorded lines, shapes and text with GDI over\n"
     "the port's background colour (its fixed pattern when nothing was drawn).",
     2, 256, "", RunQuickDraw, nullptr},
    {"newpicture", "[--gray] [--temp] WIDTH HEIGHT DEPTH OUT",
     "NewColorPicture or NewGrayPicture: a new picture",
     "Calls \"NewColorPicture(width as integer, height as integer, depth as integer, temp as boolean) as\n"
     "Picture\", or NewGrayPicture with --gray (the same call to the host), with temp false unless --temp, and\n"
     "writes the host's new picture: its pixels zero, a grey colour table at 8 bits or fewer." HOST_ROWS,
     4, 4, "gray temp host-rows", RunNewPicture, nullptr},
    {"desktop", "[WIDTH HEIGHT] OUT", "PaintDesktop: the desktop pattern as a picture",
     "Makes a 32-bit picture with NewColorPicture (320 x 200 unless told) and calls the graphics method\n"
     "PaintDesktop on its graphics: Windows paints the desktop's pattern or wallpaper into it.",
     1, 3, "", RunDesktop, nullptr},
    {"palette-picture", "PALETTE WIDTH HEIGHT OUT", "a palette's NewPicture: depth from its Count",
     "Makes the palette (gray, web, red, green, blue, system, windows, palm, or a count for NewPalette) and calls\n"
     "its \"NewPicture(width as integer,height as integer) as picture\": the depth follows the Count (1 for up to\n"
     "2, 2 for 4, 4 for 16, 8 for 256; nil outside 1 to 256)." HOST_ROWS,
     4, 4, "host-rows", RunPalettePicture, nullptr},
    {"handles", "IN", "DataType, DataHandle and MakeHBITMAP of a picture: the Windows data behind it",
     "Reads IN into a host picture and prints its DataType, its DataHandle (the host's packed DIB block, with\n"
     "the header found there) and the bitmap MakeHBITMAP makes from it, which kpx then deletes as its owner." HOST_ROWS,
     1, 1, "host-rows", RunHandles, nullptr},
};

}  // namespace

// Searches kCommands from the top and compares whole names, case included: "rotate" finds its own
// row and not rotate90, and "Rotate90" finds nothing, since that spelling is the method name in
// the row's last field. The pointer returned leads into the table itself, which lasts as long as
// the program, so the caller must not free it and may keep it. A linear search is enough for a
// table of this size, and it leaves the rows free to stand in the order the help wants.
const Command* FindCommand(const std::string& name) {
  // The loop variable has to be a reference. With a copy, the address returned below would be that
  // of a local object that is gone once the function returns.
  for (const Command& command : kCommands) {
    // The comparison is by content, because the left side is a std::string. The first match wins,
    // so a second row with the same name could never be reached from here, though Usage would
    // still list it; names must therefore stay unique. An empty name matches nothing, as each row
    // has a name.
    if (name == command.name) return &command;
  }
  // An unknown name is an ordinary result and not an error at this point: nothing is printed or
  // thrown. The caller has to test for null before it uses the row or passes it to CommandHelp,
  // which takes a reference.
  return nullptr;
}

// Builds the whole text afresh on each call, in four parts: the heading, one line for each row of
// kCommands, the notes on formats and exit statuses, and a last paragraph about the build. The
// command lines and the format names come from their tables, so a new row shows up here by itself;
// the exit statuses and the shared options are written out by hand and must be changed here when
// they change elsewhere. The size of a pointer picks the last paragraph, and since that is fixed
// when the program is compiled, each build can only describe itself.
std::string Usage() {
  // The heading ends with two line breaks, which leaves one empty line before the list of
  // commands.
  std::string text =
      "kpx: KPXPicturePlugin at work on picture files, through the project's host\n"
      "usage: kpx COMMAND ARGUMENTS    (kpx COMMAND --help for more; kpx --version for the version and the\n"
      "build; --help, --version and bin/kpx's --arch 64|32 may stand anywhere on the line)\n\n";
  // Goes through the rows as they stand in the table, without sorting, so moving a row there moves
  // its line here.
  for (const Command& command : kCommands) {
    // The first piece is made a std::string because two plain character literals cannot be added
    // with +; from there on each + appends to a string.
    std::string line = std::string("  kpx ") + command.name + " " + command.synopsis;
    // Pads short lines so that the summaries line up. The test matters because resize also
    // shortens: without it a long synopsis would lose its end. For clone the line "  kpx clone IN
    // OUT" has 18 characters and gets 32 blanks; for demo it has 53 already and stays as it is, so
    // that summary merely starts a little further to the right.
    if (line.size() < 50) line.resize(50, ' ');
    // The two blanks are added after the padding, so even a line of 50 characters or more keeps a
    // gap before its summary. Padded lines have their summary after 52 characters.
    text += line + "  " + command.summary + "\n";
  }
  // Both lists of formats are made from the rows of the format table, in that table's order. With
  // the present rows the first reads "BMP, PNG, JPEG, GIF or TIFF" and the second "BMP, PNG, JPEG
  // or TIFF", because GIF has no writer. The options named here, such as --format and --depth,
  // stand in no row's option list, so this paragraph is where the general help mentions them. It
  // begins with a line break to set it off from the last command.
  text +=
      "\nPictures are " + ReadFormatsText("or") + " files in, " + WrittenFormatsText("or") +
      " out (by the name's extension,\n"
      "or --format); - is standard input or output. See kpx COMMAND --help for --format, --depth, --quality,\n"
      "--keep-depth, --max-pixels and --frame.\n"
      "Exit status: 0 done, 1 bad input or file, 2 usage, 3 the plug-in gave its failure value,\n"
      "4 the plug-in left the host unbalanced, 5 the plug-in could not be loaded, 6 not enough memory.\n";
  // Which of the two builds this is: each has its own kpx.exe beside its own DLL.
  text += sizeof(void*) == 8
              ? "This is the 64-bit kpx with the 64-bit DLL, which bin/kpx runs; bin/kpx --arch 32 runs the\n"
                "32-bit kpx with the 32-bit DLL, which 4.x and 5.0 hosts load.\n"
              : "This is the 32-bit kpx with the 32-bit DLL, which bin/kpx --arch 32 runs; bin/kpx runs the\n"
                "64-bit kpx with the 64-bit DLL.\n";
  // Either form of the last paragraph ends with a line break, so the text can be printed as it is.
  return text;
}

// Lays out one row as help: the usage line, the summary right below it, an empty line, then the
// long text. For clone it starts "usage: kpx clone IN OUT". The option list and the argument
// counts are not printed, so whatever a user should know of them has to be written in the synopsis
// or the long text of the row.
std::string CommandHelp(const Command& command) {
  // The final line break is added here for each command alike. A row's long text must therefore
  // end without one, or the help would close with an empty line; HOST_ROWS keeps to the same rule.
  return std::string("usage: kpx ") + command.name + " " + command.synopsis + "\n" + command.summary +
         "\n\n" + command.details + "\n";
}
