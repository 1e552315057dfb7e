// What the label findings know of Lua: which Lua files run, and which names may be functions
// the server has though no place finds one (label_findings.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "index/labels/labels.h"
#include "index/var_index.h"

namespace tolvane::index {

class LuaLabelRules {
public:
    LuaLabelRules(const VarIndex& index, const LabelMap& labels);

    // Whether a Lua file runs: its functions are global, it is an NPC's (Market_def), or a run
    // names it (CALLLUA file @fn). Another one is dead or loaded in a way the index does not
    // know, and is not judged.
    bool Runs(std::uint32_t file) const { return file < runs_.size() && runs_[file]; }
    // Whether a target (its key, and its name in capitals) may be a function of the server that
    // no place's search finds: which files keep their functions to themselves is the engine's
    // way as far as it is known, so a Lua function of that name anywhere may be it; a global the
    // server gives at run time under a name that may be it too (_G["moneychange" .. n], a table).
    bool MayBeFunction(std::uint32_t key, std::string_view upperName) const;
    // The same, for a global made at run time only.
    bool MayBeMade(std::string_view upperName) const;
    // Whether a file of this name (below the server folder's encoding, with its extension) is
    // anywhere below Market_def: a run of a file not found where it names it may mean that one.
    bool MarketFileNamed(std::string_view name) const;

private:
    const LabelMap& labels_;
    std::vector<bool> runs_;   // per file
    std::vector<bool> inLua_;  // per label: a Lua function
    std::vector<std::string> made_;  // the fixed starts of globals made at run time, capitals
    std::vector<std::string> marketNames_;  // PathKey of the names of the files below Market_def
};

}  // namespace tolvane::index
