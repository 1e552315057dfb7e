// The tokens of a Lua 5.1 file, as the engine's own lexer (lua5.1.dll) makes them. It knows
// bytes, not GBK characters: the second byte of a double-byte character that is 0x5C starts an
// escape inside a string, as it does for the engine, so a string's value can differ from the
// characters an editor shows. A file the engine would refuse is read as far as its lexer goes,
// and the stop is said (LuaLex::error): nothing after it exists at run time.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane::index::lua {

enum class TokenKind : std::uint8_t {
    Name,
    Keyword,   // and break do else elseif end false for function if in local nil not or repeat return then true until while
    String,    // '…', "…", [[…]], [==[…]==]: its value is the bytes after escapes
    Number,
    Operator,  // + - * / % ^ # == ~= <= >= < > = ( ) { } [ ] ; : , . .. ...
    Other,     // a byte no token starts with (a stray GBK byte, "$", "~" alone): the parser refuses it
};

struct Token {
    TokenKind kind = TokenKind::Other;
    std::uint32_t line = 0;    // 1-based, where the token starts
    std::uint32_t column = 0;  // 1-based, in bytes of that line
    std::uint32_t begin = 0, end = 0;  // the token as written: [begin, end) of the source
    // Strings: the value, [value, value + size) of LuaLex::values; for a quoted string, where
    // its first byte after the quote stands (the place the index gives the name).
    std::uint32_t value = 0, size = 0;
    std::uint32_t valueColumn = 0;
};

// Why the engine cannot load a file, at the lexer's stop.
enum class LexError : std::uint8_t {
    UnfinishedString,      // a line break or the end before the closing quote
    UnfinishedLongString,  // no closing ]] (or ]==])
    UnfinishedLongComment,
    NestedLongBracket,     // "[[" inside a [[ ]] string or comment: "nesting of [[...]] is deprecated"
    InvalidLongDelimiter,  // "[=" not followed by "["
    EscapeTooLarge,        // "\256" and above
    MalformedNumber,
};
// "unfinished string", "nesting of [[...]] is deprecated", … as the engine says it.
std::string_view LexErrorText(LexError error);

struct LuaLex {
    std::vector<Token> tokens;  // in file order, up to the stop when there is an error
    std::string values;         // the strings' values, one after the other
    std::optional<LexError> error;
    std::uint32_t errorLine = 0;  // where the lexer stopped

    std::string_view Value(const Token& t) const { return std::string_view(values).substr(t.value, t.size); }
};

// The tokens of `source`. It never throws and never reads past the end.
LuaLex Lex(std::string_view source);

// The token as written.
inline std::string_view TextOf(std::string_view source, const Token& t) {
    return source.substr(t.begin, t.end - t.begin);
}

// Whether token `t` is written `text` (an operator or a keyword: a few bytes, compared here
// rather than by a call, as the readers ask it of nearly every token).
inline bool TokenIs(std::string_view source, const Token& t, std::string_view text) {
    if (t.end - t.begin != text.size()) return false;
    for (std::size_t k = 0; k < text.size(); ++k)
        if (source[t.begin + k] != text[k]) return false;
    return true;
}

// A literal a name table or a row gives: a string, or a whole number in decimals (a flag's:
// VarCfg.F_x = 12).
inline bool IsLiteralToken(std::string_view source, const Token& t) {
    if (t.kind == TokenKind::String) return true;
    if (t.kind != TokenKind::Number) return false;
    const std::string_view n = TextOf(source, t);
    return n.size() <= 9 && n.find_first_not_of("0123456789") == std::string_view::npos;
}

// A call's argument: tokens [first, end).
struct Arg {
    std::size_t first = 0, end = 0;
};

// The arguments between the "(" at token `open` and its ")"; false when the file ends first.
bool CallArguments(std::string_view source, const std::vector<Token>& tokens, std::size_t open, std::vector<Arg>& args);

// Where each line of `source` starts, its breaks counted as the lexer counts them.
std::vector<std::uint32_t> LineStarts(std::string_view source);

}  // namespace tolvane::index::lua
