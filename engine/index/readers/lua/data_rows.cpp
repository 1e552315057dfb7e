/*
 * Walks a Lua token stream for tables whose entries are themselves tables, and turns their rows
 * into TableDefinitions. The free functions at the end each build a RowReader for one call: Run
 * takes the table a file returns, Locals takes the local ones anywhere in a script. Both set
 * `table_` and then descend through Rows, Row and Entry, which add to the shared `out_`. The
 * walking methods hand back the index of the token after what they consumed, or nothing once the
 * shape breaks, and the caller then discards what had gathered.
 */
#include "index/readers/lua/data_rows.h"

#include <optional>
#include <vector>

#include "core/ascii.h"

namespace tolvane::index::lua {

namespace {

// Good for one Run or Locals, since both move `out_` away. It keeps references to the lexer's
// tokens and a view of the source, so both must outlive it.
class RowReader {
public:
    // `shapeOnly`: whether the file is one of rows, its entries not kept.
    RowReader(std::string_view source, const LuaLex& lex, std::string_view fileName, bool shapeOnly = false)
        : s_(source), lex_(lex), t_(lex.tokens), file_(fileName), shapeOnly_(shapeOnly) {
        const std::size_t slash = file_.find_last_of("/\\");
        if (slash != std::string_view::npos) file_.remove_prefix(slash + 1);
    }

    TableDefinitions Run() {
        std::size_t i = 0;
        if (Keyword(i, "local")) ++i;
        if (!Name(i) || !Op(i + 1, "=") || !Op(i + 2, "{")) return {};
        const std::string_view name = Text(i);
        table_ = RowsTable(file_);
        const auto end = Rows(i + 2);
        // Rows that were read before the break are still in `out_`; returning an empty result
        // drops them.
        if (!end) return {};
        // What the file gives its loader: the table, returned by its last statement.
        std::size_t last = t_.size();
        if (last > 0 && Op(last - 1, ";")) --last;
        // `*end` is the token after the table's "}", so the bound keeps the return and its name
        // behind the table: with "}" at token 20, `*end` is 21, the return can be 21 and the name
        // 22, and `last` is then 23.
        if (last < *end + 2 || !Keyword(last - 2, "return") || !Name(last - 1) || Text(last - 1) != name) return {};
        return std::move(out_);
    }

    // Every `local N = { rows }` of a script, under LocalRowsTable(N).
    TableDefinitions Locals() {
        for (std::size_t i = 0; i + 3 < t_.size(); ++i) {
            if (!Keyword(i, "local") || !Name(i + 1) || !Op(i + 2, "=") || !Op(i + 3, "{")) continue;
            table_ = LocalRowsTable(Text(i + 1));
            // Earlier tables are set aside while this one is read, so that a table that breaks off
            // halfway, or has no field of literals, can be dropped whole, its `others` included,
            // without losing them.
            TableDefinitions kept = std::move(out_);
            out_ = {};
            if (!Rows(i + 3) || out_.entries.empty()) out_ = {};
            for (TableEntry& e : out_.entries) kept.entries.push_back(std::move(e));
            for (auto& o : out_.others) kept.others.push_back(std::move(o));
            out_ = std::move(kept);
        }
        return std::move(out_);
    }

private:
    std::string_view Text(std::size_t i) const { return TextOf(s_, t_[i]); }
    bool Op(std::size_t i, std::string_view op) const {
        return i < t_.size() && t_[i].kind == TokenKind::Operator && Text(i) == op;
    }
    bool Keyword(std::size_t i, std::string_view k) const {
        return i < t_.size() && t_[i].kind == TokenKind::Keyword && Text(i) == k;
    }
    bool Name(std::size_t i) const { return i < t_.size() && t_[i].kind == TokenKind::Name; }
    bool Str(std::size_t i) const { return i < t_.size() && t_[i].kind == TokenKind::String; }
    bool Literal(std::size_t i) const { return i < t_.size() && IsLiteralToken(s_, t_[i]); }
    std::string_view ValueOf(std::size_t i) const { return Str(i) ? lex_.Value(t_[i]) : Text(i); }

