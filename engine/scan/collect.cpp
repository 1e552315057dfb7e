#include "scan/collect.h"

namespace tolvane {

void FindScriptFiles(platform::FileSystem& fs, std::string dir, std::string_view ending,
                     std::vector<std::string>& list, const EntryHook& hook) {
    if (dir.empty() || dir.back() != '\\') dir += '\\';
    fs.Enumerate(dir, [&](const platform::DirEntry& entry) {
        if (hook) hook();
        const std::string& name = entry.name;
        if (name.empty() || name[0] == '.') return;
        if (name.size() >= ending.size() &&
            std::string_view(name).substr(name.size() - ending.size()) == ending) {
            list.push_back(dir + name);
        }
        if (EntersFolder(entry.attributes))
            FindScriptFiles(fs, dir + name, ending, list, hook);
    }, platform::FileSystem::Detail::Kinds);  // the walk looks only at the kind of an entry
}

void CollectScriptFiles(platform::FileSystem& fs, const std::string& serverRoot,
                        std::vector<std::string>& list, const EntryHook& hook) {
    FindScriptFiles(fs, serverRoot + "Mir200\\Envir\\Market_def\\", ".txt", list, hook);
    FindScriptFiles(fs, serverRoot + "Mir200\\Envir\\QuestDiary\\", ".txt", list, hook);
    FindScriptFiles(fs, serverRoot + "Mir200\\Envir\\Robot_def", ".txt", list, hook);
    list.push_back(serverRoot + "Mir200\\Envir\\MapQuest_def\\" + "QManage.txt");
}

}  // namespace tolvane
