#include "index/readers/lua/name_tables.h"

#include "index/readers/lua/lua_functions.h"

namespace tolvane::index::lua {

namespace {

class EntryReader {
public:
    EntryReader(std::string_view source, const LuaLex& lex) : s_(source), lex_(lex), t_(lex.tokens) {}

    TableDefinitions Run() {
        int braces = 0;  // a name inside a table constructor is a key of that table, not a table
        for (std::size_t i = 0; i < t_.size(); ++i) {
            if (Op(i, "{")) ++braces;
            else if (Op(i, "}") && braces > 0) --braces;
            Opened(i);
            if (braces > 0 || !Name(i) || (i > 0 && (Op(i - 1, ".") || Op(i - 1, ":") || Op(i - 1, ",")))) continue;
            const std::string_view table = Text(i);
            if (Op(i + 1, "=") && Op(i + 2, "{")) {
                Constructor(table, i + 2);
            } else if (Op(i + 1, "=") && !Op(i + 2, "=")) {
                Open(table);  // T = T or {}, T = f(): what it holds is not seen
            } else if (Op(i + 1, ".") && Name(i + 2) && Op(i + 3, "=")) {
                Field(table, Text(i + 2), false, i + 4);
            } else if (Op(i + 1, "[") && Str(i + 2) && Op(i + 3, "]") && Op(i + 4, "=")) {
                Field(table, lex_.Value(t_[i + 2]), true, i + 5);
            } else if (Op(i + 1, "[")) {
                // T[k] = v: a key made at run time.
                if (const auto close = Closing(i + 1); close && Op(*close + 1, "=") && !Op(*close + 2, "=")) Open(table);
            }
        }
        return std::move(out_);
    }

    // Tables that get fields other than by the definitions read here: function T.f / T:f,
    // rawset(T, …), setmetatable(T, …), table.insert(T, …).
    void Opened(std::size_t i) {
        if (t_[i].kind == TokenKind::Keyword && Text(i) == "function" && Name(i + 1) && (Op(i + 2, ".") || Op(i + 2, ":")) &&
            Name(i + 3))
            Other(Text(i + 1), Text(i + 3));
        if (!Name(i) || !Op(i + 1, "(") || !Name(i + 2)) return;
        const std::string_view f = Text(i);
        const bool insert = f == "insert" && i >= 2 && Op(i - 1, ".") && Text(i - 2) == "table";
        if (f == "rawset" || f == "setmetatable" || insert) Open(Text(i + 2));
    }

    void Open(std::string_view table) { out_.open.emplace_back(table); }
    void Other(std::string_view table, std::string_view key) { out_.others.emplace_back(table, key); }

    // The "]" that closes the "[" at `open`.
    std::optional<std::size_t> Closing(std::size_t open) const {
        int depth = 0;
        for (std::size_t j = open; j < t_.size(); ++j) {
            if (Op(j, "[") || Op(j, "(") || Op(j, "{")) ++depth;
            else if (Op(j, "]") || Op(j, ")") || Op(j, "}")) {
                if (--depth == 0) return Op(j, "]") ? std::optional<std::size_t>(j) : std::nullopt;
            }
        }
        return std::nullopt;
    }

private:
    std::string_view Text(std::size_t i) const { return TextOf(s_, t_[i]); }
    bool Op(std::size_t i, std::string_view op) const {
        return i < t_.size() && t_[i].kind == TokenKind::Operator && Text(i) == op;
    }
    bool Name(std::size_t i) const { return i < t_.size() && t_[i].kind == TokenKind::Name; }
    bool Str(std::size_t i) const { return i < t_.size() && t_[i].kind == TokenKind::String; }
    // A string, or a whole number in decimals (a flag's: VarCfg.F_x = 12).
    bool Literal(std::size_t i) const {
        if (Str(i)) return true;
        if (i >= t_.size() || t_[i].kind != TokenKind::Number) return false;
        const std::string_view n = Text(i);
        return n.size() <= 9 && n.find_first_not_of("0123456789") == std::string_view::npos;
    }

