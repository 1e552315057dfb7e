// The Lua reader's scanner: one pass over a file's tokens that gives its places (lua_reader.h
// says what it follows). Each step it takes has a file of its own:
//   scanner.cpp        the pass itself, the file's lines, a description of the engine's functions
//   constants.cpp      the locals bound once in the file (constants, aliases, loops over tables)
//   fields.cpp         fields of name tables, at a call and as the entries a file defines
//   calls.cpp          calls of the engine's variable functions and the text commands they run
//   definitions.cpp    the functions being read, and those the engine runs as item triggers
//   wrapper_calls.cpp  the server's functions that wrap the engine's, and their calls
//   places.cpp         a place as the index keeps it, with its line
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "index/readers/lua/lexer.h"
#include "index/readers/lua/lua_functions.h"
#include "index/readers/lua/name_tables.h"
#include "index/readers/reader.h"

namespace tolvane::index::lua {

// At most `limit` bytes of `t`, cut on a whole character.
std::string_view Cut(std::string_view t, std::size_t limit);
bool IsLead(char c);

inline constexpr std::size_t kMaxTextBytes = 400;  // as the text reader keeps a line
inline constexpr std::size_t kMaxWritten = 120;    // of a computed name's expression
inline constexpr std::string_view kEveryLetter = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";

// A name's value where it is known when the file is read, and the place it is given at.
struct Literal {
    std::string_view value;
    std::uint32_t line = 0, column = 0;
};

class Scanner {
public:
    // With `gather`, the file gives the server's name tables and wrappers rather than places
    // (GatherLuaNames); letters.nameTables is then the tables gathered so far, or none. With
    // `deepen`, its functions that pass a parameter on to a wrapper go to gather->deeper.
    // `file`: the file's path, when its data rows are gathered (data_rows.h).
    Scanner(std::string_view source, const Letters& letters, FileScan& out, TextStore::Writer* texts,
            NameTables* gather = nullptr, bool deepen = false, std::string_view file = {})
        : s_(source), letters_(letters), out_(out), texts_(texts), tables_(letters.nameTables), gather_(gather),
          deepen_(deepen), file_(file) {}

    bool Run(const std::atomic<bool>* cancel);

private:
    // ---- tokens (scanner.cpp) ----
    std::string_view Text(std::size_t i) const { return TextOf(s_, lex_.tokens[i]); }
    bool TextIs(std::size_t i, std::string_view text) const { return TokenIs(s_, lex_.tokens[i], text); }
    bool Is(std::size_t i, std::string_view text) const {
        return i < lex_.tokens.size() && lex_.tokens[i].kind != TokenKind::String && TokenIs(s_, lex_.tokens[i], text);
    }
    bool IsName(std::size_t i) const { return i < lex_.tokens.size() && lex_.tokens[i].kind == TokenKind::Name; }
    bool EndsAfter(std::size_t i) const;
    bool Description() const;
    void Lines();
    std::string_view Line(std::uint32_t line) const;

    // ---- local constants (constants.cpp) ----
    void Constants();
    std::optional<std::size_t> Loaded(std::size_t i) const;

    // ---- fields of name tables (fields.cpp) ----
    std::optional<std::size_t> FieldEnd(std::size_t i) const;
    std::optional<std::size_t> Closing(std::size_t open) const;
    std::vector<FieldUse> FieldsOf(const Arg& a) const;
    static constexpr std::uint32_t kAnyElement = 0xFFFFFFFFu;
    std::string_view TableName(std::size_t i) const;
    // The tables a field use is of: the file's own rows (data_rows.h), or the server's.
    const NameTables& TablesOf(const FieldUse& f) const { return f.table.starts_with("@local ") ? ownRows_ : *tables_; }
    bool Resolve(const std::vector<FieldUse>& fields, const LuaFunction& row, std::optional<std::string_view> selector,
                 const Arg& arg, const std::string& written);
    static bool Seen(const NamedVariable& v, std::vector<std::string>& named, Role role = Role::Unknown);
    void Entries();

