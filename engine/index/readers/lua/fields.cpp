#include "index/readers/lua/scanner.h"

#include <algorithm>
#include "core/ascii.h"

namespace tolvane::index::lua {

// The end (the token after it) of a field expression that starts at `i`: T.K, T["K"],
// T["K_" .. n], any of them followed by one index, T.K[1] or T.K[i].
std::optional<std::size_t> Scanner::FieldEnd(std::size_t i) const {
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
std::optional<std::size_t> Scanner::Closing(std::size_t open) const {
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
std::vector<FieldUse> Scanner::FieldsOf(const Arg& a) const {
    const std::vector<Token>& t = lex_.tokens;
    std::vector<FieldUse> out;
    if (!IsName(a.first)) return out;
    if (a.end == a.first + 1) {
        if (const auto it = fieldAliases_.find(Text(a.first)); it != fieldAliases_.end()) return FieldsOf(it->second);
        if (const auto it = loops_.find(Text(a.first)); it != loops_.end()) {
            for (std::size_t table : it->second) {
                FieldUse u;
                u.table = std::string(TableName(table));
                u.keys = FieldUse::Keys::All;
                out.push_back(std::move(u));
            }
        }
        return out;
    }
    FieldUse u;
    std::size_t j = a.first + 1;
    if (const auto rows = loaded_.find(Text(a.first)); rows != loaded_.end() && Is(j, "[")) {
        // config[k].var: a field of any of its rows.
        const auto close = Closing(j);
        if (!close || !Is(*close + 1, ".") || !IsName(*close + 2)) return out;
        u.table = rows->second;
        u.key = std::string(Text(*close + 2));
        j = *close + 3;
        if (j < a.end) {
            if (!Is(j, "[") || Closing(j) != a.end - 1) return out;
            u.element = kAnyElement;
            if (lex_.tokens[j + 1].kind == TokenKind::Number && Is(j + 2, "]") && Decimal(j + 1))
                u.element = static_cast<std::uint32_t>(std::stoul(std::string(Text(j + 1))));
            if (u.element == 0) return out;
        }
        out.push_back(std::move(u));
        return out;
    }
    const auto end = FieldEnd(a.first);
    if (!end || *end != a.end) return out;
    u.table = std::string(TableName(a.first));
    if (Is(j, ".")) {
        u.key = std::string(Text(j + 1));
        j += 2;
    } else {
        u.key = std::string(lex_.Value(t[j + 1]));
        if (Is(j + 2, "..")) u.keys = FieldUse::Keys::Prefix;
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

// A table's name as the tables know it: a local that aliases another one is that one, a row
// of a file of data rows the rows' table.
std::string_view Scanner::TableName(std::size_t i) const {
    if (const auto it = rowAliases_.find(Text(i)); it != rowAliases_.end()) return it->second;
    const auto it = tableAliases_.find(Text(i));
    return it == tableAliases_.end() ? Text(i) : it->second;
}

// The names an argument's fields hold, as places at the argument. False when none of them
// is of a table the server defines, or when none gives a value (a field no table has,
// an element past a list's end: nil at run time): the argument is then computed.
bool Scanner::Resolve(const std::vector<FieldUse>& fields, const LuaFunction& row, std::optional<std::string_view> selector,
             const Arg& arg, const std::string& written) {
    if (gather_)
        for (const FieldUse& f : fields) gather_->Use(f, row, selector);
    if (!tables_) return false;
    const Token& at = lex_.tokens[arg.first];
    bool any = false;
    // Nil at run time for sure only when every table is a global one (no local of the file
    // has its name) that no file opens.
    bool closed = true;
    // Two copies of a table giving a field the same value make one place of it.
    std::vector<std::string> named;
    for (const FieldUse& f : fields) {
        const NameTables& tables = TablesOf(f);
        closed = closed && tables.Unset(f) && !locals_.count(Text(arg.first));
        if (!tables.Defines(f.table)) continue;
        for (const TableEntry* e : tables.EntriesOf(f)) {
            // T.K[1] of a string is nil; T.K of a list is a table, not a name, yet its
            // names count: the author meant one of them.
            if (f.element != 0 && !e->list) continue;
            for (std::size_t n = 0; n < e->values.size(); ++n) {
                if (f.element != 0 && f.element != kAnyElement && f.element != n + 1) continue;
                any = true;
                const Literal place{e->values[n], at.line, at.column};
                for (NamedVariable& v : VariablesNamed(row, e->values[n], selector, letters_)) {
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
bool Scanner::Seen(const NamedVariable& v, std::vector<std::string>& named, Role role) {
    std::string key = v.ref.kind == FamilyKind::Numbered ? std::string(1, v.ref.letter) + std::to_string(v.ref.number)
                                                         : v.name;
    key += static_cast<char>('0' + static_cast<int>(role));
    if (std::find(named.begin(), named.end(), key) != named.end()) return true;
    named.push_back(std::move(key));
    return false;
}

// The entries of name tables this file defines, each a place of its own that declares the
// variables its values name: as the calls that use the field name them, or, for a field no
// call uses, as a slot or N$/S$ name when it is written as one, or a flag when it is a number of
// a table whose other numbers are flags. It keeps the variable taken,
// and a declare makes no never-read or never-written finding.
void Scanner::Entries() {
    if (!tables_ || gather_) return;  // while gathering, places are not wanted
    for (const TableEntry& e : TableEntries(s_, lex_).entries) {
        const auto uses = tables_->UsesOf(e.table, e.key);
        for (std::size_t n = 0; n < e.values.size(); ++n) {
            const Literal place{e.values[n], e.places[n].line, e.places[n].column};
            std::vector<std::string> named;
            auto add = [&](NamedVariable&& v) {
                if (!Seen(v, named)) Add(std::move(v), Role::Declare, place, e.table);
            };
            if (uses.empty()) {
                NamedVariable v;
                if (ParseToken(e.values[n], letters_.any, true, v.ref, v.name)) {
                    add(std::move(v));
                } else if (tables_->HoldsFlags(e.table)) {
                    // A number of a table whose numbers the flag functions take elsewhere
                    // (VarCfg.F_x = 3 beside the VarCfg.F_y = 4 of getflagstatus): a flag too.
                    static const LuaFunction* const flag = FindLuaFunctions("", "setflagstatus").front();
                    for (NamedVariable& f : VariablesNamed(*flag, e.values[n], std::nullopt, letters_)) add(std::move(f));
                }
                continue;
            }
            for (const auto& use : uses) {
                std::optional<std::string_view> selector;
                if (use.selector) selector = *use.selector;
                for (NamedVariable& v : VariablesNamed(*use.row, e.values[n], selector, letters_))
                    add(std::move(v));
            }
        }
    }
}

}  // namespace tolvane::index::lua
