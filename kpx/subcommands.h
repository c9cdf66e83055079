// The subcommands' handlers, each listed once in the command table (kpx/table_commands.cpp).
#ifndef KPX_KPX_SUBCOMMANDS_H
#define KPX_KPX_SUBCOMMANDS_H

#include "kpx/session.h"

int RunCatalogue(Context& c);
int RunTestCard(Context& c);
// rotate90, rotate180, rotate270, hmirror, vmirror, clone, bitmap: IN OUT, the command's method.
int RunPictureMethod(Context& c);
int RunRotate(Context& c);
int RunInvert(Context& c);
int RunToPpic(Context& c);
int RunFromPpic(Context& c);
int RunScreenshot(Context& c);
int RunPalette(Context& c);
int RunInfo(Context& c);
int RunDemoCommand(Context& c);
int RunNewPicture(Context& c);
int RunDesktop(Context& c);
int RunPalettePicture(Context& c);
int RunHandles(Context& c);

// The demo: every capability of the plug-in, and index.html showing each result with the kpx line
// that made it, one section for each group of methods, all in dir (created when missing); each
// step a command line given to run. photo: a photograph to show beside the test card (any picture
// file), or empty for none; credit: whose it is, as its licence asks.
int RunDemo(const std::string& dir, const std::string& photo, const std::string& credit,
            CommandLineRunner run, Console* console);

#endif
