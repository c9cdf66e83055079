#include "kpx/driver.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <stdlib.h>

#include <exception>
#include <new>

#include "kpx/driver_progress.h"
#include "kpx/files_host.h"
#include "kpx/session.h"
#include "kpx/table_commands.h"
#include "kpx/table_formats.h"

namespace {

// A command's own options; --format and --depth for every command that writes a picture,
// --keep-depth and --max-pixels for every one that reads one.
bool TakesOption(const Command& command, const std::string& name) {
  const std::string list = std::string(" ") + command.options + " ";
  if (list.find(" " + name + " ") != std::string::npos) return true;
  if (name == "format" || name == "depth" || name == "quality" || name == "sampling" || name == "fourth-byte")
    return WritesPicture(command);
  return (name == "keep-depth" || name == "max-pixels" || name == "frame") && ReadsPicture(command);
}

bool IsFlag(const std::string& name) {
  return name == "top-down" || name == "keep-depth" || name == "gray" || name == "temp" ||
         name == "fourth-byte";
}

// The options every picture-writing or picture-reading command takes, for its --help.
std::string PictureOptionsHelp(const Command& command) {
  std::string text;
  if (ReadsPicture(command)) {
    text +=
        "\nIN is a " + ReadFormatsText("or") +
        " file, or - for standard input. --keep-depth: the picture reaches the\n"
        "host at its file's depth (a 24-bit BMP as 24 bits), and the plug-in's method gets it as it is.\n"
        "--max-pixels N: a larger picture is scaled down as it is read, keeping its shape, to at most N pixels.\n"
        "This build's host takes pictures of at most " +
        std::string(testhost::kLargestPictureText) + " of pixels (" +
        std::to_string(testhost::kLargestPictureBytes / 4) +
        " pixels at 32 bits);\na larger one needs --max-pixels.\n"
        "--frame N: the Nth frame (or page) of a file of several, 1 for the first, which is taken unless told.\n";
  }
  if (WritesPicture(command)) {
    text +=
        "\nOUT is written as " + WrittenFormatsText("or") +
        " by its extension (- is standard output, BMP unless told).\n"
        "--format " +
        WrittenNamesText(nullptr, "|") +
        " overrides the extension. The file's alpha is the input file's, carried through the\n"
        "method (a picture read without alpha is written opaque): with alpha 32 bits, else 24 unless\n"
        "--depth 24|32 says otherwise. --fourth-byte writes the plug-in's fourth byte as it is, at 32 bits\n"
        "(as the alpha of a PNG or TIFF). --quality Q: a JPEG's quality, 1 to 100 (90 unless told);\n"
        "--sampling 420|444: its colour at half resolution each way (420, unless told) or in full.\n";
  }
  return text;
}

// With KPX_TIMINGS set, where the command's time went, on standard error.
void ReportTimings(const Context& c, double start, double ran, double closed, double end) {
  const char* wanted = getenv("KPX_TIMINGS");
  if (wanted == nullptr || *wanted == '\0') return;
  char text[320];
  // The method's time is what remains of run after loading, reading and writing: with 100 ms in
  // run, of which 20, 30 and 10 went to those three, it is 40.
  snprintf(text, sizeof text,
           "kpx: timings in ms: load the plug-in %.1f, read %.1f, the plug-in's method %.1f, write %.1f,"
           " release %.1f, put the file in place %.1f, all %.1f\n",
           c.loadMs, c.readMs, ran - start - c.loadMs - c.readMs - c.writeMs, c.writeMs, closed - ran,
           end - closed, end - start);
  c.console->err += text;
}

// Standard error when it is a terminal, written at once; null otherwise.
ProgressWriter TerminalWriter() {
  HANDLE handle = GetStdHandle(STD_ERROR_HANDLE);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE || GetFileType(handle) != FILE_TYPE_CHAR)
    return nullptr;
  return [](const std::string& text) {
    HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0;
    // A character device need not be a console; NUL is one too. GetConsoleMode fails for those,
    // and the text goes through stderr instead, flushed so that it appears at once.
    if (GetConsoleMode(error, &mode)) {
      const std::wstring wide = WideText(text);
      DWORD written = 0;
      WriteConsoleW(error, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
      return;
    }
    fwrite(text.data(), 1, text.size(), stderr);
    fflush(stderr);
  };
}

// Progress for the command, from its start to the file put in place, when standard error is a
// terminal; a command run by another (batch, demo) is a phase of that one's.
class CommandProgress {
 public:
  explicit CommandProgress(const std::string& name) {
    // The old value is tested here and the new one in the destructor, so just the outermost
    // command starts and stops progress. For a batch the depth goes 0 to 1 and starts it, an inner
    // command goes 1 to 2 and back, and the batch's end returns it to 0 and stops it.
    if (depth_++ > 0) {
      ProgressPhase("kpx " + name);
      return;
    }
    const char* after = getenv("KPX_PROGRESS_AFTER_MS");  // for tests
    ProgressStart("kpx " + name, TerminalWriter(), after != nullptr && *after != '\0' ? atof(after) : 1000);
  }
  ~CommandProgress() {
    if (--depth_ == 0) ProgressStop();
  }
  CommandProgress(const CommandProgress&) = delete;
  CommandProgress& operator=(const CommandProgress&) = delete;

