// Files of data rows: a table of rows that other files load and read fields of, one row a
// record (QuestDiary/cfgcsv/cfg_AnYuLieXi.lua):
//   local config = { ["地藏"] = { xls_id = "地藏", var = "U47", maxNum = 100 }, … }
//   return config
// read elsewhere as
//   local config = include("QuestDiary/cfgcsv/cfg_AnYuLieXi.lua")
//   local cfg = config[monName]        (or: for _, cfg in ipairs(config) do)
//   getplaydef(actor, cfg.var)
// Which row a key picks is known only at run time, so cfg.var names what every row gives var.
// The rows are kept as a name table of their own (RowsTable), one entry a row's field.
#pragma once

#include <string>
#include <string_view>

#include "index/readers/lua/lexer.h"
#include "index/readers/lua/name_tables.h"

namespace tolvane::index::lua {

// The name the rows of a file are kept under, from the file's name or a path that loads it
// ("QuestDiary/cfgcsv/cfg_X.lua", "Envir/QuestDiary/cfgcsv/cfg_X", "cfg_X"): its last part
// without ".lua", in capitals, after a character no Lua name has. Where two files of one name
// are loaded by the same path (two copies, load order unknown), both give their rows.
std::string RowsTable(std::string_view path);

// The rows of a file whose first statement gives a local or global a table of tables and whose
// last statement returns it (the shape above; what stands between may use the rows as a script
// does): each row's fields given literals
// ("U47", 12, {"U1", "U2"}) as entries of RowsTable(fileName), those given anything else as
// others. Nothing for a file of any other shape.
TableDefinitions RowEntries(std::string_view source, const LuaLex& lex, std::string_view fileName);

// Whether RowEntries gives the file any row.
bool IsRowsFile(std::string_view source, const LuaLex& lex);

// A script's own tables of rows, `local config = { {…}, {…} }`, read by the same file alone:
// kept under LocalRowsTable("config") by the file's reader.
std::string LocalRowsTable(std::string_view local);
TableDefinitions LocalRowEntries(std::string_view source, const LuaLex& lex);

}  // namespace tolvane::index::lua
