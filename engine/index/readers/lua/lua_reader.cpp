#include "index/readers/lua/lua_reader.h"

#include <algorithm>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/ascii.h"
#include "index/readers/lua/lexer.h"
#include "index/readers/lua/lua_labels.h"
#include "index/readers/lua/lua_functions.h"
#include "index/readers/lua/name_tables.h"
#include "index/readers/text/commands.h"

namespace tolvane::index {

namespace {

// Why the engine refuses the file, as the index says it.
SaidWhy LoadErrorWhy(lua::LexError error) {
    switch (error) {
        case lua::LexError::UnfinishedString: return SaidWhy::LuaUnfinishedString;
        case lua::LexError::UnfinishedLongString: return SaidWhy::LuaUnfinishedLongString;
        case lua::LexError::UnfinishedLongComment: return SaidWhy::LuaUnfinishedLongComment;
        case lua::LexError::NestedLongBracket: return SaidWhy::LuaNestedLongBracket;
        case lua::LexError::InvalidLongDelimiter: return SaidWhy::LuaInvalidLongDelimiter;
        case lua::LexError::EscapeTooLarge: return SaidWhy::LuaEscapeTooLarge;
        case lua::LexError::MalformedNumber: return SaidWhy::LuaMalformedNumber;
    }
    return SaidWhy::LuaUnfinishedString;
}

}  // namespace

namespace {

using lua::LuaFunction;
using lua::Token;
using lua::TokenKind;

constexpr std::size_t kMaxTextBytes = 400;  // as the text reader keeps a line
constexpr std::size_t kMaxWritten = 120;    // of a computed name's expression
constexpr std::uint32_t kNoText = 0xFFFFFFFFu;
constexpr std::string_view kEveryLetter = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";

bool IsLead(char c) {
    const auto b = static_cast<unsigned char>(c);
    return b >= 0x81 && b <= 0xFE;
}

// At most `limit` bytes of `t`, cut on a whole character.
std::string_view Cut(std::string_view t, std::size_t limit) {
    if (t.size() <= limit) return t;
    std::size_t cut = 0;
    while (cut < limit) cut += IsLead(t[cut]) ? 2 : 1;
    return t.substr(0, std::min(cut, t.size()));
}

// A call's argument: tokens [first, end).
struct Arg {
    std::size_t first = 0, end = 0;
};

// A name's value where it is known when the file is read, and the place it is given at.
struct Literal {
    std::string_view value;
    std::uint32_t line = 0, column = 0;
};

class LuaScanner {
public:
    LuaScanner(std::string_view source, const Letters& letters, FileScan& out, TextStore::Writer* texts,
               lua::NameTables* gather = nullptr)
        : s_(source), letters_(letters), out_(out), texts_(texts), tables_(letters.nameTables), gather_(gather) {}

    bool Run(const std::atomic<bool>* cancel) {
        out_.commands.emplace_back("text");
        out_.commandRows.push_back(-1);
        if (s_.starts_with("\x1bLua")) {
            // Compiled: no source to read.
            out_.stopLine = 1;
            out_.stopWhy = SaidWhy::LuaCompiled;
            return true;
        }
        lex_ = lua::Lex(s_);
        if (lex_.error) {
            out_.stopLine = lex_.errorLine;
            out_.stopWhy = LoadErrorWhy(*lex_.error);
        }
        if (Description()) return true;
        Lines();
        Constants();
        if (gather_ && !tables_) gather_->Add(lua::TableEntries(s_, lex_));
        Entries();
        const std::vector<Token>& t = lex_.tokens;
        for (std::size_t i = 0; i < t.size(); ++i) {
            if (cancel && (i & 4095) == 4095 && cancel->load(std::memory_order_relaxed)) return false;
            if (t[i].kind == TokenKind::Name) {
                Call(i);
                Assigned(i);
            } else if (t[i].kind == TokenKind::Keyword) {
                Blocks(i);
                if (Text(i) == "function") Defined(i);
            }
        }
        if (!gather_) lua::ReadLabels(s_, lex_, out_);
        return true;
    }

private:
    // ---- tokens ----

    std::string_view Text(std::size_t i) const { return lua::TextOf(s_, lex_.tokens[i]); }
    bool Is(std::size_t i, std::string_view text) const {
        return i < lex_.tokens.size() && lex_.tokens[i].kind != TokenKind::String && Text(i) == text;
    }
    bool IsName(std::size_t i) const { return i < lex_.tokens.size() && lex_.tokens[i].kind == TokenKind::Name; }

    // Whether an expression that starts with a string at `i` ends with it: no operator, index,
    // call or concatenation follows.
    bool EndsAfter(std::size_t i) const {
        const std::size_t n = i + 1;
        if (n >= lex_.tokens.size()) return true;
        const Token& t = lex_.tokens[n];
        if (t.kind == TokenKind::String) return false;
        if (t.kind == TokenKind::Keyword) return Text(n) != "and" && Text(n) != "or";
        if (t.kind != TokenKind::Operator) return true;
        const std::string_view op = Text(n);
        return op == ")" || op == "," || op == ";" || op == "}" || op == "]" || op == "=";
    }

