// The engine a server runs, as the command line shows it: the verb `engine`, and the engine's
// line in the other verbs' output.
#pragma once

#include <string>

#include "index/profiles/profiles.h"

namespace tolvane::cli {

// ,"engine":"996","detected":true — "unknown" for the widest profile standing for an engine
// not known.
void AppendEngine(std::string& json, const index::Profile& profile);

// "engine 996, found from Mir200/Setup.json", "engine unknown: the widest ranges count (it
// may be classic, blue, …)", "engine gom".
std::string EngineLine(const index::Profile& profile);

// Prints the engine of the server and what it was found from; `json`: one object.
void PrintEngine(const index::Profile& profile, bool json);

}  // namespace tolvane::cli
