// The step of the build before any Lua file is read: the name tables of all the server's Lua
// files (readers/lua/name_tables.h), which each Lua file is then read with.
#pragma once

#include <memory>

#include "index/readers/lua/name_tables.h"
#include "index/readers/reader.h"
#include "index/var_index.h"
#include "platform/platform.h"

namespace tolvane::index::build {

// The tables of the Lua files among index.files, read as the scan reads them (an editor's text
// in place of its file); none when there is no Lua file. A file that cannot be read gives
// nothing here: its own read says so.
std::unique_ptr<lua::NameTables> GatherNameTables(const VarIndex& index, const IndexOptions& options,
                                                  const Letters& letters, platform::FileSystem& fs);

}  // namespace tolvane::index::build
