// The reader of the Lua scripts: the variable places of one file, from its tokens and what the
// server's other Lua files give (Letters::nameTables). It is shallow: it sees the calls of the
// engine's variable functions (lua_functions.h) and takes a name written as a string literal,
// or as a local that one string literal is assigned to once in the file; a field of a name table
// (name_tables.h), directly, through a local or a loop over the table; a field of a row of a file
// of data rows (data_rows.h); a loop's numbers where its bounds are written out; and a literal or
// such a field at a call of a function of the server's own that passes it on (wrappers.h), two
// levels deep. Any other name (a concatenation, a parameter) is computed at run time: it leaves
// the families it may be of uncertain, as a computed name in a text script does.
// An editor's description of the engine's functions (---@meta, or empty bodies throughout) is no
// script: it gives nothing.
#pragma once

#include <atomic>
#include <cstdint>
#include <string_view>

#include "index/readers/lua/name_tables.h"
#include "index/readers/reader.h"

namespace tolvane::index {

// Same contract as ScanScript. A file the engine cannot load is read up to where its lexer
// stops, which FileScan::stopLine and stopWhy say.
bool ReadLua(std::string_view content, const Letters& letters, FileScan& out, TextStore::Writer* texts = nullptr,
             const std::atomic<bool>* cancel = nullptr);

// What a file gives the server's name tables before any file is read with them, in steps, each
// once every file gave the one before: the entries of tables of literals it defines, its
// functions that wrap the engine's variable functions and the fields its calls of the engine's
// functions use (Tables); its functions that wrap those wrappers (into.deeper) and the fields its
// calls of wrappers use (Wrappers); the fields its calls of the wrappers of wrappers use, once
// they are merged into into.wrappers (DeepUses).
enum class GatherStep : std::uint8_t { Tables, Wrappers, DeepUses };
// `path`: the file's, whose name its data rows are kept under (data_rows.h). `known`: the
// tables of every file's step before, which the steps after the first read with; `into` itself
// when none is given (one file, or files given to the same tables one after the other).
void GatherLuaNames(std::string_view content, const Letters& letters, lua::NameTables& into,
                    GatherStep step = GatherStep::Tables, std::string_view path = {},
                    const lua::NameTables* known = nullptr);

}  // namespace tolvane::index
