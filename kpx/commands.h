// The kpx command: each subcommand a thin layer over registered methods of the plug-in, which is
// loaded into the project's host for the one command and unloaded after it.
#ifndef KPX_KPX_COMMANDS_H
#define KPX_KPX_COMMANDS_H

#include <string>
#include <vector>

// What a command prints, kept until it ends (the demo shows it beside each result).
struct Console {
  std::string out;
  std::string err;
};

// Exit statuses.
enum KpxStatus {
  kStatusOk = 0,
  kStatusFailed = 1,        // bad input, a file that cannot be read or written
  kStatusUsage = 2,         // unknown subcommand, wrong arguments
  kStatusPluginFailed = 3,  // a registered method gave its failure value (nil, false)
  kStatusUnbalanced = 4,    // the plug-in left the host with objects, locks or errors
  kStatusNoPlugin = 5,      // KPXPicturePlugin.dll could not be loaded
  kStatusNoMemory = 6,      // not enough memory for a picture, in kpx or in the host
};

// Runs one command line (without the program name). Relative paths are taken from the current
// directory. Nothing is written to a file named on the line unless the command succeeds.
int RunKpx(const std::vector<std::string>& args, Console* console);

// The demo: every capability of the plug-in, and index.html showing each result with the kpx line
// that made it, one section for each group of methods, all in dir (created when missing).
// photo: a photograph to show beside the test card (any picture file), or empty for none; credit:
// whose it is, as its licence asks.
int RunDemo(const std::string& dir, const std::string& photo, const std::string& credit, Console* console);

// The directory holding kpx.exe (and KPXPicturePlugin.dll), with a trailing backslash.
std::string ProgramDirectory();

#endif