 private:
  static int depth_;
};
int CommandProgress::depth_ = 0;

// This build: "64-bit" or "32-bit", as kpx.exe and its DLL are.
const char* const kBuild = sizeof(void*) == 8 ? "64-bit" : "32-bit";
const char* const kOtherBuild = sizeof(void*) == 8 ? "32" : "64";

// What a line asks for once it is read.
enum class Asked { Command, Help, Version };

// The options that mean the same wherever they stand, before the command's name or after it:
// --help (-h), --version and --arch. Each is taken out of the line; *asked says what they ask
// for, and a usage failure is given in *status with its message on standard error.
bool TakeGlobalOptions(std::vector<std::string>* line, Asked* asked, Console* console, int* status) {
  std::vector<std::string> rest;
  for (size_t i = 0; i < line->size(); ++i) {
    const std::string& arg = (*line)[i];
    if (arg == "--help" || arg == "-h") {
      if (*asked != Asked::Version) *asked = Asked::Help;
    } else if (arg == "--version") {
      *asked = Asked::Version;
    } else if (arg == "--arch" || arg.compare(0, 7, "--arch=") == 0) {
      // bin/kpx chooses the build by --arch; kpx.exe is one of them and takes its own.
      std::string value;
      if (arg.size() > 6) {
        value = arg.substr(7);
      } else if (i + 1 < line->size()) {
        value = (*line)[++i];
      }
      if (value != (sizeof(void*) == 8 ? "64" : "32")) {
        console->err +=
            std::string("kpx: this is the ") + kBuild + " kpx.exe" +
            (value == kOtherBuild ? std::string("; bin/kpx --arch ") + kOtherBuild + " runs the other"
                                  : std::string(": --arch takes 64 or 32, not \"" + value + "\"")) +
            "\n";
        *status = kStatusUsage;
        return false;
      }
    } else {
      rest.push_back(arg);
    }
  }
  line->swap(rest);
  return true;
}

// Step one, reading the line: the global options, the command's name (the first word that is not
// an option), its options before or after it, and its arguments, into c. Returns false when the
// line is answered already: help, the version, or a usage failure, with *status.
bool ReadLine(std::vector<std::string> line, Context& c, int* status) {
  Console* console = c.console;
  Asked asked = Asked::Command;
  *status = kStatusOk;
  if (!TakeGlobalOptions(&line, &asked, console, status)) return false;
  if (asked == Asked::Version) {
    console->out += std::string("kpx ") + KPX_VERSION + ", the " + kBuild + " build (" +
                    (sizeof(void*) == 8 ? "x86-64" : "i686") + " kpx.exe and KPXPicturePlugin.dll)\n";
    return false;
  }
  if (!line.empty() && line[0] == "help") {
    asked = Asked::Help;
    line.erase(line.begin());
  }
  std::vector<std::pair<std::string, std::string>> options;
  std::string name, lacking;  // lacking: an option at the end of the line that needs a value
  for (size_t i = 0; i < line.size(); ++i) {
    const std::string& arg = line[i];
    if (arg.size() > 2 && arg.compare(0, 2, "--") == 0) {
      std::string option = arg.substr(2), value;
      const size_t equals = option.find('=');
      if (equals != std::string::npos) {
        value = option.substr(equals + 1);
        option.erase(equals);
      } else if (!IsFlag(option)) {
        if (i + 1 >= line.size()) {
          lacking = option;  // reported against the command once it is known
          continue;
        }
        value = line[++i];
      }
      options.emplace_back(option, value);
    } else if (name.empty()) {
      name = arg;
    } else {
      c.args.push_back(arg);
    }
  }
  const Command* command = name.empty() ? nullptr : FindCommand(name);
  if (asked == Asked::Help) {
    console->out += command ? CommandHelp(*command) + PictureOptionsHelp(*command) : Usage();
    return false;
  }
  if (name.empty()) {
    console->err += Usage();
    *status = kStatusUsage;
    return false;
  }
  if (command == nullptr) {
    console->err += "kpx: no command \"" + name + "\"\n\n" + Usage();
    *status = kStatusUsage;
    return false;
  }
  c.command = command;
  for (const auto& option : options) {
    if (!TakesOption(*command, option.first)) {
      *status =
          Fail(c, kStatusUsage, "no option --" + option.first + " (see kpx " + command->name + " --help)");
      return false;
    }
    c.options[option.first] = option.second;
  }
  if (!lacking.empty()) {
    *status = Fail(c, kStatusUsage, "--" + lacking + " needs a value");
    return false;
  }
  if (int(c.args.size()) < command->minArgs || int(c.args.size()) > command->maxArgs) {
    *status = Fail(c, kStatusUsage,
                   std::string("expected ") + command->synopsis + " (see kpx " + command->name + " --help)");
    return false;
  }
  return true;
}

// Step two, running it: the command in its session, no exception leaving it (a lack of memory is
// reported with the picture's size), then the session closed and the host's ledger read; *ran is
// when the command itself ended.
int RunCommand(Context& c, double* ran) {
  int status;
  try {
    status = c.command->run(c);
  } catch (const PictureMemoryError& e) {
    status = NoMemory(c, e.width, e.height);
  } catch (const std::bad_alloc&) {
    status = NoMemory(c, c.largestWidth, c.largestHeight);
  } catch (const std::exception& e) {
    status = Fail(c, kStatusFailed, std::string("failed: ") + e.what());
  }
  *ran = NowMs();
  const std::string problems = c.session.Close();
  if (!problems.empty() && status != kStatusUsage) {
    const std::string first = problems.substr(0, problems.find('\n'));
    Fail(c, kStatusUnbalanced, "the plug-in left the host unbalanced: " + first);
    status = kStatusUnbalanced;
  }
  return status;
}

// Step three, putting the output in place: once the command succeeded and the host is balanced,
// the file it wrote replaces OUT (or its bytes are written there); otherwise nothing is left.
// With the picture on standard output, every message goes to standard error.
int PutOutputInPlace(Context& c, int status) {
  Console* console = c.console;
  const bool toStdout = c.outPath == "-";
  if (status == kStatusOk && !c.outPath.empty()) {
    ProgressPhase("putting " + c.outPath + " in place");
    std::string error;
    if (c.picture.started()) {
      if (!c.picture.Commit(&error)) status = FileFail(c, c.outPath, error);
    } else if (c.outBytes.empty()) {
      status = FileFail(c, c.outPath, "nothing to write");
    } else if (!WriteFileReplacing(c.outPath, c.outBytes, &error)) {
      status = FileFail(c, c.outPath, error);
    }
    if (status == kStatusOk) {
      (toStdout ? console->err : console->out) += "wrote " + c.outPath + " (" + c.outSummary + ")\n";
    }
  }
  c.picture.Discard();
  if (toStdout) {
    console->err = console->out + console->err;
    console->out.clear();
  }
  return status;
}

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

int RunKpx(const std::vector<std::string>& args, Console* console) {
  // The format table, handed down to the file code, which includes nothing above it.
  UseFormatTable(&Formats());
  Context c;
  c.command = nullptr;
  c.runLine = RunKpx;
  c.phase = ProgressPhase;
  c.progress.units = ProgressUnits;
  c.console = console;
  int status;
  if (!ReadLine(args, c, &status)) return status;
  const double start = NowMs();
  CommandProgress progress(c.command->name);
  double ran = 0;
  status = RunCommand(c, &ran);
  const double closed = NowMs();
  status = PutOutputInPlace(c, status);
  ReportTimings(c, start, ran, closed, NowMs());
  return status;
}

int KpxMain(int argc, wchar_t** argv) {
  // Plain "\n" line ends: the output goes to Unix pipes under Wine as often as to a console.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  Console console;
  int status;
  try {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.push_back(Utf8Text(argv[i]));
    status = RunKpx(args, &console);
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
