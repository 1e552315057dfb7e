/*
 * Gathers the scripts named by all NPC lists into one map, then looks up the file of each label
 * finding there by the same kind of path key.
 */
#include "index/labels/npc_list.h"

#include <algorithm>
#include <string>
#include <unordered_map>

#include "platform/platform.h"

namespace tolvane::index {

void MarkFilesNotRun(const VarIndex& index, const LabelMap& labels, std::vector<Finding>& out, std::size_t first) {
    // The script files the list names, by the key of their path below Market_Def: 1 on a
    // line that runs, 2 on commented lines only.
    std::unordered_map<std::string, int> named;
    for (const IndexedFile& file : index.files) {
        if (file.kind != FileKind::NpcList || !file.details) continue;
        for (const auto& [written, comment] : file.details->npcFiles) {
            std::string script = platform::ScriptPathToFileName(written);  // as the file system spells it
            std::replace(script.begin(), script.end(), '\\', '/');
            int& how = named[platform::PathKey("Market_Def/" + script + ".txt")];
            // A live line wins in either order: commented then live goes 0, 2, 1, and live then
            // commented stays 1.
            how = comment ? (how == 1 ? 1 : 2) : 1;
        }
    }
    // With an empty map, the lookup below would mark every uncalled Market_Def script as unnamed.
    if (named.empty()) return;
    constexpr std::string_view kFolder = "Mir200/Envir/";
    for (std::size_t i = first; i < out.size(); ++i) {
        Finding& f = out[i];
        if (!f.file || (f.kind != FindingKind::MissingLabel && f.kind != FindingKind::UnreachedLabel)) continue;
        const IndexedFile& file = index.files[*f.file];
        if (file.kind != FileKind::Script || !labels.Callers(*f.file).empty()) continue;
        std::string_view relative = file.relative;
        if (relative.size() <= kFolder.size() || platform::PathKey(relative.substr(0, kFolder.size())) != platform::PathKey(kFolder))
            continue;
        relative.remove_prefix(kFolder.size());
        const std::string key = platform::PathKey(relative);
        // The map holds only Market_Def keys, so a script elsewhere would miss and be marked
        // wrongly.
        if (key.rfind(platform::PathKey("Market_Def/"), 0) != 0) continue;
        const auto it = named.find(key);
        // These values differ from the map's: here 1 means no line names the script, while a live
        // line leaves notRun untouched.
        if (it == named.end()) f.notRun = 1;
        else if (it->second == 2) f.notRun = 2;
    }
}

}  // namespace tolvane::index
