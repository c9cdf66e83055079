#include "kpx/driver.h"

#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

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

}  // namespace

int RunKpx(const std::vector<std::string>& args, Console* console) {
  // The format table, handed down to the file code, which includes nothing above it.
  UseFormatTable(&Formats());
  if (args.empty()) {
    console->err += Usage();
    return kStatusUsage;
  }
  if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    const Command* topic = args.size() > 1 ? FindCommand(args[1]) : nullptr;
    console->out += topic ? CommandHelp(*topic) + PictureOptionsHelp(*topic) : Usage();
    return kStatusOk;
  }
  const Command* command = FindCommand(args[0]);
  if (command == nullptr) {
    console->err += "kpx: no command \"" + args[0] + "\"\n\n" + Usage();
    return kStatusUsage;
  }
  Context c;
  c.command = command;
  c.runLine = RunKpx;
  c.phase = ProgressPhase;
  c.progress.units = ProgressUnits;
  c.console = console;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--help" || arg == "-h") {
      console->out += CommandHelp(*command) + PictureOptionsHelp(*command);
      return kStatusOk;
    }
    if (arg.size() > 2 && arg.compare(0, 2, "--") == 0) {
      std::string name = arg.substr(2), value;
      const size_t equals = name.find('=');
      if (equals != std::string::npos) {
        value = name.substr(equals + 1);
        name.erase(equals);
      } else if (!IsFlag(name)) {
        if (i + 1 >= args.size()) return Fail(c, kStatusUsage, "--" + name + " needs a value");
        value = args[++i];
      }
      if (!TakesOption(*command, name)) {
        return Fail(c, kStatusUsage, "no option --" + name + " (see kpx " + command->name + " --help)");
      }
      c.options[name] = value;
      continue;
    }
    c.args.push_back(arg);
  }
  if (int(c.args.size()) < command->minArgs || int(c.args.size()) > command->maxArgs) {
    return Fail(c, kStatusUsage,
                std::string("expected ") + command->synopsis + " (see kpx " + command->name + " --help)");
  }

  // For tests: KPX_TEST_FAIL=file-picture:N makes the Nth picture kpx makes for a file fail as
  // though memory had run out.
  const char* fail = getenv("KPX_TEST_FAIL");
  if (fail != nullptr && strncmp(fail, "file-picture:", 13) == 0) FailNthFilePicture(atoi(fail + 13));

  const double start = NowMs();
  CommandProgress progress(command->name);
  int status;
  // No exception leaves the command: a lack of memory is reported with the picture's size.
  try {
    status = command->run(c);
  } catch (const PictureMemoryError& e) {
    status = NoMemory(c, e.width, e.height);
  } catch (const std::bad_alloc&) {
    status = NoMemory(c, c.largestWidth, c.largestHeight);
  } catch (const std::exception& e) {
    status = Fail(c, kStatusFailed, std::string("failed: ") + e.what());
  }
  const double ran = NowMs();
  const std::string problems = c.session.Close();
  const double closed = NowMs();
  if (!problems.empty() && status != kStatusUsage) {
    const std::string first = problems.substr(0, problems.find('\n'));
    Fail(c, kStatusUnbalanced, "the plug-in left the host unbalanced: " + first);
    status = kStatusUnbalanced;
  }
  // With the picture on standard output, every message goes to standard error.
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
  ReportTimings(c, start, ran, closed, NowMs());
  return status;
}
