// Where the places of a Lua file, and the runs of a file's label, lead (labels.h).
#include "index/labels/labels.h"

#include "index/readers/reader.h"
#include "platform/platform.h"

namespace tolvane::index {

namespace {

bool EndsFolded(std::string_view path, std::string_view tail) {
    return path.size() >= tail.size() && platform::PathKey(path.substr(path.size() - tail.size())) == platform::PathKey(tail);
}

}  // namespace

void LabelMap::FindLuaFiles() {
    globalFile_.assign(index_.files.size(), false);
    for (std::uint32_t f = 0; f < index_.files.size(); ++f)
        if (index_.files[f].kind == FileKind::Lua && index_.files[f].luaGlobal) luaGlobal_.push_back(f), globalFile_[f] = true;
}

std::uint32_t LabelMap::FirstGlobal(std::uint32_t key) const {
    if (luaGlobal_.empty()) return kNone;
    // A key's labels come in file and line order: the first in a global file is the one the
    // files in their order would give.
    for (std::uint32_t l = keyFirst_[key]; l != kNone; l = keyNext_[l])
        if (globalFile_[labelFile_[l]]) return l;
    return kNone;
}

std::uint32_t LabelMap::FileOfRun(const LabelUse& use) const {
    if (use.Form() != LabelForm::Run) return kNone;
    std::string written = platform::ScriptPathToFileName(index_.RunFile(use));
    for (char& c : written)
        if (c == '\\') c = '/';
    while (!written.empty() && written.front() == '/') written.erase(0, 1);
    if (written.empty()) return kNone;
    const std::string_view extension = use.runsText ? ".txt" : ".lua";
    if (!EndsFolded(written, extension)) written += extension;
    const auto it = fileByKey_.find(platform::PathKey("Mir200/Envir/Market_Def/" + written));
    return it == fileByKey_.end() ? kNone : it->second;
}

void LabelMap::ResolveLua(Place& place, std::uint32_t key, std::uint32_t namedFile) const {
    const LabelUse& use = Use(place);
    if (use.Form() == LabelForm::Run) {
        if (namedFile == kNone) return;
        if (Found(place, InFile(key, namedFile, 0), Reach::CallTarget) || use.runsText) return;
    } else if (Found(place, InFile(key, place.file, 0), Reach::File)) {
        return;
    }
    // An NPC's Lua file keeps its functions to itself: another file's are found only where
    // they are global.
    Found(place, FirstGlobal(key), Reach::Global);
}

}  // namespace tolvane::index
