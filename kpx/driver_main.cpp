// kpx: the plug-in at work on picture files. See `kpx --help`.
//
// The command line comes in as UTF-16 and is handled as UTF-8, so that file names in any script
// work. What kpx prints is UTF-8 on pipes and files, and UTF-16 through WriteConsoleW on a
// console, whose code page is seldom UTF-8.
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <stdio.h>

#include <exception>
#include <new>
#include <string>
#include <vector>

#include "kpx/driver.h"
#include "kpx/files_host.h"

namespace {

void Print(FILE* stream, DWORD handleName, const std::string& text) {
  if (text.empty()) return;
  HANDLE handle = GetStdHandle(handleName);
  DWORD mode = 0;
  if (handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode)) {
    const std::wstring wide = WideText(text);
    DWORD written = 0;
    WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
    return;
  }
  fwrite(text.data(), 1, text.size(), stream);
  fflush(stream);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  // Plain "\n" line ends: the output goes to Unix pipes under Wine as often as to a console.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  Console console;
  int status;
  try {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.push_back(Utf8Text(argv[i]));
    if (args.size() == 1 && args[0] == "--version") {
      // The release's version, from the VERSION file, as the DLL's version resource gives it.
      console.out += "kpx " KPX_VERSION "\n";
      status = kStatusOk;
    } else {
      status = RunKpx(args, &console);
    }
  } catch (const std::bad_alloc&) {
    console.err += "kpx: not enough memory\n";
    status = kStatusNoMemory;
  } catch (const std::exception& e) {
    console.err += std::string("kpx: failed: ") + e.what() + "\n";
    status = kStatusFailed;
  }
  Print(stdout, STD_OUTPUT_HANDLE, console.out);
  Print(stderr, STD_ERROR_HANDLE, console.err);
  return status;
}
