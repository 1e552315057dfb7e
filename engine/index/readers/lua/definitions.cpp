#include "index/readers/lua/scanner.h"

#include "core/ascii.h"

namespace tolvane::index::lua {

// The engine runs a global function named after a text trigger's label in lower case: the
// item trigger of [@StdModeFunc35] is stdmodefunc35. Any letter case counts here, so that no
// number the scripts may use looks free.
std::optional<std::uint32_t> Scanner::TriggerNumber(std::string_view name) {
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

void Scanner::Trigger(std::uint32_t number, std::uint32_t line) {
    FoundTrigger t;
    t.number = number;
    t.line = line;
    FoundRef place;
    Place(place, line, 1, "text");
    t.text = place.text;
    out_.triggers.push_back(t);
}

// function stdmodefunc35(…), not a local one nor a field.
void Scanner::Defined(std::size_t i) {
    if ((i > 0 && Is(i - 1, "local")) || !IsName(i + 1) || !Is(i + 2, "(")) return;
    if (const auto n = TriggerNumber(Text(i + 1))) Trigger(*n, lex_.tokens[i + 1].line);
}

// stdmodefunc35 = …, _G.stdmodefunc35 = …, _G["stdmodefunc35"] = …: a global given a
// function, or one made elsewhere.
void Scanner::Assigned(std::size_t i) {
    const std::vector<Token>& t = lex_.tokens;
    if (i > 0 && (Is(i - 1, ".") || Is(i - 1, ":") || Is(i - 1, "local") || Is(i - 1, ","))) return;
    std::optional<std::uint32_t> n;
    if (Is(i + 1, "=")) {
        n = TriggerNumber(Text(i));
    } else if (TextIs(i, "_G") && Is(i + 1, ".") && IsName(i + 2) && Is(i + 3, "=")) {
        n = TriggerNumber(Text(i + 2));
    } else if (TextIs(i, "_G") && Is(i + 1, "[") && i + 2 < t.size() && t[i + 2].kind == TokenKind::String &&
               Is(i + 3, "]") && Is(i + 4, "=")) {
        n = TriggerNumber(lex_.Value(t[i + 2]));
    }
    if (n) Trigger(*n, t[i].line);
}

// The functions a place is in.

// Keeps `frames_` as the blocks open and close: function, do, if and repeat open one (a
// while or for loop's block opens at its do), end and until close it.
void Scanner::Blocks(std::size_t i) {
    const std::string_view k = Text(i);
    if (k == "function") {
        Frame f;
        f.depth = blocks_;
        std::size_t j = i + 1;
        // function T:f(a) has an implicit self before a: T:f(x) passes x as a, T.f(T, x) too.
        if (IsName(j)) {
            f.name = std::string(Text(j));
            for (++j; (Is(j, ".") || Is(j, ":")) && IsName(j + 1); j += 2) {
                f.table = f.name;
                f.method = Is(j, ":");
                f.name += "." + std::string(Text(j + 1));
            }
            if (f.method) f.parameters.push_back("self");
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
    } else if (k == "for") {
        LoopHeader(i);
    } else if (k == "do" || k == "if" || k == "repeat") {
        if (k == "do") LoopOpens(i);
        ++blocks_;
    } else if ((k == "end" || k == "until") && blocks_ > 0) {
        --blocks_;
        if (!frames_.empty() && frames_.back().depth == blocks_) frames_.pop_back();
        if (!numericLoops_.empty() && numericLoops_.back().depth == blocks_) numericLoops_.pop_back();
    }
}

}  // namespace tolvane::index::lua