    // The token after the constructor that opens at `open`, skipping what it holds; nothing
    // when the file ends first.
    std::optional<std::size_t> Skip(std::size_t open) const {
        int depth = 0;
        for (std::size_t j = open; j < t_.size(); ++j) {
            if (Op(j, "{") || Op(j, "(") || Op(j, "[")) ++depth;
            else if (Op(j, "}") || Op(j, ")") || Op(j, "]")) {
                if (--depth == 0) return j + 1;
            }
        }
        return std::nullopt;
    }

    // The key of an entry at `j` and where its value starts: K = and ["K"] = (`field` K), [12] =,
    // or none (a list's element). The key as the place shows it.
    std::size_t Key(std::size_t j, std::string& shown, std::string* field = nullptr) const {
        if (field) field->clear();
        if (Name(j) && Op(j + 1, "=")) {
            shown = "." + std::string(Text(j));
            if (field) *field = std::string(Text(j));
            return j + 2;
        }
        // A number key leaves `field` empty, so in a row `[12] = "U1"` is stepped over but gives
        // no entry.
        if (Op(j, "[") && (Str(j + 1) || (j + 1 < t_.size() && t_[j + 1].kind == TokenKind::Number)) && Op(j + 2, "]") &&
            Op(j + 3, "=")) {
            shown = "[" + std::string(Text(j + 1)) + "]";
            if (field && Str(j + 1)) *field = std::string(lex_.Value(t_[j + 1]));
            return j + 4;
        }
        shown.clear();
        return j;
    }

    // The rows of the table that opens at `open`: every entry a table. The token after it.
    std::optional<std::size_t> Rows(std::size_t open) {
        std::size_t j = open + 1;
        std::size_t element = 0;
        while (j < t_.size() && !Op(j, "}")) {
            std::string key;
            const std::size_t value = Key(j, key);
            // Only rows without a key advance the counter, from 1 as Lua does: { {…}, x = {…}, {…}
            // } gives [1], .x and [2].
            if (key.empty()) key = "[" + std::to_string(++element) + "]";
            if (!Op(value, "{")) return std::nullopt;  // a row that is no table: no table of rows
            const auto end = Row(value, key);
            if (!end) return std::nullopt;
            j = *end;
            // The separator may be missing only before the closing "}"; one that trails the last
            // row is accepted too.
            if (Op(j, ",") || Op(j, ";")) ++j;
            else if (!Op(j, "}")) return std::nullopt;
        }
        return j < t_.size() ? std::optional<std::size_t>(j + 1) : std::nullopt;
    }

    // One row from its "{" at `open`: its fields of literals are entries.
    std::optional<std::size_t> Row(std::size_t open, const std::string& row) {
        std::size_t j = open + 1;
        while (j < t_.size() && !Op(j, "}")) {
            std::string shown, field;
            const std::size_t value = Key(j, shown, &field);
            const bool named = !field.empty();
            std::vector<std::size_t> literals;
            std::optional<std::size_t> end;
            if (Literal(value)) {
                literals.push_back(value);
                end = value + 1;
            } else if (Op(value, "{")) {
                std::size_t k = value + 1;
                // {"U1", "U2"} gives two literals, with or without a trailing separator. An empty
                // list, or one holding anything but literals, leaves `end` unset, and the whole
                // field goes to `others`.
                while (Literal(k)) {
                    literals.push_back(k++);
                    if (Op(k, ",") || Op(k, ";")) ++k;
                    else break;
                }
                if (Op(k, "}") && !literals.empty()) end = k + 1;
                else literals.clear();
            }
            // A literal counts only when it is the whole value: in var = "U" .. n the token after
            // "U" is "..", so the field is not taken as "U".
            if (!end || !(Op(*end, ",") || Op(*end, ";") || Op(*end, "}"))) {
                // Anything else: up to the separator at this row's depth.
                if (named) out_.others.emplace_back(table_, field);
                literals.clear();
                // Scans again from the start of the value. Counting brackets keeps the comma of
                // f(a, b) from ending the field; at depth 0 a separator or the row's own "}" does.
                int depth = 0;
                std::size_t k = value;
                for (; k < t_.size(); ++k) {
                    if (Op(k, "{") || Op(k, "(") || Op(k, "[")) ++depth;
                    else if (Op(k, "}") || Op(k, ")") || Op(k, "]")) {
                        if (depth == 0) break;
                        --depth;
                    } else if (depth == 0 && (Op(k, ",") || Op(k, ";"))) break;
                }
                // Stopping on a stray ")" or "]", or running out of tokens, means this is no
                // well-formed row, and the whole table is given up.
                if (k >= t_.size() || (!Op(k, "}") && !Op(k, ",") && !Op(k, ";"))) return std::nullopt;
                end = k;
            } else if (named) {
                Entry(row, field, literals, Op(value, "{"));
            }
            // `end` stands on a separator or on the row's "}", so each pass either moves past the
            // separator or ends the loop.
            j = *end;
            if (Op(j, ",") || Op(j, ";")) ++j;
        }
        return j < t_.size() ? std::optional<std::size_t>(j + 1) : std::nullopt;
    }