    // Where a value of literals that starts at `i` ends (the token after it), and its literals:
    // "v", 12, or { "a", "b" }. Nothing for any other value.
    std::optional<std::size_t> Literals(std::size_t i, std::vector<std::size_t>& strings) const {
        if (Literal(i)) {
            strings.push_back(i);
            return i + 1;
        }
        if (!Op(i, "{")) return std::nullopt;
        std::size_t j = i + 1;
        while (Literal(j)) {
            strings.push_back(j);
            ++j;
            if (Op(j, ",") || Op(j, ";")) ++j;
            else break;
        }
        if (!Op(j, "}") || strings.empty()) return std::nullopt;
        return j + 1;
    }

    void Entry(std::string_view table, std::string_view key, bool bracketed, const std::vector<std::size_t>& strings,
               bool list) {
        TableEntry e;
        e.table = std::string(table);
        e.key = std::string(key);
        e.list = list;
        const std::string field =
            std::string(table) + (bracketed ? "[\"" + std::string(key) + "\"]" : "." + std::string(key));
        for (std::size_t n = 0; n < strings.size(); ++n) {
            const Token& t = t_[strings[n]];
            const bool number = t.kind == TokenKind::Number;
            const std::string_view value = number ? Text(strings[n]) : lex_.Value(t);
            e.values.emplace_back(value);
            const std::string shown = number ? std::string(value) : "\"" + std::string(value) + "\"";
            e.places.push_back({t.line, number ? t.column : t.valueColumn,
                                field + (list ? "[" + std::to_string(n + 1) + "]" : "") + " = " + shown});
        }
        out_.entries.push_back(std::move(e));
    }

    // T.K = … or T["K"] = … as a statement: the value at `value` ends it.
    void Field(std::string_view table, std::string_view key, bool bracketed, std::size_t value) {
        std::vector<std::size_t> strings;
        const auto end = Literals(value, strings);
        if (!end) {
            Other(table, key);
            return;
        }
        // Anything but the next statement after it makes it part of an expression or a list
        // of values: "a" .. b, "a", "b".
        if (*end < t_.size() && t_[*end].kind == TokenKind::Operator && !Op(*end, ";")) {
            Other(table, key);
            return;
        }
        Entry(table, key, bracketed, strings, Op(value, "{"));
    }

    // T = { K = …, ["K"] = …, … } from its "{" at `open`.
    void Constructor(std::string_view table, std::size_t open) {
        std::size_t j = open + 1;
        while (j < t_.size() && !Op(j, "}")) {
            std::string_view key;
            bool bracketed = false;
            std::size_t value = 0;
            if (Name(j) && Op(j + 1, "=")) {
                key = Text(j);
                value = j + 2;
            } else if (Op(j, "[") && Str(j + 1) && Op(j + 2, "]") && Op(j + 3, "=")) {
                key = lex_.Value(t_[j + 1]);
                bracketed = true;
                value = j + 4;
            }
            std::vector<std::size_t> strings;
            const auto end = value ? Literals(value, strings) : std::nullopt;
            if (end && (Op(*end, ",") || Op(*end, ";") || Op(*end, "}"))) {
                Entry(table, key, bracketed, strings, Op(value, "{"));
                j = *end;
            } else {
                // Another entry: up to the separator at this table's depth. K = 10 gives a field
                // of other things; [k] = v one made at run time; a list's element none.
                if (value) Other(table, key);
                else if (Op(j, "[")) Open(table);
                int depth = 0;
                for (; j < t_.size(); ++j) {
                    if (Op(j, "(") || Op(j, "[") || Op(j, "{")) ++depth;
                    else if (Op(j, ")") || Op(j, "]") || Op(j, "}")) {
                        if (depth == 0) break;
                        --depth;
                    } else if (depth == 0 && (Op(j, ",") || Op(j, ";"))) break;
                }
                // A ")" or "]" that closes nothing: no table the engine would load.
                if (j < t_.size() && !Op(j, "}") && !Op(j, ",") && !Op(j, ";")) return;
            }
            if (Op(j, ",") || Op(j, ";")) ++j;
        }
    }