    // An editor's description of the engine's functions rather than a script: "---@meta" at
    // its top, or at least 50 functions nearly all of whose bodies are empty. It declares
    // trigger-named functions by the hundred and names no variable the server uses.
    bool Description() const {
        if (s_.starts_with("---@meta")) return true;
        const std::vector<Token>& t = lex_.tokens;
        std::size_t functions = 0, empty = 0;
        for (std::size_t i = 0; i < t.size(); ++i) {
            if (t[i].kind != TokenKind::Keyword || Text(i) != "function") continue;
            ++functions;
            std::size_t j = i + 1;
            while (j < t.size() && !Is(j, "(")) ++j;
            while (j < t.size() && !Is(j, ")")) ++j;
            if (Is(j + 1, "end")) ++empty;
        }
        return functions >= 50 && empty * 100 >= functions * 95;
    }

    // ---- the lines ----

    // Where each line starts, its breaks counted as the lexer counts them.
    void Lines() {
        starts_.push_back(0);
        for (std::size_t i = 0; i < s_.size(); ++i) {
            const char c = s_[i];
            if (c != '\n' && c != '\r') continue;
            if (i + 1 < s_.size() && (s_[i + 1] == '\n' || s_[i + 1] == '\r') && s_[i + 1] != c) ++i;
            starts_.push_back(static_cast<std::uint32_t>(i + 1));
        }
    }
    std::string_view Line(std::uint32_t line) const {
        if (line == 0 || line > starts_.size()) return {};
        const std::size_t begin = starts_[line - 1];
        std::size_t end = line < starts_.size() ? starts_[line] : s_.size();
        while (end > begin && (s_[end - 1] == '\n' || s_[end - 1] == '\r')) --end;
        return s_.substr(begin, end - begin);
    }

    // ---- local constants ----

    // Names bound once in the file, by `local v = "…"` with nothing after the string: their
    // value. A name bound anywhere else too (a parameter, a loop variable, another local, an
    // assignment) is not one: the name it gives a call may be another.
    void Constants() {
        const std::vector<Token>& t = lex_.tokens;
        struct Binding {
            std::size_t defs = 0, others = 0, value = 0;
            // Besides strings: a field (local v = T.K, tokens [value, end)), another table's
            // name (local T2 = T), or the values of loops over tables (for _, v in pairs(T)).
            std::size_t fields = 0, end = 0, tables = 0;
            std::vector<std::size_t> loops;
        };
        std::unordered_map<std::string_view, Binding> bound;
        std::vector<char> open;  // the brackets around a token: ( [ {
        for (std::size_t i = 0; i < t.size(); ++i) {
            const std::string_view text = Text(i);
            if (t[i].kind == TokenKind::Operator) {
                if (text == "(" || text == "[" || text == "{") open.push_back(text[0]);
                else if ((text == ")" || text == "]" || text == "}") && !open.empty()) open.pop_back();
                continue;
            }
            if (t[i].kind == TokenKind::Keyword) {
                if (text == "local" && Is(i + 1, "function")) {
                    if (IsName(i + 2)) ++bound[Text(i + 2)].others, locals_.insert(Text(i + 2));
                    ++i;
                } else if (text == "local") {
                    std::size_t j = i + 1;
                    std::vector<std::size_t> names;
                    while (IsName(j)) {
                        names.push_back(j);
                        locals_.insert(Text(j));
                        if (!Is(j + 1, ",")) break;
                        j += 2;
                    }
                    if (names.empty()) continue;
                    const std::size_t after = names.back() + 1;
                    std::optional<std::size_t> field;
                    if (names.size() == 1 && Is(after, "=") && after + 1 < t.size() &&
                        t[after + 1].kind == TokenKind::String && EndsAfter(after + 1)) {
                        Binding& b = bound[Text(names[0])];
                        ++b.defs;
                        b.value = after + 1;
                    } else if (names.size() == 1 && Is(after, "=") && (field = FieldEnd(after + 1)) && EndsAfter(*field - 1)) {
                        Binding& b = bound[Text(names[0])];
                        ++b.fields;
                        b.value = after + 1;
                        b.end = *field;
                    } else if (names.size() == 1 && Is(after, "=") && IsName(after + 1) && EndsAfter(after + 1)) {
                        Binding& b = bound[Text(names[0])];
                        ++b.tables;
                        b.value = after + 1;
                    } else {
                        for (std::size_t n : names) ++bound[Text(n)].others;
                    }
                    i = names.back();
                } else if (text == "function") {
                    std::size_t j = i + 1;
                    while (j < t.size() && !Is(j, "(")) ++j;
                    for (++j; j < t.size() && !Is(j, ")"); ++j)
                        if (IsName(j)) ++bound[Text(j)].others, locals_.insert(Text(j));
                    open.push_back('(');  // its ")" closes it below
                    i = j - 1;
                } else if (text == "for") {
                    if (!IsName(i + 1)) continue;  // no names: a file that ends at its "for"
                    std::size_t last = i + 1;
                    for (std::size_t j = i + 1; IsName(j); j += 2) {
                        last = j;
                        if (!Is(j + 1, ",")) break;
                    }
                    // for k, v in pairs(T): v is each of T's values.
                    const bool loop = last > i + 1 && Is(last + 1, "in") &&
                                      (Is(last + 2, "pairs") || Is(last + 2, "ipairs")) && Is(last + 3, "(") &&
                                      IsName(last + 4) && Is(last + 5, ")");
                    for (std::size_t j = i + 1; j <= last; j += 2) {
                        locals_.insert(Text(j));
                        if (j == last && loop) bound[Text(j)].loops.push_back(last + 4);
                        else ++bound[Text(j)].others;
                    }
                }
                continue;
            }
            if (t[i].kind != TokenKind::Name || !Is(i + 1, "=")) continue;
            if (i > 0 && (Is(i - 1, ".") || Is(i - 1, ":"))) continue;  // a field
            // A key of a table constructor: { v = 1 }
            if (!open.empty() && open.back() == '{' && i > 0 && (Is(i - 1, "{") || Is(i - 1, ",") || Is(i - 1, ";")))
                continue;
            ++bound[text].others;
        }
        for (const auto& [name, b] : bound) {
            if (b.others != 0) continue;
            const std::size_t kinds = (b.defs != 0) + (b.fields != 0) + (b.tables != 0) + !b.loops.empty();
            if (kinds != 1) continue;
            if (b.defs == 1) constants_.emplace(name, b.value);
            else if (b.fields == 1) fieldAliases_.emplace(name, Arg{b.value, b.end});
            else if (b.tables == 1) tableAliases_.emplace(name, Text(b.value));
            else if (!b.loops.empty()) loops_.emplace(name, b.loops);
        }
    }

