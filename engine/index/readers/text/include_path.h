// Where a text script's #CALL [path] and #INCLUDE lead: paths are relative to QuestDiary.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace tolvane::index {

// The path an include names, relative to QuestDiary (the engine's, and below the server
// folder), or nothing when it leads out of the server folder.
std::optional<std::pair<std::string, std::string>> IncludeTarget(const std::string& serverRoot, std::string_view written);

}  // namespace tolvane::index
