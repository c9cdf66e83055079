/*
 * Takes one kpx command line from parsing to exit status. The first word picks a Command from the
 * table, the rest is sorted into options and plain arguments in a Context, and the command's run
 * function does the work. A line with an unknown option or a wrong number of arguments returns
 * before run is called. run leaves the result's bytes and path in the Context, and RunKpx writes
 * the file after closing the session, when the status is still kStatusOk.
 */
#include "kpx/commands.h"

#include <windows.h>

#include "kpx/command_context.h"
#include "kpx/command_table.h"
#include "kpx/picture_files.h"

namespace {

// The spaces put around both the list and the name let its first and last words match, and keep a
// part such as gra from matching gray.
bool TakesOption(const Command& command, const std::string& name) {
  const std::string list = std::string(" ") + command.options + " ";
  return list.find(" " + name + " ") != std::string::npos;
}

bool IsFlag(const std::string& name) { return name == "top-down" || name == "gray" || name == "temp"; }

}  // namespace

std::string ProgramDirectory() {
  char path[MAX_PATH];
  const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string directory(path, n);
  const size_t slash = directory.find_last_of("\\/");
  return slash == std::string::npos ? std::string(".\\") : directory.substr(0, slash + 1);
}

int RunKpx(const std::vector<std::string>& args, Console* console) {
  if (args.empty()) {
    console->err += Usage();
    return kStatusUsage;
  }
  if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    const Command* topic = args.size() > 1 ? FindCommand(args[1]) : nullptr;
    console->out += topic ? CommandHelp(*topic) : Usage();
    return kStatusOk;
  }
  const Command* command = FindCommand(args[0]);
  if (command == nullptr) {
    console->err += "kpx: no command \"" + args[0] + "\"\n\n" + Usage();
    return kStatusUsage;
  }
  Context c;
  c.command = command;
  c.console = console;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--help" || arg == "-h") {
      console->out += CommandHelp(*command);
      return kStatusOk;
    }
    // Only two dashes and at least one more character make an option, so -15 stays a plain
    // argument, as an angle or a coordinate needs.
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

  int status = command->run(c);
  const std::string problems = c.session.Close();
  // Closing can turn a success into kStatusUnbalanced, and then no file is written; a usage error
  // keeps its own status.
  if (!problems.empty() && status != kStatusUsage) {
    const std::string first = problems.substr(0, problems.find('\n'));
    Fail(c, kStatusUnbalanced, "the plug-in left the host unbalanced: " + first);
    status = kStatusUnbalanced;
  }
  if (status == kStatusOk && !c.outPath.empty()) {
    std::string error;
    if (c.outBytes.empty()) return FileFail(c, c.outPath, "nothing to write");
    if (!WriteFileReplacing(c.outPath, c.outBytes, &error)) return FileFail(c, c.outPath, error);
    console->out += "wrote " + c.outPath + " (" + c.outSummary + ")\n";
  }
  return status;
}