    // ---- functions and item triggers (definitions.cpp) ----
    static std::optional<std::uint32_t> TriggerNumber(std::string_view name);
    void Trigger(std::uint32_t number, std::uint32_t line);
    void Defined(std::size_t i);
    void Assigned(std::size_t i);
    // A function being read: the name it is called by ("setint", "T.f"; empty for one without
    // a name), its parameters (a method's self not among them), and the block depth it opened.
    // A method (function T:f) has its self as its first parameter, and T as `table`.
    struct Frame {
        std::string name, table;
        std::vector<std::string_view> parameters;
        int depth = 0;
        bool method = false;
    };
    void Blocks(std::size_t i);

    // ---- loops over numbers (loops.cpp) ----
    // for i = 0, 254 do … end: its variable and the numbers it takes, with literal bounds.
    struct NumericLoop {
        std::string_view name;
        std::uint32_t first = 0, last = 0, step = 1;
        int depth = 0;
        std::size_t opens = 0;  // its "do"
    };
    void LoopHeader(std::size_t i);
    void LoopOpens(std::size_t i);
    bool LoopNames(const LuaFunction& row, const Arg& arg, std::optional<std::string_view> selector,
                   const std::string& written);

    // ---- wrappers (wrapper_calls.cpp) ----
    // The parameter of the innermost named function an argument passes on, bare or between
    // literals ("N" .. name, "a" .. name .. "b"), 1-based as Wrapper::parameter counts; 0 for none.
    std::uint32_t PassedOn(const Arg& arg, std::string& prefix, std::string& suffix) const;
    void Wrapped(const LuaFunction& row, const Arg& arg, std::optional<std::string_view> selector, const std::string& written);
    void WrapperCall(std::string_view object, std::string_view name, std::size_t next, bool method);

    // ---- calls (calls.cpp) ----
    void Call(std::size_t i);
    bool Arguments(std::size_t open, std::vector<Arg>& args);
    void CustomWrites(const LuaFunction& row, std::optional<std::string_view> selector);
    std::optional<Literal> LiteralOf(const Arg& a) const;
    bool Decimal(std::size_t i) const;  // a number token of decimal digits alone
    bool Plain(const Arg& a) const;
    std::string_view PrefixOf(const Arg& a) const;
    void TextCommand(const LuaFunction& row, const std::vector<Arg>& args, const std::string& written);

    // ---- the places (places.cpp) ----
    void Add(NamedVariable&& v, Role role, const Literal& at, const std::string& function);
    void Computed(const std::string& letters, const Arg& a, Role role, const std::string& function);
    void Place(FoundRef& ref, std::uint32_t line, std::uint32_t column, const std::string& function);
    std::uint32_t AddText(std::string_view t);
    std::uint32_t CommandId(const std::string& function);

    static constexpr std::uint32_t kNoText = 0xFFFFFFFFu;

    std::string_view s_;
    const Letters& letters_;
    FileScan& out_;
    TextStore::Writer* texts_;
    LuaLex lex_;
    std::vector<std::uint32_t> starts_;  // of each line
    std::unordered_map<std::string_view, std::size_t> constants_;  // name -> its string or number token
    std::unordered_map<std::string_view, Arg> fieldAliases_;          // local v = T.K
    std::unordered_set<std::string_view> locals_;  // names a local, parameter or loop binds somewhere in the file
    std::unordered_set<std::string_view> assigned_;  // names an assignment gives a value somewhere in the file
    // The argument being resolved names fields that no definition gives (see Resolve).
    bool noField_ = false;
    std::vector<Frame> frames_;  // the functions the token read is in, innermost last
    int blocks_ = 0;
    std::vector<NumericLoop> numericLoops_;  // the loops the token read is in, innermost last
    std::optional<NumericLoop> header_;      // a loop whose "do" comes next
    std::unordered_map<std::string_view, std::string_view> tableAliases_;  // local T2 = T
    std::unordered_map<std::string_view, std::vector<std::size_t>> loops_;  // v -> the tables it loops over
    // Locals given a file of data rows (local config = include("…")), and those given one of its
    // rows (local cfg = config[k], for _, cfg in ipairs(config)): the rows' table (data_rows.h).
    std::unordered_map<std::string_view, std::string> loaded_, rowAliases_;
    NameTables ownRows_;  // the file's own tables of rows
    const NameTables* tables_;  // the server's, to read fields with; none while they are gathered
    NameTables* gather_;
    bool deepen_;
    std::string_view file_;
    std::uint32_t textLine_ = 0, textId_ = kNoText;
    std::uint8_t lead_ = 0;
};

}  // namespace tolvane::index::lua
