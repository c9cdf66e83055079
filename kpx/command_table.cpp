// The command table: every subcommand's name, arguments, help text, options and handler, in the
// order `kpx --help` lists them.
#include "kpx/command_table.h"

#include "kpx/subcommands.h"

namespace {

// A string literal that the compiler joins to the details before it, so it starts with a newline
// and ends without one. It only adds help text: a row that uses it must also list host-rows in its
// options column, as the rows here do. Rows without that option, such as screenshot, leave it out.
#define HOST_ROWS                                                                                    \
  "\n--host-rows bottom-up|top-down: the row order of the host's pictures (bottom-up unless told). " \
  "Input files are read into that order, and the plug-in's new pictures are made in it."

// The columns after the four texts are the fewest and most positional arguments, the option names,
// the handler and a method name. Bracketed options are not counted: rotate takes ANGLE, IN and
// OUT, hence 3 and 3. Screenshot has 1 and 5, for OUT alone or with a rectangle; the range by
// itself does not rule out 2 to 4. Option names are separated by spaces and written without
// dashes. The method name is set in the rows that share RunPictureMethod, which is how one handler
// serves seven commands; the other rows hold null there.
const Command kCommands[] = {
    {"catalogue", "[--host-version V]", "every registered declaration, with its class",
     "Loads the plug-in into a host of version V (5.0 unless told) and prints what it registers, one line each, in\n"
     "registration order: CLASS<TAB>KIND<TAB>DECLARATION. CLASS is PaletteKPX, graphics, Picture, MacPictKPX or\n"
     "global; KIND is method, assignable (a method with a setter) or property. On hosts of 5.0 or later each\n"
     "extension method also has a global copy taking the object first (\"o as Picture\").",
     0, 0, "host-version", RunCatalogue, nullptr},
    {"rotate", "ANGLE [--background RRGGBB] IN OUT",
     "Rotate: any angle, antialiased, background in the corners",
     "Turns the picture by ANGLE degrees counter-clockwise (with bottom-up rows) through the plug-in's\n"
     "Rotate(angle as double,background as color). The result is the bounding box plus one pixel; the corners it\n"
     "does not cover get the background (FFFFFF unless told; AARRGGBB sets the fourth byte too). Multiples of\n"
     "90 degrees are exact copies." HOST_ROWS,
     3, 3, "background host-rows", RunRotate, nullptr},
    {"rotate90", "IN OUT", "Rotate90: a quarter turn, counter-clockwise with bottom-up rows",
     "Calls \"Rotate90 as picture\": a new 32-bit picture, height x width. Stored row i, column j goes to stored\n"
     "row j, column height-1-i; with bottom-up rows that is a quarter turn counter-clockwise." HOST_ROWS,
     2, 2, "host-rows", RunPictureMethod, "Rotate90"},
    {"rotate180", "IN OUT", "Rotate180: a half turn",
     "Calls \"Rotate180 as picture\": a new 32-bit picture." HOST_ROWS, 2, 2, "host-rows", RunPictureMethod,
     "Rotate180"},
    {"rotate270", "IN OUT", "Rotate270: a quarter turn, clockwise with bottom-up rows",
     "Calls \"Rotate270 as picture\": a new 32-bit picture, height x width." HOST_ROWS, 2, 2, "host-rows",
     RunPictureMethod, "Rotate270"},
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
     "Calls \"Clone as picture\": the host draws the picture, of any depth, into a new 32-bit one." HOST_ROWS,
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
    {"palette", "NAME OUT", "a generated palette as a swatch, with its CountColors",
     "NAME is gray, web, red, green, blue, system, windows or palm: calls NewGrayPalette ... NewPalmPalette, prints\n"
     "the palette's Count and CountColors and its first and last entries, and writes a swatch of its 256\n"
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
    {"demo", "[DIR]", "the test card, every operation on it, and DIR/index.html showing them",
     "Writes the test card and each operation's result into DIR (out\\gallery unless told), a PNG copy of each\n"
     "picture for browsers, and index.html with the source and every result side by side with the kpx line that\n"
     "made it (run in DIR).",
     0, 1, "", RunDemoCommand, nullptr},
};

}  // namespace

// Finds a command by its exact name, case included, so "Rotate" is not found. The pointer leads
// into the constant table and stays valid for the whole run; the caller does not free it. If two
// rows had the same name, the first would win and the second could not be reached.
const Command* FindCommand(const std::string& name) {
  for (const Command& command : kCommands) {
    // The loop variable must be a reference: the address of a copy would be invalid after the
    // return. As name is a std::string, the comparison is of characters, not of addresses.
    if (name == command.name) return &command;
  }
  // Unknown names end here, and so does an empty one, since no row has an empty name.
  return nullptr;
}

// The command list comes from the table, so a new row appears here without further work. The text
// before and after it is fixed and has to be kept up to date by hand.
std::string Usage() {
  std::string text =
      "kpx: KPXPicturePlugin at work on picture files, through the project's host\n"
      "usage: kpx COMMAND ARGUMENTS    (kpx COMMAND --help for more)\n\n";
  for (const Command& command : kCommands) {
    std::string line = std::string("  kpx ") + command.name + " " + command.synopsis;
    // Pads short lines so that the summaries line up. The rotate line has 47 characters and gets 3
    // spaces; rotate90 has 21 and gets 29. The length test is needed because resize would cut a
    // line longer than 50 characters and lose the end of its synopsis.
    if (line.size() < 50) line.resize(50, ' ');
    // The two extra spaces keep the summary apart from the synopsis even when the line needed no
    // padding.
    text += line + "  " + command.summary + "\n";
  }
  // The exit codes are written out as text, not taken from the status constants, so a change to a
  // constant must be repeated here.
  text +=
      "\nPictures are BMP, PNG, JPEG, GIF or TIFF files in, BMP, PNG, JPEG or TIFF out (by the name's extension,\n"
      "or --format); - is standard input or output. See kpx COMMAND --help for --format, --depth, --keep-depth.\n"
      "Exit status: 0 done, 1 bad input or file, 2 usage, 3 the plug-in gave its failure value,\n"
      "4 the plug-in left the host unbalanced, 5 the plug-in could not be loaded, 6 not enough memory.\n";
  return text;
}

// Builds the help from the row's texts: the usage line, the summary, an empty line, then the
// details. For hmirror it starts with "usage: kpx hmirror IN OUT". The last newline is added here,
// which is why the details in the table end without one; a row that ended with its own would print
// an empty line after it.
std::string CommandHelp(const Command& command) {
  return std::string("usage: kpx ") + command.name + " " + command.synopsis + "\n" + command.summary +
         "\n\n" + command.details + "\n";
}