    // ---- fields of name tables ----

    // The end (the token after it) of a field expression that starts at `i`: T.K, T["K"],
    // T["K_" .. n], any of them followed by one index, T.K[1] or T.K[i].
    std::optional<std::size_t> FieldEnd(std::size_t i) const {
        const std::vector<Token>& t = lex_.tokens;
        if (!IsName(i)) return std::nullopt;
        std::size_t j = i + 1;
        if (Is(j, ".") && IsName(j + 1)) {
            j += 2;
        } else if (Is(j, "[") && j + 1 < t.size() && t[j + 1].kind == TokenKind::String) {
            const auto close = Closing(j);
            if (!close) return std::nullopt;
            j = *close + 1;
        } else {
            return std::nullopt;
        }
        if (Is(j, "[")) {
            const auto close = Closing(j);
            if (!close) return std::nullopt;
            j = *close + 1;
        }
        if (Is(j, ".") || Is(j, ":") || Is(j, "(") || Is(j, "[")) return std::nullopt;  // deeper, or a call
        return j;
    }

    // The "]" that closes the "[" at `open`.
    std::optional<std::size_t> Closing(std::size_t open) const {
        int depth = 0;
        for (std::size_t j = open; j < lex_.tokens.size(); ++j) {
            if (Is(j, "[") || Is(j, "(") || Is(j, "{")) ++depth;
            else if (Is(j, "]") || Is(j, ")") || Is(j, "}")) {
                if (--depth == 0) return Is(j, "]") ? std::optional<std::size_t>(j) : std::nullopt;
            }
        }
        return std::nullopt;
    }

    // The fields of name tables an argument names: a field expression as FieldEnd reads it,
    // a local given one, or a loop's value. Nothing for any other argument.
    std::vector<lua::FieldUse> FieldsOf(const Arg& a) const {
        const std::vector<Token>& t = lex_.tokens;
        std::vector<lua::FieldUse> out;
        if (!IsName(a.first)) return out;
        if (a.end == a.first + 1) {
            if (const auto it = fieldAliases_.find(Text(a.first)); it != fieldAliases_.end()) return FieldsOf(it->second);
            if (const auto it = loops_.find(Text(a.first)); it != loops_.end()) {
                for (std::size_t table : it->second) {
                    lua::FieldUse u;
                    u.table = std::string(TableName(table));
                    u.keys = lua::FieldUse::Keys::All;
                    out.push_back(std::move(u));
                }
            }
            return out;
        }
        const auto end = FieldEnd(a.first);
        if (!end || *end != a.end) return out;
        lua::FieldUse u;
        u.table = std::string(TableName(a.first));
        std::size_t j = a.first + 1;
        if (Is(j, ".")) {
            u.key = std::string(Text(j + 1));
            j += 2;
        } else {
            u.key = std::string(lex_.Value(t[j + 1]));
            if (Is(j + 2, "..")) u.keys = lua::FieldUse::Keys::Prefix;
            else if (!Is(j + 2, "]")) return out;  // "a" + x, "a" and b: no key of it
            j = *Closing(j) + 1;
        }
        if (j < a.end) {
            // T.K[1]: that element of a list; T.K[i]: any of them.
            if (t[j + 1].kind == TokenKind::Number && Is(j + 2, "]")) {
                const std::string_view n = Text(j + 1);
                std::uint32_t element = 0;
                for (char c : n) {
                    if (!IsDigit(c) || element > 100000) return out;  // 1.5, 0x2: not read
                    element = element * 10 + static_cast<std::uint32_t>(c - '0');
                }
                if (element == 0) return out;
                u.element = element;
            } else {
                u.element = kAnyElement;
            }
        }
        out.push_back(std::move(u));
        return out;
    }
    static constexpr std::uint32_t kAnyElement = 0xFFFFFFFFu;