    std::string_view s_;
    const LuaLex& lex_;
    const std::vector<Token>& t_;
    TableDefinitions out_;
};

}  // namespace

TableDefinitions TableEntries(std::string_view source, const LuaLex& lex) {
    return EntryReader(source, lex).Run();
}

void NameTables::Add(TableDefinitions definitions) {
    for (TableEntry& entry : definitions.entries) {
        auto& keys = tables_[entry.table];
        keys[entry.key].push_back(std::move(entry));
    }
    for (std::string& table : definitions.open) open_.insert(std::move(table));
    for (auto& other : definitions.others) others_.insert(std::move(other));
}

bool NameTables::Unset(const FieldUse& use) const {
    if (!Defines(use.table) || open_.count(use.table) || !EntriesOf(use).empty()) return false;
    switch (use.keys) {
        case FieldUse::Keys::Exact: return !others_.count({use.table, use.key});
        case FieldUse::Keys::Prefix:
            for (auto it = others_.lower_bound({use.table, use.key}); it != others_.end() && it->first == use.table; ++it)
                if (it->second.starts_with(use.key)) return false;
            return true;
        case FieldUse::Keys::All: return false;
    }
    return false;
}

void NameTables::Use(const FieldUse& use, const LuaFunction& row, std::optional<std::string_view> selector) {
    RowUse r{&row, selector ? std::optional<std::string>(std::string(*selector)) : std::nullopt};
    if (row.names == LuaNames::PersonalFlag && use.keys == FieldUse::Keys::Exact) flagUses_.emplace(use.table, use.key);
    switch (use.keys) {
        case FieldUse::Keys::Exact: exact_[use.table][use.key].insert(std::move(r)); break;
        case FieldUse::Keys::Prefix: prefix_[use.table][use.key].insert(std::move(r)); break;
        case FieldUse::Keys::All: all_[use.table].insert(std::move(r)); break;
    }
}

void NameTables::Finish() {
    auto number = [](const std::string& v) { return !v.empty() && v.find_first_not_of("0123456789") == std::string::npos; };
    for (const auto& [table, key] : flagUses_) {
        const auto t = tables_.find(table);
        if (t == tables_.end()) continue;
        const auto k = t->second.find(key);
        if (k == t->second.end()) continue;
        for (const TableEntry& e : k->second)
            for (const std::string& v : e.values)
                if (number(v)) flagTables_.insert(table);
    }
    // The fields of data rows no use takes are never asked for: they go (they are most of them).
    for (auto& [table, keys] : tables_) {
        if (table.empty() || table[0] != '@') continue;
        for (auto k = keys.begin(); k != keys.end();) k = UsesOf(table, k->first).empty() ? keys.erase(k) : std::next(k);
    }
}

std::vector<const TableEntry*> NameTables::EntriesOf(const FieldUse& use) const {
    std::vector<const TableEntry*> out;
    const auto table = tables_.find(use.table);
    if (table == tables_.end()) return out;
    const auto& keys = table->second;
    auto take = [&](const std::vector<TableEntry>& entries) {
        for (const TableEntry& e : entries) out.push_back(&e);
    };
    switch (use.keys) {
        case FieldUse::Keys::Exact:
            if (const auto it = keys.find(use.key); it != keys.end()) take(it->second);
            break;
        case FieldUse::Keys::Prefix:
            for (auto it = keys.lower_bound(use.key); it != keys.end() && it->first.starts_with(use.key); ++it)
                take(it->second);
            break;
        case FieldUse::Keys::All:
            for (const auto& [key, entries] : keys) take(entries);
            break;
    }
    return out;
}

std::set<NameTables::RowUse> NameTables::UsesOf(std::string_view table, std::string_view key) const {
    std::set<RowUse> out;
    if (const auto t = exact_.find(table); t != exact_.end())
        if (const auto k = t->second.find(key); k != t->second.end()) out.insert(k->second.begin(), k->second.end());
    if (const auto t = prefix_.find(table); t != prefix_.end())
        for (const auto& [prefix, rows] : t->second)
            if (key.starts_with(prefix)) out.insert(rows.begin(), rows.end());
    if (const auto t = all_.find(table); t != all_.end()) out.insert(t->second.begin(), t->second.end());
    return out;
}

}  // namespace tolvane::index::lua
