// The help texts of wmk: the overview and one text per command.
#pragma once

#include <string>

namespace wmk {

// The overview (wmk --help).
std::string OverviewHelp();
// The help of one command (wmk COMMAND --help); the overview for an unknown command.
std::string CommandHelp(const std::string& command);
// The one-line usage of a command, for usage errors.
std::string CommandUsage(const std::string& command);

}  // namespace wmk