    // A table's name as the tables know it: a local that aliases another one is that one.
    std::string_view TableName(std::size_t i) const {
        const auto it = tableAliases_.find(Text(i));
        return it == tableAliases_.end() ? Text(i) : it->second;
    }

    // The names an argument's fields hold, as places at the argument. False when none of them
    // is of a table the server defines, or when none gives a value (a field no table has,
    // an element past a list's end: nil at run time): the argument is then computed.
    bool Resolve(const std::vector<lua::FieldUse>& fields, const LuaFunction& row, std::optional<std::string_view> selector,
                 const Arg& arg, const std::string& written) {
        if (gather_)
            for (const lua::FieldUse& f : fields) gather_->Use(f, row, selector);
        if (!tables_) return false;
        const Token& at = lex_.tokens[arg.first];
        bool any = false;
        // Nil at run time for sure only when every table is a global one (no local of the file
        // has its name) that no file opens.
        bool closed = true;
        // Two copies of a table giving a field the same value make one place of it.
        std::vector<std::string> named;
        for (const lua::FieldUse& f : fields) {
            closed = closed && tables_->Unset(f) && !locals_.count(Text(arg.first));
            if (!tables_->Defines(f.table)) continue;
            for (const lua::TableEntry* e : tables_->EntriesOf(f)) {
                // T.K[1] of a string is nil; T.K of a list is a table, not a name, yet its
                // names count: the author meant one of them.
                if (f.element != 0 && !e->list) continue;
                for (std::size_t n = 0; n < e->values.size(); ++n) {
                    if (f.element != 0 && f.element != kAnyElement && f.element != n + 1) continue;
                    any = true;
                    const Literal place{e->values[n], at.line, at.column};
                    for (lua::NamedVariable& v : lua::VariablesNamed(row, e->values[n], selector, letters_)) {
                        if (Seen(v, named)) continue;
                        Add(std::move(v), row.role, place, written + " via " + e->places[n].how);
                    }
                }
            }
        }
        noField_ = !any && closed;
        return any;
    }

    // Whether `v` is among `named` (one place names each variable once); adds it if not.
    static bool Seen(const lua::NamedVariable& v, std::vector<std::string>& named, Role role = Role::Unknown) {
        std::string key = v.ref.kind == FamilyKind::Numbered ? std::string(1, v.ref.letter) + std::to_string(v.ref.number)
                                                             : v.name;
        key += static_cast<char>('0' + static_cast<int>(role));
        if (std::find(named.begin(), named.end(), key) != named.end()) return true;
        named.push_back(std::move(key));
        return false;
    }

    // The entries of name tables this file defines, each a place of its own that declares the
    // variables its values name: as the calls that use the field name them, or, for a field no
    // call uses, as a slot or N$/S$ name when it is written as one. It keeps the variable taken,
    // and a declare makes no never-read or never-written finding.
    void Entries() {
        if (!tables_) return;
        for (const lua::TableEntry& e : lua::TableEntries(s_, lex_).entries) {
            const auto uses = tables_->UsesOf(e.table, e.key);
            for (std::size_t n = 0; n < e.values.size(); ++n) {
                const Literal place{e.values[n], e.places[n].line, e.places[n].column};
                std::vector<std::string> named;
                auto add = [&](lua::NamedVariable&& v) {
                    if (!Seen(v, named)) Add(std::move(v), Role::Declare, place, e.table);
                };
                if (uses.empty()) {
                    lua::NamedVariable v;
                    if (ParseToken(e.values[n], letters_.any, true, v.ref, v.name)) add(std::move(v));
                    continue;
                }
                for (const auto& use : uses) {
                    std::optional<std::string_view> selector;
                    if (use.selector) selector = *use.selector;
                    for (lua::NamedVariable& v : lua::VariablesNamed(*use.row, e.values[n], selector, letters_))
                        add(std::move(v));
                }
            }
        }
    }

    // ---- item triggers ----

    // The engine runs a global function named after a text trigger's label in lower case: the
    // item trigger of [@StdModeFunc35] is stdmodefunc35. Any letter case counts here, so that no
    // number the scripts may use looks free.
    static std::optional<std::uint32_t> TriggerNumber(std::string_view name) {
        constexpr std::string_view kStd = "stdmodefunc";
        if (name.size() <= kStd.size() || name.size() > kStd.size() + 9 ||
            !EqualsIgnoringAsciiCase(name.substr(0, kStd.size()), kStd))
            return std::nullopt;
        std::uint32_t n = 0;
        for (char c : name.substr(kStd.size())) {
            if (!IsDigit(c)) return std::nullopt;
            n = n * 10 + static_cast<std::uint32_t>(c - '0');
        }
        return n;
    }

