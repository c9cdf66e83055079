// kpx: the plug-in at work on picture files. See `kpx --help`.
//
// The command line comes in as UTF-16 and is handled as UTF-8, so that file names in any script
// work. What kpx prints is UTF-8 on pipes and files, and UTF-16 through WriteConsoleW on a
// console, whose code page is seldom UTF-8.
#include "kpx/driver.h"

int wmain(int argc, wchar_t** argv) { return KpxMain(argc, argv); }
