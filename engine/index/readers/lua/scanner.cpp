#include "index/readers/lua/scanner.h"

#include <algorithm>

#include "index/readers/lua/data_rows.h"
#include "index/readers/lua/lua_labels.h"

namespace tolvane::index::lua {

namespace {

// Why the engine refuses the file, as the index says it.
SaidWhy LoadErrorWhy(LexError error) {
    switch (error) {
        case LexError::UnfinishedString: return SaidWhy::LuaUnfinishedString;
        case LexError::UnfinishedLongString: return SaidWhy::LuaUnfinishedLongString;
        case LexError::UnfinishedLongComment: return SaidWhy::LuaUnfinishedLongComment;
        case LexError::NestedLongBracket: return SaidWhy::LuaNestedLongBracket;
        case LexError::InvalidLongDelimiter: return SaidWhy::LuaInvalidLongDelimiter;
        case LexError::EscapeTooLarge: return SaidWhy::LuaEscapeTooLarge;
        case LexError::MalformedNumber: return SaidWhy::LuaMalformedNumber;
    }
    return SaidWhy::LuaUnfinishedString;
}

}  // namespace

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

bool Scanner::Run(const std::atomic<bool>* cancel) {
    out_.commands.emplace_back("text");
    out_.commandRows.push_back(-1);
    if (s_.starts_with("\x1bLua")) {
        // Compiled: no source to read.
        out_.stopLine = 1;
        out_.stopWhy = SaidWhy::LuaCompiled;
        return true;
    }
    lex_ = Lex(s_);
    if (lex_.error) {
        out_.stopLine = lex_.errorLine;
        out_.stopWhy = LoadErrorWhy(*lex_.error);
    }
    if (Description()) {
        out_.description = true;
        return true;
    }
    if (!gather_) out_.dataRows = IsRowsFile(s_, lex_);
    if (!gather_) {
        Lines();  // the places' lines: not wanted while gathering
        ownRows_.Add(LocalRowEntries(s_, lex_));  // read by the file alone
    }
    Constants();
    if (gather_ && !tables_) {
        gather_->Add(TableEntries(s_, lex_));
        if (!file_.empty()) gather_->Add(RowEntries(s_, lex_, file_));
    }
    Entries();
    const std::vector<Token>& t = lex_.tokens;
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (cancel && (i & 4095) == 4095 && cancel->load(std::memory_order_relaxed)) return false;
        if (t[i].kind == TokenKind::Name) {
            Call(i);
            Assigned(i);
        } else if (t[i].kind == TokenKind::Keyword) {
            Blocks(i);
            if (TextIs(i, "function")) Defined(i);
        }
    }
    if (!gather_) ReadLabels(s_, lex_, out_);
    return true;
}

// Whether an expression that starts with a string at `i` ends with it: no operator, index,
// call or concatenation follows.
bool Scanner::EndsAfter(std::size_t i) const {
    const std::size_t n = i + 1;
    if (n >= lex_.tokens.size()) return true;
    const Token& t = lex_.tokens[n];
    if (t.kind == TokenKind::String) return false;
    if (t.kind == TokenKind::Keyword) return !TextIs(n, "and") && !TextIs(n, "or");
    if (t.kind != TokenKind::Operator) return true;
    const std::string_view op = Text(n);
    return op == ")" || op == "," || op == ";" || op == "}" || op == "]" || op == "=";
}

// An editor's description of the engine's functions rather than a script: "---@meta" at
// its top, or at least 50 functions nearly all of whose bodies are empty. It declares
// trigger-named functions by the hundred and names no variable the server uses.
bool Scanner::Description() const {
    if (s_.starts_with("---@meta")) return true;
    const std::vector<Token>& t = lex_.tokens;
    std::size_t functions = 0, empty = 0;
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (t[i].kind != TokenKind::Keyword || !TextIs(i, "function")) continue;
        ++functions;
        std::size_t j = i + 1;
        while (j < t.size() && !Is(j, "(")) ++j;
        while (j < t.size() && !Is(j, ")")) ++j;
        if (Is(j + 1, "end")) ++empty;
    }
    return functions >= 50 && empty * 100 >= functions * 95;
}

// The lines.

// Where each line starts, its breaks counted as the lexer counts them.
void Scanner::Lines() { starts_ = LineStarts(s_); }
std::string_view Scanner::Line(std::uint32_t line) const {
    if (line == 0 || line > starts_.size()) return {};
    const std::size_t begin = starts_[line - 1];
    std::size_t end = line < starts_.size() ? starts_[line] : s_.size();
    while (end > begin && (s_[end - 1] == '\n' || s_[end - 1] == '\r')) --end;
    return s_.substr(begin, end - begin);
}

}  // namespace tolvane::index::lua