    void Trigger(std::uint32_t number, std::uint32_t line) {
        FoundTrigger t;
        t.number = number;
        t.line = line;
        FoundRef place;
        Place(place, line, 1, "text");
        t.text = place.text;
        out_.triggers.push_back(t);
    }

    // function stdmodefunc35(…), not a local one nor a field.
    void Defined(std::size_t i) {
        if ((i > 0 && Is(i - 1, "local")) || !IsName(i + 1) || !Is(i + 2, "(")) return;
        if (const auto n = TriggerNumber(Text(i + 1))) Trigger(*n, lex_.tokens[i + 1].line);
    }

    // stdmodefunc35 = …, _G.stdmodefunc35 = …, _G["stdmodefunc35"] = …: a global given a
    // function, or one made elsewhere.
    void Assigned(std::size_t i) {
        const std::vector<Token>& t = lex_.tokens;
        if (i > 0 && (Is(i - 1, ".") || Is(i - 1, ":") || Is(i - 1, "local") || Is(i - 1, ","))) return;
        std::optional<std::uint32_t> n;
        if (Is(i + 1, "=")) {
            n = TriggerNumber(Text(i));
        } else if (Text(i) == "_G" && Is(i + 1, ".") && IsName(i + 2) && Is(i + 3, "=")) {
            n = TriggerNumber(Text(i + 2));
        } else if (Text(i) == "_G" && Is(i + 1, "[") && i + 2 < t.size() && t[i + 2].kind == TokenKind::String &&
                   Is(i + 3, "]") && Is(i + 4, "=")) {
            n = TriggerNumber(lex_.Value(t[i + 2]));
        }
        if (n) Trigger(*n, t[i].line);
    }

    // ---- the functions a place is in ----

    // A function being read: the name it is called by ("setint", "T.f"; empty for one without
    // a name), its parameters (a method's self not among them), and the block depth it opened.
    struct Frame {
        std::string name;
        std::vector<std::string_view> parameters;
        int depth = 0;
    };

    // Keeps `frames_` as the blocks open and close: function, do, if and repeat open one (a
    // while or for loop's block opens at its do), end and until close it.
    void Blocks(std::size_t i) {
        const std::string_view k = Text(i);
        if (k == "function") {
            Frame f;
            f.depth = blocks_;
            std::size_t j = i + 1;
            // function T:f(a) has an implicit self: its parameters are as the calls T:f(x) write them.
            if (IsName(j)) {
                f.name = std::string(Text(j));
                for (++j; (Is(j, ".") || Is(j, ":")) && IsName(j + 1); j += 2) f.name += "." + std::string(Text(j + 1));
            } else if (i >= 2 && Is(i - 1, "=") && IsName(i - 2)) {
                // T.f = function(…), f = function(…)
                f.name = std::string(Text(i - 2));
                if (i >= 4 && Is(i - 3, ".") && IsName(i - 4)) f.name = std::string(Text(i - 4)) + "." + f.name;
            }
            if (Is(j, "("))
                for (++j; j < lex_.tokens.size() && !Is(j, ")"); ++j)
                    if (IsName(j)) f.parameters.push_back(Text(j));
            frames_.push_back(std::move(f));
            ++blocks_;
        } else if (k == "do" || k == "if" || k == "repeat") {
            ++blocks_;
        } else if ((k == "end" || k == "until") && blocks_ > 0) {
            --blocks_;
            if (!frames_.empty() && frames_.back().depth == blocks_) frames_.pop_back();
        }
    }

    // A wrapper: the innermost function gives one of its parameters to the engine's call at
    // `row` as its name, bare or between literals ("N" .. name, "a" .. name .. "b").
    void Wrapped(const LuaFunction& row, const Arg& arg, std::optional<std::string_view> selector, const std::string& written) {
        if (!gather_ || tables_ || frames_.empty() || frames_.back().name.empty()) return;
        if (row.selector && !selector) return;  // what it names depends on another argument
        const Frame& f = frames_.back();
        std::size_t j = arg.first;
        lua::Wrapper w;
        if (j + 2 < arg.end && lex_.tokens[j].kind == TokenKind::String && Is(j + 1, "..")) {
            w.prefix = std::string(lex_.Value(lex_.tokens[j]));
            j += 2;
        }
        if (!IsName(j)) return;
        const auto p = std::find(f.parameters.begin(), f.parameters.end(), Text(j));
        if (p == f.parameters.end()) return;
        ++j;
        if (j + 2 == arg.end && Is(j, "..") && lex_.tokens[j + 1].kind == TokenKind::String) {
            w.suffix = std::string(lex_.Value(lex_.tokens[j + 1]));
            j += 2;
        }
        if (j != arg.end) return;
        w.parameter = static_cast<std::uint32_t>(p - f.parameters.begin() + 1);
        w.row = &row;
        if (selector) w.selector = std::string(*selector);
        const Token& first = lex_.tokens[arg.first];
        w.how = "function " + f.name + " passes " +
                std::string(Cut(s_.substr(first.begin, lex_.tokens[arg.end - 1].end - first.begin), kMaxWritten)) + " to " + written;
        gather_->wrappers.Add(f.name, std::move(w));
    }

