// The command line's variable-index verbs: index, where, free, check.
#pragma once

#include <string>
#include <vector>

namespace tolvane::cli {

// True for "index", "where", "free" and "check".
bool IsIndexCommand(const std::string& command);

// Runs one of them with the arguments after the command word; returns the exit status.
int RunIndexCommand(const std::string& command, const std::vector<std::string>& args);

// The usage lines of these verbs.
extern const char* const kIndexUsage;

}  // namespace tolvane::cli
