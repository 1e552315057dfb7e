#include "index/readers/lua/scanner.h"

#include "index/readers/lua/data_rows.h"

namespace tolvane::index::lua {

// Names bound once in the file, by `local v = "…"` with nothing after the string: their
// value. A name bound anywhere else too (a parameter, a loop variable, another local, an
// assignment) is not one: the name it gives a call may be another.
void Scanner::Constants() {
    const std::vector<Token>& t = lex_.tokens;
    struct Binding {
        std::size_t defs = 0, others = 0, value = 0;
        // Besides strings: a field (local v = T.K, tokens [value, end)), another table's
        // name (local T2 = T), or the values of loops over tables (for _, v in pairs(T)); a
        // file loaded (local config = include("…"), `value` its path), or a row of a loaded
        // file's table (local cfg = config[k], `value` the table's name).
        std::size_t fields = 0, end = 0, tables = 0, loads = 0, ownRows = 0;
        std::vector<std::size_t> loops, rows;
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
                    (t[after + 1].kind == TokenKind::String || Decimal(after + 1)) && EndsAfter(after + 1)) {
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
                } else if (names.size() == 1 && Is(after, "=") && Is(after + 1, "{") &&
                           ownRows_.Defines(LocalRowsTable(Text(names[0])))) {
                    ++bound[Text(names[0])].ownRows;  // local config = { {…}, {…} }
                } else if (const auto path = names.size() == 1 && Is(after, "=") ? Loaded(after + 1) : std::nullopt) {
                    Binding& b = bound[Text(names[0])];
                    ++b.loads;
                    b.value = *path;
                } else if (const auto close = names.size() == 1 && Is(after, "=") && IsName(after + 1) && Is(after + 2, "[")
                                                  ? Closing(after + 2)
                                                  : std::nullopt;
                           close && EndsAfter(*close)) {
                    bound[Text(names[0])].rows.push_back(after + 1);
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
        if (i > 0 && Is(i - 1, "for")) continue;                    // for i = 1, 10: bound above
        // A key of a table constructor: { v = 1 }
        if (!open.empty() && open.back() == '{' && i > 0 && (Is(i - 1, "{") || Is(i - 1, ",") || Is(i - 1, ";")))
            continue;
        ++bound[text].others;
        assigned_.insert(text);
    }
    std::unordered_map<std::string_view, std::vector<std::size_t>> rows;  // cfg -> each config it is given a row of
    for (const auto& [name, b] : bound) {
        if (b.others != 0) continue;
        const std::size_t kinds =
            (b.defs != 0) + (b.fields != 0) + (b.tables != 0) + (b.loads + b.ownRows != 0) + (!b.loops.empty() || !b.rows.empty());
        if (kinds != 1) continue;
        if (b.defs == 1) constants_.emplace(name, b.value);
        else if (b.fields == 1) fieldAliases_.emplace(name, Arg{b.value, b.end});
        else if (b.tables == 1) tableAliases_.emplace(name, Text(b.value));
        else if (b.loads == 1 && b.ownRows == 0) loaded_.emplace(name, RowsTable(lex_.Value(t[b.value])));
        else if (b.ownRows == 1 && b.loads == 0) loaded_.emplace(name, LocalRowsTable(name));
        else if (!b.loops.empty() || !b.rows.empty()) {
            // The values of loops, and rows of a loaded table: either may name its rows.
            if (!b.loops.empty()) loops_.emplace(name, b.loops);
            std::vector<std::size_t>& of = rows[name];
            of = b.rows;
            of.insert(of.end(), b.loops.begin(), b.loops.end());
        }
    }
    // local cfg = config[k], and for _, cfg in ipairs(config): a row of the loaded file, where
    // every such binding of the name is one of the same file's.
    auto rowsOf = [&](std::string_view name, const std::vector<std::size_t>& tables) {
        const std::string* of = nullptr;
        for (std::size_t table : tables) {
            const auto it = loaded_.find(Text(table));
            if (it == loaded_.end() || (of && *of != it->second)) return;
            of = &it->second;
        }
        if (of) rowAliases_.emplace(name, *of);
    };
    for (const auto& [row, tables] : rows) rowsOf(row, tables);
}

// A file loaded by the call at `i`, with nothing after it: include("QuestDiary/x.lua"),
// require("Envir/QuestDiary/x"), dofile(…), include "…". Its path's string token.
std::optional<std::size_t> Scanner::Loaded(std::size_t i) const {
    if (!IsName(i)) return std::nullopt;
    const std::string_view f = Text(i);
    if (f != "include" && f != "require" && f != "dofile") return std::nullopt;
    const std::vector<Token>& t = lex_.tokens;
    if (i + 1 < t.size() && t[i + 1].kind == TokenKind::String && EndsAfter(i + 1)) return i + 1;
    if (Is(i + 1, "(") && i + 2 < t.size() && t[i + 2].kind == TokenKind::String && Is(i + 3, ")") && EndsAfter(i + 3))
        return i + 2;
    return std::nullopt;
}

}  // namespace tolvane::index::lua