    // A call of a wrapper (see Wrapped): a literal at its parameter is a name the engine gets.
    void WrapperCall(std::string_view object, std::string_view name, std::size_t next) {
        if (!tables_ || tables_->wrappers.empty()) return;
        const std::string called = object.empty() ? std::string(name) : std::string(object) + "." + std::string(name);
        const std::vector<lua::Wrapper>* wrappers = tables_->wrappers.Of(called);
        if (!wrappers || !Is(next, "(")) return;
        std::vector<Arg> args;
        if (!Arguments(next, args)) return;
        std::vector<std::string> named;
        for (const lua::Wrapper& w : *wrappers) {
            if (w.parameter > args.size()) continue;
            const Arg& arg = args[w.parameter - 1];
            std::optional<std::string_view> selector;
            if (w.selector) selector = *w.selector;
            auto add = [&](std::string_view value, const Literal& place, const std::string& how) {
                const std::string full = w.prefix + std::string(value) + w.suffix;
                for (lua::NamedVariable& v : lua::VariablesNamed(*w.row, full, selector, letters_))
                    if (!Seen(v, named, w.row->role)) Add(std::move(v), w.row->role, place, how);
            };
            if (const auto lit = LiteralOf(arg)) {
                add(lit->value, *lit, called + " via " + w.how);
                continue;
            }
            // A field of a name table: its values, as a direct call takes them. Anything else is
            // computed inside the wrapper already.
            const Token& at = lex_.tokens[arg.first];
            for (const lua::FieldUse& f : FieldsOf(arg)) {
                // The entry's own place names what the engine gets when nothing is put around it.
                if (gather_ && w.prefix.empty() && w.suffix.empty()) gather_->Use(f, *w.row, selector);
                for (const lua::TableEntry* e : tables_->EntriesOf(f)) {
                    if (f.element != 0 && !e->list) continue;
                    for (std::size_t n = 0; n < e->values.size(); ++n)
                        if (f.element == 0 || f.element == kAnyElement || f.element == n + 1)
                            add(e->values[n], Literal{e->values[n], at.line, at.column},
                                called + " via " + w.how + ", " + e->places[n].how);
                }
            }
        }
    }

    // ---- calls ----

    // A call of a variable function that starts at name token `i`: f(…), lib996:f(…),
    // lib996.f(…), f "…", f {…}.
    void Call(std::size_t i) {
        if (i > 0 && (Is(i - 1, ".") || Is(i - 1, ":") || Is(i - 1, "function"))) return;
        std::string_view object, name = Text(i);
        std::size_t next = i + 1;
        bool method = false;
        if ((Is(next, ".") || Is(next, ":")) && IsName(next + 1)) {
            object = name;
            method = Is(next, ":");
            name = Text(next + 1);
            next += 2;
            if (Is(next, ".") || Is(next, ":")) return;  // a deeper chain: none of the engine's
        }
        // Most names are not variable functions: looked at before the arguments are.
        const std::vector<const LuaFunction*> rows = lua::FindLuaFunctions(object, name);
        if (rows.empty()) return WrapperCall(object, name, next);
        std::vector<Arg> args;
        if (next >= lex_.tokens.size()) return;
        if (lex_.tokens[next].kind == TokenKind::String) {
            args.push_back({next, next + 1});
        } else if (Is(next, "(")) {
            if (!Arguments(next, args)) return;
        } else {
            return;  // not a call of it (a table {…} holds no name argument either)
        }
        // lib996.f(lib996, …): its self written out.
        if (!object.empty() && !method && !args.empty() && args[0].end == args[0].first + 1 && Text(args[0].first) == object)
            args.erase(args.begin());
        const std::string written = object.empty() ? std::string(name) : std::string(object) + ":" + std::string(name);
        for (const LuaFunction* row : rows) {
            if (row->arguments && args.size() != row->arguments) continue;
            if (row->argument > args.size()) continue;
            std::optional<std::string_view> selector;
            if (row->selector && row->selector <= args.size()) {
                const Arg& at = args[row->selector - 1];
                if (const auto lit = LiteralOf(at)) selector = lit->value;
                else if (at.end == at.first + 1 && lex_.tokens[at.first].kind == TokenKind::Number) selector = Text(at.first);
            }
            if (row->names == lua::LuaNames::TextCommand) {
                TextCommand(*row, args, written);
                continue;
            }
            const Arg& arg = args[row->argument - 1];
            if (const auto lit = LiteralOf(arg)) {
                for (lua::NamedVariable& v : lua::VariablesNamed(*row, lit->value, selector, letters_))
                    Add(std::move(v), row->role, *lit, written);
            } else if (const auto fields = FieldsOf(arg); !fields.empty() && Resolve(fields, *row, selector, arg, written)) {
            } else if (!Plain(arg)) {
                // Inside a wrapper it stays computed: a call of it may give anything.
                Wrapped(*row, arg, selector, written);
                Computed(lua::ComputedLetters(*row, PrefixOf(arg), selector, letters_), arg, row->role, written);
            }
            noField_ = false;
        }
    }

