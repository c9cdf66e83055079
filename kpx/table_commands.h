// The subcommands by name, and the help text drawn from their table.
#ifndef KPX_KPX_TABLE_COMMANDS_H
#define KPX_KPX_TABLE_COMMANDS_H

#include <string>

#include "kpx/session.h"

// The subcommand of that name, or null.
const Command* FindCommand(const std::string& name);
// `kpx --help`: every subcommand with its synopsis and summary, the file formats, the statuses.
std::string Usage();
// `kpx COMMAND --help`.
std::string CommandHelp(const Command& command);

#endif
