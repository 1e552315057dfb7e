// Tables of names: most servers keep their variables' names in a Lua table of literals defined
// in one file (VarCfg = { U_x = "U13", J_y = {"J12", "J13"} }, VarCfg.U_x = "U13",
// VarCfg["G_开区天数"] = "G3") and pass its fields to the engine's functions in other files
// (getplaydef(actor, VarCfg.U_x)). A file alone cannot say what such a field holds, so the
// index looks at every Lua file's definitions and uses first (NameTables), then reads each file
// with them (lua_reader.h).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "index/readers/lua/lexer.h"
#include "index/readers/lua/wrappers.h"

namespace tolvane::index::lua {

struct LuaFunction;

// One field of a table given literals, where a file defines it.
struct TableEntry {
    std::string table, key;  // script bytes
    std::vector<std::string> values;  // a string's value or a number's digits, or a list's in order
    bool list = false;                // given a list: {"J12", "J13"}
    // Each value's place (its first byte after the quote) and how it is given, as the place
    // shows it: VarCfg.U_x = "U13", VarCfg.J_y[2] = "J13".
    struct Value {
        std::uint32_t line = 0, column = 0;
        std::string how;
        bool operator==(const Value&) const = default;
    };
    std::vector<Value> places;
    bool operator==(const TableEntry&) const = default;
};

// The fields a file's tokens give tables of literals: `T = { K = "v", ["K"] = "v", K = {"a", "b"} }`
// (local or not) and `T.K = "v"`, `T["K"] = …` as statements; a literal is a string or a whole
// number in decimals (a flag's number, VarCfg.F_x = 12). A field given anything else (another
// number, an expression, a table of other things, a function T.f) is none of them, but it
// exists: one of `others`. A table is open when it is given a key made at run time (T[k] = v),
// given itself something other than a constructor (T = T or {}), or passed to rawset,
// setmetatable or table.insert: it may have fields no definition shows. Definitions inside
// comments never reach the tokens.
struct TableDefinitions {
    std::vector<TableEntry> entries;
    std::vector<std::pair<std::string, std::string>> others;  // table, key
    std::vector<std::string> open;
};
TableDefinitions TableEntries(std::string_view source, const LuaLex& lex);

// How a call names a table's field: T.K and T["K"] (`key`), T["K_" .. n] (every key that
// starts with `key`), or every field at once (a loop over the table's values); `element`, when
// not 0, the list element written after it (T.K[2]).
struct FieldUse {
    enum class Keys : std::uint8_t { Exact, Prefix, All };
    std::string table, key;
    Keys keys = Keys::Exact;
    std::uint32_t element = 0;
};

// The name tables of a server: every file's entries, and which engine functions use which
// fields (a field's family comes from the function it is passed to, so its entry's place is
// the same variable). Filled before any file is read with them; read-only afterwards.
class NameTables {
public:
    void Add(TableDefinitions definitions);
    // A use of a field at a row of the engine's functions, with the literal at its selector.
    void Use(const FieldUse& use, const LuaFunction& row, std::optional<std::string_view> selector);

    bool Defines(std::string_view table) const { return tables_.count(std::string(table)) != 0; }
    // Whether the fields a use names are surely nil: their table is defined and never open,
    // and no definition gives them anything.
    bool Unset(const FieldUse& use) const;
    // Every definition of the fields a use names, in the order the files were looked at: a
    // table two files define (two copies, load order unknown) gives every definition's values.
    std::vector<const TableEntry*> EntriesOf(const FieldUse& use) const;

    // The rows whose calls use field `key` of `table`, with their selectors.
    struct RowUse {
        const LuaFunction* row = nullptr;
        std::optional<std::string> selector;
        bool operator<(const RowUse& o) const { return std::tie(row, selector) < std::tie(o.row, o.selector); }
        bool operator==(const RowUse&) const = default;
    };
    std::set<RowUse> UsesOf(std::string_view table, std::string_view key) const;
    // Whether a flag function takes a field of `table` that a definition gives a number
    // somewhere (known once Finish ran).
    bool HoldsFlags(std::string_view table) const { return flagTables_.count(table) != 0; }
    // After the last use is added: works out what HoldsFlags says, and lets go of the fields of
    // data rows (data_rows.h) that no use takes.
    void Finish();

    // The server's functions that wrap the engine's variable functions, gathered with the tables.
    Wrappers wrappers;
    // The wrappers of those wrappers, found once every file gave its wrappers: apart while the
    // files are looked through for them, then merged into `wrappers`.
    Wrappers deeper;

    // What one file gave, added to what the files before it gave (a server's tables are its
    // files' in the order they were looked at). Its wrappers of wrappers go to `deeper`.
    void Merge(const NameTables& file);
    // Lets go of the fields of data rows that no use of `server` takes, as Finish does.
    void PruneRows(const NameTables& server);
    // The tables HoldsFlags says yes of.
    const std::set<std::string, std::less<>>& FlagTables() const { return flagTables_; }

    // What differs between two files' gifts, or one file's before and after a change: the
    // fields (table, key) whose definitions differ, which every file that names them reads;
    // those whose uses differ, which only the files defining them read (an entry's place is the
    // variable its uses make of it); and the tables that differ as a whole (defined or not,
    // opened, given other things, used by a prefix or all at once).
    struct Changes {
        std::set<std::pair<std::string, std::string>, std::less<>> defined, used;
        std::set<std::string, std::less<>> tables;
        bool empty() const { return defined.empty() && used.empty() && tables.empty(); }
    };
    static void Differences(const NameTables& before, const NameTables& after, Changes& into);
    // Whether a file that gave this defines, uses or reads any of `changes`: what it reads
    // then changes.
    bool Touches(const Changes& changes) const;
    // A field a file's read looks up other than as a Use (passed to a wrapper that puts text
    // around it): it counts for Touches alone.
    void Reads(const FieldUse& use) { reads_[use.table].emplace(use.keys, use.key); }

private:
    // table -> key -> its definitions
    std::map<std::string, std::map<std::string, std::vector<TableEntry>, std::less<>>, std::less<>> tables_;
    // table -> key -> rows that use it exactly; prefixes and whole tables apart
    std::map<std::string, std::map<std::string, std::set<RowUse>, std::less<>>, std::less<>> exact_, prefix_;
    std::map<std::string, std::set<RowUse>, std::less<>> all_;
    std::set<std::string> open_;
    std::set<std::pair<std::string, std::string>> flagUses_;  // table, key (exact keys)
    std::set<std::string, std::less<>> flagTables_;
    std::set<std::pair<std::string, std::string>> others_;
    std::map<std::string, std::set<std::pair<FieldUse::Keys, std::string>>, std::less<>> reads_;
};

}  // namespace tolvane::index::lua
