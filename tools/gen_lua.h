// The Lua scripts of a synthetic 996 server, beside its text scripts: a table of variable
// names (Market_Def/VarCfg.lua), a library of wrappers (Extension/common.lua), the item-trigger
// file (Market_Def/QFunction-0.lua) and feature files that use them, until they hold `bytes`.
#pragma once

#include <cstdint>
#include <filesystem>

#include "gen_common.h"

namespace tolvane::gen {

// The name table's first entry, U_first = "U1", which the re-index benchmark changes.
inline constexpr const char* kLuaNameTable = "Mir200/Envir/Market_Def/VarCfg.lua";

// Writes the Lua files below `envir`; returns the bytes written.
std::uintmax_t WriteLuaScripts(Rng& rng, const std::filesystem::path& envir, std::uintmax_t bytes);

}  // namespace tolvane::gen