    // The arguments between "(" at `open` and its ")"; false when the file ends first.
    bool Arguments(std::size_t open, std::vector<Arg>& args) {
        const std::vector<Token>& t = lex_.tokens;
        int depth = 0, blocks = 0;
        std::size_t first = open + 1;
        for (std::size_t j = open + 1; j < t.size(); ++j) {
            const std::string_view text = Text(j);
            if (t[j].kind == TokenKind::Keyword) {
                // A function written inside the call has commas of its own.
                if (text == "function" || text == "if" || text == "do" || text == "repeat") ++blocks;
                else if ((text == "end" || text == "until") && blocks > 0) --blocks;
                continue;
            }
            if (t[j].kind != TokenKind::Operator) continue;
            if (text == "(" || text == "[" || text == "{") {
                ++depth;
            } else if (text == ")" || text == "]" || text == "}") {
                if (depth == 0) {
                    if (j > first) args.push_back({first, j});
                    return true;
                }
                --depth;
            } else if (text == "," && depth == 0 && blocks == 0) {
                args.push_back({first, j});
                first = j + 1;
            }
        }
        return false;
    }

    // The name an argument gives when the file is read: a string, or a local constant.
    std::optional<Literal> LiteralOf(const Arg& a) const {
        if (a.end != a.first + 1) return std::nullopt;
        const Token& t = lex_.tokens[a.first];
        if (t.kind == TokenKind::String) return Literal{lex_.Value(t), t.line, t.valueColumn};
        if (t.kind == TokenKind::Name) {
            const auto it = constants_.find(Text(a.first));
            if (it != constants_.end()) return Literal{lex_.Value(lex_.tokens[it->second]), t.line, t.column};
        }
        return std::nullopt;
    }

    // A number, nil, true or false: no name, nothing computed.
    bool Plain(const Arg& a) const {
        if (a.end != a.first + 1) return false;
        const Token& t = lex_.tokens[a.first];
        if (t.kind == TokenKind::Number) return true;
        const std::string_view text = Text(a.first);
        return t.kind == TokenKind::Keyword && (text == "nil" || text == "true" || text == "false");
    }

    // The literal start of a computed name: "U" of "U"..i.
    std::string_view PrefixOf(const Arg& a) const {
        if (a.end < a.first + 2 || !Is(a.first + 1, "..")) return {};
        if (const auto lit = LiteralOf({a.first, a.first + 1})) return lit->value;
        return {};
    }

    // callscriptex(actor, "CMD", a1, …): the text command's arguments, where its table says.
    void TextCommand(const LuaFunction& row, const std::vector<Arg>& args, const std::string& written) {
        const auto word = LiteralOf(args[row.argument - 1]);
        if (!word) return;
        std::string upper(word->value);
        for (std::size_t k = 0; k < upper.size(); ++k) {
            if (IsLead(upper[k])) ++k;
            else upper[k] = AsciiUpper(upper[k]);
        }
        const CommandRule* rule = FindCommand(upper);
        const std::string label = written + " " + upper;
        for (std::size_t a = row.argument; a < args.size(); ++a) {
            const std::size_t position = a - row.argument + 1;
            const auto lit = LiteralOf(args[a]);
            if (!rule) {
                // A command nothing here knows: as the text reader takes one, by the engine's letters.
                lua::NamedVariable v;
                if (lit && ParseToken(lit->value, letters_.engine, letters_.named, v.ref, v.name))
                    Add(std::move(v), Role::Unknown, *lit, label);
                continue;
            }
            const ArgRule* at = RuleAt(*rule, position);
            if (!at) continue;
            const Role role = row.role == Role::Read ? Role::Read : RoleOf(at->use);
            if (at->kindAndName && lit && a + 1 < args.size()) {
                for (std::string_view kind : {"HUMAN", "GUILD", "GLOBAL"}) {
                    if (!EqualsIgnoringAsciiCase(lit->value, kind)) continue;
                    if (const auto name = LiteralOf(args[a + 1]); name && !name->value.empty()) {
                        lua::NamedVariable v;
                        v.ref.kind = kind == "HUMAN" ? FamilyKind::Human : kind == "GUILD" ? FamilyKind::Guild : FamilyKind::Global;
                        v.name = std::string(kind) + " " + std::string(name->value);
                        Add(std::move(v), role, *lit, label);
                    }
                    ++a;
                    break;
                }
                continue;
            }
            if (at->use != ArgUse::Read && at->use != ArgUse::Write && at->use != ArgUse::ReadWrite &&
                at->use != ArgUse::Declare)
                continue;
            if (lit) {
                lua::NamedVariable v;
                if (ParseToken(lit->value, letters_.any, true, v.ref, v.name)) Add(std::move(v), role, *lit, label);
            } else if (!Plain(args[a])) {
                Computed(lua::SlotLetters(PrefixOf(args[a]), kEveryLetter, letters_), args[a], role, label);
            }
        }
    }

