// The kpx command's driver: a command line read into its subcommand (found in the command table)
// and options, the subcommand run in a session of the project's host holding the plug-in, and its
// output put in place once the host is balanced. Each subcommand is a thin layer over registered
// methods of the plug-in, which is loaded for the one command and unloaded after it.
#ifndef KPX_KPX_DRIVER_H
#define KPX_KPX_DRIVER_H

#include <string>
#include <vector>

#include "kpx/session.h"

// Runs one command line (without the program name). Relative paths are taken from the current
// directory. Nothing is written to a file named on the line unless the command succeeds.
// Global options (--help, --version, --arch) may stand anywhere on the line, and a command's
// options before or after its name.
int RunKpx(const std::vector<std::string>& args, Console* console);
// A whole run of kpx.exe: the command line (argv[0] the program) as UTF-16, run, and what the
// command printed written to standard output and error; the exit status.
int KpxMain(int argc, wchar_t** argv);

#endif
