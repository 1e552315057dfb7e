// The step of the build after every Lua file is read: which Lua files' functions are global, so
// that a place finds a function of another file (labels/labels.h).
#pragma once

#include <vector>

#include "index/readers/reader.h"
#include "index/var_index.h"

namespace tolvane::index::build {

// Sets IndexedFile::luaGlobal: the Lua item-trigger file (Market_Def/QFunction-0.lua) and the
// files it loads, directly or not, by the paths their loads write (below Mir200 or below Envir,
// with or without ".lua"; a module name "a.b" is a/b.lua). Where a load's path is made at run
// time, or the server has no Lua trigger file, which files run globally is not known: every Lua
// file outside Market_def counts then. `loads` holds each file's, by its place in index.files.
void MarkLuaGlobals(VarIndex& index, const std::vector<std::vector<FoundLoad>>& loads);

}  // namespace tolvane::index::build