    // ---- the places ----

    void Add(lua::NamedVariable&& v, Role role, const Literal& at, const std::string& function) {
        FoundRef& ref = v.ref;
        if (ref.kind != FamilyKind::Numbered) ref.number = out_.AddName(v.name);
        ref.role = role;
        Place(ref, at.line, at.column, function);
        out_.refs.push_back(ref);
    }

    // One computed reference per family the name may be of, named by its family's letter and
    // the expression as written: U<"U"..i>.
    void Computed(const std::string& letters, const Arg& a, Role role, const std::string& function) {
        if (letters.empty()) return;
        const Token& first = lex_.tokens[a.first];
        std::string expression(s_.substr(first.begin, lex_.tokens[a.end - 1].end - first.begin));
        for (char& c : expression)
            if (c == '\n' || c == '\r' || c == '\t') c = ' ';
        expression = std::string(Cut(expression, kMaxWritten));
        for (char letter : letters) {
            FoundRef ref;
            ref.kind = FamilyKind::Numbered;
            ref.letter = letter;
            ref.computed = true;
            ref.noField = noField_;
            ref.number = out_.AddName(std::string(1, letter) + "<" + expression + ">");
            ref.role = role;
            Place(ref, first.line, first.column, function);
            out_.refs.push_back(ref);
        }
    }

    void Place(FoundRef& ref, std::uint32_t line, std::uint32_t column, const std::string& function) {
        ref.line = line;
        ref.column = column;
        ref.command = CommandId(function);
        if (line != textLine_) {
            textLine_ = line;
            const std::string_view raw = Line(line);
            std::size_t lead = 0;
            while (lead < raw.size() && static_cast<unsigned char>(raw[lead]) <= ' ') ++lead;
            std::string_view trimmed = raw.substr(lead);
            while (!trimmed.empty() && static_cast<unsigned char>(trimmed.back()) <= ' ') trimmed.remove_suffix(1);
            textId_ = AddText(Cut(trimmed, kMaxTextBytes));
            lead_ = static_cast<std::uint8_t>(std::min<std::size_t>(lead, Reference::kMaxLead));
        }
        ref.text = textId_;
        ref.lead = lead_;
    }

    std::uint32_t AddText(std::string_view t) {
        if (texts_) return texts_->Add(t);
        const auto id = static_cast<std::uint32_t>(out_.textStarts.size());
        out_.textStarts.push_back(static_cast<std::uint32_t>(out_.textBytes.size()));
        out_.textBytes.append(t);
        return id;
    }

    // The function as the place names it ("getplaydef", "lib996:getint"), once per file.
    std::uint32_t CommandId(const std::string& function) {
        for (std::size_t c = 0; c < out_.commands.size(); ++c)
            if (out_.commands[c] == function) return static_cast<std::uint32_t>(c);
        out_.commands.push_back(function);
        out_.commandRows.push_back(-1);
        return static_cast<std::uint32_t>(out_.commands.size() - 1);
    }

    std::string_view s_;
    const Letters& letters_;
    FileScan& out_;
    TextStore::Writer* texts_;
    lua::LuaLex lex_;
    std::vector<std::uint32_t> starts_;  // of each line
    std::unordered_map<std::string_view, std::size_t> constants_;  // name -> its string token
    std::unordered_map<std::string_view, Arg> fieldAliases_;          // local v = T.K
    std::unordered_set<std::string_view> locals_;  // names a local, parameter or loop binds somewhere in the file
    // The argument being resolved names fields that no definition gives (see Resolve).
    bool noField_ = false;
    std::vector<Frame> frames_;  // the functions the token read is in, innermost last
    int blocks_ = 0;
    std::unordered_map<std::string_view, std::string_view> tableAliases_;  // local T2 = T
    std::unordered_map<std::string_view, std::vector<std::size_t>> loops_;  // v -> the tables it loops over
    const lua::NameTables* tables_;  // the server's, to read fields with; none while they are gathered
    lua::NameTables* gather_;
    std::uint32_t textLine_ = 0, textId_ = kNoText;
    std::uint8_t lead_ = 0;
};

}  // namespace

bool ReadLua(std::string_view content, const Letters& letters, FileScan& out, TextStore::Writer* texts,
             const std::atomic<bool>* cancel) {
    LuaScanner reader(content, letters, out, texts);
    return reader.Run(cancel);
}

void GatherLuaNames(std::string_view content, const Letters& letters, lua::NameTables& into, bool wrapperUses) {
    // The first look gathers the tables, the wrappers and the fields direct calls use; the
    // second, with those, the fields that calls of wrappers use.
    Letters with = letters;
    with.nameTables = wrapperUses ? &into : nullptr;
    FileScan scratch;
    LuaScanner reader(content, with, scratch, nullptr, &into);
    reader.Run(nullptr);
}

}  // namespace tolvane::index
