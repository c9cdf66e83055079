// kpx: the plug-in at work on picture files. See `kpx --help`.
#include <fcntl.h>
#include <io.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "kpx/commands.h"

int main(int argc, char** argv) {
  // Plain "\n" line ends: the output goes to Unix pipes under Wine as often as to a console.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 1 && args[0] == "--version") {
    // The release's version, from the VERSION file, as the DLL's version resource gives it.
    fputs("kpx " KPX_VERSION "\n", stdout);
    return 0;
  }
  Console console;
  const int status = RunKpx(args, &console);
  fputs(console.out.c_str(), stdout);
  fputs(console.err.c_str(), stderr);
  fflush(stdout);
  fflush(stderr);
  return status;
}
