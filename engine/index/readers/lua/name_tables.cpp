/*
 * Gathers which fields of Lua tables hold literals, and which engine functions take those fields,
 * then answers lookups that join the two. A token reader sorts one file's definitions into
 * entries, fields given other things, and open tables; Add files them in a NameTables, and Use
 * records calls beside them. The tables of single files can be merged into one, after which Finish
 * works out the flag tables and drops row fields without a use. Lookups go by exact key, key
 * prefix or whole table. The last methods compare two such stores and tell whether a file has a
 * part in what differs.
 */
#include "index/readers/lua/name_tables.h"

#include <algorithm>
#include <iterator>

#include "index/readers/lua/lua_functions.h"

namespace tolvane::index::lua {

namespace {

// Matches short token shapes by looking ahead from each name; it does not parse the script. Scopes
// are not tracked, so a local T and a global T in one file count as one table.
class EntryReader {
public:
    EntryReader(std::string_view source, const LuaLex& lex) : s_(source), lex_(lex), t_(lex.tokens) {}

    // Moves the result out, so one reader serves one run.
    TableDefinitions Run() {
        int braces = 0;  // a name inside a table constructor is a key of that table, not a table
        for (std::size_t i = 0; i < t_.size(); ++i) {
            if (Op(i, "{")) ++braces;
            else if (Op(i, "}") && braces > 0) --braces;
            // Comes before the skip below, so a function or a rawset call is noticed inside a
            // table constructor too.
            Opened(i);
            // A name after "." or ":" is a field of something else. One after "," belongs to a
            // list such as a, T = x, y, where the value next to "=" is not the one T gets.
            if (braces > 0 || !Name(i) || (i > 0 && (Op(i - 1, ".") || Op(i - 1, ":") || Op(i - 1, ",")))) continue;
            const std::string_view table = Text(i);
            if (Op(i + 1, "=") && Op(i + 2, "{")) {
                // The loop does not jump past the constructor: it walks its tokens again with
                // `braces` raised, which keeps K = "v" inside it from being read as a table named
                // K.
                Constructor(table, i + 2);
            } else if (Op(i + 1, "=") && !Op(i + 2, "=")) {
                Open(table);  // T = T or {}, T = f(): what it holds is not seen
            } else if (Op(i + 1, ".") && Name(i + 2) && Op(i + 3, "=")) {
                // The "=" has to follow the key at once, so T.K.x = "v" matches nothing here and
                // leaves K alone.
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
        // Only the name after the first separator counts: function T.a.b records field a of T.
        if (t_[i].kind == TokenKind::Keyword && TextIs(i, "function") && Name(i + 1) && (Op(i + 2, ".") || Op(i + 2, ":")) &&
            Name(i + 3))
            Other(Text(i + 1), Text(i + 3));
        if (!Name(i) || !Op(i + 1, "(") || !Name(i + 2)) return;
        const std::string_view f = Text(i);
        const bool insert = f == "insert" && i >= 2 && Op(i - 1, ".") && TextIs(i - 2, "table");
        // The argument's first name is what gets opened, so rawset(T.sub, k, v) opens T.
        if (f == "rawset" || f == "setmetatable" || insert) Open(Text(i + 2));
    }

    // The same table or field may be added many times over; the sets in NameTables fold the
    // repeats.
    void Open(std::string_view table) { out_.open.emplace_back(table); }
    void Other(std::string_view table, std::string_view key) { out_.others.emplace_back(table, key); }

    // The "]" that closes the "[" at `open`.
    std::optional<std::size_t> Closing(std::size_t open) const {
        // All three kinds of bracket share one depth, so in T[f(a[1])] the inner pairs are passed
        // over and the last "]" is found. Tokens that run out, or another kind of bracket at the
        // end, give nothing.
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
    // Text and TextIs index the tokens unchecked, while Op, Name, Str and Literal answer false
    // past the end. Test a position with one of those before taking its text.
    std::string_view Text(std::size_t i) const { return TextOf(s_, t_[i]); }
    bool TextIs(std::size_t i, std::string_view text) const { return TokenIs(s_, t_[i], text); }
    bool Op(std::size_t i, std::string_view op) const {
        return i < t_.size() && t_[i].kind == TokenKind::Operator && TokenIs(s_, t_[i], op);
    }
    bool Name(std::size_t i) const { return i < t_.size() && t_[i].kind == TokenKind::Name; }
    bool Str(std::size_t i) const { return i < t_.size() && t_[i].kind == TokenKind::String; }
    bool Literal(std::size_t i) const { return i < t_.size() && IsLiteralToken(s_, t_[i]); }

    // Where a value of literals that starts at `i` ends (the token after it), and its literals:
    // "v", 12, or { "a", "b" }. Nothing for any other value.
    std::optional<std::size_t> Literals(std::size_t i, std::vector<std::size_t>& strings) const {
        if (Literal(i)) {
            strings.push_back(i);
            return i + 1;
        }
        if (!Op(i, "{")) return std::nullopt;
        std::size_t j = i + 1;
        // For { "J12", "J13", } this takes two values, steps over the last separator and stops on
        // "}". For { "J12", x } it stops on x, and the test below turns the whole list down.
        while (Literal(j)) {
            strings.push_back(j);
            ++j;
            if (Op(j, ",") || Op(j, ";")) ++j;
            else break;
        }
        // An empty {} is no value of literals either. When nothing is returned, `strings` may
        // still hold the tokens taken so far, so callers must look at the result first.
        if (!Op(j, "}") || strings.empty()) return std::nullopt;
        return j + 1;
    }

    void Entry(std::string_view table, std::string_view key, bool bracketed, const std::vector<std::size_t>& strings,
               bool list) {
        TableEntry e;
        e.table = std::string(table);
        e.key = std::string(key);
        e.list = list;
        // Keeps the way the key was written. Table T with ["G"] = {"J12", "J13"} shows its second
        // value as T["G"][2] = "J13"; list elements count from 1, as in Lua.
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
        // The "{" alone makes it a list: {"J12"} has one value and is still shown as T.K[1].
        Entry(table, key, bracketed, strings, Op(value, "{"));
    }

    // T = { K = …, ["K"] = …, … } from its "{" at `open`.
    void Constructor(std::string_view table, std::size_t open) {
        std::size_t j = open + 1;
        while (j < t_.size() && !Op(j, "}")) {
            std::string_view key;
            bool bracketed = false;
            // 0 means the entry has no key that can be read. It is never a real position, since
            // the "{", the key and the "=" come before any value.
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
            // A literal counts only when the entry ends right after it. K = "a" .. b goes to the
            // other branch and becomes a field of other things.
            if (end && (Op(*end, ",") || Op(*end, ";") || Op(*end, "}"))) {
                Entry(table, key, bracketed, strings, Op(value, "{"));
                j = *end;
            } else {
                // Another entry: up to the separator at this table's depth. K = 10 gives a field
                // of other things; [k] = v one made at run time; a list's element none.
                if (value) Other(table, key);
                else if (Op(j, "[")) Open(table);
                // Skips from the entry's first token. In K = f(1, 2), L = "v" the comma in the
                // parentheses is at depth 1 and passed over; the one before L is at depth 0 and
                // ends the skip.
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
            // Here j is on a separator or on the closing "}". Each turn has to move j on or leave
            // the loop, which is why a stray ")" or "]" returns above: the skip would stop on it
            // again and again.
            if (Op(j, ",") || Op(j, ";")) ++j;
        }
    }

    std::string_view s_;
    const LuaLex& lex_;
    const std::vector<Token>& t_;
    TableDefinitions out_;
};

}  // namespace

// The definitions hold copies of the names and values, so they may outlive `source` and `lex`.
TableDefinitions TableEntries(std::string_view source, const LuaLex& lex) {
    return EntryReader(source, lex).Run();
}

void NameTables::Add(TableDefinitions definitions) {
    for (TableEntry& entry : definitions.entries) {
        // Only an entry of literals creates the table here. One that is merely opened, or given
        // nothing but other things, stays unknown to Defines.
        auto& keys = tables_[entry.table];
        keys[entry.key].push_back(std::move(entry));
    }
    for (std::string& table : definitions.open) open_.insert(std::move(table));
    for (auto& other : definitions.others) others_.insert(std::move(other));
}

bool NameTables::Unset(const FieldUse& use) const {
    // With no entry for the table, nothing is known of it, and a field cannot be called nil.
    if (!Defines(use.table) || open_.count(use.table) || !EntriesOf(use).empty()) return false;
    switch (use.keys) {
        case FieldUse::Keys::Exact: return !others_.count({use.table, use.key});
        case FieldUse::Keys::Prefix:
            // The pairs are sorted by table, then key, so the walk starts at the first key not
            // below the prefix and ends with the table. With T.K_1 = f() among them, the prefix K_
            // is not surely nil.
            for (auto it = others_.lower_bound({use.table, use.key}); it != others_.end() && it->first == use.table; ++it)
                if (it->second.starts_with(use.key)) return false;
            return true;
        case FieldUse::Keys::All: return false;
    }
    return false;
}

void NameTables::Use(const FieldUse& use, const LuaFunction& row, std::optional<std::string_view> selector) {
    // The row is kept, and compared, by its address: it must outlive these tables, and two uses
    // fold into one only when they name the same row object and an equal selector.
    RowUse r{&row, selector ? std::optional<std::string>(std::string(*selector)) : std::nullopt};
    if (row.names == LuaNames::PersonalFlag && use.keys == FieldUse::Keys::Exact) flagUses_.emplace(use.table, use.key);
    switch (use.keys) {
        case FieldUse::Keys::Exact: exact_[use.table][use.key].insert(std::move(r)); break;
        case FieldUse::Keys::Prefix: prefix_[use.table][use.key].insert(std::move(r)); break;
        case FieldUse::Keys::All: all_[use.table].insert(std::move(r)); break;
    }
}

void NameTables::Finish() {
    // Digits throughout, and at least one: "12" passes, "U13" and "" do not.
    auto number = [](const std::string& v) { return !v.empty() && v.find_first_not_of("0123456789") == std::string::npos; };
    // One field is enough to mark its whole table. If a flag function takes VarCfg.F_x and some
    // file gives it 12, VarCfg is a flag table; if every definition gives it "U13", that use marks
    // nothing.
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
        // A Lua name cannot begin with "@", so tables of data rows do not mix with those a script
        // names.
        if (table.empty() || table[0] != '@') continue;
        // The table stays even when its last key goes, so Defines still says yes of it. A use
        // recorded after this would find its field gone.
        for (auto k = keys.begin(); k != keys.end();) k = UsesOf(table, k->first).empty() ? keys.erase(k) : std::next(k);
    }
}

// The pointers lead into tables_ and hold only until entries are added, merged or erased.
// `element` is not looked at: a list comes back whole, and choosing from it is left to the caller.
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
            // Keys that share a prefix lie next to each other in the sorted map. They come in byte
            // order, K_1, K_10, K_2, and only the definitions of one key keep the order in which
            // they were added.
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
    // A set, because one row may reach a key by several ways: K_12 is matched by a use of K_12, by
    // one of the prefix K_ and by one of the whole table.
    std::set<RowUse> out;
    if (const auto t = exact_.find(table); t != exact_.end())
        if (const auto k = t->second.find(key); k != t->second.end()) out.insert(k->second.begin(), k->second.end());
    if (const auto t = prefix_.find(table); t != prefix_.end())
        for (const auto& [prefix, rows] : t->second)
            if (key.starts_with(prefix)) out.insert(rows.begin(), rows.end());
    if (const auto t = all_.find(table); t != all_.end()) out.insert(t->second.begin(), t->second.end());
    return out;
}

// Definitions are appended, so merging the same file twice doubles them, while uses fold.
// flagTables_ is not carried over: Finish has to run on the merged tables. Neither is reads_,
// which only Touches looks at.
void NameTables::Merge(const NameTables& file) {
    for (const auto& [table, keys] : file.tables_) {
        auto& into = tables_[table];
        for (const auto& [key, entries] : keys) {
            auto& to = into[key];
            to.insert(to.end(), entries.begin(), entries.end());
        }
    }
    for (const auto* uses : {&file.exact_, &file.prefix_}) {
        auto& into = uses == &file.exact_ ? exact_ : prefix_;
        for (const auto& [table, keys] : *uses)
            for (const auto& [key, rows] : keys) into[table][key].insert(rows.begin(), rows.end());
    }
    for (const auto& [table, rows] : file.all_) all_[table].insert(rows.begin(), rows.end());
    open_.insert(file.open_.begin(), file.open_.end());
    others_.insert(file.others_.begin(), file.others_.end());
    flagUses_.insert(file.flagUses_.begin(), file.flagUses_.end());
    wrappers.Merge(file.wrappers);
    deeper.Merge(file.deeper);
}

// Asks the uses of `server`, not this file's own, because the call that takes a row's field may
// stand in another file. Every file's uses must be in `server` by then.
void NameTables::PruneRows(const NameTables& server) {
    for (auto& [table, keys] : tables_) {
        if (table.empty() || table[0] != '@') continue;
        for (auto k = keys.begin(); k != keys.end();) k = server.UsesOf(table, k->first).empty() ? keys.erase(k) : std::next(k);
    }
}

namespace {

// The keys of two maps by table whose values differ, each (table, key) into `fields`.
template <class Keys>
void DifferentKeys(const std::map<std::string, Keys, std::less<>>& a, const std::map<std::string, Keys, std::less<>>& b,
                   std::set<std::pair<std::string, std::string>, std::less<>>& fields) {
    // Stands for a table that one side lacks. It is static so that the reference keysOf returns
    // stays valid.
    static const Keys kNone;
    auto keysOf = [](const auto& map, const std::string& table) -> const Keys& {
        const auto it = map.find(table);
        return it == map.end() ? kNone : it->second;
    };
    std::set<std::string> tables;
    for (const auto& [t, k] : a) tables.insert(t);
    for (const auto& [t, k] : b) tables.insert(t);
    for (const std::string& table : tables) {
        const Keys &x = keysOf(a, table), &y = keysOf(b, table);
        // This pass finds changed and removed keys, the next one only new keys. From {x: 1, y: 2}
        // to {y: 3, z: 4} they give x and y, then z.
        for (const auto& [key, value] : x)
            if (const auto it = y.find(key); it == y.end() || !(it->second == value)) fields.emplace(table, key);
        for (const auto& [key, value] : y)
            if (!x.count(key)) fields.emplace(table, key);
    }
}

}  // namespace

// Adds to `into` without clearing it, so the differences of several files can be gathered in one.
// Entries compare with their places: a definition that only moved down a line counts as changed.
// The two Wrappers members are not compared.
void NameTables::Differences(const NameTables& before, const NameTables& after, Changes& into) {
    DifferentKeys(before.tables_, after.tables_, into.defined);
    DifferentKeys(before.exact_, after.exact_, into.used);
    // A table defined by one and not the other differs as a whole: whether it exists decides
    // whether a field of it is nil.
    for (const auto* t : {&before.tables_, &after.tables_})
        for (const auto& [table, keys] : *t)
            if (before.tables_.count(table) != after.tables_.count(table)) into.tables.insert(table);
    // A prefix is not a field's key, so a differing one cannot go into `used`; its whole table is
    // marked instead.
    std::set<std::pair<std::string, std::string>, std::less<>> prefixes;
    DifferentKeys(before.prefix_, after.prefix_, prefixes);
    for (const auto& [table, key] : prefixes) into.tables.insert(table);
    for (const auto* all : {&before.all_, &after.all_})
        for (const auto& [table, rows] : *all) {
            const auto x = before.all_.find(table), y = after.all_.find(table);
            if (x == before.all_.end() || y == after.all_.end() || !(x->second == y->second)) into.tables.insert(table);
        }
    std::set<std::string> open;
    std::set_symmetric_difference(before.open_.begin(), before.open_.end(), after.open_.begin(), after.open_.end(),
                                  std::inserter(open, open.end()));
    into.tables.insert(open.begin(), open.end());
    std::set<std::pair<std::string, std::string>> others;
    std::set_symmetric_difference(before.others_.begin(), before.others_.end(), after.others_.begin(), after.others_.end(),
                                  std::inserter(others, others.end()));
    // Whether a field given other things exists decides what Unset answers, also for prefixes, so
    // the table is marked as a whole.
    for (const auto& [table, key] : others) into.tables.insert(table);
    std::set<std::pair<std::string, std::string>> flags;
    std::set_symmetric_difference(before.flagUses_.begin(), before.flagUses_.end(), after.flagUses_.begin(),
                                  after.flagUses_.end(), std::inserter(flags, flags.end()));
    // HoldsFlags answers for a table, not for a field, so a changed flag use marks the table too.
    for (const auto& [table, key] : flags) into.tables.insert(table);
}

bool NameTables::Touches(const Changes& changes) const {
    // Having only opened a table, or given it other things, does not count as a tie to it.
    auto hasTable = [&](std::string_view table) {
        return tables_.count(table) || exact_.count(table) || prefix_.count(table) || all_.count(table) || reads_.count(table);
    };
    for (const std::string& table : changes.tables)
        if (hasTable(table)) return true;
    // A changed use matters only where the field is defined: if another file starts passing
    // VarCfg.U_x, the file with VarCfg.U_x = "U13" is touched, and one that merely uses the field
    // is not.
    for (const auto& [table, key] : changes.used)
        if (const auto t = tables_.find(table); t != tables_.end() && t->second.count(key)) return true;
    // A changed definition reaches further: files that define the same key, and those that take it
    // exactly, by a prefix, through the whole table or by a recorded read. A change of K_12
    // touches a file that uses the prefix K_.
    for (const auto& [table, key] : changes.defined) {
        if (const auto t = tables_.find(table); t != tables_.end() && t->second.count(key)) return true;
        if (const auto t = exact_.find(table); t != exact_.end() && t->second.count(key)) return true;
        if (const auto t = prefix_.find(table); t != prefix_.end())
            for (const auto& [prefix, rows] : t->second)
                if (std::string_view(key).starts_with(prefix)) return true;
        if (all_.count(table)) return true;
        if (const auto t = reads_.find(table); t != reads_.end())
            for (const auto& [keys, read] : t->second)
                if (keys == FieldUse::Keys::All || (keys == FieldUse::Keys::Exact && read == key) ||
                    (keys == FieldUse::Keys::Prefix && std::string_view(key).starts_with(read)))
                    return true;
    }
    return false;
}

}  // namespace tolvane::index::lua
