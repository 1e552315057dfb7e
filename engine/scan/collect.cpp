/*
 * Gathers script paths by walking folders through the FileSystem interface. CollectScriptFiles
 * runs FindScriptFiles once per source folder, and that function calls itself for sub-folders, all
 * appending to the caller's one list. A failure travels back up as a message, and paths appended
 * before it stay in the list.
 */
#include "scan/collect.h"

#include "core/messages.h"

namespace tolvane {

Said TooDeepFailure(const std::string& nativePath) {
    return Said{SaidId::OpenFolder, SaidWhy::TooDeep, nativePath, {}, {}, kMaxFolderDepth};
}

std::string TooDeepMessage(const std::string& nativePath) { return English(TooDeepFailure(nativePath)); }

std::optional<std::string> FindScriptFiles(platform::FileSystem& fs, std::string dir,
                                           std::string_view ending, std::vector<std::string>& list,
                                           const EntryHook& hook, std::size_t depth) {
    // Robot_def and the recursive calls pass no closing backslash, the other sources do; entry
    // names are joined straight onto this.
    if (dir.empty() || dir.back() != '\\') dir += '\\';
    std::optional<std::string> failure;
    Said message;
    fs.Enumerate(dir, [&](const platform::DirEntry& entry) {
        if (failure) return;  // the rest of the listing goes unlooked at
        if (hook) hook();
        const std::string& name = entry.name;
        if (name.empty() || name[0] == '.') return;
        if (name.size() >= ending.size() &&
            std::string_view(name).substr(name.size() - ending.size()) == ending) {
            list.push_back(dir + name);
        }
        // Not an alternative to the test above: a folder named "a.txt" is listed and then walked
        // as well.
        if (EntersFolder(entry.attributes)) {
            // The starting folder has depth 0, so a folder at depth 400 is still walked and one at
            // 401 fails.
            if (depth + 1 > kMaxFolderDepth)
                failure = TooDeepMessage(fs.NativePath(dir + name));
            else
                failure = FindScriptFiles(fs, dir + name, ending, list, hook, depth + 1);
        }
    }, platform::FileSystem::Detail::Kinds, &message);  // the walk looks only at the kind of an entry
    // This folder's own listing error takes precedence over a failure from below it.
    if (message.id != SaidId::Text) return English(message);
    return failure;
}

std::optional<std::string> CollectScriptFiles(platform::FileSystem& fs, const std::string& serverRoot,
                                              std::vector<std::string>& list, const EntryHook& hook) {
    for (const char* source : {"Market_def\\", "QuestDiary\\", "Robot_def"}) {
        // Read anew for each source: the hook may let a click change the server folder.
        if (auto failure = FindScriptFiles(fs, serverRoot + "Mir200\\Envir\\" + source, ".txt", list, hook))
            return failure;
    }
    list.push_back(serverRoot + "Mir200\\Envir\\MapQuest_def\\" + "QManage.txt");
    return std::nullopt;
}

}  // namespace tolvane
