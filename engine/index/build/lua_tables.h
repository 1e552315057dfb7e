// The step of the build before any Lua file is read: the name tables of all the server's Lua
// files (readers/lua/name_tables.h), which each Lua file is then read with. What each file
// gave is kept with the index, so that a re-index after a few files changed looks again at
// those alone, and reads again only the Lua files whose names the change touches.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "index/readers/lua/name_tables.h"
#include "index/readers/reader.h"
#include "index/var_index.h"
#include "platform/platform.h"

namespace tolvane::index::build {

struct LuaNames {
    // By file, what each Lua file gave; none for the others.
    std::vector<std::shared_ptr<const lua::NameTables>> files;
    lua::NameTables server;  // all of them, in file order
    lua::Wrappers firstWrappers;  // the wrappers every file gave, before the wrappers of wrappers
};

// The tables of the Lua files among index.files, read as the scan reads them (an editor's text
// in place of its file); none when there is no Lua file. A file that cannot be read gives
// nothing here: its own read says so.
std::shared_ptr<const LuaNames> GatherNameTables(const VarIndex& index, const IndexOptions& options, const Letters& letters,
                                                 platform::FileSystem& fs);

// After files `changed` of `prev` changed: the server's names as they are now, and in `alsoRead`
// the Lua files besides them whose names the change touches. Nothing when a wrapper changed,
// which may change the names of any Lua file: then every one is read again.
std::shared_ptr<const LuaNames> RegatherNameTables(const VarIndex& prev, const IndexOptions& options, const Letters& letters,
                                                   platform::FileSystem& fs, const std::vector<std::uint32_t>& changed,
                                                   std::vector<std::uint32_t>& alsoRead);

}  // namespace tolvane::index::build
