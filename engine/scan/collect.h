// Gathering the script files of a server.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace tolvane {

// Called before every directory entry of a walk; the window lets its pending events through
// here. It may start other commands, which may change the list and the server folder.
using EntryHook = std::function<void()>;

// A sub-folder is walked when it is a directory and not a link (reparse point), whatever its
// other attribute bits (read-only, archive, compressed, not indexed ...).
inline bool EntersFolder(std::uint32_t attributes) {
    return (attributes & platform::kAttrDirectory) && !(attributes & platform::kAttrReparsePoint);
}

// How many levels of folders a walk enters below a script folder. A folder deeper down is not
// listed: it is reported like a folder that cannot be listed ("Too deep: ..."). Real servers
// nest a few levels; the bound keeps a hostile tree from exhausting the stack or the memory.
inline constexpr std::size_t kMaxFolderDepth = 400;
// Cannot open folder "<path>". Too deep: more than 400 levels of folders
Said TooDeepFailure(const std::string& nativePath);
std::string TooDeepMessage(const std::string& nativePath);

// Appends to `list` the path of every entry below `dir` whose name ends in `ending` (exact
// bytes), depth-first in the order the file system lists them. Names starting with "." are
// skipped; sub-folders are walked as EntersFolder says.
// A missing or empty folder adds nothing. A folder that exists but cannot be listed stops the
// walk there, and its message is returned (without full stop): skipping it would show its
// files' variables as free.
std::optional<std::string> FindScriptFiles(platform::FileSystem& fs, std::string dir,
                                           std::string_view ending, std::vector<std::string>& list,
                                           const EntryHook& hook = {}, std::size_t depth = 0);

// Appends the script files of the server at `serverRoot` (read anew for every source):
// Market_def, QuestDiary and Robot_def walked for ".txt", then MapQuest_def\QManage.txt
// without looking whether it exists. Stops at a folder that cannot be listed, as above.
std::optional<std::string> CollectScriptFiles(platform::FileSystem& fs, const std::string& serverRoot,
                                              std::vector<std::string>& list, const EntryHook& hook = {});

}  // namespace tolvane