    void Entry(const std::string& row, const std::string& field, const std::vector<std::size_t>& literals, bool list) {
        // One blank entry is enough to answer whether there are any rows, and no strings are built
        // for the rest.
        if (shapeOnly_) {
            if (out_.entries.empty()) out_.entries.emplace_back();
            return;
        }
        TableEntry e;
        e.table = table_;
        e.key = field;
        // Tells {"U1"} from "U1", which hold the same values: Scanner::Resolve takes an index such
        // as T.K[1] only on a list.
        e.list = list;
        for (std::size_t n = 0; n < literals.size(); ++n) {
            const Token& t = t_[literals[n]];
            const bool number = t.kind == TokenKind::Number;
            const std::string_view value = ValueOf(literals[n]);
            e.values.emplace_back(value);
            // `places` runs parallel to `values`, and readers use one index for both. The text
            // reads like cfg_X.lua row [1].var = "U47", or for the second item of a list cfg_X.lua
            // row [1].var[2] = "U2"; without a file name it starts at "row".
            e.places.push_back({t.line, number ? t.column : t.valueColumn,
                                (file_.empty() ? "row " : std::string(file_) + " row ") + row + "." + field + (list ? "[" + std::to_string(n + 1) + "]" : "") +
                                    " = " + (number ? std::string(value) : "\"" + std::string(value) + "\"")});
        }
        out_.entries.push_back(std::move(e));
    }

    std::string_view s_;
    const LuaLex& lex_;
    const std::vector<Token>& t_;
    std::string_view file_;
    std::string table_;
    bool shapeOnly_ = false;
    TableDefinitions out_;
};

}  // namespace

std::string RowsTable(std::string_view path) {
    const std::size_t slash = path.find_last_of("/\\");
    if (slash != std::string_view::npos) path.remove_prefix(slash + 1);
    // A file named just ".lua" keeps its name, so the result is not a bare "@".
    // "QuestDiary/cfg_X.lua" and "cfg_X" both give "@CFG_X", which is how a loading path meets the
    // file's rows.
    if (path.size() > 4 && EqualsIgnoringAsciiCase(path.substr(path.size() - 4), ".lua")) path.remove_suffix(4);
    return "@" + AsciiUpper(path);
}

TableDefinitions RowEntries(std::string_view source, const LuaLex& lex, std::string_view fileName) {
    return RowReader(source, lex, fileName).Run();
}

// The local's case is kept, as Lua names differ by case. The lower-case prefix cannot match a
// RowsTable name, which is all capitals.
std::string LocalRowsTable(std::string_view local) { return "@local " + std::string(local); }

// The file name given here shows up nowhere, as only the presence of entries is used. A file whose
// rows have no named field of literals is not a rows file.
bool IsRowsFile(std::string_view source, const LuaLex& lex) { return !RowReader(source, lex, "rows", true).Run().entries.empty(); }

TableDefinitions LocalRowEntries(std::string_view source, const LuaLex& lex) { return RowReader(source, lex, {}).Locals(); }

}  // namespace tolvane::index::lua
