/*
 * Works out once, when it is built, what the label findings ask about Lua: which files run, which
 * labels are Lua functions, which starts of names are made at run time and which file names lie
 * below Market_Def. The questions afterwards only look these up. It needs a label map made from
 * the same index, since file and label numbers serve as positions in both.
 */
#include "index/labels/label_findings_lua.h"

#include <algorithm>

#include "platform/platform.h"

namespace tolvane::index {

LuaLabelRules::LuaLabelRules(const VarIndex& index, const LabelMap& labels) : labels_(labels) {
    runs_.assign(index.files.size(), false);
    const std::string market = platform::PathKey("Mir200/Envir/Market_Def/");
    for (std::uint32_t f = 0; f < index.files.size(); ++f) {
        const IndexedFile& file = index.files[f];
        if (platform::PathKey(file.relative).rfind(market, 0) == 0)
            marketNames_.push_back(platform::PathKey(std::string_view(file.relative).substr(file.relative.rfind('/') + 1)));
        if (file.kind != FileKind::Lua) continue;
        runs_[f] = file.luaGlobal || platform::PathKey(file.relative).rfind(market, 0) == 0;
        if (file.details)
            for (const std::string& start : file.details->madeFunctions)
                if (std::find(made_.begin(), made_.end(), start) == made_.end()) made_.push_back(start);
    }
    // Runs come after the files' own signs and only switch a file on; a run whose file is not
    // found gives kNone and changes nothing.
    for (const LabelMap::Place& place : labels.Places())
        if (const std::uint32_t f = labels.FileOfRun(labels.Use(place)); f != LabelMap::kNone && f < runs_.size()) runs_[f] = true;
    inLua_.assign(labels.LabelCount(), false);
    for (std::uint32_t l = 0; l < labels.LabelCount(); ++l)
        inLua_[l] = index.files[labels.FileOf(l)].kind == FileKind::Lua;
}

bool LuaLabelRules::MarketFileNamed(std::string_view name) const {
    // With no slash in the name, npos + 1 is 0 and the whole name is taken.
    const std::string key = platform::PathKey(name.substr(name.find_last_of("/\\") + 1));
    return std::find(marketNames_.begin(), marketNames_.end(), key) != marketNames_.end();
}

bool LuaLabelRules::MayBeMade(std::string_view upperName) const {
    for (const std::string& start : made_)
        if (upperName.substr(0, start.size()) == start) return true;
    return false;
}

bool LuaLabelRules::MayBeFunction(std::uint32_t key, std::string_view upperName) const {
    if (key != LabelMap::kNone)
        for (std::uint32_t l = labels_.FirstWithKey(key); l != LabelMap::kNone; l = labels_.NextWithKey(l))
            if (inLua_[l]) return true;
    return MayBeMade(upperName);
}

}  // namespace tolvane::index
